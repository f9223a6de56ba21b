// The screens that set up a race's drivers, for both screen modes: the thirteen characters (names,
// name plates, portraits, biographies), the pre-race pods (car pictures by car and skin, tyre and
// trim overlays, next buttons), the driver information panel (video frame, portrait buttons),
// the workshop (car, skin and tyre buttons, power bars) with the layouts of the three panels, and
// the backgrounds of the front end's screen worlds. The panels draw these pictures at fixed
// places, so their layouts here keep every control clear of them.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Cars.h"
#include "ControlHelp.h"
#include "DataValues.h"
#include "Family.h"
#include "Images.h"
#include "assets/DataDictionary.h"
#include "assets/PodPictures.h"
#include "platform/text.h"

namespace mkcontent {
namespace {

constexpr Rgb kKey{255, 0, 255};
constexpr int kTypePanel = 40;
// Pictures of this family without an id the game fixes: buttons and panel pictures.
constexpr int kFirstFreeId = 36000;

// The characters: 0 to 8 the campaign's rivals (letters f g s r v b a m x), 9 to 12 the players.
const char* const kNames[13] = {"Fennel", "Gorse", "Sorrel", "Rowan",  "Vetch",  "Bramble", "Alder",
                                "Madder", "Xylem", "Teasel", "Nettle", "Quince", "Hazel"};
// Each character's own colour (the same as their videos' backdrops).
constexpr Rgb kColour[13] = {{200, 80, 60},   {70, 150, 220},  {240, 200, 60},  {90, 180, 90},
                             {170, 90, 200},  {240, 140, 40},  {60, 190, 190},  {220, 110, 150},
                             {130, 130, 140}, {250, 230, 150}, {120, 200, 250}, {180, 240, 120},
                             {250, 170, 170}};
// The driver information's few lines on the rivals 0 to 3 and 8 (texts 7150 to 7153 and 7154);
// the other characters have none.
const char* const kBiographies[5] = {
    "Fennel grew up behind a bakery and drives like the oven is on fire. Never brakes before a bend.",
    "Gorse builds every car twice: once to race, once to crash. Prickly when overtaken.",
    "Sorrel reads the track like a map and always knows a shortcut. Usually two.",
    "Rowan won the first race ever held in the jungle and has not stopped talking about it.",
    "Xylem is the oldest driver on the circuit and the hardest to pass. Drives a car made of wood."};
const char* const kCarNames[13] = {"Hopper", "Badger", "Comet", "Dynamo",  "Ember", "Falcon", "Gadfly",
                                   "Hornet", "Ibex",   "Jolt",  "Kestrel", "Lynx",  "Mistral"};
// The skins' colours by skin number (shared with the workshop's car paints).
constexpr const Rgb (&kSkin)[13] = kSkinColours;
const char* const kSkinNames[13] = {"Red",  "Blue",  "Yellow", "Green", "Violet", "Orange", "Teal",
                                    "Pink", "Steel", "White",  "Black", "Brown",  "Lime"};
const char* const kTyreNames[3] = {"All-round tyres", "Road tyres", "Studded tyres"};

struct Mode {
    int index, w, h;
    float s;  // against 640 x 480
};
const Mode kModes[2] = {{0, 640, 480, 1.0f}, {1, 800, 600, 1.25f}};
int S(const Mode& m, int v) { return int(std::lround(v * m.s)); }

// ---- drawing -----------------------------------------------------------------------------------

using Pic = Canvas;

Rgb Ink(Rgb face) {
    return (face.r * 3 + face.g * 6 + face.b) / 10 > 170 ? Rgb{40, 30, 60} : Rgb{255, 255, 255};
}

struct Fonts {
    pf::text::Font* big = nullptr;
    pf::text::Font* small = nullptr;
};

class Writer {
public:
    Writer(ContentSet& set, const std::string& fontPath) : m_set(set), m_fontPath(fontPath) {}
    ~Writer() {
        for (Fonts& f : m_fonts) {
            pf::text::DeleteFont(f.big);
            pf::text::DeleteFont(f.small);
        }
    }
    Fonts& FontsOf(const Mode& m) {
        Fonts& f = m_fonts[m.index];
        if (!f.big) {
            f.big = pf::text::CreateFont(m_fontPath, S(m, 24), 700);
            f.small = pf::text::CreateFont(m_fontPath, S(m, 14), 700);
        }
        return f;
    }
    void Add(int id, const std::string& path, const Picture& p) {
        m_set.AddAsset(id, path + ".tga", p.Tga());
    }
    int AddFree(const std::string& path, const Picture& p) {
        const int id = m_next++;
        Add(id, path, p);
        return id;
    }
    void Text(int id, const std::string& name, const std::string& text) {
        m_set.AddAsset(id, "text\\" + name + ".txt", std::vector<uint8_t>(text.begin(), text.end()));
    }
    ContentSet& Set() { return m_set; }

private:
    ContentSet& m_set;
    std::string m_fontPath;
    Fonts m_fonts[2];
    int m_next = kFirstFreeId;
};

std::string ModeName(const Mode& m) { return m.index == 0 ? "640" : "800"; }

// ---- backgrounds -------------------------------------------------------------------------------

Pic Backdrop(const Mode& m, Rgb top, Rgb bottom, int pattern) {
    Pic p(m.w, m.h, top);
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x) {
            Rgb c = Mix(top, bottom, float(y) / m.h);
            if (pattern == 1 && ((x + y) / S(m, 24)) % 2) c = Mix(c, Rgb{255, 255, 255}, 0.06f);
            if (pattern == 2 && (x % S(m, 40) < 2 || y % S(m, 40) < 2)) c = Mix(c, Rgb{0, 0, 0}, 0.15f);
            p.Set(x, y, c);
        }
    return p;
}

// The workshop: a garage wall with a lit back and a floor, behind the podium.
Pic Garage(const Mode& m) {
    Pic p(m.w, m.h, Rgb{0, 0, 0});
    const int floorY = m.h * 62 / 100;
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x) {
            const float light =
                1.0f -
                std::min(1.0f, std::hypot(float(x - m.w * 0.4f), float(y - m.h * 0.45f)) / (m.w * 0.6f));
            Rgb c;
            if (y < floorY) {
                c = Mix(Rgb{60, 64, 80}, Rgb{150, 155, 170}, light);
                if ((x / S(m, 64) + y / S(m, 32)) % 2 == 0 && y % S(m, 32) < 2)
                    c = Mix(c, Rgb{30, 30, 40}, 0.5f);
            } else {
                c = Mix(Rgb{70, 60, 50}, Rgb{140, 125, 100}, light);
                if ((x + (y - floorY) * 2) % S(m, 48) < 2) c = Mix(c, Rgb{40, 35, 30}, 0.4f);
            }
            p.Set(x, y, c);
        }
    return p;
}

