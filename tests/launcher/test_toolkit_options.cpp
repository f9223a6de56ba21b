// The launcher keeps FLTK's options in memory so that FLTK never reads or writes its preference
// files. Each case runs in a fresh process (the options are the toolkit's globals): the hand-off
// gives FLTK's own defaults and writes nothing into the home folder, nor (run as root) into the
// system's preferences under /etc; an option read before the hand-off is too late to keep, and
// the launcher says so. That case lets FLTK at its files: it runs in a home folder of its own,
// removed after, and as root with the rights of nobody, so that the system's preferences stay
// out of its reach.
#include "launcher/ToolkitOptions.h"

#include "../platform/TempDir.h"

#include <FL/Fl.H>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;

// Every name under /etc with its kind, size and time: what a write there would change.
std::string EtcState() {
    std::string state;
    std::error_code ec;
    for (auto it =
             fs::recursive_directory_iterator("/etc", fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        struct stat st;
        if (::lstat(it->path().c_str(), &st) != 0) continue;
        state += it->path().string() + " " + std::to_string(st.st_mode) + " " + std::to_string(st.st_size) +
                 " " + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + "\n";
    }
    return state;
}

// Runs body in a process of its own with HOME a fresh folder, which is removed after; with
// asNobody, that process drops root's rights first (nothing to drop for anyone else). What body
// writes to stderr is the case's output; the exit status is body's process's.
int InOwnHome(bool asNobody, const std::function<void()>& body) {
    TempDir home;
    if (home.Path().empty()) return 125;
    const passwd* nobody = ::getpwnam("nobody");
    const uid_t uid = nobody ? nobody->pw_uid : 65534;
    const gid_t gid = nobody ? nobody->pw_gid : 65534;
    const bool drop = asNobody && ::geteuid() == 0;
    if (drop && ::chown(home.Path().c_str(), uid, gid) != 0) return 125;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("HOME", home.Path().c_str(), 1);
        if (drop && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)) ::_exit(126);
        body();
        std::fflush(stderr);
        ::_exit(0);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return 125;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool HomeHoldsAnything() { return !fs::is_empty(std::getenv("HOME")); }

TEST(ToolkitOptions, TheHandOffGivesTheDefaultsAndWritesNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string etc = EtcState();
    // As whoever runs the tests, root included: the hand-off alone keeps FLTK from its files.
    EXPECT_EXIT(std::exit(InOwnHome(false,
                                    [] {
                                        porvex::KeepToolkitOptionsInMemory();
                                        porvex::KeepToolkitOptionsInMemory();  // a second dialog of the run
                                        const bool defaults = Fl::option(Fl::OPTION_VISIBLE_FOCUS) &&
                                                              !Fl::option(Fl::OPTION_ARROW_FOCUS) &&
                                                              Fl::option(Fl::OPTION_SHOW_TOOLTIPS);
                                        std::fprintf(stderr, "defaults %d, home %s\n", defaults,
                                                     HomeHoldsAnything() ? "written" : "empty");
                                    })),
                ::testing::ExitedWithCode(0), "defaults 1, home empty");
    EXPECT_TRUE(EtcState() == etc) << "something under /etc changed";
}

TEST(ToolkitOptions, AnOptionReadBeforeTheHandOffIsSaid) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string etc = EtcState();
    EXPECT_EXIT(std::exit(InOwnHome(true,
                                    [] {
                                        (void)Fl::option(Fl::OPTION_VISIBLE_FOCUS);
                                        porvex::KeepToolkitOptionsInMemory();
                                    })),
                ::testing::ExitedWithCode(0), "options were read before the launcher could keep them");
    EXPECT_TRUE(EtcState() == etc) << "something under /etc changed";
}

}  // namespace
