// The race set-up record the menus fill and the race world copies when a race starts, and the
// character tables the set-up is built from.
#pragma once

#include <cstddef>
#include <cstdint>

// The world themes: a set-up's, a track's and the front end's selected theme (-1 none).
namespace theme {
constexpr int kJungle = 0;
constexpr int kIce = 1;
constexpr int kDesert = 2;
constexpr int kCity = 3;
constexpr int kCount = 4;
}  // namespace theme

// Driver kinds of the set-up's slots and of the drivers made for them.
enum {
    DRIVER_KIND_NONE = -1,
    DRIVER_KIND_HUMAN = 0,
    DRIVER_KIND_COMPUTER = 1,
    DRIVER_KIND_JAM_TRUCK = 2,  // the factory driver
};

struct CRaceSetup {
    // Race flags; the race world reads them as the lap count (-1: no limit).
    int32_t raceFlags;
    int32_t carCount;       // slots 0 to carCount - 1 are in use
    int32_t character[4];   // 0 to 12; -2 none
    int32_t driverKind[4];  // DRIVER_KIND_*
    int32_t carId[4];       // 60000 to 60012; -1 none
    int32_t skin[4];        // -2 the character's default; -1 none
    int32_t tyre[4];        // 0 default
    char trackFile[260];    // with ".trk", always terminated
    int32_t trackFolder;    // file-store location (filestore:: in assets): 1, 4 or 5; -1 none
    int32_t worldTheme;     // theme::k*; -1 none
};

static_assert(sizeof(CRaceSetup) == 356);
static_assert(offsetof(CRaceSetup, carCount) == 4);
static_assert(offsetof(CRaceSetup, character) == 8);
static_assert(offsetof(CRaceSetup, driverKind) == 24);
static_assert(offsetof(CRaceSetup, carId) == 40);
static_assert(offsetof(CRaceSetup, skin) == 56);
static_assert(offsetof(CRaceSetup, tyre) == 72);
static_assert(offsetof(CRaceSetup, trackFile) == 88);
static_assert(offsetof(CRaceSetup, trackFolder) == 348);
static_assert(offsetof(CRaceSetup, worldTheme) == 352);

// Clears a set-up: flags 0, no cars, no track (folder and theme -1), every slot character -2
// and -1 in kind, car, skin and tyre.
void InitRaceSetup(CRaceSetup* setup);
// Empties one slot as InitRaceSetup does: character -2, -1 in kind, car, skin and tyre.
void ClearRaceSetupSlot(CRaceSetup& setup, int slot);
// Copies a track name into the set-up, cut to fit and terminated.
void SetRaceSetupTrack(CRaceSetup* setup, const char* fileName);

// 1 (computer) for characters 0 to 8, 0 (human) for 9 to 12, 2 (factory) for -1, -1 otherwise.
int GetCharacterDriverKind(int character);
// The character's own car id; -1 outside 0 to 12.
int GetCharacterCarId(int character);
// The character's default skin; -1 outside 0 to 12.
int GetCharacterDefaultSkin(int character);
// 60000 plus the car index, for indices 0 to 12; -1 otherwise.
int GetCarIdByIndex(int carIndex);
// The campaign letters "fgsrvbamx" as opponent flags; 0 for any other character.
int CampaignLetterToFlag(char letter);