void WriteBackgrounds(Writer& w) {
    for (const Mode& m : kModes) {
        const bool large = m.index == 1;
        const std::string n = ModeName(m);
        w.Add(large ? 34714 : 34764, "interface\\backgrounds\\play_" + n,
              Backdrop(m, Rgb{250, 150, 80}, Rgb{120, 60, 140}, 0));
        w.Add(large ? 35011 : 34011, "interface\\backgrounds\\drivers_" + n,
              Backdrop(m, Rgb{30, 50, 110}, Rgb{10, 20, 50}, 1));
        w.Add(large ? 37313 : 31013, "interface\\backgrounds\\workshop_" + n, Garage(m));
        w.Add(large ? 23502 : 23602, "interface\\backgrounds\\controllers_" + n,
              Backdrop(m, Rgb{90, 100, 120}, Rgb{40, 45, 60}, 2));
    }
}

// ---- characters --------------------------------------------------------------------------------

// A face in the character's colour: head, eyes, a smile and a helmet stripe.
void Face(Pic& p, float cx, float cy, float r, int c) {
    const Rgb skin = Mix(kColour[c], Rgb{250, 215, 180}, 0.85f);
    p.Disc(cx, cy, r + 2, Rgb{30, 30, 40});
    p.Disc(cx, cy, r, skin);
    for (int y = int(cy - r); y < int(cy - r * 0.35f); ++y)  // helmet
        for (int x = int(cx - r); x <= int(cx + r); ++x)
            if (std::hypot(x - cx, y - cy) <= r) p.Set(x, y, kColour[c]);
    const float e = r * 0.35f;
    p.Disc(cx - e, cy, r * 0.13f, Rgb{255, 255, 255});
    p.Disc(cx + e, cy, r * 0.13f, Rgb{255, 255, 255});
    p.Disc(cx - e + (c % 3 - 1), cy, r * 0.07f, Rgb{20, 20, 30});
    p.Disc(cx + e + (c % 3 - 1), cy, r * 0.07f, Rgb{20, 20, 30});
    for (int x = int(cx - r * 0.4f); x <= int(cx + r * 0.4f); ++x) {
        const float t = (x - cx) / (r * 0.4f);
        p.Set(x, int(cy + r * (0.45f - 0.15f * t * t * (c % 2 ? -1 : 1))), Rgb{120, 40, 40});
    }
}

