// Device texture formats and the device copies of textures.
#include <algorithm>
#include <bit>
#include <cstring>

#include "base/BrevanReport.h"
#include "engine/EngineFatal.h"
#include "engine/EngineLog.h"
#include "engine/RenderDevice.h"
#include "engine/Texture.h"

using namespace pf;

namespace {

// Lists the pixel formats the device offers, picks the closest one for a texture, and creates,
// fills and releases the texture's device surfaces. EnumerateTextureFormats has to run first,
// since choosing from an empty list is a fatal error. CreateTextureSurface then leads the way:
// choose a format, fill a copy in system memory, describe and create the device surface, and blit
// the copy across or fill the surface directly. Textures that get this far are listed in
// deviceTextures, through which their surfaces are later released, and surfaceFailed stops
// repeated attempts after a failure.
struct FormatMasks {
    int bytes;
    uint32_t alpha, red, green, blue;
};

// The engine formats' own layouts; 0x5551 has none and never equals a device format.
bool EngineFormatMasks(uint32_t format, FormatMasks& out) {
    switch (format) {
    case kTexFormat5550: out = {2, 0, 0x7C00, 0x3E0, 0x1F}; return true;
    case kTexFormat4444: out = {2, 0xF000, 0xF00, 0xF0, 0xF}; return true;
    case kTexFormat5650: out = {2, 0, 0xF800, 0x7E0, 0x1F}; return true;
    case kTexFormat8880: out = {3, 0, 0xFF0000, 0xFF00, 0xFF}; return true;
    case kTexFormat8888: out = {4, 0xFF000000, 0xFF0000, 0xFF00, 0xFF}; return true;
    default: return false;
    }
}

// True only when the byte count and all four masks agree, which is what allows pixel rows to be
// copied unconverted.
bool NodeHoldsFormat(const QUTextureFormat* node, uint32_t format) {
    FormatMasks m;
    if (!node || !EngineFormatMasks(format, m)) return false;
    return node->bytesPerPixel == m.bytes && node->alphaMask == m.alpha && node->redMask == m.red &&
           node->greenMask == m.green && node->blueMask == m.blue;
}

uint32_t FourCC(char a, char b, char c, char d) {
    // The first character goes into the lowest byte, so DXT1 becomes 0x31545844. The cast to an
    // unsigned byte keeps a negative char from spreading into the higher bytes.
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

bool CollectFormat(const PixelFormat* format, void* context) {
    auto* device = static_cast<CRenderDevice*>(context);
    // Returning true keeps the enumeration going, so an unwanted format is passed over without
    // ending the list.
    if (format->flags & (DDPF_ALPHA | DDPF_LUMINANCE | DDPF_BUMPLUMINANCE | DDPF_BUMPDUDV)) return true;
    if (format->flags & DDPF_FOURCC) {
        static const char* const names[5] = {"DXT1", "DXT2", "DXT3", "DXT4", "DXT5"};
        for (int i = 0; i < 5; ++i)
            if (format->fourCC == FourCC('D', 'X', 'T', static_cast<char>('1' + i))) {
                // Bit i stands for DXT(i+1): DXT1 sets bit 0 and DXT5 sets bit 4.
                device->compressedFormats |= 1u << i;
                BrevanDebugWarningStub("Device Supports %s", names[i]);
            }
        return true;
    }
    // Keeps RGB formats of 16 bits and more, which leaves out 8-bit ones.
    if ((format->flags & DDPF_RGB) && format->rgbBitCount > 15) device->AddTextureFormat(*format);
    return true;
}

// Clears each pointer after its release, so a second call does nothing. surfaceFailed is left
// alone, and a texture marked as failed stays so.
void ReleaseSurfaces(CTexture* t) {
    if (t->deviceSurface) {
        t->deviceSurface->Release();
        t->deviceSurface = nullptr;
    }
    if (t->systemSurface) {
        t->systemSurface->Release();
        t->systemSurface = nullptr;
    }
    for (pf::Surface*& face : t->cubeFaces) {
        if (face) face->Release();
        face = nullptr;
    }
    if (t->targetZ) {
        t->targetZ->Release();
        t->targetZ = nullptr;
    }
}

}  // namespace

int CountBits(uint32_t n) { return std::popcount(n); }

// countr_zero gives 32 for zero, and shifting a 32-bit value that far is undefined, so an empty
// mask reports 0. The mask 0x7E0 gives 5.
int LowestBit(uint32_t n) { return n == 0 ? 0 : std::countr_zero(n); }

bool CRenderDevice::EnumerateTextureFormats() {
    if (!d3dDevice) return false;
    return Succeeded(d3dDevice->EnumTextureFormats(CollectFormat, this));
}

void CRenderDevice::AddTextureFormat(const PixelFormat& format) {
    auto* node = new QUTextureFormat;
    node->pixelFormat = format;
    node->bytesPerPixel = static_cast<int>(format.rgbBitCount / 8);
    node->redMask = format.rBitMask;
    node->greenMask = format.gBitMask;
    node->blueMask = format.bBitMask;
    // The mask field counts only when the format declares alpha pixels. A zero here is how the
    // format search recognises a format without alpha.
    node->alphaMask = (format.flags & DDPF_ALPHAPIXELS) ? format.rgbAlphaBitMask : 0;
    node->redShift = LowestBit(node->redMask);
    node->greenShift = LowestBit(node->greenMask);
    node->blueShift = LowestBit(node->blueMask);
    node->alphaShift = LowestBit(node->alphaMask);
    node->redBits = CountBits(node->redMask);
    node->greenBits = CountBits(node->greenMask);
    node->blueBits = CountBits(node->blueMask);
    node->alphaBits = CountBits(node->alphaMask);
    // New nodes go to the front, so the list runs in reverse order of enumeration; on a tie, the
    // format search keeps the one enumerated last.
    node->next = textureFormats;
    textureFormats = node;
}

void CRenderDevice::FreeTextureFormats() {
    // The head ends up null, so the formats must be enumerated again before another one is chosen.
    while (textureFormats) {
        QUTextureFormat* next = textureFormats->next;
        delete textureFormats;
        textureFormats = next;
    }
}

// Works out the wanted bits per channel, then searches the list twice: first among formats no
// deeper than wanted, then among all of the right kind. The result points into the device's list
// and is valid until FreeTextureFormats.
const QUTextureFormat* GetBestTextureFormat(CRenderDevice* device, uint32_t format, bool colourKeyed,
                                            bool alpha) {
    const QUTextureFormat* list = device ? device->textureFormats : nullptr;
    if (!list) QUFatalError("GetBestTextureFormat", "No Valid Texture Formats Found!\n");

    int want[4];  // red, green, blue, alpha
    bool needAlpha;
    switch (format) {
    case kTexFormat4444: want[0] = want[1] = want[2] = want[3] = 4, needAlpha = true; break;
    case kTexFormat5551: want[0] = want[1] = want[2] = 5, want[3] = 1, needAlpha = true; break;
    case kTexFormat8888: want[0] = want[1] = want[2] = want[3] = 8, needAlpha = true; break;
    case kTexFormat5550:
    case kTexFormat5650:
    case kTexFormat8880:
        // These formats carry no alpha of their own, so the texture's use decides. Translucent
        // ones ask for as many alpha bits as their deepest colour, which makes 5650 want 5, 6, 5,
        // 6; keyed ones need a single bit. Translucency is tested first and wins.
        if (format == kTexFormat5550)
            want[0] = want[1] = want[2] = 5;
        else if (format == kTexFormat5650)
            want[0] = 5, want[1] = 6, want[2] = 5;
        else
            want[0] = want[1] = want[2] = 8;
        if (alpha) {
            want[3] = std::max({want[0], want[1], want[2]});
            needAlpha = true;
        } else if (colourKeyed) {
            want[3] = 1;
            needAlpha = true;
        } else {
            want[3] = 0;
            needAlpha = false;
        }
        break;
    default: QUFatalError("GetBestTextureFormat", "Invalid Pixel Format %x\n", format);
    }
    const int channels = needAlpha ? 4 : 3;
    // A format with alpha never stands in for one without, nor the other way round, however close
    // the colours are.
    auto rightKind = [needAlpha](const QUTextureFormat* n) { return (n->alphaMask != 0) == needAlpha; };
    auto have = [](const QUTextureFormat* n, int c) {
        return c == 0 ? n->redBits : c == 1 ? n->greenBits : c == 2 ? n->blueBits : n->alphaBits;
    };

    // First pass: an exact match at once, otherwise the smallest largest shortfall among
    // formats with no channel deeper than wanted.
    const QUTextureFormat* best = nullptr;
    // Above the largest possible shortfall of 8 bits, so the first acceptable format is always
    // taken.
    int bestScore = 255;
    for (const QUTextureFormat* n = list; n; n = n->next) {
        if (!rightKind(n)) continue;
        bool exact = true, deeper = false;
        int score = 0;
        for (int c = 0; c < channels; ++c) {
            const int h = have(n, c);
            if (h != want[c]) exact = false;
            if (h > want[c]) deeper = true;
            // The worst channel is the score. For a wanted 8, 8, 8, 8, a 4444 format scores 4 and
            // a 5551 format scores 7 for its alpha, so 4444 is chosen.
            score = std::max(score, want[c] - h);
        }
        if (exact) return n;
        if (deeper) continue;
        // The strict comparison keeps the earlier list entry when scores are equal.
        if (score < bestScore) {
            bestScore = score;
            best = n;
        }
    }
    if (best) return best;

    // Second pass: the smallest largest difference either way.
    bestScore = 0x7FFFFFFF;
    for (const QUTextureFormat* n = list; n; n = n->next) {
        if (!rightKind(n)) continue;
        int score = 0;
        // Reached when all formats of the right kind have a channel deeper than wanted. For 5, 5,
        // 5, 1 with 4444 and 8888 on offer, the scores are 3 and 7, and 4444 is used.
        for (int c = 0; c < channels; ++c) score = std::max(score, std::abs(have(n, c) - want[c]));
        if (score < bestScore) {
            bestScore = score;
            best = n;
        }
    }
    if (!best)
        QUFatalError("GetBestTextureFormat", "Utterly Failed to find any matching texture for %x\n", format);
    return best;
}

const QUTextureFormat* CRenderDevice::GetTextureFormat(const CTexture* texture) {
    return GetBestTextureFormat(this, texture->format, (texture->flags & kTexColourKeyed) != 0,
                                (texture->flags & kTexAlphaBlend) != 0);
}

bool CRenderDevice::FormatsMatch(const CTexture* texture) {
    // Keyed textures never match, because their key pixels have to be rewritten on the way to the
    // device.
    if (!texture || (texture->flags & kTexColourKeyed)) return false;
    return NodeHoldsFormat(GetTextureFormat(texture), texture->format);
}

void FillTextureSurface(const QUTextureFormat* node, SurfaceDesc& locked, const CTexture* texture) {
    if (!texture || !texture->pixels || !node || !locked.surface) {
        BrevanDebugWarningStub("FillTextureSurface: texture has no pixels\n");
        return;
    }
    uint8_t* dst = static_cast<uint8_t*>(locked.surface);
    // Copies no more than both sides hold, so a surface of another size is neither overrun nor
    // read past the texture's edge.
    const int w = std::min<int>(texture->width, static_cast<int>(locked.width));
    const int h = std::min<int>(texture->height, static_cast<int>(locked.height));
    const bool ownAlpha = CTexture::HasAlphaFormat(texture->format);
    const bool keyed = (texture->flags & kTexColourKeyed) != 0;

    // The quick path needs identical layouts and nothing to work out per pixel: no key to replace
    // and no alpha to generate for a translucent texture whose format has none.
    if ((ownAlpha || !(texture->flags & kTexAlphaBlend)) && !keyed &&
        NodeHoldsFormat(node, texture->format)) {
        const int bpp = GetTextureBPP(texture->format);
        // Goes row by row because the surface's pitch can exceed the row's bytes, while source
        // rows are packed tightly: 64 pixels of two bytes take 128 bytes.
        for (int y = 0; y < h; ++y)
            std::memcpy(dst + static_cast<std::ptrdiff_t>(y) * locked.pitch,
                        texture->pixels + static_cast<std::size_t>(y) * texture->width * bpp,
                        static_cast<std::size_t>(w) * bpp);
        return;
    }

    // The byte loop at the end writes a 32-bit value, so pixels of 2 to 4 bytes can be handled.
    if (node->bytesPerPixel < 2 || node->bytesPerPixel > 4) {
        QULog("Fill Texture Surface", "Unknown bpp (%d) in texture\n", node->bytesPerPixel);
        return;
    }
    const bool generated = (texture->flags & kTexAlphaBlend) && !ownAlpha;
    auto isKey = [](int r, int g, int b) { return r == 255 && g == 0 && b == 255; };
    auto pack = [](int c, int bits, int shift, uint32_t mask) -> uint32_t {
        if (bits <= 0) return 0;
        // Drops the low bits, moves the rest into place and masks. A red of 200 in a 0x7C00 field
        // becomes 200 >> 3 = 25, then 25 << 10 = 0x6400. Limiting bits to 8 keeps the first shift
        // from going negative.
        return ((static_cast<uint32_t>(c) >> (8 - std::min(bits, 8))) << shift) & mask;
    };
    const int tw = texture->width, th = texture->height;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = dst + static_cast<std::ptrdiff_t>(y) * locked.pitch;
        for (int x = 0; x < w; ++x) {
            int r, g, b, a;
            GetTexturePixel(x, y, tw, texture->pixels, texture->format, r, g, b, a);
            // Pure magenta is tested by value, whether or not the texture carries the keyed flag.
            if (isKey(r, g, b)) {
                // Bleed the neighbours' colour into the key so filtering does not pull in magenta.
                int sr = 0, sg = 0, sb = 0, n = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        if (dx == 0 && dy == 0) continue;
                        // Neighbours wrap around the edges, as they do when the texture tiles.
                        // Adding the size first keeps the remainder from going negative: in a
                        // 64-wide texture, the left neighbour of x 0 is 63.
                        const int nx = (x + dx + tw) % tw, ny = (y + dy + th) % th;
                        int nr, ng, nb, na;
                        GetTexturePixel(nx, ny, tw, texture->pixels, texture->format, nr, ng, nb, na);
                        // Key neighbours are left out of the average. If all eight are keys, n
                        // stays 0 and the pixel becomes black instead of dividing by zero.
                        if (isKey(nr, ng, nb)) continue;
                        sr += nr, sg += ng, sb += nb, ++n;
                    }
                r = n ? sr / n : 0;
                g = n ? sg / n : 0;
                b = n ? sb / n : 0;
                a = 0;
            }
            // texture->alpha has two meanings here: with the constant flag it is the alpha itself,
            // otherwise it is a right shift applied to the brightest channel. A brightest channel
            // of 200 with a shift of 1 gives alpha 100.
            if (generated)
                a = (texture->flags & kTexConstantAlpha) ? texture->alpha
                                                         : (std::max({r, g, b}) >> texture->alpha);
            const uint32_t v = pack(r, node->redBits, node->redShift, node->redMask) |
                               pack(g, node->greenBits, node->greenShift, node->greenMask) |
                               pack(b, node->blueBits, node->blueShift, node->blueMask) |
                               pack(a, node->alphaBits, node->alphaShift, node->alphaMask);
            uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * node->bytesPerPixel;
            // Writes the lowest byte first, the order the masks assume, and touches exactly the
            // pixel's own bytes, so three-byte pixels do not spill into the next one.
            for (int i = 0; i < node->bytesPerPixel; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
        }
    }
}

