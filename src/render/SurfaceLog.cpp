#include "render/SurfaceLog.h"

void LogSurfaceFailure(pf::HResult result, const char* text) {
    // The error manager's log operations write nothing; the call keeps the place where a
    // failure would be reported.
    (void)result;
    (void)text;
}
