/*
 * Drives CGameStateMan against FakeServices, which records panel, world and video calls in order
 * and supplies the canned progress, tracks, random numbers and device counts. The tests that need
 * services build the fake first and set its fields before the call that reads them. Screen changes
 * are judged by the recorded calls. Race modes are judged by the held setup, by the copy
 * GetRaceSetup hands out and by the per-player choice rows. The last tests cover the unlock masks,
 * the campaign choice kept in CAppSettings, and what StopManager resets.
 */
#include "app/AppSettings.h"
#include "app/GameStateMan.h"

#include "../platform/TempDir.h"
#include "FakeServices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

TEST(GameStateMan, EveryStateShowsItsPanelOverItsWorld) {
    struct Case {
        int state;
        Calls calls;
    };
    const std::vector<Case> cases = {
        {0, {"slideout 7", "world 4"}},
        {1, {"slideout 8", "world 5"}},
        {2, {"slideout 15", "world 11"}},
        {3, {"slideout 0", "world 2"}},
        {4, {"slideout 1", "world 2"}},
        {5, {"slideout 2", "world 2"}},
        {6, {"slideout 11", "world 8"}},
        {7, {"slideout 12", "world 9"}},
        {8, {"slideout 13", "world 7"}},
        {9, {"slideout 9", "world 6"}},
        {10, {"slideout 10", "world 10"}},
        {11, {"slideout 6", "world 0"}},
        {12, {}},
        {13, {}},
        {14, {}},
        {15, {"slideout 3", "world 1"}},
        {16, {"slideout 4", "world 1"}},
        {17, {"slideout 5", "world 6"}},
        {18, {"slideout 14", "world 3"}},
        {19, {"slideout 16"}},
        {20, {"slideout 17", "world 13"}},
        {21, {"slideout 18", "world 14"}},
        {22, {"video 5121 0 1 1 0 -1", "world 14", "slideout -1", "slideout 17", "world 13"}},
        {23, {}},
        {40, {}},
    };
    for (const Case& c : cases) {
        // A new fake and manager for each case make the workshop the previous state every time, so
        // no case depends on the one before it.
        FakeServices fe;
        CGameStateMan states;
        states.StartManager();
        ASSERT_TRUE(states.SetState(STATE_WORKSHOP));
        // Entering the workshop makes calls of its own; dropping them leaves just those of the
        // change under test.
        fe.calls.clear();
        EXPECT_TRUE(states.SetState(c.state)) << c.state;
        // The vectors are compared element by element, so the order counts too: the panel comes
        // before its world, and state 22 plays its video first. An empty list means the state is
        // accepted without any recorded call, even for 40.
        EXPECT_EQ(fe.calls, c.calls) << c.state;
        // The message box opens over the current screen, which stays the state.
        EXPECT_EQ(states.GetState(), c.state == 19 ? STATE_WORKSHOP : c.state) << c.state;
        EXPECT_EQ(states.GetPreviousState(), c.state == 19 ? STATE_NONE : STATE_WORKSHOP) << c.state;
    }
}

TEST(GameStateMan, NothingChangesBeforeThePanelsExist) {
    FakeServices fe;
    // Without panels SetState refuses as a whole: it returns false, keeps the old state and makes
    // no recorded call.
    fe.haveSlideOuts = false;
    CGameStateMan states;
    EXPECT_EQ(states.GetState(), STATE_NONE);
    EXPECT_FALSE(states.SetState(STATE_MAIN_SCREEN));
    EXPECT_EQ(states.GetState(), STATE_NONE);
    EXPECT_TRUE(fe.calls.empty());
}

