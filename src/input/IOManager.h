// The input manager: owns the input system for the whole run, lists the attached devices at
// start, keeps each player's controller assignment (which the options screen edits and the
// settings keep) and the player's open device, and polls every open device once per update.
#pragma once

#include "app/ManagerInterface.h"
#include "input/IODevice.h"

#include <memory>
#include <vector>

class CIOManager : public CManagerInterface {
public:
    static constexpr int kPlayerCount = 4;

    CIOManager();
    ~CIOManager() override;

    // 0 when the application and its error manager exist and the manager, when given, is
    // started; 1 otherwise.
    static int CanStart(const CManagerInterface* manager);
    int StartManager() override;
    int StopManager() override;

    // Every open device reads its player's controls, players 0 to 3.
    void PollAll(int ms);
    // A negative index resets the player's device's ranges; the index of a listed device opens
    // that device for the player in place of the present one; any other index changes nothing.
    // Returns the player's device after the call.
    CIODevice* OpenDevice(int player, int index);
    CIODevice* GetDevice(int player) const;
    // Assignments: 0 the mouse; 1, 2 and 3 the keyboard with one of three key sets; 4 to 7 the
    // joysticks listed 2 to 5. -1 for a player outside 0..3 (or one that no free value was left
    // for).
    int GetControllerAssignment(int player) const;
    void SetControllerAssignment(int player, int value);
    // Listed devices + 2: the number of assignment values on offer.
    static int GetDeviceCount();
    void RecordAll(bool on);
    void PlaybackAll(bool on);

    // Checks the assignments against count values and gives the first player found out of range
    // or clashing with another a free value. Returns that player, or -1 when all were fine.
    // When no value is free the player is left without one (-1).
    static int RepairAssignments(int assignments[kPlayerCount], int count);

private:
    std::unique_ptr<pf::InputSystem> m_pDirectInput;
    bool m_bPlayback = false;
    bool m_bRecord = false;
    std::unique_ptr<CIODevice> m_pDevices[kPlayerCount];
    int m_iAssignments[kPlayerCount] = {1, 2, 3, 0};

    // The attached devices in the input system's order, for the whole program.
    static std::vector<pf::InputGuid> s_deviceList;
};
