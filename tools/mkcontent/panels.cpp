// The slide-out panels of the front end, for both screen modes (640 x 480 and 800 x 600): one
// data file per panel and mode (file type 40) with the panel's picture, open and closed
// positions and control list, the pictures of its controls, and the message box texts. Every
// panel is a full-screen picture, keyed magenta outside its menu card, sliding in from the left;
// the message box is a centred card, the race display a strip along the top. The controls of a
// panel sit in a grid of separate cells inside the card, so that no two overlap and every one
// lies inside the area the pointer can reach and outside the help panel's corner. Buttons are
// keyed frames: their labels are drawn in the card under them, so that the four looks of a size
// are shared by every button of that size.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "ControlHelp.h"
#include "DataValues.h"
#include "Family.h"
#include "Images.h"
#include "assets/DataDictionary.h"
#include "platform/text.h"
#include "ui/MenuLayout.h"

namespace mkcontent {
namespace {

constexpr int kTypePanel = 40;
constexpr Rgb kKey{255, 0, 255};
// Pictures of the panel family: 43000 + 2 x index + mode for the panel pictures, button looks and
// slider pieces from 43100 on.
constexpr int kCanvass = 43000;
constexpr int kControlPictures = 43100;
constexpr int kMessageBoxPanel = 16;

// clang-format off
DataIdRegistrar g_ids({
    VectorId(99, "slider values", 0, 100, 50, "minimum, maximum, value; element = slider number"),
    IntId(100, "panel pictures", 0, "picture ids of the panel, ending at 0"),
    VectorId(101, "panel open position", 0, 0, 0),
    VectorId(102, "panel closed position", 0, 0, 0),
    IntId(103, "control count", 0),
    IntId(105, "control kind", -1, "0 push, 1 toggle, 2 field, 3 meter, 4 text, 5 slider, 6 dummy"),
    IntId(106, "control x", 0), IntId(107, "control y", 0),
    IntId(108, "control active picture", 0), IntId(109, "control normal picture", 0),
    IntId(110, "control pressed picture", 0), IntId(111, "control hover picture", 0),
    IntId(112, "control width", 0), IntId(113, "control height", 0),
    IntId(114, "hot zone left", 0), IntId(115, "hot zone top", 0),
    IntId(116, "hot zone right", 0), IntId(117, "hot zone bottom", 0),
    IntId(118, "press time", 1), IntId(119, "caret on", 0), IntId(120, "font style", 0),
    IntId(121, "field length", 0), IntId(122, "text colour", 0xFFFFFF), IntId(123, "text background", 0),
    IntId(125, "focused text colour", 0xFFFFFF), IntId(126, "focused background", 0),
    IntId(127, "control normal x", -1), IntId(128, "control normal y", -1),
    IntId(129, "meter pictures", 0),
    IntId(130, "part open x", 0), IntId(131, "part open y", 0), IntId(132, "part closed x", 0),
    IntId(133, "part closed y", 0), IntId(134, "part width", 0), IntId(135, "part height", 0),
    IntId(136, "meter first picture", 0), IntId(137, "wrap length", 40), IntId(138, "text id", -1),
    IntId(139, "help speech", -1), IntId(384, "panel speech", -1),
});
FileTypeRegistrar g_type(kTypePanel, "slide-out layout",
                         {99, 100, 101, 102, 103, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115,
                          116, 117, 118, 119, 120, 121, 122, 123, 125, 126, 127, 128, 129, 130, 131, 132,
                          133, 134, 135, 136, 137, 138, 139, 384});

// clang-format on
enum Kind { kPush = 0, kToggle = 1, kField = 2, kMeter = 3, kText = 4, kSlider = 5, kNone = 9 };

struct ControlDef {
    int kind;
    const char* label;
    int help = -1;  // the line the guide speaks while the pointer rests on it (ControlHelp.h)
    // The label stands in the card left of the control rather than under it: sliders, and buttons
    // whose pictures carry words of their own (the options' device buttons).
    bool side = false;
    // Words in the card left of a button that keeps its own label: what a group of buttons sets
    // (the first of the group says it, the others stand as far in, with "").
    const char* caption = nullptr;
};

enum class Shape { Full, Box, Strip, Black, Logo, Column };

struct PanelDef {
    int index;
    const char* title;
    Rgb tag;  // the card's own colour: a pixel probe tells the panels apart
    Shape shape;
    int mode0, mode1;
    std::vector<ControlDef> controls;
    // The cell of each control, top to bottom (empty: control i in cell i): a screen whose control
    // ids the game fixes may still show its buttons in the order a player reads them.
    std::vector<int> cellOf = {};
};

// clang-format off
const std::vector<PanelDef>& Panels() {
    static const std::vector<PanelDef> panels = {
        // Panels 0, 1 and 2 (the track editor's): editor.cpp.
        {3, "", {40, 40, 60}, Shape::Strip, 39500, 39600, {}},
        {4, "Paused", {200, 90, 60}, Shape::Box, 34860, 34840,
         {{kPush, "Restart", help::kRestart}, {kPush, "Leave", help::kLeaveRace},
          {kPush, "Continue", help::kContinue}}},
        // Control 0 is no control: nothing fills a text there, and an empty band under the title
        // would look like something missing.
        {5, "Race over", {60, 120, 190}, Shape::Box, 39751, 39701,
         {{kNone, ""}, {kPush, "Race again", help::kRaceAgain}, {kPush, "Leave", help::kLeaveRace},
          {kPush, "Print", help::kPrint}}},
        {7, "Skarvel", {240, 170, 40}, Shape::Full, 34600, 34500,
         {{kPush, "Play", help::kPlay}, {kPush, "Track editor", help::kTrackEditor},
          {kPush, "Options", help::kOptions}, {kPush, "Quit", help::kQuit}}},
        // Quick race (control 4) is one more way to race: it stands with the others, Back last.
        {8, "Play", {230, 110, 50}, Shape::Full, 34750, 34700,
         {{kPush, "Single race", help::kSingleRace}, {kPush, "Multiplayer", help::kMultiplayer},
          {kPush, "Campaign", help::kCampaign}, {kPush, "Back", help::kBack},
          {kPush, "Quick race", help::kQuickRace}},
         {0, 1, 2, 4, 3}},
        // Panels 6, 9 and 10 (workshop, pre-race pods, driver information): drivers.cpp.
        // Panel 11 (track files): trackfile.cpp.
        // Back stands last, as on the play menu.
        {12, "Multiplayer", {200, 80, 120}, Shape::Full, 32400, 32450,
         {{kPush, "Back", help::kBack}, {kPush, "2 players", help::kPlayers[0]},
          {kPush, "3 players", help::kPlayers[1]}, {kPush, "4 players", help::kPlayers[2]}},
         {3, 0, 1, 2}},
        // Panels 13 and 14 (world map, lap of honour): campaign.cpp.
        {15, "Options", {100, 110, 210}, Shape::Full, 24540, 24040,
         {{kPush, "Back", help::kBack}, {kSlider, "Sound", help::kSoundVolume, true},
          {kSlider, "Music", help::kMusicVolume, true}, {kToggle, "Low", help::kEffects[0], false, "Effects"},
          {kToggle, "Medium", help::kEffects[1], false, ""}, {kToggle, "High", help::kEffects[2], false, ""},
          {kToggle, "640 x 480", help::kScreen640}, {kToggle, "800 x 600", help::kScreen800},
          {kPush, "P1", help::kDevice, true}, {kPush, "P2", help::kDevice, true},
          {kPush, "P3", help::kDevice, true}, {kPush, "P4", help::kDevice, true}}},
        // The box's two texts stand above its buttons, so that the whole message is read before
        // its answers. Its buttons say nothing of their own: the box's texts ask, they answer
        // (and a notice's one button only closes it).
        {16, "", {250, 235, 200}, Shape::Box, 39750, 39700,
         {{kText, ""}, {kPush, "Yes"}, {kPush, "No"}, {kText, ""}},
         {0, 2, 3, 1}},
        {17, "", {0, 0, 0}, Shape::Black, 39870, 39871, {}},
        {18, "", {250, 200, 60}, Shape::Logo, 39874, 39875, {}},
    };
    return panels;
    // clang-format on
}

// The menus' cards: a deeper rim and a brighter top than the other screens' cards.
constexpr float kCardEdge = 0.7f, kCardTop = 0.35f;

struct Rect {
    int x, y, w, h;
};

struct Mode {
    int index;  // 0: 640 x 480, 1: 800 x 600
    int w, h;
    float s;             // scale against 640 x 480
    int reachX, reachY;  // the window keeps the pointer at or left of / above these
    Rect help;           // the help panel's corner
};

const Mode kModes[2] = {
    {0, 640, 480, 1.0f, 620, 460, {0, 350, 130, 130}},
    {1, 800, 600, 1.25f, 770, 570, {0, 466, 134, 134}},
};

int S(const Mode& m, int v) { return static_cast<int>(std::lround(v * m.s)); }

bool Overlap(const Rect& a, const Rect& b) {
    return a.x <= b.x + b.w && b.x <= a.x + a.w && a.y <= b.y + b.h && b.y <= a.y + a.h;
}

// The card of a panel, in picture coordinates, and where the picture opens on the screen.
struct Layout {
    int pictureW, pictureH;
    Rect card;
    int openX, openY, closedX, closedY;
};

Layout LayoutOf(const PanelDef& p, const Mode& m) {
    switch (p.shape) {
    case Shape::Box: {
        // Centred boxes; the race options and race end boxes sit below the race display strip.
        const int w = S(m, 320), h = S(m, p.controls.size() > 2 ? 200 : 160);
        const int x = (m.w - w) / 2, y = std::max(S(m, 100), (m.h - h) / 2);
        return {w, h, {0, 0, w, h}, x, y, -w - x, y};
    }
    case Shape::Column:
        return {m.w, m.h, {m.w - S(m, 150), S(m, 20), S(m, 130), m.h - S(m, 150)}, 0, 0, m.w, 0};
    case Shape::Strip: return {m.w, m.h, {0, 0, m.w, S(m, 60)}, 0, 0, 0, -m.h};
    case Shape::Black:
    case Shape::Logo:
        // The start-up's videos and logo cover the whole screen from their first update: a panel
        // sliding in from the left would show the empty 3D view behind it for the twenty
        // updates of the slide. Closed where they open, they stand still while they "slide".
        return {m.w, m.h, {0, 0, m.w, m.h}, 0, 0, 0, 0};
    default: {
        // Below the first screen's title, which stays at the top until the screens replace it.
        const menulayout::SRect card = menulayout::MenuCard(m.w, m.h);
        return {m.w, m.h, {card.x, card.y, card.w, card.h}, 0, 0, -m.w, 0};
    }
    }
}

// One cell per control in a grid inside the card, below its title; an index without a control
// (kind 9) takes no cell.
std::vector<Rect> Cells(const PanelDef& p, const Layout& l, const Mode& m) {
    std::vector<Rect> cells;
    const int n = static_cast<int>(std::count_if(p.controls.begin(), p.controls.end(),
                                                 [](const ControlDef& c) { return c.kind != kNone; }));
    if (n == 0) return std::vector<Rect>(p.controls.size());
    const menulayout::SRect area =
        menulayout::ControlArea({l.card.x, l.card.y, l.card.w, l.card.h}, p.title[0] != 0, m.w);
    for (size_t i = 0, shown = 0; i < p.controls.size(); ++i) {
        if (p.controls[i].kind == kNone) {
            cells.push_back({0, 0, 0, 0});
            continue;
        }
        const int cell = p.cellOf.empty() ? static_cast<int>(shown) : p.cellOf[i];
        ++shown;
        const menulayout::SRect c = menulayout::GridCell(area, n, cell, m.w);
        cells.push_back({c.x, c.y, c.w, c.h});
    }
    return cells;
}

// Button looks of one size: a frame, keyed inside, so that the card's label shows through.
struct Looks {
    int active, normal, pressed, hover;
};

class ControlPictures {
public:
    explicit ControlPictures(ContentSet& set) : m_set(set) {}