void WriteCharacters(Writer& w) {
    for (int c = 0; c < 13; ++c) {
        w.Text(7000 + c, "name_" + std::to_string(c), kNames[c]);
        if (c <= 3 || c == 8)
            w.Text(c == 8 ? 7154 : 7150 + c, "biography_" + std::to_string(c), kBiographies[c <= 3 ? c : 4]);
    }
    w.Text(7040, "choose_driver", "Choose your driver");
    for (int p = 0; p < 4; ++p) {
        w.Text(7041 + p, "choose_driver_" + std::to_string(p + 1),
               "Player " + std::to_string(p + 1) + ": choose your driver");
        w.Text(7405 + p, "player_" + std::to_string(p + 1), "Player " + std::to_string(p + 1));
        w.Text(7451 + p, "workshop_player_" + std::to_string(p + 1),
               "Player " + std::to_string(p + 1) + "'s car");
    }
    w.Text(7450, "workshop", "Workshop");

    for (const Mode& m : kModes) {
        Fonts& f = w.FontsOf(m);
        const int pw = S(m, 120), ph = S(m, 40);
        // Name plates: 34020 + c (35020 + c at 800 x 600), 14 for nobody.
        for (int c = 0; c <= 14; ++c) {
            if (c == 13) continue;
            Pic p(pw, ph, kKey);
            const Rgb face = c < 13 ? kColour[c] : Rgb{90, 90, 100};
            p.Card(0, 0, pw, ph, face, S(m, 8));
            p.Text(c < 13 ? f.small : f.small, 0, 0, pw, ph, c < 13 ? kNames[c] : "- empty -", Ink(face));
            w.Add((m.index ? 35020 : 34020) + c,
                  "interface\\drivers\\plate_" + ModeName(m) + "_" + std::to_string(c), p);
        }
    }
    // The driver information's character pictures, shared by both modes: one 160 x 340 card of the
    // driver in a racing suit, cut in two: the upper 175 rows (the whole picture at 640 x 480, head
    // and chest down to the belt, clear of the help panel's corner) and the lower 165 (legs and
    // boots), which 800 x 600 shows right under the upper one, so that the two stand as one card
    // as tall as the video's frame beside it. The cut runs along the belt's lower side with no edge
    // of its own: 800 x 600 draws the lower part right under the upper, and an edge closing the
    // upper part stood there as a bar across the driver's waist. On its own (640 x 480) it stands
    // in a frame of the panel's picture (DriverInfoLayout), which closes it under the belt.
    constexpr int kUpper = 175;
    for (int c = 0; c < 13; ++c) {
        const Rgb suit = Mix(kColour[c], Rgb{20, 20, 40}, 0.3f),
                  trim = Mix(kColour[c], Rgb{255, 255, 255}, 0.5f);
        const Rgb dark{40, 35, 45}, skin = Mix(kColour[c], Rgb{250, 215, 180}, 0.85f);
        Pic whole(160, 340, kKey);
        whole.Card(0, 0, 160, 340, Mix(kColour[c], Rgb{255, 255, 255}, 0.3f), 12);
        whole.Fill(70, 126, 20, 20, skin);  // neck
        whole.Fill(14, 152, 18, 84, suit);  // arms
        whole.Fill(128, 152, 18, 84, suit);
        whole.Disc(23, 240, 10, dark);  // gloves
        whole.Disc(137, 240, 10, dark);
        whole.Fill(30, 142, 100, 23, suit);  // chest
        whole.Disc(36, 152, 12, suit);       // shoulders
        whole.Disc(124, 152, 12, suit);
        whole.Fill(77, 146, 6, 19, trim);    // zip
        whole.Fill(30, 165, 100, 10, dark);  // belt, ending the upper part
        whole.Fill(34, 175, 42, 116, suit);  // legs
        whole.Fill(84, 175, 42, 116, suit);
        whole.Fill(34, 195, 6, 90, trim);  // stripes
        whole.Fill(120, 195, 6, 90, trim);
        whole.Fill(28, 291, 50, 22, dark);  // boots
        whole.Fill(82, 291, 50, 22, dark);
        Face(whole, 80, 80, 52, c);
        Pic top(160, kUpper, kKey), body(160, 340 - kUpper, kKey);
        for (int y = 0; y < 340; ++y)
            for (int x = 0; x < 160; ++x)
                (y < kUpper ? top : body).Set(x, y < kUpper ? y : y - kUpper, whole.Get(x, y));
        w.Add(32070 + 2 * c, "interface\\drivers\\portrait_" + std::to_string(c), top);
        w.Add(32071 + 2 * c, "interface\\drivers\\body_" + std::to_string(c), body);
    }
}

