#include "platform/process.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs fn in a child process and answers its exit status (-1 when it did not exit normally).
template <class Fn>
int InChild(Fn fn)
{
    pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(fn());
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST(Process, InstanceLockAdmitsOneProgram)
{
    TempDir dir;
    ::setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
    const char* name = "Mutex_Skarvel_Test";
    EXPECT_EQ(pf::InstanceLockPath(name), dir / "Mutex_Skarvel_Test.lock");
    // Nobody holds it yet: another program would find no instance.
    EXPECT_EQ(InChild([&] { return pf::OtherInstancePid(name) == 0 ? 0 : 1; }), 0);

    ASSERT_EQ(pf::AcquireInstanceLock(name), pf::InstanceLock::Acquired);
    EXPECT_EQ(pf::AcquireInstanceLock(name), pf::InstanceLock::Acquired); // held already
    EXPECT_EQ(pf::OtherInstancePid(name), 0);                              // never ourselves
    int me = static_cast<int>(::getpid());
    EXPECT_EQ(InChild([&] {
                  // A forked child shares our descriptor; drop it to act as a separate program.
                  pf::ReleaseInstanceLock();
                  if (pf::AcquireInstanceLock(name) != pf::InstanceLock::AlreadyExists)
                      return 1;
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
    EXPECT_EQ(InChild([&] {
                  return pf::AcquireInstanceLock(name) == pf::InstanceLock::Acquired ? 0 : 1;
              }),
              0);
}

TEST(Process, CommandLineIsArgumentsJoinedByBlanks)
{
    char a0[] = "/usr/bin/_kvr", a1[] = "/WINDOWED", a2[] = "/NORES", a3[] = " RESTART";
    char* argv[] = {a0, a1, a2, a3, nullptr};
    EXPECT_EQ(pf::JoinCommandLine(1, argv), "");
    EXPECT_EQ(pf::JoinCommandLine(4, argv), "/WINDOWED /NORES  RESTART");
    char* restartOnly[] = {a0, a3, nullptr};
    pf::SetCommandLine(2, restartOnly);
    EXPECT_EQ(pf::CommandLine(), " RESTART");
}

TEST(Process, RestartLineGainsTheWordOnce)
{
    EXPECT_EQ(pf::BuildRestartCommandLine(""), " RESTART");
    EXPECT_EQ(pf::BuildRestartCommandLine("/WINDOWED"), "/WINDOWED RESTART");
    std::string line = "/WINDOWED";
    for (int i = 0; i < 5; ++i)
        line = pf::BuildRestartCommandLine(line);
    EXPECT_EQ(line, "/WINDOWED RESTART");
    // Lines far longer than the old fixed buffer are no problem.
    std::string longLine(5000, 'x');
    EXPECT_EQ(pf::BuildRestartCommandLine(longLine).size(), 5008u);
}

TEST(Process, ModulePathIsThisProgram)
{
    std::string path = pf::ModulePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    EXPECT_NE(path.find("test_platform"), std::string::npos);
}

// Run by ExecSelfStartsThisProgramAgain in the restarted image: records its command line.
TEST(ProcessExecTarget, RecordCommandLine)
{
    const char* marker = std::getenv("SKARVEL_EXEC_MARKER");
    if (!marker)
        GTEST_SKIP() << "only runs inside the restart test";
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> args;
    std::string arg;
    while (std::getline(in, arg, '\0'))
        args.push_back(arg);
    std::ofstream out(marker);
    for (std::size_t i = 1; i < args.size(); ++i)
        out << "[" << args[i] << "]";
}

TEST(Process, ExecSelfStartsThisProgramAgain)
{
    TempDir dir;
    std::string marker = dir / "marker";
    std::string line = pf::BuildRestartCommandLine("--gtest_filter=ProcessExecTarget.*:none");
    ::setenv("SKARVEL_EXEC_MARKER", marker.c_str(), 1);
    int status = InChild([&] {
        pf::ExecSelf(line);
        return 99; // only reached when exec failed
    });
    ::unsetenv("SKARVEL_EXEC_MARKER");
    EXPECT_EQ(status, 0);
    std::ifstream in(marker);
    std::stringstream got;
    got << in.rdbuf();
    // One argument holding the whole line, so the new image reads the same line back.
    EXPECT_EQ(got.str(), "[--gtest_filter=ProcessExecTarget.*:none RESTART]");
}

TEST(Process, HeadlessMessageBoxAnswersFromTheEnvironment)
{
    ::setenv("SKARVEL_HEADLESS", "1", 1);
    ASSERT_TRUE(pf::IsHeadless());
    struct Case {
        const char* answer; // null: unset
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
        {"garbage", pf::MbButtons::OkCancel, pf::MbAnswer::Ok},
    };
    for (const Case& c : cases) {
        if (c.answer)
            ::setenv("SKARVEL_MSGBOX_ANSWER", c.answer, 1);
        else
            ::unsetenv("SKARVEL_MSGBOX_ANSWER");
        ::testing::internal::CaptureStderr();
        pf::MbAnswer got = pf::MessageBox("Continue?", "Question", pf::MbIcon::Question, c.buttons);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(got, c.expected) << (c.answer ? c.answer : "(unset)");
        EXPECT_NE(err.find("Continue?"), std::string::npos);
        EXPECT_NE(err.find("Question"), std::string::npos);
    }
    ::unsetenv("SKARVEL_MSGBOX_ANSWER");
}

TEST(Process, HeadlessDetection)
{
    ::unsetenv("SKARVEL_HEADLESS");
    ::setenv("DISPLAY", ":0", 1);
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    EXPECT_TRUE(pf::IsHeadless());
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    EXPECT_FALSE(pf::IsHeadless());
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    EXPECT_TRUE(pf::IsHeadless());
}

TEST(Process, HookReplacesTheBox)
{
    static std::string seen;
    pf::SetMessageBoxHook([](std::string_view text, std::string_view caption, pf::MbIcon,
                             pf::MbButtons) {
        seen = std::string(caption) + ":" + std::string(text);
        return pf::MbAnswer::No;
    });
    EXPECT_EQ(pf::MessageBox("t", "c", pf::MbIcon::None, pf::MbButtons::OkCancel),
              pf::MbAnswer::Cancel); // fitted to the buttons offered
    EXPECT_EQ(seen, "c:t");
    pf::SetMessageBoxHook(nullptr);
}

TEST(Process, AbortProgramEndsWithStatus3)
{
    EXPECT_EXIT(pf::AbortProgram(), ::testing::ExitedWithCode(3), "abnormally");
}

TEST(Process, GraphicsVersionPassesTheGameCheck)
{
    std::uint32_t version = 0, revision = 0;
    EXPECT_NE(pf::GetDirectXVersion(&version, &revision), 0);
    EXPECT_EQ(version, 0x00040007u);
}

} // namespace
