// The descriptors and the dialog's behaviour on fakes: when the game counts as installed, the
// order in which queued programs start, the run-time questions, Play, the read-me and web page.
#include "LauncherFakes.h"
#include "launcher/LauncherController.h"
#include "launcher/LauncherStrings.h"
#include "launcher/ProductInfo.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <map>

namespace {

using namespace launchertest;
using porvex::CGameProductInfo;

TEST_F(LauncherFolder, GameCountsAsInstalledFromItsFileVersion) {
    // Paths past the old 260-byte buffers, and paths with blanks, work like short ones.
    const std::string longFolder =
        (root / std::string(120, 'l') / std::string(120, 'o') / std::string(120, 'n') / "install").string();
    const std::string blanks = (root / "Program Files" / "Zibo Skarvel").string();
    struct Case {
        std::string folder, version;
        bool writeGame, anyVersion, minimum;
    } cases[] = {
        {"", "", false, false, false},                         // no Path at all
        {(root / "empty").string(), "", false, false, false},  // a folder without the game
        {(root / "nomarker").string(), "", true, false, false},
        {(root / "old").string(), "0.1.4.4", true, true, false},
        {(root / "exact").string(), "0.1.4.5", true, true, true},
        {(root / "newer").string(), "0.2.0.0", true, true, true},
        {(root / "major").string(), "1.0.0.0", true, true, true},
        {(root / "slash").string() + "/", "0.1.4.5", true, true, true},
        {longFolder, "0.1.4.5", true, true, true},
        {blanks, "0.1.4.5", true, true, true},
        {(root / "garbled").string(), "0.1.x.5", true, false, false},
    };
    for (const Case& c : cases) {
        if (c.writeGame) WriteGame(fs::path(c.folder) / "_kvr", c.version);
        if (!c.folder.empty()) fs::create_directories(c.folder);
        SetPath(c.folder);
        auto services = Services();
        CGameProductInfo game(services, setup);
        EXPECT_EQ(game.IsInstalled(0, 0), c.anyVersion) << c.folder;
        EXPECT_EQ(game.IsInstalled(CGameProductInfo::kMinimumMs, CGameProductInfo::kMinimumLs), c.minimum)
            << c.folder;
    }
}

TEST_F(LauncherFolder, FileVersionMarkerIsFoundAcrossReadBlocks) {
    for (std::size_t at : {std::size_t(0), std::size_t((1 << 20) - 10), std::size_t(3 << 20)}) {
        const fs::path file = root / "big";
        {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << std::string(at, 'a') << porvex::kFileVersionMarker << "0.1.4.5" << '\0'
                << std::string(100, 'b');
        }
        const auto v = porvex::GetFileVersion(file.string());
        ASSERT_TRUE(v) << at;
        EXPECT_EQ(v->ms, 1u);
        EXPECT_EQ(v->ls, 0x00040005u);
    }
    EXPECT_FALSE(porvex::GetFileVersion((root / "missing").string()));
}

TEST(LauncherText, StoredCommandsSplitBackWhole) {
    const std::string longPath = "/opt/" + std::string(600, 'p') + "/_iuninst";
    const std::vector<std::vector<std::string>> commands = {
        {"/usr/local/games/skarvel/_iuninst", "/usr/local/games/skarvel/Uninst.isu"},
        {"/home/a b/Zibo Skarvel/_iuninst", "/home/a b/Zibo Skarvel/Uninst.isu"},
        {"/tmp/it's/_iuninst"},
        {longPath, "x"},
    };
    for (const auto& argv : commands) {
        const auto back = porvex::SplitCommand(porvex::QuoteCommand(argv));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, argv);
    }
    // Hand-made entries: bare words split at blanks; nothing to run, or an open quote, is refused.
    struct Case {
        const char* text;
        std::vector<std::string> argv;
        bool ok;
    } cases[] = {
        {"/opt/u/_iuninst /opt/u/Uninst.isu", {"/opt/u/_iuninst", "/opt/u/Uninst.isu"}, true},
        {"  /opt/u/_iuninst  ", {"/opt/u/_iuninst"}, true},
        {"C:\\WINDOWS\\IsUninst.exe", {"C:WINDOWSIsUninst.exe"}, true},
        {"", {}, false},
        {"   ", {}, false},
        {"'/opt/u/_iuninst", {}, false},
        {"''", {}, false},
        {"/a\nrm -rf /", {}, false},
    };
    for (const Case& c : cases) {
        const auto argv = porvex::SplitCommand(c.text);
        EXPECT_EQ(bool(argv), c.ok) << c.text;
        if (argv && c.ok) {
            EXPECT_EQ(*argv, c.argv) << c.text;
        }
    }
}

