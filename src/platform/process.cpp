#include "platform/process.h"

#include "platform/fs.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace pf {

// ---- Single instance -------------------------------------------------------------------------

namespace {

int g_lockFd = -1;
std::atomic<bool> g_raiseRequested{false};
std::atomic<bool> g_hangUpRequested{false};
std::string g_commandLine;
MessageBoxHook g_messageBoxHook = nullptr;

// The folder of the lock file: the user's runtime folder, else a folder of our own under /tmp
// that only this user can enter (a lock in the shared /tmp could be taken, or made untakeable,
// by any other user). Empty, with error set, when neither can be used.
std::string RuntimeDir(std::string* error) {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (dir && *dir == '/') {
        struct stat st;
        if (::stat(dir, &st) == 0 && S_ISDIR(st.st_mode)) return dir;
    }
    const std::string own = "/tmp/skarvel-" + std::to_string(::getuid());
    if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error) *error = own + ": " + std::strerror(errno);
        return std::string();
    }
    struct stat st;
    if (::lstat(own.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0) {
        if (error) *error = own + " is not a folder private to this user: remove it, or set XDG_RUNTIME_DIR";
        return std::string();
    }
    return own;
}

int ReadPid(int fd) {
    char buf[32] = {};
    ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    if (n <= 0) return 0;
    long pid = std::strtol(buf, nullptr, 10);
    return pid > 0 && pid < 0x7FFFFFFF ? static_cast<int>(pid) : 0;
}

void OnRaiseSignal(int) { g_raiseRequested.store(true); }
void OnHangUpSignal(int) { g_hangUpRequested.store(true); }

}  // namespace

std::string InstanceLockPath(std::string_view name, std::string* error) {
    std::string safe(name);
    for (char& c : safe)
        if (c == '/' || c == '\\') c = '_';
    std::string dir = RuntimeDir(error);
    return dir.empty() ? std::string() : dir + "/" + safe + ".lock";
}

InstanceLock AcquireInstanceLock(std::string_view name, std::string* error) {
    if (g_lockFd >= 0) return InstanceLock::Acquired;
    std::string path = InstanceLockPath(name, error);
    if (path.empty()) return InstanceLock::Failed;
    // A FIFO or a device put at the lock's name is no lock: refused (the open never waits).
    int fd = OpenNoWait(path, O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (error)
            *error =
                path + ": " + (errno == EINVAL ? std::string("not a regular file") : std::strerror(errno));
        return InstanceLock::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) return InstanceLock::AlreadyExists;
        if (error) *error = path + ": " + std::strerror(err);
        return InstanceLock::Failed;
    }
    char buf[32];
    int len = std::snprintf(buf, sizeof buf, "%d\n", static_cast<int>(::getpid()));
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, buf, static_cast<std::size_t>(len), 0) != len) {
        // The lock itself is what counts; a missing id only disables raising this copy.
    }
    g_lockFd = fd;
    return InstanceLock::Acquired;
}

void ReleaseInstanceLock() {
    if (g_lockFd >= 0) {
        ::close(g_lockFd);
        g_lockFd = -1;
    }
}

int OtherInstancePid(std::string_view name) {
    std::string path = InstanceLockPath(name);
    if (path.empty()) return 0;
    // A FIFO at the lock's name would hold the open until someone writes it: the open never
    // waits, and only a regular file is a lock.
    int fd = OpenNoWait(path, O_RDONLY | O_NOFOLLOW);
    if (fd < 0) return 0;
    int pid = 0;
    // Only a held lock counts: a stale file left by a crashed copy names no live program.
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) pid = ReadPid(fd);
    ::close(fd);
    if (pid <= 0 || pid == static_cast<int>(::getpid())) return 0;
    if (::kill(pid, 0) != 0 && errno == ESRCH) return 0;
    return pid;
}

bool RaiseOtherInstance(std::string_view name) {
    int pid = OtherInstancePid(name);
    return pid > 0 && ::kill(pid, SIGUSR1) == 0;
}

void InstallRaiseHandler() {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnRaiseSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGUSR1, &sa, nullptr);
}

bool TakeRaiseRequest() { return g_raiseRequested.exchange(false); }

