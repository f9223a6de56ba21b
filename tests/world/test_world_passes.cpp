// The world's per-frame passes, the terrain lift of a race, the spawning manager, and what a world
// object carries: children, highlights, animation, scripts and texture sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "WorldFixture.h"
#include "render/Animator.h"
#include "world/ObjectScripts.h"
#include "world/PickupObject.h"
#include "world/Placement.h"
#include "world/RaceHost.h"
#include "world/SpawningMan.h"
#include "world/TrackObject.h"
#include "world/WorldObject.h"

namespace {

using Log = std::vector<std::string>;

// An object that writes every pass that reaches it; the update of "maker" makes one more.
struct PassObject : CWorldObject {
    // The base gets only the id; its remaining arguments are -1 and null. The name tells objects
    // apart in the log, and the reference lets every object of a test write into one list, so the
    // order of entries is the order of calls.
    PassObject(int id, Log& log, std::string name)
        : CWorldObject(id, -1, nullptr, -1), log(log), name(name) {}
    // Logs before the base update and makes the new object after it, so the maker's entry stands
    // ahead of anything the new object writes.
    void Update(uint32_t dt) override {
        log.push_back("update " + name);
        CWorldObject::Update(dt);
        if (name == "maker" && !made) {
            // Set before the object is created, so a later update of the maker cannot make a
            // second one.
            made = true;
            GetWorld()->CreateObjectAt(60005, 0, 0, 0, -1);
        }
    }
    // This and the next two overrides only log and do not call the base, so the passes move
    // nothing and leave just the order in which they arrived.
    void Integrate(uint32_t) override { log.push_back("integrate " + name); }
    void StepContactPoints(uint32_t) override { log.push_back("step " + name); }
    void FinishStep(uint32_t) override { log.push_back("finish " + name); }
    Log& log;
    std::string name;
    bool made = false;
};

struct PassWorld : ::testing::Test {
    // Declared before the world, so it is destroyed after it; the world is built on it and asks it
    // for the type of each asset.
    TableWorldServices services;
    std::unique_ptr<CWorldContent> world;
    Log log;
    // Counts the type 4 objects made so far. The fixture is new for each test, so each test's
    // first type 4 object is the maker.
    int made = 0;
    void SetUp() override {
        services.objectTypes[60000] = 4;
        services.objectTypes[60005] = 5;
        world = std::make_unique<CWorldContent>(services);
        world->CreateWorld();
        // The post-increment names the first type 4 object "maker" and later ones "plain". No
        // flags are given here; type 5 below is registered with its first flag set, and its
        // objects are the ones that the step and finish passes reach.
        world->Types().Register(4, {[this](int id, int) {
                                    return std::make_unique<PassObject>(id, log,
                                                                        made++ == 0 ? "maker" : "plain");
                                }});
        world->Types().Register(
            5,
            {[this](int id, int) { return std::make_unique<PassObject>(id, log, "active"); }, true, false});
    }
};

// The maker adds a type 5 object while UpdateObjects is walking the list. The walk has to survive
// the list growing under it and still come to the new entry, which is why "update active" follows
// from one call.
TEST_F(PassWorld, PassesWalkTheirListsAndReachWhatAPassMade) {
    world->CreateObjectAt(60000, 0, 0, 0, -1);
    world->UpdateObjects(16);
    EXPECT_EQ(log, (Log{"update maker", "update active"}))
        << "made during the pass, reached by the same walk";
    // Drops the update entries so that the second expectation holds the three physics passes
    // alone.
    log.clear();
    world->StepActiveObjects(16);
    // CollideObjects is the pass that calls Integrate. It reaches the maker too, which the step
    // and finish passes leave out.
    world->CollideObjects(16);
    world->FinishActiveObjects(16);
    EXPECT_EQ(log, (Log{"step active", "integrate maker", "integrate active", "finish active"}))
        << "the steps cover the active objects only, the integration every object";
}

// Two neighbours at the end of the list are marked, so a removal that steps over the entry after
// an erased one would leave the third object behind.
TEST_F(PassWorld, DestroyedObjectsGoAtTheNextUpdate) {
    CWorldObject* a = world->CreateObjectAt(60000, 0, 0, 0, -1);
    CWorldObject* b = world->CreateObjectAt(60005, 0, 0, 0, -1);
    CWorldObject* c = world->CreateObjectAt(60005, 0, 0, 0, -1);
    b->SetDestroyed();
    c->SetDestroyed();
    world->CollideObjects(16);
    EXPECT_EQ(world->GetObjectList().size(), 3u) << "marked during a pass, still there";
    // Update sweeps out the marked objects but does not run the objects' own updates: the first
    // object is the maker, and its update would have added another and made the size 2.
    world->Update(16);
    ASSERT_EQ(world->GetObjectList().size(), 1u);
    EXPECT_EQ(world->GetObjectList()[0].get(), a);
    // The active list names the same objects as the main list, so it must lose them in the same
    // sweep or later passes would reach freed objects.
    EXPECT_TRUE(world->GetActiveObjectList().empty());
}

// A race host whose answers are plain fields, so a test can change them between two calls. All
// flags start false, which means no race unless a test asks for one.
struct TerrainHost : CRaceHost {
    bool active = false;
    bool paused = false;
    bool running = false;
    float ground = 5.0f;
    bool IsRaceActive() override { return active; }
    bool IsRaceRunning() override { return running; }
    bool IsPaused() override { return paused; }
    // The same height everywhere, and true for every point, so x and z have no part in the
    // expected values.
    bool GetTerrainHeightAt(float, float, float& h) override {
        h = ground;
        return true;
    }
};

// The race host is global, so the guard takes it away again even when a failed ASSERT leaves the
// test early. It sets null and does not put an earlier host back, so after a nested guard ends
// there is no host at all.
struct HostGuard {
    explicit HostGuard(CRaceHost* host) { SetRaceHost(host); }
    ~HostGuard() { SetRaceHost(nullptr); }
};

// The lift happens while the object is being made: the position is read straight after
// CreateObjectAt, with no update in between. With the ground at 5, a height of 0 becomes 5 and a
// height of 9 stays 9.
TEST_F(PassWorld, ARaceLiftsWhatMovesOntoTheTerrain) {
    TerrainHost host;
    HostGuard guard(&host);
    struct Case {
        bool race;
        int asset;
        float y, expected;
    } cases[] = {
        {true, 60005, 0.0f, 5.0f},   // below the terrain: lifted
        {true, 60005, 9.0f, 9.0f},   // above it: kept
        {true, 15201, 0.0f, 0.0f},   // a piece keeps its height
        {false, 60005, 0.0f, 0.0f},  // no race, no lift
    };
    for (const Case& c : cases) {
        // Must be set before the object is made, since that is when the race is asked for.
        host.active = c.race;
        CWorldObject* o = world->CreateObjectAt(c.asset, 10, c.y, 10, -1);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->GetPosition().y, c.expected) << c.asset << " " << c.y << " " << c.race;
    }
}

