// The rules of the physics step one by one: contact points on the ground, the sweep's limit,
// wall and object responses, forces applied at a point and passed between objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "PhysicsFixture.h"
#include "world/CollisionRecorder.h"
#include "world/ContactPoint.h"
#include "world/Force.h"

namespace {

// The protected steps, for the cases that need one alone.
struct Probe : CActiveWorldObject {
    explicit Probe(int id) : CActiveWorldObject(id, -1) {}
    using CActiveWorldObject::TestSweepStep;
    int hits = 0;
    void OnHit(const CVector&, int32_t, CWorldObject*) override { ++hits; }
};

TEST(ContactPoint, GroundContactRules) {
    PhysicsWorld w(0.0f);
    CActiveWorldObject* o = w.Make(61000, CVector(0, 0, 0));
    CContactPoint& p = *o->GetContactPoint(0);
    struct Case {
        const char* what;
        float y, vy;
        bool wasDown;
        uint32_t dt;
        bool down;
        float vyAfter;
    } cases[] = {
        // Falling 0.9 above at h 1: within one unit of the ground, so landed.
        {"lands within one unit", 1.06f, 0.0f, false, 25, true, 0.0f},
        {"stays in the air above that", 1.5f, 0.0f, false, 25, false, -0.16f},
        // Leaving the ground low: vertical speed 0; high: 0.55 × the share of points still down.
        {"leaves low", 0.2f, 2.0f, true, 5, false, 0.0f},
        {"leaves high", 3.0f, 2.0f, true, 25, false, 0.55f * 4.0f / 5.0f},
    };
    for (const Case& c : cases) {
        for (uint32_t i = 0; i < 5; ++i) o->GetContactPoint(i)->SetOnGround(true);
        p.SetPosition(CVector(0, c.y, 0));
        p.SetVelocity(CVector(0, c.vy, 0));
        p.SetOnGround(c.wasDown);
        p.Update(c.dt);
        EXPECT_EQ(p.IsOnGround(), c.down) << c.what;
        EXPECT_NEAR(p.GetVelocity().y, c.vyAfter, 1e-6f) << c.what;
        if (c.down) { EXPECT_EQ(p.GetPosition().y, 0.0f) << c.what; }
    }

    // Horizontal speed below 0.05 an update of 33 ms stops, even in the air, and below the
    // update's share of it at other lengths; at that speed friction slows it instead.
    struct StopCase {
        uint32_t dt;
        float speed;
        bool stops;
    } stops[] = {
        {6, 0.0089f, true},   {6, 0.0092f, false}, {50, 0.0755f, true},
        {50, 0.0760f, false}, {33, 0.049f, true},  {33, 0.05f, false},  // 33 ms last: kept below
    };
    for (const StopCase& c : stops) {
        p.SetPosition(CVector(0, 10, 0));
        p.SetOnGround(false);
        p.SetVelocity(CVector(c.speed, 0, 0));
        p.SetForceSum(CVector());
        p.Update(c.dt);
        EXPECT_EQ(p.GetVelocity().x, c.stops ? 0.0f : c.speed) << c.dt << " ms at " << c.speed;
    }
    p.SetPosition(CVector(0, 0, 0));
    p.SetOnGround(true);
    p.SetVelocity(CVector(0.05f, 0, 0));
    p.SetForceSum(CVector());
    p.ApplyGroundFriction();
    EXPECT_EQ(p.GetVelocity().x, 0.05f);
    EXPECT_FLOAT_EQ(p.GetForceSum().x, -o->GetFriction());
}

// Pushed from rest by a steady force, an object covers the same ground in a second at any
// frame time from 2 to 50 ms. (Below 10 ms the first step's speed was under the stopping speed
// of a 33 ms update, and the next step stopped the object again: it never moved.)
TEST(ContactPoint, APushFromRestCoversTheSameGroundAtAnyFrameTime) {
    // Over about 1.65 s; the ground covered grows with the square of the time that passed.
    const auto covered = [](uint32_t dt) {
        PhysicsWorld w;
        CActiveWorldObject* o = w.Make(61000, CVector(-100, 0, 0));
        const float x0 = o->GetPosition().x;
        const uint32_t frames = (1650 + dt / 2) / dt;
        for (uint32_t i = 0; i < frames; ++i) {
            o->ApplyForce(CForce(CVector(0.05f, 0, 0), CForce::kDrive));
            w.Frame(dt);
        }
        const float seconds = float(frames * dt) / 1000.0f;
        return (o->GetPosition().x - x0) / (seconds * seconds);
    };
    const float reference = covered(33);
    EXPECT_GT(reference, 20.0f);
    for (uint32_t dt : {2u, 4u, 6u, 8u, 10u, 16u, 25u, 50u})
        EXPECT_NEAR(covered(dt) / reference, 1.0f, 0.05f) << dt << " ms";
}

TEST(ContactPoint, WheelIgnoresGripInTheAirAndSlopesAcrossIt) {
    PhysicsWorld w;
    CActiveWorldObject* o = w.Make(61000, CVector(0, 0, 0));
    CWheelContactPoint wheel;
    SContactPointDesc d;
    d.owner = o;
    d.spring = 1.0f;
    wheel.Setup(d, 0.2618f);
    wheel.SetSteering(-0.5f);
    EXPECT_FLOAT_EQ(wheel.GetSteerAngle(), -0.1309f);
    wheel.SetOnGround(false);
    wheel.AddForce(CForce(CVector(1, 0, 0), CForce::kFriction));
    wheel.AddForce(CForce(CVector(0, 0, 2), CForce::kDrive));
    EXPECT_EQ(wheel.GetForceSum(), CVector(0, 0, 2));
    EXPECT_EQ(wheel.GetFrameForce(), CVector(0, 0, 2));

    // The owner faces +z: a slope falling along z pushes, one falling along x does not.
    wheel.SetForceSum(CVector());
    wheel.ApplyGroundReaction(CVector(0.6f, 0.8f, 0));
    EXPECT_NEAR(wheel.GetForceSum().Length(), 0.0f, 1e-6f);
    wheel.ApplyGroundReaction(CVector(0, 0.8f, 0.6f));
    EXPECT_NEAR(wheel.GetForceSum().z, 0.6f * 0.05f, 1e-6f);
    // A plain point on level ground gets no push at all.
    CContactPoint& p = *o->GetContactPoint(0);
    p.SetForceSum(CVector());
    p.ApplyGroundReaction(CVector(0, 1, 0));
    EXPECT_EQ(p.GetForceSum(), CVector());
}

TEST(ContactPoint, RecordSorts) {
    SContactRecord r[4] = {
        {0, {0, 3, 0}, true}, {1, {0, 1, 0}, false}, {2, {0, 2, 0}, true}, {3, {0, 0, 0}, false}};
    CContactPoint::SortContactRecords(r, 4, 1);
    const int byGroundThenHeight[4] = {3, 1, 2, 0};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r[i].index, byGroundThenHeight[i]);
    CContactPoint::SortContactRecords(r, 4, 3);
    const int byHeight[4] = {3, 1, 2, 0};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r[i].index, byHeight[i]);
    CContactPoint::SortContactRecords(r, 4, 2);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r[i].index, i);
}