    Looks Button(int w, int h) {
        auto it = m_buttons.find({w, h});
        if (it != m_buttons.end()) return it->second;
        Looks l{};
        const Rgb colours[4] = {{255, 230, 90}, {150, 150, 160}, {255, 120, 40}, {120, 230, 255}};
        int* ids[4] = {&l.active, &l.normal, &l.pressed, &l.hover};
        const char* names[4] = {"active", "normal", "pressed", "hover"};
        for (int k = 0; k < 4; ++k) {
            Canvas p(w, h, kKey);
            const int t = k == 2 ? 4 : 3;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (x < t || y < t || x >= w - t || y >= h - t) p.Set(x, y, colours[k]);
            *ids[k] =
                Add(p, std::string("button_") + std::to_string(w) + "x" + std::to_string(h) + "_" + names[k]);
        }
        m_buttons[{w, h}] = l;
        return l;
    }

    // A track of the cell's width and a knob 16 (20) pixels wide; the knob under the pointer is lit.
    void Slider(int w, int h, int knobW, int& track, int& knob, int& hover) {
        auto it = m_sliders.find({w, h});
        if (it != m_sliders.end()) {
            track = it->second[0];
            knob = it->second[1];
            hover = it->second[2];
            return;
        }
        Canvas t(w, h, kKey);
        for (int x = 0; x < w; ++x)
            for (int y = h / 2 - 3; y <= h / 2 + 3; ++y) t.Set(x, y, Rgb{40, 40, 70});
        track = Add(t, "slider_track_" + std::to_string(w) + "x" + std::to_string(h));
        Canvas k(knobW, h, Rgb{230, 230, 240});
        Canvas kh(knobW, h, Rgb{255, 240, 120});
        knob = Add(k, "slider_knob_" + std::to_string(w) + "x" + std::to_string(h));
        hover = Add(kh, "slider_knob_lit_" + std::to_string(w) + "x" + std::to_string(h));
        m_sliders[{w, h}] = {track, knob, hover};
    }

