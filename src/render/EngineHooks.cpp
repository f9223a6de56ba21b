#include "render/EngineHooks.h"

#include "engine/Texture.h"

namespace {
CEngineHost g_defaultHost;
CEngineHost* g_host = &g_defaultHost;
}  // namespace

CEngineHost& EngineHost() {
    return *g_host;
}

void SetEngineHost(CEngineHost* host) {
    g_host = host ? host : &g_defaultHost;
}

void DestroyAllEngineTextures() {
    QUDestroyAllTextures();
}
