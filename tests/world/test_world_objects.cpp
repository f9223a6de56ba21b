// World objects, their collision records and the world content that makes and owns them.
#include <gtest/gtest.h>

#include <vector>

#include "WorldFixture.h"
#include "world/CollisionRecorder.h"
#include "world/Placement.h"
#include "world/TrackObject.h"
#include "world/WorldGrid.h"
#include "world/WorldObject.h"

namespace {

TEST(WorldObject, LegacyIdsLifetimeAndDelay) {
    EXPECT_EQ(CWorldObject(3172, -1, nullptr, -1).GetAssetId(), 15295);
    EXPECT_EQ(CWorldObject(15295, -1, nullptr, -1).GetAssetId(), 15295);
    EXPECT_EQ(CWorldObject(1109, -1, nullptr, -1).GetAssetId(), 17292);

    struct Case {
        int32_t lifetime;
        uint32_t steps[3];
        bool destroyed;
    } cases[] = {{0, {5000, 5000, 5000}, false},
                 {-1, {5000, 0, 0}, false},
                 {1000, {500, 500, 0}, false},
                 {1000, {500, 500, 1}, true}};
    for (const Case& c : cases) {
        CWorldObject o(60000, c.lifetime, nullptr, -1);
        o.Create();
        for (uint32_t dt : c.steps) o.Update(dt);
        EXPECT_EQ(o.IsDestroyed(), c.destroyed) << c.lifetime;
    }

    CWorldObject o(60000, -1, nullptr, -1);
    o.Create();
    o.SetCollisionDelay(300);
    o.Update(100);
    EXPECT_EQ(o.GetCollisionDelay(), 200u);
    o.Update(100);
    EXPECT_EQ(o.GetCollisionDelay(), 100u);
    o.Update(100);
    EXPECT_EQ(o.GetCollisionDelay(), 0u) << "nothing moving overlaps it";
}

TEST(WorldObject, OrientationAndCollisions) {
    CWorldObject o(60000, -1, nullptr, -1);
    EXPECT_EQ(o.GetCollisionKind(), -1);
    o.Create();
    EXPECT_EQ(o.GetCollisionKind(), 1);
    o.SetOrientation(CVector(0, 1, 0), CVector(0, 1, 0));
    EXPECT_EQ(o.GetUp(), CVector(0, 0, 1));
    o.SetOrientation(CVector(1, 0, 0), CVector(0, 0, 1));
    EXPECT_EQ(o.GetUp(), CVector(0, 0, 1)) << "already perpendicular";
    o.SetOrientation(CVector(2, 0, 0), CVector(1, 0, 0));
    EXPECT_FALSE(o.GetUp().IsZero()) << "an up along the forward axis still gives an up";
    EXPECT_EQ(o.GetUp().Dot(o.GetForward()), 0.0f);

    o.OnCollision(CVector(), CWorldObject::kCollisionPiece, nullptr);
    o.OnCollision(CVector(0, 0, -3), CWorldObject::kCollisionActive, &o);
    SCollisionEntry e;
    ASSERT_TRUE(o.GetCollisionRecorder()->Current().GetEntry(0, e));
    EXPECT_EQ(e.direction, CVector(0, 1, 0));
    EXPECT_EQ(e.magnitude, 0.0f);
    ASSERT_TRUE(o.GetCollisionRecorder()->Current().GetEntry(1, e));
    EXPECT_EQ(e.direction, CVector(0, 0, -1));
    EXPECT_EQ(e.magnitude, 3.0f);
    EXPECT_EQ(e.other, &o);
    o.Release();
    EXPECT_EQ(o.GetCollisionKind(), -1);
}

TEST(CollisionRecorder, LogsPersistenceAndFrequency) {
    CWorldObject wall(60000, -1, nullptr, -1), gone(60000, -1, nullptr, -1);
    gone.SetDestroyed();
    CCollisionRecorder r;
    r.Reset();
    r.EnableFrequency(true);
    for (int i = 0; i < 7; ++i)
        r.AddCollision(CVector(0, 1, 0), 1.0f, i == 4 ? 9 : 1, i == 0 ? &gone : &wall);
    EXPECT_EQ(r.Current().GetCount(), 7u);
    SCollisionEntry e;
    EXPECT_TRUE(r.FindCurrentByKind(9, e));
    EXPECT_FALSE(r.Current().GetEntry(5, e));
    ASSERT_TRUE(r.Current().GetEntry(0, e));
    EXPECT_EQ(e.other, nullptr) << "a destroyed party is never kept";
    EXPECT_EQ(r.Current().GetKindAt(6), -1);

    // The same wall in three steps in a row: persistence 2 after the third.
    CCollisionRecorder s;
    s.Reset();
    for (int step = 0; step < 3; ++step) {
        s.AddCollision(CVector(1, 0, 0), 1.0f, CWorldObject::kCollisionWall, &wall);
        s.EndStep();
    }
    uint32_t persistence = 99;
    ASSERT_TRUE(s.FindPreviousByKind(CWorldObject::kCollisionWall, e, persistence));
    EXPECT_EQ(persistence, 2u);
    // It counts the time the collision has lasted, in updates of 33 ms: 132 ms against a wall
    // is four of them at any frame time (by updates, 4 ms frames stopped a car on a wall it
    // brushed for 16 ms).
    struct Lasting {
        uint32_t dtMs;
        int steps;
        uint32_t persistence;
    } lasting[] = {{33, 5, 4}, {4, 34, 4}, {4, 33, 3}, {10, 15, 4}, {50, 3, 3}, {50, 2, 1}};
    for (const Lasting& l : lasting) {
        CCollisionRecorder t;
        t.Reset();
        for (int step = 0; step < l.steps; ++step) {
            t.AddCollision(CVector(1, 0, 0), 1.0f, CWorldObject::kCollisionWall, &wall);
            t.EndStep(l.dtMs);
        }
        ASSERT_TRUE(t.FindPreviousByKind(CWorldObject::kCollisionWall, e, persistence));
        EXPECT_EQ(persistence, l.persistence) << l.steps << " steps of " << l.dtMs << " ms";
        ASSERT_TRUE(t.GetMaxPersistence(CWorldObject::kCollisionWall, persistence));
        EXPECT_EQ(persistence, l.persistence);
    }

    struct Near {
        float d;
        bool same;
    } nears[] = {{0.03f, true}, {0.04f, false}};
    for (Near n : nears) {
        SCollisionEntry a{CVector(0, 0, 0), 1, 1, &wall}, b{CVector(n.d, n.d, n.d), 1, 1, &wall};
        EXPECT_EQ(CCollisionLog::IsSameCollision(a, b), n.same) << n.d;
    }

    CCollisionRecorder f;
    f.Reset();
    EXPECT_EQ(f.GetCollisionFrequency(), 0.0f) << "disabled";
    f.EnableFrequency(true);
    for (int step = 0; step < 20; ++step) {
        if (step < 11) f.AddCollision(CVector(0, 1, 0), 1.0f, CWorldObject::kCollisionWall, nullptr);
        f.EndStep();
    }
    EXPECT_FLOAT_EQ(f.GetCollisionFrequency(), 0.55f);
    f.ClearFrequency();
    EXPECT_EQ(f.GetCollisionFrequency(), 0.0f);
    // The log spans 20 updates of 33 ms at any frame time, an update's time shared between the
    // slots it reaches into.
    struct Span {
        uint32_t dtMs;
        int hitSteps, freeSteps;
        float frequency;
    } spans[] = {
        {33, 11, 9, 0.55f},
        {4, 99, 81, 0.55f},                 // 11 slots with collisions, then 9 without
        {4, 27, 0, 0.15f},                  // 108 ms leaning on another: three slots, not more than half
        {50, 10, 10, 170.0f / 660.0f},      // 500 ms with, then 500 without: 170 ms of the last 660
        {16, 2, 2, 32.0f / 33.0f / 20.0f},  // 32 ms with, then 32 without: one slot, 32 ms of 33
    };
    for (const Span& span : spans) {
        CCollisionRecorder g;
        g.Reset();
        g.EnableFrequency(true);
        for (int step = 0; step < span.hitSteps + span.freeSteps; ++step) {
            if (step < span.hitSteps)
                g.AddCollision(CVector(0, 1, 0), 1.0f, CWorldObject::kCollisionWall, nullptr);
            g.EndStep(span.dtMs);
        }
        EXPECT_NEAR(g.GetCollisionFrequency(), span.frequency, 1e-4f) << span.dtMs << " ms";
    }
    // Leaning on a wall for good, a car passes the frequency at which it is put back (above 0.5,
    // eleven slots of 33 ms) after 363 ms at any update length (slots that dropped what an update
    // brought past their end took 528 ms at 16 ms updates, 704 ms at 32).
    for (uint32_t dtMs : {33u, 32u, 16u, 6u, 4u, 50u}) {
        CCollisionRecorder g;
        g.Reset();
        g.EnableFrequency(true);
        uint32_t ms = 0;
        for (; ms < 2000 && g.GetCollisionFrequency() <= 0.5f; ms += dtMs) {
            g.AddCollision(CVector(0, 1, 0), 1.0f, CWorldObject::kCollisionWall, nullptr);
            g.EndStep(dtMs);
        }
        EXPECT_GE(ms, 363u) << dtMs << " ms";
        EXPECT_LT(ms, 363u + dtMs) << dtMs << " ms";
    }
}

TEST(CollisionRecorder, AHitWithAnotherObjectIsHeldToForAReferenceUpdate) {
    // The updates after a step that met another moving object, each with the share of it that
    // lies within 33 ms of that step's end: a rule that holds for the update after a hit at
    // 33 ms (the tyres' grip does not pull a car back into the other) holds for as long at any
    // update length. A wall is not another moving object.
    CWorldObject other(60000, -1, nullptr, -1);
    struct Case {
        uint32_t dtMs;
        std::vector<float> shares;
    } cases[] = {
        {33, {1.0f}},
        {8, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f / 8.0f}},
        {10, {1.0f, 1.0f, 1.0f, 3.0f / 10.0f}},
        {16, {1.0f, 1.0f, 1.0f / 16.0f}},
        {50, {33.0f / 50.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dtMs);
        CCollisionRecorder r;
        r.Reset();
        SCollisionEntry e;
        float share = 0.0f;
        r.AddCollision(CVector(1, 0, 0), 1.0f, CWorldObject::kCollisionWall, nullptr);
        r.EndStep(c.dtMs);
        EXPECT_FALSE(r.FindRecentActiveHit(c.dtMs, e, share)) << "a wall";
        r.AddCollision(CVector(0, 0, 1), 1.0f, CWorldObject::kCollisionActive, &other);
        r.EndStep(c.dtMs);
        for (float expected : c.shares) {
            ASSERT_TRUE(r.FindRecentActiveHit(c.dtMs, e, share));
            EXPECT_FLOAT_EQ(share, expected);
            EXPECT_EQ(e.other, &other);
            EXPECT_FLOAT_EQ(e.direction.z, 1.0f);
            r.EndStep(c.dtMs);
        }
        EXPECT_FALSE(r.FindRecentActiveHit(c.dtMs, e, share));
        // A hit met again starts the time afresh; an object deleted is no longer named.
        r.AddCollision(CVector(0, 0, 1), 1.0f, CWorldObject::kCollisionActive, &other);
        r.EndStep(c.dtMs);
        r.Forget(&other);
        ASSERT_TRUE(r.FindRecentActiveHit(c.dtMs, e, share));
        EXPECT_FLOAT_EQ(share, c.shares.front());
        EXPECT_EQ(e.other, nullptr);
    }
}

TEST(WorldContent, FactoryListsAndRemoval) {
    WorldTest t;
    EXPECT_EQ(t.world->CreateObjectAt(60001, 0, 0, 0, -1), nullptr) << "type 8 makes nothing";
    EXPECT_EQ(t.world->CreateObjectAt(12345, 0, 0, 0, -1), nullptr);
    EXPECT_TRUE(t.world->GetObjectList().empty());

    CWorldObject* plain = t.world->CreateObjectAt(60000, 1, 2, 3, -1);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetPosition(), CVector(1, 2, 3));
    EXPECT_NE(dynamic_cast<CTrackObject*>(t.world->CreateObjectAt(15201, 0, 0, 0, -1)), nullptr);

