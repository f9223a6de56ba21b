// The track editor's content for both screen modes: the main panel beside the 3D view (group
// tabs, fifteen palette buttons, the tools, the track's name), the new-track and load/save
// panels, the page arrows, the selected and locked slot marks, the tab, theme and lighting looks,
// the cost meter's two bars and the editor's texts. The palette's item pictures are drawn from
// the pieces' meshes once those exist (palette.cpp).
#include <algorithm>
#include <string>
#include <vector>

#include "ControlHelp.h"
#include "DataValues.h"
#include "Family.h"
#include "Images.h"
#include "platform/text.h"

namespace mkcontent {
namespace {

constexpr int kTypePanel = 40;
constexpr Rgb kKey{255, 0, 255};

enum Kind { kPush = 0, kToggle = 1, kText = 4 };

struct Control {
    int kind;
    int x, y, w, h;
    std::string label;
    // The line the guide speaks while the pointer rests on it (ControlHelp.h); the palette slots
    // take their pieces' lines from the panel.
    int help = -1;
};

struct Mode {
    int index, w, h;
    int reachX, reachY, helpW, helpY;
    int cardX;
    int tabW, tabH, slotW, slotH, toolW, toolH;
    int meterX, meterY, meterW, meterH;
    int firstFree;
};

const Mode kModes[2] = {
    {0, 640, 480, 620, 460, 130, 350, 500, 36, 22, 36, 30, 55, 24, 480, 70, 12, 100, 46000},
    {1, 800, 600, 770, 570, 134, 466, 630, 42, 26, 42, 36, 64, 30, 605, 90, 14, 130, 46500},
};

const char* const kToolLabels[10] = {"Theme", "Light", "Erase", "New",   "View",
                                     "Files", "Print", "Zoom",  "Drive", "Exit"};
const int kToolIds[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 27};

// Controls 0 to 28 by index.
std::vector<Control> Controls(const Mode& m) {
    std::vector<Control> c(29);
    const int x0 = m.cardX + 4;
    int y = m.index ? 10 : 8;
    const char* tabs[3] = {"Road", "Fun", "Objects"};
    for (int t = 0; t < 3; ++t)
        c[9 + t] = {kPush, x0 + t * (m.tabW + 2), y, m.tabW, m.tabH, tabs[t], help::kPaletteGroups[t]};
    y += m.tabH + 4;
    for (int s = 0; s < 15; ++s)
        c[12 + s] = {kPush, x0 + (s % 3) * (m.slotW + 2), y + (s / 3) * (m.slotH + 2), m.slotW, m.slotH, ""};
    y += 5 * (m.slotH + 2) + 6;
    for (int t = 0; t < 10; ++t)
        c[kToolIds[t]] = {t == 2 ? kToggle : kPush,
                          x0 + (t % 2) * (m.toolW + 2),
                          y + (t / 2) * (m.toolH + 4),
                          m.toolW,
                          m.toolH,
                          kToolLabels[t],
                          help::kEditorTools[t]};
    y += 5 * (m.toolH + 4) + 4;
    c[28] = {kText, x0, y, 2 * m.toolW + 2, m.toolH, ""};
    return c;
}

class Writer {
public:
    Writer(ContentSet& set, const Mode& m, pf::text::Font* small, int smallSize)
        : m_set(set), m_mode(m), m_next(m.firstFree), m_small(small), m_smallSize(smallSize) {}
    void Add(int id, const std::string& name, const Picture& p) {
        m_set.AddAsset(id, "interface\\editor\\" + name + "_" + (m_mode.index ? "800" : "640") + ".tga",
                       p.Tga());
    }
    int AddFree(const std::string& name, const Picture& p) {
        const int id = m_next++;
        Add(id, name, p);
        return id;
    }
    Canvas Face(int w, int h, Rgb face, const std::string& label) const {
        Canvas b(w, h, kKey);
        b.Card(0, 0, w, h, face, m_mode.index ? 8 : 6);
        if (label.empty()) return b;
        // A label wider than its face ("Objects" on the narrow group tab) is lettered a size or
        // two smaller, so that it is read whole instead of cut off at both ends.
        pf::text::Font* font = m_small;
        pf::text::Font* smaller = nullptr;
        for (int size = m_smallSize - 1; size >= kSmallestSize && !Fits(font, label, w); --size) {
            if (smaller) pf::text::DeleteFont(smaller);
            font = smaller = pf::text::CreateFont(kLetteringFont, size, 700);
        }
        b.Text(font, 0, 0, w, h, label, Rgb{30, 30, 50});
        if (smaller) pf::text::DeleteFont(smaller);
        return b;
    }
    pf::text::Font* Small() const { return m_small; }

private:
    static constexpr int kSmallestSize = 7;
    // The label leaves a margin of four pixels on each side, clear of the card's rim.
    static bool Fits(pf::text::Font* font, const std::string& label, int w) {
        return !font || pf::text::MeasureText(font, label).width <= w - 8;
    }
    ContentSet& m_set;
    const Mode& m_mode;
    int m_next;
    pf::text::Font* m_small;
    int m_smallSize;
};

const Rgb kLooks[4] = {{255, 220, 90}, {150, 150, 160}, {255, 130, 50}, {140, 230, 255}};

bool WriteMainPanel(ContentSet& set, const Mode& m, Writer& w) {
    const std::vector<Control> controls = Controls(m);
    Canvas pic(m.w, m.h, kKey);
    const Control& name = controls[28];
    pic.Card(m.cardX - 2, 2, m.w - m.cardX, name.y + name.h + 8, Rgb{70, 150, 200}, 12);
    // The cost meter's frame, left of the card.
    pic.Card(m.meterX - 3, m.meterY - 3, m.meterW + 6, m.meterH + 6, Rgb{30, 30, 40}, 3);

    DataFileBuilder f(kTypePanel);
    CDataFile& d = f.File();
    PanelControls table;
    std::vector<int32_t> fonts, wraps, ink, back;
    ControlPlacement places(m.reachX, m.reachY, m.helpW, m.helpY);
    // Tool buttons carry their labels; palette slots and tabs get their pictures from the panel.
    for (size_t i = 0; i < controls.size(); ++i) {
        const Control& c = controls[i];
        int looks[4] = {0, 0, 0, 0};
        if (c.kind == kPush || c.kind == kToggle) {
            const bool slot = i >= 12 && i <= 26;
            for (int l = 0; l < 4; ++l) {
                Canvas face = slot ? Canvas(c.w, c.h, kKey) : w.Face(c.w, c.h, kLooks[l], c.label);
                if (slot) {
                    // A frame around the item's picture: the picture itself is the button's icon.
                    for (int x = 0; x < c.w; ++x) {
                        face.Set(x, 0, kLooks[l]);
                        face.Set(x, c.h - 1, kLooks[l]);
                    }
                    for (int y = 0; y < c.h; ++y) {
                        face.Set(0, y, kLooks[l]);
                        face.Set(c.w - 1, y, kLooks[l]);
                    }
                }
                looks[l] = w.AddFree("button" + std::to_string(i) + "_" + std::to_string(l), face);
            }
        }
        table.Add(c.kind, c.x, c.y, c.w, c.h, looks, c.help);
        fonts.push_back(0);
        wraps.push_back(30);
        ink.push_back(0xFFFFFF);
        back.push_back(0x503010);
        if (!places.Take(c.x, c.y, c.w, c.h, "editor control " + std::to_string(i))) return false;
    }
    const int picture = w.AddFree("panel0", pic);
    f.Ints(100, {picture, 0});
    d.SetVector(101, 0, 0, 0);
    d.SetVector(102, float(m.w), 0, 0);
    f.Ints(103, {int32_t(controls.size())});
    table.WriteTo(f);
    f.Ints(120, fonts);
    f.Ints(122, ink);
    f.Ints(123, back);
    f.Ints(125, ink);
    f.Ints(126, back);
    f.Ints(137, wraps);
    set.AddAsset(m.index ? 38200 : 38400,
                 std::string("interface\\panels\\panel0_") + (m.index ? "800" : "640") + ".zdf", f.Bytes());

    // Tabs (unselected, selected), the theme and lighting looks, the print button without a printer.
    const Control& tab = controls[9];
    const int tabIds[3][2][2] = {
        {{38403, 38419}, {38202, 38218}}, {{38417, 38433}, {38216, 38232}}, {{38409, 38425}, {38208, 38224}}};
    const char* tabLabels[3] = {"Road", "Fun", "Objects"};
    for (int g = 0; g < 3; ++g)
        for (int s = 0; s < 2; ++s)
            w.Add(tabIds[g][m.index][s], "tab" + std::to_string(g) + "_" + std::to_string(s),
                  w.Face(tab.w, tab.h, s ? Rgb{255, 255, 255} : Rgb{150, 150, 160}, tabLabels[g]));
    const Control& tool = controls[0];
    const char* themes[4] = {"Jungle", "Ice", "Desert", "City"};
    const int themeBase[2][3] = {{38404, 38436, 38420}, {38203, 38235, 38219}};
    for (int t = 0; t < 4; ++t)
        for (int l = 0; l < 3; ++l)
            w.Add(themeBase[m.index][l] + t, std::string("theme_") + themes[t] + std::to_string(l),
                  w.Face(tool.w, tool.h, kLooks[l == 0 ? 0 : 2], themes[t]));
    const int lightIds[2][2][3] = {{{38408, 38440, 38424}, {38412, 38444, 38428}},
                                   {{38207, 38239, 38223}, {38211, 38243, 38227}}};
    for (int on = 0; on < 2; ++on)
        for (int l = 0; l < 3; ++l)
            w.Add(lightIds[m.index][on][l],
                  std::string("light_") + (on == 0 ? "on" : "off") + std::to_string(l),
                  w.Face(tool.w, tool.h, kLooks[l == 0 ? 0 : 2], on == 0 ? "Light" : "Dark"));
    w.Add(m.index ? 38276 : 38451, "no_printer", w.Face(tool.w, tool.h, Rgb{120, 120, 120}, "No printer"));

    // Page arrows, the selected and locked slot marks.
    const Control& slot = controls[12];
    // The arrows and the locked mark are slot pictures like the palette's: a card two pixels
    // inside the slot's frame, on the slot pictures' keyed margin.
    auto onSlot = [&](Rgb face, const char* label) {
        return OnKeyedMargin(w.Face(slot.w - 4, slot.h - 4, face, label), SlotPictureMargin(m.index));
    };
    w.Add(m.index ? 38254 : 38454, "arrow_next", onSlot(Rgb{255, 255, 255}, ">>"));
    w.Add(m.index ? 38253 : 38453, "arrow_previous", onSlot(Rgb{255, 255, 255}, "<<"));
    Canvas selected(slot.w, slot.h, kKey);
    for (int k = 0; k < 3; ++k) {
        for (int x = k; x < slot.w - k; ++x) {
            selected.Set(x, k, Rgb{255, 60, 40});
            selected.Set(x, slot.h - 1 - k, Rgb{255, 60, 40});
        }
        for (int y = k; y < slot.h - k; ++y) {
            selected.Set(k, y, Rgb{255, 60, 40});
            selected.Set(slot.w - 1 - k, y, Rgb{255, 60, 40});
        }
    }
    w.Add(m.index ? 38261 : 38461, "slot_selected", selected);
    w.Add(m.index ? 38260 : 38460, "slot_locked", onSlot(Rgb{90, 90, 90}, "X"));

    // The cost meter: full (warm) and empty (dark) bars of the same size.
    Canvas full(m.meterW, m.meterH, Rgb{240, 120, 40}), empty(m.meterW, m.meterH, Rgb{50, 50, 60});
    for (int y = 0; y < m.meterH; y += 10)
        for (int x = 0; x < m.meterW; ++x) {
            full.Set(x, y, Rgb{255, 200, 80});
            empty.Set(x, y, Rgb{80, 80, 90});
        }
    w.Add(m.index ? 38249 : 38450, "meter_full", full);
    w.Add(m.index ? 38255 : 38456, "meter_empty", empty);
    return true;
}

// A button of a box: its control id, label and help line.
struct BoxButton {
    int id;
    std::string label;
    int help;
};

// A centred box of buttons (the new-track and load/save panels); unused control ids are dummies.
bool WriteBox(ContentSet& set, const Mode& m, Writer& w, int index, int dataId, const std::string& title,
              const std::vector<BoxButton>& buttons, int count) {
    const int bw = m.index ? 200 : 160, bh = m.index ? 40 : 32;
    const int boxW = bw + 40, boxH = 60 + int(buttons.size()) * (bh + 8);
    Canvas pic(boxW, boxH, kKey);
    pic.Card(0, 0, boxW, boxH, Rgb{90, 170, 120}, 12);
    pic.Text(w.Small(), 0, 8, boxW, 30, title, Rgb{255, 255, 255});
    const int x = (m.w - boxW) / 2, y = (m.h - boxH) / 2;
    DataFileBuilder f(kTypePanel);
    CDataFile& d = f.File();
    PanelControls table;
    ControlPlacement places(m.reachX, m.reachY, m.helpW, m.helpY);
    std::vector<Control> controls(count, Control{9, 0, 0, 0, 0, ""});  // 9: no control
    for (size_t b = 0; b < buttons.size(); ++b)
        controls[size_t(buttons[b].id)] = {
            kPush, 20, 44 + int(b) * (bh + 8), bw, bh, buttons[b].label, buttons[b].help};
    for (int i = 0; i < count; ++i) {
        const Control& c = controls[i];
        int looks[4] = {0, 0, 0, 0};
        if (c.kind == kPush) {
            for (int l = 0; l < 4; ++l)
                looks[l] = w.AddFree(
                    "box" + std::to_string(index) + "_" + std::to_string(i) + "_" + std::to_string(l),
                    w.Face(c.w, c.h, kLooks[l], c.label));
            if (!places.Take(x + c.x, y + c.y, c.w, c.h, "editor box control " + std::to_string(i)))
                return false;
        }
        table.Add(c.kind, c.x, c.y, c.w, c.h, looks, c.help);
    }
    const int picture = w.AddFree("panel" + std::to_string(index), pic);
    f.Ints(100, {picture, 0});
    d.SetVector(101, float(x), float(y), 0);
    d.SetVector(102, float(-boxW - x), float(y), 0);
    f.Ints(103, {count});
    table.WriteTo(f);
    set.AddAsset(
        dataId, "interface\\panels\\panel" + std::to_string(index) + "_" + (m.index ? "800" : "640") + ".zdf",
        f.Bytes());
    return true;
}

void WriteTexts(ContentSet& set) {
    const std::pair<int, const char*> texts[] = {
        {7650, "My track"},
        {7655, "Your track has changes that are not saved."},
        {7656, "Leave it anyway?"},
        {7657, "Load another track anyway?"},
    };
    for (const auto& [id, text] : texts) {
        const std::string t = text;
        set.AddAsset(id, "text\\editor_" + std::to_string(id) + ".txt",
                     std::vector<uint8_t>(t.begin(), t.end()));
    }
}

bool WriteEditor(ContentSet& set) {
    bool ok = true;
    for (const Mode& m : kModes) {
        const int smallSize = m.index ? 13 : 10;
        pf::text::Font* small = pf::text::CreateFont(kLetteringFont, smallSize, 700);
        Writer w(set, m, small, smallSize);
        ok = WriteMainPanel(set, m, w) && ok;
        ok = WriteBox(set, m, w, 2, m.index ? 34800 : 34820, "New track",
                      {{0, "Small track", help::kSmallTrack},
                       {1, "Big track", help::kBigTrack},
                       {2, "Back", help::kBack}},
                      3) &&
             ok;
        ok = WriteBox(set, m, w, 1, m.index ? 37526 : 37626, "Track files",
                      {{0, "Load", help::kLoad},
                       {1, "Save", help::kSave},
                       {7, "Delete", help::kDelete},
                       {2, "Back", help::kBack}},
                      8) &&
             ok;
        pf::text::DeleteFont(small);
    }
    WriteTexts(set);
    return ok;
}

FamilyRegistrar g_family(44, "editor", WriteEditor);

}  // namespace
}  // namespace mkcontent
