/*
 * Turns TGA data into pixel blocks in main memory, fits them to the device and tracks the textures
 * handed out. A load decodes the image, derives a target size and format from the shared load
 * rules, converts through GetTexturePixel and SetTexturePixel, then sets flags from the pixels and
 * the name. A failed load leaves a generated pattern in the texture. The rules are shared state,
 * so ApplyDeviceLimits affects only the loads that follow it. Textures from the QUCreate functions
 * and QUCopyTexture are registered, and must be freed through QUDestroyTexture or
 * QUDestroyAllTextures so that the registry, the devices and the mesh code hear of it.
 */
#include "engine/Texture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <unordered_map>

#include "base/BrevanReport.h"
#include "engine/EngineFatal.h"
#include "engine/EngineLog.h"
#include "engine/MeshTexture.h"
#include "engine/RenderDevice.h"
#include "platform/fs.h"
#include "platform/tga.h"

namespace {

// Every texture made, in the order made, and where each stands in that order: destroying one
// must not search the list, or freeing many textures costs their number squared.
struct TextureRegistry {
    std::list<CTexture*> order;
    // Stored iterators stay usable because erasing from a std::list invalidates only the erased
    // element's own.
    std::unordered_map<CTexture*, std::list<CTexture*>::iterator> where;

    // Expects a pointer that is not registered yet: a second Add would overwrite its map entry and
    // leave the first list node with nothing pointing to it.
    void Add(CTexture* t) { where[t] = order.insert(order.end(), t); }
    void Remove(CTexture* t) {
        auto it = where.find(t);
        if (it == where.end()) return;
        // The list goes first, since the iterator it needs lives in the map entry erased next.
        order.erase(it->second);
        where.erase(it);
    }
};

TextureRegistry& Textures() {
    // Built on first use, so it exists even if a texture is created during static initialisation.
    static TextureRegistry registry;
    return registry;
}

// Copies with malloc because the destructor and SetName release names with free. Null stays null,
// which keeps "no name" distinct from an empty name.
char* DupName(const char* text) {
    if (!text) return nullptr;
    const std::size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

inline uint32_t Read16(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8);
}

inline void Write16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Repeats the top bits in the low ones so that the full range is reached: 31 becomes 248 + 7 = 255
// and 16 becomes 128 + 4 = 132, where a plain shift would stop at 248.
inline int Widen5(uint32_t c) { return static_cast<int>((c << 3) | (c >> 2)); }

inline int Widen6(uint32_t c) { return static_cast<int>((c << 2) | (c >> 4)); }

// The device whose rules loading follows: the newest live device, if any.
bool OnDirectDrawOnlyDevice(uint32_t* screenFormat) {
    // Leaves screenFormat untouched when it returns false, so the caller must preset it.
    const auto& devices = QUGetDevices();
    if (devices.empty() || devices.front()->IsDirect3D()) return false;
    if (screenFormat) *screenFormat = devices.front()->GetScreenFormat();
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Pixel codec

int GetTextureBPP(uint32_t format) {
    switch (format) {
    case kTexFormat4444:
    case kTexFormat5550:
    case kTexFormat5551:
    case kTexFormat5650: return 2;
    case kTexFormat8880: return 3;
    case kTexFormat8888: return 4;
    default: QUFatalError("GetTextureBPP", "Invalid Texture format %x\n", format);
    }
}

// Reads one pixel as 8-bit channels. Rows are taken as packed, with no pitch, and x and y are not
// checked. In the formats without alpha bits, full magenta is the colour key and comes back with
// alpha 0; every other colour there is opaque.
void GetTexturePixel(int x, int y, int width, const uint8_t* pixels, uint32_t format, int& r, int& g, int& b,
                     int& a) {
    const std::size_t index =
        static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
    switch (format) {
    case kTexFormat5550: {
        const uint32_t p = Read16(pixels + index * 2);
        const uint32_t r5 = (p >> 10) & 31, g5 = (p >> 5) & 31, b5 = p & 31;
        // Bit 15 plays no part here, so 0x7C1F and 0xFC1F both count as the key.
        if (r5 == 31 && g5 == 0 && b5 == 31) {
            r = 255, g = 0, b = 255, a = 0;
            return;
        }
        r = Widen5(r5), g = Widen5(g5), b = Widen5(b5), a = 255;
        return;
    }
    case kTexFormat5650: {
        const uint32_t p = Read16(pixels + index * 2);
        const uint32_t r5 = (p >> 11) & 31, g6 = (p >> 5) & 63, b5 = p & 31;
        if (r5 == 31 && g6 == 0 && b5 == 31) {
            r = 255, g = 0, b = 255, a = 0;
            return;
        }
        r = Widen5(r5), g = Widen6(g6), b = Widen5(b5), a = 255;
        return;
    }
    case kTexFormat5551: {
        const uint32_t p = Read16(pixels + index * 2);
        r = Widen5((p >> 10) & 31), g = Widen5((p >> 5) & 31), b = Widen5(p & 31);
        // The single alpha bit decides, not the colour, so magenta is an ordinary colour in this
        // format.
        a = (p & 0x8000) ? 255 : 0;
        return;
    }
    case kTexFormat4444: {
        const uint32_t p = Read16(pixels + index * 2);
        // Multiplying by 17 repeats the nibble: 10 becomes 170 (0xAA) and 15 becomes 255.
        a = static_cast<int>(((p >> 12) & 15) * 17);
        r = static_cast<int>(((p >> 8) & 15) * 17);
        g = static_cast<int>(((p >> 4) & 15) * 17);
        b = static_cast<int>((p & 15) * 17);
        return;
    }
    case kTexFormat8880: {
        const uint8_t* p = pixels + index * 3;
        b = p[0], g = p[1], r = p[2];
        a = (r == 255 && g == 0 && b == 255) ? 0 : 255;
        return;
    }
    case kTexFormat8888: {
        const uint8_t* p = pixels + index * 4;
        b = p[0], g = p[1], r = p[2], a = p[3];
        return;
    }
    default: QUFatalError("GetTexturePixel", "Unknown format %x\n", format);
    }
}

// The inverse of GetTexturePixel, with the same packed layout. Alpha 0 is written as magenta in
// the formats without alpha bits, and any other alpha is dropped there. An opaque colour that
// packs to the key value reads back as transparent: 250, 3, 250 becomes 0x7C1F in 5550.
void SetTexturePixel(int x, int y, int width, uint8_t* pixels, uint32_t format, int r, int g, int b, int a) {
    const std::size_t index =
        static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
    // Masking wraps instead of clamping, 256 becoming 0, so callers pass 0 to 255.
    const uint32_t R = static_cast<uint32_t>(r) & 255, G = static_cast<uint32_t>(g) & 255,
                   B = static_cast<uint32_t>(b) & 255, A = static_cast<uint32_t>(a) & 255;
    switch (format) {
    case kTexFormat5550:
        Write16(pixels + index * 2, A == 0 ? 0x7C1Fu : ((R >> 3) << 10) | ((G >> 3) << 5) | (B >> 3));
        return;
    case kTexFormat5650:
        Write16(pixels + index * 2, A == 0 ? 0xF81Fu : ((R >> 3) << 11) | ((G >> 2) << 5) | (B >> 3));
        return;
    case kTexFormat5551:
        Write16(pixels + index * 2, ((A >> 7) << 15) | ((R >> 3) << 10) | ((G >> 3) << 5) | (B >> 3));
        // Alpha is cut to its top bit: 128 and above is opaque, 127 and below transparent.
        return;
    case kTexFormat4444:
        Write16(pixels + index * 2, ((A >> 4) << 12) | ((R >> 4) << 8) | ((G >> 4) << 4) | (B >> 4));
        return;
    case kTexFormat8880: {
        uint8_t* p = pixels + index * 3;
        if (A == 0) {
            p[0] = 255, p[1] = 0, p[2] = 255;
        } else {
            p[0] = static_cast<uint8_t>(B), p[1] = static_cast<uint8_t>(G), p[2] = static_cast<uint8_t>(R);
        }
        return;
    }
    case kTexFormat8888: {
        uint8_t* p = pixels + index * 4;
        p[0] = static_cast<uint8_t>(B), p[1] = static_cast<uint8_t>(G), p[2] = static_cast<uint8_t>(R);
        p[3] = static_cast<uint8_t>(A);
        return;
    }
    default: QUFatalError("SetTexturePixel", "Unknown format %x\n", format);
    }
}

// Rounds up and leaves exact powers alone: 100 gives 128, 64 gives 64, and zero or less gives 1.
// The loop stops at 1 << 30 because one more shift would overflow a signed int.
int NextPowerOfTwo(int n) {
    int p = 1;
    while (p < n && p < (1 << 30)) p <<= 1;
    return p;
}

// Hands out the one shared instance by reference, so a change made through it holds for later
// loads too.
QUTextureLoadRules& QUGetTextureLoadRules() {
    static QUTextureLoadRules rules;
    return rules;
}

// ---------------------------------------------------------------------------------------------
// TGA decoding

bool QUDecodeTGA(const void* data, std::size_t size, QUTgaImage& out, std::string* error) {
    // Decodes into a local image so that out keeps its old contents on failure.
    pf::TgaImage image;
    const pf::TgaResult result = pf::DecodeTga(data, size, image);
    if (result != pf::TgaResult::Ok) {
        if (error) *error = pf::TgaResultText(result);
        return false;
    }
    out.width = image.width;
    out.height = image.height;
    out.bits = image.bits;
    out.format = image.bits == 32 ? kTexFormat8888 : image.bits == 24 ? kTexFormat8880 : kTexFormat5550;
    out.pixels = std::move(image.pixels);
    return true;
}

// ---------------------------------------------------------------------------------------------
// CTexture

CTexture::~CTexture() {
    // These blocks must come from malloc, as MakePattern, DupName and the converters make them.
    // Deleting a texture does not unregister it; that is the job of the QUDestroy functions.
    std::free(pixels);
    std::free(name);
    std::free(name2);
}

void CTexture::SetName(const char* newName) {
    // The old name goes before the new one is copied, so newName must not point into it.
    std::free(name);
    name = DupName(newName);
}

bool CTexture::HasAlphaFormat(uint32_t fmt) {
    return fmt == kTexFormat4444 || fmt == kTexFormat5551 || fmt == kTexFormat8888;
}

int CTexture::GetRowBytes() const { return GetTextureBPP(format) * width; }

void CTexture::MakeMissingPattern() { MakePattern(64, 64); }

// Replaces the pixels with a computed 16-bit pattern: pixel 3 gets 219, and pixel 898 wraps from
// 65554 to 18. Both sides must be positive. Flags, alpha and name keep their values.
void CTexture::MakePattern(int patternWidth, int patternHeight) {
    std::free(pixels);
    width = patternWidth;
    height = patternHeight;
    format = kTexFormat5550;
    mipLevels = 0;
    const std::size_t count =
        static_cast<std::size_t>(patternWidth) * static_cast<std::size_t>(patternHeight);
    pixels = static_cast<uint8_t*>(std::malloc(count * 2));
    for (std::size_t i = 0; i < count; ++i) Write16(pixels + i * 2, static_cast<uint32_t>(i * 73) & 0xFFFF);
}

// Opening the file first only separates a missing file from an unreadable one, so that each gets
// its own log message. Both end with the small pattern.
void CTexture::LoadTGA(const char* fileName) {
    std::FILE* f = fileName ? pf::OpenFile(fileName, "rb") : nullptr;
    if (!f) {
        QULog("CTexture::LoadTGA", "Failed to open TGA: %s", fileName ? fileName : "");
        MakeMissingPattern();
        return;
    }
    std::fclose(f);
    // The platform's whole-file reader takes regular files only: a folder (an empty path in the
    // table names the texture folder itself) opens but cannot be read whole.
    std::vector<uint8_t> bytes;
    if (!pf::ReadWholeFile(fileName, bytes)) {
        QULog("CTexture::LoadTGA", "Corrupt TGA: %s\n", fileName);
        MakeMissingPattern();
        return;
    }
    LoadTGAFromMemory(bytes.data(), bytes.size(), fileName);
}

// Replaces the texture's image with a decoded one, fitted to the load rules. Each failure path
// returns with a pattern, before any resizing, flag or naming step. Flags are only added, so bits
// set before the call survive it.
void CTexture::LoadTGAFromMemory(const void* bytes, std::size_t size, const char* imageName) {
    if (!bytes) {
        MakeMissingPattern();
        return;
    }
    QUTgaImage image;
    std::string why;
    if (!QUDecodeTGA(bytes, size, image, &why)) {
        // The decoder gives no header on failure, so the bytes are checked again to tell an
        // unsupported kind from a damaged file.
        pf::TgaHeader header;
        if (pf::CheckTga(bytes, size, &header) == pf::TgaResult::UnsupportedKind && header.width > 0 &&
            header.height > 0 && header.width <= pf::kTgaMaxSide && header.height <= pf::kTgaMaxSide) {
            // A sound header of a kind we do not read (image type or depth): the pattern at the
            // header's size, in a 16-bit format so that nothing reads more bytes than were
            // written. Only as large as the bytes after the header could describe at the
            // densest (a two-byte run packet for 128 pixels): a bare header gets the small one.
            QULog("LoadTGA", "TGA is an invalid pixel format\n");
            const std::size_t count =
                static_cast<std::size_t>(header.width) * static_cast<std::size_t>(header.height);
            // A header of 256 by 256 claims 65536 pixels and so needs at least 1024 bytes after it
            // to get a pattern of that size.
            if (count <= (size - pf::kTgaHeaderSize) * 64)
                MakePattern(header.width, header.height);
            else
                MakeMissingPattern();
        } else {
            QULog("LoadTGA", "Corrupt TGA: %s (%s)\n", imageName ? imageName : "", why.c_str());
            MakeMissingPattern();
        }
        return;
    }

    std::free(pixels);
    pixels = static_cast<uint8_t*>(std::malloc(image.pixels.size()));
    std::memcpy(pixels, image.pixels.data(), image.pixels.size());
    image.pixels = {};
    width = image.width;
    height = image.height;
    format = image.format;
    mipLevels = 0;

    // Target size and format from the load rules.
    QUTextureLoadRules rules = QUGetTextureLoadRules();
    uint32_t screen = 0;
    const bool ddrawOnly = OnDirectDrawOnlyDevice(&screen);
    if (ddrawOnly) {
        rules.powerOfTwo = true;
        rules.square = true;
        rules.shift = 0;
        // Minimum and maximum are equal, so every image ends up 64 by 64 on such a device,
        // whatever its own size.
        rules.minWidth = rules.minHeight = rules.maxWidth = rules.maxHeight = 64;
        rules.keepDeepFormats = false;
    }
    // The order of these steps matters. With power of two, square and a shift of 1, 100 by 50
    // becomes 128 by 64, then 128 by 128, then 64 by 64. A limit of -1 means none, and the maximum
    // is applied after the minimum, so it wins if they conflict.
    int tw = width, th = height;
    if (rules.powerOfTwo) {
        tw = NextPowerOfTwo(tw);
        th = NextPowerOfTwo(th);
    }
    if (rules.square) tw = th = std::max(tw, th);
    if (rules.shift > 0) {
        tw = std::max(1, tw >> rules.shift);
        th = std::max(1, th >> rules.shift);
    }
    if (rules.minWidth != -1) tw = std::max(tw, rules.minWidth);
    if (rules.minHeight != -1) th = std::max(th, rules.minHeight);
    if (rules.maxWidth != -1) tw = std::min(tw, rules.maxWidth);
    if (rules.maxHeight != -1) th = std::min(th, rules.maxHeight);
    tw = std::max(tw, 1);
    th = std::max(th, 1);

    // Deep formats are halved to 16 bits unless the rules keep them: 24-bit images go to the
    // colour-keyed 5550, 32-bit ones to 4444 so that graded alpha survives.
    uint32_t target = format;
    if (!rules.keepDeepFormats) {
        if (format == kTexFormat8880)
            target = kTexFormat5550;
        else if (format == kTexFormat8888)
            target = kTexFormat4444;
        else if (GetTextureBPP(format) > 2)
            QULog("Resizing Texture", "Unknown pixel format with bbp>2");
    }
    // The screen's own format has no place for graded alpha, so images with alpha stay 4444.
    if (ddrawOnly) target = (format == kTexFormat8888 || format == kTexFormat4444) ? kTexFormat4444 : screen;
    if (target != kTexFormat4444 && target != kTexFormat5550 && target != kTexFormat5551 &&
        target != kTexFormat5650 && target != kTexFormat8880 && target != kTexFormat8888)
        target = kTexFormat5650;  // a 2D-only device on a screen of another kind
    if (ddrawOnly || tw != width || th != height || target != format) ConvertAndResize(tw, th, target);

    // Done after conversion, so the flags describe the pixels as stored. Without alpha bits, one
    // transparent pixel is enough to mark the texture as keyed, and the flag then ends the outer
    // loop too.
    if (HasAlphaFormat(format)) {
        flags |= kTexAlphaBlend;
    } else {
        for (int y = 0; y < height && !(flags & kTexColourKeyed); ++y)
            for (int x = 0; x < width; ++x) {
                int r, g, b, a;
                GetTexturePixel(x, y, width, pixels, format, r, g, b, a);
                if (a == 0) {
                    flags |= kTexColourKeyed;
                    break;
                }
            }
    }
    ApplyNamingConventions(imageName);
}

// Reads drawing options from the image name, and does nothing without a '!'. An '@' counts only
// alongside the '!', at any position. Two digits right after the first '!' give a constant alpha:
// "glass!07.tga" yields 7 * 17 = 119, and anything above 15 is cut to 15, which yields 255.
// LoadTGA passes the whole path, so these characters count in folder names too.
void CTexture::ApplyNamingConventions(const char* imageName) {
    if (!imageName) return;
    const char* bang = std::strchr(imageName, '!');
    if (!bang) return;
    flags |= kTexAlphaBlend;
    if (std::strchr(imageName, '@')) flags |= kTexAdditive;
    const char d0 = bang[1];
    // Guards against reading past the terminator when '!' is the last character.
    const char d1 = d0 ? bang[2] : '\0';
    if (d0 >= '0' && d0 <= '9' && d1 >= '0' && d1 <= '9') {
        int n = (d0 - '0') * 10 + (d1 - '0');
        if (n > 15) n = 15;
        alpha = static_cast<uint8_t>(n * 17);
        flags |= kTexConstantAlpha;
    } else {
        alpha = 2;
    }
}

// Rewrites the base image in a new size and format. It copies pixel by pixel at equal size,
// interpolates if either side grows, and averages blocks otherwise. Any mip levels are lost once
// something changes, so MakeMipLevels belongs after it; a call that changes nothing returns early
// and keeps them.
void CTexture::ConvertAndResize(int newWidth, int newHeight, uint32_t newFormat) {
    if (!pixels || newWidth <= 0 || newHeight <= 0) return;
    if (newWidth == width && newHeight == height && newFormat == format) return;
    const int outBpp = GetTextureBPP(newFormat);
    uint8_t* out =
        static_cast<uint8_t*>(std::malloc(static_cast<std::size_t>(newWidth) * newHeight * outBpp));
    // Decides how transparency is treated below: real alpha can be averaged like a colour, a
    // colour key cannot.
    const bool srcAlpha = HasAlphaFormat(format);

    if (newWidth == width && newHeight == height) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                int r, g, b, a;
                GetTexturePixel(x, y, width, pixels, format, r, g, b, a);
                SetTexturePixel(x, y, width, out, newFormat, r, g, b, a);
            }
    } else if (newWidth > width || newHeight > height) {
        // Bilinear enlargement in 8.8 fixed point.
        const int xs = width * 256 / newWidth;
        // The source step for one output row, times 256. Going from 4 rows to 8 gives 128, so row
        // 3 sits at 384: source row 1, with a weight of 128 towards row 2.
        const int ys = height * 256 / newHeight;
        // The weight f runs from 0 to 255, where 0 returns a exactly; halfway between 0 and 255 (f
        // = 128) gives 127.
        auto lerp = [](int a, int b, int f) { return ((b - a) * f + a * 256) >> 8; };
        struct Px {
            int r, g, b, a;
        };
        auto mix = [&](const Px& p, const Px& q, int f) -> Px {
            if (srcAlpha || (p.a != 0 && q.a != 0))
                return {lerp(p.r, q.r, f), lerp(p.g, q.g, f), lerp(p.b, q.b, f), lerp(p.a, q.a, f)};
            // With a keyed pixel on either side, one of the two is taken whole, since blending
            // would smear the magenta into visible colours. The second wins from a weight of 16
            // on.
            return f < 16 ? p : q;
        };
        auto read = [&](int x, int y) {
            Px p;
            GetTexturePixel(x, y, width, pixels, format, p.r, p.g, p.b, p.a);
            return p;
        };
        for (int row = 0; row < newHeight; ++row) {
            const int fy = row * ys;
            const int y0 = std::min(fy >> 8, height - 1);
            // At the last row both samples are the same one, so the edge is repeated instead of
            // reading past the image.
            const int y1 = std::min(y0 + 1, height - 1);
            const int wy = fy & 255;
            for (int col = 0; col < newWidth; ++col) {
                const int fx = col * xs;
                const int x0 = std::min(fx >> 8, width - 1);
                const int x1 = std::min(x0 + 1, width - 1);
                const int wx = fx & 255;
                const Px top = mix(read(x0, y0), read(x1, y0), wx);
                const Px bottom = mix(read(x0, y1), read(x1, y1), wx);
                const Px p = mix(top, bottom, wy);
                SetTexturePixel(col, row, newWidth, out, newFormat, p.r, p.g, p.b, p.a);
            }
        }
    } else {
        // Box reduction.
        const int xs = width * 256 / newWidth;
        const int ys = height * 256 / newHeight;
        // Blocks cover whole pixels only. Reducing 256 to 64 gives a step of 1024 and a block 4
        // wide; reducing 100 to 64 gives a step of 400 and a block 1 wide, which picks single
        // pixels.
        const int bw = std::max(1, xs >> 8);
        const int bh = std::max(1, ys >> 8);
        const int blockSize = bw * bh;
        // A 16.16 reciprocal replaces a division per channel. Four pixels give 16384, so white
        // stays 255; three give 21845, and the truncation turns white into 254.
        const int scale = 65536 / blockSize;
        for (int row = 0; row < newHeight; ++row) {
            // Keeps the whole block inside the image at the bottom edge; sx does the same on the
            // right.
            const int sy = std::min((row * ys) >> 8, height - bh);
            for (int col = 0; col < newWidth; ++col) {
                const int sx = std::min((col * xs) >> 8, width - bw);
                long sr = 0, sg = 0, sb = 0, sa = 0;
                int transparent = 0;
                long tr = 0, tg = 0, tb = 0;  // opaque pixels only
                for (int y = sy; y < sy + bh; ++y)
                    for (int x = sx; x < sx + bw; ++x) {
                        int r, g, b, a;
                        GetTexturePixel(x, y, width, pixels, format, r, g, b, a);
                        sr += r, sg += g, sb += b, sa += a;
                        if (a == 0)
                            ++transparent;
                        else
                            tr += r, tg += g, tb += b;
                    }
                int r, g, b, a;
                if (srcAlpha) {
                    r = static_cast<int>((sr * scale) >> 16), g = static_cast<int>((sg * scale) >> 16);
                    b = static_cast<int>((sb * scale) >> 16), a = static_cast<int>((sa * scale) >> 16);
                } else if (transparent > blockSize / 2) {
                    // More than half of the block is transparent, so the result is the key. In a
                    // block of four that takes three pixels; two still give an opaque result.
                    r = 255, g = 0, b = 255, a = 0;
                } else if (transparent > 0) {
                    // Averages the opaque pixels alone, so the key colour does not tint the edges.
                    // The test above leaves at least one of them, so the division is sound.
                    const int opaque = blockSize - transparent;
                    r = static_cast<int>(tr / opaque), g = static_cast<int>(tg / opaque);
                    b = static_cast<int>(tb / opaque), a = 255;
                } else {
                    r = static_cast<int>((sr * scale) >> 16), g = static_cast<int>((sg * scale) >> 16);
                    b = static_cast<int>((sb * scale) >> 16), a = 255;
                }
                SetTexturePixel(col, row, newWidth, out, newFormat, r, g, b, a);
            }
        }
    }
    // The old block and its size and format may change only now, as the loops above read through
    // them.
    std::free(pixels);
    pixels = out;
    width = newWidth;
    height = newHeight;
    format = newFormat;
    mipLevels = 0;
}

