// The track file screen (slide-out 11) for both screen modes: its layout (the nine list lines and
// their page buttons on the right, the two folders and the name box on the left, the thumbnail in
// the middle with the caption above it and back and OK below), the OK button's looks for each of
// its four purposes, each theme's picture for a track without a thumbnail, and the screen's
// texts: default track names, captions and the message boxes' questions and notices. A second
// family, after the game tracks are written, draws each game track's picture from above.
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "ControlHelp.h"
#include "DataValues.h"
#include "Family.h"
#include "Images.h"
#include "assets/PieceTables.h"
#include "platform/text.h"
#include "world/TrackFile.h"

namespace mkcontent {
namespace {

constexpr int kTypePanel = 40;
constexpr Rgb kKey{255, 0, 255};

enum Kind { kPush = 0, kToggle = 1, kField = 2, kText = 4 };

struct Control {
    int kind;
    int x, y, w, h;
    const char* label;
};

struct Mode {
    int index, w, h;
    int dataId;
    int firstFree;  // the pictures of this family without an id the game fixes
    int reachX, reachY, helpW, helpY;
    int thumbX, thumbY;
    int shift;  // the game's fixed picture ids: 376xx at 640 x 480, 375xx at 800 x 600
};

const Mode kModes[2] = {
    {0, 640, 480, 37600, 37650, 620, 460, 130, 350, 160, 80, 0},
    {1, 800, 600, 37500, 37550, 770, 570, 134, 466, 228, 134, -100},
};

// Controls 0 to 16 by index: back, OK, page up, page down, caption, the two folders, nine list
// lines, the name box.
std::vector<Control> Controls(const Mode& m) {
    std::vector<Control> c;
    if (m.index == 0) {
        c = {{kPush, 160, 410, 120, 40, "Back"},      {kPush, 360, 410, 120, 40, "OK"},
             {kPush, 490, 46, 130, 28, "Up"},         {kPush, 490, 372, 130, 28, "Down"},
             {kText, 160, 26, 320, 40, ""},           {kToggle, 20, 80, 125, 40, "My tracks"},
             {kToggle, 20, 130, 125, 40, "USB stick"}};
        for (int i = 0; i < 9; ++i) c.push_back({kText, 490, 80 + 32 * i, 130, 28, ""});
        c.push_back({kField, 20, 210, 125, 28, ""});
    } else {
        c = {{kPush, 228, 480, 140, 48, "Back"},      {kPush, 408, 480, 140, 48, "OK"},
             {kPush, 580, 88, 170, 36, "Up"},         {kPush, 580, 466, 170, 36, "Down"},
             {kText, 228, 70, 320, 48, ""},           {kToggle, 40, 134, 160, 48, "My tracks"},
             {kToggle, 40, 194, 160, 48, "USB stick"}};
        for (int i = 0; i < 9; ++i) c.push_back({kText, 580, 134 + 36 * i, 170, 32, ""});
        c.push_back({kField, 40, 280, 160, 36, ""});
    }
    return c;
}

class Writer {
public:
    Writer(ContentSet& set, const Mode& m, pf::text::Font* big, pf::text::Font* small)
        : m_set(set), m_mode(m), m_next(m.firstFree), m_big(big), m_small(small) {}

