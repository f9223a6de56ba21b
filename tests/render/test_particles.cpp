// Particle systems: emission, ring reuse, repeats, lifetimes and the spawn window under driven
// updates (the frame clock is the update length handed to UpdateAll), the same systems per
// second at any update length, the off switch, and damaged definitions that must not divide by
// zero or run away.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "FakeObjectData.h"
#include "base/BrevanReport.h"
#include "base/GameRandom.h"
#include "engine/DecalList.h"
#include "render/EffectOwner.h"
#include "render/ParticleSystem.h"
#include "render/Random.h"

namespace {

struct Particles : ::testing::Test {
    FakeObjectData data;
    void SetUp() override {
        RandomSeed();
        data.Particle(9001);
    }
    void TearDown() override {
        CParticleSystem::DestroyAll();
        CParticleSystem::FreeDefinitions();
        CParticleSystem::SetParticlesEnabled(true);
    }
};

int g_warnings = 0;
void CountWarning(const char*) { ++g_warnings; }

struct Owner : CEffectOwner {
    bool destroyed = false;
    bool IsDestroyed() const override { return destroyed; }
};

}  // namespace

TEST_F(Particles, EmitsBurstsAndReusesSlotsInRingOrder) {
    CParticleSystem* s = CParticleSystem::Spawn(9001, CVector(1, 2, 3), nullptr, 0);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetRemainingLifetime(), 10000.0f);
    EXPECT_EQ(s->GetCapacity(), 20);
    // The first update emits at once: 8, then 16, then 20 with the ring back at slot 4.
    const int active[] = {8, 16, 20};
    const int ring[] = {8, 16, 4};
    for (int i = 0; i < 3; ++i) {
        CParticleSystem::UpdateAll(kReferenceUpdateMs);
        EXPECT_EQ(s->GetActiveCount(), active[i]);
        EXPECT_EQ(s->GetDecalList()->GetCount(), active[i]);
        EXPECT_EQ(s->GetRingSlot(), ring[i]);
    }
    // A reference update is 16 units: each takes 16 from the system and 48 from each particle.
    EXPECT_EQ(s->GetRemainingLifetime(), 10000.0f - 3 * 16);
    EXPECT_EQ(s->GetParticle(2).life, 1000.0f);        // born again in the third update
    EXPECT_EQ(s->GetParticle(5).life, 1000.0f - 96);   // born in the first
    EXPECT_EQ(s->GetParticle(10).life, 1000.0f - 48);  // born in the second
}

TEST_F(Particles, ParticlesMoveAndDieWithTheirLife) {
    data.Float(9001, 265, {100, 100});
    data.Int(9001, 274, {1, 1});
    data.Float(9001, 267, {1000, 1000});  // one burst only
    CParticleSystem* s = CParticleSystem::Spawn(9001, CVector(0, 0, 0), nullptr, 0);
    CParticleSystem::UpdateAll(kReferenceUpdateMs);
    const QUDecal& d = s->GetDecalList()->GetDecals()[0];
    EXPECT_EQ(d.y, 0.0f);
    CParticleSystem::UpdateAll(kReferenceUpdateMs);
    // Speed 1 along +y for 16 units: 1.6.
    EXPECT_NEAR(d.y, 1.6f, 1e-5f);
    EXPECT_EQ(d.size, 1.0f);
    CParticleSystem::UpdateAll(kReferenceUpdateMs);
    EXPECT_NEAR(d.y, 2 * 1.6f, 1e-5f);
    CParticleSystem::UpdateAll(kReferenceUpdateMs);  // 100 - 3 x 48 < 0: gone, keeps its place
    EXPECT_EQ(d.size, 0.0f);
    EXPECT_NEAR(d.y, 2 * 1.6f, 1e-5f);
}

