#pragma once
// The effects level (game option "EffectsLevel": 0, 1 or 2) scales the visual extras to the
// machine: it switches the particle systems, the race world's high detail and the size of the
// skid-mark pool. The application starts it among the last managers and the game options apply
// the level again whenever the option changes.
#include "app/ManagerInterface.h"

class CAdaptiveSfxMan : public CManagerInterface {
public:
    static constexpr int kLevels = 3;

    CAdaptiveSfxMan() = default;
    ~CAdaptiveSfxMan() override = default;
    int StartManager() override;
    int StopManager() override;

    // Reads the option; any value other than 0, 1 or 2 changes nothing.
    void ApplyEffectsLevel();
    void ApplyEffectsLevel(int level);
    void SetLevel(int level);
    int GetLevel() const { return m_level; }
    int GetSkidMarkBudget(int level) const {
        return level >= 0 && level < kLevels ? m_skidMarkBudgets[level] : 0;
    }

private:
    void ApplyLevel();

    int m_level = -1;
    int m_particleThreshold = 0;
    int m_skidMarkBudgets[kLevels] = {0, 70, 170};
};
