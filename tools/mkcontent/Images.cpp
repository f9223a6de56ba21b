#include "Images.h"

#include <map>
#include <string>

#include "engine/Texture.h"
#include "engine/TextureLoad.h"

namespace mkcontent {
namespace {

std::map<std::string, CTexture*>& Named() {
    static std::map<std::string, CTexture*> m;
    return m;
}

CTexture* NameOnly(const char* name) {
    std::string n = name ? name : "";
    const size_t cut = n.find_last_of("/\\");
    if (cut != std::string::npos) n = n.substr(cut + 1);
    CTexture*& t = Named()[n];
    if (!t) {
        t = QUCreateTexture();
        t->MakeMissingPattern();
        t->SetName(n.c_str());
    }
    return t;
}

}  // namespace

std::vector<uint8_t> Tga24(int w, int h, const std::vector<Rgb>& pixels, bool topRowFirst) {
    std::vector<uint8_t> b(18, 0);
    b[2] = 2;
    b[12] = static_cast<uint8_t>(w & 0xFF);
    b[13] = static_cast<uint8_t>(w >> 8);
    b[14] = static_cast<uint8_t>(h & 0xFF);
    b[15] = static_cast<uint8_t>(h >> 8);
    b[16] = 24;
    b[17] = topRowFirst ? 0x20 : 0;
    b.reserve(18 + pixels.size() * 3);
    for (int row = 0; row < h; ++row) {
        const int y = topRowFirst ? row : h - 1 - row;
        for (int x = 0; x < w; ++x) {
            const Rgb& p = pixels[static_cast<size_t>(y) * w + x];
            b.push_back(p.b);
            b.push_back(p.g);
            b.push_back(p.r);
        }
    }
    return b;
}

NameOnlyTextures::NameOnlyTextures() {
    SetUserLoadFunction(NameOnly);
    QUSetTextureSearch(false);
}

NameOnlyTextures::~NameOnlyTextures() {
    SetUserLoadFunction(nullptr);
    QUSetTextureSearch(true);
    for (auto& [n, t] : Named()) QUDestroyTexture(t);
    Named().clear();
}

}  // namespace mkcontent