TEST(Sweep, LimitIsStepHeightPlusAMarginBySpeed) {
    // The object at y 0 with step height 3; ground rises to `ground` under point 3 only.
    struct Case {
        float speed, ground;
        bool blocked;
    } cases[] = {
        {0.0f, 3.0f, false},  {0.0f, 3.01f, true},    {0.2f, 3.01f, true},   {0.21f, 3.29f, false},
        {0.21f, 3.31f, true}, {0.33f, 3.38f, false},  {0.36f, 3.39f, false}, {0.375f, 3.39f, false},
        {0.375f, 3.4f, true}, {0.376f, 3.46f, false}, {0.376f, 3.47f, true},
    };
    for (const Case& c : cases) {
        PhysicsWorld w(-1000.0f);
        AddQuad(w.terrain, -116, -116, 150, 10, 0.0f);
        AddQuad(w.terrain, -116, 10, 150, 150, c.ground);
        Probe* o = w.MakeAs<Probe>(61000, CVector(0, 0, 0));
        o->SetVelocity(CVector(c.speed, 0, 0));
        CVector points[5];
        for (uint32_t i = 0; i < 5; ++i) points[i] = o->GetContactPoint(i)->GetPosition();
        points[3].z = 11.0f;  // point 3 steps onto the rise
        CVector n;
        EXPECT_EQ(o->TestSweepStep(points, o->GetPosition(), n), c.blocked) << c.speed << " " << c.ground;
        if (!c.blocked && c.ground > 0) { EXPECT_EQ(points[3].y, c.ground) << "the point climbs"; }
    }
}