// Spawner pieces: 15241 is kind 0 (pickup asset 12048, type 1), 15245 the jam truck.
struct SpawnWorld : ::testing::Test {
    // Declared before the host and its guard, so at the end the guard clears the global host first
    // and the world is taken down with none set.
    WorldTest t;
    TerrainHost host;
    HostGuard guard{&host};
    // The kinds make the two pieces count as spawners, and type 14 makes asset 12048 come out as a
    // CPickupObject, which Pickups() looks for.
    void SetUp() override {
        t.services.kinds[15241] = 0;
        t.services.kinds[15245] = 0;
        t.services.objectTypes[12048] = 14;
    }
    CSpawningMan& Spawning() { return *t.world->GetSpawningMan(); }
    // Collected afresh from the object list on each call. Pickups that are marked destroyed but
    // not yet swept out are included, and the pointers are borrowed from the list, so they end
    // with the object.
    std::vector<CPickupObject*> Pickups() {
        std::vector<CPickupObject*> out;
        for (auto& o : t.world->GetObjectList())
            if (auto* p = dynamic_cast<CPickupObject*>(o.get())) out.push_back(p);
        return out;
    }
};

// Follows one spawner through its life: recorded when placed, idle off the route, spawning on it,
// held back by a pause and by the editor, and finally removed. No race is active in this test, so
// pickups do not depend on one, unlike the jam truck.
TEST_F(SpawnWorld, SpawnersOnTheRouteMakeAPickupEveryThreeSeconds) {
    EXPECT_EQ(CSpawningMan::GetSpawnerKind(16243), 1);
    EXPECT_EQ(CSpawningMan::GetSpawnerKind(15201), -1);
    // Placing the piece is enough to record its spawner, and the record keeps the piece's
    // rotation, here 1, for turning the pickup's offset later.
    CTrackObject* piece = PlaceLoadedPiece(*t.world, 15241, 2, 3, 1, 0.0f);
    ASSERT_NE(piece, nullptr);
    ASSERT_EQ(Spawning().GetRecords().size(), 1u);
    EXPECT_EQ(Spawning().GetRecords()[0].rotation, 1);

    // A new record has a full clock, so a spawner on the route would spawn at this first update.
    // Off the route it makes nothing and loses the full clock, which is why the whole delay has to
    // pass below.
    t.world->Update(1);
    EXPECT_TRUE(Pickups().empty()) << "off the route a spawner stays idle";
    piece->SetRouteMark(true);
    // Exactly 3000 ms is not enough; the single millisecond of the next update brings the pickup.
    t.world->Update(3000);
    EXPECT_TRUE(Pickups().empty()) << "the clock started again and must pass the delay";
    t.world->Update(1);
    ASSERT_EQ(Pickups().size(), 1u) << "the first spawn comes on the update after the delay";
    CPickupObject* p = Pickups()[0];
    EXPECT_EQ(p->GetType(), 1);
    EXPECT_EQ(p->GetOwner(), piece);
    EXPECT_EQ(p->GetLifetime(), 3000);
    // Beside the cell's centre, 8 units along +x turned a quarter turn.
    const CVector at = p->GetPosition();
    // The offset (8, 0) in x and z, turned once, becomes (0, -8): x stays at the centre of column
    // 2 and z lies 8 below the centre of row 3.
    EXPECT_NEAR(at.x, CWorldGrid::CellToWorldX(2), 1e-4);
    EXPECT_NEAR(at.z, CWorldGrid::CellToWorldZ(3) - 8.0f, 1e-4);
    EXPECT_FLOAT_EQ(at.y, 0.5f);

    host.paused = true;
    // Each of the two 5000 ms updates is longer than the delay, so a clock running on the route
    // would have spawned a second pickup if the pause or the game state did not hold it.
    t.world->Update(5000);
    host.paused = false;
    t.services.gameState = 3;
    t.world->Update(5000);
    EXPECT_EQ(Pickups().size(), 1u) << "neither a paused race nor the editor spawns";
    t.services.gameState = -1;

    // The spawner goes: its record with it, and its pickups at their next update.
    t.world->GetWorldGrid()->RemovePiece(2, 3);
    t.world->DestroyObject(piece);
    EXPECT_TRUE(Spawning().GetRecords().empty());
    // The pickup was not deleted with its spawner, so p may still be read here. It has lost its
    // owner pointer, which would otherwise dangle, and is only marked.
    EXPECT_EQ(p->GetOwner(), nullptr);
    EXPECT_TRUE(p->IsDestroyed());
}

