// What a race shows over the 3D view: the start lights (a housing and its three lamps), the
// race text's backdrop, the results board, the race display's player panels in both screen
// modes (background, portraits, held-pickup icons, places, lap digits, the empty panel) and the
// race's texts, 24-bit TGA, magenta where the picture is see-through; and the race data of each
// world theme (assets 59080 + theme): how the theme's ground grips, skids and pulls downhill.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "DataValues.h"
#include "Family.h"
#include "Images.h"
#include "assets/DataDictionary.h"
#include "platform/text.h"
#include "race/RaceTextLayout.h"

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
// little less, ice much less (the cars drift wide and skid early, but answer the wheel).
// The slope pull times a car's ground spring (1) times the slope's lean pushes a car slower than
// 1 down a slope: 0.015 on the steepest road slope (a kicker's 5 in 16), 0.012 on a ramp. A car
// that has stopped takes the throttle only after 400 ms of standstill, and in that wait the pull
// must not set it rolling back: it stays below the friction on a car rolling slowly backwards
// (4 x 0.0072), and the speed one update's pull gives a standing car stays below the 0.05 under
// which a wheel is held still, at frame times up to 80 ms. A car at rest on a slope so creeps down it a little, and climbs it on the
// throttle (the weakest car's drive from a standstill is 0.105). At 0.16 (0.039 on a ramp) a car
// braked to rest on a ramp at 30 frames a second rolled back while it waited; each push of the
// throttle slowed it below a standstill's speed and the wait began again, and it slid down the
// ramp instead of climbing it.
struct ThemeRaceData {
    int theme;
    float groundGrip, tyreBite, skidThreshold, slopePull;
};
constexpr ThemeRaceData kThemeRaceData[4] = {
    {0, 0.95f, 1.0f, 0.9f, 0.05f},
    {1, 0.6f, 1.0f, 0.6f, 0.05f},
    {2, 0.9f, 1.0f, 0.85f, 0.05f},
    {3, 1.0f, 1.0f, 1.0f, 0.05f},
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

// ---- the held-pickup icons -----------------------------------------------------------------------

struct Pt {
    float x, y;
};
using Shape = std::vector<Pt>;

bool Inside(const Shape& poly, float x, float y) {
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
        if ((poly[i].y > y) != (poly[j].y > y) &&
            x < (poly[j].x - poly[i].x) * (y - poly[i].y) / (poly[j].y - poly[i].y) + poly[i].x)
            in = !in;
    return in;
}

// Shapes in a unit square around the icon's centre (-1 to 1, y down), blended in by their cover
// of each pixel (4 x 4 samples), so that a small icon keeps its outline.
void Draw(Picture& p, const std::vector<Shape>& shapes, Rgb colour) {
    const float c = p.W() / 2.0f, r = p.W() / 2.0f;
    for (int y = 0; y < p.H(); ++y)
        for (int x = 0; x < p.W(); ++x) {
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    const float ux = (x + (sx + 0.5f) / 4 - c) / r, uy = (y + (sy + 0.5f) / 4 - c) / r;
                    for (const Shape& s : shapes)
                        if (Inside(s, ux, uy)) {
                            ++hits;
                            break;
                        }
                }
            const Rgb under = p.Get(x, y);
            if (hits && !(under.r == 255 && under.g == 0 && under.b == 255))
                p.Set(x, y, Mix(under, colour, hits / 16.0f));
        }
}

Shape Circle(float cx, float cy, float rx, float ry, float from = 0, float to = 6.2831853f, int n = 24) {
    Shape s;
    for (int i = 0; i <= n; ++i) {
        const float a = from + (to - from) * i / n;
        s.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
    }
    return s;
}

// A bar of the given half width from a to b.
Shape Bar(Pt a, Pt b, float half) {
    const float dx = b.x - a.x, dy = b.y - a.y, l = std::hypot(dx, dy);
    const float nx = -dy / l * half, ny = dx / l * half;
    return {{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}};
}

