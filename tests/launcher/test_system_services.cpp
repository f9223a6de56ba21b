// The launcher's services on the real system: programs tracked by their process group, a missing
// program, the single-instance lock and socket that the game must not inherit, finding the game.
#include "../support/ScopedEnv.h"
#include "LauncherFakes.h"
#include "launcher/SystemServices.h"
#include "platform/process.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace launchertest;
using porvex::CPosixRunner;
using Request = porvex::CSingleInstance::ERequest;

bool WaitUntil(const std::function<bool()>& done, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The player's runtime folder (XDG_RUNTIME_DIR), where the single-instance lock and socket live,
// made private as the system makes it, for one scope: the variable comes back after it.
class ScopedRuntimeFolder {
public:
    explicit ScopedRuntimeFolder(const fs::path& folder) {
        fs::create_directories(folder);
        ::chmod(folder.c_str(), 0700);
        m_env.Set("XDG_RUNTIME_DIR", folder.c_str());
    }

private:
    ScopedEnv m_env;
};

// The set-up program starts another and ends at once; the other goes on until the test lets it
// end (a file it waits for, for at most a minute), so no machine's speed decides the order.
TEST_F(LauncherFolder, GrandchildKeepsTheTrackedProgramRunning) {
    CPosixRunner runner;
    const fs::path go = root / "grandchild-go";
    const fs::path mark = root / "grandchild-done";
    const std::string script = "(i=0; while [ ! -e '" + go.string() +
                               "' ] && [ $i -lt 6000 ]; do sleep 0.01; " + "i=$((i+1)); done; touch '" +
                               mark.string() + "') & exit 0";
    ASSERT_EQ(runner.Start({"/bin/sh", "-c", script}, true), CPosixRunner::Result::Started);
    // The set-up program itself has ended...
    ASSERT_TRUE(WaitUntil(
        [&] {
            runner.IsChildRunning();
            return runner.TrackedExitStatus() == 0;
        },
        10000));
    // ...and its child, re-parented, still counts.
    EXPECT_TRUE(runner.IsChildRunning());
    EXPECT_FALSE(fs::exists(mark));
    std::ofstream(go).put('\n');
    EXPECT_TRUE(WaitUntil([&] { return !runner.IsChildRunning(); }, 10000));
    EXPECT_TRUE(fs::exists(mark));
    EXPECT_FALSE(runner.IsChildRunning());
}

// Queued programs run one after another; one that cannot be started (missing: said; not
// executable) is passed over for the next, and the launcher stays busy while any still waits.
TEST_F(LauncherFolder, QueuedProgramsRunOneAfterAnother) {
    CPosixRunner runner;
    auto services = porvex::LauncherServices{ui, runner, settings, root.string(), {}};
    porvex::CProductInfo product(services);
    const fs::path log = root / "log";
    const auto logging = [&](const char* word) {
        return std::vector<std::string>{"/bin/sh", "-c",
                                        std::string("echo ") + word + "-start >> '" + log.string() +
                                            "'; sleep 0.1; echo " + word + "-end >> '" + log.string() + "'"};
    };
    const fs::path missing = root / "no such program", plain = root / "not a program";
    std::ofstream(plain) << "#!/bin/sh\n";
    fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
    for (const auto& argv : {logging("first"), std::vector<std::string>{missing.string()}, logging("second"),
                             std::vector<std::string>{plain.string()}, logging("third")})
        EXPECT_TRUE(product.RunProgram(argv, true));
    EXPECT_EQ(product.WaitingCount(), 4u);
    EXPECT_TRUE(WaitUntil([&] { return !product.CheckRunning(); }, 5000));
    EXPECT_EQ(ReadFile(log), "first-start\nfirst-end\nsecond-start\nsecond-end\nthird-start\nthird-end\n");
    EXPECT_EQ(product.WaitingCount(), 0u);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, "File Not Found");
    EXPECT_EQ(ui.boxes[0].text, missing.string());
}

