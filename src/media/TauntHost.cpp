/*
 * Returns the installed taunt host, or a static default while none is set.
 */
#include "media/TauntHost.h"

namespace {
CTauntHost g_nothing;
CTauntHost* g_installed = nullptr;
}  // namespace

CTauntHost& TauntHost() { return g_installed ? *g_installed : g_nothing; }

void SetTauntHost(CTauntHost* host) { g_installed = host; }
