#pragma once
// The engine's image: pixels in one of six packed formats in ordinary memory, a name, blend
// flags and the device surfaces made from it on first use (RenderDevice.h). Textures come from
// TGA files or memory, with the naming conventions that turn "!" and "@" in a name into blend
// flags.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pf {
class Surface;
}
class CRenderDevice;

// Pixel format codes: the hexadecimal digits are the red, green, blue and alpha bit counts.
constexpr uint32_t kTexFormat4444 = 0x4444;  // a 12-15, r 8-11, g 4-7, b 0-3
constexpr uint32_t kTexFormat5550 = 0x5550;  // r 10-14, g 5-9, b 0-4, bit 15 ignored
constexpr uint32_t kTexFormat5551 = 0x5551;  // a 15, r 10-14, g 5-9, b 0-4
constexpr uint32_t kTexFormat5650 = 0x5650;  // r 11-15, g 5-10, b 0-4
constexpr uint32_t kTexFormat8880 = 0x8880;  // bytes b, g, r
constexpr uint32_t kTexFormat8888 = 0x8888;  // bytes b, g, r, a

// Texture flags.
constexpr uint32_t kTexAlphaBlend = 0x4;       // drawn translucent (queued far to near)
constexpr uint32_t kTexColourKeyed = 0x10;     // holds key pixels; drawn with alpha test
constexpr uint32_t kTexConstantAlpha = 0x40;   // the alpha byte is the alpha value
constexpr uint32_t kTexMultiplicative = 0x80;  // blend zero / source colour
constexpr uint32_t kTexClamp = 0x100;          // clamped addressing
constexpr uint32_t kTexAdditive = 0x200;       // blend one / one
constexpr uint32_t kTexRenderTarget = 0x800;
constexpr uint32_t kTexNeverCompress = 0x1000;
constexpr uint32_t kTexAlwaysCompress = 0x2000;
constexpr uint32_t kTexDynamic = 0x8000;
constexpr uint32_t kTexCubeMap = 0x100000;

class CTexture {
public:
    // Width × height pixels of the format, rows top to bottom, then the mip levels (level l has
    // (width >> l) × (height >> l) pixels). Allocated with malloc.
    uint8_t* pixels = nullptr;
    char* name = nullptr;   // owned copy (malloc), may be null
    char* name2 = nullptr;  // owned; nothing sets it
    int width = 0;
    int height = 0;
    uint32_t flags = 0;
    int decalGroup = 0;  // decal renderer's group index; 0 until it meets the texture
    uint8_t alpha = 0;   // constant alpha (flag 0x40) or the shift of generated alpha
    uint32_t format = 0;
    int mipLevels = 0;

    // Device surfaces (RenderDevice.h).
    pf::Surface* systemSurface = nullptr;  // upload copy
    pf::Surface* deviceSurface = nullptr;  // what stage binds
    pf::Surface* targetZ = nullptr;        // z-buffer of a render-target texture
    bool surfaceFailed = false;            // creation failed on the device: draw untextured
    bool locked = false;
    CRenderDevice* lockedOn = nullptr;  // device whose surface is locked, null for memory
    uint32_t stage = 0;                 // texture stage on devices with separate memories
    // A cube render target's other faces (-x, +y, -y, +z, -z; the device surface is +x), each
    // drawing into targetZ: our surfaces carry no cube faces of their own.
    pf::Surface* cubeFaces[5] = {};

    CTexture() = default;
    ~CTexture();
    CTexture(const CTexture&) = delete;
    CTexture& operator=(const CTexture&) = delete;

    void SetName(const char* newName);
    CTexture* Get() { return this; }

    // Reads the whole file and decodes it with the naming conventions of the file name. A file
    // that cannot be opened or read, or that is damaged, gives the missing-image pattern
    // (logged).
    void LoadTGA(const char* fileName);
    // Decodes a TGA image of size bytes and applies the naming conventions of imageName. Null
    // bytes, or a damaged or truncated image, give the missing-image pattern.
    void LoadTGAFromMemory(const void* bytes, std::size_t size, const char* imageName);
    // 64 × 64, format 0x5550, pixel i = i × 73 (16 bits).
    void MakeMissingPattern();
    // The same pattern (format 0x5550, pixel i = i x 73) at another size.
    void MakePattern(int patternWidth, int patternHeight);

    static bool HasAlphaFormat(uint32_t format);
    // Resamples (box reduction or bilinear enlargement, both aware of the colour key) and
    // converts to the new format.
    void ConvertAndResize(int newWidth, int newHeight, uint32_t newFormat);
    // Pointer and row pitch of the pixels: the device surface when the device keeps the
    // texture in its own format, else the texture's memory (uploaded again by Unlock).
    // Returns 0, or -1 when the texture is already locked.
    int Lock(CRenderDevice* device, void** data, int* pitch);
    void Unlock(CRenderDevice* device);
    int GetRowBytes() const;
    static int ParseNameNumber(const char* text);
    void MakeMipLevels(int count);
    // Sets the load rules from the device's texture limits.
    static void ApplyDeviceLimits(CRenderDevice* device);

    // Flags from the name: "!" blends (with "@" anywhere: additively); "!" and two digits give
    // a constant alpha n × 17 (n clamped to 15), otherwise generated alpha with shift 2.
    void ApplyNamingConventions(const char* imageName);
};

// Module-wide rules applied to every loaded image.
struct QUTextureLoadRules {
    bool powerOfTwo = false;
    bool square = false;
    int shift = 0;
    int minWidth = -1, minHeight = -1;  // -1: no limit
    int maxWidth = -1, maxHeight = -1;
    bool keepDeepFormats = true;  // keep 24- and 32-bit images as they are
};
QUTextureLoadRules& QUGetTextureLoadRules();

int GetTextureBPP(uint32_t format);  // 2, 3 or 4; any other code is fatal
void GetTexturePixel(int x, int y, int width, const uint8_t* pixels, uint32_t format, int& r, int& g, int& b,
                     int& a);
void SetTexturePixel(int x, int y, int width, uint8_t* pixels, uint32_t format, int r, int g, int b, int a);
int NextPowerOfTwo(int n);

// A TGA image decoded as it is stored: rows top to bottom, in the engine format that matches
// its depth (15/16 bits 0x5550, 24 bits 0x8880, 32 bits 0x8888).
struct QUTgaImage {
    int width = 0;
    int height = 0;
    int bits = 0;  // the file's pixel depth
    uint32_t format = 0;
    std::vector<uint8_t> pixels;
};
// Uncompressed (type 2) or run-length (type 10) true-colour images of 15, 16, 24 or 32 bits,
// either row order, through the game's one TGA reader (platform/tga.h). False, with a reason,
// for anything else and for damaged or truncated data; nothing is read outside the given bytes
// and nothing allocated that the bytes could not fill.
bool QUDecodeTGA(const void* bytes, std::size_t size, QUTgaImage& out, std::string* error = nullptr);

// Engine entry functions. Every texture they make is listed until destroyed.
CTexture* QUCreateTexture();
CTexture* QUCreateSizedTexture(int width, int height, uint32_t format);
CTexture* QUCreateTextureFromFile(const char* fileName);
CTexture* QUCreateTextureFromMemory(const void* bytes, std::size_t size, const char* name);
CTexture* QUCopyTexture(const CTexture* texture);
void QUDestroyTexture(CTexture* texture);
void QUDestroyAllTextures();
// Number of listed textures (tests, leak checks).
int QUCountTextures();