TEST(GameStateMan, InputDevicesRestartOutsideRacesOnly) {
    FakeServices fe;
    CGameStateMan states;
    states.StartManager();
    states.SetState(STATE_RACE);
    // Entering the race may itself have counted a restart, so the count starts again from zero
    // here.
    fe.inputRestarts = 0;
    states.SetState(STATE_RACE_END_OPTIONS);  // from a race: no restart
    states.SetState(STATE_MAIN_SCREEN);       // from 17, still a race state: no restart
    EXPECT_EQ(fe.inputRestarts, 0);
    // Changed only now, so that reading 7 below proves the devices were counted again at this
    // restart and not remembered from the start.
    fe.deviceCount = 7;
    states.SetState(STATE_PRE_RACE);  // from the main menu: devices enumerated again
    EXPECT_EQ(fe.inputRestarts, 1);
    EXPECT_EQ(states.GetDeviceCount(), 7);
    // The message box leaves the pre-race screen as the state, so the options are entered from
    // there; neither step adds a restart.
    states.SetState(STATE_MESSAGE_BOX);
    states.SetState(STATE_OPTIONS);
    EXPECT_EQ(fe.inputRestarts, 1);
}

TEST(GameStateMan, TrackEditorReloadsItsWorkingCopyOnlyFromTheMainMenu) {
    FakeServices fe;
    CGameStateMan states;
    states.StartManager();
    states.SetState(STATE_MAIN_SCREEN);
    fe.calls.clear();
    states.SetState(STATE_CONSTRUCTION);
    EXPECT_EQ(fe.calls, (Calls{"reload", "slideout 0", "world 2"}));
    // Returning from the load and save screen must not reload, or the copy being worked on would
    // be replaced.
    states.SetState(STATE_LOADSAVE);
    fe.calls.clear();
    states.SetState(STATE_CONSTRUCTION);
    EXPECT_EQ(fe.calls, (Calls{"slideout 0", "world 2"}));
}

TEST(GameStateMan, MainMenuResetsRaceModeAndSetup) {
    FakeServices fe;
    CGameStateMan states;
    states.StartManager();
    // Mode 2 fills the setup with a track file and folder 1, so the -1 and the empty name below
    // can only come from the reset.
    states.SetRaceMode(2);
    states.SetState(STATE_MAIN_SCREEN);
    EXPECT_EQ(states.GetRaceMode(), -1);
    EXPECT_EQ(states.GetHeldRaceSetup().trackFolder, -1);
    EXPECT_EQ(states.GetHeldRaceSetup().trackFile[0], '\0');
}

TEST(GameStateMan, SingleRaceSetupAndTheThemeItReports) {
    FakeServices fe;
    CGameStateMan states;
    states.StartManager();
    states.SetRaceMode(2);
    EXPECT_EQ(states.GetPlayerCount(), 1);
    EXPECT_STREQ(states.GetHeldRaceSetup().trackFile, "AutoSaved.trk");
    EXPECT_EQ(states.GetHeldRaceSetup().trackFolder, 1);
    states.SetPlayerDriver(11, 0);
    CRaceSetup out;
    InitRaceSetup(&out);
    states.GetRaceSetup(&out);
    EXPECT_EQ(out.worldTheme, 3);
    EXPECT_STREQ(out.trackFile, "AutoSaved.trk");
    EXPECT_EQ(out.carCount, 1);
    EXPECT_EQ(out.character[0], 11);
    EXPECT_EQ(out.driverKind[0], 0);
    EXPECT_EQ(out.carId[0], 60011);
    // The setup still reports skin -2 while the choice row read below already has skin 4: the two
    // are kept separately.
    EXPECT_EQ(out.skin[0], -2);
    // A human player's choice row follows the new character.
    CGameStateMan::ChoiceRow row{};
    states.GetPlayerChoice(&row, 0);
    EXPECT_EQ(row.character, 11);
    EXPECT_EQ(row.skin, 4);
    EXPECT_EQ(row.carId, 60011);
}

TEST(GameStateMan, TestDriveTakesTheCampaignPlayerAndTheCurrentTheme) {
    FakeServices fe;
    // Must be set before SetRaceMode, which puts the current theme into the setup.
    fe.theme = 2;
    CGameStateMan states;
    states.StartManager();
    states.SetRaceMode(1);
    const CRaceSetup& s = states.GetHeldRaceSetup();
    EXPECT_EQ(s.raceFlags, -1);
    EXPECT_EQ(s.worldTheme, 2);
    // Character 10, car 60010 and skin 9 are the campaign row's default values, which the settings
    // test below reads from row 4.
    EXPECT_EQ(s.character[0], 10);
    EXPECT_EQ(s.carId[0], 60010);
    EXPECT_EQ(s.skin[0], 9);
    EXPECT_EQ(s.character[1], 6);
    // Kind 1 is a computer driver; a human player's slot has 0, as in the single race.
    EXPECT_EQ(s.driverKind[1], 1);
}

