#include "render/EngineHooks.h"

#include "base/HostSlot.h"
#include "engine/Texture.h"

namespace {
CHostSlot<CEngineHost> g_slot;
}  // namespace

CEngineHost& EngineHost() {
    return g_slot.Get();
}

void SetEngineHost(CEngineHost* host) {
    g_slot.Set(host);
}

void DestroyAllEngineTextures() {
    QUDestroyAllTextures();
}