Shape Rotated(const Shape& s, float angle) {
    Shape out;
    for (const Pt& q : s)
        out.push_back(
            {q.x * std::cos(angle) - q.y * std::sin(angle), q.x * std::sin(angle) + q.y * std::cos(angle)});
    return out;
}

// A ring between two radii from one angle to another (radians, clockwise on the picture).
Shape Arc(float inner, float outer, float from, float to) {
    Shape s = Circle(0, 0, outer, outer, from, to, 20);
    Shape in = Circle(0, 0, inner, inner, to, from, 20);
    s.insert(s.end(), in.begin(), in.end());
    return s;
}

// A drop hanging from its tip: a disc below, a point above.
Shape Drop(float cx, float cy, float r) {
    Shape s = Circle(cx, cy, r, r, -0.35f, 3.14159265f + 0.35f, 20);
    s.push_back({cx, cy - 2.1f * r});
    return s;
}

// A splat: a disc with a wavy rim.
Shape Splat(float r, int lobes, float depth) {
    Shape s;
    for (int i = 0; i < 48; ++i) {
        const float a = 6.2831853f * i / 48;
        const float rr = r * (1 - depth + depth * std::cos(a * lobes) * std::cos(a * lobes));
        s.push_back({rr * std::cos(a), rr * std::sin(a) * 0.8f + 0.1f});
    }
    return s;
}

