#pragma once
// What the launcher's descriptors ask of the world around them, each behind a small interface so
// that the install, play and uninstall logic runs in tests without a display, without starting
// programs and without the run-time check library: the boxes (ask and tell), the one tracked
// program and the programs the launcher hands files to, and that library.

#include "platform/display.h"

#include <cstdint>
#include <string>
#include <vector>

namespace porvex {

// The boxes and the main window as the descriptors see them.
class CLauncherUi {
public:
    virtual ~CLauncherUi() = default;
    // A modal box over the main window; defaultNo puts the focus on the second button.
    virtual pf::MbAnswer Ask(const std::string& text, const std::string& caption, pf::MbIcon icon,
                             pf::MbButtons buttons, bool defaultNo = false) = 0;
    // The main window is shown, raised and given the focus (a queued program is about to start).
    virtual void BringToFront() {}
    // The wait cursor is shown again (a started program may have changed it).
    virtual void RefreshWaitCursor() {}
};

// Programs the launcher starts. One started program is tracked for the whole launcher: it runs
// in a process group of its own, and it counts as running while any member of that group lives,
// so a set-up program that starts another and ends keeps the queue waiting.
class CProgramRunner {
public:
    enum class Result { Started, NotFound, Failed };
    virtual ~CProgramRunner() = default;
    // argv[0] is the program's path; track: it becomes the tracked program.
    virtual Result Start(const std::vector<std::string>& argv, bool track) = 0;
    virtual bool IsChildRunning() = 0;
    // The exit status of the tracked program once it has ended and been collected; -1 while it
    // runs, when it was killed, or when none was started.
    virtual int TrackedExitStatus() = 0;
    // Hands a file or a web address to the desktop's opener, without waiting: Started, NotFound
    // when there is no opener, Failed when it could not be started.
    virtual Result Open(const std::string& pathOrUrl) = 0;
    // What was handed to an opener that has since ended in failure (a status other than 0, or
    // killed), in the order they ended; each is given once.
    virtual std::vector<std::string> TakeFailedOpens() = 0;
    // The opener's name, for the box that says it failed.
    virtual std::string OpenerName() const = 0;
    // Replaces the launcher by the program; returns only when that failed.
    virtual bool Replace(const std::string& program) = 0;
    // A running process whose program name contains namePart (any letter case).
    virtual bool IsProgramRunning(const std::string& namePart) = 0;
    // Waits (the disc search's second try).
    virtual void Sleep(int ms) = 0;
};

// The run-time check library, loaded by name for each call.
class CRuntimeSetup {
public:
    // Setup's result when the library or its function is missing.
    static constexpr int kMissing = 1000;
    virtual ~CRuntimeSetup() = default;
    // false (both outputs 0) when the library or its function is missing.
    virtual bool GetVersion(std::uint32_t& version, std::uint32_t& revision) = 0;
    // 0 installed, 1 installed but a restart is needed, -9..-1 errors, kMissing.
    virtual int Setup(const std::string& sourceFolder) = 0;
};

}  // namespace porvex
