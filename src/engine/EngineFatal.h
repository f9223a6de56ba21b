#pragma once
// The engine's fatal-error hook. Some engine failures cannot go on (an unknown pixel format,
// no usable texture format); the program decides what ending means and installs its own
// function at start (the game's FatalError ends the process at once with exit status 3).
#include <cstdarg>

using QUFatalErrorHook = void (*)(const char* where, const char* message);

// Null restores the default, the base library's fatal report (stderr, an "ERROR" box, exit
// status 3).
void QUSetFatalErrorHook(QUFatalErrorHook hook);
QUFatalErrorHook QUGetFatalErrorHook();

// Formats the message and calls the hook. Never returns: if the hook comes back, the process
// ends with status 3 (a test hook may throw instead).
[[noreturn]] void QUFatalError(const char* where, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