// ---- pre-race pods -----------------------------------------------------------------------------

// A car seen from the side, facing right; its wheels are plain (studded) until a tyre picture
// lies over them.
struct CarShape {
    float length, height, cab;  // fractions of the picture
};
CarShape ShapeOf(int k) {
    return {0.78f + 0.015f * (k % 5), 0.3f + 0.02f * (k % 4), 0.35f + 0.03f * (k % 3)};
}

void WheelCentres(const Mode& m, int k, float out[2][2]) {
    const int w = S(m, 120), h = S(m, 80);
    const CarShape s = ShapeOf(k);
    const float x0 = w * (1 - s.length) / 2, x1 = w - x0;
    out[0][0] = x0 + w * 0.16f;
    out[1][0] = x1 - w * 0.16f;
    out[0][1] = out[1][1] = h * 0.78f;
}

Pic CarPicture(const Mode& m, int k, int s) {
    const int w = S(m, 120), h = S(m, 80);
    Pic p(w, h, kKey);
    const CarShape shape = ShapeOf(k);
    const int x0 = int(w * (1 - shape.length) / 2), x1 = w - x0;
    const int bodyTop = int(h * (0.78f - shape.height)), bodyBottom = int(h * 0.8f);
    for (int y = bodyTop; y < bodyBottom; ++y)
        for (int x = x0; x < x1; ++x) {
            const bool nose = x > x1 - w * 0.1f && y < bodyTop + (x - (x1 - w * 0.1f)) * 0.8f;
            if (!nose)
                p.Set(x, y, Mix(kSkin[s], Rgb{0, 0, 0}, float(y - bodyTop) / (bodyBottom - bodyTop) * 0.35f));
        }
    const int cabX0 = int(x0 + w * 0.25f), cabX1 = int(cabX0 + w * shape.cab);
    const int cabTop = bodyTop - int(h * 0.22f);
    for (int y = cabTop; y < bodyTop; ++y)
        for (int x = cabX0 + (bodyTop - y) / 2; x < cabX1 - (bodyTop - y); ++x)
            p.Set(x, y, y < cabTop + 3 ? kSkin[s] : Rgb{170, 220, 250});
    float wheels[2][2];
    WheelCentres(m, k, wheels);
    for (auto& c : wheels) {
        p.Disc(c[0], c[1], h * 0.15f, Rgb{50, 50, 55});
        for (int i = 0; i < 8; ++i)
            p.Disc(c[0] + std::cos(i * 0.785f) * h * 0.12f, c[1] + std::sin(i * 0.785f) * h * 0.12f, 1.2f,
                   Rgb{210, 210, 220});
    }
    return p;
}

Pic TyrePicture(const Mode& m, int k, int tyre) {
    Pic p(S(m, 120), S(m, 80), kKey);
    float wheels[2][2];
    WheelCentres(m, k, wheels);
    const float r = S(m, 80) * 0.15f;
    for (auto& c : wheels) {
        p.Disc(c[0], c[1], r, Rgb{25, 25, 28});
        p.Disc(c[0], c[1], r * 0.55f, tyre == 1 ? Rgb{245, 245, 245} : Rgb{160, 160, 170});
        p.Disc(c[0], c[1], r * 0.3f, Rgb{90, 90, 100});
    }
    return p;
}

