/*
 * Holds the slot for the installed shell services and passes access through.
 */
#include "app/ShellServices.h"

#include "base/HostSlot.h"

namespace {
CHostSlot<CShellServices> g_slot;
}  // namespace

CShellServices& ShellServices()
{
    return g_slot.Get();
}

void SetShellServices(CShellServices* services)
{
    g_slot.Set(services);
}