namespace {

// The upload copy in system memory, filled from the texture's pixels (none when it cannot be made).
void MakeUploadCopy(DirectDraw* directDraw, const QUTextureFormat* node, CTexture* texture) {
    SurfaceDesc sd;
    sd.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    sd.width = static_cast<uint32_t>(texture->width);
    sd.height = static_cast<uint32_t>(texture->height);
    sd.caps.caps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
    // The copy takes the chosen device format, so the blit to an uncompressed surface needs no
    // conversion.
    sd.pixelFormat = node->pixelFormat;
    if (Failed(directDraw->CreateSurface(&sd, &texture->systemSurface)) || !texture->systemSurface) {
        // A null copy is no failure for the texture: CreateTextureSurface then fills the device
        // surface directly.
        texture->systemSurface = nullptr;
        BrevanDebugMessageStub("Texture Creation Failed For %s\n", texture->name ? texture->name : "");
        return;
    }
    SurfaceDesc locked;
    if (Succeeded(texture->systemSurface->Lock(nullptr, &locked, DDLOCK_WAIT))) {
        FillTextureSurface(node, locked, texture);
        texture->systemSurface->Unlock(nullptr);
    }
}

// The device surface's description: its caps by the texture's kind and its pixel format, the
// device's own or a compressed one. Compression never for translucent, dynamic or render-target
// textures, nor for sides that are not multiples of 4.
SurfaceDesc DeviceSurfaceDesc(const CRenderDevice& device, const QUTextureFormat* node,
                              const CTexture* texture) {
    bool compress = device.compressionOn;
    if ((texture->flags & kTexNeverCompress) || (texture->flags & kTexAlphaBlend)) compress = false;
    // Comes after the two exclusions and overrides both, so a translucent texture with this flag
    // can still be compressed. The tests for size, dynamic use and render targets follow and have
    // the last word.
    if (texture->flags & kTexAlwaysCompress) compress = true;
    if ((texture->width % 4) != 0 || (texture->height % 4) != 0) compress = false;

    SurfaceDesc desc;
    desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.width = static_cast<uint32_t>(texture->width);
    desc.height = static_cast<uint32_t>(texture->height);
    desc.caps.caps = DDSCAPS_TEXTURE;
    desc.caps.caps2 = DDSCAPS2_TEXTUREMANAGE;
    if (device.separateTextureMemories) {
        desc.flags |= DDSD_TEXTURESTAGE;
        desc.textureStage = texture->stage;
    }
    if (texture->flags & kTexDynamic) {
        desc.caps.caps2 |= DDSCAPS2_HINTDYNAMIC;
        compress = false;
    }
    // Replaces the caps instead of adding to them: a target lives in video memory, and texture
    // management and the dynamic hint are dropped.
    if (texture->flags & kTexRenderTarget) {
        compress = false;
        desc.caps.caps = DDSCAPS_TEXTURE | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY;
        desc.caps.caps2 = 0;
    }
    // Added after the render target case, whose assignments would otherwise wipe out the cube
    // bits.
    if (texture->flags & kTexCubeMap) {
        desc.caps.caps |= DDSCAPS_COMPLEX;
        desc.caps.caps2 |= DDSCAPS2_CUBEMAP | DDSCAPS2_CUBEMAP_ALLFACES;
    }

    // The plain format is set first and stays in place when the device lacks the DXT format wanted
    // below.
    desc.pixelFormat = node->pixelFormat;
    if (compress) {
        const bool translucent =
            CTexture::HasAlphaFormat(texture->format) || (texture->flags & kTexAlphaBlend);
        PixelFormat dxt;
        dxt.flags = DDPF_FOURCC;
        // Translucent textures need DXT5 for its graded alpha; the rest take DXT1, which has half
        // the size. One is not used in place of the other.
        if (translucent && (device.compressedFormats & kCompressDXT5)) {
            dxt.fourCC = FourCC('D', 'X', 'T', '5');
            desc.pixelFormat = dxt;
        } else if (!translucent && (device.compressedFormats & kCompressDXT1)) {
            dxt.fourCC = FourCC('D', 'X', 'T', '1');
            desc.pixelFormat = dxt;
        }
    }
    return desc;
}

// Creates the device surface, once more without texture management on failure. False when
// neither works: the upload copy goes and the texture is marked as failed.
bool CreateDeviceSurface(DirectDraw* directDraw, SurfaceDesc& desc, CTexture* texture) {
    HResult hr = directDraw->CreateSurface(&desc, &texture->deviceSurface);
    if (Succeeded(hr) && texture->deviceSurface) return true;
    texture->deviceSurface = nullptr;
    BrevanDebugWarningStub("%s", DdErrorName(hr));
    BrevanDebugWarningStub("Initial attempt failed to allocate Texture surface....\n");
    BrevanDebugWarningStub("Attempting second method\n");
    // The description is the caller's own, so MakeRenderTarget later sees the caps that actually
    // worked.
    desc.caps.caps2 &= ~DDSCAPS2_TEXTUREMANAGE;
    hr = directDraw->CreateSurface(&desc, &texture->deviceSurface);
    if (Succeeded(hr) && texture->deviceSurface) return true;
    texture->deviceSurface = nullptr;
    BrevanDebugWarningStub("Second attempt failed to allocate Texture surface....Sorry!\n");
    BrevanDebugWarningStub("%s", DdErrorName(hr));
    if (texture->systemSurface) {
        texture->systemSurface->Release();
        texture->systemSurface = nullptr;
    }
    // Keeps later binds from trying again, so the texture draws untextured from here on.
    texture->surfaceFailed = true;
    return false;
}

// A render target must take the device's drawing, with a z-buffer of its own; a cube target's
// five other faces, of the same size and format, share it. On failure its surfaces go and the
// texture is marked as failed.
void MakeRenderTarget(CRenderDevice& device, const SurfaceDesc& desc, CTexture* texture) {
    Device* d3dDevice = device.d3dDevice;
    Surface* previous = nullptr;
    bool usable = d3dDevice && Succeeded(d3dDevice->GetRenderTarget(&previous));
    if (usable) {
        // A trial run: the surface is set as target once to see whether the device accepts it, and
        // the previous target goes back at once, whatever the result.
        usable = Succeeded(d3dDevice->SetRenderTarget(texture->deviceSurface, 0));
        d3dDevice->SetRenderTarget(previous, 0);
    }
    // GetRenderTarget hands out a counted reference, which has to be given back on both paths.
    if (previous) previous->Release();
    if (!usable) {
        // The device surface is all there is to release at this point: render targets get no
        // upload copy, and the z-buffer and faces come later.
        texture->deviceSurface->Release();
        texture->deviceSurface = nullptr;
        texture->surfaceFailed = true;
        return;
    }
    SurfaceDesc zd;
    zd.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    // The z-buffer has the target's own size and the device's depth format.
    zd.width = desc.width;
    zd.height = desc.height;
    zd.caps.caps = DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY;
    zd.pixelFormat = device.zFormat;
    if (Failed(device.directDraw->CreateSurface(&zd, &texture->targetZ)) || !texture->targetZ ||
        Failed(texture->deviceSurface->AddAttachedSurface(texture->targetZ))) {
        // Releases whatever exists so far, including the device surface, so a half-built target is
        // never left behind.
        ReleaseSurfaces(texture);
        texture->surfaceFailed = true;
        return;
    }
    if (!(texture->flags & kTexCubeMap)) return;
    SurfaceDesc fd = desc;
    // The extra faces are created as separate plain surfaces, so the cube and complex bits must go
    // from the copied description.
    fd.caps.caps &= ~DDSCAPS_COMPLEX;
    fd.caps.caps2 &= ~(DDSCAPS2_CUBEMAP | DDSCAPS2_CUBEMAP_ALLFACES);
    // All faces attach the same z-buffer, so depth left over from one face is still there when the
    // next is drawn.
    for (Surface*& face : texture->cubeFaces) {
        if (Failed(device.directDraw->CreateSurface(&fd, &face)) || !face ||
            Failed(face->AddAttachedSurface(texture->targetZ))) {
            ReleaseSurfaces(texture);
            texture->surfaceFailed = true;
            return;
        }
    }
}

}  // namespace

