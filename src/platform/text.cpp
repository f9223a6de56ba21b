/*
 * Turns text into pixels of a 16-bit buffer through FreeType. A text is decoded to code points,
 * split into lines, measured by glyph advances and then blended glyph by glyph into the target.
 * Measuring and drawing share the same splitting and the same per-font glyph cache, so their
 * widths agree when the layout flags do. The cache fills on demand, which is why functions taking
 * a const Font still change it. A font owns its FreeType face and lives from one of the create
 * functions until DeleteFont.
 */
#include "platform/text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

namespace pf {
namespace text {

namespace {

// Starts FreeType on the first call and keeps the outcome: if that start fails, later calls return
// null as well and no font can be made.
FT_Library Library() {
    static FT_Library library = [] {
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
        return lib;
    }();
    return library;
}

struct Glyph {
    int left = 0, top = 0;  // bitmap offset from the pen on the baseline
    int width = 0, rows = 0;
    int advance = 0;  // pixels
    // One byte per pixel, 0 to 255, rows packed without padding: width * rows bytes, empty when
    // there is nothing to draw.
    std::vector<uint8_t> coverage;
};

// The bytes after a lead byte in its sequence; -1 for a byte that cannot start one.
int Continuations(unsigned char c) {
    return c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
}

std::vector<uint32_t> Decode(const std::string& s) {
    std::vector<uint32_t> out;
    out.reserve(s.size());
    // This check also guards the loop below, which reads continuation bytes without testing the
    // length: IsUtf8 has already proved each sequence whole.
    if (!IsUtf8(s)) {  // one character per byte
        for (unsigned char b : s) out.push_back(b);
        return out;
    }
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const int n = Continuations(c);
        // The mask keeps the payload bits of the lead byte: 0x1F for one continuation byte, 0x0F
        // for two, 0x07 for three. Bytes C3 A9 give 3, then 3 << 6 | 0x29 = 0xE9.
        uint32_t cp = n == 0 ? c : c & (0x3Fu >> n);
        for (int k = 1; k <= n; ++k) cp = cp << 6 | (static_cast<unsigned char>(s[i + size_t(k)]) & 0x3Fu);
        out.push_back(cp);
        i += size_t(n) + 1;
    }
    return out;
}

}  // namespace

bool IsUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const int n = Continuations(static_cast<unsigned char>(text[i]));
        // The remaining length counts the lead byte too, so it must exceed n: a three-byte
        // sequence (n = 2) with only 2 bytes left is refused.
        if (n < 0 || text.size() - i <= size_t(n)) return false;  // no lead byte, or cut short
        for (int k = 1; k <= n; ++k)
            if ((static_cast<unsigned char>(text[i + size_t(k)]) & 0xC0) != 0x80) return false;
        i += size_t(n) + 1;
    }
    return true;
}

std::string TextAsUtf8(std::string_view text) { return IsUtf8(text) ? std::string(text) : BytesAsUtf8(text); }