TEST_F(LauncherFolder, GameDoesNotInheritTheLockNorTheSocket) {
    const ScopedRuntimeFolder runtime(root / "run");
    {
        porvex::CSingleInstance instance;
        std::string error;
        ASSERT_TRUE(instance.Acquire("Skarvel Mutex", error)) << error;
        ASSERT_GE(instance.SocketFd(), 0);
        struct stat socketStat;
        ASSERT_EQ(::fstat(instance.SocketFd(), &socketStat), 0);

        // What a program started from the launcher holds open.
        CPosixRunner runner;
        const fs::path fds = root / "fds";
        ASSERT_EQ(runner.Start({"/bin/sh", "-c", "ls -l /proc/$$/fd > '" + fds.string() + "'"}, true),
                  CPosixRunner::Result::Started);
        ASSERT_TRUE(WaitUntil([&] { return !runner.IsChildRunning(); }, 5000));
        const std::string open = ReadFile(fds);
        EXPECT_NE(open, "");
        EXPECT_EQ(open.find("Skarvel Mutex.lock"), std::string::npos) << open;
        EXPECT_EQ(open.find("socket:[" + std::to_string(socketStat.st_ino) + "]"), std::string::npos) << open;

        // A second launcher's request reaches the first.
        EXPECT_TRUE(porvex::CSingleInstance::Notify("Skarvel Mutex", Request::Play));
        EXPECT_EQ(instance.TakeRequest(), Request::Play);
        EXPECT_EQ(instance.TakeRequest(), Request::Nothing);
    }
    // Gone with the launcher: nobody answers.
    EXPECT_FALSE(porvex::CSingleInstance::Notify("Skarvel Mutex", Request::Show));
}

// A client of the launcher's socket, as any local program may be.
int ConnectTo(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool HungUp(int fd) {
    char byte;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK) == 0;
}

// The window takes requests at its ticks and must never wait in between: peers that connect
// and send nothing, or a byte now and then, were read each up to its second on the window's
// thread (eight of them froze it eight seconds a round). Now every call takes what has come;
// a second launcher gets through among them; a peer still sending after its time, or the oldest
// when too many are being read, is hung up on and counts with what it sent.
TEST_F(LauncherFolder, RequestsAreTakenWithoutWaitingOnSilentOrTricklingPeers) {
    const ScopedRuntimeFolder runtime(root / "run");
    porvex::CSingleInstance instance;
    std::string error;
    ASSERT_TRUE(instance.Acquire("Skarvel Mutex", error)) << error;
    const std::string path = porvex::CSingleInstance::SocketPath("Skarvel Mutex");
    auto send = [](int fd, const char* text) { ::send(fd, text, std::strlen(text), MSG_NOSIGNAL); };

    std::vector<int> silent;
    for (int i = 0; i < 8; ++i) {
        silent.push_back(ConnectTo(path));
        ASSERT_GE(silent.back(), 0);
        EXPECT_EQ(instance.TakeRequest(), Request::Nothing) << "silent peer " << i;
    }
    const int trickler = ConnectTo(path);
    ASSERT_GE(trickler, 0);
    send(trickler, "SHO");
    EXPECT_EQ(instance.TakeRequest(), Request::Nothing);
    send(trickler, "W ");
    EXPECT_EQ(instance.TakeRequest(), Request::Nothing);
    EXPECT_TRUE(porvex::CSingleInstance::Notify("Skarvel Mutex", Request::Show));
    EXPECT_EQ(instance.TakeRequest(), Request::Show);
    send(trickler, "/P\nmore");
    EXPECT_EQ(instance.TakeRequest(), Request::Play);
    EXPECT_TRUE(HungUp(trickler));
    EXPECT_EQ(instance.TakeRequest(), Request::Nothing);
    for (int fd : silent) EXPECT_FALSE(HungUp(fd));

    std::this_thread::sleep_for(std::chrono::milliseconds(porvex::CSingleInstance::kRequestMs + 100));
    std::vector<Request> late;
    for (Request r = instance.TakeRequest(); r != Request::Nothing; r = instance.TakeRequest()) late.push_back(r);
    EXPECT_EQ(late, std::vector<Request>(8, Request::Show));
    for (int fd : silent) EXPECT_TRUE(HungUp(fd));

    // More peers than are read at once: the oldest make room.
    std::vector<int> many;
    int taken = 0;
    for (std::size_t i = 0; i < porvex::CSingleInstance::kMaxPeers + 3; ++i) {
        many.push_back(ConnectTo(path));
        taken += instance.TakeRequest() == Request::Show;
    }
    EXPECT_EQ(taken, 3);
    for (std::size_t i = 0; i < many.size(); ++i) EXPECT_EQ(HungUp(many[i]), i < 3) << "peer " << i;
    for (int fd : silent) ::close(fd);
    for (int fd : many) ::close(fd);
    ::close(trickler);
}