Pic TrimPicture(const Mode& m, int k) {
    const int w = S(m, 120), h = S(m, 80);
    Pic p(w, h, kKey);
    const CarShape s = ShapeOf(k);
    const int x0 = int(w * (1 - s.length) / 2), top = int(h * (0.78f - s.height));
    p.Fill(x0 - 2, top - S(m, 10), S(m, 6), S(m, 10), Rgb{30, 30, 30});  // a rear wing
    p.Fill(x0 - 6, top - S(m, 12), S(m, 18), S(m, 3), Rgb{240, 240, 240});
    p.Fill(x0 + S(m, 20), top + S(m, 4), w - 2 * x0 - S(m, 30), S(m, 3), Rgb{255, 255, 255});  // a stripe
    return p;
}

void WritePods(Writer& w) {
    for (const Mode& m : kModes) {
        Fonts& f = w.FontsOf(m);
        const std::string n = ModeName(m);
        const int base = m.index ? 39200 : 39000;
        for (int k = 0; k < 13; ++k) {
            for (int s = 0; s < 13; ++s)
                w.Add(base + 13 * k + s,
                      "interface\\pods\\car_" + n + "_" + std::to_string(k) + "_" + std::to_string(s),
                      CarPicture(m, k, s));
            const int* o = assetid::kPodCarOverlays[m.index][k];
            if (o[0] != -1)
                w.Add(o[0], "interface\\pods\\trim_" + n + "_" + std::to_string(k), TrimPicture(m, k));
            w.Add(o[1], "interface\\pods\\tyre1_" + n + "_" + std::to_string(k), TyrePicture(m, k, 1));
            w.Add(o[2], "interface\\pods\\tyre0_" + n + "_" + std::to_string(k), TyrePicture(m, k, 0));
        }
        // The backdrop of a pod's next button and the button's looks per rival (0 to 8).
        Pic back(S(m, 138), S(m, 62), kKey);
        back.Card(0, 0, S(m, 138), S(m, 62), Rgb{40, 60, 100}, S(m, 10));
        w.Add(m.index ? 32203 : 32303, "interface\\pods\\next_backdrop_" + n, back);
        const int bw = S(m, 120), bh = S(m, 46);
        for (int c = 0; c <= 8; ++c) {
            const Rgb looks[3] = {kColour[c], Mix(kColour[c], Rgb{255, 120, 40}, 0.6f),
                                  Mix(kColour[c], Rgb{255, 255, 255}, 0.5f)};
            for (int l = 0; l < 3; ++l) {
                Pic b(bw, bh, kKey);
                b.Card(0, 0, bw, bh, looks[l], S(m, 8));
                b.Text(f.small, 0, 0, bw, bh, std::string("Next rival >"), Ink(looks[l]));
                w.Add((m.index ? 32223 : 32323) + 3 * c + l,
                      "interface\\pods\\next_" + n + "_" + std::to_string(c) + "_" + std::to_string(l), b);
            }
        }
    }
}

// ---- panel layouts -----------------------------------------------------------------------------

enum Kind { kPush = 0, kText = 4, kNoControl = 9 };

// The driver information's frames: round the video, and round the character's picture.
constexpr Rgb kFrameGold{200, 170, 60};

struct Control {
    int kind;
    int x, y, w, h;
    std::string label;  // push buttons: drawn into their own looks
    int help = -1;      // the line the guide speaks while the pointer rests on it (ControlHelp.h)
    int font = 0;       // text boxes: font style
    int wrap = 36;
};

struct Layout {
    int index, dataId;
    std::string title;
    int titleX, titleY, titleW;  // the title card, none when empty
    std::vector<Control> controls;
    // Frames drawn on the panel's picture round a picture the panel draws on it, in the mode's
    // own pixels (x, y, width, height).
    std::vector<std::array<int, 4>> frames = {};
};

// A button's four looks with its label: active (yellow), normal (grey), pressed and hover.
void ButtonLooks(Writer& w, const Mode& m, const Control& c, const std::string& name, int looks[4]) {
    const Rgb faces[4] = {{255, 220, 90}, {150, 150, 160}, {255, 130, 50}, {140, 230, 255}};
    for (int l = 0; l < 4; ++l) {
        Pic b(c.w, c.h, kKey);
        b.Card(0, 0, c.w, c.h, faces[l], S(m, 8));
        b.Text(w.FontsOf(m).small, 0, 0, c.w, c.h, c.label, Rgb{40, 30, 60});
        looks[l] = w.AddFree("interface\\drivers\\" + name + "_" + ModeName(m) + "_" + std::to_string(l), b);
    }
}