void CRenderDevice::CreateTextureSurface(CTexture* texture) {
    if (!texture || !IsDirect3D() || !directDraw || texture->deviceSurface) return;
    if (texture->surfaceFailed) return;  // tried and failed before: draws untextured, and is listed once only
    // Without pixels there is nothing to upload; render targets are exempt because the device
    // draws their content.
    if (!texture->pixels && !(texture->flags & kTexRenderTarget)) return;
    // Listed before creation is tried, so a texture that fails is in the list too. That does no
    // harm, as releasing skips null surfaces.
    if (!HasTexture(texture)) deviceTextures.push_back(texture);

    const QUTextureFormat* node = GetTextureFormat(texture);
    // An upload copy that already exists is reused as it is, without being filled again.
    if (!texture->systemSurface && !(texture->flags & kTexRenderTarget))
        MakeUploadCopy(directDraw, node, texture);
    SurfaceDesc desc = DeviceSurfaceDesc(*this, node, texture);
    if (!CreateDeviceSurface(directDraw, desc, texture)) return;
    if (texture->flags & kTexRenderTarget) {
        MakeRenderTarget(*this, desc, texture);
        return;
    }
    // Upload and drop the system copy.
    if (texture->systemSurface) {
        if (Failed(texture->deviceSurface->Blt(nullptr, texture->systemSurface, nullptr, DDBLT_WAIT))) {
            // Formats the blitter cannot copy (compressed ones): fill the surface directly.
            RefillTexture(texture);
        }
        // The copy serves the upload alone. Later refills start from the texture's pixels.
        texture->systemSurface->Release();
        texture->systemSurface = nullptr;
    } else {
        RefillTexture(texture);
    }
}