TEST(GameStateMan, RandomTrackRaceFiltersAndPicks) {
    {
        FakeServices fe;
        fe.progress = 12;
        // Two tracks share folder 5, so only the file name tells which of them was picked.
        fe.tracks = {{"a.trk", 4}, {"b.trk", 5}, {"c.trk", 5}};
        fe.randValues = {7};
        CGameStateMan states;
        states.SetRaceMode(3);
        EXPECT_EQ(fe.listFlags, 2 | 0x200);
        EXPECT_STREQ(states.GetHeldRaceSetup().trackFile, "b.trk");  // 7 % 3
        EXPECT_EQ(states.GetHeldRaceSetup().trackFolder, 5);
        EXPECT_EQ(states.GetHeldRaceSetup().character[3], 5);
    }
    {
        // Every track filtered out: the default track, not a division by zero.
        FakeServices fe;
        // Lower progress adds the 0x100 filter that was absent at 12. The fake's track list stays
        // empty here.
        fe.progress = 3;
        CGameStateMan states;
        states.SetRaceMode(3);
        EXPECT_EQ(fe.listFlags, 2 | 0x200 | 0x100);
        EXPECT_STREQ(states.GetHeldRaceSetup().trackFile, "camp01.trk");
        EXPECT_EQ(states.GetHeldRaceSetup().trackFolder, 4);
    }
    {
        FakeServices fe;
        // A list that cannot be opened differs from an empty one: no default track is taken, and
        // the setup stays without cars or folder.
        fe.listOpens = false;
        CGameStateMan states;
        states.SetRaceMode(3);
        EXPECT_EQ(states.GetHeldRaceSetup().carCount, 0);
        EXPECT_EQ(states.GetHeldRaceSetup().trackFolder, -1);
    }
}

TEST(GameStateMan, DemoRaceDrawsNodeCharacterAndCarInThatOrder) {
    FakeServices fe;
    // The numbers are used up in this order: 25 leads to node 5, 2 to character 11 and 14 to car
    // 60001. Another order of draws would feed each choice the wrong number.
    fe.randValues = {25, 2, 14};
    CGameStateMan states;
    states.SetRaceMode(5);
    // No human plays in the demo, which is why slot 0 has driver kind 1.
    EXPECT_EQ(states.GetPlayerCount(), 0);
    ASSERT_EQ(fe.filledNodes, std::vector<int>{5});
    const CRaceSetup& s = states.GetHeldRaceSetup();
    EXPECT_EQ(s.character[0], 11);
    EXPECT_EQ(s.carId[0], 60001);
    EXPECT_EQ(s.driverKind[0], 1);
    EXPECT_EQ(s.skin[0], 4);
    EXPECT_STREQ(s.trackFile, "camp07.trk");
}

TEST(GameStateMan, CampaignRaceTakesTheNodeButKeepsTheGatheredDrivers) {
    FakeServices fe;
    fe.currentNode = 3;
    CGameStateMan states;
    states.StartManager();
    states.SetRaceMode(0);
    CRaceSetup out;
    InitRaceSetup(&out);
    states.GetRaceSetup(&out);
    EXPECT_STREQ(out.trackFile, "camp07.trk");
    EXPECT_EQ(out.worldTheme, 2);
    EXPECT_EQ(out.raceFlags, 3);  // the held flags replace the node's
    EXPECT_EQ(out.carCount, 1);
    EXPECT_EQ(out.character[0], 10);
    // -2 stands for no character: taking the node's track must not bring further drivers into the
    // slots.
    EXPECT_EQ(out.character[1], -2);
}

TEST(GameStateMan, LongTrackNamesAreCutAndTerminated) {
    FakeServices fe;
    CGameStateMan states;
    std::string name(300, 'x');
    states.SetTrackFile(name.c_str(), 5);
    // 259 characters and the terminator take 260 bytes. The copy handed out below is checked as
    // well, since it must end its text too.
    EXPECT_EQ(std::strlen(states.GetHeldRaceSetup().trackFile), 259u);
    CRaceSetup out;
    InitRaceSetup(&out);
    states.GetRaceSetup(&out);
    EXPECT_EQ(std::strlen(out.trackFile), 259u);
    EXPECT_EQ(out.trackFolder, 5);
}