bool WriteLayout(Writer& w, const Mode& m, const Layout& l) {
    Pic pic(m.w, m.h, kKey);
    if (!l.title.empty()) {
        const int x = S(m, l.titleX), y = S(m, l.titleY), tw = S(m, l.titleW), th = S(m, 36);
        pic.Card(x, y, tw, th, Rgb{30, 40, 80}, S(m, 10));
        pic.Text(w.FontsOf(m).big, x, y, tw, th, l.title, Rgb{255, 255, 255});
    }
    for (const auto& [x, y, fw, fh] : l.frames) pic.Card(x, y, fw, fh, kFrameGold, 10);
    const int picture =
        w.AddFree("interface\\drivers\\panel" + std::to_string(l.index) + "_" + ModeName(m), pic);
    DataFileBuilder f(kTypePanel);
    CDataFile& d = f.File();
    f.Ints(100, {picture, 0});
    d.SetVector(101, 0, 0, 0);
    d.SetVector(102, float(-m.w), 0, 0);
    f.Ints(103, {int32_t(l.controls.size())});
    PanelControls table;
    std::vector<int32_t> fonts, wraps, text, back;
    ControlPlacement places(m.index ? 770 : 620, m.index ? 570 : 460, m.index ? 134 : 130,
                            m.index ? 466 : 350);
    for (const Control& c0 : l.controls) {
        Control c = c0;
        c.x = S(m, c.x);
        c.y = S(m, c.y);
        c.w = S(m, c.w);
        c.h = S(m, c.h);
        int looks[4] = {0, 0, 0, 0};
        if (c.kind == kPush)
            ButtonLooks(w, m, c,
                        "button" + std::to_string(l.index) + "_" + std::to_string(table.kinds.size()), looks);
        table.Add(c.kind, c.x, c.y, c.w, c.h, looks, c.help);
        fonts.push_back(c.font);
        wraps.push_back(c.wrap);
        text.push_back(0xFFFFFF);
        back.push_back(0x503020);  // a dark blue box (0x00BBGGRR)
        if (c.kind == kNoControl) continue;
        const std::string what =
            "panel " + std::to_string(l.index) + " control " + std::to_string(table.kinds.size() - 1);
        if (!places.Take(c.x, c.y, c.w, c.h, what)) return false;
    }
    table.WriteTo(f);
    f.Ints(120, fonts);
    f.Ints(137, wraps);
    f.Ints(122, text);
    f.Ints(123, back);
    w.Set().AddAsset(l.dataId,
                     "interface\\panels\\panel" + std::to_string(l.index) + "_" + ModeName(m) + ".zdf",
                     f.Bytes());
    return true;
}

// The pre-race pods: the panel's fixed pictures sit at the pods' places (name plates at y 127,
// car pictures at y 243, next buttons' backdrops at y 56; 139 apart at 640 x 480).
Layout PreRaceLayout(const Mode& m) {
    Layout l{9, m.index ? 32200 : 32300, "Drivers", 150, 8, 340, {}};
    const int podX[4] = {52, 191, 330, 469};
    for (int i = 0; i < 4; ++i)
        l.controls.push_back({kPush, podX[i], 174, 120, 62, "About", help::kAboutDriver});
    l.controls.push_back({kPush, 330, 400, 120, 40, "Workshop", help::kWorkshop});
    l.controls.push_back({kPush, 469, 400, 120, 40, "Race!", help::kStartRace});
    for (int i = 0; i < 4; ++i)
        l.controls.push_back({kPush, podX[i], 64, 120, 46, "Next rival >", help::kNextRival});
    l.controls.push_back({kNoControl, 0, 0, 0, 0, ""});
    for (int i = 0; i < 4; ++i) l.controls.push_back({kText, podX[i], 326, 120, 22, "", -1, 0, 16});
    // At 800 x 600 the pods stand 174 apart from x 65: the layout scales 1.25 from 640 x 480,
    // which puts them at 65, 239, 413, 586 and their rows at the panel's fixed heights.
    (void)m;
    return l;
}

