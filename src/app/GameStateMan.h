// Which screen the player sees, and what the menus gather before a race. A game state pairs one
// slide-out panel with one screen world; the manager also holds the race mode, the race set-up
// the race world copies, each player's choice of character, skin, car and tyres, the campaign
// player's choices kept in the settings, and the unlock masks of the campaign progress.
#pragma once

#include "app/ManagerInterface.h"
#include "app/RaceSetup.h"

class CAppSettings;

enum {
    STATE_MAIN_SCREEN = 0,
    STATE_MAIN_SCREEN2 = 1,
    STATE_OPTIONS = 2,
    STATE_CONSTRUCTION = 3,
    STATE_LOADSAVE = 4,
    STATE_CONSTRUCTION_NEW = 5,
    STATE_TRACK_FILE = 6,
    STATE_MULTIPLAYER = 7,
    STATE_WORLD_MAP = 8,
    STATE_PRE_RACE = 9,
    STATE_DRIVER_INFO = 10,
    STATE_WORKSHOP = 11,
    STATE_RACE = 15,
    STATE_RACE_OPTIONS = 16,
    STATE_RACE_END_OPTIONS = 17,
    STATE_LAP_OF_HONOUR = 18,
    STATE_MESSAGE_BOX = 19,
    STATE_VIDEO = 20,
    STATE_LOGO = 21,
    STATE_LOGO_VIDEO = 22,
    STATE_NONE = 23,
};

// Race modes: what the menus chose the next race for (CGameStateMan::SetRaceMode).
enum {
    RACE_MODE_NONE = -1,
    RACE_MODE_CAMPAIGN = 0,
    RACE_MODE_TEST_DRIVE = 1,  // the track editor's
    RACE_MODE_SINGLE = 2,
    RACE_MODE_QUICK = 3,
    RACE_MODE_MULTIPLAYER = 4,
    RACE_MODE_ATTRACT = 5,  // the menus' idle race
};

class CGameStateMan : public CManagerInterface {
public:
    struct StateEntry {
        int slideOut;   // -1: no call
        int worldType;  // -1: no call
    };
    // The slide-out and world of a state 0..22 ({-1, -1} for 12 to 14 and any other number).
    static StateEntry GetStateEntry(int state);

    struct ChoiceRow {
        int character;
        int skin;
        int carId;
        int tyre;
    };

    // settings: where the campaign player's choices are kept (may be null: nothing kept).
    explicit CGameStateMan(CAppSettings* settings = nullptr);
    ~CGameStateMan() override;

    int StartManager() override;
    int StopManager() override;
    void Update() {}

    bool SetState(int state);
    int GetState() const { return m_iState; }
    int GetPreviousState() const { return m_iPreviousState; }

    void SetRaceMode(int mode);
    int GetRaceMode() const { return m_iRaceMode; }
    void GetRaceSetup(CRaceSetup* out);
    const CRaceSetup& GetHeldRaceSetup() const { return m_raceSetup; }
    void MakeRandomSetup(CRaceSetup* setup);
    void SetTrackFile(const char* fileName, int folder);
    // The world theme of the track chosen last (the track list or the campaign's map).
    void SetSelectedTrackTheme(int theme) { m_raceSetup.worldTheme = theme; }

    void SetPlayerDriver(int character, int slot);
    int GetPlayerDriver(int slot) const;
    void GetPlayerSetup(int slot, int* character, int* carId, int* skin, int* tyre) const;
    bool ApplyWorkshopChoice(int character, int carId, int skin, int tyre);
    void GetPlayerChoice(ChoiceRow* out, int player) const;
    void SetPlayerChoice(const ChoiceRow& row, int player);
    void SetCampaignCar(int carIndex, int tyre);
    bool LoadCampaignChoice();
    bool SaveCampaignChoice();
    const ChoiceRow& GetChoiceRow(int row) const { return m_choices[row < 0 || row > 4 ? 4 : row]; }

    void SetSelectedCharacter(int character) { m_iSelectedCharacter = character; }
    int GetSelectedCharacter() const { return m_iSelectedCharacter; }
    void RefreshDeviceCount();
    int GetDeviceCount() const { return m_iDeviceCount; }
    void SetPlayerCount(int n) { m_iPlayerCount = n; }
    int GetPlayerCount() const { return m_iPlayerCount; }
    int GetCurrentPlayer() const { return m_iCurrentPlayer; }
    void NextPlayer();
    void PreviousPlayer();

    static int GetUnlockMaskForStage(int stage);
    static int GetDriverUnlockMaskForStage(int stage);
    static int GetWorkshopUnlockMaskForStage(int stage);
    static int GetDriverInfoMask() { return 7680; }
    int GetFreeUnlockMask(int n) const;
    int GetSelectableDriverMask();

private:
    static constexpr int kCampaignRow = 4;
    static void CopyDefaultRow(int mode, CRaceSetup* setup);
    // The choice row the current race mode uses for a player; -1 when it has none.
    int ChoiceRowFor(int player, bool forWrite) const;

    CAppSettings* m_pSettings;
    int m_iState = STATE_NONE;
    int m_iPreviousState = STATE_NONE;
    int m_iRaceMode = -1;
    CRaceSetup m_raceSetup;
    int m_iSelectedCharacter = -2;
    int m_iDeviceCount = 0;
    ChoiceRow m_choices[5];
    int m_iPlayerCount = 0;
    int m_iCurrentPlayer = 0;
};
