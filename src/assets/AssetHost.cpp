/*
 * Keeps the installed asset host in one file-local slot, without owning it.
 */
#include "assets/AssetHost.h"

#include "base/HostSlot.h"

namespace {
CHostSlot<CAssetHost> g_slot;
}  // namespace

CAssetHost& AssetHost() {
    return g_slot.Get();
}

void SetAssetHost(CAssetHost* host) {
    g_slot.Set(host);
}