// Rewrites the whole surface from the texture's pixels, converting where needed. Does nothing when
// there is no surface or the lock fails, so the old content stays.
void CRenderDevice::RefillTexture(CTexture* texture) {
    if (!texture || !texture->deviceSurface) return;
    SurfaceDesc locked;
    if (Failed(texture->deviceSurface->Lock(nullptr, &locked,
                                            DDLOCK_WAIT | DDLOCK_WRITEONLY | DDLOCK_NOSYSLOCK)))
        return;
    FillTextureSurface(GetTextureFormat(texture), locked, texture);
    texture->deviceSurface->Unlock(nullptr);
}

// On success the surface stays locked until UnlockTexture, and the data pointer is valid for just
// that time. Rows are pitch bytes apart, which may be more than the width needs. Either output may
// be null.
bool CRenderDevice::LockTexture(CTexture* texture, void** data, int* pitch) {
    if (!texture || !texture->deviceSurface) return false;
    SurfaceDesc locked;
    if (Failed(texture->deviceSurface->Lock(nullptr, &locked, DDLOCK_WAIT | DDLOCK_WRITEONLY))) return false;
    if (data) *data = locked.surface;
    if (pitch) *pitch = locked.pitch;
    return true;
}

bool CRenderDevice::UnlockTexture(CTexture* texture) {
    return texture && texture->deviceSurface && Succeeded(texture->deviceSurface->Unlock(nullptr));
}

