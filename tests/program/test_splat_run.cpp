// Ground splats in the real program, with the content set's splats and their car scripts: on the
// jungle loop track a car at full throttle runs onto each kind of splat in turn and the kind's
// effect shows on the car; the splats then run out and the world frees them. A splat asset that
// is not in the content makes no object. SKARVEL_SPLAT_VIEW_DIR=<folder> keeps the pictures
// ("splat_<n>.tga") to look at.
#include "app/App.h"
#include "app/GameStateMan.h"
#include "assets/AssetMan.h"
#include "program/GameProgram.h"
#include "vehicle/CarObject.h"
#include "vehicle/SplodgeWO.h"
#include "world/RaceHost.h"
#include "world/Terrain.h"
#include "world/WorldContent.h"
#include "world/WorldGrid.h"

#include "CameraShot.h"
#include "ProgramFixture.h"
#include "TrackDrive.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

class SplatRun : public WorldProgramFixture {
protected:
    bool Present(const CWorldObject* o) {
        for (const auto& p : Content().GetObjectList())
            if (p.get() == o) return true;
        return false;
    }

    TrackRaceHost m_race;
    CWorldTopography m_terrain;
};

TEST_F(SplatRun, ACarRunsOntoEachKindOfSplatAndTheSplatsRunOut) {
    StartJungleLoopRace(Content(), m_race, m_terrain);
    if (HasFatalFailure()) return;

    // Not in the content: no object, nothing else changes.
    const std::size_t before = Content().GetObjectList().size();
    EXPECT_EQ(Content().CreateObjectAt(12204, 0.0f, 0.0f, 0.0f, 10000), nullptr);
    EXPECT_EQ(Content().GetObjectList().size(), before);

    // The left column's plain road before the start piece, heading up it (+z); each splat lies one
    // cell ahead of the car's start. The far row will not do: its corner stands raised, a ramp
    // comes down from it and the booster straight (whose handling change would hide the mud's)
    // and a jump follow.
    const float x = CWorldGrid::CellToWorldX(2);
    const float startZ = CWorldGrid::CellToWorldZ(4);
    auto* car = dynamic_cast<CCarObject*>(Content().CreateObjectAt(60003, x, 2.0f, startZ, -1));
    ASSERT_NE(car, nullptr);
    HeldThrottle driver(127);
    car->SetDriver(&driver);
    const float top = car->GetTopSpeed();

    struct Case {
        int splat;
        const char* shows;
        std::function<bool(const CCarObject&, float speedBefore)> affected;
    };
    const Case cases[] = {
        {CSplodgeWO::kSpin, "the car spins", [](const CCarObject& c, float) { return c.IsSpinActive(); }},
        {CSplodgeWO::kGlue, "the car crawls",
         [](const CCarObject& c, float speed) {
             return speed > 0.6f && c.GetVelocity().Length() < speed * 0.6f;
         }},
        {CSplodgeWO::kIce, "the car drives crazily",
         [](const CCarObject& c, float) { return c.IsCrazyActive(); }},
        {CSplodgeWO::kMud, "the car is sluggish",
         [top](const CCarObject& c, float) {
             return c.IsEffectRunning(CCarObject::EFFECT_HANDLING) && c.GetTopSpeed() < top * 0.6f;
         }},
    };
    int picture = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.shows);
        car->EndAllEffects();
        car->SetAxes(CVector(0, 0, 1), CVector(0, 1, 0));
        car->SetVelocity(CVector(0, 0, 0));
        car->SetPosition(CVector(x, 2.0f, startZ));
        CWorldObject* made = Content().CreateObjectAt(k.splat, x, 0.0f, CWorldGrid::CellToWorldZ(5), 2500);
        auto* splat = dynamic_cast<CSplodgeWO*>(made);
        ASSERT_NE(splat, nullptr) << k.splat;
        EXPECT_NE(splat->GetMesh(), nullptr);
        int at = -1;
        for (int frame = 0; frame < 50 && at < 0; ++frame) {
            const float speed = car->GetVelocity().Length();
            Tick();
            if (car->GetPickupTimer() > 0 && k.affected(*car, speed)) at = frame;
        }
        ASSERT_GE(at, 0) << "never affected by splat " << k.splat;
        ShootFrom(splat->GetPosition() + CVector(-30.0f, 22.0f, -20.0f), splat->GetPosition(),
                  "SKARVEL_SPLAT_VIEW_DIR", "splat", picture++);
        // It runs out within its 2.5 s, and the world frees it.
        for (int frame = 0; frame < 60 && Present(splat); ++frame) Tick();
        EXPECT_FALSE(Present(splat));
    }
    // The four one behind the other up the column, short of the grid, seen from above (a picture
    // only).
    car->SetPosition(CVector(x, 2.0f, startZ));
    car->SetVelocity(CVector(0, 0, 0));
    const float firstZ = CWorldGrid::CellToWorldZ(5);
    for (int i = 0; i < 4; ++i)
        ASSERT_NE(Content().CreateObjectAt(cases[i].splat, x, 0.0f, firstZ + 16.0f * float(i), 200), nullptr);
    Tick();
    ShootFrom(CVector(x + 45.0f, 60.0f, firstZ + 24.0f), CVector(x, 0.0f, firstZ + 24.0f), "SKARVEL_SPLAT_VIEW_DIR",
              "splat", picture);
}

}  // namespace
