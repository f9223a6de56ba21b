#include "engine/EngineLog.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "base/BrevanReport.h"
#include "platform/writefolder.h"

namespace {

bool g_openedThisRun = false;

}  // namespace

void QULog(const char* tag, const char* format, ...) {
    char message[400];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    if (!tag) tag = "";

    if (std::FILE* f = std::fopen(pf::InWriteFolder("quorlo.log").c_str(), g_openedThisRun ? "a+" : "w")) {
        g_openedThisRun = true;
        std::fprintf(f, "LOG: (%s) %s", tag, message);
        std::fclose(f);
    }
    const std::string line = std::string("LOG: (") + tag + ") " + message + "\n";
    BrevanDebugOutput(line.c_str());
}

void QULogStartNewRun() { g_openedThisRun = false; }
