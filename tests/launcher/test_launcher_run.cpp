// The launcher through the real programs, from the disc folder the build makes (build/disc), on
// a private X server (Xvfb; skipped when it is not installed): install into a private home, play
// (the installed game reaches its main menu headless and ends), a second launcher's "/P", a
// launcher started while the game runs, reinstall, and the uninstall that keeps what the player
// saved. Then the game installed into a folder the player cannot write.
#include "../support/VirtualDisplay.h"
#include "LauncherFakes.h"
#include "launcher/Installer.h"
#include "launcher/LauncherStrings.h"
#include "launcher/ProductInfo.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <thread>

extern char** environ;

namespace {

using namespace launchertest;
using Env = std::map<std::string, std::string>;

const std::string kDisc = std::string(SKARVEL_BUILD_DIR) + "/disc";

pid_t Spawn(const std::vector<std::string>& argv, const Env& env, const std::string& dir,
            const std::string& errPath) {
    Env all;
    for (char** e = environ; *e; ++e) {
        const std::string kv = *e;
        const std::size_t eq = kv.find('=');
        if (eq != std::string::npos) all[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (const auto& [k, v] : env) all[k] = v;
    std::vector<std::string> envStrings, args = argv;
    for (const auto& [k, v] : all) envStrings.push_back(k + "=" + v);
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> a, e;
        for (auto& s : args) a.push_back(s.data());
        a.push_back(nullptr);
        for (auto& s : envStrings) e.push_back(s.data());
        e.push_back(nullptr);
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        if (!errPath.empty()) {
            const int fd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (fd >= 0) ::dup2(fd, 2);
        }
        ::execve(a[0], a.data(), e.data());
        ::_exit(127);
    }
    return pid;
}

// The exit status; -1 when it had to be killed after seconds.
int Wait(pid_t pid, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string Read(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class LauncherRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kDisc + "/Porvex") || !fs::exists(kDisc + "/_kvr"))
            GTEST_SKIP() << "no disc folder built";
        char templ[] = "/tmp/launcher-run-XXXXXX";
        root = ::mkdtemp(templ);
        fs::create_directories(root / "run");
        ::chmod((root / "run").c_str(), 0700);
        fs::create_directories(root / "home");
        install = root / "home" / "Zibo Skarvel games";
        errors = (root / "stderr.txt").string();
        env = {{"HOME", (root / "home").string()},
               {"XDG_CONFIG_HOME", (root / "home" / ".config").string()},
               {"XDG_DATA_HOME", (root / "home" / ".local" / "share").string()},
               {"XDG_RUNTIME_DIR", (root / "run").string()},
               {"SKARVEL_SETTINGS", (root / "settings.ini").string()},
               {"SKARVEL_INSTALL_DIR", install.string()},
               // The game that Play starts: headless, silent, scripted to its main menu.
               {"SKARVEL_HEADLESS", "1"},
               {"SDL_AUDIODRIVER", "dummy"},
               {"SKARVEL_FRAME_MS", "33"},
               {"SKARVEL_TRACE_MANAGERS", (root / "trace.txt").string()},
               {"SKARVEL_EVENTS", WriteFile("menu.events", MenuScript(5))},
               {"SKARVEL_DISC", ""},
               {"DISPLAY", ""}};
        if (const char* only = std::getenv("SKARVEL_LAUNCHER_TEST_DISPLAY"); only && *only) {
            env["DISPLAY"] = only;
        } else {
            if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
            m_display = std::make_unique<VirtualDisplay>("/usr/bin/Xvfb", "800x600x24");
            if (m_display->Name().empty()) GTEST_SKIP() << "Xvfb did not start";
            env["DISPLAY"] = m_display->Name();
        }
    }
    void TearDown() override {
        m_display.reset();
        if (!root.empty() && !HasFailure()) fs::remove_all(root);
    }

    // The game's script: clicks through the start-up videos, waits for the main menu, then ends
    // after `linger` more updates.
    static std::string MenuScript(int linger) {
        std::string s;
        for (int f = 5; f <= 95; f += 10)
            s +=
                std::to_string(f) + " press 600 20 left\n" + std::to_string(f + 1) + " release 600 20 left\n";
        s += "100 wait panel 7\n" + std::to_string(100 + linger) + " close\n";
        return s;
    }
    std::string WriteFile(const std::string& name, const std::string& text) {
        std::ofstream(root / name) << text;
        return (root / name).string();
    }
    // Porvex from the disc, with a launcher script; its exit status.
    pid_t StartLauncher(const std::string& script, const std::vector<std::string>& args = {},
                        Env extra = {}) {
        Env e = env;
        if (!script.empty())
            e["SKARVEL_LAUNCHER_SCRIPT"] =
                WriteFile("launcher-" + std::to_string(++m_scripts) + ".txt", script);
        for (auto& [k, v] : extra) e[k] = v;
        std::vector<std::string> argv = {kDisc + "/Porvex"};
        argv.insert(argv.end(), args.begin(), args.end());
        return Spawn(argv, e, root.string(), errors);
    }
    std::string Setting(const std::string& key, const std::string& name) {
        std::string value;
        pf::Settings(env["SKARVEL_SETTINGS"], key).ReadString(name, value);
        return value;
    }
    int TraceRuns() {  // how many game starts the manager trace holds
        const std::string t = Read(root / "trace.txt");
        int n = 0;
        for (std::size_t at = 0; (at = t.find("command line", at)) != std::string::npos; ++at) ++n;
        return n;
    }