TEST_F(LauncherFolder, ReinstallRunsUninstallerThenSetupThenAsksAboutTheRuntime) {
    setup.version = 0x00040006;  // only some of the run-time libraries load
    setup.revision = 0xFFFFFFFF;
    const fs::path install = root / "install";
    WriteGame(install / "_kvr", "0.1.4.5");
    std::ofstream(install / "_iuninst") << "x";
    SetPath(install.string());
    pf::Settings(settings, porvex::kUninstallKey)
        .WriteString(porvex::kUninstallValue, porvex::QuoteCommand({(install / "_iuninst").string(), "m"}));
    auto services = Services();
    CGameProductInfo game(services, setup);

    ui.answers = {pf::MbAnswer::Yes};  // 115: uninstall first
    game.Install();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, porvex::LoadString(115));
    ASSERT_EQ(runner.started.size(), 1u);  // the uninstaller runs; the set-up waits
    EXPECT_EQ(runner.started[0], (std::vector<std::string>{(install / "_iuninst").string(), "m"}));
    EXPECT_EQ(game.WaitingCount(), 1u);
    EXPECT_TRUE(game.CheckRunning());

    runner.running = false;  // the uninstaller (and all it started) ended
    EXPECT_TRUE(game.CheckRunning());
    ASSERT_EQ(runner.started.size(), 2u);
    EXPECT_EQ(runner.started[1], std::vector<std::string>{(disc / "_isetup").string()});
    EXPECT_EQ(ui.raised, 1);
    EXPECT_EQ(ui.boxes.size(), 1u);  // no run-time question while the set-up runs

    runner.running = false;
    EXPECT_FALSE(game.CheckRunning());  // the set-up is told, the deferred question comes and is done
    ASSERT_EQ(ui.boxes.size(), 4u);
    EXPECT_EQ(ui.boxes[1].text, "Congratulations.  You have successfully installed Zibo Skarvel");
    EXPECT_EQ(ui.boxes[2].text, porvex::FormatString(122, porvex::RuntimeVersionName(0x00040007, 716)));
    EXPECT_EQ(ui.boxes[3].text, "Congratulations.  You have successfully installed Skarvel Launcher");
    EXPECT_EQ(setup.sources, std::vector<std::string>{disc.string()});
    EXPECT_FALSE(game.CheckRunning());
    // No autostart entry of any kind was written.
    EXPECT_EQ(SettingsText().find("RunOnce"), std::string::npos);
}

TEST_F(LauncherFolder, MissingDiscAsksUntilCancelled) {
    fs::remove(disc / "resource.cfg");
    auto services = Services();
    CGameProductInfo game(services, setup);
    ui.answers = {pf::MbAnswer::Ok, pf::MbAnswer::Ok, pf::MbAnswer::Cancel};
    game.Install();
    ASSERT_EQ(ui.boxes.size(), 3u);
    EXPECT_EQ(ui.boxes[0].text, "Please insert the Skarvel Launcher CD into your CD-ROM drive.");
    EXPECT_EQ(ui.boxes[0].buttons, pf::MbButtons::OkCancel);
    EXPECT_EQ(runner.slept, 3 * 500);  // each search tries twice
    EXPECT_TRUE(runner.started.empty());
    EXPECT_FALSE(game.Busy());
    EXPECT_FALSE(game.CheckRunning());
}

TEST_F(LauncherFolder, DiscWithoutSetupProgramSaysFileNotFound) {
    fs::remove(disc / "_isetup");
    auto services = Services();
    CGameProductInfo game(services, setup);
    game.Install();
    ASSERT_FALSE(ui.boxes.empty());
    EXPECT_EQ(ui.boxes[0].caption, "File Not Found");
    EXPECT_EQ(ui.boxes[0].text, (disc / "_isetup").string());
    EXPECT_EQ(ui.boxes[0].icon, pf::MbIcon::Warning);
}

