// Where a car's particles appear. The particle module takes the position of a system that has an
// owner in the owner's own frame and places every particle through the owner's world matrix, so
// the systems a car starts as their owner must name points in the car's frame: given world points
// they stood near twice the car's position. A respawn's puff, left where the car was, has no owner.
// And how often they come, with the skid marks, at any update length.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../render/FakeObjectData.h"
#include "CarFixture.h"
#include "engine/DecalList.h"
#include "render/ParticleSystem.h"
#include "render/ShadowMan.h"
#include "render/ZankMesh.h"
#include "vehicle/CarPickupHelper.h"

namespace {

// The car world's tables, with particle definitions for the systems a car starts (bursts at
// every update, a spawn box of size 0: each particle is born exactly at the system's place).
struct CarAndParticles : FakeObjectData {
    TableObjectData& table;
    explicit CarAndParticles(TableObjectData& t) : table(t) {
        for (int id : {9001, 9007, 9021, 9028, 9071}) Particle(id);
    }
    bool GetDataInt(int a, int d, int32_t& out, int i) override {
        return FakeObjectData::GetDataInt(a, d, out, i) || table.GetDataInt(a, d, out, i);
    }
    bool GetDataFloat(int a, int d, float& out, int i) override {
        return FakeObjectData::GetDataFloat(a, d, out, i) || table.GetDataFloat(a, d, out, i);
    }
    bool GetDataVector(int a, int d, float out[3], int i) override {
        return FakeObjectData::GetDataVector(a, d, out, i) || table.GetDataVector(a, d, out, i);
    }
};

class CarParticles : public ::testing::Test {
protected:
    void SetUp() override {
        m_car = m_world.MakeCar(CVector(20, 0, -100));
        ASSERT_NE(m_car, nullptr);
        m_driver.slot = 0;
        m_car->SetDriver(&m_driver);
        m_world.Run(300);  // past the car's first 200 ms, standing on the ground
    }
    void TearDown() override {
        CParticleSystem::DestroyAll();
        CParticleSystem::FreeDefinitions();
    }
    // The particles of the systems started since `first`, system by system, after one update
    // has emitted them.
    static std::vector<std::vector<CVector>> ParticlesSince(int first) {
        CParticleSystem::UpdateAll(kReferenceUpdateMs);
        std::vector<std::vector<CVector>> out;
        for (int i = first; CParticleSystem* s = CParticleSystem::GetSystem(i); ++i) {
            const QUDecal* d = s->GetDecalList()->GetDecals();
            out.emplace_back();
            for (int k = 0; k < s->GetActiveCount(); ++k) out.back().emplace_back(d[k].x, d[k].y, d[k].z);
        }
        return out;
    }