TEST(Sweep, SubStepsOfOneUnit) {
    // A wall 20 units ahead; a move of 2.3 units of time at speed 9 crosses it in the third
    // sub-step, at 0.3 of that step's length; without time there is no step and no hit.
    struct Case {
        uint32_t dt;
        bool hit;
    } cases[] = {{0, false}, {57, true}, {25, false}};
    for (const Case& c : cases) {
        PhysicsWorld w(-1000.0f);
        AddQuad(w.terrain, -116, -116, 25.5f, 150, 0.0f);
        AddQuad(w.terrain, 25.5f, -116, 150, 150, 10.0f);
        CActiveWorldObject* o = w.Make(61000, CVector(0, 0, 0));
        o->SetFacing(CVector(1, 0, 0));
        o->SetVelocity(CVector(9, 0, 0));
        w.Frame(c.dt);
        SCollisionEntry e;
        EXPECT_EQ(o->GetCollisionRecorder()->FindCurrentByKind(CWorldObject::kCollisionWall, e), c.hit)
            << c.dt;
        if (c.hit) {
            EXPECT_NEAR(e.direction.x, -1.0f, 1e-5f);
            EXPECT_EQ(o->GetPosition(), CVector(0, 0, 0)) << "put back where the frame began";
        }
    }
}

TEST(WallResponse, ByHowLongTheWallHasBeenHit) {
    // A wall hit lasting p frames: up to 3 a slide, 4 and 5 a dead stop, 6 and more the
    // object's own reaction; from 4 to 9 frames the object is also lifted 0.75 (p - 3).
    for (uint32_t p = 0; p <= 10; ++p) {
        PhysicsWorld w;
        Probe* o = w.MakeAs<Probe>(61000, CVector(0, 0, 0));
        CCollisionRecorder& rec = *o->GetCollisionRecorder();
        for (uint32_t i = 0; i <= p; ++i) {
            rec.AddCollision(CVector(-1, 0, 0), 0.5f, CWorldObject::kCollisionWall, nullptr);
            rec.EndStep();
        }
        o->SetVelocity(CVector(1, 0, 0.5f));
        o->HandleCollision(CVector(-1, 0, 0), CWorldObject::kCollisionWall, nullptr);
        EXPECT_FALSE(o->IsPhysicsEnabled());
        if (p >= 6) {
            EXPECT_EQ(o->hits, 1) << p;
            EXPECT_EQ(o->GetVelocity(), CVector(1, 0, 0.5f)) << p;
        } else if (p >= 4) {
            EXPECT_EQ(o->GetVelocity(), CVector()) << p;
        } else {
            EXPECT_LT(o->GetVelocity().x, 0.0f) << p;
            EXPECT_NEAR(o->GetVelocity().Length(), 0.75f * std::sqrt(1.25f), 1e-5f) << p;
        }
        if (p >= 6) {
            // An object without a reaction of its own (a plain one, and the car) is left as it
            // is: only the fourth and fifth frames stop it.
            CActiveWorldObject* plain = w.Make(61000, CVector(0, 0, 0));
            for (uint32_t i = 0; i <= p; ++i) {
                plain->GetCollisionRecorder()->AddCollision(CVector(-1, 0, 0), 0.5f,
                                                            CWorldObject::kCollisionWall, nullptr);
                plain->GetCollisionRecorder()->EndStep();
            }
            plain->SetVelocity(CVector(1, -3, 0.5f));
            plain->HandleCollision(CVector(-1, 0, 0), CWorldObject::kCollisionWall, nullptr);
            EXPECT_EQ(plain->GetVelocity(), CVector(1, -3, 0.5f)) << p;
        }
        const float y = o->GetPosition().y;
        o->CheckCollisionLog();
        EXPECT_FLOAT_EQ(o->GetPosition().y - y, p > 3 && p < 10 ? 0.75f * float(p - 3) : 0.0f) << p;
    }
}

