/*
 * Turns one effects level into calls on the particle systems, the race world host and the global
 * shadow manager. Starting refills the thresholds and budgets first, because applying the level
 * reads them, and then takes the level from the game options.
 */
#include "render/AdaptiveSfxMan.h"

#include "app/App.h"
#include "app/GameOptions.h"
#include "render/ParticleSystem.h"
#include "render/RaceWorldHost.h"
#include "render/ShadowMan.h"

int CAdaptiveSfxMan::StartManager() {
    m_skidMarkBudgets[0] = 0;
    m_skidMarkBudgets[1] = 70;
    m_skidMarkBudgets[2] = 170;
    m_particleThreshold = 0;
    m_bStarted = true;
    ApplyEffectsLevel();
    return 0;
}

int CAdaptiveSfxMan::StopManager() {
    m_bStarted = false;
    return 0;
}

void CAdaptiveSfxMan::ApplyEffectsLevel() {
    if (g_pApp && g_pApp->GetGameOptions())
        ApplyEffectsLevel(g_pApp->GetGameOptions()->Get(CGameOptions::OPTION_EFFECTS_LEVEL));
}

void CAdaptiveSfxMan::ApplyEffectsLevel(int level) {
    if (level >= 0 && level < kLevels) SetLevel(level);
}

void CAdaptiveSfxMan::SetLevel(int level) {
    m_level = level;
    ApplyLevel();
}

void CAdaptiveSfxMan::ApplyLevel() {
    if (m_level < 0 || m_level >= kLevels) return;
    // With the threshold at 0, level 0 switches particles off while 1 and 2 switch them on; high
    // detail needs level 2.
    CParticleSystem::SetParticlesEnabled(m_level > m_particleThreshold);
    RaceWorldHost().SetHighDetail(m_level > 1);
    if (CShadowMan* shadows = GetGlobalShadowMan()) {
        shadows->SetShadowsDisabled(false);
        shadows->SetSkidMarkBudget(m_skidMarkBudgets[m_level]);
    }
}
