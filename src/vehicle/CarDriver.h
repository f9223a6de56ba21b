#pragma once
// What a car needs of its driver, which lives in the race layer above (CDriver derives from
// CCarDriver): the controls record it reads once per update, the driver's slot, pickups, force
// feedback and the route progress the car resets. A car without a driver holds null.
#include <cstdint>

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
};