// A spawner on raised ground puts its pickup half a unit above the cell's height, so the pickup
// is not buried in the raised ground.
TEST_F(SpawnWorld, APickupStandsHalfAUnitAboveItsSpawnersHeight) {
    // Column and height. Each case takes a column of its own, so the three pieces stand side by
    // side in row 3.
    const std::pair<int, float> cases[] = {{1, 0.0f}, {3, 8.0f}, {5, 24.0f}};
    for (const auto& [column, height] : cases) {
        SCOPED_TRACE(height);
        // The raised ground under the piece gives the cell its height, as a loaded track's does.
        ASSERT_TRUE(t.world->GetWorldGrid()->SetGround(nullptr, column, 3, height, false));
        CTrackObject* piece = PlaceLoadedPiece(*t.world, 15241, column, 3, 0, height);
        ASSERT_NE(piece, nullptr);
        // This update off the route uses up the full clock of the new record; from there 3000 ms
        // and one more bring the pickup, as in the test above.
        t.world->Update(1);
        piece->SetRouteMark(true);
        t.world->Update(3000);
        t.world->Update(1);
        const CPickupObject* made = nullptr;
        // Pieces of earlier cases are still on the route and spawn too, so the pickup is picked
        // out by its owner. For the last case the expected height is 24 + 0.5 = 24.5.
        for (CPickupObject* p : Pickups())
            if (p->GetOwner() == piece) made = p;
        ASSERT_NE(made, nullptr);
        EXPECT_FLOAT_EQ(made->GetPosition().y, height + 0.5f);
    }
}

TEST_F(SpawnWorld, TheSameSpawnerIsRecordedOnceAndAResetDropsEverything) {
    CTrackObject* piece = PlaceLoadedPiece(*t.world, 15241, 4, 4, 0, 0.0f);
    ASSERT_NE(piece, nullptr);
    // The piece was recorded when it was placed, so this is a second registration of the same
    // piece and must not add a record.
    Spawning().RegisterSpawner(*piece);
    EXPECT_EQ(Spawning().GetRecords().size(), 1u);
    piece->SetRouteMark(true);
    t.world->Update(3001);
    ASSERT_EQ(Pickups().size(), 1u);
    // The reset empties the records but only marks the pickups, so the one that is out can still
    // be found and read afterwards. Restart, tested next, deletes them instead.
    Spawning().ResetPickups();
    EXPECT_TRUE(Spawning().GetRecords().empty());
    EXPECT_TRUE(Pickups()[0]->IsDestroyed());
}

