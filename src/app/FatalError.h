// The fatal-error hook of the 3D engine and the texture cache: ends the process at once (exit
// status 3), without a message and without stopping any manager.
#pragma once

[[noreturn]] void FatalError(const char* function, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
