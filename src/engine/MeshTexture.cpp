#include "engine/MeshTexture.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/EngineLog.h"
#include "engine/Texture.h"
#include "engine/TextureLoad.h"

namespace {

// 64 × 64 RGB565 copies of textures for the software rasteriser, made on first use. The entry
// remembers what it was made from, so a texture given other pixels is converted again; it goes
// with its texture (MeshForgetTexture), since a texture made after it is destroyed often gets
// both its address and its pixels' address, and would otherwise be drawn with the old copy.
struct SoftTexels {
    const uint8_t* pixels = nullptr;
    int width = 0, height = 0;
    uint32_t format = 0;
    std::vector<uint16_t> texels;
};
std::unordered_map<const CTexture*, SoftTexels>& SoftCache() {
    static std::unordered_map<const CTexture*, SoftTexels> cache;
    return cache;
}

}  // namespace

uint32_t MeshTextureFlags(const CTexture* texture) { return texture ? texture->flags : 0; }

const char* MeshTextureName(const CTexture* texture) { return texture ? texture->name : nullptr; }

const uint16_t* MeshTextureTexels64(CTexture* t) {
    if (!t || !t->pixels || t->width <= 0 || t->height <= 0) return nullptr;
    switch (t->format) {
    case kTexFormat4444:
    case kTexFormat5550:
    case kTexFormat5551:
    case kTexFormat5650:
    case kTexFormat8880:
    case kTexFormat8888: break;
    default: return nullptr;
    }
    SoftTexels& e = SoftCache()[t];
    if (e.pixels == t->pixels && e.width == t->width && e.height == t->height && e.format == t->format &&
        !e.texels.empty())
        return e.texels.data();
    e.pixels = t->pixels;
    e.width = t->width;
    e.height = t->height;
    e.format = t->format;
    e.texels.assign(64 * 64, 0);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            int sx = x * t->width / 64, sy = y * t->height / 64, r, g, b, a;
            GetTexturePixel(sx, sy, t->width, t->pixels, t->format, r, g, b, a);
            e.texels[y * 64 + x] = static_cast<uint16_t>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
        }
    return e.texels.data();
}

void MeshForgetTexture(const CTexture* texture) {
    if (texture)
        SoftCache().erase(texture);
    else
        SoftCache().clear();
}

CTexture* MeshLoadTexture(const char* name) { return QULoadTexture(name); }

void MeshSetFolderFromPath(const char* path) {
    std::string p = path ? path : "";
    size_t cut = p.find_last_of("/\\");
    QUSetMeshFolder(cut == std::string::npos ? "" : p.substr(0, cut + 1).c_str());
}

void MeshLog(const char* tag, const char* message) { QULog(tag, "%s", message); }
