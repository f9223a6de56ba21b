// What a race shows over the 3D view: the start lights (a housing and its three lamps), the
// race text's backdrop, the results board, the race display's player panels in both screen
// modes (background, portraits, held-pickup icons, places, lap digits, the empty panel) and the
// race's texts, 24-bit TGA, magenta where the picture is see-through; and the race data of each
// world theme (assets 59080 + theme): how the theme's ground grips, skids and pulls downhill.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "DataValues.h"
#include "Family.h"
#include "Images.h"
#include "assets/DataDictionary.h"
#include "platform/text.h"

namespace mkcontent {
namespace {

constexpr Rgb kKey{255, 0, 255};

// The race data: a data file per world theme, read by the cars' and contact points' physics.
constexpr int kTypeRaceData = 36;
constexpr int kRaceData = 59080;  // + theme

DataIdRegistrar g_ids({
    FloatId(371, "ground grip", 1.0f, "sideways grip of the wheels, times the tyre bite (372)"),
    FloatId(372, "tyre bite", 1.0f, "sideways grip of the wheels, times the ground grip (371)"),
    FloatId(373, "skid threshold", 1.0f, "times the car's slide threshold: lower skids sooner"),
    FloatId(374, "slope pull", 1.0f, "how hard a slow car is pushed down a slope"),
});
FileTypeRegistrar g_type(kTypeRaceData, "race data", {371, 372, 373, 374});

// Grip is the product of the first two. City asphalt is the reference the cars, the computer
// drivers' corner speeds and the scripted races are tuned on; jungle mud and desert sand give a
// little less, ice much less (the cars drift wide and skid early, but answer the wheel). The
// slope pull stays at the full spring everywhere: the scripted races' starts and the human
// driver's lane assist are tuned on it, and a weaker pull loses the campaign's first race.
struct ThemeRaceData {
    int theme;
    float groundGrip, tyreBite, skidThreshold, slopePull;
};
constexpr ThemeRaceData kThemeRaceData[4] = {
    {0, 0.95f, 1.0f, 0.9f, 1.0f},
    {1, 0.6f, 1.0f, 0.6f, 1.0f},
    {2, 0.9f, 1.0f, 0.85f, 1.0f},
    {3, 1.0f, 1.0f, 1.0f, 1.0f},
};

// The interface font for the pictures' lettering.
class Lettering {
public:
    // White text centred in the rectangle, blended over the picture where the picture is not keyed.
    void Draw(Picture& p, int x, int y, int w, int h, int size, const std::string& text, Rgb colour) const {
        pf::text::Font* face = pf::text::CreateFont(kLetteringFont, size, 700);
        if (!face) return;
        std::vector<uint16_t> buf(static_cast<size_t>(w) * h, 0);
        pf::text::Target t;
        t.pixels = buf.data();
        t.pitchBytes = w * 2;
        t.width = w;
        t.height = h;
        pf::text::DrawText(face, t, {0, 0, w, h}, text, 0x00FFFFFF,
                           pf::text::kCenter | pf::text::kVCenter | pf::text::kSingleLine);
        for (int yy = 0; yy < h; ++yy)
            for (int xx = 0; xx < w; ++xx) {
                const uint16_t v = buf[static_cast<size_t>(yy) * w + xx];
                if (!v || x + xx >= p.W() || y + yy >= p.H()) continue;
                const Rgb under = p.Get(x + xx, y + yy);
                if (under.r == 255 && under.g == 0 && under.b == 255) continue;
                p.Set(x + xx, y + yy, Mix(under, colour, float((v >> 5) & 63) / 63.0f));
            }
        pf::text::DeleteFont(face);
    }
};

// A rounded card, keyed outside its corners.
Picture Card(int w, int h, int r, Rgb edge, Rgb top, Rgb bottom) {
    Picture p(w, h, kKey);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int cx = std::clamp(x, r, w - 1 - r), cy = std::clamp(y, r, h - 1 - r);
            const float d = std::hypot(float(x - cx), float(y - cy));
            if (d > r) continue;
            p.Set(x, y, d > r - 3 ? edge : Mix(top, bottom, float(y) / h));
        }
    return p;
}

Picture Lamp(int size, Rgb colour) {
    Picture p(size, size, kKey);
    const float c = (size - 1) / 2.0f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float d = std::hypot(x - c, y - c) / c;
            if (d > 1.0f) continue;
            p.Set(x, y,
                  d > 0.88f ? Rgb{20, 20, 20} : Mix(Rgb{255, 255, 255}, colour, std::min(1.0f, d * 1.6f)));
        }
    return p;
}