void CRenderDevice::RemoveTexture(CTexture* texture) {
    auto it = std::find(deviceTextures.begin(), deviceTextures.end(), texture);
    // A texture that was never listed is ignored and its surfaces are left alone.
    if (it == deviceTextures.end()) return;
    ReleaseSurfaces(texture);
    *it = deviceTextures.back();
    // The last entry has taken the freed place, which avoids shifting the rest; the order of this
    // list carries no meaning.
    deviceTextures.pop_back();
    // The released surface may be bound at more than one stage, so all of them are cleared,
    // together with the pointers that let callers skip a bind.
    for (uint32_t s = 0; s < kMaxTextureStages; ++s) {
        currentTexture[s] = nullptr;
        if (d3dDevice) d3dDevice->SetTexture(s, nullptr);
    }
}

void CRenderDevice::ReleaseTextures() {
    // The texture objects survive and lose only their surfaces. One that has not failed gets a new
    // surface at its next bind.
    for (CTexture* t : deviceTextures) ReleaseSurfaces(t);
    deviceTextures.clear();
    deviceTextures.shrink_to_fit();
    for (uint32_t s = 0; s < kMaxTextureStages; ++s) {
        currentTexture[s] = nullptr;
        if (d3dDevice) d3dDevice->SetTexture(s, nullptr);
    }
}