Layout DriverInfoLayout(const Mode& m) {
    Layout l{10, m.index ? 32000 : 32100, "", 0, 0, 0, {}};
    // The portrait button's line is the screen's: it speaks only while a player chooses.
    if (m.index == 0) {
        // The character's picture (160 x 175 at (41, 170)) is the upper part of a card, cut at the
        // waist: a frame like the video's closes it. At 800 x 600 the lower part stands under it.
        l.frames = {{35, 164, 172, 187}};
        l.controls = {{kPush, 203, 410, 120, 40, "Back", help::kBack},
                      {kPush, 41, 60, 150, 100, "Next driver"},
                      {kText, 41, 18, 450, 30, "", -1, 2, 40},
                      {kPush, 475, 410, 145, 40, "OK", help::kDriverOk},
                      {kPush, 475, 364, 145, 36, "Print", help::kPrint},
                      {kText, 475, 80, 145, 26, "", -1, 2, 16},
                      {kText, 475, 112, 145, 200, "", -1, 0, 17},
                      {kPush, 475, 320, 145, 36, "Play again", help::kPlayVideo}};
    } else {
        // Coordinates here are 640 x 480 ones: WriteLayout scales them by 1.25.
        // The title spans the room between the portrait button and the name, in two lines.
        l.controls = {{kPush, 254, 400, 120, 40, "Back", help::kBack},
                      {kPush, 102, 3, 136, 78, "Next driver"},
                      {kText, 240, 16, 236, 60, "", -1, 2, 20},
                      {kPush, 480, 400, 136, 40, "OK", help::kDriverOk},
                      {kPush, 480, 358, 136, 35, "Print", help::kPrint},
                      {kText, 480, 80, 136, 24, "", -1, 2, 16},
                      {kText, 480, 110, 136, 200, "", -1, 0, 15},
                      {kPush, 480, 316, 136, 35, "Play again", help::kPlayVideo}};
    }
    return l;
}

Layout WorkshopLayout(const Mode& m) {
    Layout l{6, m.index ? 37300 : 31000, "", 0, 0, 0, {}};
    l.controls = {{kPush, 150, 410, 120, 40, "Back", help::kBack},
                  {kText, 150, 18, 340, 32, "", -1, 2, 40},
                  {kPush, 485, 90, 130, 40, "Next car", help::kNextCar},
                  {kPush, 485, 140, 130, 40, "Next skin", help::kNextSkin},
                  {kPush, 485, 190, 130, 40, "Next tyres", help::kNextTyres},
                  {kPush, 485, 410, 130, 40, "Done", help::kDone},
                  {kPush, 485, 310, 130, 40, "Random", help::kRandom},
                  {kPush, 485, 360, 130, 40, "Print", help::kPrint}};
    (void)m;
    return l;
}

// ---- driver information and workshop pictures -------------------------------------------------

void WriteDriverInfo(Writer& w) {
    // The frame round the 240 x 320 video, its window 10 pixels in.
    Pic frame(260, 340, kKey);
    frame.Card(0, 0, 260, 340, kFrameGold, 14);
    frame.Fill(10, 10, 240, 320, kKey);
    w.Add(32069, "interface\\drivers\\video_frame", frame);
    for (const Mode& m : kModes) {
        const Control portrait =
            m.index ? Control{kPush, 0, 0, S(m, 136), S(m, 78), ""} : Control{kPush, 0, 0, 150, 100, ""};
        const int bw = portrait.w, bh = portrait.h;
        const std::string n = ModeName(m);
        for (int c = 0; c < 13; ++c) {
            const Rgb faces[4] = {kColour[c], Mix(kColour[c], Rgb{255, 120, 40}, 0.6f),
                                  Mix(kColour[c], Rgb{255, 255, 255}, 0.5f),
                                  Mix(kColour[c], Rgb{90, 90, 90}, 0.7f)};
            for (int l = 0; l < 4; ++l) {
                Pic b(bw, bh, kKey);
                b.Card(0, 0, bw, bh, faces[l], 10);
                Face(b, bh * 0.45f, bh * 0.5f, bh * 0.32f, c);
                b.Text(w.FontsOf(m).small, int(bh * 0.85f), 0, bw - int(bh * 0.85f), bh,
                       l == 3 ? kNames[c] : "Next >", Ink(faces[l]));
                const int id = l == 3 ? (m.index ? 32048 : 32148) + c : (m.index ? 32009 : 32109) + 3 * c + l;
                w.Add(id,
                      "interface\\drivers\\portrait_button_" + n + "_" + std::to_string(c) + "_" +
                          std::to_string(l),
                      b);
            }
        }
        Pic off(m.index ? 170 : 145, m.index ? 44 : 36, kKey);
        off.Card(0, 0, off.W(), off.H(), Rgb{110, 110, 115}, 8);
        off.Text(w.FontsOf(m).small, 0, 0, off.W(), off.H(), "No printer", Rgb{200, 200, 200});
        w.Add(m.index ? 32008 : 32108, "interface\\drivers\\print_off_" + n, off);
    }
}

