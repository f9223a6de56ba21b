#include "Images.h"

#include <cstdio>
#include <map>
#include <string>

#include "assets/DataDictionary.h"
#include "engine/Texture.h"
#include "engine/TextureLoad.h"
#include "platform/tga.h"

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
    std::vector<uint8_t> bgr;
    bgr.reserve(pixels.size() * 3);
    for (const Rgb& p : pixels) {
        bgr.push_back(p.b);
        bgr.push_back(p.g);
        bgr.push_back(p.r);
    }
    return pf::EncodeTga24(w, h, bgr.data(), static_cast<size_t>(w) * 3, topRowFirst);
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

FontFile::FontFile(std::string path) : m_path(std::move(path)) {
    std::vector<uint8_t> bytes;
    datafmt::ReadWholeFile("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", bytes);
    if (std::FILE* fp = std::fopen(m_path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), fp);
        std::fclose(fp);
    }
}

FontFile::~FontFile() { std::remove(m_path.c_str()); }

}  // namespace mkcontent
