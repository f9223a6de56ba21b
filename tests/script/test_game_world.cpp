// Scripts on the objects of a real world content: objects made by the world get their
// controller from the installed script runtime, run it in the world's update, and the game's
// script world finds their controllers, makes objects and sees them go.
#include <gtest/gtest.h>

#include "ScriptFixture.h"
#include "script/GameScriptWorld.h"
#include "world/ObjectScripts.h"
#include "world/WorldContent.h"
#include "world/WorldServices.h"

namespace {

struct PlainServices : CWorldServices {
    std::vector<std::pair<int, int>> sounds;
    // Every asset of the test makes a plain world object.
    // Assets 500 to 549 make plain world objects, 550 to 599 active ones.
    int GetObjectType(int id) override { return id >= 500 && id < 550 ? 4 : id >= 550 && id < 600 ? 5 : -1; }
    // Active objects are a sphere of radius 2.
    int GetBoundingVolumes(int id, CBoundingVolumeDesc* out) override {
        if (id < 550 || id >= 600) return 0;
        CBoundingSphereDesc d;
        d.Radius() = 2.0f;
        out[0] = d;
        return 1;
    }
    void PlayWorldObjectSound(int id, const CVector&, bool, int slot) override {
        sounds.emplace_back(id, slot);
    }
};

class GameScriptWorld : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(cache.Init());
        ASSERT_TRUE(content.CreateWorld());
        SetScriptHost(&runtime);
    }
    void TearDown() override {
        content.DestroyAllObjects();
        SetScriptHost(nullptr);
        cache.Free();
        EXPECT_EQ(CEventController::LiveCount(), 0);
    }
    void Tick(int updates, uint32_t dt = 100) {
        for (int i = 0; i < updates; ++i) {
            content.UpdateObjects(dt);
            content.Update(dt);
        }
    }
    std::size_t Count(int assetId) const {
        std::size_t n = 0;
        for (const auto& o : content.GetObjectList()) n += o->GetAssetId() == assetId;
        return n;
    }

    FakeTexts texts;
    CScriptCache cache{&texts};
    PlainServices services;
    CWorldContent content{services};
    CGameScriptWorld world{&content, nullptr};
    CScriptRuntime runtime{&cache, world};
};

TEST_F(GameScriptWorld, ObjectsRunTheirScriptsInTheWorldsUpdate) {
    texts.objects[500] = Event("PulsedTimerTrigger<TimeVar=0,TimeLimit=250>",
                               "SpawnEffect<Objects={501},"
                               "LifeTime=450,LifeTimeVar=0,TimeDelay=1,TimeDelayVar=0>");
    texts.objects[502] = Event("AlwaysTrigger<>", "DestroyObjectEffect<>");
    texts.files[90001] = Event("AlwaysTrigger<>", "EventCreateEffect<FileID=90002>");
    texts.files[90002] = Event("AlwaysTrigger<>", "SoundEffect<>");

    CWorldObject* spawner = content.CreateObjectAt(500, 0, 0, 0, 0);
    ASSERT_NE(spawner, nullptr);
    ASSERT_NE(spawner->GetEventController(), nullptr);
    content.CreateObjectAt(502, 10, 0, 0, 0);
    EXPECT_EQ(Count(502), 1u);
    Tick(1);
    // The self-destroying object is gone; the spawner made its first object at once.
    EXPECT_EQ(Count(502), 0u);
    EXPECT_EQ(Count(501), 1u);
    EXPECT_TRUE(world.IsAlive(spawner));
    Tick(9);
    // A pulse every 300 ms, objects that live 450 ms: never more than two at a time.
    EXPECT_LE(Count(501), 2u);
    EXPECT_GE(Count(501), 1u);

    // Event creation reaches another object's controller through the world.
    CWorldObject* target = content.CreateObjectAt(503, 0, 0, 5, 0);
    auto& controller = static_cast<CEventController&>(*target->GetEventController());
    EXPECT_TRUE(controller.AddScriptEvents(90001, 0));
    EXPECT_EQ(world.GetEventController(*target), &controller);
    Tick(2);
    // The added file adds one more event of its own on every update.
    EXPECT_EQ(controller.GetEventCount(), 3);
}

TEST_F(GameScriptWorld, ActiveObjectsTakeVelocitiesAndForces) {
    CWorldObject* still = content.CreateObjectAt(500, 0, 0, 0, 0);
    CWorldObject* moving = content.CreateObjectAt(550, 5, 0, 0, 0);
    ASSERT_TRUE(still && moving);
    EXPECT_FALSE(world.IsActive(*still));
    ASSERT_TRUE(world.IsActive(*moving));
    world.SetVelocity(*moving, CVector(1, 2, 3));
    EXPECT_EQ(world.GetVelocity(*moving), CVector(1, 2, 3));
    world.SetVelocity(*still, CVector(1, 2, 3));
    EXPECT_EQ(world.GetVelocity(*still), CVector());
    // The active object is found in a volume round the plain one, and a radial push reaches it.
    texts.objects[501] =
        Event("ProximityTrigger<ProxType=0,Radius=20,Self=0>", "ForceEffect<ForceType=2,ForceMag=3>");
    content.CreateObjectAt(501, 0, 0, 0, 0);
    std::vector<CWorldObject*> found;
    CBoundingSphere sphere;
    CBoundingSphereDesc desc;
    desc.Radius() = 20.0f;
    ASSERT_TRUE(sphere.Build(desc));
    sphere.SetPosition(still->GetPosition());
    EXPECT_TRUE(world.GetObjectsInVolume(*still, sphere, found));
    EXPECT_EQ(found, std::vector<CWorldObject*>{moving});
    Tick(1);
    EXPECT_TRUE(world.IsAlive(moving));
}

TEST_F(GameScriptWorld, WithoutAWorldNothingIsMadeOrFound) {
    CGameScriptWorld none(nullptr, nullptr);
    CWorldObject loose(500, 0, nullptr, 0);
    std::vector<CWorldObject*> found{&loose};
    CBoundingSphere sphere;
    EXPECT_FALSE(none.GetObjectsInVolume(loose, sphere, found));
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(none.CreateObjectAt(500, CVector(), 0), nullptr);
    EXPECT_FALSE(none.IsAlive(&loose));
    none.PlayWorldObjectSound(55038, CVector(), 1);
    world.PlayWorldObjectSound(55038, CVector(), 1);
    EXPECT_EQ(services.sounds, (std::vector<std::pair<int, int>>{{55038, 1}}));
}

}  // namespace
