#pragma once
// Text drawing with the game's interface font: fonts are made from a TrueType file at a cell
// height (ascent + descent, in pixels) and drawn, anti-aliased, into any 16-bit pixel buffer.
// The same code runs with or without a display: nothing here needs one.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pf {
namespace text {

class Font;

// Null when the file is missing or not a font. weight follows the usual 100 to 900 scale;
// a regular request of a bold face keeps the face as it is.
Font* CreateFont(const std::string& fontFile, int cellHeight, int weight);
// The same from a font file's bytes in memory, which must stay in place, unchanged, for as long
// as the font exists (several fonts may share them).
Font* CreateFontFromMemory(const std::uint8_t* bytes, std::size_t size, int cellHeight, int weight);
void DeleteFont(Font* font);

int GetCellHeight(const Font* font);
int GetAscent(const Font* font);
int GetWeight(const Font* font);

// A 16-bit destination: pixels, bytes per row, size, and the colour masks (RGB565 by default).
struct Target {
    uint16_t* pixels = nullptr;
    int pitchBytes = 0;
    int width = 0;
    int height = 0;
    uint16_t redMask = 0xF800;
    uint16_t greenMask = 0x07E0;
    uint16_t blueMask = 0x001F;
};

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

struct Size {
    int width = 0, height = 0;
};

// Layout flags, with the values the game's panels pass.
enum Format : unsigned {
    kLeft = 0x00,
    kCenter = 0x01,
    kRight = 0x02,
    kTop = 0x00,
    kVCenter = 0x04,
    kBottom = 0x08,
    kSingleLine = 0x20,  // line breaks in the text are drawn as nothing
};

// Whether text reads as UTF-8: every byte from 0x80 up belongs to a whole sequence of a lead
// byte and its continuation bytes. Text that does not is read one character per byte (Latin-1),
// all of it: the rule by which MeasureText and DrawText read their text.
bool IsUtf8(std::string_view text);

// The text made UTF-8 by that rule: as it is when it reads as UTF-8, else every byte one
// character (Latin-1). A name is made so where it is read, so that what cuts or joins it later
// never meets a text whose reading a cut could change.
std::string TextAsUtf8(std::string_view text);
// Every byte one character (Latin-1), written as UTF-8, whether or not the text reads as UTF-8.
std::string BytesAsUtf8(std::string_view text);

// Width of the widest line and height of all lines. Text is UTF-8 when it is valid UTF-8,
// else one character per byte (Latin-1).
Size MeasureText(const Font* font, const std::string& text);

// Draws text inside rect, clipped to rect and to the target. Colours are 0x00BBGGRR. With
// opaque set, each line's box is filled with the background colour first. Returns the height
// of the drawn text, 0 when nothing could be drawn.
int DrawText(const Font* font, const Target& target, const Rect& rect, const std::string& text,
             uint32_t colour, unsigned format = kLeft, bool opaque = false, uint32_t background = 0);

}  // namespace text
}  // namespace pf