TEST(WallResponse, AirborneObjectLeavesAtSlowSpeed) {
    PhysicsWorld w;
    CActiveWorldObject* o = w.Make(61000, CVector(0, 10, 0));
    for (uint32_t i = 0; i < 5; ++i) o->GetContactPoint(i)->SetWasOnGround(false);
    o->SetVelocity(CVector(2, 0, 0));
    o->OnCollision(CVector(-1, 0, 0), CWorldObject::kCollisionWall, nullptr);
    EXPECT_NEAR(o->GetVelocity().Length(), 0.3f, 1e-6f);
    EXPECT_LT(o->GetVelocity().x, 0.0f);
    CVector push;
    EXPECT_TRUE(o->GetCollisionRecorder()->GetPushOut(push)) << "the deflection is kept";
}

TEST(ObjectHit, HeadOnGlancingAndPushed) {
    PhysicsWorld w;
    Probe* a = w.MakeAs<Probe>(61000, CVector(0, 0, 0));
    Probe* b = w.MakeAs<Probe>(61000, CVector(10, 0, 0));
    a->Update(0);
    b->Update(0);
    const auto prime = [](CActiveWorldObject* o, const CVector& v) {
        for (uint32_t i = 0; i < 5; ++i) o->GetContactPoint(i)->SetPreviousVelocity(v);
    };
    // Head-on at speed 1 each: 1 - 0.8 leaves 0.2, raised to 0.25 along the hit normal.
    prime(a, CVector(1, 0, 0));
    prime(b, CVector(-1, 0, 0));
    a->OnCollision(CVector(-10, 0, 0), CWorldObject::kCollisionActive, b);
    EXPECT_FALSE(a->IsPhysicsEnabled());
    EXPECT_EQ(a->GetContactPoint(0)->GetPendingVelocity(), CVector(-0.25f, 0, 0));
    a->FinishStep(25);
    EXPECT_EQ(a->GetVelocity(), CVector(-0.25f, 0, 0));
    EXPECT_EQ(a->GetPosition(), a->GetSavedPosition());

    // Pushed from behind by a faster object: never slower than 0.85 of the pusher.
    prime(b, CVector(0.1f, 0, 0));
    prime(a, CVector(1.2f, 0, 0));
    b->SetPhysicsEnabled(true);
    b->OnCollision(CVector(10, 0, 0), CWorldObject::kCollisionActive, a);
    EXPECT_TRUE(b->IsPhysicsEnabled());
    EXPECT_NEAR(b->GetContactPoint(0)->GetPendingVelocity().x, 0.85f * 1.2f, 1e-5f);

    // Glancing, and a hit on an object at rest: the speed is bounded to 0.25 .. 1.5.
    prime(a, CVector(0, 0, 3));
    a->OnCollision(CVector(-1, 0, 0), CWorldObject::kCollisionActive, b);
    EXPECT_LE(a->GetContactPoint(0)->GetPendingVelocity().Length(), 1.5f + 1e-5f);
    prime(a, CVector());
    a->OnCollision(CVector(-1, 0, 0), CWorldObject::kCollisionActive, b);
    EXPECT_NEAR(a->GetContactPoint(0)->GetPendingVelocity().Length(), 0.25f, 1e-6f);
}