// Gives the caller writable pixels and returns 0, or -1 if the texture is already locked. The
// device's surface is used when it exists, its format matches and the device can lock it;
// otherwise the caller gets the block in main memory. lockedOn records which, so that Unlock can
// finish the right way.
int CTexture::Lock(CRenderDevice* device, void** data, int* pitch) {
    if (locked) {
        BrevanDebugMessageStub("Texture already locked!\n");
        return -1;
    }
    if (device && deviceSurface && device->FormatsMatch(this) && device->LockTexture(this, data, pitch)) {
        locked = true;
        lockedOn = device;
        return 0;
    }
    if (data) *data = pixels;
    if (pitch) *pitch = GetTextureBPP(format) * width;
    locked = true;
    lockedOn = nullptr;
    return 0;
}

void CTexture::Unlock(CRenderDevice* device) {
    if (!locked) {
        BrevanDebugMessageStub("Unlocking a non-locked texture....\n");
        return;
    }
    // A surface lock ends on the device that granted it, whatever device is passed in. After a
    // lock on main memory, the device passed in has to refill its surface from the edited pixels;
    // passing null skips that.
    if (lockedOn) {
        lockedOn->UnlockTexture(this);
    } else if (device && deviceSurface) {
        device->RefillTexture(this);
    }
    locked = false;
    lockedOn = nullptr;
}

