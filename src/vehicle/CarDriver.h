#pragma once
// What a car needs of its driver, which lives in the race layer above (CDriver derives from
// CCarDriver): the controls record it reads once per update, the driver's slot, pickups, force
// feedback and the route progress the car resets. A car without a driver holds null, and runs
// on the neutral record. CDrivenCar is the other direction: what a driver asks of its car.
#include <cstdint>

#include "render/Vector.h"

// The driver controls record: copied whole; the input devices fill the same record. Buttons are
// 1 while held; steering, throttle and brake run from -127 to 127, -127 meaning released (steering
// 0 is straight). The car treats any brake other than -127 as throttle -127 for that frame.
struct SDriverControls {
    uint8_t button0 = 0;  // horn, use the held pickup
    uint8_t button1 = 0;
    int32_t steering = 0;
    int32_t throttle = -127;
    int32_t brake = -127;
};
static_assert(sizeof(SDriverControls) == 16, "the controls record is copied whole as 16 bytes");

// What a driver reads of the car it drives (CCarObject implements it).
class CDrivenCar {
public:
    virtual ~CDrivenCar() = default;
    virtual CVector GetCarPosition() const = 0;
    virtual CVector GetCarVelocity() const = 0;
    virtual CVector GetCarForward() const = 0;
    virtual bool IsCarOnGround() const = 0;
    virtual bool IsCarMovingForward() const = 0;
    // The stunt states: none, the body effects, in a loop, held by a pit piece.
    enum EStunt {
        STUNT_NONE = -1,
        STUNT_RUMBLE = 0,
        STUNT_SPIN = 1,
        STUNT_BOB = 2,
        STUNT_LEAN = 3,
        STUNT_TWO_WHEELS = 4,
        STUNT_LOOP = 6,
        STUNT_PIT = 8,
    };
    virtual int GetStuntState() const = 0;
    // Puts the car back on the track: at once for -1, else after delay ms.
    virtual void Respawn(int delayMs) = 0;
    // A race event for the taunt display.
    virtual void PostTaunt(int event) = 0;
    // Marks button i as pressed this update (a computer driver's use of its pickup).
    virtual void SetButtonPressed(int i) = 0;
    // The driver is being deleted: the car runs on the neutral record from now on.
    virtual void ForgetDriver(const class CCarDriver* driver) = 0;
};

class CCarDriver {
public:
    virtual ~CCarDriver() = default;
    // The record for this update; the default is the neutral record.
    virtual void GetControls(SDriverControls& out) { out = SDriverControls{}; }
    // The driver's slot (0 to 7), -1 when it has none.
    virtual int GetSlot() const { return -1; }
    virtual bool CanCollectPickups() { return false; }
    virtual void PlayJolt(int n) { (void)n; }
    virtual void ApplyForceFeedback(int x, int y, int z, int w) {
        (void)x;
        (void)y;
        (void)z;
        (void)w;
    }
    virtual void SetRumble(int gain) { (void)gain; }
    // The car was put back on the track.
    virtual void OnCarReset() {}
    // Progress, previous progress and hint set to route node i (wrapped into the route).
    virtual void SetRouteNodeIndex(int i) { (void)i; }
    // The node index the driver keeps between route queries; null when it keeps none.
    virtual int* GetNodeHint() { return nullptr; }
    // The car's SetDriver tells the driver its car (null when the car lets go of it).
    virtual void SetCar(CDrivenCar* car) { (void)car; }
    // The progress node the car last reached; the respawn puts it back there.
    virtual int GetLastReachedNode() const { return 0; }
    virtual bool IsFinished() const { return false; }
    // A player's driver (the player marker and the respawn's marker are shown for it).
    virtual bool IsHuman() const { return false; }
    // The other cars this driver watches, in order.
    virtual int GetWatchedCarCount() const { return 0; }
    virtual CDrivenCar* GetWatchedCar(int i) const {
        (void)i;
        return nullptr;
    }
};