// A glancing hit pushes the object away from the other, and a head-on one takes its speed, as
// 33 ms updates find the contact: the first hit of a contact a whole 33 ms update's push however
// short the update, and a later one by the time the contact has lasted beyond what its pushes
// stood for (updates of 33 ms or longer by their own length). Pushed in full every update, 6 ms
// frames pushed two cars that brushed in a corner apart five times as hard as 33 ms ones; by
// each short update's share from the first hit, a graze found in one short update pushed them a
// fraction as far, and they stayed together, met again and again, and ran wide of the corner.
struct HitObject {
    PhysicsWorld w;
    Probe* a = w.MakeAs<Probe>(61000, CVector(0, 0, 0));
    // The other object, where the hit's normal n says: at 10 units along -n.
    Probe* b = nullptr;

    // An update of dt ms; with a hit from n when the object moved at r before it, and then the
    // velocity the hit left pending.
    CVector Update(uint32_t dt, bool hit = false, const CVector& r = CVector(),
                   const CVector& n = CVector()) {
        a->SetVelocity(CVector());  // it stays where it is: only the hits' arithmetic counts
        a->StepContactPoints(dt);
        CVector v;
        if (hit) {
            if (!b) {
                b = w.MakeAs<Probe>(61000, n * -10.0f);
                b->Update(0);  // its pose saved where it stands
            }
            for (uint32_t i = 0; i < 5; ++i) a->GetContactPoint(i)->SetPreviousVelocity(r);
            a->OnCollision(n, CWorldObject::kCollisionActive, b);
            v = a->GetContactPoint(0)->GetPendingVelocity();
        }
        a->FinishStep(dt);
        return v;
    }
};

TEST(ObjectHitByTime, AContactsFirstHitPushesInFullAndTheRestByItsTime) {
    // Glancing: sideways to the other, pushed away from it; head on: against it, slowed.
    const CVector glancingR(0, 0, 0.5f), glancingN(-1, 0, 0), full(-0.5f, 0, 0.5f);
    const CVector headOnR(0, 0, 1.5f), headOnN(0, 0, -1);
    struct Case {
        uint32_t dt;     // the update's length
        uint32_t every;  // a hit in every so many updates
        bool headOn;
        std::array<float, 3> shares;  // of each of three hits, of a 33 ms update's push
    } cases[] = {
        {33, 1, false, {1, 1, 1}},
        {50, 1, false, {1, 1, 1}},
        {50, 1, true, {50.0f / 33, 50.0f / 33, 50.0f / 33}},
        {11, 1, false, {1, 0, 0}},           // three hits in the contact's first 33 ms: one push
        {11, 3, false, {1, 11.0f / 33, 1}},  // 33 ms apart: the contact lasts 44 and 77 ms
        {2, 7, true, {1, 0, 0}},             // 14 ms apart: all within the first 33 ms
        {2, 8, true, {1, 0, 1.0f / 33}},     // 16 ms apart: the third 1 ms beyond them
        {3, 20, false, {1, 1, 1}},           // 60 ms apart: each hit a contact of its own
    };
    for (const Case& c : cases) {
        HitObject o;
        for (int hit = 0; hit < 3; ++hit) {
            for (uint32_t quiet = 1; quiet < c.every; ++quiet) o.Update(c.dt);
            const CVector v = c.headOn ? o.Update(c.dt, true, headOnR, headOnN)
                                       : o.Update(c.dt, true, glancingR, glancingN);
            const float share = c.shares[size_t(hit)];
            const CVector expect = c.headOn ? headOnR - CVector(0, 0, 1) * (0.8f * share)
                                            : glancingR + (full - glancingR) * share;
            EXPECT_NEAR(v.x, expect.x, 1e-6f) << c.dt << " ms, a hit every " << c.every << ", hit " << hit;
            EXPECT_NEAR(v.z, expect.z, 1e-6f) << c.dt << " ms, a hit every " << c.every << ", hit " << hit;
        }
    }
}

