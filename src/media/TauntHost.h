#pragma once
// What the taunts need of the layers above media: the cars and their drivers (race and vehicle),
// the race mode and game state, and the interface sound. The game program installs a host that
// answers from the real managers; until then (and in tests without one) every answer is "none".
#include "base/HostSlot.h"

class CCarObject;

struct STauntPoint {
    float x = 0, y = 0, z = 0;
};

class CTauntHost {
public:
    virtual ~CTauntHost() = default;
    // The slot (0..7) of the car's driver in the race; -1 when the car has no driver.
    virtual int GetDriverSlot(const CCarObject* /*car*/) { return -1; }
    // The character (0..12) the car's driver plays; -1 when none.
    virtual int GetDriverCharacter(const CCarObject* /*car*/) { return -1; }
    virtual bool IsHumanDriver(const CCarObject* /*car*/) { return false; }
    // The car's position in the world; false when it cannot be told.
    virtual bool GetCarPosition(const CCarObject* /*car*/, STauntPoint& /*out*/) { return false; }
    // The car of the driver in slot 0 (the first player), or null.
    virtual const CCarObject* GetFirstPlayerCar() { return nullptr; }
    // Race mode 4: several players share the screen and no taunt is shown.
    virtual bool IsMultiplayerRace() { return false; }
    // Game state 18: the monitor frames its clip with the lap-of-honour bitmap.
    virtual bool IsLapOfHonour() { return false; }
    // An interface sound through the game sound controller.
    virtual void PlayUISound(int /*soundId*/) {}
};

// The installed host; a do-nothing one when none is. The caller keeps ownership; null restores
// the do-nothing host.
inline CTauntHost& TauntHost() { return HostSlotOf<CTauntHost>().Get(); }
inline void SetTauntHost(CTauntHost* host) { HostSlotOf<CTauntHost>().Set(host); }