TEST(GameStateMan, PlayersStepWithinTheirCount) {
    FakeServices fe;
    CGameStateMan states;
    states.SetRaceMode(4);
    states.SetPlayerCount(2);
    states.NextPlayer();
    // The second step stays at the last player, index 1 of a count of 2; wrapping round would give
    // 0. Stepping back twice stops at 0 in the same way.
    states.NextPlayer();
    EXPECT_EQ(states.GetCurrentPlayer(), 1);
    states.PreviousPlayer();
    states.PreviousPlayer();
    EXPECT_EQ(states.GetCurrentPlayer(), 0);
}

TEST(GameStateMan, WorkshopChoiceGoesToTheRightSlot) {
    FakeServices fe;
    CGameStateMan states;
    states.StartManager();
    states.SetRaceMode(4);
    states.SetPlayerDriver(9, 0);
    // The same character in both slots makes the target of the choice ambiguous, which is the case
    // to be settled here.
    states.SetPlayerDriver(9, 1);
    // Both slots have a car: the last slot of the character takes the choice.
    EXPECT_TRUE(states.ApplyWorkshopChoice(9, 60003, 6, 1));
    int c, car, skin, tyre;
    states.GetPlayerSetup(1, &c, &car, &skin, &tyre);
    EXPECT_EQ(car, 60003);
    EXPECT_EQ(skin, 6);
    EXPECT_EQ(tyre, 1);
    // The other slot of the same character keeps the car that SetPlayerDriver gave it.
    states.GetPlayerSetup(0, &c, &car, &skin, &tyre);
    EXPECT_EQ(car, 60008);
    CGameStateMan::ChoiceRow row{};
    states.GetPlayerChoice(&row, 1);
    EXPECT_EQ(row.carId, 60003);
    // Character 3 is in no slot, so there is nothing to change and the call reports false.
    EXPECT_FALSE(states.ApplyWorkshopChoice(3, 60003, 6, 1));
}

TEST(GameStateMan, ChoiceRowsOfModesWithoutOne) {
    FakeServices fe;
    CGameStateMan states;
    states.StartManager();
    // No race mode: reads see the player's row, writes are not kept anywhere.
    CGameStateMan::ChoiceRow row{};
    states.GetPlayerChoice(&row, 2);
    EXPECT_EQ(row.character, 12);
    states.SetPlayerChoice({3, 7, 60004, 0}, 2);
    states.GetPlayerChoice(&row, 2);
    EXPECT_EQ(row.character, 12);
    states.GetPlayerChoice(&row, 9);  // no such player: untouched
    EXPECT_EQ(row.character, 12);
}

// From stage 0 to 21 the masks only gain bits: the first goes from 1556 to 1812 by adding 256,
// then to 1813 by adding 1. Stages outside that range, here -1 and 22, give the masks of stage 0.
TEST(GameStateMan, UnlockMasksByCampaignStage) {
    struct Case {
        int stage, unlock, driver, workshop;
    };
    const std::vector<Case> cases = {
        {-1, 1556, 240, 3330}, {0, 1556, 240, 3330},  {1, 1812, 240, 3842},  {2, 1813, 240, 3843},
        {3, 1877, 240, 3851},  {4, 1885, 240, 3883},  {5, 2013, 248, 3899},  {9, 2013, 248, 3899},
        {12, 2045, 249, 4027}, {15, 4093, 253, 4091}, {20, 4095, 255, 4095}, {21, 8191, 511, 8191},
        {22, 1556, 240, 3330},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CGameStateMan::GetUnlockMaskForStage(c.stage), c.unlock) << c.stage;
        EXPECT_EQ(CGameStateMan::GetDriverUnlockMaskForStage(c.stage), c.driver) << c.stage;
        EXPECT_EQ(CGameStateMan::GetWorkshopUnlockMaskForStage(c.stage), c.workshop) << c.stage;
    }
    // 7680 is bits 9 to 12, exactly those of the full mask 8191 that the full driver mask 511
    // leaves out.
    EXPECT_EQ(CGameStateMan::GetDriverInfoMask(), 7680);
}

