/*
 * Carries the race world's requests out to the application's managers and to the slide-out panels.
 * CProgramRaceShell covers game state, messages, sounds, assets and tracing; CProgramRaceFrontEnd
 * covers the panels, the campaign and the message box, which is the only state it keeps of its
 * own. Both hold references to the application and the worlds, which must outlive them. Managers
 * are fetched again on each call, and where one is missing the request is dropped or answered with
 * a default.
 */
#include "program/RaceWiring.h"

#include <cstdlib>

#include "app/App.h"
#include "app/CommandLineParser.h"
#include "app/DStr.h"
#include "app/EventMan.h"
#include "app/GameStateMan.h"
#include "app/Message.h"
#include "app/RaceSetup.h"
#include "app/ShellServices.h"
#include "assets/AssetMan.h"
#include "assets/FileSaver.h"
#include "assets/ObjectAssets.h"
#include "media/GameSoundController.h"
#include "media/Music.h"
#include "program/GameManagers.h"
#include "program/Trace.h"
#include "race/RaceSlideOut.h"
#include "race/WorldRaceMan.h"
#include "render/ParticleSystem.h"
#include "render/ShadowMan.h"
#include "screens/CampaignMan.h"
#include "screens/RaceEndPanels.h"
#include "ui/SlideOutMan.h"
#include "world/RouteNodeMan.h"
#include "world/WorldMan.h"

// Leaves the set-up untouched when the variable is unset or empty.
void ApplyDeveloperRace(CRaceSetup& setup) {
    const char* track = std::getenv("SKARVEL_RACE_TRACK");
    if (!track || !*track) return;
    // A game track by its file name in place of the one the menus chose, so that a scripted
    // race always runs on the same track; a set-up without drivers gets the first player
    // character and three rivals.
    SetRaceSetupTrack(&setup, track);
    // Written after SetRaceSetupTrack, so the game track folder stands whatever folder the set-up
    // had before.
    setup.trackFolder = filestore::kGameTracks;
    // Drivers already chosen are kept: a set-up with 2 cars keeps those 2 and only its track
    // changes, while one with 0 cars gets the four below.
    if (setup.carCount > 0) return;
    setup.carCount = 4;
    const int characters[4] = {9, 0, 1, 2};
    // Slot 0 gets character 9 and slots 1 to 3 get characters 0, 1 and 2. Kind, car and skin are
    // derived from the character, so the four fields of a slot agree with each other.
    for (int i = 0; i < 4; ++i) {
        setup.character[i] = characters[i];
        setup.driverKind[i] = GetCharacterDriverKind(characters[i]);
        setup.carId[i] = GetCharacterCarId(characters[i]);
        setup.skin[i] = GetCharacterDefaultSkin(characters[i]);
        setup.tyre[i] = 0;
    }
}

bool IsRaceTraced() {
    const char* path = std::getenv("SKARVEL_TRACE_RACE");
    return path && *path;
}

void TraceRaceLine(const std::string& line) { AppendTraceLine("SKARVEL_TRACE_RACE", line); }

// -1 stands for no state manager.
int CProgramRaceShell::GetGameState() {
    return m_app.GetGameStateMan() ? m_app.GetGameStateMan()->GetState() : -1;
}

void CProgramRaceShell::SetGameState(int state) {
    if (m_app.GetGameStateMan()) m_app.GetGameStateMan()->SetState(state);
}

int CProgramRaceShell::GetRaceMode() {
    return m_app.GetGameStateMan() ? m_app.GetGameStateMan()->GetRaceMode() : RACE_MODE_SINGLE;
}

// param is written only when true is returned, and carries just the message's first parameter.
bool CProgramRaceShell::TakeMessage(int id, int& param) {
    CEventMan* events = m_app.GetEventMan();
    CMessage m;
    if (!events || !events->TakeLatched(id, &m)) return false;
    param = m.GetParamInt(0);
    return true;
}

void CProgramRaceShell::SetKeyPressed(int key) {
    if (m_app.GetEventMan()) m_app.GetEventMan()->SetKeyPressed(key);
}

void CProgramRaceShell::PostMessage(int id) {
    if (m_app.GetEventMan()) m_app.GetEventMan()->Post(id);
}

// A missing command line parser counts as the switch not being given; the two queries below follow
// the same rule.
bool CProgramRaceShell::IsQFTest() {
    return m_app.GetCommandLineParser() && m_app.GetCommandLineParser()->IsQFTest();
}

bool CProgramRaceShell::IsFreeForm() {
    return m_app.GetCommandLineParser() && m_app.GetCommandLineParser()->IsFreeForm();
}

bool CProgramRaceShell::IsDebugInfo() {
    return m_app.GetCommandLineParser() && m_app.GetCommandLineParser()->IsDebugInfo();
}

uint32_t CProgramRaceShell::GetRaceSeed() { return m_worlds.GetRaceSeed(); }