// One player panel's pictures for a screen mode: 160 x 60 (640 x 480) or 200 x 75 (800 x 600).
void PlayerPanels(ContentSet& set, const Lettering& font, int base, int empty, bool small) {
    const int w = small ? 160 : 200, h = small ? 60 : 75;
    const std::string mode = small ? "640" : "800";
    auto add = [&](int id, const std::string& name, const Picture& p) {
        set.AddAsset(id, "interface\\race\\" + mode + "\\" + name + ".tga", p.Tga());
    };
    add(base, "panel", Card(w, h, 10, Rgb{30, 30, 60}, Rgb{70, 90, 160}, Rgb{40, 50, 110}));
    Picture none = Card(w, h, 10, Rgb{30, 30, 40}, Rgb{60, 60, 70}, Rgb{40, 40, 50});
    add(empty, "panel_empty", none);
    const int face = small ? 44 : 55;
    // Portraits by offset 1 to 13: a face of its own colour each.
    for (int i = 1; i <= 13; ++i) {
        const Rgb skin = Mix(Rgb{240, 200, 160}, Rgb{150, 100, 70}, float(i % 5) / 5.0f);
        const Rgb hair = Mix(Rgb{40, 30, 20}, Rgb{230, 190, 60}, float(i * 7 % 13) / 13.0f);
        Picture p(face, face, kKey);
        for (int y = 0; y < face; ++y)
            for (int x = 0; x < face; ++x) {
                const float dx = (x - face / 2.0f) / (face * 0.42f), dy = (y - face / 2.0f) / (face * 0.48f);
                const float d = dx * dx + dy * dy;
                if (d > 1.0f) continue;
                p.Set(x, y, y < face * 0.3f ? hair : skin);
            }
        add(base + i, "portrait_" + std::to_string(i), p);
    }
    // Held-pickup icons 14 to 21.
    const int icon = small ? 24 : 30;
    const Rgb iconColours[8] = {{240, 60, 40},  {250, 200, 40}, {60, 200, 80},   {60, 140, 240},
                                {200, 80, 220}, {250, 140, 30}, {120, 220, 220}, {250, 250, 250}};
    for (int i = 0; i < 8; ++i) {
        Picture p = Lamp(icon, iconColours[i]);
        font.Draw(p, 0, 0, icon, icon, icon * 2 / 3, std::string(1, char('A' + i)), Rgb{0, 0, 0});
        add(base + 14 + i, "pickup_" + std::to_string(i), p);
    }
    // Places 22 to 25 and lap digits 26 to 34 (26 and 30 are never shown).
    const char* places[4] = {"1st", "2nd", "3rd", "4th"};
    const int pw = small ? 36 : 46, ph = small ? 20 : 26;
    for (int i = 0; i < 4; ++i) {
        Picture p(pw, ph, kKey);
        for (int y = 0; y < ph; ++y)
            for (int x = 0; x < pw; ++x) p.Set(x, y, Rgb{20, 20, 30});
        font.Draw(p, 0, 0, pw, ph, ph - 4, places[i], i == 0 ? Rgb{255, 215, 0} : Rgb{230, 230, 230});
        add(base + 22 + i, "place_" + std::to_string(i + 1), p);
    }
    const char* laps[9] = {"0/3", "1/3", "2/3", "3/3", "0/4", "1/4", "2/4", "3/4", "4/4"};
    for (int i = 0; i < 9; ++i) {
        Picture p(pw, ph, kKey);
        for (int y = 0; y < ph; ++y)
            for (int x = 0; x < pw; ++x) p.Set(x, y, Rgb{20, 20, 30});
        font.Draw(p, 0, 0, pw, ph, ph - 6, laps[i], Rgb{160, 230, 255});
        add(base + 26 + i, "lap_" + std::to_string(i), p);
    }
}

