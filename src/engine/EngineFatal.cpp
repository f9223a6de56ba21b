/*
 * Formats a fatal message, cut to 399 characters, passes it to the installed hook if there is one,
 * and goes on to BrevanFatal when none is set or it returns.
 */
#include "engine/EngineFatal.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/BrevanReport.h"

namespace {

QUFatalErrorHook g_hook = nullptr;

}  // namespace

void QUSetFatalErrorHook(QUFatalErrorHook hook) { g_hook = hook; }

QUFatalErrorHook QUGetFatalErrorHook() { return g_hook; }

void QUFatalError(const char* where, const char* format, ...) {
    char message[400];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    if (g_hook) g_hook(where, message);
    BrevanFatal(where, message);
}
