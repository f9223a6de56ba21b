#include "platform/process.h"

#include "../support/ScopedEnv.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Runs fn in a child process and answers its exit status (-1 when it did not exit normally).
template <class Fn>
int InChild(Fn fn) {
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(fn());
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(Process, InstanceLockAdmitsOneProgram) {
    TempDir dir;
    ScopedEnv env("XDG_RUNTIME_DIR", dir.Path().c_str());
    const char* name = "Mutex_Skarvel_Test";
    EXPECT_EQ(pf::InstanceLockPath(name), dir / "Mutex_Skarvel_Test.lock");
    // Nobody holds it yet: another program would find no instance.
    EXPECT_EQ(InChild([&] { return pf::OtherInstancePid(name) == 0 ? 0 : 1; }), 0);

    ASSERT_EQ(pf::AcquireInstanceLock(name), pf::InstanceLock::Acquired);
    EXPECT_EQ(pf::AcquireInstanceLock(name), pf::InstanceLock::Acquired);  // held already
    EXPECT_EQ(pf::OtherInstancePid(name), 0);                              // never ourselves
    int me = static_cast<int>(::getpid());
    EXPECT_EQ(InChild([&] {
                  // A forked child shares our descriptor; drop it to act as a separate program.
                  pf::ReleaseInstanceLock();
                  if (pf::AcquireInstanceLock(name) != pf::InstanceLock::AlreadyExists) return 1;
                  return pf::OtherInstancePid(name) == me ? 0 : 2;
              }),
              0);

    // A second program asks us to come to the front.
    pf::InstallRaiseHandler();
    EXPECT_FALSE(pf::TakeRaiseRequest());
    EXPECT_EQ(InChild([&] { return pf::RaiseOtherInstance(name) ? 0 : 1; }), 0);
    EXPECT_TRUE(pf::TakeRaiseRequest());
    EXPECT_FALSE(pf::TakeRaiseRequest());

    pf::ReleaseInstanceLock();
    EXPECT_EQ(InChild([&] { return pf::AcquireInstanceLock(name) == pf::InstanceLock::Acquired ? 0 : 1; }),
              0);
}

// A hang-up becomes one close request; one ignored when the program started (nohup) stays
// ignored. Each case runs in a child, so the test's own signal handling is untouched.
TEST(Process, HangUpBecomesOneRequestUnlessIgnoredAtStart) {
    struct Case {
        const char* name;
        void (*before)(int);
        int expected;  // the child's status: 0 one request, 1 none, and killed (-1) is a failure
    };
    const Case cases[] = {{"default", SIG_DFL, 0}, {"ignored at start", SIG_IGN, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(InChild([&] {
                      ::signal(SIGHUP, c.before);
                      pf::InstallHangUpHandler();
                      ::raise(SIGHUP);
                      if (!pf::TakeHangUpRequest()) return 1;
                      return pf::TakeHangUpRequest() ? 2 : 0;
                  }),
                  c.expected)
            << c.name;
    }
}

TEST(Process, CommandLineIsArgumentsJoinedByBlanks) {
    char a0[] = "/usr/bin/_kvr", a1[] = "/WINDOWED", a2[] = "/NORES", a3[] = " RESTART";
    char* argv[] = {a0, a1, a2, a3, nullptr};
    EXPECT_EQ(pf::JoinCommandLine(1, argv), "");
    EXPECT_EQ(pf::JoinCommandLine(4, argv), "/WINDOWED /NORES  RESTART");
    char* restartOnly[] = {a0, a3, nullptr};
    pf::SetCommandLine(2, restartOnly);
    EXPECT_EQ(pf::CommandLine(), " RESTART");
}

TEST(Process, RestartLineGainsTheWordOnce) {
    EXPECT_EQ(pf::BuildRestartCommandLine(""), " RESTART");
    EXPECT_EQ(pf::BuildRestartCommandLine("/WINDOWED"), "/WINDOWED RESTART");
    std::string line = "/WINDOWED";
    for (int i = 0; i < 5; ++i) line = pf::BuildRestartCommandLine(line);
    EXPECT_EQ(line, "/WINDOWED RESTART");
    // Lines far longer than the old fixed buffer are no problem.
    std::string longLine(5000, 'x');
    EXPECT_EQ(pf::BuildRestartCommandLine(longLine).size(), 5008u);
}

TEST(Process, ModulePathIsThisProgram) {
    std::string path = pf::ModulePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    EXPECT_NE(path.find("test_platform"), std::string::npos);
}

// Run by ExecSelfStartsThisProgramAgain in the restarted image: records its command line.
TEST(ProcessExecTarget, RecordCommandLine) {
    const char* marker = std::getenv("SKARVEL_EXEC_MARKER");
    if (!marker) GTEST_SKIP() << "only runs inside the restart test";
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> args;
    std::string arg;
    while (std::getline(in, arg, '\0')) args.push_back(arg);
    std::ofstream out(marker);
    for (std::size_t i = 1; i < args.size(); ++i) out << "[" << args[i] << "]";
}

TEST(Process, ExecSelfStartsThisProgramAgain) {
    TempDir dir;
    std::string marker = dir / "marker";
    std::string line = pf::BuildRestartCommandLine("--gtest_filter=ProcessExecTarget.*:none");
    ::setenv("SKARVEL_EXEC_MARKER", marker.c_str(), 1);
    int status = InChild([&] {
        pf::ExecSelf(line);
        return 99;  // only reached when exec failed
    });
    ::unsetenv("SKARVEL_EXEC_MARKER");
    EXPECT_EQ(status, 0);
    std::ifstream in(marker);
    std::stringstream got;
    got << in.rdbuf();
    // One argument holding the whole line, so the new image reads the same line back.
    EXPECT_EQ(got.str(), "[--gtest_filter=ProcessExecTarget.*:none RESTART]");
}

TEST(Process, HeadlessMessageBoxAnswersFromTheEnvironment) {
    pf::HeadlessDisplay headless;
    pf::SetDisplay(&headless);
    struct Case {
        const char* answer;  // null: unset
        pf::MbButtons buttons;
        pf::MbAnswer expected;
    } cases[] = {
        {nullptr, pf::MbButtons::YesNo, pf::MbAnswer::Yes},
        {"no", pf::MbButtons::YesNo, pf::MbAnswer::No},
        {"NO", pf::MbButtons::YesNo, pf::MbAnswer::No},
        {"cancel", pf::MbButtons::YesNo, pf::MbAnswer::No},
        {"ok", pf::MbButtons::YesNo, pf::MbAnswer::Yes},
        {"no", pf::MbButtons::Ok, pf::MbAnswer::Ok},
        {"cancel", pf::MbButtons::OkCancel, pf::MbAnswer::Cancel},
    };
    for (const Case& c : cases) {
        ScopedEnv env("SKARVEL_MSGBOX_ANSWER", c.answer);
        ::testing::internal::CaptureStderr();
        pf::MbAnswer got = pf::MessageBox("Continue?", "Question", pf::MbIcon::Question, c.buttons);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(got, c.expected) << (c.answer ? c.answer : "(unset)");
        EXPECT_EQ(err, "[Question] Continue?\n");
    }
    pf::SetDisplay(nullptr);
}

// One choice from the environment, made once at start; invalid values are refused with a line
// that names the variable.
TEST(Process, DisplayChoiceFromTheEnvironment) {
    struct Case {
        const char* headless;
        const char* driver;
        const char* display;
        const char* answer;
        pf::DisplayChoice expected;
        const char* errorNames;  // part of the error line; null: no error
    } cases[] = {
        {"1", nullptr, ":0", nullptr, pf::DisplayChoice::Headless, nullptr},
        {nullptr, "dummy", ":0", nullptr, pf::DisplayChoice::Headless, nullptr},
        {nullptr, "offscreen", nullptr, nullptr, pf::DisplayChoice::Headless, nullptr},
        {"0", "x11", ":0", "yes", pf::DisplayChoice::Desktop, nullptr},
        {nullptr, nullptr, ":0", nullptr, pf::DisplayChoice::Desktop, nullptr},
        {nullptr, nullptr, nullptr, nullptr, pf::DisplayChoice::None, "SKARVEL_HEADLESS=1"},
        {"yes", nullptr, ":0", nullptr, pf::DisplayChoice::None, "SKARVEL_HEADLESS=yes"},
        {"1", nullptr, nullptr, "maybe", pf::DisplayChoice::None, "SKARVEL_MSGBOX_ANSWER=maybe"},
    };
    for (const Case& c : cases) {
        ScopedEnv env;
        env.Set("SKARVEL_HEADLESS", c.headless);
        env.Set("SDL_VIDEODRIVER", c.driver);
        env.Set("DISPLAY", c.display);
        env.Set("WAYLAND_DISPLAY", nullptr);
        env.Set("SKARVEL_MSGBOX_ANSWER", c.answer);
        std::string error;
        EXPECT_EQ(pf::DisplayChoiceFromEnvironment(error), c.expected) << c.errorNames;
        if (c.errorNames)
            EXPECT_NE(error.find(c.errorNames), std::string::npos) << error;
        else
            EXPECT_EQ(error, "");
    }
    // The default before any choice is the headless display: tests never open a box.
    EXPECT_FALSE(pf::GetDisplay().ShowsWindows());
}

// A FIFO put at the lock's name: asking whether another copy runs waited in the open for a
// writer for good (the launcher at its start). It is no lock: nobody holds it, and taking it
// fails, saying why.
TEST(Process, AFifoInPlaceOfTheLockIsNoLockAndHoldsNobody) {
    TempDir dir;
    ScopedEnv env("XDG_RUNTIME_DIR", dir.Path().c_str());
    const std::string fifo = dir / "Mutex_Skarvel_Test.lock";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // In a child with an alarm: a hang ends it by the signal, not the test run.
    EXPECT_EQ(InChild([] {
                  ::alarm(10);
                  return pf::OtherInstancePid("Mutex_Skarvel_Test") == 0 ? 0 : 1;
              }),
              0);
    EXPECT_EQ(InChild([&] {
                  ::alarm(10);
                  std::string error;
                  if (pf::AcquireInstanceLock("Mutex_Skarvel_Test", &error) != pf::InstanceLock::Failed)
                      return 1;
                  return error == fifo + ": not a regular file" ? 0 : 2;
              }),
              0);
    struct stat st;
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A lock that cannot be taken is a failure that names its file, never "another copy runs".
TEST(Process, InstanceLockThatCannotBeTakenSaysWhy) {
    TempDir dir;
    ScopedEnv env("XDG_RUNTIME_DIR", dir.Path().c_str());
    std::filesystem::create_directory(dir / "Mutex_Skarvel_Test.lock");  // root cannot open it either
    std::string error;
    EXPECT_EQ(pf::AcquireInstanceLock("Mutex_Skarvel_Test", &error), pf::InstanceLock::Failed);
    EXPECT_NE(error.find(dir / "Mutex_Skarvel_Test.lock"), std::string::npos) << error;

    // Without a runtime folder the lock lives in a folder private to this user.
    env.Set("XDG_RUNTIME_DIR", nullptr);
    const std::string path = pf::InstanceLockPath("Mutex_Skarvel_Test");
    EXPECT_EQ(path, "/tmp/skarvel-" + std::to_string(::getuid()) + "/Mutex_Skarvel_Test.lock");
    struct stat st;
    ASSERT_EQ(::stat(("/tmp/skarvel-" + std::to_string(::getuid())).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST(Process, HookReplacesTheBox) {
    static std::string seen;
    pf::SetMessageBoxHook([](std::string_view text, std::string_view caption, pf::MbIcon, pf::MbButtons) {
        seen = std::string(caption) + ":" + std::string(text);
        return pf::MbAnswer::No;
    });
    EXPECT_EQ(pf::MessageBox("t", "c", pf::MbIcon::None, pf::MbButtons::OkCancel),
              pf::MbAnswer::Cancel);  // fitted to the buttons offered
    EXPECT_EQ(seen, "c:t");
    pf::SetMessageBoxHook(nullptr);
}

TEST(Process, AbortProgramEndsWithStatus3) {
    EXPECT_EXIT(pf::AbortProgram(), ::testing::ExitedWithCode(3), "abnormally");
}

TEST(Process, GraphicsVersionPassesTheGameCheck) {
    std::uint32_t version = 0, revision = 0;
    EXPECT_NE(pf::GetDirectXVersion(&version, &revision), 0);
    EXPECT_EQ(version, 0x00040007u);
}

}  // namespace
