/*
 * Moves the menus from state to state and gathers the set-up of the next race. SetState looks the
 * state up in a table and hands its slide-out and world to the shell services. SetRaceMode clears
 * the held set-up and refills it for the mode, the track and driver setters then edit it, and
 * GetRaceSetup copies it out. The race mode also decides which choice row a player reads and
 * writes, so it has to be set before the choices are used. Only the campaign row goes to the
 * settings.
 */
#include "app/GameStateMan.h"

#include "app/AppSettings.h"
#include "app/ScreenWorlds.h"
#include "app/ShellServices.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The slide-out and screen world of each game state, in state order.
const CGameStateMan::StateEntry kStates[23] = {
    {7, WORLD_TYPE_MAIN_SCREEN},      // STATE_MAIN_SCREEN
    {8, WORLD_TYPE_MAIN_SCREEN2},     // STATE_MAIN_SCREEN2
    {15, WORLD_TYPE_OPTIONS},         // STATE_OPTIONS
    {0, WORLD_TYPE_CONSTRUCT},        // STATE_CONSTRUCTION
    {1, WORLD_TYPE_CONSTRUCT},        // STATE_LOADSAVE
    {2, WORLD_TYPE_CONSTRUCT},        // STATE_CONSTRUCTION_NEW
    {11, WORLD_TYPE_TRACK_SELECTOR},  // STATE_TRACK_FILE
    {12, WORLD_TYPE_MULTIPLAYER},     // STATE_MULTIPLAYER
    {13, WORLD_TYPE_MAP},             // STATE_WORLD_MAP
    {9, WORLD_TYPE_PRE_RACE},         // STATE_PRE_RACE
    {10, WORLD_TYPE_DRIVER_INFO},     // STATE_DRIVER_INFO
    {6, WORLD_TYPE_WORKSHOP},         // STATE_WORKSHOP
    {-1, WORLD_TYPE_NONE},            // state 12: none
    {-1, WORLD_TYPE_NONE},            // state 13: none
    {-1, WORLD_TYPE_NONE},            // state 14: none
    {3, WORLD_TYPE_RACE},             // STATE_RACE
    {4, WORLD_TYPE_RACE},             // STATE_RACE_OPTIONS
    {5, WORLD_TYPE_PRE_RACE},         // STATE_RACE_END_OPTIONS
    {14, WORLD_TYPE_LAP_OF_HONOUR},   // STATE_LAP_OF_HONOUR
    {16, WORLD_TYPE_NONE},            // STATE_MESSAGE_BOX
    {17, WORLD_TYPE_VIDEO},           // STATE_VIDEO
    {18, WORLD_TYPE_GEN},             // STATE_LOGO
    {17, WORLD_TYPE_VIDEO},           // STATE_LOGO_VIDEO
};

struct DefaultSlot {
    int character, kind, carId, skin;
};

struct DefaultRow {
    int raceFlags;
    int carCount;
    DefaultSlot slots[4];
    const char* trackFile;
    int folder;
    int theme;
};

// Character -2 marks a slot without a driver; GetPlayerDriver answers the same number for a slot
// outside 0 to 3.
constexpr DefaultSlot kEmpty = {-2, -1, -1, -1};

// Default set-ups of the race modes 0 to 4.
const DefaultRow kDefaultRows[5] = {
    {3, 1, {{10, 0, 60001, -1}, kEmpty, kEmpty, kEmpty}, "", 4, -1},
    {-1, 1, {{12, 0, 60001, -2}, {6, 1, 60000, -2}, kEmpty, kEmpty}, "AutoSaved.trk", 1, -1},
    {3, 1, {kEmpty, kEmpty, kEmpty, kEmpty}, "AutoSaved.trk", 1, -1},
    {3, 1, {{10, 0, 60010, -2}, {6, 1, 60000, -2}, {7, 1, 60009, -2}, {5, 1, 60005, -2}}, "camp01.trk", 4, 3},
    {3, 1, {kEmpty, kEmpty, kEmpty, kEmpty}, "AutoSaved.trk", 1, -1},
};

