#pragma once
// Picture helpers the families share: colours, blending, 24-bit TGA output, drawing and lettering,
// and the stand-in textures meshes are converted with.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/text.h"

namespace mkcontent {

struct Rgb {
    uint8_t r, g, b;
};

// a blended towards b by t (clamped to 0..1), rounded.
inline Rgb Mix(Rgb a, Rgb b, float t) {
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    auto m = [t](uint8_t x, uint8_t y) { return static_cast<uint8_t>(x + (y - x) * t + 0.5f); };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

// An uncompressed 24-bit TGA of w x h pixels given top row first. Stored bottom row first
// (descriptor 0, as the game's bitmap loader reads it) unless topRowFirst, which keeps the
// order and marks it in the descriptor.
std::vector<uint8_t> Tga24(int w, int h, const std::vector<Rgb>& pixels, bool topRowFirst);

// A w x h picture, top row first; drawing outside it is dropped.
class Picture {
public:
    Picture(int w, int h, Rgb fill) : m_w(w), m_h(h), m_px(static_cast<size_t>(w) * h, fill) {}
    int W() const { return m_w; }
    int H() const { return m_h; }
    void Set(int x, int y, Rgb c) {
        if (x >= 0 && y >= 0 && x < m_w && y < m_h) m_px[static_cast<size_t>(y) * m_w + x] = c;
    }
    Rgb Get(int x, int y) const { return m_px[static_cast<size_t>(y) * m_w + x]; }
    // Bottom row first, as the game's bitmap loader reads it (descriptor 0).
    std::vector<uint8_t> Tga() const { return Tga24(m_w, m_h, m_px, false); }

private:
    int m_w, m_h;
    std::vector<Rgb> m_px;
};

// A rounded w x h card of corner radius r, keyed (magenta) outside its corners: an edge 3 wide
// round a face shaded from top to bottom.
Picture KeyedCard(int w, int h, int r, Rgb edge, Rgb top, Rgb bottom);

// The picture on a margin of the given width in the key colour (magenta) all round.
Picture OnKeyedMargin(const Picture& p, int margin);

// The editor's palette slot pictures (the items, the locked mark, the page arrows) are cards on a
// keyed margin that centres them in the slot's frame where the editor puts a slot's picture: two
// pixels up and left of the button at 640 x 480 (mode 0), on the button at 800 x 600 (mode 1).
constexpr int SlotPictureMargin(int modeIndex) { return modeIndex ? 2 : 4; }

// A picture with the drawing the interface families share. Magenta is the key colour: lettering
// leaves keyed pixels alone.
class Canvas : public Picture {
public:
    static constexpr Rgb kKey{255, 0, 255};
    using Picture::Picture;
    void Fill(int x0, int y0, int w, int h, Rgb c);
    void Disc(float cx, float cy, float r, Rgb c);
    // A rounded card with a darker edge and a light top: the face blended towards a dark blue by
    // edgeMix at the rim and towards white by topMix at the top.
    void Card(int x0, int y0, int w, int h, Rgb face, int radius, float edgeMix = 0.6f, float topMix = 0.3f);
    // Text in the given font (drawn by the game's own text module), blended in the colour onto
    // the picture within the rectangle.
    void Text(pf::text::Font* font, int x0, int y0, int w, int h, const std::string& text, Rgb colour,
              unsigned format = pf::text::kCenter | pf::text::kVCenter | pf::text::kSingleLine);
};

// While it lives, meshes being converted get textures by name only (never read from disk, one
// per file name, drawn as the missing-texture pattern); it frees them when it ends.
class NameOnlyTextures {
public:
    NameOnlyTextures();
    ~NameOnlyTextures();
    NameOnlyTextures(const NameOnlyTextures&) = delete;
    NameOnlyTextures& operator=(const NameOnlyTextures&) = delete;
};

// The interface font (DejaVu Sans Bold), for the lettering of the pictures and packed as the
// game's own interface font. The text module opens it where it lies, never a copy in the working
// folder: another mkcontent running there (the tests run several) would rewrite the copy under
// this one's font reader, which maps the file (a bus error).
inline constexpr const char* kLetteringFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

}  // namespace mkcontent
