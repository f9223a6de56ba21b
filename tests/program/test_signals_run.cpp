// The real program asked to end by a signal while the track editor is open: the desktop's
// SIGTERM, a Ctrl+C's SIGINT and the hang-up of a closed terminal or an ended session all close
// the game as its window's close does, status 0, and the editor's working copy is saved.
#include "../support/ContentCopy.h"
#include "ScenarioRun.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// The program's state, not a time: the file appears once the run got there.
bool WaitForFile(const std::string& path, pid_t pid) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    int status = 0;
    while (!fs::exists(path)) {
        if (std::chrono::steady_clock::now() > end || waitpid(pid, &status, WNOHANG) != 0) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST(SignalsRun, AnEndingSignalClosesTheGameAndKeepsTheWorkingCopy) {
    struct Case {
        const char* name;
        int signal;
    };
    const Case cases[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
    for (const Case& c : cases) {
        TempDir dir;
        ASSERT_TRUE(CopyContentSet(dir.Path())) << "no content set: the build makes it in build*/content";
        std::error_code ec;
        fs::remove(dir / "SavedTracks/AutoSaved.trk", ec);
        // Into the editor on a new small track; the shot says the editor is there.
        const std::string script =
            "0 wait panel 7\n0 press 320 204 left\n1 release 320 204 left\n30 wait panel 0\n"
            "40 screenshot editor.png\n";
        kvrtest::Env env = kvrtest::HeadlessEnv(dir, dir.Write("events.txt", script));
        const pid_t pid = kvrtest::SpawnKvr(dir.Path(), {"/NOINTROVIDEO"}, env);
        ASSERT_TRUE(WaitForFile(dir / "editor.png", pid)) << c.name << ": never reached the editor";
        ::kill(pid, c.signal);
        EXPECT_EQ(kvrtest::WaitForExit(pid, 60), 0) << c.name;
        EXPECT_EQ(fs::file_size(dir / "SavedTracks/AutoSaved.trk", ec), 65576u) << c.name << ": working copy";
    }
}

}  // namespace