// Local programs connecting and hanging up as fast as they can (hundreds of thousands of
// connections) stalled the window for seconds at a time: it took connections for as long as
// they came. A tick takes one bounded pass of them and ends while the flood goes on; a second
// launcher's "/P" among the flood is answered as Play within a few ticks.
TEST_F(LauncherFolder, ATickTakesABoundedShareOfAFloodOfConnections) {
    const ScopedRuntimeFolder runtime(root / "run");
    porvex::CSingleInstance instance;
    std::string error;
    ASSERT_TRUE(instance.Acquire("Skarvel Mutex", error)) << error;
    const std::string path = porvex::CSingleInstance::SocketPath("Skarvel Mutex");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // The flood ends by itself only after far more connections than a tick may take.
    constexpr long kFlood = 200000;
    std::atomic<bool> stop{false};
    std::atomic<long> connected{0};
    std::thread flood([&] {
        while (!stop && connected < kFlood) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0) continue;
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) ++connected;
            ::close(fd);
        }
    });
    for (int i = 0; i < 5000 && connected < 100; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(instance.TakeTick(), Request::Show);
    EXPECT_LT(connected.load(), kFlood) << "the tick took connections until the flood ended";
    stop = true;
    flood.join();
    // What the flood left waiting is taken over the next ticks; then a "/P" is answered as Play,
    // and a tick with nothing asked answers Nothing.
    for (int tick = 0; tick < 100 && instance.TakeTick() != Request::Nothing; ++tick) {
    }
    EXPECT_TRUE(porvex::CSingleInstance::Notify("Skarvel Mutex", Request::Show));
    EXPECT_TRUE(porvex::CSingleInstance::Notify("Skarvel Mutex", Request::Play));
    EXPECT_EQ(instance.TakeTick(), Request::Play) << "a Show and a Play in one tick";
    EXPECT_EQ(instance.TakeTick(), Request::Nothing);
}

// Only a whole line that a second launcher sends may start the main action. Whatever else a peer
// leaves when it hangs up, stalls past its time or is pushed out by newer ones (a cut "SHOW /P",
// a bare "/P", bytes that merely hold "/p") raises the window at most: each of these used to
// install the game, or start it.
TEST_F(LauncherFolder, OnlyAWholeKnownLineIsARequestToPlay) {
    enum class Ending { HangsUp, Stalls, PushedOut };
    struct Case {
        const char* what;
        std::string bytes;
        Ending ending;
        Request expected;
    };
    const std::vector<Case> cases = {
        {"the second launcher's play", "SHOW /P\n", Ending::HangsUp, Request::Play},
        {"the second launcher's show", "SHOW\n", Ending::HangsUp, Request::Show},
        {"play without its line end", "SHOW /P", Ending::HangsUp, Request::Show},
        {"a bare switch", "/P", Ending::HangsUp, Request::Show},
        {"garbage holding the switch", std::string("\x01/p\xff\x02zz\x7f", 8), Ending::HangsUp, Request::Show},
        {"a whole unknown line holding the switch", "GO /P\n", Ending::HangsUp, Request::Show},
        {"play in lower case", "show /p\n", Ending::HangsUp, Request::Show},
        {"nothing", "", Ending::HangsUp, Request::Show},
        {"play stalled before its line end", "SHOW /P", Ending::Stalls, Request::Show},
        {"play pushed out before its line end", "SHOW /P", Ending::PushedOut, Request::Show},
    };
    const ScopedRuntimeFolder runtime(root / "run");
    const std::string path = porvex::CSingleInstance::SocketPath("Skarvel Mutex");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        porvex::CSingleInstance instance;
        std::string error;
        ASSERT_TRUE(instance.Acquire("Skarvel Mutex", error)) << error;
        const int peer = ConnectTo(path);
        ASSERT_GE(peer, 0);
        if (!c.bytes.empty()) ::send(peer, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL);
        std::vector<int> newer;
        switch (c.ending) {
        case Ending::HangsUp: ::close(peer); break;
        case Ending::Stalls:
            EXPECT_EQ(instance.TakeRequest(), Request::Nothing);
            std::this_thread::sleep_for(std::chrono::milliseconds(porvex::CSingleInstance::kRequestMs + 100));
            break;
        case Ending::PushedOut:
            EXPECT_EQ(instance.TakeRequest(), Request::Nothing);
            // Taken one by one, as the window's ticks do: the socket's queue is short.
            for (std::size_t i = 0; i < porvex::CSingleInstance::kMaxPeers; ++i) {
                newer.push_back(ConnectTo(path));
                if (i + 1 < porvex::CSingleInstance::kMaxPeers) {
                    EXPECT_EQ(instance.TakeRequest(), Request::Nothing);
                }
            }
            break;
        }
        std::vector<Request> taken;
        for (Request r = instance.TakeRequest(); r != Request::Nothing; r = instance.TakeRequest()) taken.push_back(r);
        EXPECT_EQ(taken, std::vector<Request>{c.expected});
        if (c.ending != Ending::HangsUp) ::close(peer);
        for (int fd : newer) ::close(fd);
    }
}