std::string BytesAsUtf8(std::string_view text) {
    std::string out;
    // No byte grows to more than two, so the string needs no second allocation.
    out.reserve(text.size() * 2);
    for (const char byte : text) {
        const auto c = static_cast<unsigned char>(byte);
        if (c < 0x80) {
            out += byte;
            continue;
        }
        // Two bytes hold the range 0x80 to 0xFF: 0xE9 becomes 0xC0 | 3 = C3 and 0x80 | 0x29 = A9.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

class Font {
public:
    FT_Face face = nullptr;
    int cellHeight = 0;
    int ascent = 0;
    int weight = 400;
    std::unordered_map<uint32_t, Glyph> glyphs;

    ~Font() {
        if (face) FT_Done_Face(face);
    }

    // Renders a character on first use and caches it. A failed load is cached too, as an empty
    // glyph with no advance, so it is not tried again. The reference stays good while later calls
    // add glyphs, as unordered_map does not move its elements.
    const Glyph& Get(uint32_t cp) {
        auto it = glyphs.find(cp);
        if (it != glyphs.end()) return it->second;
        Glyph g;
        if (FT_Load_Char(face, cp, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) == 0) {
            FT_GlyphSlot slot = face->glyph;
            const FT_Bitmap& bm = slot->bitmap;
            g.left = slot->bitmap_left;
            g.top = slot->bitmap_top;
            g.width = int(bm.width);
            g.rows = int(bm.rows);
            // FreeType gives advances in 1/64 pixel; adding 32 rounds to the nearest: 611 (9.55
            // pixels) becomes 643 >> 6 = 10.
            g.advance = int((slot->advance.x + 32) >> 6);
            if (bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.buffer) {
                g.coverage.resize(size_t(g.width) * size_t(g.rows));
                // Copied row by row because the bitmap's pitch can differ from its width, while
                // coverage has no padding.
                for (int y = 0; y < g.rows; ++y)
                    std::copy_n(bm.buffer + y * bm.pitch, g.width, g.coverage.begin() + y * g.width);
            } else {
                // The advance is kept, so a character without a picture, such as a space, still
                // moves the pen.
                g.width = g.rows = 0;
            }
        }
        return glyphs.emplace(cp, std::move(g)).first->second;
    }

    int LineWidth(const std::vector<uint32_t>& line) {
        int w = 0;
        for (uint32_t cp : line) w += Get(cp).advance;
        return w;
    }
};

namespace {

// Sizes a face just opened into a font of the cell height; null (the face closed) when it is
// no scalable font.
Font* SizedFont(std::unique_ptr<Font> font, int cellHeight, int weight) {
    // On each null return here the unique_ptr destroys the font, whose destructor closes the face.
    if (!FT_IS_SCALABLE(font->face)) return nullptr;
    // The cell height is ascent + descent as the face's own metrics give them; the em size
    // that FreeType wants follows from it.
    FT_Face face = font->face;
    double asc = face->ascender, desc = -double(face->descender);
    // The OS/2 table's Windows metrics replace the face's own ascender and descender unless both
    // are zero.
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
        if (os2->usWinAscent + os2->usWinDescent > 0) {
            asc = os2->usWinAscent;
            desc = os2->usWinDescent;
        }
    }
    if (asc + desc <= 0) return nullptr;
    // With 2048 units per em, ascent 1900 and descent 500, a cell of 16 gives 16 * 2048 / 2400 =
    // 13.65 pixels of em, and an ascent of 16 * 1900 / 2400, rounded to 13.
    double em = cellHeight * double(face->units_per_EM) / (asc + desc);
    // FreeType takes the size in 1/64 point; at 72 dpi a point is one pixel, so the em in pixels
    // can be passed directly. The width of 0 means the same as the height.
    if (FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(em * 64.0)), 72, 72) != 0) return nullptr;
    font->cellHeight = cellHeight;
    font->ascent = int(std::lround(cellHeight * asc / (asc + desc)));
    font->weight = weight;
    return font.release();
}

}  // namespace

Font* CreateFont(const std::string& fontFile, int cellHeight, int weight) {
    FT_Library lib = Library();
    if (!lib || cellHeight <= 0 || cellHeight > 4096) return nullptr;
    auto font = std::make_unique<Font>();
    if (FT_New_Face(lib, fontFile.c_str(), 0, &font->face) != 0) {
        // Leaves the destructor no face to close.
        font->face = nullptr;
        return nullptr;
    }
    return SizedFont(std::move(font), cellHeight, weight);
}

Font* CreateFontFromMemory(const std::uint8_t* bytes, std::size_t size, int cellHeight, int weight) {
    FT_Library lib = Library();
    if (!lib || !bytes || size == 0 || cellHeight <= 0 || cellHeight > 4096) return nullptr;
    auto font = std::make_unique<Font>();
    if (FT_New_Memory_Face(lib, bytes, FT_Long(size), 0, &font->face) != 0) {
        font->face = nullptr;
        return nullptr;
    }
    return SizedFont(std::move(font), cellHeight, weight);
}

void DeleteFont(Font* font) { delete font; }

int GetCellHeight(const Font* font) { return font ? font->cellHeight : 0; }
int GetAscent(const Font* font) { return font ? font->ascent : 0; }
int GetWeight(const Font* font) { return font ? font->weight : 0; }

