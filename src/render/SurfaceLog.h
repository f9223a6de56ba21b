#pragma once
// Surface failures of the engine manager and the surface helpers go to the error manager's log
// with the DirectDraw result.
#include "platform/ddraw.h"

void LogSurfaceFailure(pf::HResult result, const char* text);
