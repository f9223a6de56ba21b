/*
 * Routes engine fatal errors into FatalError; the "%s" keeps percent signs in messages literal.
 */
#include "program/FatalHook.h"

#include "app/FatalError.h"
#include "engine/EngineFatal.h"

void EngineFatalHook(const char* where, const char* message) {
    FatalError(where, "%s", message ? message : "");
}

void InstallEngineFatalHook() { QUSetFatalErrorHook(&EngineFatalHook); }