// Reads the number after the first '#': "wall#12.tga" gives 12. A missing '#' and a '#' without
// digits both give 0, so callers cannot tell these from a real 0.
int CTexture::ParseNameNumber(const char* text) {
    if (!text) return 0;
    const char* hash = std::strchr(text, '#');
    if (!hash) return 0;
    return std::atoi(hash + 1);
}

// Rebuilds the pixel block as the base image followed directly by up to count smaller levels.
// Halving stops at 1 by 1, so 8 by 2 yields only 4 by 1, 2 by 1 and 1 by 1, which at 2 bytes per
// pixel makes 32 + 8 + 4 + 2 = 46 bytes. Older levels are dropped, as only the base is read.
void CTexture::MakeMipLevels(int count) {
    if (!pixels || count <= 0) return;
    const int bpp = GetTextureBPP(format);
    // Size of the base image and every level.
    std::size_t total = static_cast<std::size_t>(width) * height * bpp;
    int w = width, h = height;
    int levels = 0;
    for (; levels < count && (w > 1 || h > 1); ++levels) {
        w = std::max(1, w >> 1);
        h = std::max(1, h >> 1);
        total += static_cast<std::size_t>(w) * h * bpp;
    }
    uint8_t* block = static_cast<uint8_t*>(std::malloc(total));
    std::size_t base = static_cast<std::size_t>(width) * height * bpp;
    std::memcpy(block, pixels, base);
    // Each level is the previous one box-filtered to half size.
    CTexture level;
    // A scratch texture outside the registry, with its own copy of the base because
    // ConvertAndResize frees the block it works on. Its destructor releases the last level.
    level.width = width;
    level.height = height;
    level.format = format;
    level.pixels = static_cast<uint8_t*>(std::malloc(base));
    std::memcpy(level.pixels, pixels, base);
    std::size_t offset = base;
    for (int l = 0; l < levels; ++l) {
        // Must halve exactly as the sizing loop above does, or the copies would not fit the block.
        // QUCopyTexture relies on the same rule.
        level.ConvertAndResize(std::max(1, level.width >> 1), std::max(1, level.height >> 1), format);
        const std::size_t n = static_cast<std::size_t>(level.width) * level.height * bpp;
        std::memcpy(block + offset, level.pixels, n);
        offset += n;
    }
    std::free(pixels);
    pixels = block;
    mipLevels = levels;
}