// Icon i of the race display (the order of its pickup types: spinner, oil dropper, glue dropper,
// ice dropper, jammer, boost, spin, mud dropper), on a disc of the pickup's colour.
Picture PickupIcon(int i, int size) {
    const Rgb colours[8] = {{240, 60, 40},  {250, 200, 40}, {60, 200, 80},   {60, 140, 240},
                            {200, 80, 220}, {250, 140, 30}, {120, 220, 220}, {250, 250, 250}};
    Picture p(size, size, kKey);
    const float c = (size - 1) / 2.0f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float d = std::hypot(x - c, y - c) / c;
            if (d > 1.0f) continue;
            p.Set(x, y, d > 0.88f ? Rgb{20, 20, 20} : Mix(colours[i], Rgb{255, 255, 255}, 0.35f * (1 - d)));
        }
    const Rgb white{255, 255, 255}, ink{30, 25, 35};
    switch (i) {
    case 0: {  // spinner: the four paddles that turn round the car
        std::vector<Shape> paddles;
        for (int k = 0; k < 4; ++k)
            paddles.push_back(Rotated({{0.1f, -0.12f}, {0.72f, -0.3f}, {0.72f, 0.12f}, {0.1f, 0.12f}},
                                      0.4f + k * 1.5707963f));
        paddles.push_back(Circle(0, 0, 0.2f, 0.2f));
        Draw(p, paddles, white);
        break;
    }
    case 1:  // oil dropper: a black drop over a pool
        Draw(p, {Drop(0, 0.0f, 0.3f), Circle(0, 0.52f, 0.55f, 0.16f)}, ink);
        break;
    case 2:  // glue dropper: a white blob that runs in drips
        Draw(p,
             {Circle(0, -0.15f, 0.5f, 0.32f), Bar({-0.28f, -0.1f}, {-0.28f, 0.45f}, 0.1f),
              Circle(-0.28f, 0.45f, 0.14f, 0.14f), Bar({0.15f, -0.1f}, {0.15f, 0.3f}, 0.1f),
              Circle(0.15f, 0.3f, 0.13f, 0.13f)},
             white);
        break;
    case 3: {  // ice dropper: a snowflake
        std::vector<Shape> flake;
        for (int k = 0; k < 3; ++k) {
            const float a = k * 1.0471976f;
            flake.push_back(Rotated(Bar({-0.72f, 0}, {0.72f, 0}, 0.08f), a));
            for (float side : {-1.0f, 1.0f}) {
                flake.push_back(Rotated(Bar({side * 0.45f, 0}, {side * 0.65f, -0.18f}, 0.06f), a));
                flake.push_back(Rotated(Bar({side * 0.45f, 0}, {side * 0.65f, 0.18f}, 0.06f), a));
            }
        }
        Draw(p, flake, white);
        break;
    }
    case 4:  // jammer: a crackle of lightning
        Draw(p,
             {{{0.12f, -0.75f},
               {-0.38f, 0.08f},
               {-0.02f, 0.08f},
               {-0.18f, 0.75f},
               {0.4f, -0.12f},
               {0.04f, -0.12f},
               {0.22f, -0.75f}}},
             white);
        break;
    case 5:  // boost: two arrows forward
        Draw(p,
             {{{-0.6f, -0.5f}, {-0.3f, -0.5f}, {0.1f, 0}, {-0.3f, 0.5f}, {-0.6f, 0.5f}, {-0.2f, 0}},
              {{0.0f, -0.5f}, {0.3f, -0.5f}, {0.7f, 0}, {0.3f, 0.5f}, {0.0f, 0.5f}, {0.4f, 0}}},
             white);
        break;
    case 6: {  // spin: a turning arrow
        Shape head = {{0.62f, -0.12f}, {0.22f, -0.12f}, {0.42f, 0.22f}};
        Draw(p, {Arc(0.32f, 0.52f, 0.2f, 5.2f), Rotated(head, 5.5f)}, ink);
        break;
    }
    default:  // mud dropper: a brown splat
        Draw(p, {Splat(0.62f, 3, 0.3f), Circle(0.55f, -0.55f, 0.1f, 0.1f), Circle(-0.6f, 0.5f, 0.08f, 0.08f)},
             Rgb{110, 70, 35});
        break;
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
    add(base, "panel", KeyedCard(w, h, 10, Rgb{30, 30, 60}, Rgb{70, 90, 160}, Rgb{40, 50, 110}));
    Picture none = KeyedCard(w, h, 10, Rgb{30, 30, 40}, Rgb{60, 60, 70}, Rgb{40, 40, 50});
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
    // Held-pickup icons 14 to 21: a disc in the colour of the pickup's gift box (pickups.cpp)
    // carrying a picture of what the pickup does.
    const int icon = small ? 24 : 30;
    for (int i = 0; i < 8; ++i) add(base + 14 + i, "pickup_" + std::to_string(i), PickupIcon(i, icon));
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

constexpr int kRaceTextWidth = 269 - 8, kRaceTextHeight = 45 - 18;

// The game draws a race text on a black band: a line of the results board fills its whole
// rectangle with black, and the first of the three passes of every race text, a pixel to the
// left, lays its letters on a black box. The pictures carry the band as a black window sunk into
// the card (dark rim above and to the left, light below and to the right), one pixel wider on the
// left for that first pass, so that the band the game draws is the window itself.
void SunkenWindow(Canvas& p, int left, int top, int right, int bottom, Rgb face) {
    const Rgb shade = Mix(face, Rgb{0, 0, 0}, 0.6f), light = Mix(face, Rgb{255, 255, 255}, 0.45f);
    const int x0 = left - 1;
    p.Fill(x0 - 2, top - 2, right - x0 + 4, bottom - top + 4, light);
    p.Fill(x0 - 2, top - 2, right - x0 + 2, 2, shade);
    p.Fill(x0 - 2, top - 2, 2, bottom - top + 2, shade);
    p.Fill(x0, top, right - x0, bottom - top, Rgb{0, 0, 0});
}

// The race text's backdrop: a blue card with the window the game draws the text in and a
// chequered flag in the space to its right.
Picture TextBackdrop() {
    const Rgb face{40, 48, 100};
    const racetext::SRect& w = racetext::kBackdropText;
    Canvas p(racetext::kBackdropWidth, racetext::kBackdropHeight, kKey);
    p.Card(0, 0, racetext::kBackdropWidth, racetext::kBackdropHeight, face, 12);
    SunkenWindow(p, w.left, w.top, w.right, w.bottom, face);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            p.Set(276 + x, 24 + y, (x / 4 + y / 4) % 2 ? Rgb{20, 20, 20} : Rgb{240, 240, 240});
    return p;
}

// The results board: the title and the four places each on a plate of its own, the places
// stepping down to the right, each plate's window where the game draws its line. The game
// clears the bands of places 3 and 4 when the race had no third or fourth car: those places lie
// wholly inside their bands and nothing lies below them, so a cleared place takes its whole
// plate and leaves no piece of another.
Picture ResultsBoard(const Lettering& font) {
    // Each place's number on a medal: gold, silver, bronze, steel.
    constexpr Rgb kMedals[4] = {{255, 205, 40}, {215, 220, 230}, {215, 140, 70}, {150, 165, 190}};
    Canvas p(racetext::kBoardWidth, racetext::kBoardHeight, kKey);
    for (int i = 0; i < racetext::kBoardLines; ++i) {
        const racetext::SRect& l = racetext::kBoardLine[i];
        const Rgb face = i == 0 ? Rgb{60, 78, 160} : Rgb{36, 44, 104};
        // The title's plate is the window with a margin; a place's holds its number to the left.
        const int plateLeft = i == 0 ? l.left - 16 : l.left - 52,
                  plateRight = i == 0 ? l.right + 16 : l.right + 8;
        p.Card(plateLeft, l.top - 18, plateRight - plateLeft, l.bottom - l.top + 34, face, 12);
        SunkenWindow(p, l.left, l.top, l.right, l.bottom, face);
        if (i == 0) continue;
        const int cx = l.left - 26, cy = (l.top + l.bottom) / 2;
        p.Disc(float(cx), float(cy), 15.0f, Rgb{120, 90, 10});
        p.Disc(float(cx), float(cy), 13.0f, kMedals[i - 1]);
        font.Draw(p, cx - 15, cy - 15, 30, 31, 22, std::to_string(i), Rgb{30, 30, 70});
    }
    return p;
}

void Text(ContentSet& set, int id, const std::string& name, const std::string& text) {
    set.AddAsset(id, "text\\race\\" + name + ".txt", std::vector<uint8_t>(text.begin(), text.end()));
}

bool WriteRace(ContentSet& set) {
    const Lettering font;
    // The start lights: a housing 137 wide (it slides in by that much) and 260 tall.
    Picture housing = KeyedCard(137, 260, 16, Rgb{10, 10, 10}, Rgb{60, 60, 66}, Rgb{30, 30, 36});
    set.AddAsset(39660, "interface\\race\\lights.tga", housing.Tga());
    const Rgb lamps[3] = {{230, 30, 20}, {240, 170, 20}, {40, 220, 60}};
    for (int i = 0; i < 3; ++i)
        set.AddAsset(39661 + i, "interface\\race\\lamp_" + std::to_string(i + 1) + ".tga",
                     Lamp(72, lamps[i]).Tga());
    set.AddAsset(39664, "interface\\race\\text_backdrop.tga", TextBackdrop().Tga());
    set.AddAsset(39671, "interface\\race\\results_board.tga", ResultsBoard(font).Tga());
    PlayerPanels(set, font, 39510, 39547, true);
    PlayerPanels(set, font, 39610, 39647, false);

    Text(set, 7981, "results_title", "Results");
    // The race text is one line in (8, 18)-(269, 45) of its backdrop, in the small font (14 pixels
    // at 640 x 480, 18 at 800 x 600): a longer text is cut off at both ends.
    for (const auto& [id, name, text] : {std::tuple{7658, "test_drive", "Test drive: Esc to edit"},
                                         std::tuple{7982, "attract", "Demo: press any key"}}) {
        for (int height : {14, 18}) {
            pf::text::Font* small = pf::text::CreateFont(kLetteringFont, height, 400);
            const pf::text::Size size = pf::text::MeasureText(small, text);
            pf::text::DeleteFont(small);
            if (size.width > kRaceTextWidth || size.height > kRaceTextHeight) {
                std::fprintf(stderr,
                             "mkcontent: race text %d (%d x %d at %d pixels) does not fit its backdrop\n", id,
                             size.width, size.height, height);
                return false;
            }
        }
        Text(set, id, name, text);
    }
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
