// Which of the world's passes each world runs per tick, and in what order: the race world all
// four once its race has started, the editor's world every pass but the collisions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/WorldConstructMan.h"
#include "race/WorldRaceMan.h"
#include "world/WorldContent.h"
#include "world/WorldObject.h"
#include "world/WorldServices.h"

namespace {

using Log = std::vector<std::string>;

// Each pass appends its own word to the log held by reference, so the order of words is the order
// in which the world ran its passes.
struct PassObject : CWorldObject {
    PassObject(int id, Log& log) : CWorldObject(id, -1, nullptr, -1), log(log) {}
    void Update(uint32_t) override { log.push_back("update"); }
    void Integrate(uint32_t) override { log.push_back("integrate"); }
    void StepContactPoints(uint32_t) override { log.push_back("step"); }
    void FinishStep(uint32_t) override { log.push_back("finish"); }
    Log& log;
};

struct Services : CWorldServices {
    // Every id answers type 5, the one type SetUp registers, so the object it creates is a
    // PassObject.
    int GetObjectType(int) override { return 5; }
};

struct WorldPasses : ::testing::Test {
    Services services;
    CWorldContent world{services};
    Log log;
    void SetUp() override {
        world.CreateWorld();
        // The factory has to be in place before CreateObjectAt, which makes the object through its
        // type.
        world.Types().Register(5,
                               {[this](int id, int) { return std::make_unique<PassObject>(id, log); }, true});
        world.CreateObjectAt(1, 0, 0, 0, -1);
    }
};

TEST_F(WorldPasses, TheRaceWorldRunsThemOnceItsRaceHasStarted) {
    CWorldRaceMan race(world, nullptr);
    race.Tick(16);
    EXPECT_TRUE(log.empty());
    CRaceSetup setup{};
    race.StartRace(setup, false);
    race.Tick(16);
    EXPECT_EQ(log, (Log{"update", "step", "integrate", "finish"}));
    // Deactivate stops the passes again. The log is cleared first, or the four words of the
    // earlier tick would still be in it.
    race.Deactivate();
    log.clear();
    race.Tick(16);
    EXPECT_TRUE(log.empty());
}

TEST_F(WorldPasses, TheEditorWorldRunsThemWithoutCollisions) {
    CWorldConstructMan editor(world);
    editor.Tick(16);
    // The missing word is "integrate": that is the pass which handles collisions, and the other
    // three keep their order.
    EXPECT_EQ(log, (Log{"update", "step", "finish"}));
}

}  // namespace