    void Add(int id, const std::string& name, const Picture& p) {
        m_set.AddAsset(id, "interface\\trackfile\\" + name + "_" + (m_mode.index ? "800" : "640") + ".tga",
                       p.Tga());
    }
    int AddFree(const std::string& name, const Picture& p) {
        const int id = m_next++;
        Add(id, name, p);
        return id;
    }
    // A button face with its label: active (yellow), normal (grey), pressed, hover.
    Canvas Face(int w, int h, int look, const std::string& label) const {
        const Rgb faces[4] = {{255, 220, 90}, {150, 150, 160}, {255, 130, 50}, {140, 230, 255}};
        Canvas b(w, h, kKey);
        b.Card(0, 0, w, h, faces[look], m_mode.index ? 10 : 8);
        b.Text(m_small, 0, 0, w, h, label, Rgb{40, 30, 60});
        return b;
    }
    pf::text::Font* Big() const { return m_big; }
    pf::text::Font* Small() const { return m_small; }

private:
    ContentSet& m_set;
    const Mode& m_mode;
    int m_next;
    pf::text::Font* m_big;
    pf::text::Font* m_small;
};

bool WriteLayout(ContentSet& set, const Mode& m, Writer& w) {
    const std::vector<Control> controls = Controls(m);
    // The picture: keyed but for the cards behind the left column, the list and the thumbnail's
    // frame, so the track selector's backdrop shows around them.
    Canvas pic(m.w, m.h, kKey);
    const Rgb card{40, 60, 90};
    const Control& folder = controls[5];
    const Control& name = controls[16];
    pic.Card(folder.x - 8, folder.y - 34, folder.w + 16, name.y + name.h - folder.y + 42, card, 12);
    pic.Text(w.Small(), folder.x, folder.y - 30, folder.w, 24, "Folder", Rgb{255, 255, 255});
    pic.Text(w.Small(), name.x, name.y - 26, name.w, 24, "Name", Rgb{255, 255, 255});
    const Control& up = controls[2];
    const Control& down = controls[3];
    pic.Card(up.x - 6, up.y - 6, up.w + 12, down.y + down.h - up.y + 12, card, 12);
    const int side = 320, frame = 6;
    pic.Card(m.thumbX - frame, m.thumbY - frame, side + 2 * frame, side + 2 * frame, Rgb{30, 30, 40}, 4);
    pic.Card(controls[4].x, controls[4].y, controls[4].w, controls[4].h, card, 10);

    DataFileBuilder f(kTypePanel);
    CDataFile& d = f.File();
    PanelControls table;
    std::vector<int32_t> fonts, wraps, ink, back, caret, length;
    ControlPlacement places(m.reachX, m.reachY, m.helpW, m.helpY);
    for (size_t i = 0; i < controls.size(); ++i) {
        const Control& c = controls[i];
        int looks[4] = {0, 0, 0, 0};
        if (c.kind == kPush || c.kind == kToggle) {
            for (int l = 0; l < 4; ++l)
                looks[l] = w.AddFree("button" + std::to_string(i) + "_" + std::to_string(l),
                                     w.Face(c.w, c.h, l, c.label));
            if (i == 1) {
                // OK's pictures by purpose are fixed ids the panel sets; its data gives the race ones.
                looks[0] = 37603 + m.shift;
                looks[2] = 37604 + m.shift;
            }
        }
        // The list's arrows say what they do; the screen gives the other controls their lines by
        // what it is open for (loading, saving, deleting).
        table.Add(c.kind, c.x, c.y, c.w, c.h, looks, i == 2 ? help::kListUp : i == 3 ? help::kListDown : -1);
        fonts.push_back(0);  // the list's names fit their lines in both modes
        wraps.push_back(c.kind == kText && i == 4 ? 30 : 20);
        ink.push_back(0xFFFFFF);
        back.push_back(c.kind == kField ? 0x402010 : 0x5A3C28);  // 0x00BBGGRR
        caret.push_back(c.kind == kField ? 1 : 0);
        length.push_back(c.kind == kField ? 16 : 0);
        if (!places.Take(c.x, c.y, c.w, c.h, "track file control " + std::to_string(i))) return false;
    }
    const int picture = w.AddFree("panel", pic);
    f.Ints(100, {picture, 0});
    d.SetVector(101, 0, 0, 0);
    d.SetVector(102, float(-m.w), 0, 0);
    f.Ints(103, {int32_t(controls.size())});
    table.WriteTo(f);
    f.Ints(119, caret);
    f.Ints(120, fonts);
    f.Ints(121, length);
    f.Ints(122, ink);
    f.Ints(123, back);
    f.Ints(125, ink);
    f.Ints(126, back);
    f.Ints(137, wraps);
    set.AddAsset(m.dataId, std::string("interface\\panels\\panel11_") + (m.index ? "800" : "640") + ".zdf",
                 f.Bytes());

    // OK by purpose: race, load, save, delete (active, first press, second press).
    const Control& ok = controls[1];
    const int okIds[4][3] = {
        {37603, 37604, 37605}, {37606, 37607, 37608}, {37609, 37610, 37611}, {37633, 37635, 37634}};
    const char* okLabels[4] = {"Race!", "Load", "Save", "Delete"};
    const char* okNames[4] = {"race", "load", "save", "delete"};
    for (int p = 0; p < 4; ++p)
        for (int l = 0; l < 3; ++l)
            w.Add(okIds[p][l] + m.shift, std::string("ok_") + okNames[p] + "_" + std::to_string(l),
                  w.Face(ok.w, ok.h, l == 0 ? 0 : 2, okLabels[p]));
    return true;
}

// A theme's picture for a track without a thumbnail: its ground colour, a ring of road and the
// theme's name.
void WriteThemePictures(ContentSet& set, pf::text::Font* font) {
    struct Look {
        int id;
        const char* name;
        Rgb ground, road;
    };
    const Look looks[4] = {{37542, "Jungle", {40, 110, 50}, {120, 90, 60}},
                           {37543, "Ice", {200, 225, 240}, {110, 130, 160}},
                           {37541, "Desert", {220, 180, 110}, {150, 110, 70}},
                           {37540, "City", {90, 95, 105}, {50, 50, 55}}};
    for (const Look& l : looks) {
        Canvas p(320, 320, l.ground);
        for (int y = 0; y < 320; ++y)
            for (int x = 0; x < 320; ++x) {
                const bool outer = x >= 50 && x < 270 && y >= 50 && y < 270;
                const bool inner = x >= 90 && x < 230 && y >= 90 && y < 230;
                if (outer && !inner) p.Set(x, y, l.road);
                if (((x / 20) + (y / 20)) % 2 && !outer) p.Set(x, y, Mix(l.ground, Rgb{0, 0, 0}, 0.08f));
            }
        p.Text(font, 90, 130, 140, 60, l.name, Rgb{255, 255, 255});
        set.AddAsset(l.id, std::string("interface\\trackfile\\theme_") + l.name + ".tga", p.Tga());
    }
}

void WriteTexts(ContentSet& set) {
    const std::pair<int, const char*> texts[] = {
        // Default names of a new track by theme and grid: loops are 16 x 16, rings 8 x 8.
        {7600, "CityLoop"},
        {7601, "CityRing"},
        {7602, "DesertLoop"},
        {7603, "DesertRing"},
        {7604, "JungleLoop"},
        {7605, "JungleRing"},
        {7606, "IceLoop"},
        {7607, "IceRing"},
        // Captions by purpose.
        {7200, "Choose a track to race"},
        {7652, "Load a track"},
        {7653, "Save your track"},
        {7659, "Delete a track"},
        // Message boxes: the second text shows on top.
        {7492, "A track of that name exists. Save over it?"},
        {7493, "The old track is lost."},
        {7494, "The track could not be saved."},
        {7495, "Try another name or folder."},
        {7998, "The track and its picture are lost."},
        {7999, "Delete this track?"},
        {7989, "The track could not be deleted."},
        {7991, "It may be read-only."},
        {7988, "No USB stick is plugged in."},
        {7990, "Showing your tracks instead."},
        {7983, "Big jungle and ice tracks open as you win the campaign."},
        {7984, "Small jungle and ice tracks open as you win the campaign."},
        {7985, "This theme is still locked."},
    };
    for (const auto& [id, text] : texts) {
        const std::string t = text;
        set.AddAsset(id, "text\\trackfile_" + std::to_string(id) + ".txt",
                     std::vector<uint8_t>(t.begin(), t.end()));
    }
}

bool WriteTrackFile(ContentSet& set) {
    bool ok = true;
    for (const Mode& m : kModes) {
        pf::text::Font* big = pf::text::CreateFont(kLetteringFont, m.index ? 30 : 24, 700);
        pf::text::Font* small = pf::text::CreateFont(kLetteringFont, m.index ? 18 : 14, 700);
        Writer w(set, m, big, small);
        ok = WriteLayout(set, m, w) && ok;
        if (m.index == 0) WriteThemePictures(set, big);
        pf::text::DeleteFont(big);
        pf::text::DeleteFont(small);
    }
    WriteTexts(set);
    return ok;
}

FamilyRegistrar g_family(46, "trackfile", WriteTrackFile);

// Each game track's picture as the track file screen shows it ("GameTracks\\Images\\<name>.tga",
// 320 x 320): the grid from above, ground in the theme's colour, raised cells lighter, the
// pieces' cells as road and the start chequered.
bool WriteGameTrackPictures(ContentSet& set) {
    const Rgb grounds[4] = {{40, 110, 50}, {200, 225, 240}, {220, 180, 110}, {90, 95, 105}};
    const Rgb roads[4] = {{120, 90, 60}, {110, 130, 160}, {150, 110, 70}, {50, 50, 55}};
    const std::string folder = "GameTracks\\";
    std::vector<ContentSet::Asset> pictures;
    for (const ContentSet::Asset& a : set.Assets()) {
        if (a.path.rfind(folder, 0) != 0 || a.path.size() < 4 ||
            a.path.compare(a.path.size() - 4, 4, ".trk") != 0)
            continue;
        trackfile::STrackLayout t;
        std::string error;
        if (!trackfile::ParseTrackRecord(a.bytes.data(), a.bytes.size(), 0, CPieceTables(), t, &error)) {
            std::fprintf(stderr, "mkcontent: %s: %s\n", a.path.c_str(), error.c_str());
            return false;
        }
        const int cells = t.GridCells(), side = 320 / cells, theme = t.theme & 3;
        Canvas p(320, 320, grounds[theme]);
        for (int z = 0; z < cells; ++z)
            for (int x = 0; x < cells; ++x) {
                const trackfile::SCell& c = t.At(x, z);
                const bool start = c.piece == CPieceTables::GetStartPieceId(t.theme);
                const bool road = c.piece > 0 && c.piece != CPieceTables::GetGroundPieceId(t.theme);
                Rgb colour = c.height > 0 ? Mix(grounds[theme], Rgb{255, 255, 255}, 0.1f + c.height / 80.0f)
                                          : grounds[theme];
                if (road) colour = roads[theme];
                // Rows from the far side (the largest z) down, as the camera above the grid sees them.
                for (int py = 0; py < side; ++py)
                    for (int px = 0; px < side; ++px) {
                        Rgb pixel = colour;
                        if (start && ((px / 5 + py / 5) % 2)) pixel = Rgb{240, 240, 240};
                        if (px == 0 || py == 0) pixel = Mix(pixel, Rgb{0, 0, 0}, 0.15f);
                        p.Set(x * side + px, (cells - 1 - z) * side + py, pixel);
                    }
            }
        const std::string name = a.path.substr(folder.size(), a.path.size() - folder.size() - 4);
        pictures.push_back({0, folder + "Images\\" + name + ".tga", p.Tga(), ContentSet::Storage::Loose});
    }
    for (ContentSet::Asset& picture : pictures)
        set.AddAsset(picture.id, picture.path, std::move(picture.bytes), picture.storage);
    return true;
}

FamilyRegistrar g_pictures(51, "trackpictures", WriteGameTrackPictures);

}  // namespace
}  // namespace mkcontent
