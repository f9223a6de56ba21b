// Where a car's particles appear. The particle module takes the position of a system that has an
// owner in the owner's own frame and places every particle through the owner's world matrix, so
// the systems a car starts as their owner must name points in the car's frame: given world points
// they stood near twice the car's position. A respawn's puff, left where the car was, has no owner.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../render/FakeObjectData.h"
#include "CarFixture.h"
#include "engine/DecalList.h"
#include "render/ParticleSystem.h"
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
        CParticleSystem::UpdateAll(25);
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

}  // namespace