TEST_F(LauncherFolder, RuntimeQuestionFollowsTheInstalledVersion) {
    // Run-time libraries that all load leave nothing to reinstall here: no question (0) is asked
    // about them, whatever version the check reads.
    struct Case {
        bool present;
        std::uint32_t version, revision;
        int question;
        bool installed;
    } cases[] = {
        {false, 0, 0, 121, false},                   // no library: nothing at all
        {true, 0, 0, 121, false},                    // library, no run-time
        {true, 0x00040006, 131508, 122, false},      // 6.1
        {true, 0x00040007, 715, 122, false},         // 7.0 before the "a"
        {true, 0x00040007, 716, 0, true},            // 7.0a
        {true, 0x00040007, 0x00010000, 122, false},  // high half above, low half below
        {true, 0x00040007, 0xFFFFFFFF, 0, true},     // any revision: read as above 716
        {true, 0x00040008, 0, 0, true},              // a later version
    };
    for (const Case& c : cases) {
        setup.present = c.present;
        setup.version = c.version;
        setup.revision = c.revision;
        ui.boxes.clear();
        ui.answers = {pf::MbAnswer::No};
        auto services = Services();
        CGameProductInfo game(services, setup);
        EXPECT_EQ(game.DirectX().IsInstalled(0, 0), c.installed) << c.version << " " << c.revision;
        EXPECT_TRUE(game.DirectX().Install());
        EXPECT_FALSE(game.DirectX().DialogOpen());
        EXPECT_TRUE(setup.sources.empty());  // No, or nothing asked, installs nothing
        if (c.question == 0) {
            EXPECT_TRUE(ui.boxes.empty()) << c.version << " " << c.revision << ": " << ui.boxes[0].text;
            continue;
        }
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text,
                  porvex::FormatString(c.question, porvex::RuntimeVersionName(0x00040007, 716)))
            << c.version << " " << c.revision;
        // What is checked here is the game's run-time libraries, and the box says so.
        EXPECT_EQ(ui.boxes[0].caption, "Install run-time libraries");
        EXPECT_EQ(ui.boxes[0].text.find("DirectX"), std::string::npos) << ui.boxes[0].text;
        EXPECT_NE(ui.boxes[0].text.find("run-time libraries (SDL 2, FreeType"), std::string::npos)
            << ui.boxes[0].text;
        EXPECT_FALSE(ui.boxes[0].defaultNo);
    }
}

TEST_F(LauncherFolder, RuntimeSetupResultIsTold) {
    struct Case {
        int result;
        std::vector<std::string> told;
    } cases[] = {
        {0, {"Congratulations.  You have successfully installed Skarvel Launcher"}},
        {1, {porvex::LoadString(112)}},
        {-1, {"Error number -1."}},
        {-9, {"Error number -9."}},
        {-10, {}},
        {porvex::CRuntimeSetup::kMissing, {}},
    };
    setup.version = 0;
    for (const Case& c : cases) {
        setup.result = c.result;
        ui.boxes.clear();
        auto services = Services();
        CGameProductInfo game(services, setup);
        game.DirectX().Install();
        std::vector<std::string> told;
        for (std::size_t i = 1; i < ui.boxes.size(); ++i) told.push_back(ui.boxes[i].text);
        EXPECT_EQ(told, c.told) << c.result;
        EXPECT_FALSE(game.DirectX().DialogOpen());
    }
}

TEST_F(LauncherFolder, PlayReplacesTheLauncherOrOffersTheRuntime) {
    const fs::path install = root / "Zibo Skarvel";
    WriteGame(install / "_kvr", "0.1.4.5");
    SetPath(install.string());
    auto services = Services();
    CGameProductInfo game(services, setup);
    game.Play();
    EXPECT_EQ(runner.replaced, std::vector<std::string>{(install / "_kvr").string()});
    // Still here: the replacement failed, and says which program.
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, "File Not Found");

    setup.version = 0x00040006;
    setup.revision = 131508;
    ui.boxes.clear();
    runner.replaced.clear();
    ui.answers = {pf::MbAnswer::Yes, pf::MbAnswer::Yes};
    game.Play();
    EXPECT_TRUE(runner.replaced.empty());
    ASSERT_EQ(ui.boxes.size(), 3u);
    EXPECT_EQ(ui.boxes[0].text, porvex::LoadString(116));
    EXPECT_EQ(ui.boxes[1].text, porvex::FormatString(122, porvex::RuntimeVersionName(0x00040007, 716)));
    EXPECT_EQ(setup.sources.size(), 1u);
}