TEST_F(Particles, RepeatsCopyTheTemplateExactly) {
    data.Int(9001, 268, {3, 3});
    data.Int(9001, 274, {1, 1});
    data.Float(9001, 258, {0, 1, 0, 1});
    data.Float(9001, 262, {5, 5});
    CParticleSystem* s = CParticleSystem::Spawn(9001, CVector(), nullptr, 0);
    const QUDecal* decals = s->GetDecalList()->GetDecals();
    // Every update emits one; each is placed as it is emitted, and flies from the next update on.
    CParticleSystem::UpdateAll(kReferenceUpdateMs);
    const QUDecal born = decals[0];
    for (int i = 0; i < 2; ++i) CParticleSystem::UpdateAll(kReferenceUpdateMs);
    const auto& p0 = s->GetParticle(0);
    const auto& p1 = s->GetParticle(1);
    const auto& p2 = s->GetParticle(2);
    EXPECT_EQ(p1.birthColour[0], p0.birthColour[0]);
    EXPECT_EQ(p2.deathColour[0], p0.deathColour[0]);
    EXPECT_EQ(p2.birthSpeed, p0.birthSpeed);
    EXPECT_EQ(p2.direction, p0.direction);
    // The third, emitted in the third update, stands where and as the first stood in the first.
    EXPECT_EQ(decals[2].colour, born.colour);
    EXPECT_EQ(CVector(decals[2].x, decals[2].y, decals[2].z), CVector(born.x, born.y, born.z));
    CParticleSystem::UpdateAll(kReferenceUpdateMs);
    // The fourth is born fresh.
    EXPECT_NE(s->GetParticle(3).birthSpeed, p0.birthSpeed);
}

TEST_F(Particles, EmissionWindowAndLifetimeEnd) {
    data.Float(9001, 270, {0, 30});
    data.Int(9001, 274, {1, 1});
    CParticleSystem* s = CParticleSystem::Spawn(9001, CVector(), nullptr, 100);
    EXPECT_EQ(s->GetRemainingLifetime(), 100.0f);
    // Elapsed 0 is not strictly inside (0, 30): nothing; 16 is; 32 is not.
    CParticleSystem::UpdateAll(kReferenceUpdateMs);
    EXPECT_EQ(s->GetActiveCount(), 0);
    CParticleSystem::UpdateAll(kReferenceUpdateMs);
    EXPECT_EQ(s->GetActiveCount(), 1);
    CParticleSystem::UpdateAll(kReferenceUpdateMs);
    EXPECT_EQ(s->GetActiveCount(), 1);
    // 100 units at 16 a reference update: still there after the sixth, gone after the seventh.
    for (int i = 0; i < 3; ++i) CParticleSystem::UpdateAll(kReferenceUpdateMs);
    EXPECT_TRUE(CParticleSystem::IsActive(s));
    CParticleSystem::UpdateAll(kReferenceUpdateMs);
    EXPECT_FALSE(CParticleSystem::IsActive(s));
}

