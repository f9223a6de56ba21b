// The track editor in the real program, headless: a ring of straights and curves with a raised
// section built with the pointer and the palette, its route status spoken, test-driven, saved
// under a typed name with its thumbnail, a new track, the saved one loaded back, and computer
// cars racing it to the finish; every way out of the editor with the start piece in hand keeps
// it in the working copy; both screen modes' tours of the tools and views end in the main menu.
#include "../support/ContentCopy.h"
#include "ScenarioRun.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "assets/PieceTables.h"
#include "world/TrackFile.h"

namespace {

namespace fs = std::filesystem;

constexpr int kJungle = 15000;

// Settings that open every theme and piece; a working copy and tracks left in the content set
// by hand-made runs are gone.
void WriteSettings(const TempDir& dir, bool large) {
    std::error_code ec;
    for (const char* f : {"SavedTracks/AutoSaved.trk", "SavedTracks/ring.trk", "SavedTracks/Images/ring.tga"})
        fs::remove(dir / f, ec);
    std::ofstream(dir / "settings.ini") << "[Software\\Zibo Media\\Zibo Skarvel]\nCampaign_Progress=21\n"
                                        << (large ? "Resolution=1\n" : "");
}

// The game run from a fresh copy of the content set on one of the editor's scenarios, every theme
// open, its managers' trace (the editor's speech among it) in trace.txt beside it.
void RunEditorScenario(const TempDir& dir, const std::string& events, kvrtest::Env extra = {}) {
    ASSERT_TRUE(CopyContentSet(dir.Path())) << "no content set: the build makes it in build*/content";
    WriteSettings(dir, false);
    kvrtest::Env env = kvrtest::HeadlessEnv(dir, kvrtest::kScenarios + events);
    env["SKARVEL_TRACE_MANAGERS"] = dir / "trace.txt";
    for (const auto& [name, value] : extra) env[name] = value;
    ASSERT_EQ(kvrtest::RunKvr(dir.Path(), {"/NOINTROVIDEO"}, env), 0);
}

bool ReadTrack(const std::string& path, trackfile::STrackLayout& out) {
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
    CPieceTables tables;
    tables.Build({}, {});
    std::string error;
    return trackfile::ParseTrackRecord(bytes.data(), bytes.size(), 0, tables, out, &error);
}

// The pixels of the 3D view at 640 x 480 that differ between two screenshots (-1 when either
// cannot be read or their sizes differ): from x 100 (the guide's picture moves left of it) to
// viewRight, where the palette panel begins.
int ViewPixelsChanged(const std::string& first, const std::string& second, int viewRight = 495) {
    pf::Image a, b;
    if (!golden::ReadPng(first, a) || !golden::ReadPng(second, b) || a.width != b.width ||
        a.height != b.height)
        return -1;
    int differ = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 100; x < viewRight && x < a.width; ++x) {
            const std::size_t i = (std::size_t(y) * a.width + x) * 3;
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(a.rgb[i + c]) - int(b.rgb[i + c])) > 8) {
                    ++differ;
                    break;
                }
        }
    return differ;
}