void CTexture::ApplyDeviceLimits(CRenderDevice* device) {
    if (!device) return;
    const pf::DeviceDesc& d = device->deviceDesc;
    QUTextureLoadRules& rules = QUGetTextureLoadRules();
    // Both flags are overwritten, not merged, so the last device applied decides. A reported size
    // of 0 becomes -1, meaning no limit; shift and keepDeepFormats are left alone.
    rules.powerOfTwo = (d.triCaps.textureCaps & pf::D3DPTEXTURECAPS_POW2) != 0;
    rules.square = (d.triCaps.textureCaps & pf::D3DPTEXTURECAPS_SQUAREONLY) != 0;
    rules.minWidth = d.minTextureWidth ? static_cast<int>(d.minTextureWidth) : -1;
    rules.minHeight = d.minTextureHeight ? static_cast<int>(d.minTextureHeight) : -1;
    rules.maxWidth = d.maxTextureWidth ? static_cast<int>(d.maxTextureWidth) : -1;
    rules.maxHeight = d.maxTextureHeight ? static_cast<int>(d.maxTextureHeight) : -1;
}

// ---------------------------------------------------------------------------------------------
// Entry functions

CTexture* QUCreateTexture() {
    CTexture* t = new CTexture;
    Textures().Add(t);
    return t;
}