    fs::path root, install;
    std::string errors;
    Env env;
    std::unique_ptr<VirtualDisplay> m_display;
    int m_scripts = 0;
};

TEST_F(LauncherRun, InstallPlayReinstallAndUninstallThroughTheRealPrograms) {
    // Install: the main action; the set-up's success message, the run-time question (installed
    // already: reinstall it, Yes), its success message; then the dialog shows Play.
    const std::string shots = (root / "shots").string();
    fs::create_directories(shots);
    pid_t launcher = StartLauncher(
        "screenshot " + shots + "/before.png\nclick 1000\nanswer ok\nanswer yes\nanswer ok\nscreenshot " +
            shots + "/after.png\nclose\n",
        {}, {{"SKARVEL_LAUNCHER_SHOTS", shots}});
    ASSERT_EQ(Wait(launcher, 240), 0) << Read(errors);
    EXPECT_EQ(Setting(pf::kSettingsKey, "Path"), install.string());
    EXPECT_TRUE(fs::exists(install / "_kvr"));
    EXPECT_TRUE(fs::exists(install / "resource.cfg"));
    EXPECT_TRUE(fs::exists(install / "ReadmeUS.txt"));
    EXPECT_TRUE(fs::exists(install / "runtime" / "libSDL2-2.0.so.0"));  // the run-time bundle
    EXPECT_FALSE(fs::exists(install / "Porvex"));
    for (const char* shot : {"before.png", "after.png", "box-1.png", "box-2.png", "box-3.png"})
        EXPECT_TRUE(fs::exists(fs::path(shots) / shot)) << shot;

    // Play: "/P" starts the installed game in the launcher's place; it reaches its main menu.
    launcher = StartLauncher("", {"/P"});
    EXPECT_EQ(Wait(launcher, 240), 0) << Read(errors);
    EXPECT_EQ(TraceRuns(), 1) << Read(errors);

    // A launcher started while the game runs closes at once, before any script step.
    Env longer = {{"SKARVEL_EVENTS", WriteFile("long.events", MenuScript(400))}};
    launcher = StartLauncher("", {"/P"}, longer);
    for (int i = 0; i < 2000 && TraceRuns() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(TraceRuns(), 2);
    const pid_t second = StartLauncher("screenshot " + (root / "never.png").string() + "\nclose\n");
    EXPECT_EQ(Wait(second, 20), 0);
    EXPECT_FALSE(fs::exists(root / "never.png"));
    EXPECT_EQ(Wait(launcher, 240), 0) << Read(errors);

    // A second launcher with "/P" makes the first perform its main action: Play.
    const pid_t first = StartLauncher("");
    // It takes requests once its socket is there (the second's request waits in its queue).
    bool listening = false;
    for (int i = 0; i < 1000 && !listening; ++i) {
        for (auto& e : fs::directory_iterator(root / "run"))
            listening |= e.path().extension() == ".sock" && fs::is_socket(e.symlink_status());
        if (!listening) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(listening) << Read(errors);
    const pid_t asking = StartLauncher("", {"/p"});
    EXPECT_EQ(Wait(asking, 20), 0);
    EXPECT_EQ(Wait(first, 240), 0) << Read(errors);
    EXPECT_EQ(TraceRuns(), 3);

    // Reinstall: asks, uninstalls the old install first (Yes), reinstalls; the player's track
    // survives.
    fs::create_directories(install / "SavedTracks");
    std::ofstream(install / "SavedTracks" / "mine.trk") << "the player's track";
    fs::remove(install / "GameTracks" / "city ring.trk");
    launcher = StartLauncher("click 1002\nanswer yes\nanswer yes\nanswer ok\nanswer no\nclose\n");
    EXPECT_EQ(Wait(launcher, 240), 0) << Read(errors);
    EXPECT_TRUE(fs::exists(install / "GameTracks" / "city ring.trk"));
    EXPECT_EQ(Read(install / "SavedTracks" / "mine.trk"), "the player's track");
    EXPECT_FALSE(
        fs::exists(install / "runtime"));  // the old bundle went with the old install; No kept it out

    // Uninstall: the recorded command leaves only what the player saved.
    const auto command = porvex::SplitCommand(Setting(porvex::kUninstallKey, porvex::kUninstallValue));
    ASSERT_TRUE(command);
    EXPECT_EQ(Wait(Spawn(*command, env, root.string(), errors), 60), 0) << Read(errors);
    std::vector<std::string> left;
    for (auto& e : fs::recursive_directory_iterator(install))
        left.push_back(fs::relative(e.path(), install).string());
    EXPECT_EQ(left, (std::vector<std::string>{"SavedTracks", "SavedTracks/mine.trk"}));
    EXPECT_EQ(Setting(pf::kSettingsKey, "Path"), "");
    EXPECT_EQ(Setting(porvex::kUninstallKey, porvex::kUninstallValue), "");

    // The disc folder is what the build made of it: every file there is listed or the launcher's.
    std::set<std::string> listed;
    std::ifstream list(kDisc + "/" + porvex::kDiscListName);
    for (std::string line; std::getline(list, line);) listed.insert(line);
    for (auto& e : fs::recursive_directory_iterator(kDisc)) {
        const std::string name = fs::relative(e.path(), kDisc).string();
        if (e.is_directory() || listed.count(name) || name.rfind("redist/", 0) == 0) continue;
        EXPECT_TRUE(name == "Porvex" || name == "_isetup" || name == "libdsetup.so" || name == "Disc.lst")
            << name << " was written into the disc folder";
    }
}

TEST_F(LauncherRun, SettingsNamingAForeignFolderInstallsAfresh) {
    // "Path" names somebody else's folder: not installed, no question about a previous install,
    // the foreign folder untouched.
    const fs::path foreign = root / "foreign";
    fs::create_directories(foreign);
    std::ofstream(foreign / "_kvr") << "not our game";
    pf::Settings(env["SKARVEL_SETTINGS"]).WriteString("Path", foreign.string());
    const pid_t launcher = StartLauncher("click 1000\nanswer ok\nanswer no\nclose\n");
    ASSERT_EQ(Wait(launcher, 240), 0) << Read(errors);
    EXPECT_EQ(Read(foreign / "_kvr"), "not our game");
    EXPECT_EQ(Setting(pf::kSettingsKey, "Path"), install.string());
}

}  // namespace

namespace {

// The game installed into a folder the player cannot write (here a read-only mount, which binds
// root too) starts, shows its main menu with its text, and writes only into the player's folder.
TEST(LauncherReadOnlyInstall, GameStartsAndWritesIntoThePlayersFolder) {
    if (!fs::exists(kDisc + "/_isetup")) GTEST_SKIP() << "no disc folder built";
    if (std::system("unshare -rm sh -c 'mount --bind -o ro /tmp /tmp' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no user and mount namespaces here (unshare -rm)";
    char templ[] = "/tmp/launcher-ro-XXXXXX";
    const fs::path root = ::mkdtemp(templ);
    fs::create_directories(root / "run");
    ::chmod((root / "run").c_str(), 0700);
    const fs::path install = root / "usr share games" / "skarvel";
    const fs::path data = root / "home" / ".local" / "share";
    const std::string errors = (root / "stderr.txt").string();
    const std::string shot = (root / "menu.png").string();
    std::ofstream(root / "menu.events") << "0 wait panel 7\n0 screenshot " << shot << "\n5 close\n";
    Env env = {{"HOME", (root / "home").string()},
               {"XDG_DATA_HOME", data.string()},
               {"XDG_RUNTIME_DIR", (root / "run").string()},
               {"SKARVEL_SETTINGS", (root / "settings.ini").string()},
               {"SKARVEL_INSTALL_DIR", install.string()},
               {"SKARVEL_HEADLESS", "1"},
               {"SDL_AUDIODRIVER", "dummy"},
               {"SKARVEL_FRAME_MS", "33"},
               {"SKARVEL_EVENTS", (root / "menu.events").string()}};
    ASSERT_EQ(Wait(Spawn({kDisc + "/_isetup"}, env, root.string(), errors), 120), 0) << Read(errors);
    std::vector<std::string> before;
    for (auto& e : fs::recursive_directory_iterator(install)) before.push_back(e.path().string());

    const int status =
        Wait(Spawn({"/usr/bin/unshare", "-rm", "/bin/sh", "-c",
                    "mount --bind -o ro \"$0\" \"$0\" && exec \"$0/_kvr\" /NOINTROVIDEO", install.string()},
                   env, root.string(), errors),
             240);
    EXPECT_EQ(status, 0) << Read(errors);
    EXPECT_TRUE(fs::exists(shot)) << Read(errors);
    EXPECT_TRUE(fs::is_directory(data / "skarvel")) << Read(errors);
    std::vector<std::string> after;
    for (auto& e : fs::recursive_directory_iterator(install)) after.push_back(e.path().string());
    EXPECT_EQ(after, before);  // nothing written into the install
    if (!::testing::Test::HasFailure()) fs::remove_all(root);
}

}  // namespace