int CProgramRaceShell::GetCampaignCurrentNode() { return ShellServices().GetCampaignCurrentNode(); }

// Without a sound controller the call is dropped, so a race can run silent. The race sound calls
// below follow the same rule.
void CProgramRaceShell::PlayUISound(int id) {
    if (ProgramManagers().gameSoundController) ProgramManagers().gameSoundController->PlayUISound(id);
}

void CProgramRaceShell::StartRaceSounds(int players, bool multiplayer) {
    if (ProgramManagers().gameSoundController)
        ProgramManagers().gameSoundController->StartRace(players, multiplayer);
}

void CProgramRaceShell::StopRaceSounds() {
    if (ProgramManagers().gameSoundController) ProgramManagers().gameSoundController->StopRace();
}

void CProgramRaceShell::SetSoundsPaused(bool on) {
    if (ProgramManagers().gameSoundController) ProgramManagers().gameSoundController->SetPaused(on);
}

void CProgramRaceShell::SetMusicPaused(bool on) {
    if (ProgramManagers().musicManager) ProgramManagers().musicManager->SetPaused(on);
}

// An empty string means either no asset manager or a text that could not be loaded; the caller
// cannot tell the two apart.
std::string CProgramRaceShell::LoadText(int id) {
    CDStr text;
    if (!ProgramManagers().assetMan || !ProgramManagers().assetMan->LoadAssetText(id, text)) return {};
    return text.Str();
}

int CProgramRaceShell::GetWorldTheme() {
    return ProgramManagers().assetMan ? ProgramManagers().assetMan->GetWorldTheme() : 0;
}

// Themes 0 to 3 are accepted. Anything else, such as -1 or 4, is ignored and the current theme
// stays.
void CProgramRaceShell::SetWorldTheme(int theme, bool quiet) {
    if (ProgramManagers().assetMan && theme >= 0 && theme < 4)
        ProgramManagers().assetMan->SetWorldTheme(theme, quiet);
}

// The race chooses the video, the following state and the speech; the arguments between them are
// the same for each call made here.
void CProgramRaceShell::SetNextVideo(int video, int nextState, int speech) {
    ShellServices().SetNextVideo(video, nextState, 1, 0, 3000, speech);
}

void CProgramRaceShell::ResetSkidMarks() {
    if (CShadowMan* shadows = GetGlobalShadowMan()) shadows->ResetSkidMarks();
}

void CProgramRaceShell::DestroyParticles() { CParticleSystem::DestroyAll(); }

void CProgramRaceShell::UpdateShadows() {
    if (CShadowMan* shadows = GetGlobalShadowMan()) shadows->UpdateAll();
}

void CProgramRaceShell::PreloadRaceAssets() {
    if (ProgramManagers().assetMan) ProgramManagers().assetMan->PreloadRaceAssets();
}

CRouteNodeMan* CProgramRaceShell::GetRouteNodeMan() { return ProgramManagers().routeNodeMan; }

void CProgramRaceShell::TraceRace(const std::string& line) { TraceRaceLine(line); }
bool CProgramRaceShell::IsTracingRace() { return IsRaceTraced(); }

// ---- race display --------------------------------------------------------------------------

CRaceSlideOut* CProgramRaceFrontEnd::Display() {
    // Null when there is no slide-out manager or the panel at that index is of another class, so
    // callers test the result before using it.
    CSlideOutMan* slideOuts = ProgramManagers().slideOutMan;
    return slideOuts ? dynamic_cast<CRaceSlideOut*>(slideOuts->GetSlideOut(CRaceSlideOut::kIndex)) : nullptr;
}

// Winning also opens the following node, if there is one: with 6 nodes, winning node 4 opens node
// 5, while winning node 5 opens nothing because 6 is past the end. Other states change the given
// node alone.
void CProgramRaceFrontEnd::SetCampaignNodeState(int node, int state) {
    CCampaignMan* campaign = ProgramManagers().campaignMan;
    if (!campaign) return;
    campaign->SetNodeState(node, state);
    if (state == CCampaignNode::kWon && node + 1 < int(campaign->GetNodeCount()))
        campaign->SetNodeState(node + 1, CCampaignNode::kOpen);
}

void CProgramRaceFrontEnd::SetWorldMapSpeech(int kind) {
    if (CCampaignMan* campaign = ProgramManagers().campaignMan) campaign->SetWorldMapSpeech(kind);
}

int CProgramRaceFrontEnd::GetCurrentCampaignNode() {
    CCampaignMan* campaign = ProgramManagers().campaignMan;
    return campaign ? campaign->GetCurrentNode() : -1;
}

// A new box replaces the one held before. A box that fails to show is dropped at once, so the next
// poll answers -1 instead of waiting for it.
void CProgramRaceFrontEnd::ShowMessageBox(int textA, int textB, int layout) {
    m_box = std::make_shared<CZankMessageBox>(textA, textB, layout);
    if (!m_box->Show()) m_box.reset();
}

