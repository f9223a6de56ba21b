#include "assets/AssetHost.h"

namespace {
CAssetHost g_nothing;
CAssetHost* g_host = &g_nothing;
}  // namespace

CAssetHost& AssetHost() {
    return *g_host;
}

void SetAssetHost(CAssetHost* host) {
    g_host = host ? host : &g_nothing;
}
