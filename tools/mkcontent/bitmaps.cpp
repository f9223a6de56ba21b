// The 2D bitmaps the engine manager shows: the two mouse pointers, the main screen's backgrounds
// (800 x 600 and 640 x 480) and the title panel shown over the first screen until the front end
// has panels of its own. All are 24-bit uncompressed TGA, bottom row first, with pure magenta
// where the picture is transparent.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Family.h"
#include "Images.h"
#include "assets/AssetIds.h"
#include "platform/text.h"

namespace mkcontent {
namespace {

constexpr int kPointerArrow = 28001;
constexpr int kPointerEraser = 28000;
constexpr int kMainBackground800 = 34516;
constexpr int kMainBackground640 = 34616;
constexpr int kTitlePanel = 23990;

constexpr Rgb kKey{255, 0, 255};

// An arrow pointing up with its tip on the hot spot (15, 2): the engine draws the pointer at the
// mouse position less (15, 2). Black outline, filled with the given colour, the rest keyed.
Picture Pointer(Rgb fill) {
    Picture p(32, 32, kKey);
    auto inside = [](int x, int y) {
        const int dx = std::abs(x - 15);
        if (y >= 2 && y < 16) return dx <= (y - 2) * 3 / 4;  // head
        if (y >= 16 && y < 28) return dx <= 3;               // shaft
        return false;
    };
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            if (inside(x, y)) {
                const bool edge =
                    !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
                p.Set(x, y, edge ? Rgb{0, 0, 0} : Mix(fill, Rgb{255, 255, 255}, (28 - y) / 40.0f));
            }
        }
    return p;
}

// Sky over rolling hills: the main screen's 3D scene stands in front of it.
Picture Background(int w, int h) {
    Picture p(w, h, Rgb{0, 0, 0});
    const Rgb top{70, 130, 210}, horizon{190, 225, 250}, hillA{90, 160, 70}, hillB{60, 120, 50};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float fy = float(y) / h, fx = float(x) / w;
            Rgb c = Mix(top, horizon, fy / 0.6f);
            // Soft clouds: a few ellipses, brightened.
            const float clouds[3][3] = {{0.2f, 0.15f, 0.10f}, {0.55f, 0.1f, 0.14f}, {0.85f, 0.22f, 0.09f}};
            for (const auto& cl : clouds) {
                const float dx = (fx - cl[0]) / cl[2], dy = (fy - cl[1]) / (cl[2] * 0.35f);
                const float d = dx * dx + dy * dy;
                if (d < 1.0f) c = Mix(c, Rgb{250, 250, 255}, (1.0f - d) * 0.8f);
            }
            const float hill1 = 0.62f + 0.05f * std::sin(fx * 9.0f) + 0.03f * std::sin(fx * 23.0f + 1.0f);
            const float hill2 = 0.70f + 0.04f * std::sin(fx * 6.0f + 2.0f);
            if (fy > hill2)
                c = Mix(hillB, Rgb{40, 90, 35}, (fy - hill2) * 2.0f);
            else if (fy > hill1)
                c = Mix(hillA, hillB, (fy - hill1) * 6.0f);
            p.Set(x, y, c);
        }
    return p;
}

// A rounded panel with the game's name in the interface font, keyed outside its corners.
Picture TitlePanel() {
    const int w = 256, h = 64;
    Picture p = KeyedCard(w, h, 14, Rgb{40, 30, 90}, Rgb{250, 200, 60}, Rgb{235, 120, 40});
    // The text is drawn into a 5-6-5 buffer with the game's own text module, then lifted into
    // the picture wherever it changed the panel.
    if (pf::text::Font* face = pf::text::CreateFont(kLetteringFont, 40, 700)) {
        std::vector<uint16_t> buf(static_cast<size_t>(w) * h, 0);
        pf::text::Target t;
        t.pixels = buf.data();
        t.pitchBytes = w * 2;
        t.width = w;
        t.height = h;
        pf::text::DrawText(face, t, {0, 4, w, h}, "SKARVEL", 0x00FFFFFF,
                           pf::text::kCenter | pf::text::kVCenter | pf::text::kSingleLine);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint16_t v = buf[static_cast<size_t>(y) * w + x];
                const Rgb under = p.Get(x, y);
                if (!v || (under.r == 255 && under.g == 0 && under.b == 255)) continue;
                const float a = float((v >> 5) & 63) / 63.0f;  // white text: coverage in green
                p.Set(x, y, Mix(under, Rgb{255, 255, 240}, a));
            }
        pf::text::DeleteFont(face);
    }
    return p;
}

bool WriteBitmaps(ContentSet& set) {
    set.AddAsset(kPointerArrow, "interface\\bitmaps\\pointer_arrow.tga", Pointer(Rgb{255, 220, 40}).Tga());
    set.AddAsset(kPointerEraser, "interface\\bitmaps\\pointer_eraser.tga", Pointer(Rgb{240, 80, 80}).Tga());
    set.AddAsset(kMainBackground800, "interface\\backgrounds\\main_800.tga", Background(800, 600).Tga());
    set.AddAsset(kMainBackground640, "interface\\backgrounds\\main_640.tga", Background(640, 480).Tga());
    set.AddAsset(kTitlePanel, "interface\\bitmaps\\title_panel.tga", TitlePanel().Tga());
    return true;
}

FamilyRegistrar g_family(40, "bitmaps", WriteBitmaps);

}  // namespace
}  // namespace mkcontent