void Text(ContentSet& set, int id, const std::string& name, const std::string& text) {
    set.AddAsset(id, "text\\race\\" + name + ".txt", std::vector<uint8_t>(text.begin(), text.end()));
}

bool WriteRace(ContentSet& set) {
    const Lettering font;
    // The start lights: a housing 137 wide (it slides in by that much) and 260 tall.
    Picture housing = Card(137, 260, 16, Rgb{10, 10, 10}, Rgb{60, 60, 66}, Rgb{30, 30, 36});
    set.AddAsset(39660, "interface\\race\\lights.tga", housing.Tga());
    const Rgb lamps[3] = {{230, 30, 20}, {240, 170, 20}, {40, 220, 60}};
    for (int i = 0; i < 3; ++i)
        set.AddAsset(39661 + i, "interface\\race\\lamp_" + std::to_string(i + 1) + ".tga",
                     Lamp(72, lamps[i]).Tga());
    set.AddAsset(39664, "interface\\race\\text_backdrop.tga",
                 Card(300, 54, 12, Rgb{20, 20, 40}, Rgb{50, 60, 110}, Rgb{30, 35, 70}).Tga());
    // The results board: its lines reach (455, 371); the bands of lines 3 and 4 end at y 388.
    Picture board = Card(465, 400, 20, Rgb{20, 20, 50}, Rgb{60, 70, 140}, Rgb{30, 30, 80});
    for (int line = 1; line <= 4; ++line) {
        const int top = 105 + (line - 1) * 80 - 8, left = 100 + (line - 1) * 32 - 40;
        font.Draw(board, left, top, 40, 40, 26, std::to_string(line), Rgb{255, 215, 0});
    }
    set.AddAsset(39671, "interface\\race\\results_board.tga", board.Tga());
    PlayerPanels(set, font, 39510, 39547, true);
    PlayerPanels(set, font, 39610, 39647, false);

    Text(set, 7981, "results_title", "Results");
    Text(set, 7658, "test_drive", "Test drive: Escape returns to the editor");
    Text(set, 7982, "attract", "Demo race: press any key");
    Text(set, 7420, "open_route_title", "Open track");
    Text(set, 7421, "open_route_body", "This track does not come back to its start: drive it alone.");
    // Over a race whose track could not be loaded (its first line is the world map's 7426).
    Text(set, 7428, "track_failed_hint", "Back to the menu: choose another track.");
    Text(set, 7500, "box_a_title", "Race");
    Text(set, 7501, "box_a_body", "Leave the race?");
    Text(set, 7502, "box_b_title", "Race");
    Text(set, 7503, "box_b_body", "Restart the race?");

    static const char* const kThemeNames[4] = {"jungle", "ice", "desert", "city"};
    for (const ThemeRaceData& t : kThemeRaceData) {
        DataFileBuilder f(kTypeRaceData);
        f.Floats(371, {t.groundGrip});
        f.Floats(372, {t.tyreBite});
        f.Floats(373, {t.skidThreshold});
        f.Floats(374, {t.slopePull});
        set.AddAsset(kRaceData + t.theme, std::string("data\\race_") + kThemeNames[t.theme] + ".zdf",
                     f.Bytes());
    }
    return true;
}

FamilyRegistrar g_family(47, "race", WriteRace);

}  // namespace
}  // namespace mkcontent
