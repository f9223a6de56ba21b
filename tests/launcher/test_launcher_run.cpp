// The launcher through the real programs, from the disc folder the build makes (build/disc), on
// a private X server (Xvfb; skipped when it is not installed): install into a private home, play
// (the installed game reaches its main menu headless and ends), a second launcher's "/P", a
// launcher started while the game runs, reinstall, and the uninstall that keeps what the player
// saved. Then the game installed into a folder the player cannot write.
#include "../support/ScopedEnv.h"
#include "../support/VirtualDisplay.h"
#include "LauncherFakes.h"
#include "launcher/Installer.h"
#include "launcher/LauncherStrings.h"
#include "launcher/ProductInfo.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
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
    // Install: the main action; the set-up's success message; the run-time libraries all load
    // here, so nothing is asked about them; then the dialog shows Play.
    const std::string shots = (root / "shots").string();
    fs::create_directories(shots);
    pid_t launcher = StartLauncher("screenshot " + shots + "/before.png\nclick 1000\nanswer ok\nscreenshot " +
                                       shots + "/after.png\nclose\n",
                                   {}, {{"SKARVEL_LAUNCHER_SHOTS", shots}});
    ASSERT_EQ(Wait(launcher, 240), 0) << Read(errors);
    EXPECT_EQ(Setting(pf::kSettingsKey, "Path"), install.string());
    EXPECT_TRUE(fs::exists(install / "_kvr"));
    EXPECT_TRUE(fs::exists(install / "resource.cfg"));
    EXPECT_TRUE(fs::exists(install / "ReadmeUS.txt"));
    EXPECT_FALSE(fs::exists(install / "runtime"));
    EXPECT_FALSE(fs::exists(install / "Porvex"));
    for (const char* shot : {"before.png", "after.png", "box-1.png"})
        EXPECT_TRUE(fs::exists(fs::path(shots) / shot)) << shot;
    EXPECT_FALSE(fs::exists(fs::path(shots) / "box-2.png")) << "a question after the set-up's message";
    // Where a library is missing, the launcher has the disc's run-time library install the bundle:
    // asked here as the launcher asks it.
    {
        ScopedEnv settings("SKARVEL_SETTINGS", env["SKARVEL_SETTINGS"].c_str());
        void* library = ::dlopen((kDisc + "/libdsetup.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << ::dlerror();
        using SetupFn = int (*)(void*, const char*, std::uint32_t);
        auto setup = reinterpret_cast<SetupFn>(::dlsym(library, "DirectXSetupA"));
        ASSERT_NE(setup, nullptr);
        EXPECT_EQ(setup(nullptr, kDisc.c_str(), 0x10018), 0);
        ::dlclose(library);
    }
    EXPECT_TRUE(fs::exists(install / "runtime" / "libSDL2-2.0.so.0"));  // the run-time bundle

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
    launcher = StartLauncher("click 1002\nanswer yes\nanswer yes\nanswer ok\nclose\n");
    EXPECT_EQ(Wait(launcher, 240), 0) << Read(errors);
    EXPECT_TRUE(fs::exists(install / "GameTracks" / "city ring.trk"));
    EXPECT_EQ(Read(install / "SavedTracks" / "mine.trk"), "the player's track");
    EXPECT_FALSE(
        fs::exists(install / "runtime"));  // the old bundle went with the old install; none was needed

    // Uninstall: the recorded command leaves only what the player saved, and says so in a box on
    // the display (answered as the launcher's scripted boxes are).
    const auto command = porvex::SplitCommand(Setting(porvex::kUninstallKey, porvex::kUninstallValue));
    ASSERT_TRUE(command);
    Env scripted = env;
    scripted["SKARVEL_LAUNCHER_SCRIPT"] = WriteFile("uninstall.txt", "");
    scripted["SKARVEL_LAUNCHER_SHOTS"] = shots;
    EXPECT_EQ(Wait(Spawn(*command, scripted, root.string(), errors), 60), 0) << Read(errors);
    EXPECT_TRUE(fs::exists(fs::path(shots) / "_iuninst-box.png"));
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
    const pid_t launcher = StartLauncher("click 1000\nanswer ok\nclose\n");
    ASSERT_EQ(Wait(launcher, 240), 0) << Read(errors);
    EXPECT_EQ(Read(foreign / "_kvr"), "not our game");
    EXPECT_EQ(Setting(pf::kSettingsKey, "Path"), install.string());
}

// The game's lock file made a FIFO (by anyone who can write the runtime folder): the launcher
// asked whether the game runs by opening it, and the open waited for a writer for good.
TEST_F(LauncherRun, TheGamesLockFileAsAFifoHoldsNoLauncher) {
    const fs::path fifo = root / "run" / "Mutex_Skarvel_Mutex.lock";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const pid_t launcher = StartLauncher("close\n");
    EXPECT_EQ(Wait(launcher, 60), 0) << "-1: it hung and was killed\n" << Read(errors);
    struct stat st;
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced";
}

// The launcher keeps nothing of its own in the player's home folder: its toolkit wrote its
// preferences there ("~/.fltk/fltk.org/fltk.prefs") as soon as a button took the focus, and no
// uninstall removes them. The window shown and closed again: the home folder is as empty as
// before.
TEST_F(LauncherRun, NothingIsWrittenIntoTheHomeFolder) {
    const pid_t launcher = StartLauncher("screenshot " + (root / "shown.png").string() + "\nclose\n");
    ASSERT_EQ(Wait(launcher, 60), 0) << Read(errors);
    EXPECT_TRUE(fs::exists(root / "shown.png")) << Read(errors);
    std::vector<std::string> written;
    for (auto& e : fs::recursive_directory_iterator(root / "home")) written.push_back(e.path().string());
    EXPECT_EQ(written, std::vector<std::string>{});
}

// Before an install the read-me and the web page are the launcher's own, beside it on the disc:
// started from another folder (a shell elsewhere, a desktop's launcher), it opened
// "ReadmeUS.txt" of that folder. The desktop's opener here only notes what it was handed.
TEST_F(LauncherRun, TheReadmeAndTheWebPageAreTheLaunchersOwnWhereverItStarts) {
    fs::create_directories(root / "bin");
    const fs::path opened = root / "opened.txt";
    std::ofstream(root / "bin" / "xdg-open")
        << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
    fs::permissions(root / "bin" / "xdg-open", fs::perms::owner_all);
    // Files of those names in the folder it is started from, which are not the launcher's.
    std::ofstream(root / "ReadmeUS.txt") << "not the launcher's";
    std::ofstream(root / "Web_Page.url") << "[InternetShortcut]\nURL=https://elsewhere.example/\n";
    const char* path = std::getenv("PATH");
    const pid_t launcher =
        StartLauncher("click 1001\nclick 1003\nclose\n", {},
                      {{"PATH", (root / "bin").string() + ":" + (path ? path : "/usr/bin:/bin")}});
    ASSERT_EQ(Wait(launcher, 60), 0) << Read(errors);
    // The openers run on their own; each notes its line before it ends.
    const auto lines = [&] {
        const std::string text = Read(opened);
        return std::count(text.begin(), text.end(), '\n');
    };
    for (int i = 0; i < 500 && lines() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::vector<std::string> handed;
    std::istringstream in(Read(opened));
    for (std::string line; std::getline(in, line);) handed.push_back(line);
    std::sort(handed.begin(), handed.end());
    EXPECT_EQ(handed, (std::vector<std::string>{fs::canonical(kDisc).string() + "/ReadmeUS.txt",
                                                "https://skarvel.example/"}));
}

// A local program trickling bytes into the launcher's socket, one at a time and never a line's
// end: the window read each byte with a second's grace, 64 of them, frozen all the while. The
// whole request now has its bound: the launcher hangs up on the trickler well before its
// bytes run out, and the window answers the next request.
TEST_F(LauncherRun, ARequestTrickledIntoTheSocketIsCutOffWithinItsBound) {
    const pid_t first = StartLauncher("");
    const fs::path socketPath = root / "run" / "Skarvel Mutex.sock";
    for (int i = 0; i < 1000 && !fs::is_socket(fs::symlink_status(socketPath)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(fs::is_socket(fs::symlink_status(socketPath))) << Read(errors);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // 60 bytes, 0.4 s apart: 24 s for the whole, were each byte given its own grace.
    int sent = 0;
    const auto began = std::chrono::steady_clock::now();
    for (; sent < 60; ++sent) {
        if (::send(fd, "S", 1, MSG_NOSIGNAL) != 1) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    ::close(fd);
    EXPECT_LT(sent, 60) << "the launcher read the trickle to its end (" << seconds << " s)";
    EXPECT_LT(seconds, 10.0) << "the launcher held the trickler " << seconds << " s";
    // The window is itself again: a second launcher's request reaches it.
    const pid_t asking = StartLauncher("");
    EXPECT_EQ(Wait(asking, 20), 0);
    ::kill(first, SIGTERM);
    Wait(first, 20);
}

}  // namespace

namespace {

// A settings file larger than the store reads (2 MB, a section of its own past the first
// megabyte): the set-up helper wrote back its first megabyte, the rest lost, and said it had
// installed. Now it says it cannot record the install, and the file stays byte for byte.
TEST(LauncherIsetup, ASettingsFileOverTheBoundIsLeftAsItIsAndTheInstallNotRecorded) {
    if (!fs::exists(kDisc + "/_isetup")) GTEST_SKIP() << "no disc folder built";
    char templ[] = "/tmp/launcher-big-XXXXXX";
    const fs::path root = ::mkdtemp(templ);
    const fs::path settings = root / "settings.ini";
    std::string text = "[Software\\Zibo Media\\Zibo Skarvel]\nVolume=40\n";
    const std::string junk = "; " + std::string(96, '#') + "\n";
    while (text.size() < 2 * pf::Settings::kMaxFileBytes) text += junk;
    text += "[Somebody else]\nKept=1\n";
    std::ofstream(settings, std::ios::binary) << text;
    const std::string errors = (root / "stderr.txt").string();
    const Env env = {{"HOME", (root / "home").string()},
                     {"XDG_RUNTIME_DIR", root.string()},
                     {"SKARVEL_SETTINGS", settings.string()},
                     {"SKARVEL_INSTALL_DIR", (root / "install").string()},
                     {"DISPLAY", ""}};
    EXPECT_EQ(Wait(Spawn({kDisc + "/_isetup"}, env, root.string(), errors), 120), 1) << Read(errors);
    EXPECT_NE(Read(errors).find("cannot record the install in the settings file " + settings.string()),
              std::string::npos)
        << Read(errors);
    EXPECT_TRUE(Read(settings) == text) << "the settings file was rewritten";
    EXPECT_FALSE(fs::exists(root / "install" / "_kvr")) << "the install was left in place";
    if (!::testing::Test::HasFailure()) fs::remove_all(root);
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

namespace {

// The set-up and uninstall helpers run as the launcher runs them, without a display: "_isetup"
// from a copy of the built disc (hard links, so it costs nothing; a file the test changes is
// replaced, never written through) into a private install folder, and the "_iuninst" it installs.
class SetupHelpers : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kDisc + "/_isetup")) GTEST_SKIP() << "no disc folder built";
        char templ[] = "/tmp/setup-helpers-XXXXXX";
        root = ::mkdtemp(templ);
        disc = root / "disc";
        std::error_code ec;
        fs::copy(kDisc, disc,
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks |
                     fs::copy_options::create_hard_links,
                 ec);
        if (ec) {
            fs::remove_all(disc);
            fs::copy(kDisc, disc, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        }
        install = root / "install";
        settings = root / "settings.ini";
        errors = (root / "stderr.txt").string();
        env = {{"HOME", (root / "home").string()},
               {"SKARVEL_SETTINGS", settings.string()},
               {"SKARVEL_INSTALL_DIR", install.string()},
               {"DISPLAY", ""}};
    }
    void TearDown() override {
        if (!root.empty() && !HasFailure()) fs::remove_all(root);
    }
    // A disc file given new bytes: the hard link goes first.
    void Replace(const fs::path& path, const std::string& text) {
        fs::remove(path);
        std::ofstream(path) << text;
    }
    int RunSetup() {
        return Wait(Spawn({(disc / "_isetup").string(), disc.string()}, env, root.string(), errors), 240);
    }
    int RunUninstall() {
        return Wait(Spawn({(install / "_iuninst").string(), manifest().string()}, env, root.string(), errors),
                    240);
    }
    fs::path manifest() const { return install / porvex::kManifestName; }
    std::string UninstallEntry() {
        std::string value;
        pf::Settings(settings.string(), porvex::kUninstallKey).ReadString(porvex::kUninstallValue, value);
        return value;
    }
    // Every entry below folder with its kind, mode and bytes (the target of a link), the bytes
    // as a hash: a failure names the entry without printing the game.
    std::map<std::string, std::string> Snapshot(const fs::path& folder) {
        std::map<std::string, std::string> out;
        for (auto& e : fs::recursive_directory_iterator(folder)) {
            const fs::file_status st = e.symlink_status();
            std::string& v = out[fs::relative(e.path(), folder).string()];
            v = std::to_string(int(st.type())) + " " + std::to_string(int(st.permissions())) + " ";
            if (fs::is_symlink(st))
                v += fs::read_symlink(e.path()).string();
            else if (fs::is_regular_file(st))
                v += std::to_string(std::hash<std::string>()(Read(e.path())));
        }
        return out;
    }
    // The manifest's "copied" line of a file (empty when there is none).
    std::string CopiedLine(const std::string& relative) {
        std::istringstream lines(Read(manifest()));
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(porvex::kManifestCopied, 0) == 0 && line.size() > relative.size() &&
                line.compare(line.size() - relative.size() - 1, std::string::npos, "\t" + relative) == 0)
                return line;
        return {};
    }

    fs::path root, disc, install, settings;
    std::string errors;
    Env env;
};

TEST_F(SetupHelpers, FailedReinstallLeavesTheInstallFolderAndSettingsAsTheyWere) {
    // A disc whose read-me changed since the install; the reinstall fails at its last steps.
    struct Case {
        const char* what;
        std::function<void()> block, unblock;
        const char* says;
    } cases[] = {
        {"the settings file cannot be written", [&] { fs::permissions(settings, fs::perms::owner_read); },
         [&] { fs::permissions(settings, fs::perms::owner_read | fs::perms::owner_write); },
         "cannot record the install in the settings file"},
        {"a folder stands at the manifest's temporary name",
         [&] { fs::create_directories(install / ".Uninst.isu.part" / "x"); },
         [&] { fs::remove_all(install / ".Uninst.isu.part"); }, "cannot write"},
    };
    ASSERT_EQ(RunSetup(), 0) << Read(errors);
    const std::string readme = Read(install / "ReadmeUS.txt");
    ASSERT_FALSE(readme.empty());
    Replace(disc / "ReadmeUS.txt", "the new read-me");
    for (const Case& c : cases) {
        c.block();
        const auto before = Snapshot(install);
        const std::string settingsBefore = Read(settings);
        fs::remove(errors);
        EXPECT_EQ(RunSetup(), 1) << c.what;
        const std::string said = Read(errors);
        EXPECT_NE(said.find(c.says), std::string::npos) << c.what << ": " << said;
        EXPECT_NE(said.find("nothing was installed"), std::string::npos) << c.what << ": " << said;
        EXPECT_EQ(Snapshot(install), before) << c.what;
        EXPECT_EQ(Read(install / "ReadmeUS.txt"), readme) << c.what;
        EXPECT_EQ(Read(settings), settingsBefore) << c.what;
        c.unblock();
    }
    // Unblocked, the reinstall takes the new read-me, and the uninstall takes it with the rest.
    ASSERT_EQ(RunSetup(), 0) << Read(errors);
    EXPECT_EQ(Read(install / "ReadmeUS.txt"), "the new read-me");
    EXPECT_EQ(RunUninstall(), 0) << Read(errors);
    EXPECT_FALSE(fs::exists(install)) << Read(errors);
}

TEST_F(SetupHelpers, DamagedManifestsTakeNoFileOfThePlayers) {
    ASSERT_EQ(RunSetup(), 0) << Read(errors);
    const std::string shipped = "GameTracks/city ring.trk";
    const std::string copied = CopiedLine(shipped);
    ASSERT_FALSE(copied.empty()) << Read(manifest());
    const std::string good = Read(manifest());
    const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
    // The player's saved tracks, one of them a copy of a shipped track, saved before the
    // manifest was last written.
    auto save = [&] {
        fs::create_directories(install / "SavedTracks");
        std::ofstream(install / "SavedTracks" / "mine.trk") << "the player's track";
        fs::copy_file(install / shipped, install / "SavedTracks" / "city ring.trk",
                      fs::copy_options::overwrite_existing);
        for (const char* name : {"SavedTracks/mine.trk", "SavedTracks/city ring.trk"})
            fs::last_write_time(install / name, past);
    };
    // A manifest cut at its 16 MB bound would name the copy "... .trk" instead of "... .trk.bak":
    // lines naming files that are not there, up to the bound.
    auto longManifest = [&] {
        std::string text = good;
        const std::string filler =
            std::string(porvex::kManifestCopied) + " 1 00000000\tGameTracks/" + std::string(200, 'n') + "\n";
        const std::string last = copied.substr(0, copied.find('\t') + 1) + "SavedTracks/city ring.trk";
        const std::size_t bound = 16u << 20;
        while (text.size() + filler.size() + last.size() < bound) text += filler;
        if (const std::size_t pad = bound - text.size() - last.size(); pad > 0)
            text += std::string(pad - 1, '#') + "\n";  // the rest filled by one line of no use
        return text + last + ".bak\n";
    };
    struct Case {
        const char* what;
        std::string manifest;
        int status;
        const char* says;
        bool manifestStays;
    } cases[] = {
        {"a made line naming a saved track", good + "made\tSavedTracks/mine.trk\n", 1,
         "SavedTracks/mine.trk: no file the game makes", true},
        {"a line of an earlier build naming a saved track",
         std::string(porvex::kManifestHeaderV1) + "\n_kvr\nSavedTracks/mine.trk\nSavedTracks/city ring.trk\n",
         0, "kept 2 files", false},
        {"a manifest longer than any install writes", longManifest(), 1, "longer than 16 MB", true},
    };
    for (const Case& c : cases) {
        if (!fs::exists(install / "_kvr")) {
            ASSERT_EQ(RunSetup(), 0) << Read(errors);
        }
        save();
        std::ofstream(manifest(), std::ios::binary) << c.manifest;
        const std::string entry = UninstallEntry();
        ASSERT_FALSE(entry.empty());
        fs::remove(errors);
        fs::copy_file(install / "_iuninst", root / "_iuninst", fs::copy_options::overwrite_existing);
        EXPECT_EQ(
            Wait(Spawn({(root / "_iuninst").string(), manifest().string()}, env, root.string(), errors), 240),
            c.status)
            << c.what << ": " << Read(errors);
        EXPECT_NE(Read(errors).find(c.says), std::string::npos) << c.what << ": " << Read(errors);
        EXPECT_EQ(Read(install / "SavedTracks" / "mine.trk"), "the player's track") << c.what;
        EXPECT_TRUE(fs::exists(install / "SavedTracks" / "city ring.trk")) << c.what;
        // What is left stays recorded when the uninstall could not finish.
        EXPECT_EQ(fs::exists(manifest()), c.manifestStays) << c.what;
        EXPECT_EQ(UninstallEntry(), c.manifestStays ? entry : "") << c.what;
    }
    // The longest manifest is refused whole: nothing of the install went.
    EXPECT_TRUE(fs::exists(install / "_kvr"));
}

// Started from the launcher on a desktop, nobody reads the uninstall's terminal: with a display
// it says the same in a box (saved here as the launcher's scripted boxes are), naming the
// player's files it kept; without one, or with a display that cannot be opened, on stderr only,
// and it ends as it would.
TEST_F(SetupHelpers, TheUninstallSaysWhatItDidInABoxWhenThereIsADisplay) {
    const std::unique_ptr<VirtualDisplay> xvfb =
        fs::exists("/usr/bin/Xvfb") ? std::make_unique<VirtualDisplay>("/usr/bin/Xvfb", "800x600x24")
                                    : nullptr;
    const fs::path shots = root / "shots";
    struct Case {
        const char* what;
        std::string display;
        bool box;
    } cases[] = {
        {"no display", "", false},
        {"a display that cannot be opened", ":9999", false},
        {"a display", xvfb ? xvfb->Name() : std::string(), true},
    };
    for (const Case& c : cases) {
        if (c.box && c.display.empty()) continue;  // no Xvfb here
        ASSERT_EQ(RunSetup(), 0) << Read(errors);
        fs::create_directories(install / "SavedTracks");
        std::ofstream(install / "SavedTracks" / "mine.trk") << "the player's track";
        std::ofstream(install / "ReadmeUS.txt", std::ios::app) << "my notes";
        fs::remove_all(shots);
        fs::create_directories(shots);
        fs::remove(errors);
        env["DISPLAY"] = c.display;
        env["SKARVEL_LAUNCHER_SCRIPT"] = "1";
        env["SKARVEL_LAUNCHER_SHOTS"] = shots.string();
        EXPECT_EQ(RunUninstall(), 0) << c.what << ": " << Read(errors);
        const std::string said = Read(errors);
        for (const std::string& line :
             {"_iuninst: kept, changed since the install: " + (install / "ReadmeUS.txt").string() + "\n",
              "_iuninst: the folder " + install.string() +
                  " stays, holding 1 file the install did not put there\n"})
            EXPECT_NE(said.find(line), std::string::npos) << c.what << ": " << said;
        EXPECT_EQ(fs::exists(shots / "_iuninst-box.png"), c.box) << c.what << ": " << said;
        fs::remove_all(install);
    }
    env["DISPLAY"] = "";
}

TEST_F(SetupHelpers, ReinstallTakesOverOnlyTheLinesOfTheGamesOwnFiles) {
    ASSERT_EQ(RunSetup(), 0) << Read(errors);
    fs::create_directories(install / "SavedTracks");
    std::ofstream(install / "SavedTracks" / "mine.trk") << "the player's track";
    // What the run-time set-up adds: a library, listed as made.
    fs::create_directories(install / "runtime");
    std::ofstream(install / "runtime" / "libbundled.so.1") << "library";
    {
        std::ofstream out(manifest(), std::ios::app);
        out << "made\tSavedTracks/mine.trk\nmade\truntime/libbundled.so.1\n";
        for (int i = 0; i < 200; ++i)
            out << porvex::kManifestCopied << " 1 00000000\tnever/made/" << i << "/x\n";
    }
    ASSERT_EQ(RunSetup(), 0) << Read(errors);
    EXPECT_FALSE(fs::exists(install / "never"));
    EXPECT_EQ(Read(manifest()).find("SavedTracks"), std::string::npos) << Read(manifest());
    EXPECT_NE(Read(manifest()).find("made\truntime/libbundled.so.1\n"), std::string::npos)
        << Read(manifest());
    // The player's notes in the read-me are kept, and counted as a player reads it; the
    // settings lose the install's values and the sections they were in.
    std::ofstream(install / "ReadmeUS.txt", std::ios::app) << "my notes";
    EXPECT_EQ(RunUninstall(), 0) << Read(errors);
    EXPECT_NE(Read(errors).find("; kept 1 file changed since the install\n"), std::string::npos)
        << Read(errors);
    EXPECT_EQ(Read(settings), "");
    EXPECT_EQ(Read(install / "SavedTracks" / "mine.trk"), "the player's track");
    EXPECT_FALSE(fs::exists(manifest()));
    EXPECT_FALSE(fs::exists(install / "runtime"));
}

}  // namespace
