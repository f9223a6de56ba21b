#include "program/Trace.h"

#include <cstdio>
#include <cstdlib>

void AppendTraceLine(const char* variable, const std::string& line) {
    const char* path = std::getenv(variable);
    if (!path || !*path) return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

void TraceManagers(const std::string& line) { AppendTraceLine("SKARVEL_TRACE_MANAGERS", line); }