void CRenderDevice::PreloadTexture(CTexture* texture) {
    if (!IsDirect3D() || !texture) return;
    // Creation can fail or be refused, so the surface is tested again before the device is asked
    // to load it.
    if (!texture->deviceSurface) CreateTextureSurface(texture);
    if (texture->deviceSurface && d3dDevice) d3dDevice->PreLoad(texture->deviceSurface);
}

bool CRenderDevice::HasTexture(const CTexture* texture) const {
    return std::find(deviceTextures.begin(), deviceTextures.end(), texture) != deviceTextures.end();
}

uint32_t CRenderDevice::ColourToScreen(int r, int g, int b) const {
    // Keeps the low eight bits instead of clamping, so 256 becomes 0, not 255.
    const uint32_t R = static_cast<uint32_t>(r) & 255, G = static_cast<uint32_t>(g) & 255,
                   B = static_cast<uint32_t>(b) & 255;
    // Clears the low bits and shifts the channels together. For 255, 128, 64 the 5550 result is
    // 0x7C00 | 0x200 | 8 = 0x7E08, and the 5650 one is 0xF800 | 0x400 | 8 = 0xFC08.
    if (screenFormat == kTexFormat5550) return ((R & ~7u) << 7) | ((G & ~7u) << 2) | (B >> 3);
    if (screenFormat == kTexFormat5650) return ((R & ~7u) << 8) | ((G & ~3u) << 3) | (B >> 3);
    BrevanDebugOutput("Unknown Pixel Format.....\n");
    return (R << 16) | (G << 8) | B;
}