// Bits gained at the stages 1, 2, 3, 4, 5-9, 10-14, 15-19, 20 and 21, after the base.
int MaskForStage(const int (&table)[10], int stage) {
    // Stage 0, a negative stage and a stage above 21 all get the base entry, so 22 gives the
    // smallest mask and not the fullest. Stage 12 reads entry 6, which is 2045 in kUnlockMasks.
    if (stage <= 0 || stage > 21) return table[0];
    if (stage <= 4) return table[stage];
    if (stage <= 9) return table[5];
    if (stage <= 14) return table[6];
    if (stage <= 19) return table[7];
    return table[stage == 20 ? 8 : 9];
}

// Bit n stands for skin n. An entry already holds the bits of the one before it, so one lookup
// gives the whole mask: 1556 has bits 2, 4, 9 and 10, and 1812 adds bit 8.
const int kUnlockMasks[10] = {1556, 1812, 1813, 1877, 1885, 2013, 2045, 4093, 4095, 8191};
// Bit n stands for character n, as in GetSelectableDriverMask: 240 is characters 4 to 7.
const int kDriverMasks[10] = {240, 240, 240, 240, 240, 248, 249, 253, 255, 511};
const int kWorkshopMasks[10] = {3330, 3842, 3843, 3851, 3883, 3899, 4027, 4091, 4095, 8191};

const char* const kCampaignNames[4] = {kSettingCampaignAvatar, kSettingCampaignCar, kSettingCampaignSkin,
                                       kSettingCampaignTyre};

bool ValidSlot(int slot) { return slot >= 0 && slot < 4; }

}  // namespace

CGameStateMan::StateEntry CGameStateMan::GetStateEntry(int state) {
    if (state < 0 || state > 22) return {-1, -1};
    return kStates[state];
}

CGameStateMan::CGameStateMan(CAppSettings* settings) : m_pSettings(settings) {
    InitRaceSetup(&m_raceSetup);
    for (ChoiceRow& row : m_choices) row = {-2, -1, -1, 0};
}

CGameStateMan::~CGameStateMan() = default;

int CGameStateMan::StartManager() {
    m_bStarted = true;
    RefreshDeviceCount();
    m_iPlayerCount = 0;
    const int characters[4] = {10, 11, 12, 9};
    for (int i = 0; i < 4; ++i) {
        int c = characters[i];
        m_choices[i] = {c, GetCharacterDefaultSkin(c), GetCharacterCarId(c), 0};
    }
    // The row needs its defaults before the load: when a setting is missing, LoadCampaignChoice
    // keeps this row and writes it to the settings.
    m_choices[kCampaignRow] = {10, GetCharacterDefaultSkin(10), GetCharacterCarId(10), 0};
    LoadCampaignChoice();
    return 0;
}

// The race set-up, the choice rows and the previous state are left as they are; StartManager
// refills the choice rows.
int CGameStateMan::StopManager() {
    m_bStarted = false;
    m_iState = STATE_NONE;
    m_iRaceMode = -1;
    m_iSelectedCharacter = -2;
    m_iDeviceCount = 0;
    m_iPlayerCount = 0;
    m_iCurrentPlayer = 0;
    return 0;
}

