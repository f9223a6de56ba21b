// For the program tests that drive one car by hand on a game track: the race as the world sees
// it (running, on the track's terrain, with plain theme values), a driver that holds the
// throttle, and the start of such a race on the jungle loop track.
#pragma once

#include "app/App.h"
#include "app/GameStateMan.h"
#include "assets/AssetMan.h"
#include "program/GameManagers.h"
#include "vehicle/CarDriver.h"
#include "world/RaceHost.h"
#include "world/Terrain.h"
#include "world/WorldContent.h"

#include <gtest/gtest.h>

struct TrackRaceHost : CRaceHost {
    CWorldTopography* topography = nullptr;
    bool IsRaceActive() override { return true; }
    bool IsRaceRunning() override { return true; }
    CWorldTopography* GetTopography() override { return topography; }
    float GetThemeSideGrip(int, int) override { return 1.0f; }
    float GetThemeWheelGrip(int, int) override { return 0.4f; }
    float GetThemeSkidThreshold(int, int) override { return 1.0f; }
    float GetThemeSpringFactor(int, int) override { return 0.05f; }
};

// Holds the throttle at one value; collects pickups when told to.
struct HeldThrottle : CCarDriver {
    explicit HeldThrottle(int throttle, bool collects = false) : throttle(throttle), collects(collects) {}
    ~HeldThrottle() override {
        if (car) car->ForgetDriver(this);
    }
    void GetControls(SDriverControls& out) override {
        out = SDriverControls{};
        out.throttle = static_cast<decltype(out.throttle)>(throttle);
    }
    int GetSlot() const override { return 0; }
    bool CanCollectPickups() override { return collects; }
    void SetCar(CDrivenCar* c) override { car = c; }

    int throttle;
    bool collects;
    CDrivenCar* car = nullptr;
};

// The race state on a game track of the theme, a few updates in.
inline void EnterThemeRace(int theme, const char* track) {
    CGameStateMan* states = g_pApp->GetGameStateMan();
    ProgramManagers().assetMan->SetWorldTheme(theme, true);
    states->SetRaceMode(1);
    states->SetTrackFile(track, 5);
    ASSERT_TRUE(states->SetState(STATE_RACE));
    for (int i = 0; i < 3; ++i) g_pApp->Update();
}
inline void EnterJungleRace(const char* track) { EnterThemeRace(0, track); }

// The race state on "jungle loop.trk" with its terrain built and the host set; the caller takes
// the host away (SetRaceHost(nullptr)) before the world goes.
inline void StartJungleLoopRace(CWorldContent& content, TrackRaceHost& race, CWorldTopography& terrain) {
    EnterJungleRace("jungle loop.trk");
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(terrain.CreateFromWorld(content));
    race.topography = &terrain;
    SetRaceHost(&race);
}