// The same system at any update length: as many particles emitted per second, each flying and
// falling as far, the spawn box drifting as far and the system's life running out as soon. (At
// 2 ms updates the clock cut to whole units stood still: nothing flew and no system ever ended.)
TEST_F(Particles, ASystemRunsTheSameSecondsAtAnyUpdateLength) {
    data.Int(9001, 266, {1000});
    data.Int(9001, 274, {1, 1});  // one particle at every look at the timer
    data.Float(9001, 265, {100000, 100000});
    data.Float(9001, 264, {0.01f});                        // gravity
    data.Vector(9001, 256, {{0.5f, 0, 0}, {0.5f, 0, 0}});  // drift a reference update
    data.Float(9001, 271, {1000});                         // the definition's lifetime, for the drift's curve
    data.Particle(9002);
    constexpr uint32_t kRunMs = 40 * kReferenceUpdateMs;
    struct SRun {
        int emitted = 0;
        float firstY = 0, lastX = 0, remaining = 0;
        uint32_t shortLivedEnd = 0;
    };
    const auto run = [](uint32_t dt) {
        CParticleSystem::DestroyAll();
        CParticleSystem* s = CParticleSystem::Spawn(9001, CVector(), nullptr, 2000);
        // 160 units: ten reference updates.
        CParticleSystem* shortLived = CParticleSystem::Spawn(9002, CVector(), nullptr, 160);
        SRun r;
        for (uint32_t t = 0; t < kRunMs; t += dt) {
            CParticleSystem::UpdateAll(dt);
            if (!r.shortLivedEnd && !CParticleSystem::IsActive(shortLived)) r.shortLivedEnd = t + dt;
        }
        const QUDecal* d = s->GetDecalList()->GetDecals();
        r.emitted = s->GetActiveCount();
        r.firstY = d[0].y;
        r.lastX = d[r.emitted - 1].x;
        r.remaining = s->GetRemainingLifetime();
        return r;
    };
    const SRun reference = run(kReferenceUpdateMs);
    EXPECT_EQ(reference.emitted, 40);
    EXPECT_EQ(reference.shortLivedEnd, 10 * kReferenceUpdateMs);
    for (uint32_t dt : {2u, 8u, 16u, 50u}) {
        SCOPED_TRACE(dt);
        const SRun r = run(dt);
        // The looks at the timer begin at once and come every reference update's time.
        EXPECT_EQ(r.emitted,
                  int((kRunMs + dt - 1) / dt * dt + kReferenceUpdateMs - 1) / int(kReferenceUpdateMs));
        EXPECT_NEAR(r.remaining, 2000.0f - 16.0f * float((kRunMs + dt - 1) / dt * dt) / 33.0f, 0.5f);
        // Within an update's time of each other (the first particle flies from the update after
        // its birth, the last one is placed where the box has drifted by the end of its update).
        EXPECT_NEAR(r.firstY, reference.firstY, 0.06f * reference.firstY);
        EXPECT_NEAR(r.lastX, reference.lastX, 0.5f * 50.0f / 33.0f);
        EXPECT_GE(r.shortLivedEnd + dt, reference.shortLivedEnd);
        EXPECT_LE(r.shortLivedEnd, reference.shortLivedEnd + dt);
    }
}

TEST_F(Particles, SwitchOwnersExpiryAndAlwaysOnIds) {
    data.Particle(9019);
    CParticleSystem::SetParticlesEnabled(false);
    EXPECT_FALSE(CParticleSystem::Spawn(9001, CVector(), nullptr, 0));
    CParticleSystem* always = CParticleSystem::Spawn(9019, CVector(), nullptr, 0);
    EXPECT_TRUE(always);
    CParticleSystem::SetParticlesEnabled(true);
    Owner owner;
    CParticleSystem* owned = CParticleSystem::Spawn(9001, CVector(), &owner, 0);
    CParticleSystem* other = CParticleSystem::Spawn(9001, CVector(), &owner, 0);
    owner.destroyed = true;
    CParticleSystem::UpdateAll(kReferenceUpdateMs);
    EXPECT_FALSE(CParticleSystem::IsActive(owned));
    EXPECT_FALSE(CParticleSystem::IsActive(other));
    always->Expire();
    CParticleSystem::UpdateAll(kReferenceUpdateMs);
    EXPECT_FALSE(CParticleSystem::IsActive(always));
    Owner second;
    CParticleSystem::Spawn(9001, CVector(), &second, 0);
    EXPECT_TRUE(CParticleSystem::DestroyAllOfOwner(&second));
    EXPECT_FALSE(CParticleSystem::DestroyAllOfOwner(&second));
    EXPECT_EQ(CParticleSystem::GetSystemCount(), 0);
}