TEST_F(LauncherFolder, ReadmeAndWebPageAreHandedOverWhole) {
    auto services = Services();
    CGameProductInfo game(services, setup);
    // No Path: the current folder.
    game.ViewReadme();
    game.OpenWebPage();
    const fs::path install = root / "My Games" / "Zibo Skarvel";
    fs::create_directories(install);
    std::ofstream(install / "Web_Page.url")
        << "[DEFAULT]\r\nURL=http://wrong/\r\n[InternetShortcut]\r\nURL=https://skarvel.example/\r\n";
    SetPath(install.string());
    game.ViewReadme();
    game.OpenWebPage();
    // A path with blanks is one argument of the opener.
    EXPECT_EQ(runner.opened,
              (std::vector<std::string>{(root / "cwd" / "ReadmeUS.txt").string(),
                                        (root / "cwd" / "Web_Page.url").string(),
                                        (install / "ReadmeUS.txt").string(), "https://skarvel.example/"}));
}

class FakeView : public porvex::CLauncherView {
public:
    void SetCaption(int control, const std::string& text) override { captions[control] = text; }
    void Enable(int control, bool enabled) override { this->enabled[control] = enabled; }
    void SetWaitCursor(bool w) override { wait = w; }
    void Close() override { closed = true; }
    std::map<int, std::string> captions;
    std::map<int, bool> enabled;
    bool wait = false, closed = false;
};

TEST_F(LauncherFolder, ReadmeOrWebPageThatCannotBeOpenedIsSaidNamingIt) {
    const fs::path install = root / "install";
    fs::create_directories(install);
    std::ofstream(install / "Web_Page.url") << "[InternetShortcut]\nURL=https://skarvel.example/\n";
    SetPath(install.string());
    const std::string readme = (install / "ReadmeUS.txt").string(), page = "https://skarvel.example/";
    // The opener is missing (said at once), fails to start, or starts and ends in failure (said
    // by the dialog's poll, once).
    struct Case {
        porvex::CProgramRunner::Result start;
        bool endsInFailure;
        std::string reason;  // "" when nothing is said
    } cases[] = {
        {porvex::CProgramRunner::Result::Started, false, ""},
        {porvex::CProgramRunner::Result::NotFound, false,
         "the desktop's opener \"xdg-open\" is not installed"},
        {porvex::CProgramRunner::Result::Failed, false,
         "the desktop's opener \"xdg-open\" could not be started"},
        {porvex::CProgramRunner::Result::Started, true,
         "the desktop's opener \"xdg-open\" could not open it"},
    };
    for (const Case& c : cases) {
        FakeView view;
        auto services = Services();
        porvex::CLauncherController dialog(view, services, setup);
        ui.boxes.clear();
        runner.openResult = c.start;
        dialog.OnReadme();
        dialog.OnWebPage();
        if (c.endsInFailure) runner.failedOpens = {readme, page};
        dialog.OnTimer();
        dialog.OnTimer();
        if (c.reason.empty()) {
            EXPECT_TRUE(ui.boxes.empty());
            continue;
        }
        ASSERT_EQ(ui.boxes.size(), 2u) << c.reason;
        EXPECT_EQ(ui.boxes[0].text, "\"" + readme + "\" could not be opened: " + c.reason + ".");
        EXPECT_EQ(ui.boxes[1].text, "\"" + page + "\" could not be opened: " + c.reason + ".");
        for (const Box& box : ui.boxes) {
            EXPECT_EQ(box.caption, "Skarvel Launcher");
            EXPECT_EQ(box.icon, pf::MbIcon::Warning);
            EXPECT_EQ(box.buttons, pf::MbButtons::Ok);
        }
    }
}

TEST_F(LauncherFolder, InstallTellsHowTheSetupWent) {
    // The set-up says nothing itself: when it (and what ran before it) has ended, the launcher
    // tells, before the run-time question.
    struct Case {
        int exitStatus;
        bool gameThere;
        std::string told;
    } cases[] = {
        {0, true, "Congratulations.  You have successfully installed Zibo Skarvel"},
        {1, true, porvex::LoadString(114)},    // the set-up failed, an older game still stands
        {0, false, porvex::LoadString(114)},   // it ended well, yet no game is there
        {-1, false, porvex::LoadString(114)},  // killed
    };
    for (const Case& c : cases) {
        fs::remove_all(root / "install");
        pf::Settings(settings).DeleteValue("Path");
        ui.boxes.clear();
        ui.answers = {};
        auto services = Services();
        CGameProductInfo game(services, setup);
        game.Install();
        ASSERT_EQ(runner.started.size(), 1u);
        runner.started.clear();
        EXPECT_TRUE(game.CheckRunning());
        EXPECT_TRUE(ui.boxes.empty());
        if (c.gameThere) {
            WriteGame(root / "install" / "_kvr", "0.1.4.5");
            SetPath((root / "install").string());
        }
        runner.running = false;
        runner.exitStatus = c.exitStatus;
        EXPECT_FALSE(game.CheckRunning());
        // The run-time check found every library: nothing to reinstall, so nothing more is asked.
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text, c.told) << c.exitStatus;
        EXPECT_EQ(ui.boxes[0].icon,
                  c.told == porvex::LoadString(114) ? pf::MbIcon::Warning : pf::MbIcon::Information);
        EXPECT_FALSE(game.CheckRunning());  // told once
        EXPECT_EQ(ui.boxes.size(), 1u);
        EXPECT_TRUE(setup.sources.empty());
    }
}