// A contact of 33, 66 or 99 ms, met in every update, takes one, two or three 33 ms updates' worth
// of speed at any update length.
TEST(ObjectHitByTime, AContactTakesAsMuchAsItLastsAtAnyUpdateLength) {
    const CVector r(0, 0, 1.5f), n(0, 0, -1);
    for (uint32_t dt : {33u, 11u, 3u, 1u}) {
        HitObject o;
        for (uint32_t contactMs : {33u, 66u, 99u}) {
            for (int quiet = 0; quiet < 40; ++quiet) o.Update(dt);
            float pushes = 0.0f;  // in 33 ms updates' worth: each hit takes 0.8 a whole one
            for (uint32_t t = 0; t < contactMs; t += dt) pushes += (r.z - o.Update(dt, true, r, n).z) / 0.8f;
            EXPECT_NEAR(pushes, float(contactMs) / 33.0f, 1e-4f) << contactMs << " ms at " << dt << " ms";
        }
    }
}

// A hit caps the object's speed at 1.5 once a reference update of the contact, from its first
// hit: a contact of 99 ms caps it three times at any update length. Capped at every hit, a car at
// short updates crept through a long contact, gaining speed for a few ms between two caps where
// one at 33 ms gains for 33.
TEST(ObjectHitByTime, AContactCapsTheSpeedOnceAReferenceUpdate) {
    const CVector r(0, 0, 3.0f), n(0, 0, -1);  // head on, fast: above the cap after the hit
    for (uint32_t dt : {33u, 11u, 9u, 3u}) {
        HitObject o;
        for (int contact = 0; contact < 2; ++contact) {
            for (int quiet = 0; quiet < 40; ++quiet) o.Update(dt);
            int caps = 0;
            for (uint32_t t = 0; t < 99; t += dt) {
                const bool capped = std::abs(o.Update(dt, true, r, n).Length() - 1.5f) < 1e-5f;
                if (t == 0) {
                    EXPECT_TRUE(capped) << "the first hit of a contact at " << dt << " ms";
                }
                caps += capped;
            }
            EXPECT_EQ(caps, 3) << "a contact of 99 ms at " << dt << " ms";
        }
    }
    // Between two caps a hit never speeds the object up past what it had (or 1.5): pushed from
    // behind by a fast object, left uncapped, two cars that pushed each other sped each other up
    // in every update, and one went off at twice a racing car's speed.
    for (uint32_t dt : {11u, 3u}) {
        for (float had : {1.0f, 2.0f}) {
            HitObject o;
            const CVector behind(0, 0, 1);
            o.Update(dt, true, CVector(0, 0, had), behind);
            for (uint32_t i = 0; i < 5; ++i)
                o.b->GetContactPoint(i)->SetPreviousVelocity(CVector(0, 0, 4.0f));
            for (uint32_t t = dt; t < 33; t += dt)
                EXPECT_NEAR(o.Update(dt, true, CVector(0, 0, had), behind).Length(), std::max(1.5f, had),
                            1e-5f)
                    << "pushed at " << had << ", " << t << " ms into the contact at " << dt << " ms";
        }
    }
}