// A race restarted in place: the spawner stays, its pickup goes at once, and its clock is full
// again as at the race's start, so the next update spawns.
TEST_F(SpawnWorld, ARestartPutsTheSpawnersBackAsTheStartHadThem) {
    CTrackObject* piece = PlaceLoadedPiece(*t.world, 15241, 4, 4, 0, 0.0f);
    ASSERT_NE(piece, nullptr);
    piece->SetRouteMark(true);
    EXPECT_EQ(Spawning().GetRecords()[0].clock, CSpawningMan::kDelayMs) << "full at the start";
    t.world->Update(3001);
    ASSERT_EQ(Pickups().size(), 1u);
    // Leaves the clock part of the way through its delay, so that the full clock expected below
    // can only come from Restart.
    t.world->Update(1000);
    Spawning().Restart();
    EXPECT_TRUE(Pickups().empty()) << "the pickup out is deleted at once";
    ASSERT_EQ(Spawning().GetRecords().size(), 1u);
    EXPECT_EQ(Spawning().GetRecords()[0].clock, CSpawningMan::kDelayMs);
    // One millisecond is enough because the clock is full. The piece has kept its route mark, so
    // it needs no new one.
    t.world->Update(1);
    EXPECT_EQ(Pickups().size(), 1u);
}

// The pickup's own update looks for a car near it, asks whether the car may collect and what it
// holds, and then hands over its type and marks itself destroyed.
TEST_F(SpawnWorld, ACarTakesAPickupUnlessItHoldsThatTypeAlready) {
    struct Car : CWorldObject {
        using CWorldObject::CWorldObject;
        bool may = true;
        int held = -1;
        bool CanCollectPickup() const override { return may; }
        int GetHeldPickupType() const override { return held; }
        // Remembers the type, so the held value shows afterwards whether the pickup was handed
        // over.
        void CollectPickup(int type) override { held = type; }
    };
    t.services.objectTypes[60012] = 6;
    t.services.sphereRadius[60012] = 2.0f;
    t.world->Types().Register(
        6, {[](int id, int) { return std::make_unique<Car>(id, -1, nullptr, -1); }, true, true});
    struct Case {
        bool may;
        int held;
        bool taken;
    } cases[] = {{true, -1, true}, {true, 9, true}, {true, 1, false}, {false, -1, false}};
    for (const Case& c : cases) {
        CWorldObject* o = t.world->CreateObjectAt(12048, 0, 0, 0, 3000);
        auto* pickup = dynamic_cast<CPickupObject*>(o);
        ASSERT_NE(pickup, nullptr);
        // Made directly and not by a spawner, so the type has to be given by hand.
        pickup->SetType(1);
        auto* car = static_cast<Car*>(t.world->CreateObjectAt(60012, 3, 0, 0, -1));
        car->may = c.may;
        car->held = c.held;
        pickup->Update(16);
        // For the car already holding 1 the held value is 1 either way, so only this check tells a
        // refusal from a collection.
        EXPECT_EQ(pickup->IsDestroyed(), c.taken) << c.held;
        EXPECT_EQ(car->held, c.taken ? 1 : c.held);
        // Both go before the next case, so that its pickup meets its own car and no earlier one.
        t.world->DestroyObject(car);
        t.world->DestroyObject(pickup);
    }
}

// Two jam spawners are on the route with their delays passed. Without a race neither releases a
// truck; in a running race the first does, and that truck then holds the second back.
TEST_F(SpawnWorld, OneJamTruckAtATimeAndOnlyInARunningRace) {
    struct TruckHost : TerrainHost {
        CWorldContent* world = nullptr;
        int made = 0;
        CWorldObject* SpawnJamTruck(int, int slot) override {
            EXPECT_EQ(slot, 4);
            // Counted on every call, so a second request in the same update would show as 2.
            ++made;
            return world->CreateObjectAt(60022, 0, 0, 0, -1);
        }
    } trucks;
    // Replaces the fixture's host for the rest of the test. Declared after the trucks, it is
    // destroyed first, so the global pointer does not outlive the host it names.
    HostGuard g(&trucks);
    trucks.world = t.world.get();
    t.services.objectTypes[60022] = 22;
    t.world->Types().Register(
        22, {[](int id, int) { return std::make_unique<CWorldObject>(id, -1, nullptr, -1); }, true, false});
    CTrackObject* a = PlaceLoadedPiece(*t.world, 15245, 1, 1, 0, 0.0f);
    CTrackObject* b = PlaceLoadedPiece(*t.world, 15245, 5, 5, 0, 0.0f);
    ASSERT_TRUE(a && b);
    a->SetRouteMark(true);
    b->SetRouteMark(true);
    t.world->Update(3001);
    EXPECT_EQ(trucks.made, 0) << "no race";
    trucks.active = trucks.running = true;
    t.world->Update(3001);
    EXPECT_EQ(trucks.made, 1) << "the second spawner waits while the first truck exists";
    // Records stand in the order of placing, so the first belongs to piece a, which released the
    // truck.
    CWorldObject* truck = Spawning().GetRecords()[0].jamTruck;
    ASSERT_NE(truck, nullptr);
    EXPECT_TRUE(truck->IsCar());
    t.world->DestroyObject(truck);
    // The record holds a plain pointer to the truck. Destroying the truck must clear it, or the
    // manager would go on reading a deleted object.
    EXPECT_EQ(Spawning().GetRecords()[0].jamTruck, nullptr);
}

