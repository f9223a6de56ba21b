#include "app/FatalError.h"

#include "platform/process.h"

#include <cstdarg>
#include <cstdio>

void FatalError(const char* function, const char* format, ...)
{
    // Formatted within the buffer whatever the caller passes; the text goes nowhere.
    char buffer[400];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format ? format : "", args);
    va_end(args);
    (void)function;
    pf::AbortProgram();
}