// Answers false and changes nothing while there is no slide-out manager.
bool CGameStateMan::SetState(int state) {
    CShellServices& fe = ShellServices();
    if (!fe.HasSlideOutMan()) return false;
    // Tests the state being left, since m_iState changes only at the end. Input is not restarted
    // when leaving states 15 to 18, nor when the message box or the options open.
    bool inRace = m_iState >= STATE_RACE && m_iState <= STATE_LAP_OF_HONOUR;
    if (!inRace && state != STATE_MESSAGE_BOX && state != STATE_OPTIONS) fe.RestartInput();

    switch (state) {
    case STATE_MAIN_SCREEN:
    case STATE_MAIN_SCREEN2:
        m_iRaceMode = -1;
        InitRaceSetup(&m_raceSetup);
        break;
    case STATE_CONSTRUCTION:
        // Only the way in from the first main screen reloads the auto-save; coming from another
        // state, such as STATE_LOADSAVE, leaves the track alone.
        if (m_iState == STATE_MAIN_SCREEN) fe.ReloadAutoSave();
        break;
    case STATE_PRE_RACE: RefreshDeviceCount(); break;
    case STATE_LOGO_VIDEO:
        fe.SetNextVideo(5121, STATE_MAIN_SCREEN, 1, 1, 0, -1);
        fe.SetWorldType(14);
        fe.SetSlideOut(-1);
        break;
    default: break;
    }
    StateEntry entry = GetStateEntry(state);
    // An entry of -1 skips its call, so the message box brings in slide-out 16 while the world
    // behind it stays.
    if (entry.slideOut >= 0) fe.SetSlideOut(entry.slideOut);
    if (entry.worldType >= 0) fe.SetWorldType(entry.worldType);

    if (state == STATE_MESSAGE_BOX)
        return true;  // the box opens over the current screen, which stays the state
    m_iPreviousState = m_iState;
    m_iState = state;
    return true;
}

// The mode indexes the table unchecked and must be 0 to 4. Negative skins and themes are copied as
// they stand.
void CGameStateMan::CopyDefaultRow(int mode, CRaceSetup* setup) {
    const DefaultRow& row = kDefaultRows[mode];
    setup->raceFlags = row.raceFlags;
    setup->carCount = row.carCount;
    for (int i = 0; i < 4; ++i) {
        setup->character[i] = row.slots[i].character;
        setup->driverKind[i] = row.slots[i].kind;
        setup->carId[i] = row.slots[i].carId;
        setup->skin[i] = row.slots[i].skin;
        setup->tyre[i] = 0;
    }
    SetRaceSetupTrack(setup, row.trackFile);
    setup->trackFolder = row.folder;
    setup->worldTheme = row.theme;
}

void CGameStateMan::SetRaceMode(int mode) {
    CShellServices& fe = ShellServices();
    m_iRaceMode = mode;
    // Multiplayer matches neither branch, so its player count stays as SetPlayerCount left it.
    if (mode >= RACE_MODE_CAMPAIGN && mode <= RACE_MODE_QUICK)
        m_iPlayerCount = 1;
    else if (mode == RACE_MODE_ATTRACT || mode == RACE_MODE_NONE)
        m_iPlayerCount = 0;
    m_iCurrentPlayer = 0;

    // Every mode starts from a cleared set-up, so a track or driver chosen before this call is
    // lost; SetTrackFile and SetPlayerDriver belong after it.
    InitRaceSetup(&m_raceSetup);
    switch (mode) {
    case RACE_MODE_CAMPAIGN:
    case RACE_MODE_SINGLE:
    case RACE_MODE_MULTIPLAYER: CopyDefaultRow(mode, &m_raceSetup); break;
    case RACE_MODE_TEST_DRIVE: {
        CopyDefaultRow(RACE_MODE_TEST_DRIVE, &m_raceSetup);
        // The row's theme is -1, so the current world theme replaces it. The driver, skin, car and
        // tyres come from the campaign player's row.
        m_raceSetup.worldTheme = fe.GetWorldTheme();
        const ChoiceRow& c = m_choices[kCampaignRow];
        m_raceSetup.character[0] = c.character;
        m_raceSetup.skin[0] = c.skin;
        m_raceSetup.carId[0] = c.carId;
        m_raceSetup.tyre[0] = c.tyre;
        break;
    }
    case RACE_MODE_QUICK: {
        int stage = fe.GetCampaignProgress();
        // Stage 7 gives 0x302, stage 12 gives 0x202 and stage 15 or later gives 2.
        int flags = 2;
        if (stage < 15) flags |= 0x200;
        if (stage < 10) flags |= 0x100;
        std::vector<CShellServices::TrackEntry> tracks;
        if (!fe.ListRandomRaceTracks(flags, tracks)) break;  // no list: the set-up stays cleared
        CopyDefaultRow(RACE_MODE_QUICK, &m_raceSetup);
        if (tracks.empty()) break;  // nothing to pick from: the default track stays
        // The remainder keeps the index inside the list; the test for an empty list has to come
        // first, as a remainder by 0 is undefined.
        const CShellServices::TrackEntry& pick = tracks[static_cast<size_t>(fe.Rand()) % tracks.size()];
        SetRaceSetupTrack(&m_raceSetup, pick.fileName.c_str());
        m_raceSetup.trackFolder = pick.folder;
        break;
    }
    case RACE_MODE_ATTRACT: MakeRandomSetup(&m_raceSetup); break;
    default: break;
    }
}

