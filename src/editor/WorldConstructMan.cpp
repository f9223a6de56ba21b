#include "editor/WorldConstructMan.h"

#include "render/ShadowMan.h"
#include "world/WorldContent.h"

void CWorldConstructMan::Update(uint32_t dtMs) {
    CWorldContent& world = Content();
    world.Update(dtMs);
    world.UpdateObjects(dtMs);
    world.StepActiveObjects(dtMs);
    world.FinishActiveObjects(dtMs);
    if (CShadowMan* shadows = GetGlobalShadowMan()) shadows->UpdateAll();
}

bool CWorldConstructMan::ReloadAutoSave() { return Content().LoadTrack(kWorkingCopy, kWorkingCopyLocation); }

void CWorldConstructMan::Activate() {
    CWorldMan::Activate();
    ReloadAutoSave();
    m_active = true;
}

void CWorldConstructMan::Deactivate() {
    // Only the visit's own leaving saves: the world switch may deactivate every world again.
    if (m_active) Content().SaveTrack(kWorkingCopy, kWorkingCopyLocation);
    m_active = false;
    CWorldMan::Deactivate();
}