TEST_F(LauncherFolder, UninstallEntryOfEarlierBuildsMovesToTheGamesSection) {
    const std::string command = porvex::QuoteCommand({(root / "install" / "_iuninst").string(), "m"});
    fs::create_directories(root / "install");
    std::ofstream(root / "install" / "_iuninst") << "x";
    pf::Settings(settings, porvex::kOldUninstallKey).WriteString(porvex::kUninstallValue, command);
    auto services = Services();
    CGameProductInfo game(services, setup);
    EXPECT_TRUE(game.Uninstall());
    ASSERT_EQ(runner.started.size(), 1u);
    std::string moved;
    EXPECT_TRUE(pf::Settings(settings, porvex::kUninstallKey).ReadString(porvex::kUninstallValue, moved));
    EXPECT_EQ(moved, command);
    EXPECT_TRUE(pf::Settings(settings, porvex::kOldUninstallKey).ValueNames().empty()) << SettingsText();
    // Once moved, a later entry in the game's section is not overwritten by an old one.
    pf::Settings(settings, porvex::kOldUninstallKey).WriteString(porvex::kUninstallValue, "'/stale'");
    porvex::MoveOldUninstallEntry(settings);
    EXPECT_TRUE(pf::Settings(settings, porvex::kUninstallKey).ReadString(porvex::kUninstallValue, moved));
    EXPECT_EQ(moved, command);
    EXPECT_FALSE(pf::Settings(settings, porvex::kOldUninstallKey).ReadString(porvex::kUninstallValue, moved));
}

// The bytes this process has read so far (the kernel's count, whatever the reading code).
std::uint64_t BytesRead() {
    std::ifstream io("/proc/self/io");
    for (std::string key; io >> key;) {
        std::uint64_t value = 0;
        io >> value;
        if (key == "rchar:") return value;
    }
    return 0;
}

TEST_F(LauncherFolder, WebPageReadsNoMoreThanAShortcutHolds) {
    if (!fs::exists("/proc/self/io")) GTEST_SKIP() << "no /proc/self/io";
    const fs::path install = root / "install";
    fs::create_directories(install);
    SetPath(install.string());
    auto services = Services();
    CGameProductInfo game(services, setup);
    {
        // 256 MB of which only the first line is written: a sparse file costs no disk.
        std::ofstream(install / "Web_Page.url") << "[InternetShortcut]\nURL=https://skarvel.example/\n";
        fs::resize_file(install / "Web_Page.url", 256u << 20);
    }
    const std::uint64_t before = BytesRead();
    game.OpenWebPage();
    EXPECT_LT(BytesRead() - before, 1u << 20);
    // A FIFO under the shortcut's name is handed on as the file, never waited on.
    fs::remove(install / "Web_Page.url");
    ASSERT_EQ(::mkfifo((install / "Web_Page.url").c_str(), 0600), 0);
    game.OpenWebPage();
    EXPECT_EQ(runner.opened,
              (std::vector<std::string>{"https://skarvel.example/", (install / "Web_Page.url").string()}));
}

TEST_F(LauncherFolder, UninstallEntryMissingOrUnreadableRunsNothing) {
    for (const char* entry : {static_cast<const char*>(nullptr), "", "'/opt/never closed"}) {
        if (entry) pf::Settings(settings, porvex::kUninstallKey).WriteString(porvex::kUninstallValue, entry);
        auto services = Services();
        CGameProductInfo game(services, setup);
        EXPECT_FALSE(game.Uninstall());
    }
    EXPECT_TRUE(runner.started.empty());
}

// ---- The dialog's behaviour --------------------------------------------------------------------