TEST(EditorRun, ARingBuiltWithThePointerIsDrivenSavedLoadedAndRaced) {
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(RunEditorScenario(dir, "editor-track.events"));
    // Closing the ring spoke the small track's "complete".
    EXPECT_NE(kvrtest::ReadText(dir / "trace.txt").find("editor speech 57213"), std::string::npos);
    // Back from the test drive the editor shows the ring as before it.
    EXPECT_EQ(ViewPixelsChanged(dir / "track-3-raised.png", dir / "track-5-back.png"), 0);

    const std::string saved = dir / "SavedTracks/ring.trk";
    ASSERT_EQ(fs::file_size(saved), 65576u);
    EXPECT_EQ(fs::file_size(dir / "SavedTracks/Images/ring.tga"), 307218u);
    trackfile::STrackLayout t;
    ASSERT_TRUE(ReadTrack(saved, t));
    EXPECT_EQ(t.gridSizeIndex, 0);
    EXPECT_TRUE(t.routeComplete);
    struct Cell {
        int x, z, piece, rotation;
    };
    const Cell ring[] = {{4, 4, 205, 1}, {5, 4, 201, 1}, {3, 4, 201, 1}, {3, 2, 201, 1},
                         {4, 2, 201, 1}, {5, 2, 201, 1}, {6, 3, 201, 2}, {2, 3, 201, 2},
                         {2, 2, 203, 0}, {2, 4, 203, 1}, {6, 4, 203, 2}, {6, 2, 203, 3}};
    int pieces = 0;
    for (const auto& c : t.cells) pieces += c.piece >= 0 && c.piece != kJungle + 270;
    EXPECT_EQ(pieces, 12);
    for (const Cell& c : ring) {
        EXPECT_EQ(t.At(c.x, c.z).piece, kJungle + c.piece) << c.x << " " << c.z;
        EXPECT_EQ(t.At(c.x, c.z).rotation, c.rotation) << c.x << " " << c.z;
    }
    // The raised section inside the ring: three cells, the middle one raised twice.
    EXPECT_FLOAT_EQ(t.At(3, 3).height, 8.0f);
    EXPECT_FLOAT_EQ(t.At(4, 3).height, 16.0f);
    EXPECT_FLOAT_EQ(t.At(5, 3).height, 8.0f);
    // A new track was started after the save, then the saved ring loaded back and the editor
    // left: the working copy the exit kept is the ring, byte for byte.
    EXPECT_TRUE(kvrtest::ReadText(dir / "SavedTracks/AutoSaved.trk") == kvrtest::ReadText(saved))
        << "the working copy after the load is not the saved ring";

    // Computer cars race the saved ring: the demo race of the main menu, on that track.
    fs::copy_file(saved, dir / "GameTracks/ring.trk");
    kvrtest::Env race = kvrtest::HeadlessEnv(dir, kvrtest::kScenarios + "computer-race-city.events");
    race["SKARVEL_TRACE_RACE"] = dir / "race.txt";
    race["SKARVEL_RACE_TRACK"] = "ring.trk";
    ASSERT_EQ(kvrtest::RunKvr(dir.Path(), {"/NOINTROVIDEO"}, race), 0);
    const std::vector<std::string> finishes = kvrtest::ReadLines(dir / "race.txt", "finish");
    EXPECT_FALSE(finishes.empty()) << kvrtest::ReadText(dir / "race.txt");
}

// On a new small track, in the view from above (editor-heights.events, after a tour of every
// theme's palette pages): a ramp climbs a level onto a raised curve, then a jump placed a level
// below that curve is spoken as a jump lower than the piece before it; the ramp's cell raised
// and a straight put on it, a level above the straight before it, as a step up without a ramp;
// and a ramp put there facing against the route as one the route cannot take. On the tour, the
// group tab just clicked shows itself selected (white) at once, with the pointer still on it, and
// the tab left shows itself unselected.
TEST(EditorRun, TheHeightRulesAreSpokenForTheWrongPlacements) {
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(RunEditorScenario(dir, "editor-heights.events"));
    std::vector<std::string> spoken;
    for (const std::string& line : kvrtest::ReadLines(dir / "trace.txt", "editor speech "))
        if (line != "editor speech 57031") spoken.push_back(line.substr(14));  // less the greeting
    EXPECT_EQ(spoken, (std::vector<std::string>{"57234", "57001", "57002"}));

    // A point inside each tab at 640 x 480 (road, fun, objects) that its label leaves bare.
    const int tabX[3] = {512, 548, 586};
    const int tabY = 14;
    struct Shot {
        const char* page;
        int clicked, left;
    };
    const Shot shots[] = {{"fun", 1, 0}, {"objects", 2, 1}};
    for (const char theme : {'a', 'b', 'c', 'd'})
        for (const Shot& s : shots) {
            const std::string name = std::string("palette-") + theme + "-" + s.page + ".png";
            pf::Image shot;
            ASSERT_TRUE(golden::ReadPng(dir / name, shot)) << name;
            auto red = [&](int x) { return int(shot.rgb[(std::size_t(tabY) * shot.width + x) * 3]); };
            EXPECT_GE(red(tabX[s.clicked]), 240) << name << ": the tab clicked is not shown selected";
            EXPECT_LT(red(tabX[s.left]), 200) << name << ": the tab left is still shown selected";
        }
}

