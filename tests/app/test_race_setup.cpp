/*
 * Pins down the race setup record and the lookup tables that fill it. The record's size and field
 * offsets are checked first, then the values a cleared record holds, and last the mapping from
 * character to car, skin and driver kind, with the answers for numbers outside the tables.
 */
#include "app/RaceSetup.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace {

TEST(RaceSetup, RecordLayoutIs356Bytes) {
    // The race world copies the record as a whole; its layout is fixed.
    EXPECT_EQ(sizeof(CRaceSetup), 356u);
    EXPECT_EQ(offsetof(CRaceSetup, raceFlags), 0u);
    // From here five arrays of four 32-bit values follow at 16-byte steps, 8 to 72. The track file
    // name then takes 348 - 88 = 260 bytes.
    EXPECT_EQ(offsetof(CRaceSetup, carCount), 4u);
    EXPECT_EQ(offsetof(CRaceSetup, character), 8u);
    EXPECT_EQ(offsetof(CRaceSetup, driverKind), 24u);
    EXPECT_EQ(offsetof(CRaceSetup, carId), 40u);
    EXPECT_EQ(offsetof(CRaceSetup, skin), 56u);
    EXPECT_EQ(offsetof(CRaceSetup, tyre), 72u);
    EXPECT_EQ(offsetof(CRaceSetup, trackFile), 88u);
    EXPECT_EQ(offsetof(CRaceSetup, trackFolder), 348u);
    EXPECT_EQ(offsetof(CRaceSetup, worldTheme), 352u);
}

TEST(RaceSetup, ClearedSetupHasNoCarsTrackOrTheme) {
    CRaceSetup s;
    // The record is filled with a pattern first, so a field the clearing skips shows up as 0x55
    // bytes.
    std::memset(&s, 0x55, sizeof(s));
    InitRaceSetup(&s);
    EXPECT_EQ(s.raceFlags, 0);
    EXPECT_EQ(s.carCount, 0);
    EXPECT_EQ(s.trackFile[0], '\0');
    EXPECT_EQ(s.trackFolder, -1);
    EXPECT_EQ(s.worldTheme, -1);
    for (int i = 0; i < 4; ++i) {
        // An empty character slot is -2 and not -1, because -1 is a character value with a driver
        // kind of its own, 2, while -2 gives -1.
        EXPECT_EQ(s.character[i], -2);
        EXPECT_EQ(s.driverKind[i], -1);
        EXPECT_EQ(s.carId[i], -1);
        EXPECT_EQ(s.skin[i], -1);
        EXPECT_EQ(s.tyre[i], -1);
    }
}

TEST(RaceSetup, CharacterTables) {
    const int cars[13] = {60007, 60002, 60006, 60004, 60003, 60005, 60000,
                          60009, 60012, 60008, 60010, 60011, 60001};
    const int skins[13] = {5, 1, 11, 7, 6, 3, 0, 8, 12, 2, 9, 4, 10};
    for (int c = 0; c < 13; ++c) {
        EXPECT_EQ(GetCharacterCarId(c), cars[c]);
        EXPECT_EQ(GetCharacterDefaultSkin(c), skins[c]);
        // Characters 0 to 8 give kind 1, and 9 to 12 give 0.
        EXPECT_EQ(GetCharacterDriverKind(c), c <= 8 ? 1 : 0);
        EXPECT_EQ(GetCarIdByIndex(c), 60000 + c);
    }
    EXPECT_EQ(GetCharacterDriverKind(-1), 2);
    EXPECT_EQ(GetCharacterDriverKind(-2), -1);
    EXPECT_EQ(GetCharacterDriverKind(13), -1);
    EXPECT_EQ(GetCharacterCarId(13), -1);
    EXPECT_EQ(GetCharacterDefaultSkin(-2), -1);
    EXPECT_EQ(GetCarIdByIndex(13), -1);

    const std::string letters = "fgsrvbamx";
    const int flags[9] = {0x100, 0x200, 0x400, 0x800, 0x10000, 0x20000, 0x40000, 0x80000, 0x1000};
    // Letters and flags pair up by position: 'f' gives 0x100 and the last letter, 'x', gives
    // 0x1000. Capitals and unlisted letters give 0.
    for (size_t i = 0; i < letters.size(); ++i) EXPECT_EQ(CampaignLetterToFlag(letters[i]), flags[i]);
    EXPECT_EQ(CampaignLetterToFlag('F'), 0);
    EXPECT_EQ(CampaignLetterToFlag('z'), 0);
}

}  // namespace
