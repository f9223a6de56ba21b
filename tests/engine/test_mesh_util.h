#pragma once
// Shared helpers of the mesh tests: named textures handed out by a fake texture loader, small
// builders for meshes, and the golden-image check of a drawn scene.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "engine/Mesh.h"
#include "engine/Texture.h"
#include "engine/TextureLoad.h"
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
    return c && c->GetType() == 2 ? static_cast<CMesh*>(c) : nullptr;
}

// A drawn picture (r, g, b, top row first) against its golden image, a 24-bit TGA. The picture
// is also written as PNG into the build tree (pngName) for a look by eye;
// SKARVEL_UPDATE_GOLDEN=1 rewrites the golden image first. A few pixels may differ by rounding
// between compilers, no more.
inline void ExpectGoldenTga(const std::vector<uint8_t>& rgb, int w, int h, const std::string& golden,
                            const std::string& pngName) {
    const std::string png = std::string(SKARVEL_BUILD_DIR) + "/" + pngName;
    pf::WritePng(png, pf::Image{w, h, rgb});
    const char* update = std::getenv("SKARVEL_UPDATE_GOLDEN");
    if (update && *update == '1') {
        std::vector<uint8_t> b(18, 0);
        b[2] = 2;
        b[12] = w & 0xFF; b[13] = w >> 8; b[14] = h & 0xFF; b[15] = h >> 8;
        b[16] = 24;
        b[17] = 0x20;
        for (size_t i = 0; i < rgb.size(); i += 3) b.insert(b.end(), {rgb[i + 2], rgb[i + 1], rgb[i]});
        ASSERT_TRUE(pf::WriteFileAtomic(golden, b.data(), b.size())) << golden;
    }
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(pf::ReadWholeFile(golden, bytes)) << golden;
    QUTgaImage want;
    ASSERT_TRUE(QUDecodeTGA(bytes.data(), bytes.size(), want)) << golden;
    ASSERT_EQ(want.width, w);
    ASSERT_EQ(want.height, h);
    int differing = 0;
    for (int i = 0; i < w * h; ++i) {
        const uint8_t* g = &want.pixels[i * 3];  // b, g, r
        const uint8_t* d = &rgb[i * 3];
        if (std::abs(g[2] - d[0]) > 8 || std::abs(g[1] - d[1]) > 8 || std::abs(g[0] - d[2]) > 8) ++differing;
    }
    EXPECT_LE(differing, w * h / 200) << "see " << png;
}

}  // namespace meshtest
