/*
 * Builds pictures in memory, encodes them as 24-bit TGA bytes and supplies placeholder textures by
 * file name. The drawing methods write through Set, which drops pixels outside the picture, so
 * shapes may overhang its edge. NameOnlyTextures changes the texture loader's global settings when
 * built and puts them back when destroyed; the textures made in between are held in one static
 * map.
 */
#include "Images.h"

#include <algorithm>
#include <cmath>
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
    // A new name starts as a null pointer in the map, so its texture is made once: "a/red.tga" and
    // "b\\red.tga" both come down to "red.tga" and share it.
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

void Canvas::Fill(int x0, int y0, int w, int h, Rgb c) {
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) Set(x, y, c);
}

void Canvas::Disc(float cx, float cy, float r, Rgb c) {
    for (int y = int(cy - r) - 1; y <= int(cy + r) + 1; ++y)
        for (int x = int(cx - r) - 1; x <= int(cx + r) + 1; ++x)
            if (std::hypot(x - cx, y - cy) <= r) Set(x, y, c);
}

void Canvas::Card(int x0, int y0, int w, int h, Rgb face, int radius, float edgeMix, float topMix) {
    const Rgb edge = Mix(face, Rgb{20, 20, 40}, edgeMix), top = Mix(face, Rgb{255, 255, 255}, topMix);
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            // Measures from the nearest point of the card's rectangle inset by radius. With radius
            // 8 at 0, 0, pixel (2, 2) clamps to (8, 8), 8.49 away, and is left out. Clamp needs
            // its bounds in order, so w and h must be at least 2 * radius + 1.
            const int cx = std::clamp(x, x0 + radius, x0 + w - 1 - radius);
            const int cy = std::clamp(y, y0 + radius, y0 + h - 1 - radius);
            const float d = std::hypot(float(x - cx), float(y - cy));
            if (d > radius) continue;
            Set(x, y, d > radius - 3 ? edge : Mix(top, face, float(y - y0) / float(std::max(1, h))));
        }
}

void Canvas::Text(pf::text::Font* font, int x0, int y0, int w, int h, const std::string& text, Rgb colour,
                  unsigned format) {
    if (!font || text.empty() || w <= 0 || h <= 0) return;
    std::vector<uint16_t> buf(size_t(w) * h, 0);
    pf::text::Target t;
    t.pixels = buf.data();
    t.pitchBytes = w * 2;
    t.width = w;
    t.height = h;
    // Drawn in white on a zeroed buffer, so that each 16-bit pixel serves as the coverage of the
    // lettering there; the middle six bits become the blend below, 0 to 63.
    pf::text::DrawText(font, t, {0, 0, w, h}, text, 0x00FFFFFF, format);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint16_t v = buf[size_t(y) * w + x];
            const int px = x0 + x, py = y0 + y;
            // Get has no bounds check, unlike Set, so pixels off the picture must be skipped
            // before it is called.
            if (!v || px < 0 || py < 0 || px >= W() || py >= H()) continue;
            const Rgb under = Get(px, py);
            // Blending into the key colour would give a tint that no longer matches the key
            // exactly.
            if (under.r == kKey.r && under.g == kKey.g && under.b == kKey.b) continue;
            Set(px, py, Mix(under, colour, float((v >> 5) & 63) / 63.0f));
        }
}

NameOnlyTextures::NameOnlyTextures() {
    SetUserLoadFunction(NameOnly);
    QUSetTextureSearch(false);
}

NameOnlyTextures::~NameOnlyTextures() {
    SetUserLoadFunction(nullptr);
    QUSetTextureSearch(true);
    // Ends every texture NameOnly handed out, so nothing may use them after this. Emptying the map
    // makes a later instance start with new ones.
    for (auto& [n, t] : Named()) QUDestroyTexture(t);
    Named().clear();
}

Picture OnKeyedMargin(const Picture& p, int margin) {
    Picture out(p.W() + 2 * margin, p.H() + 2 * margin, Canvas::kKey);
    for (int y = 0; y < p.H(); ++y)
        for (int x = 0; x < p.W(); ++x) out.Set(margin + x, margin + y, p.Get(x, y));
    return out;
}

Picture KeyedCard(int w, int h, int r, Rgb edge, Rgb top, Rgb bottom) {
    Picture p(w, h, Canvas::kKey);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int cx = std::clamp(x, r, w - 1 - r), cy = std::clamp(y, r, h - 1 - r);
            const float d = std::hypot(float(x - cx), float(y - cy));
            if (d > r) continue;
            // The edge takes the outer three rows, so the face shows only part of the blend: in a
            // card 40 high, rows 3 to 36, from 0.075 to 0.9.
            p.Set(x, y, d > r - 3 ? edge : Mix(top, bottom, float(y) / h));
        }
    return p;
}

}  // namespace mkcontent
