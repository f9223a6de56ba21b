// The real game program, run headless with scripted input.
#include "../platform/TempDir.h"
#include "../support/ContentCopy.h"
#include "KvrProcess.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Env = kvrtest::Env;
using Lines = std::vector<std::string>;

// The order in which the managers and the static tables go at the end of a run.
const Lines kStopOrder = {
    "stop CParticleSystem::FreeDefinitions",
    "stop CWin",
    "stop CAdaptiveSfxMan",
    "stop CScriptParser::FreeTables",
    "stop CGameStateMan",
    "stop CWorldMan::DestroyWorldManagers",
    "stop CSlideOutMan",
    "stop CAssetMan",
    "stop CGameSoundController",
    "stop CMusicManager",
    "stop CPrintManager",
    "stop CHelpManager",
    "stop CEngineMan",
    "stop CPerformanceMonitor",
    "stop CEventMan",
    "stop CDriverManager",
    "stop CIOManager",
    "stop CRouteNodeMan",
    "stop CCampaignMan",
    "stop CAppSettings",
    "stop CGameOptions",
    "stop CErrorMan",
    "stop CCommandLineParser",
};

class Kvr : public ::testing::Test {
protected:
    // The asset manager starts only beside its resources.
    void SetUp() override {
        ASSERT_TRUE(CopyContentSet(m_dir.Path())) << "no content set: the build makes it in build*/content";
    }

    // Every run gets its own lock folder, settings file and trace.
    Env BaseEnv(const std::string& trace = "trace.txt") {
        return {{"SDL_VIDEODRIVER", "dummy"},
                {"SDL_AUDIODRIVER", "dummy"},
                {"XDG_RUNTIME_DIR", m_dir.Path()},
                {"SKARVEL_SETTINGS", m_dir / "settings.ini"},
                {"SKARVEL_TRACE_MANAGERS", m_dir / trace},
                {"SKARVEL_EVENTS", ""},
                {"SKARVEL_EVENTS_RESTART", ""}};
    }

    pid_t Spawn(const Lines& args, const Env& env) { return kvrtest::SpawnKvr(m_dir.Path(), args, env); }

    // The exit status, or -1 when the program had to be killed after the time given.
    static int Wait(pid_t pid, int seconds = 120) { return kvrtest::WaitForExit(pid, seconds); }

    int Run(const Lines& args, const Env& env) { return Wait(Spawn(args, env)); }

    std::string Script(const std::string& name, const std::string& text) { return m_dir.Write(name, text); }

    Lines Trace(const std::string& name = "trace.txt") {
        Lines lines;
        std::ifstream f(m_dir / name);
        for (std::string l; std::getline(f, l);) lines.push_back(l);
        return lines;
    }

    static Lines StopLines(const Lines& trace) {
        Lines out;
        for (const std::string& l : trace)
            if (l.rfind("stop ", 0) == 0) out.push_back(l);
        return out;
    }

    static bool Has(const Lines& trace, const std::string& line) {
        return std::find(trace.begin(), trace.end(), line) != trace.end();
    }

    bool WaitForFile(const std::string& path, int seconds = 60) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!std::ifstream(path).good()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // Width and height from a PNG's header; 0, 0 when it is not one.
    std::pair<int, int> PngSize(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        unsigned char h[24] = {};
        f.read(reinterpret_cast<char*>(h), sizeof(h));
        if (!f || h[0] != 0x89 || h[1] != 'P' || std::string(h + 12, h + 16) != "IHDR") return {0, 0};
        auto be = [&](int at) { return (h[at] << 24) | (h[at + 1] << 16) | (h[at + 2] << 8) | h[at + 3]; };
        return {be(16), be(20)};
    }

    TempDir m_dir;
};

