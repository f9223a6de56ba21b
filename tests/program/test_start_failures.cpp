// A start that cannot reach the game, or that reaches it with something the player must fix,
// says so: the real program, one line on stderr naming the variable, file or folder and the
// fix, and a non-zero status when it cannot go on.
#include "../platform/TempDir.h"
#include "../support/ContentCopy.h"
#include "KvrProcess.h"
#include "program/StartChecks.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using Env = kvrtest::Env;

struct Result {
    int status = -1;
    std::string err;
};

class StartFailure : public ::testing::Test {
public:  // the cases' lambdas reach in
    void SetUp() override {
        fs::create_directories(Game());
        ASSERT_TRUE(CopyContentSet(Game())) << "no content set: the build makes it in build*/content";
        m_events = m_dir.Write("events.txt", "2 close\n");
    }

    std::string Game() const { return m_dir / "game"; }

    // A clean environment (nothing of the test's own but the sanitizers' options), headless
    // unless a case says otherwise.
    Env BaseEnv() const {
        Env env = {{"SDL_VIDEODRIVER", "dummy"},      {"SDL_AUDIODRIVER", "dummy"},
                   {"XDG_RUNTIME_DIR", m_dir.Path()}, {"SKARVEL_SETTINGS", m_dir / "settings.ini"},
                   {"SKARVEL_EVENTS", m_events},      {"HOME", m_dir.Path()}};
        for (const char* keep : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "PATH"})
            if (const char* v = std::getenv(keep)) env[keep] = v;
        return env;
    }

    Result Run(const Env& env, const std::string& dir, const std::string& program = SKARVEL_KVR) {
        Result r;
        const std::string errPath = m_dir / "stderr.txt";
        if (program == SKARVEL_KVR) {
            r.status = kvrtest::RunKvr(dir, {"/NOINTROVIDEO"}, env, {false, errPath});
        } else {
            // A copy of the program elsewhere: started the same way, by its own path.
            r.status = RunCopy(program, dir, env, errPath);
        }
        std::ifstream f(errPath);
        std::stringstream ss;
        ss << f.rdbuf();
        r.err = ss.str();
        return r;
    }

    static int RunCopy(const std::string& program, const std::string& dir, const Env& env,
                       const std::string& errPath) {
        const pid_t pid = fork();
        if (pid == 0) {
            std::vector<std::string> envStrings;
            for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
            std::vector<char*> envp;
            for (auto& s : envStrings) envp.push_back(s.data());
            envp.push_back(nullptr);
            std::string arg0 = program, arg1 = "/NOINTROVIDEO";
            char* argv[] = {arg0.data(), arg1.data(), nullptr};
            if (chdir(dir.c_str()) != 0 || !std::freopen(errPath.c_str(), "w", stderr)) _exit(126);
            execve(argv[0], argv, envp.data());
            _exit(127);
        }
        return kvrtest::WaitForExit(pid, 120);
    }

    TempDir m_dir;
    std::string m_events;
};

