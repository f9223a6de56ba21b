#include "app/GameOptions.h"

#include "app/AppSettings.h"
#include "app/ShellServices.h"

#include <algorithm>

namespace {

struct Option {
    const char* name;
    int defaultValue;
};

const Option kOptions[CGameOptions::OPTION_COUNT] = {
    {"Resolution", 0},  {"Balance", 50},    {"Volume", 50},     {"EffectsLevel", 0}, {"NumDevices", 4},
    {"Controller1", 1}, {"Controller2", 2}, {"Controller3", 3}, {"Controller4", 0},
};

bool ValidIndex(int index) { return index >= 0 && index < CGameOptions::OPTION_COUNT; }

}  // namespace

CGameOptions::CGameOptions(CAppSettings* settings) : m_pSettings(settings) {}

CGameOptions::~CGameOptions() = default;

int CGameOptions::GetDefault(int index) { return ValidIndex(index) ? kOptions[index].defaultValue : 0; }

const char* CGameOptions::GetName(int index) { return ValidIndex(index) ? kOptions[index].name : ""; }

int CGameOptions::Clamp(int index, int value) {
    switch (index) {
    case OPTION_RESOLUTION:
        // Only the two screen modes with panel layouts exist; anything else is 640x480.
        return (value == 1) ? 1 : 0;
    case OPTION_BALANCE:
    case OPTION_VOLUME: return std::clamp(value, 0, 100);
    case OPTION_NUM_DEVICES: return std::max(value, 0);
    default:
        // Controller assignments are checked and repaired by the input manager, the effects
        // level by the manager that applies it.
        return value;
    }
}

int CGameOptions::Get(int index) const {
    if (!ValidIndex(index)) return 0;
    int value = 0;
    // Only a missing value gives the default; one stored as text that is no number reads as 0
    // ("Volume=abc" is silence), one that starts with a number as that number ("12abc" is 12).
    if (!m_pSettings || !m_pSettings->GetInt(kOptions[index].name, value)) return GetDefault(index);
    return Clamp(index, value);
}

bool CGameOptions::Set(int index, int value) {
    if (!ValidIndex(index)) return false;
    value = Clamp(index, value);
    bool ok = m_pSettings && m_pSettings->SetInt(kOptions[index].name, value);
    switch (index) {
    case OPTION_EFFECTS_LEVEL: ShellServices().ApplyEffectsLevel(value); break;
    case OPTION_BALANCE:
        // Read back, so a failed write applies what is really stored.
        ShellServices().SetMusicVolume(Get(OPTION_BALANCE));
        break;
    case OPTION_VOLUME: ShellServices().SetSoundVolume(Get(OPTION_VOLUME)); break;
    default: break;
    }
    return ok;
}
