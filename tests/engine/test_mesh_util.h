#pragma once
// Shared helpers of the mesh tests: named textures handed out by a fake texture loader, small
// builders for meshes, and the golden-image check of a drawn scene.
#include "../support/Golden.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/Mesh.h"
#include "engine/RenderDevice.h"
#include "engine/VertexBufferPool.h"
#include "engine/Texture.h"
#include "engine/TextureLoad.h"
#include "platform/ddraw.h"
#include "platform/fs.h"
#include "platform/window.h"

namespace meshtest {

// Textures the fake loader has made, by name; a name asked for twice gives the same texture.
inline std::map<std::string, CTexture*>& Textures() {
    static std::map<std::string, CTexture*> t;
    return t;
}

inline CTexture* FakeLoad(const char* name) {
    std::string n = name ? name : "";
    size_t cut = n.find_last_of("/\\");
    if (cut != std::string::npos) n = n.substr(cut + 1);
    auto& t = Textures();
    auto it = t.find(n);
    if (it != t.end()) return it->second;
    CTexture* tex = QUCreateTexture();
    tex->MakeMissingPattern();
    tex->SetName(n.c_str());
    t[n] = tex;
    return tex;
}

// Installs the fake loader for one test.
struct FakeTextures {
    FakeTextures() {
        SetUserLoadFunction(FakeLoad);
        QUSetMeshFolder("");
    }
    ~FakeTextures() {
        SetUserLoadFunction(nullptr);
        for (auto& [n, t] : Textures()) QUDestroyTexture(t);
        Textures().clear();
    }
};

inline CMesh* ChildMesh(CEntity* e) {
    CEntity* c = e->GetFirstChild();
    return c && c->GetType() == CEntity::kTypeMesh ? static_cast<CMesh*>(c) : nullptr;
}

// The windowless 320 x 240 device the drawing tests use, and its end with the vertex pools and
// the textures made on it.
inline CRenderDevice* OpenTestDevice() {
    return QUCreateDevice(static_cast<SDL_Window*>(nullptr), 0xA, 320, 240, 16);
}
inline void CloseTestDevice(CRenderDevice* device) {
    QUReleaseVertexPools(device);
    QUDestroyAllTextures();
    QUDestroyDevice(device);
}

// A 565 pixel as 8-bit r, g, b appended to a picture.
inline void AppendRgb(std::vector<uint8_t>& rgb, uint16_t p) {
    rgb.push_back(static_cast<uint8_t>(((p >> 11) & 31) * 255 / 31));
    rgb.push_back(static_cast<uint8_t>(((p >> 5) & 63) * 255 / 63));
    rgb.push_back(static_cast<uint8_t>((p & 31) * 255 / 31));
}

// The top-left w x h of a 16-bit surface as r, g, b, top row first.
inline std::vector<uint8_t> SurfaceRgb(pf::Surface& surface, int w, int h) {
    std::vector<uint8_t> rgb;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint16_t p;
            std::memcpy(&p, surface.Bits() + static_cast<std::ptrdiff_t>(y) * surface.Pitch() + x * 2, 2);
            AppendRgb(rgb, p);
        }
    return rgb;
}

// A drawn picture (r, g, b, top row first) against its golden PNG; a few pixels may differ by
// rounding between compilers, no more.
inline void ExpectGolden(const std::vector<uint8_t>& rgb, int w, int h, const std::string& goldenPath,
                         const std::string& pngName) {
    golden::ExpectMatches(pf::Image{w, h, rgb}, goldenPath,
                          {.channel = 8, .neighbours = false, .maxOff = w * h / 200}, pngName);
}

}  // namespace meshtest