// A campaign node from 0 to 19 fills the set-up first, then slot 0 is overwritten with a drawn
// character from 9 to 12 and a car from 60000 to 60012. Its kind is 1, which the default rows give
// to the drivers after the first slot.
void CGameStateMan::MakeRandomSetup(CRaceSetup* setup) {
    CShellServices& fe = ShellServices();
    int node = fe.Rand() % 20;
    fe.FillCampaignRaceSetup(node, setup);
    int character = 9 + fe.Rand() % 4;
    int carId = 60000 + fe.Rand() % 13;
    setup->character[0] = character;
    setup->carId[0] = carId;
    setup->driverKind[0] = 1;
    setup->skin[0] = GetCharacterDefaultSkin(character);
    setup->tyre[0] = 0;
}

void CGameStateMan::GetRaceSetup(CRaceSetup* out) {
    if (!out) return;
    CShellServices& fe = ShellServices();
    SetRaceSetupTrack(out, m_raceSetup.trackFile);
    out->trackFolder = m_raceSetup.trackFolder;
    out->worldTheme = m_raceSetup.worldTheme;

    switch (m_iRaceMode) {
    // Whatever this writes to the flags, the car count and the four driver slots is replaced below
    // by the held set-up.
    case RACE_MODE_CAMPAIGN: fe.FillCampaignRaceSetup(fe.GetCampaignCurrentNode(), out); break;
    case RACE_MODE_TEST_DRIVE:
        // Read again on each call, so a theme changed since SetRaceMode still reaches the race.
        m_raceSetup.worldTheme = fe.GetWorldTheme();
        out->worldTheme = m_raceSetup.worldTheme;
        break;
    case RACE_MODE_SINGLE:
    case RACE_MODE_QUICK:
    // The theme held in the set-up is passed over for these modes, but not changed.
    case RACE_MODE_MULTIPLAYER: out->worldTheme = theme::kCity; break;
    case RACE_MODE_ATTRACT: MakeRandomSetup(&m_raceSetup); break;
    default: break;
    }

    out->raceFlags = m_raceSetup.raceFlags;
    out->carCount = m_raceSetup.carCount;
    for (int i = 0; i < 4; ++i) {
        out->character[i] = m_raceSetup.character[i];
        out->driverKind[i] = m_raceSetup.driverKind[i];
        out->carId[i] = m_raceSetup.carId[i];
        out->skin[i] = m_raceSetup.skin[i];
        out->tyre[i] = m_raceSetup.tyre[i];
    }
}

void CGameStateMan::SetTrackFile(const char* fileName, int folder) {
    SetRaceSetupTrack(&m_raceSetup, fileName);
    m_raceSetup.trackFolder = folder;
}

// The car count only grows: slot 2 raises a count of 1 to 3, and slot 0 then leaves it at 3.
void CGameStateMan::SetPlayerDriver(int character, int slot) {
    if (!ValidSlot(slot)) return;
    m_raceSetup.carCount = std::max(m_raceSetup.carCount, slot + 1);
    int kind = GetCharacterDriverKind(character);
    m_raceSetup.character[slot] = character;
    m_raceSetup.driverKind[slot] = kind;
    m_raceSetup.carId[slot] = GetCharacterCarId(character);
    // A negative skin takes nothing out of GetFreeUnlockMask, so the slot reserves no skin until
    // ApplyWorkshopChoice sets one.
    m_raceSetup.skin[slot] = -2;
    // Picking the same character again keeps the player's earlier skin, car and tyres; only a
    // different one resets the row.
    if (kind == DRIVER_KIND_HUMAN && m_choices[slot].character != character)
        m_choices[slot] = {character, GetCharacterDefaultSkin(character), GetCharacterCarId(character), 0};
}