void InstallHangUpHandler() {
    // Started with the hang-up ignored (nohup, a launcher that outlives its terminal): the
    // player asked for the game to survive it, so it stays ignored.
    struct sigaction old;
    if (::sigaction(SIGHUP, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnHangUpSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGHUP, &sa, nullptr);
}

bool TakeHangUpRequest() { return g_hangUpRequested.exchange(false); }

// ---- Program path and command line -----------------------------------------------------------

std::string ModulePath() {
    std::vector<char> buf(4096);
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return std::string();
        if (static_cast<std::size_t>(n) < buf.size())
            return std::string(buf.data(), static_cast<std::size_t>(n));
        buf.resize(buf.size() * 2);
    }
}

std::string JoinCommandLine(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc && argv && argv[i]; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    return line;
}

void SetCommandLine(int argc, char** argv) { g_commandLine = JoinCommandLine(argc, argv); }

const std::string& CommandLine() { return g_commandLine; }

std::string BuildRestartCommandLine(std::string_view oldLine) {
    std::string line(oldLine);
    if (line.find(kRestartWord) == std::string::npos) line += kRestartWord;
    return line;
}

bool ExecSelf(const std::string& commandLine) {
    std::string path = ModulePath();
    if (path.empty()) return false;
    std::vector<char*> args;
    args.push_back(path.data());
    std::string arg = commandLine;
    if (!arg.empty()) args.push_back(arg.data());
    args.push_back(nullptr);
    std::fflush(nullptr);
    ::execv("/proc/self/exe", args.data());
    return false;
}

// ---- Message boxes ---------------------------------------------------------------------------

void SetMessageBoxHook(MessageBoxHook hook) { g_messageBoxHook = hook; }

MbAnswer MessageBox(std::string_view text, std::string_view caption, MbIcon icon, MbButtons buttons) {
    if (g_messageBoxHook) return FitAnswer(g_messageBoxHook(text, caption, icon, buttons), buttons);
    return GetDisplay().MessageBox(text, caption, icon, buttons);
}

// ---- Ending the program ----------------------------------------------------------------------

void AbortProgram() {
    std::fputs("\nThe program has ended abnormally.\n", stderr);
    std::fflush(stderr);
    std::_Exit(3);
}

// ---- Graphics library version ----------------------------------------------------------------

int GetDirectXVersion(std::uint32_t* version, std::uint32_t* revision) {
    if (version) *version = 0x00040007;
    if (revision) *revision = 0x00000700;
    return 1;
}

// ---- Memory ----------------------------------------------------------------------------------

namespace {

std::size_t LargePageSize() {
    std::ifstream in("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size");
    std::size_t size = 0;
    if (in >> size && size >= 4096 && (size & (size - 1)) == 0) return size;
    return std::size_t{2} << 20;
}

}  // namespace

bool PlaceHeapInLargePages(std::size_t reserve) {
    // The start reads some tens of MiB of pictures, tables and fonts into fresh memory. In 4 KiB
    // pages every one of them is a fault of its own, and the faults, not the copying, were a
    // third of the time to the first frame; in 2 MiB pages they are a few dozen. The kernel
    // gives large pages to memory that asks for them (the usual "madvise" setting), so the heap
    // is grown once by the reserve and asked, and the big blocks are kept in it: left to
    // themselves, blocks from 128 KiB up get mappings of their own, in small pages, given back
    // at every free and faulted in again at the next.
    constexpr std::size_t kKeepInHeapUpTo = std::size_t{32} << 20;  // glibc's largest
    char* const before = static_cast<char*>(::sbrk(0));
    if (before == reinterpret_cast<char*>(-1)) return false;
    if (mallopt(M_MMAP_THRESHOLD, static_cast<int>(kKeepInHeapUpTo)) != 1)
        return false;  // not glibc's allocator
    // Never give the reserve back: freeing the block leaves it all spare at the heap's end.
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(reserve + 4 * kKeepInHeapUpTo));
    mallopt(M_TOP_PAD, static_cast<int>(reserve));
    // A block more than the heap has spare: the heap grows for it, by the reserve.
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    char* const block = static_cast<char*>(std::malloc(kBlock));
    asm volatile("" : : "r"(block) : "memory");  // the block is wanted for its effect: keep the call
    char* const after = static_cast<char*>(::sbrk(0));
    mallopt(M_TOP_PAD, 128 << 10);  // later growth in glibc's usual steps
    // The block starts in what was spare at the heap's old end (less than itself), and the heap
    // now ends past it by about the reserve.
    const bool grown = block && static_cast<std::size_t>(after - before) >= reserve &&
                       block + kBlock <= after && block + kBlock > before;
    std::free(block);
    if (!grown) return false;
    const std::size_t page = LargePageSize();
    const auto first = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(after);
    if (end <= first) return false;
    return ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE) == 0;
}

}  // namespace pf