// A small figure of eight built with the pointer (editor-hills.events): through a crossing, up a
// ramp onto a raised loop, down a ramp turned against the route, over a jump. Closing it speaks the
// small track's "complete"; the test drive on the held throttle goes round it lap after lap; it is
// saved, and loaded back after a new track.
TEST(EditorRun, AFigureOfEightWithRampsACrossingAndAJumpIsDrivenSavedAndLoaded) {
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(
        RunEditorScenario(dir, "editor-hills.events", {{"SKARVEL_TRACE_RACE", dir / "race.txt"}}));
    EXPECT_NE(kvrtest::ReadText(dir / "trace.txt").find("editor speech 57213"), std::string::npos);
    EXPECT_GE(kvrtest::ReadLines(dir / "race.txt", "lap\t0\t").size(), 2u)
        << kvrtest::ReadText(dir / "race.txt");
    EXPECT_EQ(ViewPixelsChanged(dir / "hills-before-drive.png", dir / "hills-back.png"), 0)
        << "back from the test drive the editor shows the track as before it";

    const std::string saved = dir / "SavedTracks/hills.trk";
    trackfile::STrackLayout t;
    ASSERT_TRUE(ReadTrack(saved, t));
    EXPECT_TRUE(t.routeComplete);
    struct Cell {
        int x, z, piece, rotation;
        float height;
    };
    const Cell cells[] = {{5, 4, 212, 1, -1.0f},
                          {6, 4, 225, 0, 8.0f},
                          {7, 4, 203, 3, 8.0f},
                          {6, 3, 212, 0, -1.0f},
                          {5, 2, 221, 3, -1.0f}};
    for (const Cell& c : cells) {
        EXPECT_EQ(t.At(c.x, c.z).piece, kJungle + c.piece) << c.x << " " << c.z;
        EXPECT_EQ(t.At(c.x, c.z).rotation, c.rotation) << c.x << " " << c.z;
        EXPECT_FLOAT_EQ(t.At(c.x, c.z).height, c.height) << c.x << " " << c.z;
    }
    EXPECT_TRUE(kvrtest::ReadText(dir / "SavedTracks/AutoSaved.trk") == kvrtest::ReadText(saved))
        << "the working copy after the load is not the saved track";
}