// A truck already out, whatever slot its driver holds (one outside the truck slots 4 to 8, or
// none), keeps every spawner from releasing another; with none out a spawner releases one.
TEST_F(SpawnWorld, ATruckAlreadyOutStopsTheSpawningWhateverItsSlot) {
    struct SlotTruck : CWorldObject {
        int slot = -1;
        explicit SlotTruck(int id) : CWorldObject(id, -1, nullptr, -1) {}
        int GetDriverSlot() const override { return slot; }
    };
    struct TruckHost : TerrainHost {
        int made = 0;
        CWorldObject* SpawnJamTruck(int, int) override {
            ++made;
            // Only counts the request and makes no truck, so the one truck in the world is the one
            // the test put there.
            return nullptr;
        }
    } trucks;
    trucks.active = trucks.running = true;
    HostGuard g(&trucks);
    t.services.objectTypes[60022] = 22;
    t.world->Types().Register(22, {[](int id, int) { return std::make_unique<SlotTruck>(id); }, true, false});
    CTrackObject* piece = PlaceLoadedPiece(*t.world, 15245, 1, 1, 0, 0.0f);
    ASSERT_NE(piece, nullptr);
    piece->SetRouteMark(true);
    // Both ends of the truck slots, 4 and 8, then the numbers just outside them, 3 and 9, and -1
    // for no driver.
    for (int slot : {4, 8, 3, 9, -1}) {
        SCOPED_TRACE(slot);
        auto* out = dynamic_cast<SlotTruck*>(t.world->CreateObjectAt(60022, 0, 0, 0, -1));
        ASSERT_NE(out, nullptr);
        out->slot = slot;
        // Set back after the truck is in place, so each case counts only what its own update asks
        // for.
        trucks.made = 0;
        t.world->Update(3001);
        EXPECT_EQ(trucks.made, 0);
        t.world->DestroyObject(out);
    }
    // The same spawner and the same wait with no truck out. It shows that the zeros above came
    // from the truck and not from an idle spawner.
    t.world->Update(3001);
    EXPECT_EQ(trucks.made, 1) << "none out";
}

// A load test for the records and the object list: 200 spawners of six assets run for 8 rounds of
// 1500 ms, 12 seconds in all.
TEST_F(SpawnWorld, TwoHundredSpawnersKeepOneRecordEachAndAtMostTwoPickupsEach) {
    WorldTest big(1);  // 16 x 16
    const int spawners[6] = {15240, 15241, 15242, 15243, 15244, 15247};
    for (int id : spawners) big.services.kinds[id] = 0;
    // The assets the six spawners may make. Each needs type 14 to come out as a pickup that the
    // count below can see.
    for (int id : {12048, 12028, 12098, 12038, 12078, 12018}) big.services.objectTypes[id] = 14;
    std::vector<CTrackObject*> pieces;
    for (int i = 0; i < 200; ++i) {
        // Fills the grid row by row: 12 full rows of 16 make 192, and 8 more stand in the next
        // row. The last, i = 199, is at column 7, row 12, with rotation 3.
        CTrackObject* piece = PlaceLoadedPiece(*big.world, spawners[i % 6], i % 16, i / 16, i % 4, 0.0f);
        ASSERT_NE(piece, nullptr) << i;
        piece->SetRouteMark(true);
        pieces.push_back(piece);
    }
    CSpawningMan& spawning = *big.world->GetSpawningMan();
    // Every piece is registered a second time; the count must stay at 200.
    for (CTrackObject* piece : pieces) spawning.RegisterSpawner(*piece);
    EXPECT_EQ(spawning.GetRecords().size(), 200u);
    std::size_t most = 0;
    for (int round = 0; round < 8; ++round) {
        // Update runs the spawners and UpdateObjects runs the pickups' own updates, where their
        // lifetimes pass. Without the second call old pickups would pile up beyond the limit.
        big.world->Update(1500);
        big.world->UpdateObjects(1500);
        std::size_t pickups = 0;
        for (auto& o : big.world->GetObjectList()) pickups += dynamic_cast<CPickupObject*>(o.get()) ? 1 : 0;
        // Keeps the highest count over all rounds, because the number of pickups rises and falls.
        // The bounds are one and two for each of the 200 spawners.
        most = std::max(most, pickups);
    }
    EXPECT_GE(most, 200u);
    EXPECT_LE(most, 400u);
    EXPECT_EQ(spawning.GetRecords().size(), 200u);
}