TEST_F(Kvr, ScriptedRunTakesAScreenshotAndStopsInOrder) {
    Env env = BaseEnv();
    env["SKARVEL_EVENTS"] = Script("events.txt",
                                   "0 move 100 100\n"
                                   "1 key Escape down\n"
                                   "3 screenshot shot.png\n"
                                   "5 close\n");
    ASSERT_EQ(Run({"/NOINTROVIDEO"}, env), 0);
    EXPECT_EQ(PngSize(m_dir / "shot.png"), std::make_pair(640, 480));
    Lines trace = Trace();
    EXPECT_TRUE(Has(trace, "running"));
    EXPECT_TRUE(Has(trace, "slideout 7"));  // the main menu over its world
    EXPECT_TRUE(Has(trace, "world 4"));
    EXPECT_EQ(StopLines(trace), kStopOrder);
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back(), "stopped");
}

TEST_F(Kvr, WithoutSwitchesTheIntroVideoComesFirst) {
    Env env = BaseEnv();
    env["SKARVEL_EVENTS"] = Script("events.txt", "2 close\n");
    ASSERT_EQ(Run({}, env), 0);
    Lines trace = Trace();
    EXPECT_TRUE(Has(trace, "slideout 17"));
    EXPECT_TRUE(Has(trace, "world 13"));
    EXPECT_FALSE(Has(trace, "slideout 7"));
}

TEST_F(Kvr, APlainStartPlaysTheStartUpVideosAndReachesTheMainScreen) {
    Env env = BaseEnv();
    env["SKARVEL_FRAME_MS"] = "40";
    // Intro (75 frames), the logo's 3000 ms (75 updates), the second video (50 frames).
    env["SKARVEL_EVENTS"] = Script("events.txt",
                                   "40 screenshot intro.png\n"
                                   "120 screenshot logo.png\n"
                                   "190 screenshot start.png\n"
                                   "280 screenshot main.png\n"
                                   "282 close\n");
    ASSERT_EQ(Run({}, env), 0);
    Lines trace = Trace();
    const Lines want = {"slideout 17", "video 5128 plays 75 frames", "video ends", "slideout 18",
                        "slideout 17", "video 5121 plays 50 frames", "video ends", "slideout 7"};
    Lines seen;
    for (const std::string& l : trace)
        if (std::find(want.begin(), want.end(), l) != want.end()) seen.push_back(l);
    EXPECT_EQ(seen, want);
    for (const char* shot : {"intro.png", "logo.png", "start.png", "main.png"})
        EXPECT_EQ(PngSize(m_dir / shot), std::make_pair(640, 480)) << shot;
}

TEST_F(Kvr, AStartUpVideoThatCannotPlayIsPassedOver) {
    // The videos are links to the built set's: remove them before writing anything in their place.
    std::filesystem::remove(m_dir / "videos/intro.avi");
    std::filesystem::remove(m_dir / "videos/start.avi");
    std::ofstream(m_dir / "videos/start.avi") << "not a video";
    Env env = BaseEnv();
    env["SKARVEL_FRAME_MS"] = "40";
    // The video and logo panels slide in (20 updates each) before they play or count.
    env["SKARVEL_EVENTS"] = Script("events.txt", "160 close\n");
    ASSERT_EQ(Run({}, env), 0);
    Lines trace = Trace();
    EXPECT_TRUE(Has(trace, "video 5128 cannot play"));
    EXPECT_TRUE(Has(trace, "video 5121 cannot play"));
    EXPECT_TRUE(Has(trace, "slideout 7")) << "the main screen follows after the logo's 3000 ms";
}

TEST_F(Kvr, OtherCopiesEndAtOnceWhileTheFirstRuns) {
    Env first = BaseEnv("first.txt");
    first["SKARVEL_EVENTS"] = Script("events.txt", "3 screenshot ready.png\n");
    pid_t running = Spawn({"/NOINTROVIDEO"}, first);
    ASSERT_TRUE(WaitForFile(m_dir / "ready.png")) << "the first copy never got going";

    // A second copy says that the game runs, with its process id, and ends normally (status 0).
    Env second = BaseEnv("second.txt");
    const std::string err = m_dir / "second.err";
    EXPECT_EQ(kvrtest::RunKvr(m_dir.Path(), {"/NOINTROVIDEO"}, second, {true, err}), 0);
    std::ifstream errFile(err);
    std::string line;
    std::getline(errFile, line);
    EXPECT_EQ(line, "skarvel: the game is already running (process " + std::to_string(running) +
                        "): switch to it, or end it before starting another");
    Lines trace = Trace("second.txt");
    EXPECT_TRUE(Has(trace, "another copy is running: end"));
    EXPECT_FALSE(Has(trace, "create CWin"));

    // A restarting copy finds the running one, brings it to the front and ends.
    Env third = BaseEnv("third.txt");
    EXPECT_EQ(Wait(Spawn({" RESTART"}, third), 60), 0);
    EXPECT_TRUE(Has(Trace("third.txt"), "another copy is running: raised it, end"));

    // The first copy is still there; asked to close as a desktop would, it ends cleanly.
    int status = 0;
    EXPECT_EQ(waitpid(running, &status, WNOHANG), 0);
    kill(running, SIGTERM);
    EXPECT_EQ(Wait(running), 0);
    EXPECT_EQ(StopLines(Trace("first.txt")), kStopOrder);
}