void WriteWorkshop(Writer& w) {
    for (const Mode& m : kModes) {
        const std::string n = ModeName(m);
        Fonts& f = w.FontsOf(m);
        const int bw = S(m, 130), bh = S(m, 40);
        auto looks = [&](int base, int i, const std::string& label, Rgb face, const std::string& name) {
            const Rgb faces[3] = {face, Mix(face, Rgb{255, 120, 40}, 0.6f),
                                  Mix(face, Rgb{255, 255, 255}, 0.5f)};
            for (int l = 0; l < 3; ++l) {
                Pic b(bw, bh, kKey);
                b.Card(0, 0, bw, bh, faces[l], S(m, 8));
                b.Text(f.small, 0, 0, bw, bh, label, Ink(faces[l]));
                w.Add(base + 3 * i + l,
                      "interface\\workshop\\" + name + "_" + n + "_" + std::to_string(i) + "_" +
                          std::to_string(l),
                      b);
            }
        };
        for (int k = 0; k < 13; ++k)
            looks(m.index ? 37350 : 31050, k, kCarNames[k], Rgb{255, 210, 80}, "car");
        for (int s = 0; s < 13; ++s) looks(m.index ? 37400 : 31100, s, kSkinNames[s], kSkin[s], "skin");
        const Rgb tyreFace[3] = {{190, 190, 200}, {245, 245, 245}, {170, 210, 240}};
        for (int t = 0; t < 3; ++t) looks(m.index ? 37390 : 31090, t, kTyreNames[t], tyreFace[t], "tyre");

        // Power bars: the always-shown part at the left (22 or 28 pixels), the rest by value.
        const int barW = S(m, 56), barH = S(m, 24);
        const char* labels[2] = {"S", "G"};
        for (int b = 0; b < 2; ++b) {
            Pic bar(barW, barH, kKey), empty(barW, barH, kKey);
            for (int x = 0; x < barW; ++x)
                for (int y = 0; y < barH; ++y) {
                    bar.Set(x, y,
                            Mix(b ? Rgb{60, 200, 90} : Rgb{240, 70, 50}, Rgb{255, 240, 80}, float(x) / barW));
                    empty.Set(x, y, Rgb{40, 40, 50});
                }
            bar.Text(f.small, 0, 0, S(m, 20), barH, labels[b], Rgb{255, 255, 255});
            empty.Text(f.small, 0, 0, S(m, 20), barH, labels[b], Rgb{200, 200, 200});
            w.Add((m.index ? 37311 : 31011) + b, "interface\\workshop\\bar_" + n + "_" + std::to_string(b),
                  bar);
            w.Add((m.index ? 37314 : 31014) + b,
                  "interface\\workshop\\bar_empty_" + n + "_" + std::to_string(b), empty);
        }
        Pic off(bw, bh, kKey);
        off.Card(0, 0, bw, bh, Rgb{110, 110, 115}, S(m, 8));
        off.Text(f.small, 0, 0, bw, bh, "No printer", Rgb{200, 200, 200});
        w.Add(m.index ? 37316 : 31016, "interface\\workshop\\print_off_" + n, off);
    }
}

bool WriteDrivers(ContentSet& set) {
    bool ok = true;
    {
        Writer w(set, kLetteringFont);
        WriteBackgrounds(w);
        WriteCharacters(w);
        WritePods(w);
        WriteDriverInfo(w);
        WriteWorkshop(w);
        for (const Mode& m : kModes)
            for (const Layout& l : {PreRaceLayout(m), DriverInfoLayout(m), WorkshopLayout(m)})
                ok = WriteLayout(w, m, l) && ok;
    }
    return ok;
}

FamilyRegistrar g_family(46, "drivers", WriteDrivers);

}  // namespace
}  // namespace mkcontent