TEST_F(LauncherFolder, RunningGameIsFoundByItsNameOrItsLock) {
    // A name no other program on this machine carries.
    const std::string name = "_kvrtest" + std::to_string(::getpid());
    const fs::path game = root / name;
    fs::copy_file("/bin/sleep", game);
    CPosixRunner runner;
    EXPECT_FALSE(runner.IsProgramRunning(name));
    ASSERT_EQ(runner.Start({game.string(), "0.5"}, true), CPosixRunner::Result::Started);
    EXPECT_TRUE(WaitUntil([&] { return runner.IsProgramRunning(name); }, 2000));
    ASSERT_TRUE(WaitUntil([&] { return !runner.IsChildRunning(); }, 5000));
    EXPECT_FALSE(runner.IsProgramRunning(name));

    // The game is known by its lock in the player's runtime folder: a held lock counts, a game of
    // that name elsewhere does not.
    const ScopedRuntimeFolder runtime(root / "run");
    runner.SetInstanceLock(name, "Test_Game_Mutex");
    EXPECT_FALSE(runner.IsProgramRunning(name));
    const fs::path holder = root / "holder";
    fs::copy_file("/usr/bin/flock", holder);
    std::ofstream(root / "run" / "Test_Game_Mutex.lock") << "1\n";
    ASSERT_EQ(runner.Start({"/bin/sh", "-c",
                            "echo $$ > '" + (root / "run" / "Test_Game_Mutex.lock").string() + "'; exec '" +
                                holder.string() + "' -x '" +
                                (root / "run" / "Test_Game_Mutex.lock").string() + "' sleep 0.6"},
                           true),
              CPosixRunner::Result::Started);
    EXPECT_TRUE(WaitUntil([&] { return runner.IsProgramRunning(name); }, 2000));
    ASSERT_TRUE(WaitUntil([&] { return !runner.IsChildRunning(); }, 5000));
    EXPECT_FALSE(runner.IsProgramRunning(name));
}

TEST_F(LauncherFolder, OpenerThatFailsIsToldOnceAndOneThatWorksIsNot) {
    struct Case {
        std::string opener;
        CPosixRunner::Result start;
        bool fails;
    } cases[] = {
        {"/bin/true", CPosixRunner::Result::Started, false},
        {"/bin/false", CPosixRunner::Result::Started, true},
        {(root / "no opener here").string(), CPosixRunner::Result::NotFound, false},
    };
    for (const Case& c : cases) {
        CPosixRunner runner;
        runner.SetOpener(c.opener);
        EXPECT_EQ(runner.OpenerName(), c.opener);
        EXPECT_EQ(runner.Open("/games/Read me.txt"), c.start) << c.opener;
        std::vector<std::string> failed;
        // Long enough for the opener to end; a working one ends and is never told.
        WaitUntil(
            [&] {
                for (std::string& f : runner.TakeFailedOpens()) failed.push_back(f);
                return !failed.empty();
            },
            c.fails ? 5000 : 300);
        EXPECT_EQ(failed,
                  c.fails ? std::vector<std::string>{"/games/Read me.txt"} : std::vector<std::string>{})
            << c.opener;
        EXPECT_TRUE(runner.TakeFailedOpens().empty());
    }
}

TEST(LauncherDisc, CandidatesStartWithTheOverrideAndTheLaunchersFolder) {
    ::setenv("SKARVEL_DISC", "/somewhere/disc", 1);
    const auto candidates = porvex::DiscCandidates("/opt/disc");
    ::unsetenv("SKARVEL_DISC");
    ASSERT_GE(candidates.size(), 2u);
    EXPECT_EQ(candidates[0], "/somewhere/disc");
    EXPECT_EQ(candidates[1], "/opt/disc");
}

}  // namespace
