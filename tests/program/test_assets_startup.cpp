// The real program and its asset manager: it starts on the generated content set and reaches
// its main loop, and it ends cleanly with one message when its resource table is missing.
#include "../platform/TempDir.h"
#include "../support/ContentCopy.h"
#include "KvrProcess.h"
#include "assets/AssetMan.h"
#include "base/BrevanResourceConfig.h"
#include "base/BrevanResourceLibrary.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "program/StartChecks.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct RunResult {
    int status = -1;  // exit status, -1 when it had to be killed
    std::string err;
};

RunResult RunKvr(const TempDir& dir, const std::string& events) {
    const std::string errPath = dir / "stderr.txt";
    const kvrtest::Env env = {{"SDL_VIDEODRIVER", "dummy"},
                              {"SDL_AUDIODRIVER", "dummy"},
                              {"SKARVEL_HEADLESS", "1"},
                              {"XDG_RUNTIME_DIR", dir.Path()},
                              {"SKARVEL_SETTINGS", dir / "settings.ini"},
                              {"SKARVEL_TRACE_MANAGERS", dir / "trace.txt"},
                              {"SKARVEL_EVENTS", events},
                              {"HOME", dir.Path()}};
    RunResult r;
    r.status = kvrtest::RunKvr(dir.Path(), {"/NOINTROVIDEO"}, env, {false, errPath});
    if (r.status < 0) return r;
    std::ifstream f(errPath);
    std::stringstream ss;
    ss << f.rdbuf();
    r.err = ss.str();
    return r;
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(AssetStartup, ReachesTheMainLoopOnTheGeneratedContent) {
    TempDir dir;
    ASSERT_TRUE(CopyContentSet(dir.Path())) << "no content set: the build makes it in build*/content";
    const std::string events = dir.Write("events.txt", "3 close\n");
    RunResult r = RunKvr(dir, events);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string trace = ReadFile(dir / "trace.txt");
    EXPECT_NE(trace.find("create CAssetMan"), std::string::npos);
    EXPECT_NE(trace.find("running"), std::string::npos) << trace;
    EXPECT_NE(trace.find("stop CAssetMan"), std::string::npos);
    EXPECT_EQ(r.err.find("Resource file missing!"), std::string::npos);
    // The font file lives only while the game runs.
    EXPECT_FALSE(std::filesystem::exists(dir / "Balonxb.ttf"));
}

// The start check reads every resource library before any manager exists; the asset manager
// then serves assets from those very libraries instead of reading and parsing their headers
// again. A check made in another folder is not taken.
TEST(AssetStartup, LibrariesCheckedAtStartAreTheAssetManagersOwn) {
    TempDir dir;
    ASSERT_TRUE(CopyContentSet(dir.Path())) << "no content set: the build makes it in build*/content";
    const std::string old = pf::CurrentDirectory();
    ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
    pf::SetMessageBoxHook([](std::string_view, std::string_view, pf::MbIcon, pf::MbButtons) {
        return pf::MbAnswer::Ok;
    });
    std::unique_ptr<CBrevanResourceConfig> checked;
    EXPECT_EQ(ContentProblem(pf::CurrentDirectory(), &checked), "");
    ASSERT_TRUE(checked);
    CBrevanResourceLibrary* main = checked->OpenLibrary("[Library]", nullptr, false);
    ASSERT_NE(main, nullptr);
    EXPECT_FALSE(main->Entries().empty());

    KeepCheckedContent(pf::CurrentDirectory() + "/elsewhere", std::move(checked));
    EXPECT_EQ(TakeCheckedContent(), nullptr) << "read in another folder";

    ContentProblem(pf::CurrentDirectory(), &checked);
    main = checked->OpenLibrary("[Library]", nullptr, false);
    KeepCheckedContent(pf::CurrentDirectory(), std::move(checked));
    {
        CAssetMan assets;
        assets.AdoptResourceConfig(TakeCheckedContent());
        EXPECT_EQ(TakeCheckedContent(), nullptr) << "taken once";
        ASSERT_EQ(assets.StartManager(), 0);
        EXPECT_EQ(assets.GetLibrary(0), main);
        std::vector<uint8_t> font;
        EXPECT_TRUE(assets.LoadAsset(6999, font));
        assets.StopManager();
    }
    pf::SetMessageBoxHook(nullptr);
    ASSERT_EQ(::chdir(old.c_str()), 0);
}

// The game's own box keeps its text; beside it one line names the file, and the status says
// that the start failed.
TEST(AssetStartup, MissingResourceTableEndsTheStartWithOneMessage) {
    TempDir dir;
    ASSERT_TRUE(CopyContentSet(dir.Path())) << "no content set: the build makes it in build*/content";
    std::filesystem::remove(dir / "ZANK.rtb");
    const std::string events = dir.Write("events.txt", "# nothing\n");
    RunResult r = RunKvr(dir, events);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(Count(r.err, "[Zibo Skarvel] Resource file missing!\n"), 1u) << r.err;
    EXPECT_EQ(Count(r.err, "skarvel: " + std::filesystem::canonical(dir.Path()).string() +
                               "/ZANK.rtb is missing: rebuild the content set"),
              1u)
        << r.err;
    const std::string trace = ReadFile(dir / "trace.txt");
    EXPECT_EQ(trace.find("running"), std::string::npos) << trace;
    EXPECT_NE(trace.find("stop CAssetMan"), std::string::npos) << trace;
    EXPECT_NE(trace.find("stopped"), std::string::npos) << trace;
}