TEST(Forces, AppliedAtOnePointAndPassedBetweenObjects) {
    PhysicsWorld w;
    CActiveWorldObject* o = w.Make(61000, CVector(0, 0, 0));  // forward +z, side -x
    const CVector f(1, 0, 2);
    o->ApplyForceAt(CForce(f, CForce::kDrive), 1);
    const CVector expect[5] = {{0.5f, 0, 1}, {1, 0, 2}, {1, 0, 0}, {0, 0, 2}, {0, 0, 0}};
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(o->GetContactPoint(i)->GetForceSum(), expect[i]) << i;
    for (uint32_t i = 0; i < 5; ++i) o->GetContactPoint(i)->SetForceSum(CVector());
    o->ApplyForceAt(CForce(f, CForce::kDrive), 0);
    EXPECT_EQ(o->GetContactPoint(0)->GetForceSum(), f);
    EXPECT_EQ(o->GetContactPoint(1)->GetForceSum(), CVector()) << "point 0 passes nothing on";

    // The transferer: range is a squared distance below 120; five slots.
    CForceTransferer t;
    ASSERT_TRUE(t.Start(o, o->GetCollisionRecorder(), 120.0f));
    std::vector<CActiveWorldObject*> others;
    for (int i = 0; i < 6; ++i) others.push_back(w.Make(61000, CVector(float(i), 0, 1)));
    CActiveWorldObject* edge = w.Make(61000, CVector(10, 4, 2));  // 100 + 16 + 4
    CActiveWorldObject* inside = w.Make(61000, CVector(10, 4, 1.9f));
    EXPECT_FALSE(t.IsInRange(edge));
    EXPECT_TRUE(t.IsInRange(inside));
    for (CActiveWorldObject* other : others) t.AddObject(other);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(t.IsListed(others[i]));
    EXPECT_FALSE(t.IsListed(others[5])) << "a sixth is not listed";
    others[0]->SetDestroyed();
    t.PruneObjects();
    EXPECT_FALSE(t.IsListed(others[0])) << "a destroyed object leaves at once";

    // Each listed object's horizontal frame force is added; the owner's own are weakened.
    for (uint32_t i = 0; i < 5; ++i) o->GetContactPoint(i)->SetForceSum(CVector(4, 0, 0));
    for (int k = 1; k < 5; ++k)
        for (uint32_t i = 0; i < 5; ++i) others[k]->GetContactPoint(i)->AddForce(CForce(CVector(0, 5, 1), 1));
    t.TransferForces();
    EXPECT_EQ(o->GetContactPoint(2)->GetForceSum(), CVector(3, 0, 4));
}

TEST(PoseFit, TakeOffTiltAndSteepGround) {
    // A tilted object whose last point leaves the ground is thrown up; the front a little less.
    PhysicsWorld w(-1000.0f);
    AddQuad(w.terrain, -116, -116, 150, 150, -50.0f);
    CActiveWorldObject* o = w.Make(61000, CVector(0, 0, 0));
    o->SetAxes(CVector(0, 0.2f, 0.98f), CVector(0, 0.98f, -0.2f));
    ASSERT_LE(o->GetUp().y, 0.99f);
    o->Update(25);
    o->StepContactPoints(25);
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(o->GetContactPoint(i)->GetVelocity().y, i < 3 ? 0.55f : 0.45f) << i;

    // Ground steeper than 45 degrees: the object keeps the axes it had.
    PhysicsWorld steep(-1000.0f);
    steep.terrain.AddTriangle(CVector(-100, -100, -100), CVector(-100, -100, 100),
                              CVector(100, 150 - 200, -100));
    CActiveWorldObject* s = steep.Make(61000, CVector(0, 0, 0));
    for (uint32_t i = 0; i < 5; ++i) {
        CContactPoint& p = *s->GetContactPoint(i);
        p.SetPosition(p.GetPosition() + CVector(0, p.GetPosition().z * 2.0f, 0));
    }
    const CVector up = s->GetUp(), forward = s->GetForward();
    s->Update(0);
    s->StepContactPoints(0);
    EXPECT_EQ(s->GetUp(), up);
    EXPECT_EQ(s->GetForward(), forward);
}

}  // namespace