int CGameStateMan::GetPlayerDriver(int slot) const {
    return ValidSlot(slot) ? m_raceSetup.character[slot] : -2;
}

// A pointer may be null when its value is not wanted. A slot outside 0 to 3 leaves the targets
// untouched.
void CGameStateMan::GetPlayerSetup(int slot, int* character, int* carId, int* skin, int* tyre) const {
    if (!ValidSlot(slot)) return;
    if (character) *character = m_raceSetup.character[slot];
    if (carId) *carId = m_raceSetup.carId[slot];
    if (skin) *skin = m_raceSetup.skin[slot];
    if (tyre) *tyre = m_raceSetup.tyre[slot];
}

// One character may sit in several slots. The first of them without a car (-1) takes the choice,
// or the last one when all have cars. With character 10 in slots 0 and 2, slot 0 is filled first
// and later calls go to slot 2. False when no slot holds the character.
bool CGameStateMan::ApplyWorkshopChoice(int character, int carId, int skin, int tyre) {
    int n = 0;
    for (int k = 0; k < 4; ++k)
        if (m_raceSetup.character[k] == character) ++n;
    int met = 0;
    for (int k = 0; k < 4; ++k) {
        if (m_raceSetup.character[k] != character) continue;
        ++met;
        if (n == 1 || m_raceSetup.carId[k] == -1 || met == n) {
            m_raceSetup.carId[k] = carId;
            m_raceSetup.skin[k] = skin;
            m_raceSetup.tyre[k] = tyre;
            // The row's order is character, skin, car, tyre, unlike the parameters. The race mode
            // decides where it lands: the campaign row in a campaign, nowhere in a test drive.
            SetPlayerChoice({character, skin, carId, tyre}, k);
            return true;
        }
    }
    return false;
}

int CGameStateMan::ChoiceRowFor(int player, bool forWrite) const {
    switch (m_iRaceMode) {
    case RACE_MODE_CAMPAIGN: return kCampaignRow;
    // A test drive reads the campaign player's row but must not write it, or trying a car would
    // change the stored choice.
    case RACE_MODE_TEST_DRIVE: return forWrite ? -1 : kCampaignRow;
    case RACE_MODE_SINGLE:
    case RACE_MODE_QUICK:
    case RACE_MODE_MULTIPLAYER: return ValidSlot(player) ? player : -1;
    default:
        // No row of its own: reads see the player's row, writes are not kept.
        return forWrite ? -1 : (ValidSlot(player) ? player : -1);
    }
}

// When the player has no row, the target keeps its old contents, so the caller should fill it
// beforehand.
void CGameStateMan::GetPlayerChoice(ChoiceRow* out, int player) const {
    int row = ChoiceRowFor(player, false);
    if (out && row >= 0) *out = m_choices[row];
}

void CGameStateMan::SetPlayerChoice(const ChoiceRow& choice, int player) {
    int row = ChoiceRowFor(player, true);
    if (row < 0) return;
    m_choices[row] = choice;
    if (row == kCampaignRow) SaveCampaignChoice();
}

// Changes the row in memory in any race mode; it reaches the settings only with the next
// SaveCampaignChoice.
void CGameStateMan::SetCampaignCar(int carIndex, int tyre) {
    m_choices[kCampaignRow].carId = GetCarIdByIndex(carIndex);
    m_choices[kCampaignRow].tyre = tyre;
}

