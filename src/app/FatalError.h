// The fatal-error hook of the 3D engine and the texture cache: says the text (stderr and an
// "ERROR" box) and ends the process at once (exit status 3), without stopping any manager.
#pragma once

[[noreturn]] void FatalError(const char* function, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
