// Active objects on the terrain: rest, fall, walls, hits between objects, forces passed on,
// repeatability and the guards against NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "PhysicsFixture.h"
#include "world/CollisionRecorder.h"
#include "world/ContactPoint.h"

namespace {

void ExpectFinite(const CActiveWorldObject& o) {
    EXPECT_TRUE(IsFinite(o.GetPosition()));
    EXPECT_TRUE(IsFinite(o.GetForward()));
    EXPECT_TRUE(IsFinite(o.GetUp()));
    for (uint32_t i = 0; i < o.GetContactCount(); ++i) {
        EXPECT_TRUE(IsFinite(o.GetContactPoint(i)->GetPosition())) << i;
        EXPECT_TRUE(IsFinite(o.GetContactPoint(i)->GetVelocity())) << i;
    }
}

TEST(ActiveObject, MadeFromItsAsset) {
    PhysicsWorld w;
    CActiveWorldObject* o = w.Make(61000, CVector(0, 0, 0));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(w.world->GetActiveObjectList().size(), 1u);
    EXPECT_EQ(o->GetContactCount(), 5u);
    EXPECT_FLOAT_EQ(o->GetMass(), 1.0f);
    EXPECT_FLOAT_EQ(o->GetStepHeight(), 3.0f);
    EXPECT_FLOAT_EQ(o->GetFriction(), 40.0f * 0.00018f);
    EXPECT_EQ(o->GetCollisionKind(), CWorldObject::kCollisionActive);
    EXPECT_NE(o->GetForceTransferer(), nullptr);
    // Forward (0, 0, 1): the front points (3, 4: -x in the asset frame) lie ahead of the rear.
    const CVector front = o->GetContactPoint(3)->GetPosition(), rear = o->GetContactPoint(1)->GetPosition();
    EXPECT_FLOAT_EQ(front.z - rear.z, 12.0f);
    EXPECT_FLOAT_EQ(front.x, rear.x);
    // The fitted forward runs from rear to front: the pose of an object at rest does not turn.
    w.Frame(20);
    EXPECT_NEAR(o->GetForward().z, 1.0f, 1e-6f);
    o->SetFacing(CVector(1, 0, 0));
    w.Frame(20);
    EXPECT_NEAR(o->GetForward().x, 1.0f, 1e-6f);
}

TEST(ActiveObject, OnGroundAndSupportAgreeForEveryCount) {
    struct Case {
        uint32_t count, down;
        bool supported;
    } cases[] = {{1, 0, false}, {1, 1, true}, {3, 1, false}, {3, 2, true},
                 {5, 2, false}, {5, 3, true}, {4, 4, false}};
    PhysicsWorld w;
    for (const Case& c : cases) {
        w.services.assets[61002] = w.services.assets[61000];
        w.services.assets[61002].ints[74] = int32_t(c.count);
        CActiveWorldObject* o = w.Make(61002, CVector(0, 0, 0));
        ASSERT_EQ(o->GetContactCount(), c.count);
        for (uint32_t i = 0; i < c.count; ++i) o->GetContactPoint(i)->SetOnGround(i < c.down);
        EXPECT_EQ(o->IsSupportedBy(c.down), c.supported) << c.count << "/" << c.down;
        EXPECT_EQ(o->IsOnGround(), c.supported) << c.count << "/" << c.down;
        w.world->DestroyObject(o);
    }
}

TEST(ActiveObject, AtRestStaysAtRest) {
    // Point 0 off the middle of the others: an object must not creep for it.
    PhysicsWorld w;
    w.AddCar(61004, CVector(1.5f, 0.0f, -0.5f));
    for (int id : {61000, 61004}) {
        CActiveWorldObject* o = w.Make(id, CVector(10, 0, 20));
        const CVector start = o->GetPosition();
        for (int i = 0; i < 10000; ++i) w.Frame(16 + i % 3);
        EXPECT_EQ(o->GetPosition().x, start.x) << id;
        EXPECT_EQ(o->GetPosition().z, start.z) << id;
        EXPECT_NEAR(o->GetPosition().y, start.y, 1e-6f) << id;
        EXPECT_EQ(o->GetVelocity(), CVector()) << id;
        EXPECT_NEAR(o->GetUp().y, 1.0f, 1e-6f);
        w.world->DestroyObject(o);
    }
}

TEST(ActiveObject, DroppedObjectFallsAndSettles) {
    PhysicsWorld w(2.0f);
    CActiveWorldObject* o = w.Make(61000, CVector(0, 24, 0));
    float highest = o->GetPosition().y;
    bool landed = false;
    int frames = 0;
    for (; frames < 200 && !landed; ++frames) {
        w.Frame(25);
        highest = std::max(highest, o->GetPosition().y);
        landed = o->CountGroundContacts() == 5;
    }
    ASSERT_TRUE(landed);
    // Made standing, its points push off the ground they are not on: a small hop, then the
    // fall of 22 units under gravity 0.16, about sqrt(2 × 22 / 0.16) = 16.6 units of time.
    EXPECT_LT(highest, 25.0f);
    EXPECT_NEAR(frames, 20, 4);
    for (int i = 0; i < 50; ++i) w.Frame(25);
    EXPECT_FLOAT_EQ(o->GetPosition().y, 2.0f);
    EXPECT_EQ(o->GetVelocity(), CVector());
    EXPECT_TRUE(o->IsSupported());
    EXPECT_NEAR(o->GetUp().y, 1.0f, 1e-6f);
}

TEST(ActiveObject, WallStopsASweep) {
    // A barrier top 5 units up across the way at x 30..40; the step height is 3.
    PhysicsWorld w(-1000.0f);
    AddQuad(w.terrain, -116, -116, 30, 150, 0.0f);
    AddQuad(w.terrain, 30, -116, 40, 150, 5.0f);
    AddQuad(w.terrain, 40, -116, 150, 150, 0.0f);
    CActiveWorldObject* o = w.Make(61000, CVector(10, 0, 0));
    o->SetFacing(CVector(1, 0, 0));
    o->SetVelocity(CVector(1.2f, 0, 0));
    bool hit = false;
    for (int i = 0; i < 60; ++i) {
        w.Frame(20);
        // The front points reach 6 beyond the centre: they never stand on the barrier.
        EXPECT_LT(o->GetPosition().x, 30.0f - 6.0f + 1.0f) << i;
        SCollisionEntry e;
        if (o->GetCollisionRecorder()->FindCurrentByKind(CWorldObject::kCollisionWall, e) || o->IsColliding())
            hit = true;
        ExpectFinite(*o);
    }
    EXPECT_TRUE(hit);
    EXPECT_LE(o->GetVelocity().x, 0.0f) << "turned back or stopped by the wall";

    // A step lower than the step height is climbed.
    PhysicsWorld low(-1000.0f);
    AddQuad(low.terrain, -116, -116, 30, 150, 0.0f);
    AddQuad(low.terrain, 30, -116, 150, 150, 1.0f);
    CActiveWorldObject* c = low.Make(61000, CVector(10, 0, 0));
    c->SetFacing(CVector(1, 0, 0));
    c->SetVelocity(CVector(1.2f, 0, 0));
    for (int i = 0; i < 60; ++i) low.Frame(20);
    EXPECT_GT(c->GetPosition().x, 40.0f);
    EXPECT_FLOAT_EQ(c->GetPosition().y, 1.0f);
}

TEST(ActiveObject, TwoObjectsCollideAndSeparate) {
    PhysicsWorld w;
    CActiveWorldObject* a = w.Make(61000, CVector(-20, 0, 0));
    CActiveWorldObject* b = w.Make(61000, CVector(20, 0, 0));
    a->SetVelocity(CVector(1, 0, 0));
    b->SetVelocity(CVector(-1, 0, 0));
    bool hit = false;
    float closest = 100.0f;
    for (int i = 0; i < 120; ++i) {
        w.Frame(25);
        closest = std::min(closest, b->GetPosition().x - a->GetPosition().x);
        SCollisionEntry e;
        if (a->GetCollisionRecorder()->FindCurrentByKind(CWorldObject::kCollisionActive, e)) {
            hit = true;
            EXPECT_EQ(e.other, b);
        }
        ExpectFinite(*a);
        ExpectFinite(*b);
    }
    EXPECT_TRUE(hit);
    EXPECT_GT(closest, 4.0f) << "they never pass through each other";
    EXPECT_GT(b->GetPosition().x - a->GetPosition().x, 9.0f) << "apart again";
    EXPECT_LE(a->GetVelocity().x, 0.0f);
    EXPECT_GE(b->GetVelocity().x, 0.0f);
}

TEST(ActiveObject, SameFrameTimesGiveBitIdenticalStates) {
    const auto run = [] {
        PhysicsWorld w(-1000.0f);
        AddQuad(w.terrain, -116, -116, 30, 150, 0.0f);
        AddQuad(w.terrain, 30, -116, 150, 150, 6.0f);
        CActiveWorldObject* a = w.Make(61000, CVector(-20, 8, 0));
        CActiveWorldObject* b = w.Make(61000, CVector(0, 0, 3));
        const uint32_t dts[] = {16, 17, 33, 5, 50, 16, 0, 41};
        std::vector<float> trace;
        for (int i = 0; i < 400; ++i) {
            a->ApplyForceAt(CForce(CVector(0.05f, 0, 0.01f), CForce::kDrive), 1 + i % 4);
            w.Frame(dts[i % 8]);
            for (CActiveWorldObject* o : {a, b}) {
                const CVector p = o->GetPosition(), v = o->GetVelocity();
                trace.insert(trace.end(), {p.x, p.y, p.z, v.x, v.y, v.z});
            }
        }
        return trace;
    };
    const std::vector<float> first = run(), second = run();
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
    for (float f : first) ASSERT_TRUE(std::isfinite(f));
}

TEST(ActiveObject, DegenerateShapesAndHitsStayFinite) {
    PhysicsWorld w;
    // Every point at the same place, a three-point object in a line and a one-point object.
    w.AddCar(61005, CVector());
    for (int id : {78, 79, 76, 77}) w.services.assets[61005].vectors[id] = CVector();
    w.AddCar(61006, CVector());
    w.services.assets[61006].ints[74] = 3;
    w.services.assets[61006].vectors[78] = CVector(2, 0, 0);
    w.services.assets[61006].vectors[79] = CVector(4, 0, 0);
    w.AddCar(61007, CVector());
    w.services.assets[61007].ints[74] = 1;
    std::vector<CActiveWorldObject*> objects;
    for (int id : {61005, 61006, 61007}) objects.push_back(w.Make(id, CVector(0, 3, 0)));
    // Two at rest at the same place hit each other; a zero push and a wall head-on.
    objects[0]->OnCollision(CVector(), CWorldObject::kCollisionActive, objects[1]);
    objects[0]->OnCollision(CVector(1, 0, 0), CWorldObject::kCollisionActive, objects[1]);
    objects[1]->OnCollision(CVector(0, 1, 0), CWorldObject::kCollisionWall, nullptr);
    objects[2]->OnCollision(CVector(1, 0, 0), CWorldObject::kCollisionPiece, nullptr);
    objects[2]->SetFacing(CVector(0, 1, 0));
    for (int i = 0; i < 100; ++i) {
        w.Frame(i % 2 ? 0 : 30);
        for (CActiveWorldObject* o : objects) ExpectFinite(*o);
    }
}

TEST(ActiveObject, DestroyedObjectIsForgottenByTheOthers) {
    PhysicsWorld w;
    CActiveWorldObject* a = w.Make(61000, CVector(-5, 0, 0));
    CActiveWorldObject* b = w.Make(61000, CVector(5, 0, 0));
    a->SetVelocity(CVector(0.5f, 0, 0));
    for (int i = 0; i < 20 && !a->GetForceTransferer()->IsListed(b); ++i) w.Frame(25);
    ASSERT_TRUE(a->GetForceTransferer()->IsListed(b)) << "the hit put b on a's list";
    b->SetDestroyed();
    w.Frame(25);  // deleted at the frame's start; under the sanitizer any read of it would fail
    EXPECT_FALSE(a->GetForceTransferer()->IsListed(b));
    SCollisionEntry e;
    for (uint32_t i = 0; a->GetCollisionRecorder()->GetPreviousEntry(i, e); ++i) EXPECT_EQ(e.other, nullptr);
    w.Frame(25);
    ExpectFinite(*a);
}

}  // namespace
