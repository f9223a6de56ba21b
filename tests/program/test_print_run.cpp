// Printing as a player does it, headless: the campaign's driver information (the map's first
// race), its print button, and the page the main loop prints after its messages, kept by the
// recording printer that SKARVEL_PRINT_FOLDER installs. "/NOPRINT" keeps the print system out.
#include "../support/ContentCopy.h"
#include "ScenarioRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

namespace {

class PrintRun : public ::testing::Test {
protected:
    TempDir m_dir;

    void SetUp() override {
        ASSERT_TRUE(CopyContentSet(m_dir.Path())) << "no content set: the build makes it in build*/content";
    }
    // Play, campaign, the first race, then the driver information's print button.
    int Run(const std::string& extraSwitch) {
        std::ostringstream script;
        script << "0 wait panel 7\n0 press 320 164 left\n1 release 320 164 left\n"         // play
               << "30 wait panel 8\n30 press 320 244 left\n31 release 320 244 left\n"      // campaign
               << "60 wait panel 13\n80 press 315 231 left\n81 release 315 231 left\n"     // race 1
               << "110 wait panel 10\n110 press 547 382 left\n111 release 547 382 left\n"  // print
               << "150 close\n";
        std::filesystem::create_directories(m_dir / "pages");
        kvrtest::Env env = kvrtest::HeadlessEnv(m_dir, m_dir.Write("events.txt", script.str()));
        env["SKARVEL_PRINT_FOLDER"] = m_dir / "pages";
        std::vector<std::string> args = {"/NOINTROVIDEO"};
        if (!extraSwitch.empty()) args.push_back(extraSwitch);
        return kvrtest::RunKvr(m_dir.Path(), args, env);
    }
    // Whether the run's trace holds the "no printer" line started.
    bool SaidNoPrinter() const {
        const auto lines = kvrtest::ReadLines(m_dir / "trace.txt", "help speech ");
        return std::find(lines.begin(), lines.end(), "help speech 57018") != lines.end();
    }
};

TEST_F(PrintRun, TheDriverInformationIsPrintedOnAPortraitPage) {
    ASSERT_EQ(Run(""), 0);
    pf::Image page;
    ASSERT_TRUE(golden::ReadPng(m_dir / "pages/page-1.png", page));
    EXPECT_EQ(page.width, 600);
    EXPECT_EQ(page.height, 800);
    const std::filesystem::path shots = std::filesystem::path(SKARVEL_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(shots);
    std::filesystem::copy_file(m_dir / "pages/page-1.png", shots / "print_run_page.png",
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "pages/page-2.png"));
}

// The race results: a quick race to its end, then the race-end panel's print button, which
// reads "No printer" when there is none.
TEST_F(PrintRun, TheRaceEndPanelPrintsTheRaceResults) {
    struct Case {
        const char* extraSwitch;
        bool printed;
    } cases[] = {{"", true}, {"/NOPRINT", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extraSwitch);
        std::filesystem::remove_all(m_dir / "pages");
        std::filesystem::create_directories(m_dir / "pages");
        std::filesystem::remove(m_dir / "trace.txt");
        kvrtest::Env env =
            kvrtest::HeadlessEnv(m_dir, kvrtest::kScenarios + std::string("race-print.events"));
        env["SKARVEL_PRINT_FOLDER"] = m_dir / "pages";
        env["SKARVEL_RACE_TRACK"] = "city ring.trk";
        env["SKARVEL_TRACE_MANAGERS"] = m_dir / "trace.txt";
        std::vector<std::string> args = {"/NOINTROVIDEO"};
        if (c.extraSwitch[0]) args.push_back(c.extraSwitch);
        ASSERT_EQ(kvrtest::RunKvr(m_dir.Path(), args, env), 0);
        EXPECT_EQ(std::filesystem::exists(m_dir / "pages/page-1.png"), c.printed);
        // The button's left end: the card's blue under a keyed frame, or the grey "No printer".
        const auto button = kvrtest::PixelAt(m_dir / "race-end.png", 190, 284);
        const bool grey = std::abs(button[0] - button[2]) < 20;
        EXPECT_EQ(grey, !c.printed) << button[0] << " " << button[1] << " " << button[2];
        // The press without a printer says so.
        EXPECT_EQ(SaidNoPrinter(), !c.printed);
        if (!c.printed) continue;
        pf::Image page;
        ASSERT_TRUE(golden::ReadPng(m_dir / "pages/page-1.png", page));
        EXPECT_EQ(page.width, 600);
        EXPECT_EQ(page.height, 800);
    }
}

// Without a printer the editor's print button reads "No printer" and a press says so, at both
// screen modes.
TEST_F(PrintRun, WithoutAPrinterTheEditorsPrintButtonSaysSo) {
    struct Case {
        const char* mode;
        int resolution;
        int editorX, editorY, printX, printY;
    } cases[] = {{"640 x 480", 0, 320, 204, 531, 296}, {"800 x 600", 1, 400, 255, 666, 353}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        std::filesystem::remove(m_dir / "trace.txt");
        m_dir.Write("settings.ini",
                    "[Software\\Zibo Media\\Zibo Skarvel]\nResolution=" + std::to_string(c.resolution) + "\n");
        std::ostringstream script;
        script << "0 wait panel 7\n0 press " << c.editorX << " " << c.editorY << " left\n1 release " << c.editorX
               << " " << c.editorY << " left\n30 wait panel 0\n230 screenshot " << (m_dir / "editor.png")
               << "\n240 press " << c.printX << " " << c.printY << " left\n241 release " << c.printX << " "
               << c.printY << " left\n300 close\n";
        kvrtest::Env env = kvrtest::HeadlessEnv(m_dir, m_dir.Write("events.txt", script.str()));
        env["SKARVEL_TRACE_MANAGERS"] = m_dir / "trace.txt";
        ASSERT_EQ(kvrtest::RunKvr(m_dir.Path(), {"/NOINTROVIDEO", "/NOPRINT"}, env), 0);
        EXPECT_TRUE(SaidNoPrinter());
        const std::filesystem::path shots = std::filesystem::path(SKARVEL_BUILD_DIR) / "screenshots";
        std::filesystem::create_directories(shots);
        std::filesystem::copy_file(m_dir / "editor.png",
                                   shots / ("print_run_editor_no_printer_" + std::to_string(c.resolution) + ".png"),
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

TEST_F(PrintRun, TheSwitchKeepsEveryPageFromThePrinter) {
    ASSERT_EQ(Run("/NOPRINT"), 0);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "pages/page-1.png"));
}

}  // namespace
