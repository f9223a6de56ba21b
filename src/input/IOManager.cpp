/*
 * Starts and stops controller input and holds, for each player, an assignment value and at most
 * one open device. StartManager creates the input system, lists the attached devices and loads the
 * assignments, but opens nothing: OpenDevice does that afterwards from the listed ids, and PollAll
 * reads whatever is open. The device list is static, and both OpenDevice and GetDeviceCount depend
 * on it.
 */
#include "input/IOManager.h"

#include "app/App.h"
#include "app/ErrorMan.h"
#include "app/GameOptions.h"

#include <string>

std::vector<pf::InputGuid> CIOManager::s_deviceList;

namespace {

constexpr int kDefaultAssignments[CIOManager::kPlayerCount] = {1, 2, 3, 0};
constexpr int kRecordChannel = 10;

bool ValidPlayer(int player) { return player >= 0 && player < CIOManager::kPlayerCount; }

}  // namespace

CIOManager::CIOManager() = default;

CIOManager::~CIOManager() { StopManager(); }

int CIOManager::CanStart(const CManagerInterface* manager) {
    if (!g_pApp || !g_pApp->GetErrorMan()) return 1;
    return (manager && !manager->IsStarted()) ? 1 : 0;
}

int CIOManager::StartManager() {
    if (m_bStarted) StopManager();
    // With no manager given, this tests only that the application and its error manager exist.
    if (CanStart(nullptr) == 1) return 1;
    std::string error;
    m_pDirectInput = pf::InputSystem::Create(error);
    if (!m_pDirectInput) {
        CErrorMan::LogDXError(CErrorMan::kFatalChannel, "Failed to initialize DirectInput\n", -1);
        return 1;
    }
    s_deviceList.clear();
    for (const pf::AttachedDevice& device : m_pDirectInput->EnumDevices())
        s_deviceList.push_back(device.guid);
    const int count = GetDeviceCount();

    CGameOptions* options = g_pApp->GetGameOptions();
    for (int i = 0; i < kPlayerCount; ++i) {
        m_iAssignments[i] = kDefaultAssignments[i];
        if (options) m_iAssignments[i] = options->Get(CGameOptions::OPTION_CONTROLLER1 + i);
    }
    // The repair runs even without options, being the left operand; only writing the result back
    // needs them, and only when a player was changed.
    if (RepairAssignments(m_iAssignments, count) >= 0 && options) {
        for (int i = 0; i < kPlayerCount; ++i)
            options->Set(CGameOptions::OPTION_CONTROLLER1 + i, m_iAssignments[i]);
    }
    if (options) options->Set(CGameOptions::OPTION_NUM_DEVICES, count);
    m_bStarted = true;
    return 0;
}

// With a count of 6, {1, 1, 3, 0} marks player 1 for sharing value 1 with player 0; candidate 1
// clashes, 2 is free, and the result is {1, 2, 3, 0}.
int CIOManager::RepairAssignments(int a[kPlayerCount], int count) {
    auto outside = [count](int v) { return v < 0 || v >= count; };
    int marked = -1;
    for (int i = 0; i < kPlayerCount && marked < 0; ++i) {
        for (int j = 0; j < kPlayerCount; ++j) {
            if (outside(a[i])) {
                marked = i;
                break;
            }
            if (outside(a[j]) || (i != j && a[i] == a[j])) {
                marked = j;
                break;
            }
        }
    }
    if (marked < 0) return -1;
    // From 1 upwards, wrapping to 0, until a whole pass over the other players finds no clash.
    // Every clash moves the candidate on, so after count moves every value was taken: with fewer
    // values than players none may be free, and the player is left without one.
    int candidate = 1;
    int moves = 0;
    for (;;) {
        bool clash = false;
        for (int j = 0; j < kPlayerCount; ++j) {
            if (j == marked || a[j] != candidate) continue;
            candidate = candidate + 1 >= count ? 0 : candidate + 1;
            clash = true;
            ++moves;
        }
        if (!clash && !outside(candidate)) {
            a[marked] = candidate;
            return marked;
        }
        // With a count of 2, {1, 2, 3, 0} marks player 1, whose 2 is out of range. The candidate
        // swings between 1 and 0, both taken, until the fourth move exceeds the count and the
        // player gets -1.
        if (moves > count || outside(candidate)) {
            a[marked] = -1;
            return marked;
        }
    }
}

int CIOManager::StopManager() {
    s_deviceList.clear();
    // The devices are released before the input system that opened them. Calling this again does
    // no harm, since resetting an empty pointer does nothing.
    for (auto& device : m_pDevices) device.reset();
    m_pDirectInput.reset();
    m_bStarted = false;
    return 0;
}

void CIOManager::PollAll(int ms) {
    for (auto& device : m_pDevices)
        if (device) device->Poll(ms);
}

CIODevice* CIOManager::OpenDevice(int player, int index) {
    if (!ValidPlayer(player)) return nullptr;
    std::unique_ptr<CIODevice>& device = m_pDevices[player];
    if (index < 0) {
        if (device) device->ResetRanges();
    } else if (index < static_cast<int>(s_deviceList.size())) {
        // The old device is closed before the new one is opened. If creation then fails, the
        // player is left without a device and the call returns null.
        device.reset();
        device = CIODevice::CreateDevice(s_deviceList[static_cast<std::size_t>(index)], m_pDirectInput.get(),
                                         player);
        if (device) device->SetAcquired(true);
    }
    return device.get();
}

CIODevice* CIOManager::GetDevice(int player) const {
    return ValidPlayer(player) ? m_pDevices[player].get() : nullptr;
}

int CIOManager::GetControllerAssignment(int player) const {
    return ValidPlayer(player) ? m_iAssignments[player] : -1;
}

void CIOManager::SetControllerAssignment(int player, int value) {
    // Neither range nor clashes are checked, and the options are not updated: the next successful
    // StartManager replaces this value.
    if (ValidPlayer(player)) m_iAssignments[player] = value;
}

int CIOManager::GetDeviceCount() { return static_cast<int>(s_deviceList.size()) + 2; }

void CIOManager::RecordAll(bool on) {
    if (g_pApp && g_pApp->GetErrorMan()) g_pApp->GetErrorMan()->CloseLog(kRecordChannel);
    // Recording and playback exclude each other, so starting or stopping one clears the flag of
    // the other. Only devices open at this moment are switched.
    m_bRecord = on;
    m_bPlayback = false;
    for (auto& device : m_pDevices) {
        if (!device) continue;
        if (on)
            device->StartRecording();
        else
            device->StopRecordOrPlayback();
    }
}

void CIOManager::PlaybackAll(bool on) {
    if (g_pApp && g_pApp->GetErrorMan()) g_pApp->GetErrorMan()->CloseLog(kRecordChannel);
    m_bPlayback = on;
    m_bRecord = false;
    for (auto& device : m_pDevices) {
        if (!device) continue;
        if (on)
            device->StartPlayback();
        else
            device->StopRecordOrPlayback();
    }
}
