#include "platform/process.h"

#include <SDL.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pf {

// ---- Single instance -------------------------------------------------------------------------

namespace {

int g_lockFd = -1;
std::atomic<bool> g_raiseRequested{false};
std::string g_commandLine;
MessageBoxHook g_messageBoxHook = nullptr;

std::string RuntimeDir()
{
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (dir && *dir == '/') {
        struct stat st;
        if (::stat(dir, &st) == 0 && S_ISDIR(st.st_mode))
            return dir;
    }
    return "/tmp";
}

int ReadPid(int fd)
{
    char buf[32] = {};
    ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    if (n <= 0)
        return 0;
    long pid = std::strtol(buf, nullptr, 10);
    return pid > 0 && pid < 0x7FFFFFFF ? static_cast<int>(pid) : 0;
}

void OnRaiseSignal(int)
{
    g_raiseRequested.store(true);
}

} // namespace

std::string InstanceLockPath(std::string_view name)
{
    std::string safe(name);
    for (char& c : safe)
        if (c == '/' || c == '\\')
            c = '_';
    return RuntimeDir() + "/" + safe + ".lock";
}

InstanceLock AcquireInstanceLock(std::string_view name)
{
    if (g_lockFd >= 0)
        return InstanceLock::Acquired;
    std::string path = InstanceLockPath(name);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return InstanceLock::Failed;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        ::close(fd);
        return err == EWOULDBLOCK ? InstanceLock::AlreadyExists : InstanceLock::Failed;
    }
    char buf[32];
    int len = std::snprintf(buf, sizeof buf, "%d\n", static_cast<int>(::getpid()));
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, buf, static_cast<std::size_t>(len), 0) != len) {
        // The lock itself is what counts; a missing id only disables raising this copy.
    }
    g_lockFd = fd;
    return InstanceLock::Acquired;
}

void ReleaseInstanceLock()
{
    if (g_lockFd >= 0) {
        ::close(g_lockFd);
        g_lockFd = -1;
    }
}

int OtherInstancePid(std::string_view name)
{
    std::string path = InstanceLockPath(name);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    int pid = 0;
    // Only a held lock counts: a stale file left by a crashed copy names no live program.
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        pid = ReadPid(fd);
    ::close(fd);
    if (pid <= 0 || pid == static_cast<int>(::getpid()))
        return 0;
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return 0;
    return pid;
}

bool RaiseOtherInstance(std::string_view name)
{
    int pid = OtherInstancePid(name);
    return pid > 0 && ::kill(pid, SIGUSR1) == 0;
}

void InstallRaiseHandler()
{
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnRaiseSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGUSR1, &sa, nullptr);
}

bool TakeRaiseRequest()
{
    return g_raiseRequested.exchange(false);
}

// ---- Program path and command line -----------------------------------------------------------

std::string ModulePath()
{
    std::vector<char> buf(4096);
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0)
            return std::string();
        if (static_cast<std::size_t>(n) < buf.size())
            return std::string(buf.data(), static_cast<std::size_t>(n));
        buf.resize(buf.size() * 2);
    }
}

std::string JoinCommandLine(int argc, char** argv)
{
    std::string line;
    for (int i = 1; i < argc && argv && argv[i]; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    return line;
}

void SetCommandLine(int argc, char** argv)
{
    g_commandLine = JoinCommandLine(argc, argv);
}

const std::string& CommandLine()
{
    return g_commandLine;
}

std::string BuildRestartCommandLine(std::string_view oldLine)
{
    std::string line(oldLine);
    if (line.find(kRestartWord) == std::string::npos)
        line += kRestartWord;
    return line;
}

bool ExecSelf(const std::string& commandLine)
{
    std::string path = ModulePath();
    if (path.empty())
        return false;
    std::vector<char*> args;
    args.push_back(path.data());
    std::string arg = commandLine;
    if (!arg.empty())
        args.push_back(arg.data());
    args.push_back(nullptr);
    std::fflush(nullptr);
    ::execv("/proc/self/exe", args.data());
    return false;
}

// ---- Message boxes ---------------------------------------------------------------------------

bool IsHeadless()
{
    const char* headless = std::getenv("SKARVEL_HEADLESS");
    if (headless && *headless && std::strcmp(headless, "0") != 0)
        return true;
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0))
        return true;
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return !(display && *display) && !(wayland && *wayland);
}