// A caller that keeps a system across frames keeps its handle: once the system has ended, the
// handle names nothing, even when a later system is made at the same address.
TEST_F(Particles, AHandleNamesItsSystemOnlyWhileItRuns) {
    CParticleSystem* first = CParticleSystem::Spawn(9001, CVector(), nullptr, 0);
    ASSERT_TRUE(first);
    const CParticleHandle handle = first->GetHandle();
    EXPECT_EQ(CParticleSystem::Find(handle), first);
    EXPECT_FALSE(CParticleSystem::IsActive(CParticleHandle()));
    first->Expire();
    CParticleSystem::UpdateAll(kReferenceUpdateMs);
    EXPECT_FALSE(CParticleSystem::IsActive(handle));
    for (int i = 0; i < 50; ++i) {
        CParticleSystem* later = CParticleSystem::Spawn(9001, CVector(), nullptr, 0);
        ASSERT_TRUE(later);
        EXPECT_FALSE(later->GetHandle() == handle);
        EXPECT_EQ(CParticleSystem::Find(later->GetHandle()), later);
        EXPECT_EQ(CParticleSystem::Find(handle), nullptr);
        later->Expire();
        CParticleSystem::UpdateAll(kReferenceUpdateMs);
    }
}

TEST_F(Particles, DamagedDefinitionsAreRefusedOrHeld) {
    // Missing values or texture 0: no definition, nothing spawns.
    data.Particle(9002);
    data.floats.erase({9002, 265, 1});
    EXPECT_FALSE(CParticleSystem::Spawn(9002, CVector(), nullptr, 0));
    data.Particle(9003);
    data.Int(9003, 269, {0});
    EXPECT_FALSE(CParticleSystem::Spawn(9003, CVector(), nullptr, 0));
    data.Particle(9004);
    data.Int(9004, 266, {0});
    EXPECT_FALSE(CParticleSystem::Spawn(9004, CVector(), nullptr, 0));

    // Zero lifetimes, a zero direction box, colours above 1, NaN sizes and a huge capacity.
    data.Particle(9005);
    data.Float(9005, 271, {0});
    data.Float(9005, 265, {0, 0});
    data.Vector(9005, 251, {{0, 0, 0}});
    data.Vector(9005, 252, {{0, 0, 0}});
    data.Float(9005, 258, {3, 3, -2, -2});
    data.Float(9005, 257, {NAN, INFINITY});
    data.Int(9005, 266, {2000000000});
    data.Int(9005, 274, {2000000000, 2000000000});
    g_warnings = 0;
    BrevanSetWarningHandler(CountWarning);
    CParticleSystem* s = CParticleSystem::Spawn(9005, CVector(), nullptr, 50);
    BrevanSetWarningHandler(nullptr);
    EXPECT_GE(g_warnings, 3);  // the sizes, the capacity, the burst
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetCapacity(), CParticleSystem::kMaxCount);
    CParticleSystem::UpdateAll(kReferenceUpdateMs);
    const QUDecal& d = s->GetDecalList()->GetDecals()[0];
    EXPECT_EQ(d.colour & 0xFF0000u, 0xFF0000u);  // red held at 255, no spill into alpha
    EXPECT_EQ(d.colour >> 24, 0xFFu);
    EXPECT_TRUE(std::isfinite(d.size));
    EXPECT_TRUE(std::isfinite(s->GetDirection().x));
    CParticleSystem::UpdateAll(kReferenceUpdateMs);
    EXPECT_EQ(d.size, 0.0f);  // life 0: gone at its first update
    for (int i = 0; i < 3; ++i) CParticleSystem::UpdateAll(kReferenceUpdateMs);
    EXPECT_FALSE(CParticleSystem::IsActive(s));
}

// A system's direction takes its draws x, y, then z, in every build: left to the compiler's order
// of a call's arguments, builds of two compilers placed the particles apart.
TEST_F(Particles, TheDirectionIsDrawnXThenYThenZ) {
    data.Particle(9006);
    data.Vector(9006, 251, {{0, 0, 0}});
    data.Vector(9006, 252, {{1, 2, 4}});
    RandomSeed();
    const float x = RandomFloat(0, 1);
    const float y = RandomFloat(0, 2);
    const float z = RandomFloat(0, 4);
    CVector want(x, y, z);
    want.NormaliseIfNonZero();
    RandomSeed();
    CParticleSystem* s = CParticleSystem::Spawn(9006, CVector(), nullptr, 0);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetDirection(), want);
}
