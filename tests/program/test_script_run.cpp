// Scripted objects in the real program: on the jungle loop track a car driven by a scripted
// controls record runs over the booster straight (its handling changes for a while and sparks
// fly) and into a gift box (the car holds a boost, the box is gone). SKARVEL_SCRIPT_VIEW_DIR=
// <folder> keeps the pictures ("script_<n>.tga") to look at.
#include "app/App.h"
#include "app/GameStateMan.h"
#include "app/UpdateTime.h"
#include "assets/AssetMan.h"
#include "assets/PieceTables.h"
#include "engine/RenderDevice.h"
#include "program/GameProgram.h"
#include "render/CameraController.h"
#include "render/EngineHooks.h"
#include "render/EngineMan.h"
#include "render/ParticleSystem.h"
#include "vehicle/CarObject.h"
#include "world/RaceHost.h"
#include "world/Terrain.h"
#include "world/TrackObject.h"
#include "world/WorldContent.h"
#include "world/WorldGrid.h"

#include "CameraShot.h"
#include "ProgramFixture.h"
#include "TrackDrive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

constexpr int kGiftBox = 11201;

class ScriptRun : public WorldProgramFixture {
protected:
    void SetUp() override {
        WorldProgramFixture::SetUp();
        if (HasFatalFailure()) return;
        // The highest effects level, so that the sparks show whatever the settings say.
        m_particles = CParticleSystem::GetParticlesEnabled();
        CParticleSystem::SetParticlesEnabled(true);
    }
    void TearDown() override {
        CParticleSystem::SetParticlesEnabled(m_particles);
        WorldProgramFixture::TearDown();
    }
    // One world update, and the particle systems' step the engine manager takes with it.
    void Tick() {
        WorldProgramFixture::Tick();
        UpdateAllParticleSystems(kReferenceUpdateMs);
    }
    bool Has(int assetId) {
        for (const auto& o : Content().GetObjectList())
            if (o->GetAssetId() == assetId && !o->IsDestroyed()) return true;
        return false;
    }
    // From behind and above the car, looking ahead along the row.
    void Picture(const CCarObject& car, int n) {
        ShootFrom(car.GetPosition() + CVector(-40.0f, 30.0f, -25.0f),
                  car.GetPosition() + CVector(12.0f, 0, 0), "SKARVEL_SCRIPT_VIEW_DIR", "script", n);
    }

    TrackRaceHost m_race;
    CWorldTopography m_terrain;
    bool m_particles = false;
};

TEST_F(ScriptRun, ACarRunsOverTheBoosterAndIntoAGiftBox) {
    StartJungleLoopRace(Content(), m_race, m_terrain);
    if (HasFatalFailure()) return;
    CWorldGrid* grid = Content().GetWorldGrid();
    ASSERT_NE(grid, nullptr);
    const CTrackObject* booster = grid->GetPiece(4, 13);
    ASSERT_NE(booster, nullptr);
    ASSERT_EQ(booster->GetAssetId(), CPieceTables::GetThemeBase(0) + 206);

    // On the far row two cells before the booster, heading along it (+x); a gift box further on.
    const float z = CWorldGrid::CellToWorldZ(13);
    auto* car =
        dynamic_cast<CCarObject*>(Content().CreateObjectAt(60003, CWorldGrid::CellToWorldX(2), 2.0f, z, -1));
    ASSERT_NE(car, nullptr);
    car->SetAxes(CVector(1, 0, 0), CVector(0, 1, 0));
    HeldThrottle driver(100, true);
    car->SetDriver(&driver);
    ASSERT_NE(Content().CreateObjectAt(kGiftBox, CVector(CWorldGrid::CellToWorldX(7), 0, z).x, 0.0f, z, 0),
              nullptr);
    ASSERT_TRUE(Has(kGiftBox));

    const float top = car->GetTopSpeed();
    int boostedAt = -1, takenAt = -1, pictures = 0;
    for (int frame = 0; frame < 400 && (takenAt < 0 || frame < takenAt + 3); ++frame) {
        Tick();
        if (boostedAt < 0 && car->IsEffectRunning(CCarObject::EFFECT_HANDLING)) boostedAt = frame;
        if (boostedAt >= 0 && frame == boostedAt + 3) Picture(*car, pictures++);  // sparks on the booster
        if (takenAt < 0 && !Has(kGiftBox)) takenAt = frame;
        if (takenAt >= 0 && frame == takenAt + 2) Picture(*car, pictures++);  // sparks where the box was
    }
    ASSERT_GE(boostedAt, 0) << "the booster never changed the car's handling";
    EXPECT_GT(car->GetTopSpeed(), top * 1.1f);
    EXPECT_FALSE(Has(kGiftBox)) << "the car never reached the gift box";
    EXPECT_EQ(car->GetHeldPickupType(), 1);
    // The boost runs out.
    for (int frame = 0; frame < 60; ++frame) Tick();
    EXPECT_FALSE(car->IsEffectRunning(CCarObject::EFFECT_HANDLING));
    EXPECT_NEAR(car->GetTopSpeed(), top, top * 1e-4f);
}

}  // namespace