TEST(GameStateMan, FreeAndSelectableMasks) {
    FakeServices fe;
    fe.progress = 21;
    CGameStateMan states;
    states.StartManager();
    states.SetRaceMode(4);
    states.SetPlayerDriver(9, 0);
    states.ApplyWorkshopChoice(9, 60008, 3, 0);
    states.SetPlayerDriver(10, 1);
    // Shifting a 32-bit 1 by 40 is undefined in C++, so such a skin has to be left out of the
    // calculation; only skin 3 is missing from the free mask below.
    states.ApplyWorkshopChoice(10, 60010, 40, 0);  // a skin no mask has a bit for
    EXPECT_EQ(states.GetFreeUnlockMask(2), 8191 & ~(1 << 3));
    EXPECT_EQ(states.GetFreeUnlockMask(9), 8191 & ~(1 << 3));
    EXPECT_EQ(states.GetSelectableDriverMask(), 511);

    // The node has to be chosen before SetRaceMode, which takes the race's slots from it.
    fe.currentNode = 2;
    states.SetRaceMode(0);
    EXPECT_EQ(states.GetSelectableDriverMask(), 1 << 4);  // computer slot of character 4
}

TEST(GameStateMan, CampaignChoiceNeedsAllFourStoredValues) {
    TempDir dir;
    CAppSettings settings(dir / "settings.ini");
    // Three of the four values are stored and the car is missing. The whole row then falls back to
    // its defaults, which are written back over the stored ones: avatar 11 becomes 10.
    settings.SetInt("Campaign_Player_Avatar", 11);
    settings.SetInt("Campaign_Player_Skin", 4);
    settings.SetInt("Campaign_Player_Tyre", 2);
    FakeServices fe;
    CGameStateMan states(&settings);
    states.StartManager();
    CGameStateMan::ChoiceRow row = states.GetChoiceRow(4);
    EXPECT_EQ(row.character, 10);
    EXPECT_EQ(row.skin, 9);
    EXPECT_EQ(row.carId, 60010);
    EXPECT_EQ(row.tyre, 0);
    int v = -1;
    ASSERT_TRUE(settings.GetInt("Campaign_Player_Car", v));
    EXPECT_EQ(v, 60010);
    ASSERT_TRUE(settings.GetInt("Campaign_Player_Avatar", v));
    EXPECT_EQ(v, 10);

    settings.SetInt("Campaign_Player_Avatar", 12);
    settings.SetInt("Campaign_Player_Car", 60001);
    // A second manager on the same store now finds all four values: the avatar and car set just
    // above, and the skin and tyre the first one wrote. That is why skin reads 9 and not the 4
    // stored at the beginning.
    CGameStateMan again(&settings);
    again.StartManager();
    row = again.GetChoiceRow(4);
    EXPECT_EQ(row.character, 12);
    EXPECT_EQ(row.carId, 60001);
    EXPECT_EQ(row.skin, 9);

    // The campaign row is saved as it changes in a campaign race.
    again.SetRaceMode(0);
    // The car is the third value of a choice row, but the second output of GetPlayerSetup; mixing
    // up the two orders still compiles, since all are integers.
    again.SetPlayerChoice({12, 10, 60005, 1}, 0);
    ASSERT_TRUE(settings.GetInt("Campaign_Player_Car", v));
    EXPECT_EQ(v, 60005);
}

TEST(GameStateMan, StopForgetsTheState) {
    FakeServices fe;
    CGameStateMan states;
    states.StartManager();
    states.SetState(STATE_OPTIONS);
    states.SetRaceMode(2);
    states.SetSelectedCharacter(4);
    states.StopManager();
    EXPECT_EQ(states.GetState(), STATE_NONE);
    EXPECT_EQ(states.GetRaceMode(), -1);
    EXPECT_EQ(states.GetSelectedCharacter(), -2);
    // Mode 2 had set the count to 1, so stopping clears the players as well as the mode.
    EXPECT_EQ(states.GetPlayerCount(), 0);
    EXPECT_FALSE(states.IsStarted());
}

}  // namespace
