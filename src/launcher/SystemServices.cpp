#include "launcher/SystemServices.h"

#include "platform/fs.h"
#include "platform/process.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <utility>

namespace porvex {

namespace {

std::string Upper(std::string text) {
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

void Reap(std::vector<pid_t>& pids) {
    pids.erase(
        std::remove_if(pids.begin(), pids.end(), [](pid_t p) { return ::waitpid(p, nullptr, WNOHANG) != 0; }),
        pids.end());
}

}  // namespace

// ---- CPosixRunner ----------------------------------------------------------------------------

CPosixRunner::~CPosixRunner() {
    Reap(m_untracked);
    for (const SOpener& o : m_openers) ::waitpid(o.pid, nullptr, WNOHANG);
}

pid_t CPosixRunner::Spawn(const std::vector<std::string>& argv, Result& result) {
    // A system short of processes or memory for a moment (a busy machine, a limit on the
    // processes of a container) refuses a fork or an exec with EAGAIN or ENOMEM. As the shells
    // do, such a start is tried again after a short wait before it counts as failed: a queued
    // set-up program must not be lost to a moment's load.
    int resourceError = 0;
    for (int wait = 10; wait <= 160; wait *= 2) {
        const pid_t pid = SpawnOnce(argv, result, resourceError);
        if (pid > 0 || (resourceError != EAGAIN && resourceError != ENOMEM)) return pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    }
    return SpawnOnce(argv, result, resourceError);
}

pid_t CPosixRunner::SpawnOnce(const std::vector<std::string>& argv, Result& result, int& resourceError) {
    result = Result::Failed;
    resourceError = 0;
    if (argv.empty() || argv.front().empty()) return 0;
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return 0;
    std::vector<std::string> args = argv;
    std::vector<char*> raw;
    for (std::string& a : args) raw.push_back(a.data());
    raw.push_back(nullptr);
    const bool search = argv.front().find('/') == std::string::npos;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        resourceError = errno;
        ::close(report[0]);
        ::close(report[1]);
        return 0;
    }
    if (pid == 0) {
        // A group of its own: the program and everything it starts are known by the group.
        ::setpgid(0, 0);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::close(report[0]);
        if (search)
            ::execvp(raw[0], raw.data());
        else
            ::execv(raw[0], raw.data());
        const int err = errno;
        [[maybe_unused]] ssize_t n = ::write(report[1], &err, sizeof err);
        ::_exit(127);
    }
    ::setpgid(pid, pid);  // also from here, so the group exists before we look at it
    ::close(report[1]);
    int err = 0;
    ssize_t got;
    do got = ::read(report[0], &err, sizeof err);
    while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == sizeof err) {
        ::waitpid(pid, nullptr, 0);
        resourceError = err;
        result = err == ENOENT ? Result::NotFound : Result::Failed;
        return 0;
    }
    result = Result::Started;
    return pid;
}

CProgramRunner::Result CPosixRunner::Start(const std::vector<std::string>& argv, bool track) {
    Result result;
    const pid_t pid = Spawn(argv, result);
    if (pid > 0) {
        if (track) {
            m_tracked = pid;
            m_reaped = false;
            m_trackedStatus = -1;
        } else {
            m_untracked.push_back(pid);
        }
    }
    return result;
}