    // Button looks that carry their label: the card's own pixels under the button (so that the
    // look matches the card it stands on), the frame of each state, and the label. The card
    // itself stays blank there, so that a button taken off its panel leaves nothing behind.
    // With `firstId` the four looks take that id and the three after it (active, normal, pressed,
    // hover), for looks the game asks for by id.
    Looks Labelled(const Canvas& card, const Rect& r, const std::string& label, Rgb ink, pf::text::Font* font,
                   const std::string& name, int firstId = 0) {
        Looks l{};
        const Rgb colours[4] = {{255, 230, 90}, {150, 150, 160}, {255, 120, 40}, {120, 230, 255}};
        int* ids[4] = {&l.active, &l.normal, &l.pressed, &l.hover};
        const char* names[4] = {"active", "normal", "pressed", "hover"};
        for (int k = 0; k < 4; ++k) {
            Canvas p(r.w, r.h, kKey);
            const int t = k == 2 ? 4 : 3;
            for (int y = 0; y < r.h; ++y)
                for (int x = 0; x < r.w; ++x)
                    p.Set(x, y,
                          x < t || y < t || x >= r.w - t || y >= r.h - t ? colours[k]
                                                                         : card.Get(r.x + x, r.y + y));
            p.Text(font, 0, 0, r.w, r.h, label, ink,
                   pf::text::kCenter | pf::text::kVCenter | pf::text::kSingleLine);
            if (firstId) {
                *ids[k] = firstId + k;
                m_set.AddAsset(*ids[k], "interface\\panels\\" + name + "_" + names[k] + ".tga", p.Tga());
            } else {
                *ids[k] = Add(p, name + "_" + names[k]);
            }
        }
        return l;
    }

private:
    int Add(const Canvas& p, const std::string& name) {
        const int id = m_next++;
        m_set.AddAsset(id, "interface\\panels\\" + name + ".tga", p.Tga());
        return id;
    }
    ContentSet& m_set;
    int m_next = kControlPictures;
    std::map<std::pair<int, int>, Looks> m_buttons;
    std::map<std::pair<int, int>, std::array<int, 3>> m_sliders;
};

// The options panel's device buttons show the device a player uses (0 the mouse, 1 to 3 the
// keyboard's key sets, 4 on the joysticks), in the buttons' own size; markers framed over a
// button show two players on one device or the pointer over it.
void WriteDevicePictures(ContentSet& set, const Rect& cell, const Mode& m, pf::text::Font* font) {
    const int base = m.index == 0 ? 24545 : 24045;
    const char* modeName = m.index == 0 ? "640" : "800";
    auto add = [&](int id, const Canvas& pic, const std::string& name) {
        set.AddAsset(id, std::string("interface\\options\\") + name + "_" + modeName + ".tga", pic.Tga());
    };
    auto button = [&](const std::string& label, Rgb face) {
        Canvas pic(cell.w, cell.h, kKey);
        pic.Card(0, 0, cell.w, cell.h, face, S(m, 6), kCardEdge, kCardTop);
        pic.Text(font, 0, 0, cell.w, cell.h, label, Rgb{255, 255, 255},
                 pf::text::kCenter | pf::text::kVCenter | pf::text::kSingleLine);
        return pic;
    };
    add(base, button("No device", Rgb{110, 110, 120}), "device_none");
    // Six device values have pictures (the press pictures of more would take the markers' ids).
    for (int d = 0; d < 6; ++d) {
        const std::string label = d == 0  ? "Mouse"
                                  : d < 4 ? "Keys " + std::to_string(d)
                                          : "Pad " + std::to_string(d - 3);
        add(base + 2 + d, button(label, Rgb{50, 90, 170}), "device" + std::to_string(d));
        add(base + 12 + d, button(label, Rgb{240, 140, 40}), "device" + std::to_string(d) + "_pressed");
    }
    auto frame = [&](Rgb colour, int thickness) {
        Canvas pic(cell.w, cell.h, kKey);
        for (int y = 0; y < cell.h; ++y)
            for (int x = 0; x < cell.w; ++x)
                if (x < thickness || y < thickness || x >= cell.w - thickness || y >= cell.h - thickness)
                    pic.Set(x, y, colour);
        return pic;
    };
    add(base + 1, frame(Rgb{230, 30, 30}, 3), "marker_conflict");
    add(base + 19, frame(Rgb{255, 90, 40}, 5), "marker_conflict_over");
    add(base + 18, frame(Rgb{120, 230, 255}, 3), "marker_over");
}

// The help panel's button (normal, pressed, lit) and the frame around the presenter, whose
// yellow window lets the video through.
void WriteHelpPictures(ContentSet& set, const Mode& m, pf::text::Font* font) {
    const int base = m.index == 0 ? 34000 : 35000;
    const char* modeName = m.index == 0 ? "640" : "800";
    const int side = S(m, 36);
    const Rgb faces[3] = {{40, 90, 200}, {240, 140, 40}, {90, 170, 255}};
    const char* names[3] = {"normal", "pressed", "lit"};
    for (int k = 0; k < 3; ++k) {
        Canvas pic(side, side, kKey);
        pic.Card(0, 0, side, side, faces[k], side / 2, kCardEdge, kCardTop);
        pic.Text(font, 0, 0, side, side, "?", Rgb{255, 255, 255},
                 pf::text::kCenter | pf::text::kVCenter | pf::text::kSingleLine);
        set.AddAsset(base + 3 + k,
                     std::string("interface\\help\\button_") + names[k] + "_" + modeName + ".tga", pic.Tga());
    }
    // The panel shows the frame's top 57 rows (the last 7 are cut off): the lower edge sits above.
    Canvas frame(64, 64, Rgb{255, 255, 0});
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if (x < 3 || y < 3 || x >= 61 || y >= 54) frame.Set(x, y, Rgb{30, 40, 90});
    set.AddAsset(base + 10, std::string("interface\\help\\frame_") + modeName + ".tga", frame.Tga());
}

bool WritePanel(ContentSet& set, ControlPictures& looks, const PanelDef& p, const Mode& m,
                pf::text::Font* titleFont, pf::text::Font* labelFont) {
    const Layout l = LayoutOf(p, m);
    const Rgb back = p.shape == Shape::Black ? Rgb{0, 0, 0} : kKey;
    Canvas pic(l.pictureW, l.pictureH, back);
    if (p.shape == Shape::Logo) {
        pic = Canvas(l.pictureW, l.pictureH, Rgb{20, 24, 60});
        pic.Card(m.w / 2 - S(m, 200), m.h / 2 - S(m, 70), S(m, 400), S(m, 140), p.tag, S(m, 20), kCardEdge,
                 kCardTop);
        pic.Text(titleFont, 0, m.h / 2 - S(m, 70), m.w, S(m, 140), "SKARVEL", Rgb{255, 255, 240},
                 pf::text::kCenter | pf::text::kVCenter | pf::text::kSingleLine);
    } else if (p.shape != Shape::Black) {
        pic.Card(l.card.x, l.card.y, l.card.w, l.card.h, p.tag, p.shape == Shape::Strip ? 2 : S(m, 14),
                 kCardEdge, kCardTop);
        if (p.title[0])
            pic.Text(titleFont, l.card.x, l.card.y + S(m, 6), l.card.w, S(m, 36), p.title, Rgb{255, 255, 255},
                     pf::text::kCenter | pf::text::kVCenter | pf::text::kSingleLine);
    }

    // Light cards (the message box) take dark writing.
    const bool light = (p.tag.r * 3 + p.tag.g * 6 + p.tag.b) / 10 > 180;
    const Rgb ink = light ? Rgb{50, 40, 70} : Rgb{255, 255, 255};
    DataFileBuilder f(kTypePanel);
    CDataFile& d = f.File();
    const int picture = kCanvass + 2 * p.index + m.index;
    f.Ints(100, {picture, 0});
    d.SetVector(101, float(l.openX), float(l.openY), 0);
    d.SetVector(102, float(l.closedX), float(l.closedY), 0);
    std::vector<Rect> cells = Cells(p, l, m);
    // Side labels: one width for the controls of a kind, so that they line up.
    std::map<int, int> sideW;
    auto sideText = [](const ControlDef& c) { return c.side ? c.label : c.caption; };
    for (const ControlDef& c : p.controls)
        if (sideText(c))
            sideW[c.kind] =
                std::max(sideW[c.kind], pf::text::MeasureText(labelFont, sideText(c)).width + S(m, 10));
    for (size_t i = 0; i < p.controls.size(); ++i) {
        const ControlDef& c = p.controls[i];
        if (!sideText(c)) continue;
        Rect& r = cells[i];
        const int w = sideW[c.kind];
        pic.Text(labelFont, r.x + S(m, 2), r.y, w, r.h, sideText(c), ink,
                 pf::text::kVCenter | pf::text::kSingleLine);
        r.x += w;
        r.w -= w;
    }
    f.Ints(103, {static_cast<int32_t>(p.controls.size())});
    PanelControls table;
    std::vector<int32_t> text, back2, wrap;
    int sliders = 0;
    std::vector<Rect> clickable;
    for (size_t i = 0; i < p.controls.size(); ++i) {
        const ControlDef& c = p.controls[i];
        const Rect& r = cells[i];
        int a = 0, n = 0, pr = 0, h = 0;
        if (p.index == kMessageBoxPanel && c.kind == kPush) {
            // The message box's buttons carry their labels: a notice takes its second button
            // off the box, and its label must go with it.
            const Looks lk =
                looks.Labelled(pic, r, c.label, ink, labelFont,
                               "msgbox_" + std::string(c.label) + "_" + (m.index == 0 ? "640" : "800"));
            a = lk.active;
            n = lk.normal;
            pr = lk.pressed;
            h = lk.hover;
            // A notice's one button reads "OK" (as the other screens' confirming buttons do): it
            // answers nothing, it closes the box. Same place and size as "Yes".
            if (i == 1)
                looks.Labelled(pic, r, "OK", ink, labelFont,
                               std::string("msgbox_OK_") + (m.index == 0 ? "640" : "800"),
                               m.index == 0 ? 39753 : 39703);
        } else if (c.kind == kPush || c.kind == kToggle) {
            const Looks lk = looks.Button(r.w, r.h);
            a = lk.active;
            n = lk.normal;
            pr = lk.pressed;
            h = lk.hover;
            // The label lives in the card, inside the keyed frame.
            if (!c.side)
                pic.Text(labelFont, r.x, r.y, r.w, r.h, c.label, ink,
                         pf::text::kCenter | pf::text::kVCenter | pf::text::kSingleLine);
        } else if (c.kind == kSlider) {
            looks.Slider(r.w, r.h, S(m, 16), a, pr, h);
            d.SetVector(99, 0, 100, 50, sliders++);
        } else if (c.kind == kText || c.kind == kField) {
            // Text boxes show their text on the card's own colour.
            const Rgb face = pic.Get(r.x + r.w / 2, r.y + r.h / 2);
            back2.resize(i + 1, 0);
            back2[i] = face.r | (face.g << 8) | (face.b << 16);
        }
        const int picked[4] = {a, n, pr, h};
        table.Add(c.kind, r.x, r.y, r.w, r.h, picked, c.help);
        if (c.kind == kPush || c.kind == kToggle || c.kind == kSlider || c.kind == kField ||
            c.kind == kText) {
            // Inside the reachable area, outside the help corner, apart from every other one.
            const Rect screen{r.x + l.openX, r.y + l.openY, r.w, r.h};
            if (screen.x < 0 || screen.y < 0 || screen.x + screen.w > m.reachX ||
                screen.y + screen.h > m.reachY || Overlap(screen, m.help)) {
                std::fprintf(stderr, "mkcontent: panel %d control %zu lies outside the reachable screen\n",
                             p.index, i);
                return false;
            }
            for (const Rect& o : clickable)
                if (Overlap(o, screen)) {
                    std::fprintf(stderr, "mkcontent: panel %d control %zu overlaps another\n", p.index, i);
                    return false;
                }
            clickable.push_back(screen);
        }
    }
    if (!table.kinds.empty()) {
        table.WriteTo(f);
        back2.resize(table.kinds.size(), 0);
        f.Ints(123, back2);
        f.Ints(122, std::vector<int32_t>(table.kinds.size(), ink.r | (ink.g << 8) | (ink.b << 16)));
        // Font style 0 is the small font of either mode (14 pixels high at 640 x 480, 18 at
        // 800 x 600): the writing keeps its size against the panel in both modes.
        f.Ints(120, std::vector<int32_t>(table.kinds.size(), 0));
        f.Ints(137, std::vector<int32_t>(table.kinds.size(), 36));
    }
    if (p.index == 7) f.Ints(384, {57110});  // the greeting, when the main menu has slid in
    if (p.index == 5) {
        // The race-end panel's print button without a printer: one look of the button's size.
        const Rect& r = cells[3];
        Canvas off(r.w, r.h, kKey);
        off.Card(0, 0, r.w, r.h, Rgb{110, 110, 115}, S(m, 6), kCardEdge, kCardTop);
        off.Text(labelFont, 0, 0, r.w, r.h, "No printer", Rgb{200, 200, 200},
                 pf::text::kCenter | pf::text::kVCenter | pf::text::kSingleLine);
        set.AddAsset(
            m.index == 0 ? 39752 : 39702,
            std::string("interface\\panels\\panel5_print_off_") + (m.index == 0 ? "640" : "800") + ".tga",
            off.Tga());
    }
    if (p.index == 15) WriteDevicePictures(set, cells[8], m, labelFont);

    const char* modeName = m.index == 0 ? "640" : "800";
    set.AddAsset(picture, "interface\\panels\\panel" + std::to_string(p.index) + "_" + modeName + ".tga",
                 pic.Tga());
    set.AddAsset(m.index == 0 ? p.mode0 : p.mode1,
                 "interface\\panels\\panel" + std::to_string(p.index) + "_" + modeName + ".zdf", f.Bytes());
    return true;
}

bool WritePanels(ContentSet& set) {
    bool ok = true;
    ControlPictures looks(set);
    for (const Mode& m : kModes) {
        pf::text::Font* title = pf::text::CreateFont(kLetteringFont, S(m, 28), 700);
        pf::text::Font* label = pf::text::CreateFont(kLetteringFont, S(m, 16), 700);
        for (const PanelDef& p : Panels()) ok = WritePanel(set, looks, p, m, title, label) && ok;
        WriteHelpPictures(set, m, title);
        pf::text::DeleteFont(title);
        pf::text::DeleteFont(label);
    }
    // The quit question of the main menu's message box.
    // The box shows its second text on top and its first below: the question goes second.
    const std::string note = "Your progress is kept.";
    const std::string question = "Do you really want to leave Skarvel?";
    set.AddAsset(7703, "text\\quit_note.txt", std::vector<uint8_t>(note.begin(), note.end()));
    set.AddAsset(7702, "text\\quit_question.txt", std::vector<uint8_t>(question.begin(), question.end()));
    // The options screen's questions and notices: the second text (on top) says what happens, the
    // first (below) what to do about it.
    const std::pair<int, const char*> texts[] = {
        {7909, "Change to this screen resolution? Skarvel starts again to do it."},
        {7910, "Your options are kept."},
        {7911, "The display could not show the chosen resolution."},
        {7912, "Skarvel runs at 640 x 480 instead."},
        {7913, "Two players share one device."},
        {7914, "Give every player a device of their own before leaving."},
    };
    for (const auto& [id, text] : texts) {
        const std::string t = text;
        set.AddAsset(id, "text\\options_" + std::to_string(id) + ".txt",
                     std::vector<uint8_t>(t.begin(), t.end()));
    }
    return ok;
}

FamilyRegistrar g_family(45, "panels", WritePanels);

}  // namespace
}  // namespace mkcontent