// The pixels are left uninitialised, so the caller has to fill them. A negative side counts as
// zero for the allocation, and at least one byte is requested because malloc(0) may return null.
CTexture* QUCreateSizedTexture(int width, int height, uint32_t format) {
    CTexture* t = QUCreateTexture();
    t->width = width;
    t->height = height;
    t->format = format;
    const std::size_t n =
        static_cast<std::size_t>(std::max(width, 0)) * std::max(height, 0) * GetTextureBPP(format);
    t->pixels = static_cast<uint8_t*>(std::malloc(n ? n : 1));
    return t;
}

// A missing or damaged file still gives a registered texture, holding the pattern, so a null check
// does not reveal a failed load.
CTexture* QUCreateTextureFromFile(const char* fileName) {
    CTexture* t = QUCreateTexture();
    t->LoadTGA(fileName);
    return t;
}

CTexture* QUCreateTextureFromMemory(const void* bytes, std::size_t size, const char* name) {
    CTexture* t = QUCreateTexture();
    t->LoadTGAFromMemory(bytes, size, name);
    return t;
}

// Makes a separate, registered texture with its own names and pixels, mip levels included. The
// source's surface and lock state are not carried over.
CTexture* QUCopyTexture(const CTexture* src) {
    if (!src) return nullptr;
    CTexture* t = QUCreateTexture();
    t->width = src->width;
    t->height = src->height;
    t->flags = src->flags;
    t->alpha = src->alpha;
    t->format = src->format;
    t->mipLevels = src->mipLevels;
    t->stage = src->stage;
    t->name = DupName(src->name);
    t->name2 = DupName(src->name2);
    if (src->pixels && src->format) {
        const int bpp = GetTextureBPP(src->format);
        // Counts pixels over the base and all levels; the byte size follows from the
        // multiplication by bpp below.
        std::size_t n = static_cast<std::size_t>(src->width) * src->height;
        int w = src->width, h = src->height;
        for (int l = 0; l < src->mipLevels; ++l) {
            w = std::max(1, w >> 1);
            h = std::max(1, h >> 1);
            n += static_cast<std::size_t>(w) * h;
        }
        t->pixels = static_cast<uint8_t*>(std::malloc(n * bpp));
        std::memcpy(t->pixels, src->pixels, n * bpp);
    }
    return t;
}

// Devices and mesh code are told while the object still exists, since they may hold its address.
// Null is accepted.
void QUDestroyTexture(CTexture* texture) {
    if (!texture) return;
    Textures().Remove(texture);
    for (CRenderDevice* device : QUGetDevices()) device->RemoveTexture(texture);
    MeshForgetTexture(texture);
    // Null as the device means an open lock on main memory is closed without an upload.
    if (texture->locked) texture->Unlock(nullptr);
    delete texture;
}

// Notifies each device and the mesh code once for all textures instead of once per texture. Every
// texture pointer still held by a caller is dangling afterwards.
void QUDestroyAllTextures() {
    for (CRenderDevice* device : QUGetDevices()) device->ReleaseTextures();
    MeshForgetTexture(nullptr);
    TextureRegistry& textures = Textures();
    while (!textures.order.empty()) {
        CTexture* t = textures.order.front();
        // Removal is what moves the loop on, and it must precede the delete so that the registry
        // never lists a freed texture.
        textures.Remove(t);
        delete t;
    }
}

int QUCountTextures() { return static_cast<int>(Textures().order.size()); }
