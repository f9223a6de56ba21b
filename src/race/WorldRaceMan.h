#pragma once
// The race world (types 1 and 3). What it does so far: a race's start loads the set-up's track
// into the world grid and looks at it from behind the start piece, as the race camera would at
// the start. Drivers, cars and the running race come with their own parts.
#include "world/WorldMan.h"

class CEngineMan;

class CWorldRaceMan : public CWorldMan {
public:
    CWorldRaceMan(CWorldContent& content, CEngineMan* engine) : CWorldMan(content), m_engine(engine) {}

    void StartRace(const CRaceSetup& setup, bool lapOfHonour) override;
    // The inherited tick (destroyed objects, spawning), then, once a race has started, the
    // world's passes: objects, contact points, collisions, finishing steps and the shadows.
    void Tick(uint32_t dtMs) override;
    void Deactivate() override;
    bool IsTrackLoaded() const { return m_trackLoaded; }
    bool IsLapOfHonour() const { return m_lapOfHonour; }

private:
    void LookAtStart();

    CEngineMan* m_engine;
    bool m_trackLoaded = false;
    bool m_lapOfHonour = false;
    bool m_raceStarted = false;
};
