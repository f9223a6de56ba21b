#include "media/MediaHost.h"

#include "app/App.h"
#include "app/ErrorMan.h"
#include "app/GameStateMan.h"
#include "app/ShellServices.h"
#include "assets/AssetMan.h"
#include "base/GameRandom.h"
#include "media/GameSoundController.h"

namespace {
CAssetMan* Assets() { return g_pApp ? g_pApp->GetAssetMan() : nullptr; }
}  // namespace

CSound* CMediaHost::GetSound(int id) { return Assets() ? Assets()->GetSound(id) : nullptr; }
CMusic* CMediaHost::GetMusic(int id) { return Assets() ? Assets()->GetMusic(id) : nullptr; }

bool CMediaHost::LoadAsset(int id, std::vector<std::uint8_t>& out) {
    out.clear();
    return Assets() && Assets()->LoadAsset(id, out);
}

pf::snd::Session* CMediaHost::GetSoundSession() {
    CGameSoundController* controller = g_pApp ? g_pApp->GetGameSoundController() : nullptr;
    return controller ? controller->GetLibraryHandle() : nullptr;
}

int CMediaHost::GetWorldTheme() { return Assets() ? Assets()->GetWorldTheme() : 0; }

int CMediaHost::GetGameState() {
    CGameStateMan* states = g_pApp ? g_pApp->GetGameStateMan() : nullptr;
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
