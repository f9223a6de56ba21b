#pragma once
// The launcher's services on the running system: programs started in process groups of their
// own, the desktop's opener, the run-time check library loaded by name, the disc's candidate
// folders and the single-instance lock with its socket.

#include "launcher/LauncherServices.h"

#include <sys/types.h>
#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

namespace porvex {

class CPosixRunner : public CProgramRunner {
public:
    ~CPosixRunner() override;
    Result Start(const std::vector<std::string>& argv, bool track) override;
    bool IsChildRunning() override;
    int TrackedExitStatus() override;
    Result Open(const std::string& pathOrUrl) override;
    std::vector<std::string> TakeFailedOpens() override;
    std::string OpenerName() const override { return m_opener; }
    bool Replace(const std::string& program) override;
    bool IsProgramRunning(const std::string& namePart) override;
    void Sleep(int ms) override;

    // The opener ("xdg-open" by default); tests name a program of their own.
    void SetOpener(std::string opener) { m_opener = std::move(opener); }
    // A program that keeps itself to one copy with a single-instance lock (platform/process.h)
    // runs while that lock is held: the player's own game, in the player's own runtime folder,
    // not any process of that name on the machine (another user's, another session's).
    void SetInstanceLock(std::string program, std::string lockName) {
        m_lockProgram = std::move(program);
        m_lockName = std::move(lockName);
    }

private:
    // Forks, makes the child the leader of a new process group and executes argv there; the
    // child reports a failed exec through a close-on-exec pipe. 0 and result set on failure.
    pid_t Spawn(const std::vector<std::string>& argv, Result& result);
    // One try; resourceError is the fork's or the exec's errno when either failed, else 0.
    pid_t SpawnOnce(const std::vector<std::string>& argv, Result& result, int& resourceError);

    pid_t m_tracked = 0;             // the tracked program; 0 when none
    bool m_reaped = true;            // its own exit has been collected
    int m_trackedStatus = -1;        // its exit status, once collected
    std::vector<pid_t> m_untracked;  // untracked programs, collected when they end
    struct SOpener {
        pid_t pid;
        std::string what;
    };
    std::vector<SOpener> m_openers;  // running openers and what each was handed
    std::vector<std::string> m_failedOpens;
    std::string m_opener = "xdg-open";
    std::string m_lockProgram, m_lockName;
};

// "libdsetup.so" opened with dlopen for each call, as the Windows launcher loaded its set-up
// library; its two functions are looked up by name.
class CRuntimeSetupLibrary : public CRuntimeSetup {
public:
    explicit CRuntimeSetupLibrary(std::string libraryName = "libdsetup.so")
        : m_name(std::move(libraryName)) {}
    bool GetVersion(std::uint32_t& version, std::uint32_t& revision) override;
    int Setup(const std::string& sourceFolder) override;

private:
    std::string m_name;
};

// Where a disc may be: $SKARVEL_DISC when set, the launcher's own folder, then the folders under
// /media/$USER, /run/media/$USER, /media and /mnt.
std::vector<std::string> DiscCandidates(const std::string& launcherFolder);

// One launcher per user at a time: a lock file (string 109's name) in the runtime folder, and
// beside it a socket on which the running launcher hears "SHOW" or "SHOW /P" from a second one.
// Both are opened close-on-exec, so the game that replaces the launcher holds neither.
class CSingleInstance {
public:
    // The longest a request may take, whole: a peer still sending then is hung up on, and a
    // second launcher's sending holds that launcher no longer.
    static constexpr int kRequestMs = 1000;
    // The most peers whose requests are being read at once; a new one beyond hangs up on the
    // oldest (whose time is nearest its end anyway).
    static constexpr std::size_t kMaxPeers = 16;

    ~CSingleInstance();
    // Up to five tries 200 ms apart. true: this launcher is the one; false: error empty when
    // another runs, else why the lock could not be taken.
    bool Acquire(const std::string& name, std::string& error);
    // What a second launcher asks of the first. On the socket each is one line: "SHOW" or "SHOW /P".
    enum class ERequest { Nothing, Show, Play };
    // Sends the request to the running launcher; false when none answers.
    static bool Notify(const std::string& name, ERequest request);
    // The listening socket (non-blocking), or -1.
    int SocketFd() const { return m_socket; }
    // The next request; Nothing when none. Never waits: each call takes the peers waiting on the
    // socket and reads what every peer has sent so far, so a peer that sends nothing, or a byte
    // at a time, holds nobody (the window asks again at its next tick). Only a whole line (at most
    // 64 bytes, its line end received) that is a known request counts as what it says; a peer
    // that ends or is hung up on with anything else (nothing, a cut line, an unknown one) asks
    // at most for the window: Show.
    ERequest TakeRequest();
    // One tick of the window's: the requests of the peers taken in one pass (at most kMaxPeers
    // new connections, however many more wait or keep coming), all answered at once: Play when
    // any of them asked for it, else Show when any asked anything, else Nothing. A flood of
    // clients connecting and hanging up holds the window no longer than one pass a tick.
    ERequest TakeTick();
    static std::string SocketPath(const std::string& name);

private:
    struct SPeer {
        int fd;
        std::string bytes;
        std::chrono::steady_clock::time_point deadline;
    };
    void AcceptPeers();
    // Accepts what waits (one bounded pass) and ends the peers whose requests are whole.
    void Poll();
    // Reads what the peer has sent; true when its request is whole (or its time is up).
    static bool ReadPeer(SPeer& peer);
    void FinishPeer(SPeer& peer);

    int m_socket = -1;
    std::string m_socketPath;
    std::vector<SPeer> m_peers;          // oldest first
    std::deque<ERequest> m_requests;  // not yet taken
};

}  // namespace porvex