// What a world object carries.

struct CountingScripts : CObjectScripts {
    // Points into the script host, so the host has to outlive every object that carries these
    // scripts.
    int* updates;
    explicit CountingScripts(int* u) : updates(u) {}
    bool Attach(CWorldObject&) override { return true; }
    // Adds the time and not the number of calls, so the total shows both who was updated and with
    // what step.
    void Update(unsigned dt) override { *updates += int(dt); }
};

struct CountingScriptHost : CScriptHost {
    int updates = 0;
    std::unique_ptr<CObjectScripts> CreateEventController() override {
        // All controllers share the host's one counter, so a parent and its children add up in it.
        return std::make_unique<CountingScripts>(&updates);
    }
};

TEST(WorldObjectParts, ChildrenScriptsAndAnimation) {
    CountingScriptHost scripts;
    SetScriptHost(&scripts);
    {
        WorldTest t;
        t.services.objectTypes[60000] = 4;
        // Written in lower case on purpose: the animation is still found, with id 0.
        t.services.strings[{60000, 63}] = "(anim_id=0,start=0,end=30,length=30,num_loops=-1)";
        t.services.strings[{60001, 63}] = "(nothing usable)";
        CWorldObject* o = t.world->CreateObjectAt(60000, 0, 0, 0, -1);
        ASSERT_NE(o, nullptr);
        ASSERT_NE(o->GetEventController(), nullptr);
        EXPECT_EQ(o->GetCurrentAnimId(), 0) << "the description is read in upper case";

        EXPECT_TRUE(o->AddChild(60001, 7));
        EXPECT_FALSE(o->AddChild(60000, 7)) << "the key is taken";
        CWorldObject* child = o->FindChild(7);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->GetParent(), o);
        EXPECT_EQ(child->GetCurrentAnimId(), -1) << "a description without a track makes no animator";
        EXPECT_EQ(child->GetAnimFrame(), -1.0f);
        EXPECT_EQ(o->FindChild(8), nullptr);

        o->Update(40);
        // One update of 40 ms reaches the parent's scripts and the child's, 40 + 40 = 80. The
        // child is updated through its parent and needs no call of its own.
        EXPECT_EQ(scripts.updates, 80) << "the object's scripts, then its child's";
        o->Release();
        EXPECT_EQ(o->GetEventController(), nullptr);
    }
    SetScriptHost(nullptr);
}

// A restart in place: the events added to an object since it was made go and its own script is
// attached again; what it remembers of collisions and a collision delay go too.
TEST(WorldObjectParts, ARestartStartsTheScriptsAgainAndForgetsTheCollisions) {
    struct RestartingScripts : CObjectScripts {
        int attached = 0, cleared = 0;
        // The comma counts the call first and then returns true, so the attachment succeeds.
        bool Attach(CWorldObject&) override { return ++attached, true; }
        void Clear() override { ++cleared; }
    };
    struct Host : CScriptHost {
        RestartingScripts* made = nullptr;
        std::unique_ptr<CObjectScripts> CreateEventController() override {
            auto scripts = std::make_unique<RestartingScripts>();
            // A borrowed pointer to the last controller made. The object owns the controller, so
            // it may be read only while the object lives.
            made = scripts.get();
            return scripts;
        }
    } host;
    SetScriptHost(&host);
    {
        WorldTest t;
        t.services.objectTypes[60000] = 4;
        CWorldObject* o = t.world->CreateObjectAt(60000, 0, 0, 0, -1);
        ASSERT_NE(host.made, nullptr);
        // Gives the object a collision and a delay first, so that the restart has something to
        // forget.
        o->RecordCollision(CVector(1, 0, 0), 1.0f, CWorldObject::kCollisionWall, nullptr);
        o->SetCollisionDelay(3000);
        o->RestartAt(CVector(5, 0, 6), CVector(1, 0, 0));
        EXPECT_EQ(host.made->cleared, 1);
        // Attached once when the object was made and once more by the restart, with one Clear
        // between; the controller itself is kept and not made anew.
        EXPECT_EQ(host.made->attached, 2);
        EXPECT_EQ(o->GetCollisionRecorder()->Current().GetCount(), 0u);
        EXPECT_FALSE(o->IsCollisionDelayed());
        EXPECT_EQ(o->GetPosition(), CVector(5, 0, 6));
        EXPECT_EQ(o->GetForward(), CVector(1, 0, 0));
    }
    SetScriptHost(nullptr);
}