    EXPECT_EQ(t.world->GetCar(5), nullptr);

    // A deleted object is named by no collision log afterwards.
    CWorldObject* other = t.world->CreateObjectAt(60000, 0, 0, 0, -1);
    other->OnCollision(CVector(1, 0, 0), CWorldObject::kCollisionActive, plain);
    plain->SetDestroyed();
    t.world->Update(16);
    EXPECT_EQ(t.world->GetObjectList().size(), 2u);
    SCollisionEntry e;
    ASSERT_TRUE(other->GetCollisionRecorder()->Current().GetEntry(0, e));
    EXPECT_EQ(e.other, nullptr);
}

TEST(WorldContent, CarsTakeTheLowestFreeSlot) {
    struct CarServices : TableWorldServices {
        int GetObjectType(int id) override { return id == 60012 ? 6 : TableWorldServices::GetObjectType(id); }
    } services;
    CWorldContent world(services);
    world.CreateWorld();
    world.Types().Register(
        6, {[](int id, int) { return std::make_unique<CWorldObject>(id, -1, nullptr, -1); }, true, true});
    CWorldObject* cars[6];
    for (CWorldObject*& c : cars) c = world.CreateObjectAt(60012, 0, 0, 0, -1);
    for (uint8_t slot = 0; slot < 5; ++slot) EXPECT_EQ(world.GetCar(slot), cars[slot]);
    EXPECT_NE(cars[5], nullptr) << "a sixth car is made without a slot";
    EXPECT_EQ(world.GetActiveObjectList().size(), 6u);
    world.DestroyObject(cars[2]);
    EXPECT_EQ(world.GetCar(2), nullptr);
    EXPECT_EQ(world.GetActiveObjectList().size(), 5u);
    CWorldObject* next = world.CreateObjectAt(60012, 0, 0, 0, -1);
    EXPECT_EQ(world.GetCar(2), next);
}

}  // namespace

