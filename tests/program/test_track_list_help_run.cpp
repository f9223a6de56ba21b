// The track file screen's list in the real program with help on, headless, at both screen
// modes: the pointer resting on a list line makes the guide say what the list is for in each of
// the screen's modes (a single race's choice, the editor's load, save and delete), as the
// managers' trace shows ("help speech <id>"). The saved tracks have long names (many words, 16
// and 22 W's) and the editor's name is the long one: the screenshots show both fitted to their
// boxes, and a name typed past the save screen's name box with its caret. The editor's panel
// shown behind its file box says nothing for its controls.
#include "../support/ContentCopy.h"
#include "EventScript.h"
#include "ScenarioRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using kvrtest::Point;

constexpr int kEditorPanel = 0, kFilesBox = 1, kTrackFilePanel = 11;
constexpr int kRaceLine = 57253, kLoadLine = 57169, kSaveOrDeleteLine = 57161;
constexpr int kThemeLine = 57836, kEraserLine = 57838;  // the editor's theme button, its eraser
const std::string kLongName = "A very long track name for the list indeed";

// Where the content set puts what the runs click (tools/mkcontent: panels.cpp, editor.cpp,
// trackfile.cpp), by screen mode.
struct SScreen {
    const char* name;
    int resolution;  // the settings' value
    Point play, singleRace, editor;
    Point files, load, save, remove;  // the editor's Files button and its box's three buttons
    Point firstLine, back;            // the track file screen's first list line, its Back
    Point theme, eraser;              // the editor's theme button and eraser (a toggle)
};
const SScreen kScreens[] = {
    {"640 x 480",
     0,
     {320, 164},
     {320, 164},
     {320, 204},
     {588, 268},
     {320, 190},
     {320, 230},
     {320, 270},
     {555, 94},
     {220, 430},
     {531, 212},
     {531, 240}},
    {"800 x 600",
     1,
     {400, 205},
     {400, 205},
     {400, 255},
     {732, 319},
     {400, 238},
     {400, 286},
     {400, 334},
     {665, 150},
     {298, 504},
     {666, 251},
     {666, 285}},
};

// The help lines of a run among `lines`, in the order they were spoken.
std::vector<int> LinesSpoken(const TempDir& dir, const std::vector<int>& lines) {
    std::vector<int> spoken;
    for (const std::string& line : kvrtest::ReadLines(dir / "trace.txt", "help speech ")) {
        const int id = std::stoi(line.substr(12));
        if (std::find(lines.begin(), lines.end(), id) != lines.end()) spoken.push_back(id);
    }
    return spoken;
}

std::vector<int> ListLinesSpoken(const TempDir& dir) {
    return LinesSpoken(dir, {kRaceLine, kLoadLine, kSaveOrDeleteLine});
}

class TrackListHelpRun : public ::testing::TestWithParam<SScreen> {
protected:
    TempDir m_dir;

    void SetUp() override {
        ASSERT_TRUE(CopyContentSet(m_dir.Path())) << "no content set: the build makes it in build*/content";
        const fs::path saved = fs::path(m_dir.Path()) / "SavedTracks";
        fs::create_directories(saved);
        std::error_code ec;
        fs::remove(saved / "AutoSaved.trk", ec);
        for (const std::string& name : {kLongName, std::string(16, 'W'), std::string(22, 'W')})
            fs::copy_file(fs::path(m_dir.Path()) / "GameTracks" / "city ring.trk", saved / (name + ".trk"),
                          fs::copy_options::overwrite_existing);
        m_dir.Write("settings.ini",
                    "[Software\\Zibo Media\\Zibo Skarvel]\nCampaign_Progress=21\nResolution=" +
                        std::to_string(GetParam().resolution) + "\nAutoSave_Track_Name=" + kLongName + "\n");
    }
    // The pointer comes to the first list line from one pixel beside it, as a hand does, and
    // rests there long enough for the line to be announced, spoken and ended.
    static void RestOnTheList(kvrtest::EventScript& script, const SScreen& s) {
        script.Wait(kTrackFilePanel, 200);
        script.Pause(150);  // the screen's own line first
        RestOn(script, s.firstLine);
    }
    static void RestOn(kvrtest::EventScript& script, Point p) {
        script.Line("move " + std::to_string(p.x + 1) + " " + std::to_string(p.y));
        script.Line("move " + std::to_string(p.x) + " " + std::to_string(p.y), 4);
        script.Pause(200);
    }
    // From the main menu to the editor, and its file box open over it.
    static void OpenTheFilesBox(kvrtest::EventScript& script, const SScreen& s) {
        script.Wait(kvrtest::kMainMenuPanel);
        script.Click(s.editor);
        script.Wait(kEditorPanel);
        script.Pause(150);  // the editor's own line first
        script.Click(s.files);
        script.Wait(kFilesBox, 100);
        script.Pause(10);
    }
    void Run(kvrtest::EventScript& script) {
        script.Line("close", 2);
        kvrtest::Env env = kvrtest::HeadlessEnv(m_dir, m_dir.Write("events.txt", script.Text()));
        env["SKARVEL_TRACE_MANAGERS"] = m_dir / "trace.txt";
        env["SKARVEL_EVENTS_RESTART"] = "";
        ASSERT_EQ(kvrtest::RunKvr(m_dir.Path(), {"/NOINTROVIDEO"}, env), 0);
    }
    void Keep(const std::string& shot) {
        const fs::path shots = fs::path(SKARVEL_BUILD_DIR) / "screenshots";
        fs::create_directories(shots);
        const std::string mode = GetParam().resolution ? "800" : "640";
        fs::copy_file(m_dir / shot, shots / ("track_list_help_" + mode + "_" + shot),
                      fs::copy_options::overwrite_existing);
    }
};

