#pragma once
// A player's driver. Its device comes from the player's controller assignment; throttle, brake
// and buttons come straight from it. By default the player does not steer the car directly: left
// and right choose a lane beside the route line (-8, 0 or +8) and the driver steers along the
// route at that lane, as the computer does. With "/FREEFORM" the player steers freely. Force
// feedback from the car is passed on to the device.
#include "race/Driver.h"

class CIODevice;
class CIOManager;

class CHumanDriver : public CDriver {
public:
    // The key sets of assignments 1 to 3: button 0, button 1, steer right, steer left,
    // throttle, brake, each followed by its invert flag.
    static const int kKeySets[3][12];

    // Opens the device of the slot's controller assignment from the input manager (none when io
    // is null); freeForm lets the player steer instead of choosing a lane ("/FREEFORM").
    CHumanDriver(int character, int slot, CIOManager* io = nullptr, bool freeForm = false);
    ~CHumanDriver() override;

    // The device index of a controller assignment (0 the mouse, 1..3 the keyboard, 4..7 the
    // joysticks listed 2 to 5); -1 for any other.
    static int DeviceIndexOf(int assignment);

    bool IsReady() const override { return GetDevice() && m_ready; }
    bool Update(int dtMs) override;
    void GetControls(SDriverControls& out) override;
    void PlayJolt(int n) override;
    void ApplyForceFeedback(int x, int y, int z, int w) override;
    void SetRumble(int gain) override;
    bool CanCollectPickups() override { return true; }
    // A race restarted in place: the lane is held from the grid again, as at the start.
    void ResetState() override;

    bool IsAssisted() const { return m_assist; }
    int GetEndCountdown() const { return m_endCountdown; }
    // The player's device as the input manager holds it now (it may list the devices again).
    CIODevice* GetDevice() const;

    void AssistStep(int dtMs);
    void FreeFormStep(int dtMs);

private:
    // Progress reached the node: record it, and at the end of an open route start the end
    // countdown instead of running past the last node. True when progress moved on.
    bool ReachNode();
    // At the end of an open route: steering held straight, and the car put back once the
    // countdown runs out.
    void RunEndCountdown(int dtMs);

    CIOManager* m_io = nullptr;  // owns the device
    int m_idleSteeringMs = 0;
    int m_endCountdown = 0;
    bool m_assist = true;
    bool m_loaded = false;
    int m_holdMs = 0;
};