namespace {

// Active objects (type 5 here) of asset 60005 with spheres of radius 4; pieces with radius 10 and 20.
struct CollisionWorld : ::testing::Test {
    struct Services : TableWorldServices {
        int GetObjectType(int id) override { return id == 60005 ? 5 : TableWorldServices::GetObjectType(id); }
    } services;
    std::unique_ptr<CWorldContent> world;
    void SetUp() override {
        services.sphereRadius[60005] = 4.0f;
        services.sphereRadius[15201] = 10.0f;
        services.sphereRadius[15203] = 20.0f;
        world = std::make_unique<CWorldContent>(services);
        world->CreateWorld();
        world->Types().Register(
            5,
            {[](int id, int) { return std::make_unique<CWorldObject>(id, -1, nullptr, -1); }, true, false});
    }
    static SCollisionEntry Entry(CWorldObject* o, uint32_t i) {
        SCollisionEntry e;
        EXPECT_TRUE(o->GetCollisionRecorder()->Current().GetEntry(i, e));
        return e;
    }
};

TEST_F(CollisionWorld, PairsGetOppositeDirectionsAndDelaysKeepObjectsOut) {
    CWorldObject* a = world->CreateObjectAt(60005, 0, 0, 0, -1);
    CWorldObject* b = world->CreateObjectAt(60005, 3, 0, 0, -1);
    CWorldObject* far = world->CreateObjectAt(60005, 100, 0, 0, -1);
    ASSERT_EQ(world->GetActiveObjectList().size(), 3u);
    world->CollideObjectPairs();
    EXPECT_EQ(Entry(a, 0).direction, CVector(-1, 0, 0))
        << "the earlier one is pushed away from the later one";
    EXPECT_EQ(Entry(a, 0).kind, 5);
    EXPECT_EQ(Entry(b, 0).direction, CVector(1, 0, 0));
    EXPECT_EQ(far->GetCollisionRecorder()->Current().GetCount(), 0u);

    b->SetCollisionDelay(UINT32_MAX);
    EXPECT_FALSE(CWorldObject::Overlaps(*a, *b));
    b->Update(16);
    EXPECT_EQ(b->GetCollisionDelay(), UINT32_MAX) << "still overlapping: still left out";
    b->SetPositionXYZ(50, 0, 0);
    b->Update(16);
    EXPECT_EQ(b->GetCollisionDelay(), 0u);
}

TEST_F(CollisionWorld, PiecesOfTheOwnCellComeFirstThenNeighbours) {
    CWorldGrid& grid = *world->GetWorldGrid();
    CTrackObject* own = PlaceLoadedPiece(*world, 15201, 3, 3, 0, 0.0f);
    CTrackObject* east = PlaceLoadedPiece(*world, 15203, 4, 3, 0, 0.0f);
    ASSERT_TRUE(own && east);
    // Over its own cell's piece: that contact alone.
    CWorldObject* car =
        world->CreateObjectAt(60005, CWorldGrid::CellToWorldX(3) + 10, 0, CWorldGrid::CellToWorldZ(3), -1);
    EXPECT_TRUE(world->CollideObjectWithPieces(*car));
    EXPECT_EQ(car->GetCollisionRecorder()->Current().GetCount(), 1u);
    EXPECT_EQ(Entry(car, 0).other, own);
    EXPECT_EQ(Entry(car, 0).kind, 2);
    EXPECT_EQ(Entry(own, 0).kind, car->GetCollisionKind()) << "the piece hears the object's own kind";
    // On an empty cell next to the east piece: found through a neighbour point.
    grid.RemovePiece(3, 3);
    world->DestroyObject(own);
    CWorldObject* other =
        world->CreateObjectAt(60005, CWorldGrid::CellToWorldX(3) + 15, 0, CWorldGrid::CellToWorldZ(3), -1);
    EXPECT_TRUE(world->CollideObjectWithPieces(*other));
    EXPECT_EQ(Entry(other, 0).other, east);
    CWorldObject* alone =
        world->CreateObjectAt(60005, CWorldGrid::CellToWorldX(0), 0, CWorldGrid::CellToWorldZ(7), -1);
    EXPECT_FALSE(world->CollideObjectWithPieces(*alone));
}

}  // namespace
