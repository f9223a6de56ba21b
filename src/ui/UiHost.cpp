/*
 * Keeps one program-wide host pointer with a fallback object.
 */
#include "ui/UiHost.h"

namespace {
CUiHost* g_host = nullptr;
}

CUiHost& UiHost() {
    static CUiHost idle;
    return g_host ? *g_host : idle;
}

// Null brings back the idle host.
void SetUiHost(CUiHost* host) { g_host = host; }
