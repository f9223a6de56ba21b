// The interface font made from any bytes, as the asset manager makes it from its font asset,
// then measured and drawn at the sizes the game asks for.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The bytes must outlive the fonts made from them, as the asset manager's do.
    const std::vector<uint8_t> bytes(data, data + size);
    std::vector<uint16_t> pixels(64 * 32);
    pf::text::Target target;
    target.pixels = pixels.data();
    target.pitchBytes = 64 * 2;
    target.width = 64;
    target.height = 32;
    for (int height : {14, 96}) {
        pf::text::Font* font = pf::text::CreateFontFromMemory(bytes.data(), bytes.size(), height, 800);
        if (!font) continue;
        pf::text::MeasureText(font, "Zibo Skarvel 0123\xC3\xA9");
        pf::text::DrawText(font, target, {0, 0, 64, 32}, "Skarvel\nAy", 0xFFFFFF);
        pf::text::DeleteFont(font);
    }
    return 0;
}
