// Scripts act on active objects through the game's script world: forces, velocities and the
// race's terrain reach the object's physics; plain objects take none of them.
#include <gtest/gtest.h>

#include "script/GameScriptWorld.h"
#include "world/ActiveWorldObject.h"
#include "world/RaceHost.h"
#include "world/Terrain.h"
#include "world/WorldContent.h"
#include "world/WorldServices.h"

namespace {

struct ActiveServices : CWorldServices {
    // 600 is an active object with the default values (one point), 601 a plain object.
    int GetObjectType(int id) override { return id == 600 ? 5 : (id == 601 ? 4 : -1); }
};

struct TerrainHost : CRaceHost {
    CWorldTopography* terrain = nullptr;
    CWorldTopography* GetTopography() override { return terrain; }
};

TEST(ScriptActiveObjects, ForcesVelocityAndTerrainReachThePhysics) {
    ActiveServices services;
    CWorldContent content(services);
    ASSERT_TRUE(content.CreateWorld());
    CGameScriptWorld world(&content, nullptr);
    CWorldObject* active = content.CreateObjectAt(600, 0, 0, 0, -1);
    CWorldObject* plain = content.CreateObjectAt(601, 0, 0, 0, -1);
    ASSERT_TRUE(active && plain);
    EXPECT_TRUE(world.IsActive(*active));
    EXPECT_FALSE(world.IsActive(*plain));

    world.ApplyForce(*active, CVector(1, 0, 0));
    world.ApplyForce(*plain, CVector(1, 0, 0));
    content.UpdateObjects(25);
    content.StepActiveObjects(25);
    EXPECT_EQ(world.GetVelocity(*active), CVector(1, 0, 0)) << "one unit of time under a force of 1";
    world.SetVelocity(*active, CVector(0, 0, 2));
    EXPECT_EQ(world.GetVelocity(*active), CVector(0, 0, 2));
    EXPECT_EQ(world.GetVelocity(*plain), CVector());

    float height = 0.0f;
    EXPECT_FALSE(world.GetTerrainHeight(1, 1, height)) << "no race, no terrain";
    CWorldTopography terrain;
    terrain.Init(25, 25, 2, 2, -25, -25);
    terrain.AddTriangle(CVector(-20, 3, -20), CVector(-20, 3, 20), CVector(20, 3, -20));
    TerrainHost host;
    host.terrain = &terrain;
    SetRaceHost(&host);
    EXPECT_TRUE(world.GetTerrainHeight(-10, -10, height));
    EXPECT_EQ(height, 3.0f);
    SetRaceHost(nullptr);
}

}  // namespace
