#include "engine/EngineLog.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "base/BrevanReport.h"
#include "platform/fs.h"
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

    // The log is the engine's own file, written as the game writes its own files: the run's first
    // entry makes it afresh in place of whatever stood at its name (a link, a FIFO or a device is
    // replaced, never written through), later entries are appended only to a regular file.
    const std::string entry = std::string("LOG: (") + tag + ") " + message;
    const std::string path = pf::InWriteFolder("quorlo.log");
    if (!g_openedThisRun) {
        g_openedThisRun = pf::WriteOwnFileAtomic(path, entry.data(), entry.size(), pf::Sync::NoWait);
    } else if (std::FILE* f = pf::OpenOwnFileToAppend(path)) {
        std::fwrite(entry.data(), 1, entry.size(), f);
        std::fclose(f);
    }
    BrevanDebugOutput((entry + "\n").c_str());
}

void QULogStartNewRun() { g_openedThisRun = false; }