// Writes one pixel into a surface the caller has already locked. The row comes before the column,
// and positions outside the surface are ignored.
void CRenderDevice::PutSurfacePixel(SurfaceDesc& locked, int row, int column, int r, int g, int b, int a) {
    const PixelFormat& f = locked.pixelFormat;
    const int bytes = static_cast<int>(f.rgbBitCount / 8);
    if (!locked.surface || row < 0 || column < 0 || row >= static_cast<int>(locked.height) ||
        column >= static_cast<int>(locked.width) || bytes < 2 || bytes > 4)
        return;
    auto pack = [](int c, uint32_t mask) -> uint32_t {
        const int bits = CountBits(mask);
        if (bits == 0) return 0;
        // Shift and depth are worked out from the mask on each call, so this suits single pixels;
        // FillTextureSurface uses values stored with the format for whole textures.
        return ((static_cast<uint32_t>(c & 255) >> (8 - std::min(bits, 8))) << LowestBit(mask)) & mask;
    };
    uint32_t v = pack(r, f.rBitMask) | pack(g, f.gBitMask) | pack(b, f.bBitMask);
    // Alpha goes in only when the format declares it, since the mask field means nothing
    // otherwise.
    if (f.flags & DDPF_ALPHAPIXELS) v |= pack(a, f.rgbAlphaBitMask);
    uint8_t* p = static_cast<uint8_t*>(locked.surface) + static_cast<std::ptrdiff_t>(row) * locked.pitch +
                 static_cast<std::ptrdiff_t>(column) * bytes;
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

Surface* CRenderDevice::CreateScreenSurface(int w, int h) {
    if (!directDraw || w <= 0 || h <= 0) return nullptr;
    SurfaceDesc desc;
    desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.width = static_cast<uint32_t>(w);
    desc.height = static_cast<uint32_t>(h);
    // A plain system-memory surface in the screen's own pixel format. The caller owns the result
    // and must release it; bad sizes and failed creation give null.
    desc.caps.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    desc.pixelFormat = screenPixelFormat;
    Surface* s = nullptr;
    if (Failed(directDraw->CreateSurface(&desc, &s))) return nullptr;
    return s;
}
