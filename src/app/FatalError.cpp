#include "app/FatalError.h"

#include "base/BrevanReport.h"

#include <cstdarg>
#include <cstdio>

void FatalError(const char* function, const char* format, ...) {
    // Formatted within the buffer whatever the caller passes. The player is told (stderr and a
    // box) before the program ends: a silent exit status 3 explains nothing.
    char buffer[400];
    va_list args;
    va_start(args, format);
    buffer[0] = '\0';
    if (format) std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    BrevanFatal(function, buffer);
}