TEST_F(Kvr, RestartRunsAgainWithTheCommandLineKept) {
    const std::string longWord = "/" + std::string(1000, 'L');  // far beyond any fixed buffer
    Env env = BaseEnv();
    env["SKARVEL_EVENTS"] = Script("events.txt", "2 restart\n");
    env["SKARVEL_EVENTS_RESTART"] = Script("after.txt", "2 close\n");
    ASSERT_EQ(Run({"/NOINTROVIDEO", "/WINDOWED", longWord}, env), 0);

    Lines trace = Trace();
    Lines starts;
    for (const std::string& l : trace)
        if (l.rfind("process ", 0) == 0) starts.push_back(l);
    ASSERT_EQ(starts.size(), 2u);
    const std::string line = "/NOINTROVIDEO /WINDOWED " + longWord;
    std::string pid = starts[0].substr(8, starts[0].find(' ', 8) - 8);
    EXPECT_EQ(starts[0], "process " + pid + " command line '" + line + "'");
    // The same process, its image replaced, with " RESTART" added once.
    EXPECT_EQ(starts[1], "process " + pid + " command line '" + line + " RESTART'");
    // The restarted copy opens the options screen.
    EXPECT_TRUE(Has(trace, "slideout 15"));
    EXPECT_TRUE(Has(trace, "world 11"));
    Lines stops = StopLines(trace);
    Lines twice = kStopOrder;
    twice.insert(twice.end(), kStopOrder.begin(), kStopOrder.end());
    EXPECT_EQ(stops, twice);
}

TEST_F(Kvr, DamagedOrUnusableSettingsNeverStopTheGame) {
    {
        std::ofstream f(m_dir / "settings.ini", std::ios::binary);
        f << "\x7f\x45\x4c\x46\x02[Software\\Zibo Media\\Zibo Skarvel]\nResolution=\xff\xfe\n"
          << "Path=" << std::string(3000, '/') << "\n[" << std::string(10000, '\x01');
    }
    Env env = BaseEnv();
    env["SKARVEL_EVENTS"] = Script("events.txt", "1 screenshot shot.png\n2 close\n");
    ASSERT_EQ(Run({"/NOINTROVIDEO"}, env), 0);
    EXPECT_EQ(StopLines(Trace()), kStopOrder);

    env["SKARVEL_SETTINGS"] = m_dir.Path();  // a folder: nothing can be read or written
    env["SKARVEL_TRACE_MANAGERS"] = m_dir / "trace2.txt";
    ASSERT_EQ(Run({"/NOINTROVIDEO"}, env), 0);
    EXPECT_EQ(StopLines(Trace("trace2.txt")), kStopOrder);
}

TEST_F(Kvr, UnusableScriptIsRefusedBeforeAnythingStarts) {
    Env env = BaseEnv();
    env["SKARVEL_EVENTS"] = Script("events.txt", "1 fly away\n");
    EXPECT_EQ(Run({"/NOINTROVIDEO"}, env), 1);
    EXPECT_FALSE(Has(Trace(), "create CWin"));
    env["SKARVEL_EVENTS"] = m_dir / "missing.txt";
    EXPECT_EQ(Run({"/NOINTROVIDEO"}, env), 1);
}

}  // namespace