// A made object stands where its mesh's own frame stands and takes that frame's axes; a child's
// are those of its frame under the parent's mesh.
TEST(WorldObjectParts, AnObjectTakesItsPlaceAndAxesFromItsMeshFrame) {
    WorldTest t;
    t.services.objectTypes[60000] = 4;
    // Leads from the child's asset to mesh 501, whose frame on the next line is its place, forward
    // and up. The two axes are of length 1 and at right angles, since 0.64 + 0.36 = 1.
    t.services.ints[{60001, 50, 0}] = 501;
    t.services.meshFrames[501] = {CVector(3, 4, 5), CVector(1, 0, 0), CVector(0, 0.8f, 0.6f)};
    CWorldObject* o = t.world->CreateObjectAt(60000, 10, 0, 0, -1);
    ASSERT_TRUE(o->AddChild(60001, 7));
    const CWorldObject* child = o->FindChild(7);
    struct Case {
        const char* what;
        CVector got, want;
    } cases[] = {{"place", child->GetPosition(), CVector(3, 4, 5)},
                 {"forward", child->GetForward(), CVector(1, 0, 0)},
                 {"up", child->GetUp(), CVector(0, 0.8f, 0.6f)}};
    for (const Case& c : cases) {
        EXPECT_NEAR(c.got.x, c.want.x, 1e-5f) << c.what;
        EXPECT_NEAR(c.got.y, c.want.y, 1e-5f) << c.what;
        EXPECT_NEAR(c.got.z, c.want.z, 1e-5f) << c.what;
    }
}

// The pulse timer counts down: 2000 - 500 = 1500, and 1500 - 1600 falls below 0. It then starts at
// the full 2000; the 100 left over are not taken off.
TEST(WorldObjectParts, HighlightPulsesBetweenHalfAndFull) {
    WorldTest t;
    t.services.objectTypes[60000] = 4;
    CWorldObject* o = t.world->CreateObjectAt(60000, 0, 0, 0, -1);
    EXPECT_EQ(o->GetHighlight(), CWorldObject::kHighlightOff);
    o->SetHighlight(CWorldObject::kHighlightPulseB);
    EXPECT_EQ(o->GetHighlightTimer(), 2000);
    o->Update(500);
    EXPECT_EQ(o->GetHighlightTimer(), 1500);
    o->SetHighlight(CWorldObject::kHighlightPulseB);
    EXPECT_EQ(o->GetHighlightTimer(), 1500) << "the same mode again does not restart the pulse";
    o->Update(1600);
    EXPECT_EQ(o->GetHighlightTimer(), 2000) << "below 0 it starts again";
    o->SetHighlight(CWorldObject::kHighlightSteady);
    EXPECT_EQ(o->GetHighlightTimer(), -1);
    o->Update(500);
    EXPECT_EQ(o->GetHighlightTimer(), -1) << "a steady tint does not pulse";
}

TEST(WorldObjectParts, TextureSetsPairTheCommonEntries) {
    WorldTest t;
    t.services.objectTypes[60000] = 4;
    CWorldObject* o = t.world->CreateObjectAt(60000, 0, 0, 0, -1);
    EXPECT_EQ(o->GetTextureSet(), -1) << "as loaded";
    // Three entries on one side and two on the other, so two pairs can be formed and the third
    // entry has no partner.
    for (int i = 0; i < 3; ++i) t.services.ints[{60000, 150, i}] = 100 + i;
    for (int i = 0; i < 2; ++i) t.services.ints[{60000, 152, i}] = 200 + i;
    // No textures can be had here: every pair fails, the set changes all the same.
    EXPECT_FALSE(o->SetTextureSet(1, 60000));
    EXPECT_EQ(o->GetTextureSet(), 1);
    // This set has no entries here, so there is no pair that could fail and the call succeeds.
    EXPECT_TRUE(o->SetTextureSet(4, 60000)) << "an empty set replaces nothing";
}

// Track pieces: lights and the ambient sound.

struct PieceWorld : ::testing::Test {
    WorldTest t;
    TerrainHost host;
    HostGuard guard{&host};
    // Two lights on every piece used here: radius 4 at (3, 4, 0) and radius 0 (skipped).
    void AddLights(int id) {
        // The first light's offset (3, 4, 0) has length 5, which enters the reach, and its colour
        // (255, 0, 51) becomes 1, 0 and 0.2 when divided by 255.
        t.services.floats[{id, 355, 0}] = 4.0f;
        t.services.vectors[{id, 353, 0}] = {3, 4, 0};
        t.services.vectors[{id, 354, 0}] = {255, 0, 51};
        t.services.floats[{id, 355, 1}] = 0.0f;
        t.services.vectors[{id, 353, 1}] = {0, 0, 0};
        t.services.vectors[{id, 354, 1}] = {255, 255, 255};
    }
};