// Every case: what is done to the game or the environment, the status, and the one line.
TEST_F(StartFailure, EachFailureEndsWithItsStatusAndOneLineNamingTheCulprit) {
    struct Case {
        const char* name;
        std::function<void(StartFailure&, Env&)> damage;
        int status;
        std::function<std::string(StartFailure&)> line;  // the whole line, without "skarvel: "
    };
    const std::string rebuild =
        "rebuild the content set (cmake --build build --target content) or point Path at a good copy";
    const Case cases[] = {
        {"resource.cfg deleted", [](StartFailure& t, Env&) { fs::remove(t.Game() + "/resource.cfg"); }, 1,
         [&](StartFailure& t) { return t.Game() + "/resource.cfg is missing: " + rebuild; }},
        {"library header garbage",
         [](StartFailure& t, Env&) {
             std::ofstream(t.Game() + "/lib/main0001.RFH", std::ios::binary) << "not a header at all";
         },
         1,
         [&](StartFailure& t) {
             return "the library [Library] of " + t.Game() + "/resource.cfg: " + t.Game() +
                    "/lib/main0001.RFH is damaged (a record is cut short or garbled); " + rebuild;
         }},
        // A folder opens like a file, and measured LONG_MAX bytes: the start ended on an
        // uncaught length_error.
        {"a folder at a library header",
         [](StartFailure& t, Env&) {
             fs::remove(t.Game() + "/lib/main0001.RFH");
             fs::create_directory(t.Game() + "/lib/main0001.RFH");
         },
         1,
         [&](StartFailure& t) {
             return "the library [Library] of " + t.Game() + "/resource.cfg: " + t.Game() +
                    "/lib/main0001.RFH is no file (a folder stands at its name); " + rebuild;
         }},
        {"library data cut short",
         [](StartFailure& t, Env&) { fs::resize_file(t.Game() + "/lib/city0001.RFD", 100); }, 1,
         [&](StartFailure& t) {
             return "the library [Library4] of " + t.Game() + "/resource.cfg: " + t.Game() +
                    "/lib/city0001.RFD is shorter than its header says";
         }},
        {"no display and no headless choice", [](StartFailure&, Env& env) { env.erase("SDL_VIDEODRIVER"); },
         1,
         [](StartFailure&) {
             return std::string(
                 "no display: neither DISPLAY nor WAYLAND_DISPLAY is set; start the "
                 "game on a desktop, or set SKARVEL_HEADLESS=1 to run it without one");
         }},
        {"a display that cannot be reached",
         [](StartFailure&, Env& env) {
             env.erase("SDL_VIDEODRIVER");
             env["DISPLAY"] = ":99";  // no such server
             // SDL's failed probes leave allocations in libraries it unloads again.
             env["ASAN_OPTIONS"] = "detect_leaks=0";
         },
         1,
         [](StartFailure&) {
             return std::string("cannot open the game's window: cannot open the display :99: ");
         }},
        {"headless chosen with a display: no window opens, the game runs",
         [](StartFailure&, Env& env) {
             env.erase("SDL_VIDEODRIVER");
             env["DISPLAY"] = ":99";
             env["SKARVEL_HEADLESS"] = "1";
             env["ASAN_OPTIONS"] = "detect_leaks=0";  // SDL's D-Bus helper keeps its buffer
         },
         0, [](StartFailure&) { return std::string(); }},
        {"frame time not a number", [](StartFailure&, Env& env) { env["SKARVEL_FRAME_MS"] = "abc"; }, 1,
         [](StartFailure&) {
             return std::string(
                 "SKARVEL_FRAME_MS=abc is not valid: give the length of one update "
                 "in milliseconds, 1 to 1000");
         }},
        {"frame time negative", [](StartFailure&, Env& env) { env["SKARVEL_FRAME_MS"] = "-5"; }, 1,
         [](StartFailure&) { return std::string("SKARVEL_FRAME_MS=-5 is not valid"); }},
        {"box answer unknown", [](StartFailure&, Env& env) { env["SKARVEL_MSGBOX_ANSWER"] = "perhaps"; }, 1,
         [](StartFailure&) {
             return std::string("SKARVEL_MSGBOX_ANSWER=perhaps is not an answer: use ok, cancel, yes or no");
         }},
        {"headless switch unknown", [](StartFailure&, Env& env) { env["SKARVEL_HEADLESS"] = "yes"; }, 1,
         [](StartFailure&) { return std::string("SKARVEL_HEADLESS=yes is not valid"); }},
        {"debug switch unknown", [](StartFailure&, Env& env) { env["SKARVEL_DEBUG_OUTPUT"] = "verbose"; }, 1,
         [](StartFailure&) {
             return std::string("SKARVEL_DEBUG_OUTPUT=verbose is not valid: use 1 (on) or 0 (off)");
         }},
        {"input recording switch unknown",
         [](StartFailure&, Env& env) { env["SKARVEL_INPUT_RECORD"] = "yes"; }, 1,
         [](StartFailure&) {
             return std::string("SKARVEL_INPUT_RECORD=yes is not valid: use 1 (on) or 0 (off)");
         }},
        {"lock that cannot be taken",
         [](StartFailure& t, Env&) { fs::create_directory(t.m_dir / "Mutex_Skarvel_Mutex.lock"); }, 1,
         [](StartFailure& t) {
             return "cannot take the lock that keeps the game to one copy: " +
                    (t.m_dir / "Mutex_Skarvel_Mutex.lock") + ": Is a directory";
         }},
        {"settings file is a folder: the game still runs",
         [](StartFailure& t, Env&) { fs::create_directory(t.m_dir / "settings.ini"); }, 0,
         [](StartFailure& t) {
             return "the settings file " + (t.m_dir / "settings.ini") +
                    " is a folder: remove it; settings will not be saved (set SKARVEL_SETTINGS to a "
                    "file you can write)";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Game());
        fs::remove_all(m_dir / "settings.ini");
        fs::remove_all(m_dir / "Mutex_Skarvel_Mutex.lock");
        fs::create_directories(Game());
        ASSERT_TRUE(CopyContentSet(Game()));
        Env env = BaseEnv();
        c.damage(*this, env);
        const Result r = Run(env, Game());
        EXPECT_EQ(r.status, c.status) << r.err;
        const std::string line = c.line(*this);
        if (line.empty()) {
            EXPECT_EQ(r.err.find("skarvel:"), std::string::npos) << r.err;
            continue;
        }
        // One line that begins so; for long fixed texts the case gives the start of the line.
        EXPECT_EQ(r.err.rfind("skarvel: " + line, 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// A settings file in the player's folder that a run under sudo left to root: every write of the
// player's would fail (a replacement keeps the file's owner), and the start says so, as it says of
// a settings file that cannot be written; the player's own file is no problem.
TEST(StartSettings, AFileThePlayerCannotKeepTheOwnerOfIsSaid) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    constexpr uid_t kPlayer = 65534;
    for (const uid_t owner : {kPlayer, uid_t(0)}) {
        TempDir dir;
        ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
        const std::string path = dir.Write("home/settings.ini", "[Software\\Zibo Media\\Zibo Skarvel]\n");
        ASSERT_EQ(::chown((dir / "home").c_str(), kPlayer, kPlayer), 0);
        ASSERT_EQ(::chown(path.c_str(), owner, owner == 0 ? 0 : kPlayer), 0);
        int said[2];
        ASSERT_EQ(::pipe(said), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(said[0]);
            if (::setgroups(0, nullptr) != 0 || ::setgid(kPlayer) != 0 || ::setuid(kPlayer) != 0) ::_exit(99);
            const std::string line = SettingsProblem(path);
            ::_exit(::write(said[1], line.data(), line.size()) == ssize_t(line.size()) ? 0 : 1);
        }
        ::close(said[1]);
        std::string line;
        char buffer[512];
        for (ssize_t n; (n = ::read(said[0], buffer, sizeof buffer)) > 0;)
            line.append(buffer, std::size_t(n));
        ::close(said[0]);
        int status = -1;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "could not become the player";
        EXPECT_EQ(line, owner == 0
                            ? "the settings file " + path +
                                  " belongs to root:root, not to you: take it back (chown); settings will "
                                  "not be saved (set SKARVEL_SETTINGS to a file you can write)"
                            : "");
    }
}

// Started from elsewhere, the game finds its content: the "Path" setting first, then the folder
// beside the program; with none it says where it looked.
TEST_F(StartFailure, ContentIsFoundFromElsewhereOrTheSearchIsSaid) {
    const std::string elsewhere = m_dir / "elsewhere";
    fs::create_directories(elsewhere);

    // The "Path" setting names the content.
    std::ofstream(m_dir / "settings.ini") << "[Software\\Zibo Media\\Zibo Skarvel]\nPath=" << Game() << "\n";
    Result r = Run(BaseEnv(), elsewhere);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    // A "Path" without content is passed over, and said; the copy of the program beside a
    // "content" folder takes that one.
    std::ofstream(m_dir / "settings.ini", std::ios::trunc)
        << "[Software\\Zibo Media\\Zibo Skarvel]\nPath=" << elsewhere << "\n";
    const std::string install = m_dir / "install";
    fs::create_directories(install);
    fs::rename(Game(), install + "/content");
    fs::copy_file(SKARVEL_KVR, install + "/_kvr");
    r = Run(BaseEnv(), elsewhere, install + "/_kvr");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "skarvel: the Path setting " + elsewhere + " holds no game content; using " + install +
                         "/content\n");

    // Nowhere: the line lists every folder looked in, in order.
    fs::rename(install + "/content", Game());
    r = Run(BaseEnv(), elsewhere, install + "/_kvr");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(
        r.err.rfind("skarvel: no game content (resource.cfg, ZANK.rtb) found; looked in " + elsewhere + ", " +
                        install + "/content, " + install + ". Start the game in its content folder",
                    0),
        0u)
        << r.err;
}

// Nothing changed, nothing written: the resource table keeps its time over a start.
TEST_F(StartFailure, TableKeepsItsTimeOverAStart) {
    const std::string table = Game() + "/ZANK.rtb";
    fs::last_write_time(table, fs::file_time_type::clock::now() - std::chrono::hours(24 * 365));
    const auto before = fs::last_write_time(table);
    const Result r = Run(BaseEnv(), Game());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fs::last_write_time(table), before);
}

// A content folder the player cannot write (an install for every user) is no reason to stop:
// the game starts, and what it writes goes to the player's own folder. Root writes anywhere, so
// only other users see the difference (tests/launcher runs it on a read-only mount).
TEST_F(StartFailure, UnwritableContentFolderStartsWithThePlayersFolder) {
    if (::geteuid() == 0) GTEST_SKIP() << "root can write every folder";
    ::chmod(Game().c_str(), 0555);
    const Result r = Run(BaseEnv(), Game());
    ::chmod(Game().c_str(), 0755);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_directory(m_dir / ".local/share/skarvel")) << r.err;
}

}  // namespace

// A switch the game does not know (lower case, or mistyped) is said on stderr, one line each
// with the switches there are, and the game starts all the same; the known ones say nothing.
TEST_F(StartFailure, UnknownSwitchesAreSaidAndTheGameStillStarts) {
    const std::string errPath = m_dir / "stderr.txt";
    const int status = kvrtest::RunKvr(Game(), {"/NOINTROVIDEO", "/windowed", "/NOPRINT/FREEFORM", "--help"},
                                       BaseEnv(), {false, errPath});
    std::ifstream f(errPath);
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string list =
        "; the switches (upper case) are /FILES /DEBUGINFO /WINDOWED /FREEFORM /LOAD_TEXT /RES_FILES /QFTEST "
        "/QAFTOQBF /NORES /NOINTROVIDEO /ALLAI /LEARN_CORNERS /NOPRINT\n";
    EXPECT_EQ(status, 0) << ss.str();
    EXPECT_EQ(ss.str(), "skarvel: unknown switch \"/windowed\" ignored" + list +
                            "skarvel: unknown switch \"--help\" ignored" + list);
}