// The start piece lifted into the hand, then the editor left: by its exit button, or by the
// window's close. The working copy keeps the start piece where it was.
TEST(EditorRun, EveryWayOutKeepsTheStartPieceInHand) {
    struct Case {
        const char* name;
        const char* wayOut;
    };
    const Case cases[] = {
        // The track changed: the exit asks first, and the first answer leaves.
        {"exit button",
         "press 588 324 left\n+1 release 588 324 left\n+30 wait panel 16\n+10 press 320 252 left\n"
         "+1 release 320 252 left\n+30 wait panel 7\n+10 close\n"},
        {"window close", "close\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        ASSERT_TRUE(CopyContentSet(dir.Path())) << "no content set: the build makes it in build*/content";
        WriteSettings(dir, false);
        // Into the editor, a new small track, the view from above, the start piece picked up.
        std::string script =
            "0 wait panel 7\n0 press 320 204 left\n1 release 320 204 left\n30 wait panel 0\n"
            "30 press 588 240 left\n31 release 588 240 left\n50 wait panel 2\n50 press 320 210 left\n"
            "51 release 320 210 left\n80 wait panel 0\n90 press 531 268 left\n91 release 531 268 left\n"
            "140 move 318 238\n150 press 318 238 left\n151 release 318 238 left\n170 move 250 250\n";
        // The way out's lines, their frames counted on from 200.
        std::istringstream lines(c.wayOut);
        int frame = 200;
        for (std::string line; std::getline(lines, line);) {
            if (line[0] == '+') {
                const std::size_t space = line.find(' ');
                frame += std::stoi(line.substr(1, space - 1));
                line = line.substr(space + 1);
            }
            script += std::to_string(frame) + " " + line + "\n";
        }
        const kvrtest::Env env = kvrtest::HeadlessEnv(dir, dir.Write("events.txt", script));
        ASSERT_EQ(kvrtest::RunKvr(dir.Path(), {"/NOINTROVIDEO"}, env), 0) << c.name;
        trackfile::STrackLayout t;
        ASSERT_TRUE(ReadTrack(dir / "SavedTracks/AutoSaved.trk", t)) << c.name;
        EXPECT_EQ(t.At(4, 4).piece, kJungle + 205) << c.name;
        EXPECT_EQ(t.At(4, 4).rotation, 1) << c.name;
    }
}

// A track saved under a long typed name, then a new track: the name box shows the new track's
// default name alone, none of the long name's letters left beside it.
TEST(EditorRun, ANewTracksNameClearsTheLongerOneBeforeIt) {
    TempDir dir;
    ASSERT_TRUE(CopyContentSet(dir.Path())) << "no content set: the build makes it in build*/content";
    WriteSettings(dir, false);
    // Into the editor, a new small track, the track files' Save, the default name rubbed out and
    // "Hilltop run" typed and saved, then a new small track.
    std::ostringstream script;
    script << "0 wait panel 7\n0 press 320 204 left\n1 release 320 204 left\n30 wait panel 0\n"
              "30 press 588 240 left\n31 release 588 240 left\n50 wait panel 2\n50 press 320 210 left\n"
              "51 release 320 210 left\n80 wait panel 0\n110 press 588 268 left\n111 release 588 268 left\n"
              "120 wait panel 1\n130 press 320 230 left\n131 release 320 230 left\n140 wait panel 11\n";
    int frame = 160;
    for (int i = 0; i < 20; ++i) script << frame++ << " char 8\n";
    for (const char c : std::string("Hilltop run")) script << frame++ << " char " << int(c) << "\n";
    script << frame << " key Return down\n"
           << frame + 1 << " key Return up\n"
           << frame + 2 << " wait panel 0\n";
    frame += 32;
    script << frame << " press 588 240 left\n"
           << frame + 1 << " release 588 240 left\n"
           << frame + 2 << " wait panel 2\n"
           << frame + 12 << " press 320 210 left\n"
           << frame + 13 << " release 320 210 left\n"
           << frame + 14 << " wait panel 0\n"
           << frame + 44 << " screenshot " << (dir / "new.png") << "\n"
           << frame + 45 << " close\n";
    const kvrtest::Env env = kvrtest::HeadlessEnv(dir, dir.Write("events.txt", script.str()));
    ASSERT_EQ(kvrtest::RunKvr(dir.Path(), {"/NOINTROVIDEO"}, env), 0);
    ASSERT_TRUE(fs::exists(dir / "SavedTracks/Hilltop run.trk"));
    // The name box (504, 344)-(616, 368) at 640 x 480: "My track" ends before x 566; the rest of
    // the box is its background, as at its right end.
    pf::Image shot;
    ASSERT_TRUE(golden::ReadPng(dir / "new.png", shot));
    ASSERT_EQ(shot.width, 640);
    auto at = [&](int x, int y) {
        const std::size_t i = (std::size_t(y) * shot.width + x) * 3;
        return std::array<int, 3>{shot.rgb[i], shot.rgb[i + 1], shot.rgb[i + 2]};
    };
    for (int y = 346; y < 367; ++y)
        for (int x = 566; x < 612; ++x) ASSERT_EQ(at(x, y), at(612, 356)) << x << " " << y;
}

// Where a scripted player clicks in the editor at each screen mode: the main menu's editor button,
// the new track, the small track and the view from above, the palette's cannon (group 0, slot 7),
// the cost meter, and the pointer over cell (x, z) in the view from above, (sx0 - dsx z, sy0 - dsy x).
struct EditorMode {
    bool large;
    int editor[2], newTrack[2], small[2], view[2], cannon[2];
    int meterX, meterY, meterW, meterH;
    double sx0, dsx, sy0, dsy;
    std::pair<int, int> Cell(int x, int z) const { return {int(sx0 - dsx * z), int(sy0 - dsy * x)}; }
};
const EditorMode kEditorModes[] = {
    {false, {320, 204}, {588, 240}, {320, 210}, {531, 268}, {560, 113}, 480, 70, 12, 100, 502, 46, 428, 47.4},
    {true,
     {400, 255},
     {732, 285},
     {400, 262},
     {666, 319},
     {699, 134},
     605,
     90,
     14,
     130,
     597.5,
     49.9,
     488,
     47.4},
};

// A script of the editor: lines added at frames; unless told otherwise it starts by going into the
// editor, a new small track (jungle, the start piece at (4, 4)) and the view from above, done by
// frame 130.
struct EditorScript {
    const EditorMode& m;
    std::ostringstream text;
    explicit EditorScript(const EditorMode& mode, bool newSmallTrack = true) : m(mode) {
        if (!newSmallTrack) return;
        text << "0 wait panel 7\n";
        Click(0, m.editor[0], m.editor[1]);
        text << "30 wait panel 0\n";
        Click(30, m.newTrack[0], m.newTrack[1]);
        text << "50 wait panel 2\n";
        Click(50, m.small[0], m.small[1]);
        text << "80 wait panel 0\n";
        Click(90, m.view[0], m.view[1]);
        // Off the tool buttons, onto an empty cell: resting on View would have the guide say
        // what it does, over the lines the tests listen for.
        const auto [ex, ey] = m.Cell(6, 6);
        text << "95 move " << ex << " " << ey << "\n";
    }
    void Click(int frame, int x, int y) {
        text << frame << " press " << x << " " << y << " left\n"
             << frame + 1 << " release " << x << " " << y << " left\n";
    }
    // The pointer comes to rest at (x, y): a pixel beside it first, so that it moves there.
    void Rest(int frame, int x, int y) {
        text << frame << " move " << x + 1 << " " << y << "\n"
             << frame + 4 << " move " << x << " " << y << "\n";
    }
    // The cannon from the palette placed on cell (x, z): 17 frames.
    void PlaceCannon(int frame, int x, int z) {
        Click(frame, m.cannon[0], m.cannon[1]);
        const auto [sx, sy] = m.Cell(x, z);
        Rest(frame + 8, sx, sy);
        Click(frame + 16, sx, sy);
    }
    void Line(int frame, const std::string& line) { text << frame << " " << line << "\n"; }
};

kvrtest::Env EditorEnv(const TempDir& dir, const EditorMode& m, const std::string& script) {
    EXPECT_TRUE(CopyContentSet(dir.Path())) << "no content set: the build makes it in build*/content";
    WriteSettings(dir, m.large);
    kvrtest::Env env = kvrtest::HeadlessEnv(dir, dir.Write("events.txt", script));
    env["SKARVEL_TRACE_MANAGERS"] = dir / "trace.txt";
    return env;
}

// A test drive leaves the editor's view as the player had it: on the jungle ring as the working
// copy, in the view from above, the 3D view before Drive and after Escape brought the editor back
// is the same picture, at both screen modes (the view's own start position would look down
// beside the grid). The pointer rests on Drive for both pictures; a closed route, so that no
// piece pulses to show where the route breaks.
TEST(EditorRun, ATestDriveLeavesTheViewAsItWas) {
    for (const EditorMode& m : kEditorModes) {
        SCOPED_TRACE(m.large ? "800 x 600" : "640 x 480");
        // The Drive button, and the right edge of the 3D view beside the palette panel.
        const int driveX = m.large ? 666 : 531, driveY = m.large ? 387 : 324;
        const int viewRight = m.large ? 625 : 495;
        TempDir dir;
        EditorScript script(m, false);  // the working copy, as the player left it
        script.Line(0, "wait panel 7");
        script.Click(0, m.editor[0], m.editor[1]);
        script.Line(30, "wait panel 0");
        script.Click(60, m.view[0], m.view[1]);
        script.Rest(70, driveX, driveY);
        script.Line(120, "screenshot " + (dir / "before.png"));
        script.Click(130, driveX, driveY);
        script.Line(140, "wait panel 3");
        script.Line(340, "key Escape down");
        script.Line(341, "key Escape up");
        script.Line(350, "wait panel 0");
        script.Line(390, "screenshot " + (dir / "after.png"));
        script.Line(400, "close");
        const kvrtest::Env env = EditorEnv(dir, m, script.text.str());
        fs::create_directories(dir / "SavedTracks");
        fs::copy_file(dir / "GameTracks/jungle ring.trk", dir / "SavedTracks/AutoSaved.trk");
        ASSERT_EQ(kvrtest::RunKvr(dir.Path(), {"/NOINTROVIDEO"}, env), 0);
        EXPECT_EQ(ViewPixelsChanged(dir / "before.png", dir / "after.png", viewRight), 0)
            << "pixels of the 3D view changed by the drive";
    }
}

// The track's budget at both screen modes: on a new small track, in the view from above, cannons
// taken from the palette one after another and placed on cells of their own. The cost meter fills
// as they go (the rows of its full picture, counted in screenshots after none, five and ten);
// the tenth takes the track over the small grid's limit, and the eleventh is refused with the
// line "Your track costs too much already." (57232), so the working copy holds ten.
TEST(EditorRun, CannonsFillTheCostMeterUntilTheEditorRefusesOne) {
    // Eleven cells clear of the start piece.
    std::vector<std::pair<int, int>> cells;
    for (int x = 1; x <= 6; ++x) cells.push_back({x, 2});
    for (int x = 1; x <= 5; ++x) cells.push_back({x, 6});
    for (const EditorMode& m : kEditorModes) {
        SCOPED_TRACE(m.large ? "800 x 600" : "640 x 480");
        TempDir dir;
        EditorScript script(m);
        script.Line(130, "screenshot " + (dir / "meter-0.png"));
        int frame = 140;
        for (std::size_t i = 0; i < cells.size(); ++i, frame += 40) {
            script.PlaceCannon(frame, cells[i].first, cells[i].second);
            if (i == 4 || i == 9)
                script.Line(frame + 30, "screenshot " + (dir / ("meter-" + std::to_string(i + 1) + ".png")));
        }
        script.Line(frame + 10, "close");
        ASSERT_EQ(kvrtest::RunKvr(dir.Path(), {"/NOINTROVIDEO"}, EditorEnv(dir, m, script.text.str())), 0);

        // The meter's rows that show its full (warm) picture, down its middle column.
        auto fullRows = [&](const std::string& name) {
            pf::Image shot;
            if (!golden::ReadPng(dir / name, shot)) return -1;
            int rows = 0;
            for (int y = m.meterY; y < m.meterY + m.meterH; ++y) {
                const std::size_t at = (std::size_t(y) * shot.width + m.meterX + m.meterW / 2) * 3;
                rows += shot.rgb[at] >= 230 && shot.rgb[at + 2] <= 90;
            }
            return rows;
        };
        EXPECT_EQ(fullRows("meter-0.png"), 0) << "the start piece costs nothing";
        const int half = fullRows("meter-5.png");
        EXPECT_GT(half, m.meterH * 4 / 10) << "five cannons fill about half of it";
        EXPECT_LT(half, m.meterH * 7 / 10);
        EXPECT_EQ(fullRows("meter-10.png"), m.meterH) << "ten are over the limit: the bar is full";

        EXPECT_EQ(kvrtest::ReadLines(dir / "trace.txt", "editor speech 57232").size(), 1u)
            << "only the eleventh is refused";
        trackfile::STrackLayout t;
        ASSERT_TRUE(ReadTrack(dir / "SavedTracks/AutoSaved.trk", t));
        int cannons = 0;
        for (const auto& c : t.cells) cannons += c.piece == kJungle + 226;
        EXPECT_EQ(cannons, 10);
    }
}

// With help on, the pointer resting on the palette's cannon speaks the cannon's palette line
// (data 394 of the piece: 57526, "A cannon that fires cars into the air."); placed, and then rested
// on in the pick-up mode, the cannon speaks the pick-up cursor's line (data 393: 57626, "A cannon.
// Click to pick it up."), at both screen modes.
TEST(EditorRun, ThePaletteAndThePickUpCursorSpeakThePiecesLines) {
    for (const EditorMode& m : kEditorModes) {
        SCOPED_TRACE(m.large ? "800 x 600" : "640 x 480");
        TempDir dir;
        EditorScript script(m);
        // After the editor's greeting has been spoken.
        script.Rest(200, m.cannon[0], m.cannon[1]);
        script.Line(260, "screenshot " + (dir / "palette-help.png"));
        script.PlaceCannon(270, 2, 2);
        // Away while the route's state after the placement is spoken, then onto the cannon.
        const auto [ax, ay] = m.Cell(6, 6);
        script.Rest(290, ax, ay);
        const auto [cx, cy] = m.Cell(2, 2);
        script.Rest(450, cx, cy);
        script.Line(520, "screenshot " + (dir / "pickup-help.png"));
        script.Line(530, "close");
        ASSERT_EQ(kvrtest::RunKvr(dir.Path(), {"/NOINTROVIDEO"}, EditorEnv(dir, m, script.text.str())), 0);
        std::vector<std::string> spoken;
        for (const std::string& line : kvrtest::ReadLines(dir / "trace.txt", "help speech "))
            if (line == "help speech 57526" || line == "help speech 57626") spoken.push_back(line.substr(12));
        EXPECT_EQ(spoken, (std::vector<std::string>{"57526", "57626"}))
            << kvrtest::ReadText(dir / "trace.txt");
    }
}

// Each screen mode's tour of the editor's tools and views (editor-views*.events) ends back in the
// main menu by the exit button: no click of a panel in front lands on the track and changes it.
// The 640 x 480 tour's pictures are compared with golden ones (tests/program/data/editor/): the
// pointer of each tool, the item in hand, each view's camera, the near distance and the main
// menu it leaves to. SKARVEL_UPDATE_GOLDEN=1 rewrites them.
TEST(EditorRun, TheToursOfToolsAndViewsLeaveByTheExitButton) {
    for (const bool large : {false, true}) {
        TempDir dir;
        ASSERT_TRUE(CopyContentSet(dir.Path())) << "no content set: the build makes it in build*/content";
        WriteSettings(dir, large);
        const kvrtest::Env env = kvrtest::HeadlessEnv(
            dir, kvrtest::kScenarios + (large ? "editor-views-800.events" : "editor-views.events"));
        EXPECT_EQ(kvrtest::RunKvr(dir.Path(), {"/NOINTROVIDEO"}, env), 0)
            << (large ? "800 x 600" : "640 x 480");
        // Every view shows the grid from a camera of its own: no two screenshots of the tour
        // are alike, and each has the screen mode's size.
        const char* shots[] = {"editor-view0", "editor-view1", "editor-view2", "editor-view3",
                               "editor-view4", "editor-near",  "editor-left"};
        std::map<std::string, pf::Image> seen;
        for (const char* name : shots) {
            pf::Image image;
            ASSERT_TRUE(golden::ReadPng(dir / (std::string(name) + ".png"), image)) << name;
            EXPECT_EQ(image.width, large ? 800 : 640) << name;
            EXPECT_EQ(image.height, large ? 600 : 480) << name;
            for (const auto& [other, picture] : seen)
                EXPECT_FALSE(picture.rgb == image.rgb) << name << " shows what " << other << " shows";
            seen.emplace(name, std::move(image));
        }
        if (large) continue;
        // A headless run draws the same picture every time: a pointer or a camera out of place
        // moves far more than the few pixels allowed.
        for (const char* name :
             {"editor-pickup", "editor-add", "editor-eraser", "editor-view4", "editor-view3", "editor-view2",
              "editor-view1", "editor-view0", "editor-near", "editor-left"}) {
            pf::Image image;
            ASSERT_TRUE(golden::ReadPng(dir / (std::string(name) + ".png"), image)) << name;
            golden::ExpectMatches(image, std::string(SKARVEL_TEST_DATA) + "/editor/" + name + ".png",
                                  {.channel = 12, .neighbours = true, .maxOff = 100},
                                  std::string(name) + ".png");
        }
    }
}

}  // namespace