TEST_F(PieceWorld, LightsShineInARaceOrOnTheLampPiecesOnly) {
    AddLights(15201);
    AddLights(15272);
    t.services.kinds[15272] = 0;
    CTrackObject* plain = PlaceLoadedPiece(*t.world, 15201, 1, 1, 0, 0.0f);
    CTrackObject* lamp = PlaceLoadedPiece(*t.world, 15272, 3, 1, 0, 0.0f);
    ASSERT_TRUE(plain && lamp);
    EXPECT_EQ(plain->GetLightHandle(0), -1) << "no race: the editor shows the lamp pieces' lights only";
    ASSERT_NE(lamp->GetLightHandle(0), -1);
    EXPECT_EQ(lamp->GetLightHandle(1), -1) << "a light of no range is skipped";
    // The reach is the light's distance from the piece plus its range: 5 + 10 = 15. The skipped
    // light adds nothing.
    EXPECT_FLOAT_EQ(lamp->GetLightReach(), 5.0f + 10.0f);
    const pf::Light& l = t.services.lights.at(lamp->GetLightHandle(0));
    EXPECT_FLOAT_EQ(l.range, 10.0f);
    EXPECT_FLOAT_EQ(l.diffuse.r, 1.0f);
    EXPECT_FLOAT_EQ(l.diffuse.b, 0.2f);
    EXPECT_FLOAT_EQ(l.attenuation0, 1.0f);

    host.active = true;
    // The piece was placed while no race was on, so it has to make its lights again now that the
    // host's answer has changed.
    plain->CreateLights();
    EXPECT_NE(plain->GetLightHandle(0), -1);
    const std::size_t lit = t.services.lights.size();
    plain->CreateLights();
    EXPECT_EQ(t.services.lights.size(), lit) << "made again, the old light goes first";

    t.world->GetWorldGrid()->RemovePiece(1, 1);
    t.world->DestroyObject(plain);
    // The count falls by one and not two, since the second light of the piece was never made.
    EXPECT_EQ(t.services.lights.size(), lit - 1) << "a piece takes its lights with it";
}

// Eight pieces stand in one row and the centre is that of column 3. A radius of 20 reaches columns
// 2 to 4 and one of 50 reaches 1 to 5; a radius of 0 lights nothing, not even the centre's own
// cell.
TEST_F(PieceWorld, RelightingReachesTheCellsWithinTheRadius) {
    for (int x = 0; x < 8; ++x) ASSERT_NE(PlaceLoadedPiece(*t.world, 15201, x, 2, 0, 0.0f), nullptr);
    const CVector centre(CWorldGrid::CellToWorldX(3), 0, CWorldGrid::CellToWorldZ(2));
    struct Case {
        float radius;
        bool loading;
        int lit;
    } cases[] = {{0.0f, false, 0}, {10.0f, false, 1}, {20.0f, false, 3}, {50.0f, false, 5}, {50.0f, true, 0}};
    for (const Case& c : cases) {
        // Set to zero for each case, after the placing, so that only the call below is counted.
        t.services.meshesLit = 0;
        // While a track is loading the call lights nothing. The flag goes back straight afterwards
        // so that it does not leak into the next case.
        t.world->SetTrackLoading(c.loading);
        t.world->RelightObjectsNear(centre, c.radius);
        t.world->SetTrackLoading(false);
        EXPECT_EQ(t.services.meshesLit, c.lit) << c.radius << " " << c.loading;
    }
}

// Two things are needed for the sound: a car, and a small enough distance. An object 10 away that
// is no car starts nothing, nor does a car 100 away; the same car at 89 does.
TEST_F(PieceWorld, AmbientSoundPlaysForACarWithinHearing) {
    t.services.ints[{15201, 386, 0}] = 55001;
    t.services.objectTypes[60012] = 6;
    struct Car : CWorldObject {
        using CWorldObject::CWorldObject;
        int GetDriverSlot() const override { return 0; }
    };
    t.world->Types().Register(
        6, {[](int id, int) { return std::make_unique<Car>(id, -1, nullptr, -1); }, true, true});
    t.services.objectTypes[60005] = 5;
    t.world->Types().Register(
        5, {[](int id, int) { return std::make_unique<CWorldObject>(id, -1, nullptr, -1); }, true, false});

    CTrackObject* piece = PlaceLoadedPiece(*t.world, 15201, 1, 1, 0, 0.0f);
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->GetAmbientSoundId(), 55001);
    const CVector at = piece->GetPosition();
    t.world->CreateObjectAt(60005, at.x + 10, 0, at.z, -1);  // moving, but no car
    CWorldObject* car = t.world->CreateObjectAt(60012, at.x + 100, 0, at.z, -1);
    piece->Update(16);
    EXPECT_TRUE(t.services.sounds.empty());
    car->SetPositionXYZ(at.x + 89, 0, at.z);
    piece->Update(16);
    // The first update left the list empty, so this one entry comes from the car's move.
    ASSERT_EQ(t.services.sounds.size(), 1u);
    EXPECT_EQ(t.services.sounds[0], std::make_pair(55001, 0));
}

}  // namespace
