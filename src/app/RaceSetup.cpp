/*
 * Fills race set-ups with their empty values and looks up what a character brings to a slot:
 * driver kind, car and skin. The table lookups check their range and give -1 outside it instead of
 * reading past the end.
 */
#include "app/RaceSetup.h"

#include <cstring>

namespace {
// Indexed by character: 0 has car 60007 and 12 has car 60001. Each id from 60000 to 60012 appears
// once.
const int kCarIds[13] = {60007, 60002, 60006, 60004, 60003, 60005, 60000,
                         60009, 60012, 60008, 60010, 60011, 60001};
const int kDefaultSkins[13] = {5, 1, 11, 7, 6, 3, 0, 8, 12, 2, 9, 4, 10};
}  // namespace

void InitRaceSetup(CRaceSetup* setup) {
    if (!setup) return;
    std::memset(setup, 0, sizeof(*setup));
    for (int i = 0; i < 4; ++i) ClearRaceSetupSlot(*setup, i);
    setup->trackFolder = -1;
    setup->worldTheme = -1;
}

void ClearRaceSetupSlot(CRaceSetup& setup, int slot) {
    // The empty mark is -2 because -1 stands for the factory driver. The caller keeps slot within
    // 0 to 3.
    setup.character[slot] = -2;
    setup.driverKind[slot] = DRIVER_KIND_NONE;
    setup.carId[slot] = -1;
    setup.skin[slot] = -1;
    setup.tyre[slot] = -1;
}

void SetRaceSetupTrack(CRaceSetup* setup, const char* fileName) {
    if (!setup) return;
    // At most 259 characters are copied over the zeros, so a longer name still ends in a 0 byte; a
    // null name leaves the field empty.
    std::memset(setup->trackFile, 0, sizeof(setup->trackFile));
    if (fileName) std::strncpy(setup->trackFile, fileName, sizeof(setup->trackFile) - 1);
}

int GetCharacterDriverKind(int character) {
    if (character >= 0 && character <= 8) return DRIVER_KIND_COMPUTER;
    if (character >= 9 && character <= 12) return DRIVER_KIND_HUMAN;
    if (character == -1) return DRIVER_KIND_JAM_TRUCK;
    return DRIVER_KIND_NONE;
}

int GetCharacterCarId(int character) { return (character >= 0 && character <= 12) ? kCarIds[character] : -1; }

int GetCharacterDefaultSkin(int character) {
    return (character >= 0 && character <= 12) ? kDefaultSkins[character] : -1;
}

int GetCarIdByIndex(int carIndex) { return (carIndex >= 0 && carIndex <= 12) ? 60000 + carIndex : -1; }

// Each letter has a bit of its own, so the flags can be combined with OR.
int CampaignLetterToFlag(char letter) {
    switch (letter) {
    case 'f': return 0x100;
    case 'g': return 0x200;
    case 's': return 0x400;
    case 'r': return 0x800;
    case 'v': return 0x10000;
    case 'b': return 0x20000;
    case 'a': return 0x40000;
    case 'm': return 0x80000;
    case 'x': return 0x1000;
    default: return 0;
    }
}