// -1 means no box and 0 means still unanswered. Any other answer is returned once: the box is
// released with it, and the next poll gives -1.
int CProgramRaceFrontEnd::PollMessageBox() {
    if (!m_box) return -1;
    const int answer = m_box->Poll();
    if (answer != 0) m_box.reset();
    return answer;
}

CWorldRaceMan* CProgramRaceFrontEnd::Race() {
    return dynamic_cast<CWorldRaceMan*>(m_worlds.GetManager(EWorldClass::Race));
}

bool CProgramRaceFrontEnd::IsRaceDisplayShown() {
    CRaceSlideOut* d = Display();
    return d && d->GetState() == CSlideOut::kShown;
}

// A missing options panel gives false, not true: hidden is reported only for a panel that exists
// and has reached that state.
bool CProgramRaceFrontEnd::IsRaceOptionsHidden() {
    CSlideOutMan* slideOuts = ProgramManagers().slideOutMan;
    CSlideOut* options = slideOuts ? slideOuts->GetSlideOut(4) : nullptr;
    return options && options->GetState() == CSlideOut::kHidden;
}

void CProgramRaceFrontEnd::PrepareRace() {
    if (CRaceSlideOut* d = Display()) d->PrepareRace();
}

bool CProgramRaceFrontEnd::StartTrafficLight() {
    CRaceSlideOut* d = Display();
    return d && d->StartTrafficLight();
}

void CProgramRaceFrontEnd::RemoveRaceOverlays() {
    if (CRaceSlideOut* d = Display()) d->RemoveRaceOverlays();
}

// Null if the manager, the panel or its overlay is missing, so the caller must check before
// drawing. The surface belongs to the overlay and is only lent here.
pf::Surface* CProgramRaceFrontEnd::GetTauntSurface(bool lapOfHonour) {
    CSlideOutMan* slideOuts = ProgramManagers().slideOutMan;
    CSlideOut* panel = slideOuts ? slideOuts->GetSlideOut(lapOfHonour ? 14 : CRaceSlideOut::kIndex) : nullptr;
    CCompoundOverlay* overlay = panel ? panel->GetOverlay() : nullptr;
    return overlay ? overlay->GetSurface() : nullptr;
}

// Both coordinates start at 0, so a missing panel leaves the position at the top left corner.
void CProgramRaceFrontEnd::GetTauntPosition(bool lapOfHonour, int& x, int& y) {
    x = y = 0;
    // The race display keeps the monitor off its player panels, the lap of honour's panel off
    // the race's first reward picture.
    if (!lapOfHonour) {
        if (CRaceSlideOut* d = Display()) d->GetTauntPosition(x, y);
        return;
    }
    CSlideOutMan* slideOuts = ProgramManagers().slideOutMan;
    // Only y is taken from this panel; x stays 0.
    if (auto* honour = dynamic_cast<CLapOfHonourSlideOut*>(slideOuts ? slideOuts->GetSlideOut(14) : nullptr))
        y = honour->GetTauntTop();
}

void CProgramRaceFrontEnd::ClearPlayerPanels() {
    if (CRaceSlideOut* d = Display()) d->ClearPlayerPanels();
}

// The car is not used: the skin is found by player number among the race's entrants, with -1
// passed on when there is no race world.
void CProgramRaceFrontEnd::AddPlayerPanel(int player, int laps, CCarObject*) {
    CRaceSlideOut* d = Display();
    CWorldRaceMan* race = Race();
    if (d) d->AddPlayerPanel(player, laps, race ? race->Entrants().GetSkin(player) : -1);
}

// The held pickup is read from the entrants on each update, by slot and not through the car, so
// the panel follows the race's current record. -1 is passed without a race world.
void CProgramRaceFrontEnd::UpdatePlayerPanel(int slot, int place, int lap, CCarObject*) {
    CRaceSlideOut* d = Display();
    CWorldRaceMan* race = Race();
    if (d) d->UpdatePlayerPanel(slot, place, lap, race ? race->Entrants().GetHeldPickupType(slot) : -1);
}

// The caller owns the panel returned.
std::unique_ptr<CSlideOut> MakeRacePanel(int index, int dataId, CSlideOutMan* manager, bool help,
                                         CWorldManagers* worlds) {
    // May be null, when worlds is null or has no race world; the panels are still made and are
    // handed that null.
    CWorldRaceMan* race =
        worlds ? dynamic_cast<CWorldRaceMan*>(worlds->GetManager(EWorldClass::Race)) : nullptr;
    if (index == CRaceSlideOut::kIndex) {
        auto panel = std::make_unique<CRaceSlideOut>(dataId, manager, help);
        panel->SetRaceWorld(race);
        return panel;
    }
    if (index == CRaceOptionsSlideOut::kIndex) {
        auto panel = std::make_unique<CRaceOptionsSlideOut>(dataId, manager, help);
        panel->SetRaceWorld(race);
        return panel;
    }
    return nullptr;
}