TEST_P(TrackListHelpRun, AListLineSpeaksInARacesChoice) {
    const SScreen& s = GetParam();
    kvrtest::EventScript script;
    script.Wait(kvrtest::kMainMenuPanel);
    script.Click(s.play);
    script.Wait(kvrtest::kPlayMenuPanel);
    script.Click(s.singleRace);
    RestOnTheList(script, s);
    script.Line("screenshot " + (m_dir / "race.png"));
    Run(script);
    EXPECT_EQ(ListLinesSpoken(m_dir), std::vector<int>{kRaceLine});
    Keep("race.png");
}

TEST_P(TrackListHelpRun, AListLineSpeaksInTheEditorsLoadSaveAndDelete) {
    const SScreen& s = GetParam();
    kvrtest::EventScript script;
    script.Wait(kvrtest::kMainMenuPanel);
    script.Click(s.editor);
    script.Wait(kEditorPanel);
    script.Pause(40);
    script.Line("screenshot " + (m_dir / "editor.png"));
    for (const Point& button : {s.load, s.save, s.remove}) {
        script.Wait(kEditorPanel);
        script.Pause(20);
        script.Click(s.files);
        script.Wait(kFilesBox, 100);
        script.Pause(10);
        script.Click(button);
        RestOnTheList(script, s);
        if (button.y == s.load.y) script.Line("screenshot " + (m_dir / "load.png"));
        script.Click(s.back);
    }
    Run(script);
    const std::vector<int> expected = {kLoadLine, kSaveOrDeleteLine, kSaveOrDeleteLine};
    EXPECT_EQ(ListLinesSpoken(m_dir), expected);
    Keep("editor.png");
    Keep("load.png");
}

// The editor's panel stays shown under its file box, and takes no clicks there: resting on its
// eraser (a toggle) and its theme button says nothing. Back in the editor, the eraser's line is
// spoken. (The toggle's line used to be spoken from behind the box.)
TEST_P(TrackListHelpRun, TheEditorBehindItsFilesBoxSaysNothing) {
    const SScreen& s = GetParam();
    kvrtest::EventScript script;
    OpenTheFilesBox(script, s);
    RestOn(script, s.eraser);
    RestOn(script, s.theme);
    script.Line("screenshot " + (m_dir / "behind.png"));
    // Through the track file screen's Back to the editor.
    script.Click(s.load);
    script.Wait(kTrackFilePanel, 200);
    script.Pause(20);
    script.Click(s.back);
    script.Wait(kEditorPanel, 200);
    script.Pause(150);
    RestOn(script, s.eraser);
    Run(script);
    EXPECT_EQ(LinesSpoken(m_dir, {kThemeLine, kEraserLine}), std::vector<int>{kEraserLine});
    Keep("behind.png");
}

// The save screen's name box: the name it offers rubbed out, 22 W's typed run past the box's
// width (it holds 16 letters); the box shows "..." and the last letters with the caret after
// them.
// The load screen shows the long name's start and "..." (load.png above).
TEST_P(TrackListHelpRun, ANameTypedPastTheBoxKeepsItsLastLettersInSight) {
    const SScreen& s = GetParam();
    kvrtest::EventScript script;
    OpenTheFilesBox(script, s);
    script.Click(s.save);
    script.Wait(kTrackFilePanel, 200);
    script.Pause(20);
    for (int i = 0; i < 16; ++i) script.Key("Backspace", 4);
    for (int i = 0; i < 22; ++i) script.Key("W", 4);
    // The caret blinks at every tick of the box: two pictures a tick apart show it once.
    script.Line("screenshot " + (m_dir / "typed.png"), 10);
    script.Line("screenshot " + (m_dir / "typed-blink.png"), 17);
    script.Click(s.back);
    script.Wait(kEditorPanel, 200);
    Run(script);
    Keep("typed.png");
    Keep("typed-blink.png");
}

INSTANTIATE_TEST_SUITE_P(BothModes, TrackListHelpRun, ::testing::ValuesIn(kScreens),
                         [](const ::testing::TestParamInfo<SScreen>& mode) {
                             return std::string(mode.param.resolution ? "Mode800" : "Mode640");
                         });

}  // namespace
