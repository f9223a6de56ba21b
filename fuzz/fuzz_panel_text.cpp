// A text asset or a name as the panels show it: laid out in lines of a box's length, cut to fit
// one line of a box's length and width, then measured and drawn with the interface font. The
// bytes may be UTF-8, Latin-1 or neither. A cut must keep the text's reading (a UTF-8 text stays
// UTF-8, a text read a byte a letter never turns into UTF-8), show the text's own start, and fit.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"
#include "ui/TextControls.h"

namespace {

bool HasHighByte(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Characters as the drawing reads them.
int Characters(std::string_view text) {
    if (!pf::text::IsUtf8(text)) return static_cast<int>(text.size());
    return static_cast<int>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

void Check(bool holds) {
    if (!holds) __builtin_trap();
}

void CheckFitted(const std::string& text, const std::string& fitted, int length, const pf::text::Font* font,
                 int width) {
    const bool utf8 = pf::text::IsUtf8(text);
    Check(!utf8 || pf::text::IsUtf8(fitted));
    Check(utf8 || !HasHighByte(fitted) || !pf::text::IsUtf8(fitted));
    if (fitted == text) return;
    // The text's own start, with the dots where there is room for them.
    std::string_view start = fitted;
    if ((length <= 0 || length > 3) && start.size() >= 3 && start.substr(start.size() - 3) == "...")
        start.remove_suffix(3);
    Check(std::string_view(text).substr(0, start.size()) == start);
    if (length > 0) Check(Characters(fitted) <= length);
    if (font && width > 0) Check(pf::text::MeasureText(font, fitted).width <= width);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Made once: the game keeps its fonts for the whole run.
    static pf::text::Font* const font =
        pf::text::CreateFont("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 14, 700);
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<uint16_t> pixels(96 * 48);
    const pf::text::Target target{pixels.data(), 96 * 2, 96, 48};
    for (int length : {-1, 0, 2, 3, 4, 20, 40}) {
        const std::string laidOut = WrapText(text, length);
        const std::string fitted = FitText(text, length);
        CheckFitted(text, fitted, length, nullptr, 0);
        if (!font) continue;
        for (int width : {1, 30, 128})
            CheckFitted(text, FitText(text, length, font, width), length, font, width);
        pf::text::MeasureText(font, laidOut);
        pf::text::DrawText(font, target, {0, 0, 96, 48}, fitted, 0xFFFFFF, pf::text::kCenter);
    }
    // A name made UTF-8 where it is read reads the same letters, and stays UTF-8 when cut.
    const std::string name = pf::text::TextAsUtf8(text);
    Check(pf::text::IsUtf8(name));
    Check(Characters(name) == Characters(text));
    if (font) CheckFitted(name, FitText(name, 24, font, 128), 24, font, 128);
    return 0;
}