    CarWorld m_world;
    ScriptedDriver m_driver;
    CCarObject* m_car = nullptr;
};

TEST_F(CarParticles, ACarsParticlesStandAtTheCarAndARespawnsPuffWhereItWas) {
    CarAndParticles data(m_world.data);
    struct Case {
        const char* what;
        std::function<void(CCarObject&)> start;
        // Where the particles must stand, from the car's place, forward and up before the start.
        std::function<CVector(const CVector&, const CVector&, const CVector&)> at;
        float within;         // how far from that point a particle may be
        std::size_t systems;  // the first systems started, which stand there
    };
    const Case cases[] = {
        {"the barrel's side particles, 1.5 to each side",
         [](CCarObject& c) { c.SpawnSideParticles(9028, 350.0f); },
         [](const CVector& p, const CVector&, const CVector&) { return p; }, 1.5f + 1e-3f, 2},
        {"a hard hit's smoke, at the car",
         [](CCarObject& c) {
             c.SetVelocity(CVector(0, 0, 2.0f));
             c.RecordCollision(CVector(0, 0, -1), 1.0f, CWorldObject::kCollisionWall, nullptr);
         },
         [](const CVector& p, const CVector&, const CVector&) { return p; }, 1e-3f, 2},
        {"the jammer's crackle, 6 ahead of the car and 3 up",
         [this](CCarObject& c) {
             c.CollectPickup(kPickupJammer);
             m_driver.record.button0 = 1;
             m_world.Frame(50);
             m_driver.record.button0 = 0;
             m_world.Frame(50);
         },
         [](const CVector& p, const CVector& f, const CVector& u) { return p + f * 6.0f + u * 3.0f; }, 0.5f,
         1},
        {"a respawn's puff, 5 above where the car was, though the car is put back elsewhere",
         [](CCarObject& c) { c.Respawn(-1); },
         [](const CVector& p, const CVector&, const CVector&) { return p + CVector(0, 5, 0); }, 1e-3f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CParticleSystem::DestroyAll();
        const int first = CParticleSystem::GetSystemCount();
        const CVector place = m_car->GetPosition(), forward = m_car->GetForward(), up = m_car->GetUp();
        c.start(*m_car);
        const std::vector<std::vector<CVector>> systems = ParticlesSince(first);
        ASSERT_GE(systems.size(), c.systems);
        const CVector want = c.at(place, forward, up);
        for (std::size_t i = 0; i < c.systems; ++i) {
            ASSERT_FALSE(systems[i].empty());
            for (const CVector& p : systems[i])
                EXPECT_LE((p - want).Length(), c.within) << "system " << i << ": " << p.x << " " << p.y << " " << p.z;
        }
        m_world.Run(3500);  // the respawn's delay and the jammer's run out
        m_car->CancelPickup(true);
        m_car->SetVelocity(CVector(0, 0, 0));
    }
}

// Braking's and skidding's smoke and the skid marks at any update length: as many systems and
// marks per second, and a skid's marks as long a trail, as evenly spaced, as at the reference
// length. (Started once an update, 2 ms updates made sixteen times the smoke, and a skid's marks
// took the whole pool in some 70 ms: a trail of a car's length.)
TEST(CarSmokeAndSkidMarks, ComeAsOftenPerSecondAtAnyUpdateLength) {
    constexpr int kFull = 127, kReleased = -127;
    struct SRun {
        int brakeSmoke = 0, skidSmoke = 0, marks = 0;
        float trail = 0, widestGap = 0;
    };
    const auto run = [](uint32_t dt) {
        SRun r;
        CarWorld world;
        CarAndParticles data(world.data);
        auto shadows = std::make_unique<CShadowMan>();  // its marks' meshes need the textures
        CShadowMan* const saved = GetGlobalShadowMan();
        SetGlobalShadowMan(shadows.get());
        ScriptedDriver driver;
        driver.slot = 0;
        CCarObject* car = world.MakeCar(CVector(0, 0, -100));
        car->SetDriver(&driver);
        driver.record.throttle = kFull;
        world.Run(1000, dt);
        // Ten reference updates on the brake, fast enough all along to smoke.
        CParticleSystem::DestroyAll();
        driver.record.throttle = kReleased;
        driver.record.brake = kFull;
        world.Run(330, dt);
        EXPECT_GT(car->GetVelocity().Length(), car->GetTopSpeed() * 0.35f);
        r.brakeSmoke = CParticleSystem::GetSystemCount();
        // A hard turn at speed skids: a second of marks, smoke at two reference updates in three.
        driver.record.brake = kReleased;
        driver.record.throttle = kFull;
        world.Run(700, dt);
        CParticleSystem::DestroyAll();
        driver.record.steering = kFull;
        bool skidded = false;
        for (int t = 0; t < 2500; t += int(dt)) {
            world.Frame(dt);
            skidded |= car->IsSkidding();
        }
        EXPECT_TRUE(skidded);
        r.skidSmoke = CParticleSystem::GetSystemCount();
        // The marks laid, oldest first; each pair's middle.
        std::vector<CVector> pairs;
        const CVector* first = nullptr;
        CVector firstAt;
        for (const auto& mark : shadows->GetSkidMarks()) {
            if (mark->GetOwner() != car || !mark->GetMesh()) continue;
            ++r.marks;
            const QUMeshVertex* v = mark->GetMesh()->GetVertices();
            const CVector at((v[0].x + v[2].x) / 2.0f, 0.0f, (v[0].z + v[2].z) / 2.0f);
            if (!first) {
                firstAt = at;
                first = &firstAt;
            } else {
                pairs.push_back((*first + at) * 0.5f);
                first = nullptr;
            }
        }
        for (std::size_t i = 1; i < pairs.size(); ++i) {
            r.trail += (pairs[i] - pairs[i - 1]).Length();
            r.widestGap = std::max(r.widestGap, (pairs[i] - pairs[i - 1]).Length());
        }
        world.world->DestroyObject(car);
        SetGlobalShadowMan(saved);
        CParticleSystem::DestroyAll();
        CParticleSystem::FreeDefinitions();  // read from this run's tables
        return r;
    };
    const SRun reference = run(kReferenceUpdateMs);
    EXPECT_EQ(reference.brakeSmoke, 10);
    EXPECT_EQ(reference.marks, 2 * 31) << "a pair an update while under 1000 ms of marks";
    EXPECT_EQ(reference.skidSmoke, 31 * 2 / 3 + 1) << "two updates of three, from the first";
    ASSERT_GT(reference.trail, 40.0f);
    for (uint32_t dt : {2u, 8u, 16u, 50u}) {
        SCOPED_TRACE(dt);
        const SRun r = run(dt);
        EXPECT_NEAR(r.brakeSmoke, reference.brakeSmoke, 1);
        EXPECT_NEAR(r.marks, reference.marks, 2);
        EXPECT_NEAR(r.skidSmoke, reference.skidSmoke, 1);
        EXPECT_NEAR(r.trail, reference.trail, 0.1f * reference.trail);
        EXPECT_LT(r.widestGap, 1.15f * reference.widestGap);
    }
}

}  // namespace