bool CPosixRunner::IsChildRunning() {
    Reap(m_untracked);
    if (m_tracked == 0) return false;
    int status = 0;
    if (!m_reaped && ::waitpid(m_tracked, &status, WNOHANG) != 0) {
        m_reaped = true;
        m_trackedStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (!m_reaped) return true;
    // The program has ended; what it started still runs while its group has members (a process
    // whose parent ended is re-parented, so no parent link would find it).
    if (::kill(-m_tracked, 0) == 0 || errno == EPERM) return true;
    m_tracked = 0;
    return false;
}

int CPosixRunner::TrackedExitStatus() { return m_reaped ? m_trackedStatus : -1; }

CProgramRunner::Result CPosixRunner::Open(const std::string& pathOrUrl) {
    Result result;
    const pid_t pid = Spawn({m_opener, pathOrUrl}, result);
    if (pid > 0) m_openers.push_back({pid, pathOrUrl});
    return result;
}

std::vector<std::string> CPosixRunner::TakeFailedOpens() {
    // An opener hands the file on and ends; how it ended is all the launcher hears of it.
    for (auto it = m_openers.begin(); it != m_openers.end();) {
        int status = 0;
        if (::waitpid(it->pid, &status, WNOHANG) == 0) {
            ++it;
            continue;
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) m_failedOpens.push_back(it->what);
        it = m_openers.erase(it);
    }
    return std::exchange(m_failedOpens, {});
}

bool CPosixRunner::Replace(const std::string& program) {
    std::string path = program;
    char* argv[] = {path.data(), nullptr};
    std::fflush(nullptr);
    ::execv(path.c_str(), argv);
    return false;
}

bool CPosixRunner::IsProgramRunning(const std::string& namePart) {
    const std::string wanted = Upper(namePart);
    if (wanted.empty()) return false;
    if (!m_lockName.empty() && Upper(m_lockProgram) == wanted) return pf::OtherInstancePid(m_lockName) != 0;
    DIR* proc = ::opendir("/proc");
    if (!proc) return false;
    bool found = false;
    const std::string self = std::to_string(::getpid());
    while (dirent* e = ::readdir(proc)) {
        if (!std::isdigit(static_cast<unsigned char>(e->d_name[0])) || self == e->d_name) continue;
        const std::string base = std::string("/proc/") + e->d_name;
        std::string comm;
        std::ifstream(base + "/comm") >> comm;
        char exe[4096];
        const ssize_t n = ::readlink((base + "/exe").c_str(), exe, sizeof exe - 1);
        std::string exeName;
        if (n > 0) exeName = std::string(pf::FileNamePart(std::string_view(exe, std::size_t(n))));
        if (Upper(comm).find(wanted) != std::string::npos ||
            Upper(exeName).find(wanted) != std::string::npos) {
            found = true;
            break;
        }
    }
    ::closedir(proc);
    return found;
}

void CPosixRunner::Sleep(int ms) { ::usleep(useconds_t(ms) * 1000); }

// ---- CRuntimeSetupLibrary --------------------------------------------------------------------

bool CRuntimeSetupLibrary::GetVersion(std::uint32_t& version, std::uint32_t& revision) {
    version = revision = 0;
    void* library = ::dlopen(m_name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) return false;
    using GetVersionFn = int (*)(std::uint32_t*, std::uint32_t*);
    auto fn = reinterpret_cast<GetVersionFn>(::dlsym(library, "DirectXSetupGetVersion"));
    const bool ok = fn && fn(&version, &revision) != 0;
    ::dlclose(library);
    if (!ok) version = revision = 0;
    return ok;
}

int CRuntimeSetupLibrary::Setup(const std::string& sourceFolder) {
    void* library = ::dlopen(m_name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) return kMissing;
    using SetupFn = int (*)(void*, const char*, std::uint32_t);
    auto fn = reinterpret_cast<SetupFn>(::dlsym(library, "DirectXSetupA"));
    const int result = fn ? fn(nullptr, sourceFolder.c_str(), 0x10018) : kMissing;
    ::dlclose(library);
    return result;
}

// ---- Disc ------------------------------------------------------------------------------------

std::vector<std::string> DiscCandidates(const std::string& launcherFolder) {
    std::vector<std::string> out;
    if (const char* disc = std::getenv("SKARVEL_DISC"); disc && *disc) out.push_back(disc);
    if (!launcherFolder.empty()) out.push_back(launcherFolder);
    std::vector<std::string> roots;
    if (const char* user = std::getenv("USER"); user && *user && !std::strchr(user, '/')) {
        roots.push_back(std::string("/media/") + user);
        roots.push_back(std::string("/run/media/") + user);
    }
    roots.push_back("/media");
    roots.push_back("/mnt");
    for (const std::string& root : roots)
        for (const pf::FindEntry& e : pf::FindFiles(root + "/*"))
            if (e.isDirectory) out.push_back(root + "/" + e.name);
    return out;
}

// ---- CSingleInstance -------------------------------------------------------------------------

CSingleInstance::~CSingleInstance() {
    for (const SPeer& peer : m_peers) ::close(peer.fd);
    if (m_socket >= 0) {
        ::close(m_socket);
        ::unlink(m_socketPath.c_str());
    }
    pf::ReleaseInstanceLock();
}

std::string CSingleInstance::SocketPath(const std::string& name) {
    std::string path = pf::InstanceLockPath(name);
    if (path.size() > 5) path.replace(path.size() - 5, 5, ".sock");
    return path;
}

bool CSingleInstance::Acquire(const std::string& name, std::string& error) {
    error.clear();
    pf::InstanceLock lock = pf::InstanceLock::AlreadyExists;
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (attempt > 0) ::usleep(200 * 1000);
        lock = pf::AcquireInstanceLock(name, &error);
        if (lock != pf::InstanceLock::AlreadyExists) break;
    }
    if (lock != pf::InstanceLock::Acquired) return false;
    m_socketPath = SocketPath(name);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (m_socketPath.size() >= sizeof address.sun_path) return true;  // no second-launcher requests
    std::memcpy(address.sun_path, m_socketPath.c_str(), m_socketPath.size() + 1);
    m_socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_socket < 0) return true;
    ::unlink(m_socketPath.c_str());  // left by a launcher that ended abnormally; we hold the lock
    if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_socket, 4) != 0) {
        ::close(m_socket);
        m_socket = -1;
    }
    return true;
}