bool CGameStateMan::LoadCampaignChoice() {
    int values[4] = {0, 0, 0, 0};
    bool all = true;
    // One missing value is enough to discard all four, so a choice is never mixed from stored and
    // current parts.
    for (int i = 0; i < 4; ++i)
        if (!m_pSettings || !m_pSettings->GetInt(kCampaignNames[i], values[i])) all = false;
    if (all) {
        // Stored as avatar, car, skin, tyre. A hand-edited value outside the tables falls back
        // to the player's own (the panels index their tables with these).
        const int character = values[0] >= 9 && values[0] <= 12 ? values[0] : 10;
        // The fallback uses the character already checked above, so that one has to be settled
        // first. A stored avatar 20, skin 13 and tyre 1 load as character 10, its default skin and
        // tyre 1.
        const int carId = values[1] >= GetCarIdByIndex(0) && values[1] <= GetCarIdByIndex(12)
                              ? values[1]
                              : GetCharacterCarId(character);
        const int skin = values[2] >= 0 && values[2] <= 12 ? values[2] : GetCharacterDefaultSkin(character);
        const int tyre = values[3] >= 0 && values[3] <= 2 ? values[3] : 0;
        m_choices[kCampaignRow] = {character, skin, carId, tyre};
        return true;
    }
    // Completes the settings with the current row, so the next load finds all four values.
    SaveCampaignChoice();
    return false;
}

bool CGameStateMan::SaveCampaignChoice() {
    if (!m_pSettings) return false;
    const ChoiceRow& c = m_choices[kCampaignRow];
    m_pSettings->SetInt(kCampaignNames[0], c.character);
    m_pSettings->SetInt(kCampaignNames[1], c.carId);
    m_pSettings->SetInt(kCampaignNames[2], c.skin);
    return m_pSettings->SetInt(kCampaignNames[3], c.tyre);
}

void CGameStateMan::RefreshDeviceCount() { m_iDeviceCount = ShellServices().GetDeviceCount(); }

// Stops at the last player instead of wrapping round. With a player count of 0 the inner minimum
// is -1 and the result is raised to 0.
void CGameStateMan::NextPlayer() {
    m_iCurrentPlayer = std::max(0, std::min(m_iCurrentPlayer + 1, m_iPlayerCount - 1));
}

void CGameStateMan::PreviousPlayer() { m_iCurrentPlayer = std::max(0, m_iCurrentPlayer - 1); }

int CGameStateMan::GetUnlockMaskForStage(int stage) { return MaskForStage(kUnlockMasks, stage); }

int CGameStateMan::GetDriverUnlockMaskForStage(int stage) { return MaskForStage(kDriverMasks, stage); }

int CGameStateMan::GetWorkshopUnlockMaskForStage(int stage) { return MaskForStage(kWorkshopMasks, stage); }

// Takes the skins worn in the first n slots out of the unlocked ones. At stage 0 the mask is 1556;
// skin 4 in slot 0 with n = 1 leaves 1540.
int CGameStateMan::GetFreeUnlockMask(int n) const {
    int mask = GetUnlockMaskForStage(ShellServices().GetCampaignProgress());
    n = std::min(n, 4);
    for (int k = 0; k < n; ++k) {
        int skin = m_raceSetup.skin[k];
        // Skins of -1 and -2 must not reach the shift, which is undefined for a negative count.
        if (skin >= 0 && skin <= 12) mask &= ~(1 << skin);
    }
    return mask;
}

int CGameStateMan::GetSelectableDriverMask() {
    CShellServices& fe = ShellServices();
    if (m_iRaceMode != RACE_MODE_CAMPAIGN) return GetDriverUnlockMaskForStage(fe.GetCampaignProgress());
    // This fills the held set-up itself, not a copy, so GetRaceSetup afterwards hands out what it
    // wrote.
    fe.FillCampaignRaceSetup(fe.GetCampaignCurrentNode(), &m_raceSetup);
    int mask = 0;
    for (int k = 0; k < 4; ++k) {
        int kind = m_raceSetup.driverKind[k];
        int c = m_raceSetup.character[k];
        // Neither human drivers nor empty slots count: opponents 6 and 7 give 64 + 128 = 192.
        if (kind != DRIVER_KIND_HUMAN && kind != DRIVER_KIND_NONE && c >= 0 && c <= 12) mask |= 1 << c;
    }
    return mask;
}
