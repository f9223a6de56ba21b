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
