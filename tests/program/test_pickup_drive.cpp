// Pickups in the real program with the content set's spawners, pickups and splats: on the jungle
// loop a car alone drives along the row of spawners, pressing the action button every other
// update, and collects and uses the pickup of each kind in turn; each use's effect shows on the
// car and each ends. SKARVEL_PICKUP_VIEW_DIR=<folder> keeps the pictures ("pickup_<n>.tga"): a
// pickup on the road, the boost's ride on two wheels and the spinner in use.
#include "app/App.h"
#include "program/GameProgram.h"
#include "vehicle/CarObject.h"
#include "vehicle/CarPickupHelper.h"
#include "world/PickupObject.h"
#include "world/RaceHost.h"
#include "world/Terrain.h"
#include "world/WorldContent.h"
#include "world/WorldGrid.h"

#include "CameraShot.h"
#include "ProgramFixture.h"
#include "TrackDrive.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <vector>

namespace {

// The race host of a hand-driven race that also hears the pickups' events.
struct PickupHost : TrackRaceHost {
    std::vector<std::tuple<int, int, int>> events;  // (event, slot, type)
    void OnPickupEvent(EPickupEvent event, int slot, int type) override {
        events.emplace_back(event, slot, type);
    }
};

// Full throttle, and the action button as the test sets it.
struct PressingDriver : HeldThrottle {
    PressingDriver() : HeldThrottle(127, true) {}
    void GetControls(SDriverControls& out) override {
        HeldThrottle::GetControls(out);
        out.button0 = down ? 1 : 0;
    }
    bool down = false;
};

class PickupDrive : public WorldProgramFixture {
protected:
    std::vector<CPickupObject*> Pickups() {
        std::vector<CPickupObject*> out;
        for (const auto& o : Content().GetObjectList())
            if (auto* p = dynamic_cast<CPickupObject*>(o.get()); p && !p->IsDestroyed()) out.push_back(p);
        return out;
    }

    PickupHost m_race;
    CWorldTopography m_terrain;
};

TEST_F(PickupDrive, ACarCollectsAndUsesThePickupOfEachSpawnerOnTheLoop) {
    StartJungleLoopRace(Content(), m_race, m_terrain);
    if (HasFatalFailure()) return;
    // Spawners on cells 12 down to 7 of row 2, driven in -x; each makes its pickup within 3 s.
    const float z = CWorldGrid::CellToWorldZ(2);
    for (int i = 0; i < 62 && Pickups().size() < 6; ++i) Tick();
    const std::vector<CPickupObject*> pickups = Pickups();
    ASSERT_EQ(pickups.size(), 6u);
    std::set<int> types;
    for (CPickupObject* p : pickups) {
        types.insert(p->GetType());
        EXPECT_NE(p->FindChild(CPickupObject::kTokenKey), nullptr) << "the token";
    }
    EXPECT_EQ(types, (std::set<int>{0, 1, 6, 7, 9, 10})) << "jungle: the mud dropper; 7 the surprise";
    const CVector token = pickups[0]->GetPosition();
    ShootFrom(token + CVector(-14.0f, 10.0f, -22.0f), token + CVector(0, 4, 0), "SKARVEL_PICKUP_VIEW_DIR",
              "pickup", 0);

    // The car starts a cell before the first spawner, heading along the row.
    auto* car = dynamic_cast<CCarObject*>(
        Content().CreateObjectAt(60003, CWorldGrid::CellToWorldX(13) - 8.0f, 2.0f, z, -1));
    ASSERT_NE(car, nullptr);
    car->SetAxes(CVector(-1, 0, 0), CVector(0, 1, 0));
    PressingDriver driver;
    car->SetDriver(&driver);
    for (int i = 0; i < 10; ++i) Tick();
    int picture = 1, shootAt = -1;
    std::set<int> collected, used, ended;
    std::size_t seen = 0;
    for (int frame = 0; frame < 120 && car->GetPosition().x > CWorldGrid::CellToWorldX(6); ++frame) {
        driver.down = frame % 2 == 1;  // a new press every other update
        Tick();
        if (frame == shootAt)
            ShootFrom(car->GetPosition() + CVector(34.0f, 20.0f, -30.0f), car->GetPosition(),
                      "SKARVEL_PICKUP_VIEW_DIR", "pickup", picture++);
        for (; seen < m_race.events.size(); ++seen) {
            const auto [event, slot, type] = m_race.events[seen];
            (event == CRaceHost::kPickupCollected ? collected
             : event == CRaceHost::kPickupUsed    ? used
                                                  : ended)
                .insert(type);
            // The spinner in use, and the boost's ride on two wheels once the car has tilted.
            if (event == CRaceHost::kPickupUsed && type == 0) shootAt = frame + 1;
            if (event == CRaceHost::kPickupUsed && type == 1) shootAt = frame + 4;
        }
    }
    // Each of the row's kinds: the surprise came as one of the others, never as itself.
    for (int type : {1, 0, 6, 9, 10}) {
        SCOPED_TRACE(type);
        EXPECT_TRUE(collected.count(type));
        EXPECT_TRUE(used.count(type));
    }
    EXPECT_FALSE(collected.count(7));
    // Every use but the last ended when the next began; the splat dropper at once.
    EXPECT_GE(ended.size(), used.size() - 1);
    EXPECT_TRUE(ended.count(10));
    bool mud = false;
    for (const auto& o : Content().GetObjectList()) mud = mud || o->GetAssetId() == 12203;
    EXPECT_TRUE(mud) << "the mud dropper's splat";
    // The last one runs out by itself.
    const int last = car->GetActivePickupType();
    driver.down = false;
    for (int i = 0; i < 220 && car->GetActivePickupType() >= 0; ++i) Tick();
    EXPECT_EQ(car->GetActivePickupType(), -1) << last;
    Content().DestroyObject(car);
}

}  // namespace
