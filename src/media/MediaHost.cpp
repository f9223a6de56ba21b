/*
 * Answers the media code's questions about the game: assets, sound session and campaign are
 * reported as absent and the theme as 0, while state, race mode, random numbers and logging go to
 * the game's own objects.
 */
#include "media/MediaHost.h"

#include "app/App.h"
#include "app/ErrorMan.h"
#include "app/GameStateMan.h"
#include "app/ShellServices.h"
#include "base/GameRandom.h"

CSound* CMediaHost::GetSound(int /*id*/) { return nullptr; }
CMusic* CMediaHost::GetMusic(int /*id*/) { return nullptr; }

// Empties the buffer as well, so bytes from an earlier load cannot pass for this asset.
bool CMediaHost::LoadAsset(int /*id*/, std::vector<std::uint8_t>& out) {
    out.clear();
    return false;
}

pf::snd::Session* CMediaHost::GetSoundSession() { return nullptr; }

int CMediaHost::GetWorldTheme() { return 0; }

int CMediaHost::GetGameState() {
    CGameStateMan* states = g_pApp ? g_pApp->GetGameStateMan() : nullptr;
    // -1 means there is no app or no state manager yet.
    return states ? states->GetState() : -1;
}

int CMediaHost::GetRaceMode() {
    CGameStateMan* states = g_pApp ? g_pApp->GetGameStateMan() : nullptr;
    return states ? states->GetRaceMode() : -1;
}

bool CMediaHost::HasCampaign() { return false; }
int CMediaHost::GetCampaignCurrentNode() { return ShellServices().GetCampaignCurrentNode(); }
int CMediaHost::Rand() { return GameRand(); }

void CMediaHost::Log(const char* text) { CErrorMan::Log(g_pApp ? g_pApp->GetErrorMan() : nullptr, 18, text); }
