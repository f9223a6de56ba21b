#include "program/Trace.h"

#include <cstdio>
#include <cstdlib>

void TraceManagers(const std::string& line) {
    const char* path = std::getenv("SKARVEL_TRACE_MANAGERS");
    if (!path || !*path) return;
    // Opened per line and flushed at once: the trace must survive an exec or a crash.
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}
