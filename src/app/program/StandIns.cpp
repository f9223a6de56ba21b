#include "app/program/StandIns.h"
#include "render/AdaptiveSfxMan.h"

#include "app/App.h"
#include "app/EventMan.h"
#include "app/GameStateMan.h"
#include "app/program/Trace.h"
#include "app/program/UiWiring.h"
#include "ui/SlideOutMan.h"
#include "assets/AssetMan.h"
#include "input/IOManager.h"
#include "engine/GameRandom.h"
#include "media/GameSoundController.h"
#include "media/Music.h"
#include "render/EngineMan.h"

CStandInManager::CStandInManager(std::string name) : m_name(std::move(name))
{
    TraceManagers("create " + m_name);
}

CStandInManager::~CStandInManager() = default;

int CStandInManager::StartManager()
{
    m_bStarted = true;
    TraceManagers("start " + m_name);
    return 0;
}

int CStandInManager::StopManager()
{
    m_bStarted = false;
    return 0;
}

StandIns& GetStandIns()
{
    static StandIns s;
    return s;
}

namespace {

CSlideOutMan* SlideOutMan()
{
    return g_pApp ? g_pApp->GetSlideOutMan() : nullptr;
}

}  // namespace

bool CProgramServices::HasSlideOutMan()
{
    return SlideOutMan() != nullptr;
}

void CProgramServices::SetSlideOut(int index)
{
    StandIns& s = GetStandIns();
    if (CSlideOutMan* man = SlideOutMan())
        man->SetSlideOut(index);
    if (index == s.currentSlideOut)
        return;
    s.currentSlideOut = index;
    TraceManagers("slideout " + std::to_string(index));
}

void CProgramServices::ReshowSlideOuts()
{
    if (CSlideOutMan* man = SlideOutMan())
        man->Reshow();
}

void CProgramServices::OnChar(unsigned char c)
{
    if (CSlideOutMan* man = SlideOutMan())
        man->OnChar(c);
}

void CProgramServices::OnMouseDown(int x, int y, int button)
{
    SetUiMouseButton(button, true);
    if (CSlideOutMan* man = SlideOutMan())
        man->OnMouseDown(x, y, button);
}

void CProgramServices::OnMouseUp(int x, int y, int button)
{
    SetUiMouseButton(button, false);
    if (CSlideOutMan* man = SlideOutMan())
        man->OnMouseUp(x, y);
}

void CProgramServices::OnMouseWheel(int delta)
{
    if (CSlideOutMan* man = SlideOutMan())
        man->OnMouseWheel(delta);
}

bool CProgramServices::SetWorldType(int type)
{
    StandIns& s = GetStandIns();
    if (type == s.currentWorldType)
        return true;
    if (type < 0 || type > 14)
        return false;
    // No message of the old screen survives the switch.
    if (g_pApp && g_pApp->GetEventMan())
        g_pApp->GetEventMan()->ClearAll();
    s.currentWorldType = type;
    if (type == 1) {
        // The race world takes the set-up and a new seed as it becomes current.
        GameSeed(static_cast<uint32_t>(GameRand()));
        CGameStateMan* states = g_pApp ? g_pApp->GetGameStateMan() : nullptr;
        if (states && states->GetState() != STATE_LAP_OF_HONOUR)
            states->GetRaceSetup(&s.raceSetup);
    }
    TraceManagers("world " + std::to_string(type));
    return true;
}

int CProgramServices::GetCurrentWorldType()
{
    return GetStandIns().currentWorldType;
}

void CProgramServices::RestartInput()
{
    if (CIOManager* io = g_pApp ? g_pApp->GetIOManager() : nullptr) {
        io->StopManager();
        io->StartManager();
    }
}

int CProgramServices::GetDeviceCount()
{
    return CIOManager::GetDeviceCount();
}

void CProgramServices::RecreatePointer()
{
    if (g_pApp && g_pApp->GetEngineMan())
        g_pApp->GetEngineMan()->RecreatePointer();
}

int CProgramServices::GetWorldTheme()
{
    CAssetMan* assets = g_pApp ? g_pApp->GetAssetMan() : nullptr;
    return assets ? assets->GetWorldTheme() : 0;
}

int CProgramServices::Rand()
{
    return GameRand();
}

void CProgramServices::ApplyEffectsLevel(int level)
{
    if (CAdaptiveSfxMan* sfx = GetStandIns().adaptiveSfxMan.get())
        sfx->ApplyEffectsLevel(level);
}

void CProgramServices::SetMusicVolume(int volume)
{
    if (CMusicManager* music = g_pApp ? g_pApp->GetMusicManager() : nullptr)
        music->SetVolume(volume);
}

void CProgramServices::SetSoundVolume(int volume)
{
    if (CGameSoundController* sound = g_pApp ? g_pApp->GetGameSoundController() : nullptr)
        sound->SetVolume(static_cast<std::uint8_t>(volume));
}
