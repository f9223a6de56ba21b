// A text asset as the panels show it: laid out in lines of a box's length, cut to fit one line,
// then measured and drawn with the interface font. The bytes may be UTF-8, Latin-1 or neither.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/text.h"
#include "ui/TextControls.h"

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
        if (!font) continue;
        pf::text::MeasureText(font, laidOut);
        pf::text::DrawText(font, target, {0, 0, 96, 48}, fitted, 0xFFFFFF, pf::text::kCenter);
    }
    return 0;
}
