/*
 * Builds the front end's panels for the slide-out manager, holds the request for the next video,
 * and gives the panels null-tolerant access to the application's managers. Install hands the
 * manager a factory that calls Make. The logo and video panels also receive this object, because
 * the first writes the shared request through SetNextVideo and the second reads it. The helpers in
 * the screens namespace that depend on g_pApp look it up on every call, so a missing application
 * turns them into no-ops or fallback results.
 */
#include "screens/ScreenPanels.h"

#include "app/App.h"
#include "app/CommandLineParser.h"
#include "app/EventMan.h"
#include "app/GameOptions.h"
#include "app/GameStateMan.h"
#include "app/ShellServices.h"
#include "input/IOManager.h"
#include "screens/DriverPanels.h"
#include "screens/MainMenuPanels.h"
#include "screens/OptionsPanels.h"
#include "screens/RaceEndPanels.h"
#include "screens/StartupPanels.h"
#include "screens/TrackFilePanel.h"
#include "screens/WorldMapPanel.h"
#include "ui/HelpManager.h"
#include "ui/UiHost.h"

// An index without a case goes to MakeDriverPanel, and its result, null included, is returned
// unchanged.
std::unique_ptr<CSlideOut> CScreenPanels::Make(int index, int dataId, CSlideOutMan* man, bool help) {
    switch (index) {
    case 5: return std::make_unique<CRaceEndOptionsSlideOut>(dataId, man, help);
    case 7: return std::make_unique<CMainScreenSlideOut>(dataId, man, help);
    case 8: return std::make_unique<CMainScreen2SlideOut>(dataId, man, help);
    case 11: return std::make_unique<CTrackFileSlideOut>(dataId, man, help);
    case 12: return std::make_unique<CMultiPlayerSlideOut>(dataId, man, help);
    case 13: return std::make_unique<CWorldMapSlideOut>(dataId, man, help);
    case 14: return std::make_unique<CLapOfHonourSlideOut>(dataId, man, help);
    case 15: return std::make_unique<COptionsSlideOut>(dataId, man, help);
    case 17: return std::make_unique<CVideoSlideout>(dataId, man, help, *this);
    case 18: return std::make_unique<CJTWSlideOut>(dataId, man, help, *this);
    default: return MakeDriverPanel(index, dataId, man, help);
    }
}

void CScreenPanels::Install(CSlideOutMan& man) {
    // The lambda holds a bare this, so the object must stay at its address while the manager can
    // still make panels.
    man.SetPanelFactory([this](int index, int dataId, CSlideOutMan* owner, bool help) {
        return Make(index, dataId, owner, help);
    });
}

// Replaces the whole request, so one not yet played is lost. The integer division drops the
// remainder: 1000 becomes 40 and anything from 0 to 24 becomes 0. With updates of 16 ms, 40 runs
// out on the third (24, 8, -8).
void CScreenPanels::SetNextVideo(int videoId, int nextState, bool keyEnds, bool clickEnds, int delayMs,
                                 int speechId) {
    m_video = SVideoRequest{videoId, nextState, keyEnds, clickEnds, delayMs / 25, speechId};
}

namespace screens {

CApp* App() { return g_pApp; }

CGameStateMan* GameStates() { return g_pApp ? g_pApp->GetGameStateMan() : nullptr; }

void SetState(int state) {
    if (CGameStateMan* states = GameStates()) states->SetState(state);
}

void SetRaceMode(int mode) {
    if (CGameStateMan* states = GameStates()) states->SetRaceMode(mode);
}

void Post(int id) {
    if (CEventMan* events = g_pApp ? g_pApp->GetEventMan() : nullptr) events->Post(id);
}

bool TakeLatched(int id) {
    CEventMan* events = g_pApp ? g_pApp->GetEventMan() : nullptr;
    return events && events->TakeLatched(id, nullptr);
}

bool SpeakHelp(int id, int priority) {
    CHelpManager* help = CHelpManager::Instance();
    return help && help->Speak(id, priority);
}

// Without an options object a read gives the default, while SetOption drops its write, so a value
// set then is not read back.
int GetOption(int index) {
    CGameOptions* options = g_pApp ? g_pApp->GetGameOptions() : nullptr;
    return options ? options->Get(index) : CGameOptions::GetDefault(index);
}

void SetOption(int index, int value) {
    if (CGameOptions* options = g_pApp ? g_pApp->GetGameOptions() : nullptr) options->Set(index, value);
}

int DeviceCount() { return ShellServices().GetDeviceCount(); }

int GetControllerAssignment(int player) { return ShellServices().GetControllerAssignment(player); }

void SetControllerAssignment(int player, int value) {
    ShellServices().SetControllerAssignment(player, value);
}

void RequestRestart() {
    if (g_pApp) g_pApp->RequestRestart();
}

void SaveHelpState() {
    if (CHelpManager* help = CHelpManager::Instance()) help->SaveHelpState();
}

bool IsRestart() {
    CCommandLineParser* line = g_pApp ? g_pApp->GetCommandLineParser() : nullptr;
    return line && line->IsRestart();
}

bool ResolutionFallback() { return g_pApp && g_pApp->GetResolutionFallback(); }

}  // namespace screens
