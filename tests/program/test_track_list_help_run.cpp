// The track file screen's list in the real program with help on, headless, at both screen
// modes: the pointer resting on a list line makes the guide say what the list is for in each of
// the screen's modes (a single race's choice, the editor's load, save and delete), as the
// managers' trace shows ("help speech <id>"). The saved tracks have long names (many words, 16
// and 22 W's) and the editor's name is the long one: the screenshots show both fitted to their
// boxes.
#include "../support/ContentCopy.h"
#include "EventScript.h"
#include "ScenarioRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using kvrtest::Point;

constexpr int kEditorPanel = 0, kFilesBox = 1, kTrackFilePanel = 11;
constexpr int kRaceLine = 57253, kLoadLine = 57169, kSaveOrDeleteLine = 57161;
const std::string kLongName = "A very long track name for the list indeed";

// Where the content set puts what the runs click (tools/mkcontent: panels.cpp, editor.cpp,
// trackfile.cpp), by screen mode.
struct SScreen {
    const char* name;
    int resolution;  // the settings' value
    Point play, singleRace, editor;
    Point files, load, save, remove;  // the editor's Files button and its box's three buttons
    Point firstLine, back;            // the track file screen's first list line, its Back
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
     {220, 430}},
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
     {298, 504}},
};

// The list lines spoken in a run, in order.
std::vector<int> ListLinesSpoken(const TempDir& dir) {
    std::vector<int> spoken;
    for (const std::string& line : kvrtest::ReadLines(dir / "trace.txt", "help speech ")) {
        const int id = std::stoi(line.substr(12));
        if (id == kRaceLine || id == kLoadLine || id == kSaveOrDeleteLine) spoken.push_back(id);
    }
    return spoken;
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
        script.Line("move " + std::to_string(s.firstLine.x + 1) + " " + std::to_string(s.firstLine.y));
        script.Line("move " + std::to_string(s.firstLine.x) + " " + std::to_string(s.firstLine.y), 4);
        script.Pause(200);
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

INSTANTIATE_TEST_SUITE_P(BothModes, TrackListHelpRun, ::testing::ValuesIn(kScreens),
                         [](const ::testing::TestParamInfo<SScreen>& mode) {
                             return std::string(mode.param.resolution ? "Mode800" : "Mode640");
                         });

}  // namespace
