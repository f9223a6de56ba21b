#pragma once
// A piece of work run in a child process that this one traces, stopped or held at a system call
// of its choosing: what a kill, or another user's change to a folder, at that very moment leaves.

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace traced {

// How a run of work in a traced process of its own ended.
struct Traced {
    bool traced = true;   // false: this system lets no process trace another
    bool read = true;     // false: a call it entered could not be read (it was killed there)
    bool killed = false;  // killed as it entered a call entered refused
    int status = -1;      // its exit status when it ran to its end
};

// What becomes of a system call the traced child enters: it is made (true), the child is killed
// there (false), or the call is not made and fails with an error of the test's choice.
struct Verdict {
    Verdict(bool go) : kill(!go) {}
    static Verdict Fail(int error) {
        Verdict v(true);
        v.error = error;
        return v;
    }
    bool kill = false;
    int error = 0;
};

using Entered = std::function<Verdict(pid_t child, const __ptrace_syscall_info& call)>;

// Whether a traced child's calls can be made to fail here: the call's number and its result are
// set through the registers, which only this processor's are known for.
inline bool CanFailCalls() {
#if defined(__x86_64__)
    return true;
#else
    return false;
#endif
}

// The call the child stopped at entering is not made: it returns -error. False when the child
// could not be held to that.
inline bool FailCall([[maybe_unused]] pid_t child, [[maybe_unused]] int error) {
#if defined(__x86_64__)
    user_regs_struct regs{};
    if (::ptrace(PTRACE_GETREGS, child, nullptr, &regs) != 0) return false;
    regs.orig_rax = std::uint64_t(-1);  // no call
    if (::ptrace(PTRACE_SETREGS, child, nullptr, &regs) != 0 ||
        ::ptrace(PTRACE_SYSCALL, child, nullptr, 0) != 0)
        return false;
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status) ||
        WSTOPSIG(status) != (SIGTRAP | 0x80) || ::ptrace(PTRACE_GETREGS, child, nullptr, &regs) != 0)
        return false;
    regs.rax = std::uint64_t(-std::int64_t(error));
    return ::ptrace(PTRACE_SETREGS, child, nullptr, &regs) == 0;
#else
    return false;
#endif
}

// Runs work in a child process traced by this one, and shows entered each system call the child
// enters; where entered answers false, the child is killed there (the call is never made), and
// where it answers Fail, the call fails with that error (not made either). The child's own
// signals reach it.
inline Traced Trace(const std::function<int()>& work, const Entered& entered) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(99);
        ::raise(SIGSTOP);
        ::_exit(work());
    }
    Traced run;
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status)) {  // it could not be traced
        run.traced = false;
        return run;
    }
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    int signal = 0;
    for (;;) {
        ::ptrace(PTRACE_SYSCALL, child, nullptr, signal);
        signal = 0;
        if (::waitpid(child, &status, 0) != child || WIFEXITED(status) || WIFSIGNALED(status)) break;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            signal = WSTOPSIG(status);  // one of its own: it gets it
            continue;
        }
        __ptrace_syscall_info info{};
        if (::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) <= 0) {
            run.read = false;
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return run;
        }
        if (info.op != PTRACE_SYSCALL_INFO_ENTRY) continue;
        const Verdict verdict = entered(child, info);
        if (verdict.kill || (verdict.error && !FailCall(child, verdict.error))) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            run.killed = verdict.kill;
            run.read = verdict.kill;
            return run;
        }
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The text at address in the stopped child's memory, up to its terminating zero (4096 bytes at
// most); "" when it cannot be read.
inline std::string TextAt(pid_t child, unsigned long long address) {
    std::string text;
    char chunk[256];
    while (text.size() < 4096) {
        const iovec local{chunk, sizeof chunk};
        const iovec remote{reinterpret_cast<void*>(address + text.size()), sizeof chunk};
        const ssize_t got = ::process_vm_readv(child, &local, 1, &remote, 1, 0);
        if (got <= 0) break;
        const std::string_view part(chunk, std::size_t(got));
        const std::size_t end = part.find('\0');
        text.append(part.substr(0, end));
        if (end != std::string_view::npos) return text;
    }
    return {};
}

// The paths a system call names (those of the calls that look at, open, make, read, rename or
// remove a name), as the child passed them; none for any other call.
inline std::vector<std::string> PathsOf(pid_t child, const __ptrace_syscall_info& call) {
    std::vector<int> at;
    switch (long(call.entry.nr)) {
#ifdef SYS_open
    case SYS_open:
    case SYS_stat:
    case SYS_lstat:
    case SYS_readlink:
    case SYS_mkdir:
    case SYS_unlink:
    case SYS_rmdir:
    case SYS_access:
    case SYS_mknod: at = {0}; break;
    case SYS_rename:
    case SYS_symlink:
    case SYS_link: at = {0, 1}; break;
#endif
    case SYS_openat:
    case SYS_openat2:
    case SYS_newfstatat:
    case SYS_statx:
    case SYS_readlinkat:
    case SYS_mkdirat:
    case SYS_unlinkat:
    case SYS_faccessat:
    case SYS_faccessat2:
    case SYS_mknodat:
    case SYS_utimensat:
    case SYS_fchmodat:
    case SYS_fchownat: at = {1}; break;
    case SYS_renameat:
    case SYS_renameat2:
    case SYS_linkat: at = {1, 3}; break;
    default: break;
    }
    std::vector<std::string> paths;
    for (const int index : at)
        if (call.entry.args[index] != 0) paths.push_back(TextAt(child, call.entry.args[index]));
    return paths;
}

// Whether the call names a path whose last name is name.
inline bool Names(pid_t child, const __ptrace_syscall_info& call, const std::string& name) {
    for (const std::string& path : PathsOf(child, call)) {
        const std::size_t slash = path.rfind('/');
        if ((slash == std::string::npos ? path : path.substr(slash + 1)) == name) return true;
    }
    return false;
}

}  // namespace traced