namespace {

constexpr const char* kShowLine = "SHOW";
constexpr const char* kPlayLine = "SHOW /P";

}  // namespace

bool CSingleInstance::Notify(const std::string& name, ERequest request) {
    if (request == ERequest::Nothing) return false;
    const std::string path = SocketPath(name);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // Never waits for good: a launcher too busy to take the request (its queue full) is asked
    // again for a little while, then given up on.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    bool ok = false;
    for (int attempt = 0; attempt < kRequestMs / 50 && !ok; ++attempt) {
        if (attempt > 0) ::usleep(50 * 1000);
        ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (!ok && errno != EAGAIN) break;
    }
    const std::string line = std::string(request == ERequest::Play ? kPlayLine : kShowLine) + "\n";
    ok = ok && ::send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT) == ssize_t(line.size());
    ::close(fd);
    return ok;
}

void CSingleInstance::Poll() {
    AcceptPeers();
    for (std::size_t i = 0; i < m_peers.size();) {
        if (ReadPeer(m_peers[i])) {
            FinishPeer(m_peers[i]);
            m_peers.erase(m_peers.begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }
}

CSingleInstance::ERequest CSingleInstance::TakeRequest() {
    if (m_socket < 0) return ERequest::Nothing;
    if (m_requests.empty()) Poll();
    if (m_requests.empty()) return ERequest::Nothing;
    const ERequest request = m_requests.front();
    m_requests.pop_front();
    return request;
}

CSingleInstance::ERequest CSingleInstance::TakeTick() {
    if (m_socket < 0) return ERequest::Nothing;
    // One pass only: asking again while requests come would take connections for as long as a
    // flood lasts, the window frozen all the while.
    if (m_requests.empty()) Poll();
    ERequest strongest = ERequest::Nothing;
    for (const ERequest request : m_requests)
        if (request == ERequest::Play || strongest == ERequest::Nothing) strongest = request;
    m_requests.clear();
    return strongest;
}

void CSingleInstance::AcceptPeers() {
    // As many as may be kept: peers connecting faster than they are taken wait in the socket's
    // queue, so this pass ends however many there are.
    for (std::size_t accepted = 0; accepted < kMaxPeers; ++accepted) {
        const int fd = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        if (m_peers.size() >= kMaxPeers) {
            FinishPeer(m_peers.front());
            m_peers.erase(m_peers.begin());
        }
        m_peers.push_back(
            {fd, std::string(), std::chrono::steady_clock::now() + std::chrono::milliseconds(kRequestMs)});
    }
}

bool CSingleInstance::ReadPeer(SPeer& peer) {
    constexpr std::size_t kLongest = 64;
    char buffer[kLongest];
    while (peer.bytes.size() < kLongest && peer.bytes.find('\n') == std::string::npos) {
        const ssize_t n = ::recv(peer.fd, buffer, kLongest - peer.bytes.size(), MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return std::chrono::steady_clock::now() >= peer.deadline;
        if (n <= 0) return true;  // ended, or gone
        peer.bytes.append(buffer, std::size_t(n));
    }
    return true;
}

void CSingleInstance::FinishPeer(SPeer& peer) {
    ::close(peer.fd);
    // Only what a second launcher sends, whole, may start anything: a line cut off by a peer
    // that hung up, stalled or was pushed out may be the start of another request, and bytes of
    // any local program may merely hold "/P".
    const std::size_t end = peer.bytes.find('\n');
    const bool play = end != std::string::npos && peer.bytes.compare(0, end, kPlayLine) == 0;
    m_requests.push_back(play ? ERequest::Play : ERequest::Show);
}

}  // namespace porvex