TEST_F(LauncherFolder, DialogButtonsFollowTheInstallAndTheMainActionRuns) {
    FakeView view;
    auto services = Services();
    porvex::CLauncherController dialog(view, services, setup);
    ASSERT_TRUE(dialog.Start(""));
    EXPECT_EQ(view.captions[porvex::kMainAction], "Install");
    EXPECT_FALSE(view.enabled[porvex::kReinstall]);
    EXPECT_TRUE(view.enabled[porvex::kExit]);
    EXPECT_EQ(view.captions[porvex::kWebPage], "Skarvel Web Page");

    // Install: everything disabled with the wait cursor while the set-up runs.
    dialog.OnMainAction();
    EXPECT_TRUE(dialog.Busy());
    EXPECT_TRUE(view.wait);
    EXPECT_FALSE(view.enabled[porvex::kExit]);
    EXPECT_EQ(runner.started.size(), 1u);
    dialog.OnTimer();
    EXPECT_TRUE(dialog.Busy());

    // The set-up made the game; the poll tells so (the run-time is whole: nothing to ask) and
    // updates the buttons.
    WriteGame(root / "install" / "_kvr", "0.1.4.5");
    SetPath((root / "install").string());
    runner.running = false;
    ui.answers = {pf::MbAnswer::Ok};
    dialog.OnTimer();
    EXPECT_EQ(ui.boxes.size(), 1u);
    EXPECT_FALSE(dialog.Busy());
    EXPECT_FALSE(view.wait);
    EXPECT_EQ(view.captions[porvex::kMainAction], "Play");
    EXPECT_TRUE(view.enabled[porvex::kReinstall]);

    // Reinstall asks first; No does nothing.
    ui.boxes.clear();
    ui.answers = {pf::MbAnswer::No};
    dialog.OnReinstall();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "Are you sure you want to reinstall?");
    EXPECT_FALSE(dialog.Busy());

    // "/P" at start plays an installed game.
    FakeView second;
    porvex::CLauncherController again(second, services, setup);
    EXPECT_TRUE(again.Start("/nointro /p"));
    EXPECT_EQ(runner.replaced, std::vector<std::string>{(root / "install" / "_kvr").string()});
}

// An uninstall stopped after its program went leaves nothing in its folder that can run: the
// launcher's start finishes it, as "Path" still names the folder (and one stopped before, as its
// program would). Whatever else "Path" names stays as it is.
TEST_F(LauncherFolder, TheLauncherFinishesAnUninstallStoppedAfterItsProgramWent) {
    const fs::path folder = root / "install";
    struct Case {
        const char* what;
        std::function<void()> leave;
        bool folderStays, pathStays;
    } cases[] = {
        {"an empty folder", [&] { fs::create_directories(folder); }, false, false},
        {"the player's tracks",
         [&] {
             fs::create_directories(folder / "SavedTracks");
             std::ofstream(folder / "SavedTracks" / "mine.trk") << "mine";
         },
         true, false},
        {"no folder", [] {}, false, false},
        {"a game there", [&] { WriteGame(folder / "_kvr", "0.1.4.5"); }, true, true},
        {"the uninstall program, its manifest gone",
         [&] {
             fs::create_directories(folder);
             std::ofstream(folder / "_iuninst") << "program";
         },
         false, false},
        {"an uninstall entry naming it",
         [&] {
             fs::create_directories(folder);
             pf::Settings(settings, porvex::kUninstallKey)
                 .WriteString(porvex::kUninstallValue,
                              porvex::QuoteCommand(
                                  {(folder / "_iuninst").string(), (folder / "Uninst.isu").string()}));
         },
         true, true},
    };
    for (const Case& c : cases) {
        fs::remove_all(folder);
        fs::remove(settings);
        SetPath(folder.string());
        c.leave();
        FakeView view;
        auto services = Services();
        porvex::CLauncherController dialog(view, services, setup);
        ASSERT_TRUE(dialog.Start(""));
        EXPECT_EQ(fs::exists(folder), c.folderStays) << c.what;
        std::string path;
        EXPECT_EQ(pf::Settings(settings).ReadString("Path", path), c.pathStays) << c.what;
        EXPECT_EQ(view.captions[porvex::kMainAction], fs::exists(folder / "_kvr") ? "Play" : "Install")
            << c.what;
    }
}

TEST_F(LauncherFolder, DialogClosesAtOnceWhileTheGameRuns) {
    runner.runningProgram = "_kvr";
    FakeView view;
    auto services = Services();
    porvex::CLauncherController dialog(view, services, setup);
    EXPECT_FALSE(dialog.Start("/P"));
    EXPECT_TRUE(view.closed);
    EXPECT_TRUE(runner.started.empty());
}

}  // namespace