void SetMessageBoxHook(MessageBoxHook hook)
{
    g_messageBoxHook = hook;
}

namespace {

MbAnswer FitAnswer(MbAnswer wanted, MbButtons buttons)
{
    switch (buttons) {
    case MbButtons::Ok:
        return MbAnswer::Ok;
    case MbButtons::OkCancel:
        return (wanted == MbAnswer::Cancel || wanted == MbAnswer::No) ? MbAnswer::Cancel
                                                                       : MbAnswer::Ok;
    case MbButtons::YesNo:
        return (wanted == MbAnswer::No || wanted == MbAnswer::Cancel) ? MbAnswer::No
                                                                       : MbAnswer::Yes;
    }
    return MbAnswer::Ok;
}

MbAnswer FirstButton(MbButtons buttons)
{
    return buttons == MbButtons::YesNo ? MbAnswer::Yes : MbAnswer::Ok;
}

MbAnswer HeadlessBox(std::string_view text, std::string_view caption, MbButtons buttons)
{
    std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
    const char* answer = std::getenv("SKARVEL_MSGBOX_ANSWER");
    if (!answer || !*answer)
        return FirstButton(buttons);
    std::string a(answer);
    for (char& c : a)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    MbAnswer wanted = FirstButton(buttons);
    if (a == "ok")
        wanted = MbAnswer::Ok;
    else if (a == "cancel")
        wanted = MbAnswer::Cancel;
    else if (a == "yes")
        wanted = MbAnswer::Yes;
    else if (a == "no")
        wanted = MbAnswer::No;
    return FitAnswer(wanted, buttons);
}

} // namespace

MbAnswer MessageBox(std::string_view text, std::string_view caption, MbIcon icon,
                    MbButtons buttons)
{
    if (g_messageBoxHook)
        return FitAnswer(g_messageBoxHook(text, caption, icon, buttons), buttons);
    if (IsHeadless())
        return HeadlessBox(text, caption, buttons);

    std::string textZ(text);
    std::string captionZ(caption);
    SDL_MessageBoxButtonData data[2];
    int count = 0;
    switch (buttons) {
    case MbButtons::Ok:
        data[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                         static_cast<int>(MbAnswer::Ok), "OK"};
        break;
    case MbButtons::OkCancel:
        data[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, static_cast<int>(MbAnswer::Ok), "OK"};
        data[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, static_cast<int>(MbAnswer::Cancel),
                         "Cancel"};
        break;
    case MbButtons::YesNo:
        data[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, static_cast<int>(MbAnswer::Yes), "Yes"};
        data[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, static_cast<int>(MbAnswer::No), "No"};
        break;
    }
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    if (icon == MbIcon::Warning || icon == MbIcon::Question)
        flags = SDL_MESSAGEBOX_WARNING;
    else if (icon == MbIcon::Error)
        flags = SDL_MESSAGEBOX_ERROR;
    SDL_MessageBoxData box = {};
    box.flags = flags;
    box.window = nullptr;
    box.title = captionZ.c_str();
    box.message = textZ.c_str();
    box.numbuttons = count;
    box.buttons = data;
    int pressed = -1;
    if (SDL_ShowMessageBox(&box, &pressed) != 0 || pressed < 0)
        return HeadlessBox(text, caption, buttons); // no display after all: answer as headless
    return FitAnswer(static_cast<MbAnswer>(pressed), buttons);
}

// ---- Ending the program ----------------------------------------------------------------------

void AbortProgram()
{
    std::fputs("\nThe program has ended abnormally.\n", stderr);
    std::fflush(stderr);
    std::_Exit(3);
}

// ---- Graphics library version ----------------------------------------------------------------

int GetDirectXVersion(std::uint32_t* version, std::uint32_t* revision)
{
    if (version)
        *version = 0x00040007;
    if (revision)
        *revision = 0x00000700;
    return 1;
}

} // namespace pf
