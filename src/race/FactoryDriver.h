#pragma once
// The jam truck's driver: full throttle along the route, keeping to one edge of the road (the
// positive side going along the route, the negative side coming back), turning back at the ends
// of an open route and at stunt pieces. It has no watchdog, needs no start lights and never
// collects pickups; it stops driving when its truck is destroyed or taken out of the race.
#include "race/Driver.h"

class CFactoryDriver : public CDriver {
public:
    enum { kAlong = 1, kAgainst = 2 };
    // A node within this distance (horizontally) counts as reached.
    static constexpr float kReachDistance = 5.0f;

    CFactoryDriver(int character, int slot);

    // False when there is nothing to drive.
    bool Update(int dtMs) override;
    void GetControls(SDriverControls& out) override { out = m_output; }

    int GetDirection() const { return m_direction; }
    bool IsLoaded() const { return m_loaded; }

private:
    void Drive(int dtMs);
    // Direction reversed; the next node moves two back the way the truck came.
    void TurnBack(int& next, int& sign);

    int m_direction = kAlong;
    SDriverControls m_output;
    bool m_loaded = false;
    bool m_reached = false;
};