namespace {

// There is at least one line, even for empty text, and a trailing line break adds an empty last
// one that counts towards the height. With kSingleLine the breaks vanish and the parts join up:
// "a\nb" is drawn as "ab".
std::vector<std::vector<uint32_t>> SplitLines(const std::string& text, unsigned format) {
    std::vector<std::vector<uint32_t>> lines(1);
    for (uint32_t cp : Decode(text)) {
        if (cp == '\r') continue;
        if (cp == '\n') {
            if (!(format & kSingleLine)) lines.emplace_back();
            continue;
        }
        lines.back().push_back(cp);
    }
    return lines;
}

// Position of the lowest set bit: 5 for 0x07E0. A zero mask gives 0 instead of looping for ever.
int ChannelShift(uint16_t mask) {
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

// Channels are indexed red, green, blue. max is the mask moved down to bit 0, which is the
// channel's largest value when the mask's bits are contiguous: 31, 63 and 31 for RGB565.
struct PixelFormat {
    uint16_t mask[3];
    int shift[3];
    int max[3];

    explicit PixelFormat(const Target& t) {
        uint16_t m[3] = {t.redMask, t.greenMask, t.blueMask};
        for (int c = 0; c < 3; ++c) {
            mask[c] = m[c];
            shift[c] = ChannelShift(m[c]);
            max[c] = m[c] >> shift[c];
        }
    }
    // Colour 0x00BBGGRR to the channel values of this format.
    void Split(uint32_t colour, int out[3]) const {
        int rgb[3] = {int(colour & 0xFF), int(colour >> 8 & 0xFF), int(colour >> 16 & 0xFF)};
        // Scales 0..255 to 0..max, rounded to the nearest: 128 in a 5-bit channel gives (128 * 31
        // + 127) / 255 = 16.
        for (int c = 0; c < 3; ++c) out[c] = (rgb[c] * max[c] + 127) / 255;
    }
    uint16_t Pack(const int v[3]) const {
        uint16_t p = 0;
        for (int c = 0; c < 3; ++c) p |= uint16_t((v[c] << shift[c]) & mask[c]);
        return p;
    }
};

}  // namespace

Size MeasureText(const Font* cfont, const std::string& text) {
    Size s;
    if (!cfont) return s;
    Font* font = const_cast<Font*>(cfont);  // only the glyph cache changes
    auto lines = SplitLines(text, 0);
    for (const auto& line : lines) s.width = std::max(s.width, font->LineWidth(line));
    s.height = int(lines.size()) * font->cellHeight;
    return s;
}

// Places the block of lines vertically, then each line horizontally, and draws its glyphs from a
// moving pen. Positions come from the unclipped rect, so clipping cuts the text but never shifts
// it.
int DrawText(const Font* cfont, const Target& target, const Rect& rect, const std::string& text,
             uint32_t colour, unsigned format, bool opaque, uint32_t background) {
    if (!cfont || !target.pixels || target.width <= 0 || target.height <= 0 ||
        target.pitchBytes < target.width * 2)
        return 0;
    Font* font = const_cast<Font*>(cfont);
    // Everything drawn stays inside both the rectangle and the target.
    const int clipL = std::max(rect.left, 0), clipT = std::max(rect.top, 0);
    const int clipR = std::min(rect.right, target.width), clipB = std::min(rect.bottom, target.height);
    if (clipL >= clipR || clipT >= clipB) return 0;

    auto lines = SplitLines(text, format);
    const int lineHeight = font->cellHeight;
    const int blockHeight = int(lines.size()) * lineHeight;
    int y = rect.top;
    // kBottom wins over kVCenter, as kRight does over kCenter below. A block taller than the rect
    // starts above it and loses its top lines to the clip.
    if (format & kBottom)
        y = rect.bottom - blockHeight;
    else if (format & kVCenter)
        y = rect.top + (rect.bottom - rect.top - blockHeight) / 2;

    PixelFormat pf(target);
    int fg[3], bg[3];
    pf.Split(colour, fg);
    pf.Split(background, bg);
    const uint16_t bgPixel = pf.Pack(bg);
    auto row = [&](int py) {
        // The pitch is in bytes, so the row offset is applied to a byte pointer before going back
        // to 16-bit pixels.
        return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(target.pixels) +
                                           size_t(py) * size_t(target.pitchBytes));
    };

    for (const auto& line : lines) {
        int width = font->LineWidth(line);
        int x = rect.left;
        if (format & kRight)
            x = rect.right - width;
        else if (format & kCenter)
            x = rect.left + (rect.right - rect.left - width) / 2;
        if (opaque) {
            // The filled box is as wide as the line's advances and one cell high, not the whole
            // rect.
            for (int py = std::max(y, clipT); py < std::min(y + lineHeight, clipB); ++py) {
                uint16_t* r = row(py);
                for (int px = std::max(x, clipL); px < std::min(x + width, clipR); ++px) r[px] = bgPixel;
            }
        }
        const int baseline = y + font->ascent;
        int penX = x;
        for (uint32_t cp : line) {
            const Glyph& g = font->Get(cp);
            for (int gy = 0; gy < g.rows; ++gy) {
                // top counts upwards from the baseline while rows run downwards, hence the
                // subtraction.
                int py = baseline - g.top + gy;
                if (py < clipT || py >= clipB) continue;
                uint16_t* r = row(py);
                for (int gx = 0; gx < g.width; ++gx) {
                    int px = penX + g.left + gx;
                    if (px < clipL || px >= clipR) continue;
                    int a = g.coverage[size_t(gy) * size_t(g.width) + size_t(gx)];
                    if (a == 0) continue;
                    if (a == 255) {
                        r[px] = pf.Pack(fg);
                        continue;
                    }
                    int v[3];
                    for (int c = 0; c < 3; ++c) {
                        int d = (r[px] & pf.mask[c]) >> pf.shift[c];
                        // Blends in the target's own channel units: with foreground 31,
                        // destination 10 and coverage 128 the result is (31 * 128 + 10 * 127 +
                        // 127) / 255 = 21.
                        v[c] = (fg[c] * a + d * (255 - a) + 127) / 255;
                    }
                    r[px] = pf.Pack(v);
                }
            }
            penX += g.advance;
        }
        y += lineHeight;
    }
    // The full height of all lines, including any part that the clip cut away.
    return blockHeight;
}

}  // namespace text
}  // namespace pf
