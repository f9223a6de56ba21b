// The campaign and its screens: the nodes' states, rewards and locked pieces by the stored
// progress (damaged values included), the races a node builds, the world map's buttons, speech,
// landmarks and choices, and the panels that interrupt and end a race.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../render/FakeObjectData.h"
#include "ScreensFixture.h"
#include "app/RaceSetup.h"
#include "screens/CampaignMan.h"
#include "screens/RaceEndPanels.h"
#include "screens/RacePanelHost.h"
#include "screens/WorldMapPanel.h"
#include "ui/Control.h"
#include "ui/TextControls.h"

namespace {

using namespace screentest;

// The campaign's size is also its highest progress: a stored 21 means that nodes 0 to 20 are all
// won. 21 is therefore the first node number out of range, which the tests use to probe the
// limits.
constexpr int kNodes = 21;
// A letter's place in this string is its character's number, which the race set-up test relies on:
// g is character 1, s is 2 and x is 8.
constexpr char kLetters[] = "fgsrvbamx";

// Campaign asset 4 with 21 nodes: node i races "nodeI.trk" in its region's theme against the
// rivals given, and frees palette piece 100 + i when won (none for node 3).
void DefineCampaign(FakeObjectData& data, const std::vector<std::string>& rivals = {}) {
    data.Int(4, 280, {1});
    data.Int(4, 281, {kNodes});
    // The names and rivals are split into five strings of five nodes each. The last holds node 20
    // alone, because the upper limit is cut to kNodes.
    for (int group = 0; group < 5; ++group) {
        std::string names, letters;
        for (int i = group * 5; i < std::min(kNodes, group * 5 + 5); ++i) {
            names += "\"node" + std::to_string(i) + ".trk\" ";
            // The quotes keep a place for a node without rivals. An empty entry is written as a
            // quoted empty string, so the entries after it still belong to their own nodes.
            letters += "\"" +
                       (size_t(i) < rivals.size() ? rivals[size_t(i)] : std::string(1, kLetters[i % 9])) +
                       "\" ";
        }
        data.String(4, 282 + group, names);
        data.String(4, 292 + group, letters);
    }
    std::vector<int32_t> flags, themes, unlocks;
    for (int i = 0; i < kNodes; ++i) {
        flags.push_back(3);
        // The themes come from the map's own table, so a race built from the data and a race
        // chosen on the map agree on the region.
        themes.push_back(CWorldMapSlideOut::ThemeOfNode(i));
        // Node 3 gets -1, no piece, so the checks on locked pieces must pass over it.
        unlocks.push_back(i == 3 ? -1 : 100 + i);
    }
    data.Int(4, 290, flags);
    data.Int(4, 291, themes);
    data.Int(4, 307, unlocks);
}

// The member order matters: states takes the settings and campaign takes both, so each is built
// after what it points to and destroyed before it. SetUp defines the data but leaves Start to the
// tests, because several of them change the data or the stored progress first.
struct CampaignTest : ::testing::Test {
    TempDir dir;
    CAppSettings settings{dir / "settings.ini"};
    CGameStateMan states{&settings};
    FakeObjectData data;
    CCampaignMan campaign{&settings, &states};

    void SetUp() override {
        DefineCampaign(data);
        states.StartManager();
    }
    int Stored() {
        // No test stores -100, so a progress that was never written can't pass for a real one.
        int v = -100;
        settings.GetInt(kSettingCampaignProgress, v);
        return v;
    }
    // Row 4 holds the campaign's car, the one SetCampaignCar sets; its choice 0 reads back here as
    // 60000.
    int CampaignCar() { return states.GetChoiceRow(4).carId; }
};

TEST_F(CampaignTest, StoredProgressDecidesStatesRewardsAndLockedPieces) {
    struct Case {
        int stored;  // -100: none stored
        int progress, car;
        int lockedFrom;  // the first node whose piece is still locked
    };
    const int ownCar = GetCharacterCarId(10);
    // The case with nothing stored has to come first: all cases share one settings object, and
    // each later case writes the key. In the third, progress 10 means that nodes 0 to 9 are won,
    // node 10 is open, the car is 60007 and the pieces from node 10 on are locked.
    const Case cases[] = {
        {-100, 0, ownCar, 0}, {0, 0, ownCar, 0},  {10, 10, 60007, 10},
        {21, 21, 60012, 21},  {-7, 0, ownCar, 0}, {9999, 21, 60012, 21},  // damaged: clamped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        if (c.stored != -100) settings.SetInt(kSettingCampaignProgress, c.stored);
        // Each case gets its own managers, so no car, node state or freed piece is carried over
        // from the case before; only the settings are shared.
        CGameStateMan fresh(&settings);
        fresh.StartManager();
        CCampaignMan man(&settings, &fresh);
        ASSERT_EQ(man.Start(), 0);
        EXPECT_EQ(man.GetNodeCount(), uint32_t(kNodes));
        EXPECT_EQ(man.GetProgress(), c.progress);
        // State 2 is won, 1 open and 0 locked. With progress 21 no node has state 1, since the
        // open one would lie past the end.
        for (int i = 0; i < kNodes; ++i)
            EXPECT_EQ(man.GetNodeState(i), i < c.progress ? 2 : (i == c.progress ? 1 : 0));
        EXPECT_EQ(fresh.GetChoiceRow(4).carId, c.car);
        for (int i = 0; i < kNodes; ++i)
            if (i != 3) {
                EXPECT_EQ(man.IsPieceLocked(i, 1), i >= c.lockedFrom) << i;
            }
        // Re-applying at start never writes a smaller value over the stored one.
        if (c.stored != -100) {
            // The clamped value isn't written back either: after Start the settings still hold -7
            // or 9999, although the progress reads 0 or 21.
            int v = 0;
            settings.GetInt(kSettingCampaignProgress, v);
            EXPECT_EQ(v, c.stored);
        }
    }
}

TEST_F(CampaignTest, WinsAdvanceTheStoredProgressOnlyUpward) {
    ASSERT_EQ(campaign.Start(), 0);
    // OnRaceWon takes the node from SetCurrentNode, so the node must be set before each win.
    // Winning node 0 stores 1, the number of the node that opens.
    campaign.SetCurrentNode(0);
    campaign.OnRaceWon();
    EXPECT_EQ(Stored(), 1);
    EXPECT_EQ(campaign.GetNodeState(0), 2);
    EXPECT_EQ(campaign.GetNodeState(1), 1);
    EXPECT_FALSE(campaign.IsPieceLocked(0, 1));

    // A reward node won for the first time changes the campaign car.
    settings.SetInt(kSettingCampaignProgress, 4);
    // The setting was written behind the campaign's back. ApplyProgress brings the node states in
    // line with it, so that node 4 is the open one when it is won.
    campaign.ApplyProgress();
    campaign.SetCurrentNode(4);
    campaign.OnRaceWon();
    EXPECT_EQ(Stored(), 5);
    EXPECT_EQ(CampaignCar(), 60004);

    // Won again: no reward, no change of the stored value.
    states.SetCampaignCar(0, 0);
    // The car was just set to 60000, so a reward given a second time would show as 60004 below.
    campaign.SetCurrentNode(4);
    campaign.OnRaceWon();
    EXPECT_EQ(Stored(), 5);
    EXPECT_EQ(CampaignCar(), 60000);

    // An earlier node won again leaves the progress; the last node opens no next one.
    campaign.SetCurrentNode(2);
    campaign.OnRaceWon();
    EXPECT_EQ(Stored(), 5);
    settings.SetInt(kSettingCampaignProgress, 20);
    campaign.ApplyProgress();
    campaign.SetCurrentNode(20);
    campaign.OnRaceWon();
    // Winning the last node stores the node count itself, 20 + 1, although there is no node 21 to
    // open.
    EXPECT_EQ(Stored(), 21);
    EXPECT_EQ(campaign.GetNodeState(20), 2);

    // Out of range: nothing happens.
    campaign.SetNodeState(21, 2);
    campaign.SetNodeState(-1, 2);
    // -1 stands for "no such node" and differs from the three real states 0, 1 and 2.
    EXPECT_EQ(campaign.GetNodeState(21), -1);
    EXPECT_EQ(campaign.GetNodeState(-1), -1);
    EXPECT_EQ(Stored(), 21);
}

TEST_F(CampaignTest, NodesFillTheRaceWithTheirRivalsInLetterOrder) {
    std::vector<std::string> rivals(kNodes, "f");
    rivals[0] = "xg";         // letter order, not written order
    rivals[1] = "";           // nobody
    rivals[2] = "fgsrvbamx";  // more than the set-up holds: the first three
    // This replaces the rivals that SetUp defined, and must come before Start.
    DefineCampaign(data, rivals);
    ASSERT_EQ(campaign.Start(), 0);
    CRaceSetup setup;
    InitRaceSetup(&setup);
    // Slot 0 belongs to the player and must survive the filling. Slot 3 gets a leftover driver,
    // which must be cleared because node 0 has only two rivals.
    setup.character[0] = 11;
    setup.character[3] = 5;
    ASSERT_TRUE(campaign.FillRaceSetup(0, setup));
    // The count includes the player: one human plus g and x makes 3.
    EXPECT_EQ(setup.carCount, 3);
    EXPECT_EQ(setup.character[0], 11);
    EXPECT_EQ(setup.character[1], 1);
    EXPECT_EQ(setup.character[2], 8);
    EXPECT_EQ(setup.carId[2], GetCharacterCarId(8));
    EXPECT_EQ(setup.driverKind[1], 1);
    EXPECT_EQ(setup.skin[1], -2);
    // An unused slot is marked by character -2 and car -1, not by 0, which is a real character.
    EXPECT_EQ(setup.character[3], -2);
    EXPECT_EQ(setup.carId[3], -1);
    EXPECT_STREQ(setup.trackFile, "node0.trk");
    EXPECT_EQ(setup.trackFolder, 4);
    EXPECT_EQ(setup.worldTheme, 3);

    // The same set-up is filled again on purpose: the count has to drop from 3 to 1 and then rise
    // to 4, so nothing may depend on what the last race left behind.
    ASSERT_TRUE(campaign.FillRaceSetup(1, setup));
    EXPECT_EQ(setup.carCount, 1);
    ASSERT_TRUE(campaign.FillRaceSetup(2, setup));
    EXPECT_EQ(setup.carCount, 4);
    EXPECT_EQ(setup.character[3], 2);

    // The whole structure is compared byte by byte, so a refused node may not change even one
    // field.
    const CRaceSetup before = setup;
    EXPECT_FALSE(campaign.FillRaceSetup(21, setup));
    EXPECT_EQ(std::memcmp(&before, &setup, sizeof setup), 0);
}

TEST_F(CampaignTest, AMissingCampaignHasNoNodes) {
    // Only the numbers go, among them the node count; the track names and rivals stay. Start must
    // then report 1, and the stored progress of 10 must come out as 0 because there are no nodes
    // to have won.
    data.ints.clear();
    settings.SetInt(kSettingCampaignProgress, 10);
    EXPECT_EQ(campaign.Start(), 1);
    EXPECT_EQ(campaign.GetNodeCount(), 0u);
    EXPECT_EQ(campaign.GetProgress(), 0);
    EXPECT_EQ(campaign.GetNodeState(0), -1);
    CRaceSetup setup;
    EXPECT_FALSE(campaign.FillRaceSetup(0, setup));
}

// ---- the screens -------------------------------------------------------------------------------

struct RecordingRaceHost : CRacePanelHost {
    // Calls are logged as text in the order they arrive, so a test can check order and number as
    // well as content.
    std::vector<std::string> log;
    SWinner winner;
    void SetLapOfHonourState() override { log.push_back("lap of honour"); }
    SWinner GetWinner() override { return winner; }
    // -1 matches no node, so every track loads unless a test names a broken one.
    int brokenTrack = -1;
    bool CanLoadCampaignTrack(int node) override { return node != brokenTrack; }
    void StopUISound() override { log.push_back("stop ui sound"); }
    void PlayRaceSpeech(int id) override { log.push_back("speech " + std::to_string(id)); }
    CCampaignMan* campaign = nullptr;
    CCampaignMan* GetCampaign() override { return campaign; }
};

// The map's 22 buttons in two rows (node buttons 1 to 21 are 20 x 20), and a lap-of-honour panel
// with its two text boxes.
struct CampaignScreens : ScreensTest {
    FakeObjectData data;
    std::unique_ptr<CCampaignMan> campaign;
    RecordingRaceHost race;

    // Eleven buttons to a row, 28 apart. Button 12 is in column 1 of the second row, at x 38 and y
    // 140.
    static int ButtonX(int b) { return 10 + 28 * (b % 11); }
    static int ButtonY(int b) { return b < 11 ? 100 : 140; }

    void DefinePanels() override {
        ScreensTest::DefinePanels();
        std::vector<ControlSpec> map;
        // Button 0 leaves the map; button b from 1 on stands for node b - 1. Its picture is asset
        // 900 + b, which the blinking test replaces for button 1.
        for (int b = 0; b < 22; ++b)
            map.push_back({CControl::kPush, ButtonX(b), ButtonY(b), 20, 20, 900 + b});
        DefinePanel(host, man.GetDataId(13), 640, 480, -640, map);
        DefinePanel(host, man.GetDataId(14), 640, 480, -640,
                    {{CControl::kTextBox, 200, 20, 240, 20}, {CControl::kTextBox, 200, 50, 240, 30}});
        for (int k = 0; k < 2; ++k) host.SetInt(man.GetDataId(14), 137, 40, k);
        const int icons[24] = {34521, 34522, 17421, 34523, 17441, 34524, 17445, 34525,
                               17444, 18418, 18419, 18420, 34526, 18443, 15424, 15440,
                               15423, 34527, 15429, 16447, 34528, 16442, 34529, 34530};
        // Reward icons are plain green, the band behind them dark blue and the two race pictures
        // red and blue, so a single pixel tells which of them was drawn.
        for (int icon : icons) host.assets[icon] = FlatTGA(8, 8, 0, 255, 0);
        host.assets[CLapOfHonourSlideOut::kRowBand[0]] = FlatTGA(500, 90, 30, 40, 80);
        host.assets[34531 + 7] = FlatTGA(8, 8, 255, 0, 0);
        host.assets[34531 + 8] = FlatTGA(8, 8, 0, 0, 255);
        host.texts[7000 + 10] = "Nettle";
        host.texts[7405 + 2] = "Player 3";
        host.texts[7980] = "Lap of honour";
    }
    // The base set-up comes first because the campaign is built on its settings and states. The
    // host is registered last, when its campaign pointer is already set.
    void SetUp() override {
        ScreensTest::SetUp();
        DefineCampaign(data);
        campaign = std::make_unique<CCampaignMan>(settings.get(), states.get());
        race.campaign = campaign.get();
        SetRacePanelHost(&race);
    }
    // The registered pointer leads to a member of this fixture, so it is withdrawn before anything
    // is torn down.
    void TearDown() override {
        SetRacePanelHost(nullptr);
        ScreensTest::TearDown();
    }
    CWorldMapSlideOut& Map() { return dynamic_cast<CWorldMapSlideOut&>(*man.FindSlideOut(13)); }
    CLapOfHonourSlideOut& Honour() { return dynamic_cast<CLapOfHonourSlideOut&>(*man.FindSlideOut(14)); }
    // The progress is stored before Start, which reads it. A failed ASSERT here leaves only this
    // helper, and the calling test runs on.
    void StartAt(int progress) {
        settings->SetInt(kSettingCampaignProgress, progress);
        ASSERT_EQ(campaign->Start(), 0);
    }
    // The click is only left pending at a point 5 pixels inside the button; the one update that
    // follows delivers it to the panel.
    void Click(int b) {
        host.clickPending = true;
        host.clickX = ButtonX(b) + 5;
        host.clickY = ButtonY(b) + 5;
        Run(1);
    }
    int NodeState(int node) { return Map().GetControl(node + 1)->GetState(); }
};

TEST_F(CampaignScreens, TheMapShowsTheProgressAndSpeaksByHowTheLastRaceEnded) {
    struct Case {
        int progress, pendingSpeech, line, open;
    };
    // Without a pending speech (-1) the line depends on the progress: nothing won, under way or
    // all won. Pending 0 and 3 have lines of their own, while 9 gets the same line as none. At
    // progress 21 the open node stays at 20, the last one.
    for (const Case& c : {Case{0, -1, 57053, 0}, Case{10, -1, 57052, 10}, Case{21, -1, 57065, 20},
                          Case{10, 0, 57068, 10}, Case{10, 3, 57067, 10}, Case{10, 9, 57052, 10}}) {
        SCOPED_TRACE(c.progress * 100 + c.pendingSpeech);
        StartAt(c.progress);
        campaign->SetWorldMapSpeech(c.pendingSpeech);
        states->SetRaceMode(0);
        Enter(STATE_WORLD_MAP);
        EXPECT_EQ(Map().GetSpeech(), c.line);
        // Entering the map uses the pending speech up, so it isn't spoken again on the next visit.
        EXPECT_EQ(campaign->GetWorldMapSpeech(), -1);
        EXPECT_EQ(Map().GetOpenNode(), c.open);
        for (int node = 0; node < kNodes; ++node)
            EXPECT_EQ(NodeState(node), node <= c.progress ? CControl::kActive : CControl::kNormal) << node;
        // Leaving the map makes the next case's Enter a new showing, which reads the progress and
        // speech again.
        Enter(STATE_MAIN_SCREEN);
    }
}

TEST_F(CampaignScreens, ChoosingARaceSetsTheNodeAndTheRegionsTheme) {
    // With everything won, every button can be chosen, so one node from each theme can be tried,
    // and both ends of the map.
    StartAt(21);
    states->SetRaceMode(0);
    struct Case {
        int button, node, theme;
    };
    for (const Case& c : {Case{12, 11, 0}, Case{21, 20, 3}, Case{1, 0, 3}, Case{7, 6, 2}, Case{17, 16, 1}}) {
        Enter(STATE_WORLD_MAP);
        Click(c.button);
        EXPECT_EQ(states->GetState(), STATE_DRIVER_INFO);
        EXPECT_EQ(campaign->GetCurrentNode(), c.node);
        EXPECT_EQ(states->GetHeldRaceSetup().worldTheme, c.theme);
    }
    Enter(STATE_WORLD_MAP);
    // The speech is set after the map has opened, since opening would already have used it up. It
    // is thus button 0 that must drop it, together with the chosen node.
    campaign->SetWorldMapSpeech(4);
    Click(0);
    EXPECT_EQ(states->GetState(), STATE_MAIN_SCREEN2);
    EXPECT_EQ(campaign->GetCurrentNode(), -1);
    EXPECT_EQ(campaign->GetWorldMapSpeech(), -1);
}

TEST_F(CampaignScreens, LockedRacesCannotBeChosen) {
    StartAt(0);
    states->SetRaceMode(0);
    Enter(STATE_WORLD_MAP);
    // Button 2 is node 1, still locked at progress 0; a refused click must leave both the state
    // and the current node alone.
    Click(2);
    EXPECT_EQ(states->GetState(), STATE_WORLD_MAP);
    EXPECT_EQ(campaign->GetCurrentNode(), -1);
}

TEST_F(CampaignScreens, ARaceWhoseTrackCannotBeLoadedKeepsThePlayerOnTheMap) {
    StartAt(3);
    states->SetRaceMode(0);
    // Node 2 is button 3. It is already won at progress 3, so only its track can be the reason for
    // the refusal.
    race.brokenTrack = 2;
    Enter(STATE_WORLD_MAP);
    Click(3);
    // The updates give the message box time to slide in; after the answer the same number lets it
    // go and the map return.
    Run(21);
    EXPECT_EQ(states->GetState(), STATE_WORLD_MAP);
    EXPECT_EQ(campaign->GetCurrentNode(), -1);
    EXPECT_EQ(man.GetCurrentIndex(), CSlideOutMan::kMessageBox);
    AnswerBox(1);
    Run(21);
    EXPECT_EQ(man.GetCurrentIndex(), 13);
    // Node 1's track does load, which shows that the refusal left the map usable.
    Click(2);
    EXPECT_EQ(states->GetState(), STATE_DRIVER_INFO);
    EXPECT_EQ(campaign->GetCurrentNode(), 1);
}

TEST_F(CampaignScreens, ALandmarkFollowsItsRegionsLastRace) {
    StartAt(5);
    states->SetRaceMode(0);
    Enter(STATE_WORLD_MAP);
    // The city's last race (button 5) is won and active: its open animation runs; the desert's
    // (button 10) is locked: its locked one.
    EXPECT_TRUE(Map().GetAnimation(44)->IsActive());
    EXPECT_FALSE(Map().GetAnimation(43)->IsActive());
    EXPECT_TRUE(Map().GetAnimation(39)->IsActive());
    EXPECT_FALSE(Map().GetAnimation(38)->IsActive());
    // With the pointer over the city's last race, animation 43 replaces 44, and the hovered
    // landmark is 1; 0 means none.
    host.mouseX = ButtonX(5) + 5;
    host.mouseY = ButtonY(5) + 5;
    Run(1);
    EXPECT_TRUE(Map().GetAnimation(43)->IsActive());
    EXPECT_EQ(Map().GetHoveredLandmark(), 1);
    // Its sound plays as each cycle passes frame 11 (21 frames at 7 a second).
    host.sounds.clear();
    // 180 updates of 16 ms make 2880 ms, just under one cycle of 3000 ms. Frame 11 comes at about
    // 1570 ms, so it is passed exactly once.
    Run(180, 16);
    EXPECT_EQ(std::count(host.sounds.begin(), host.sounds.end(), 52201), 1);
    host.mouseX = 600;
    host.mouseY = 400;
    Run(1);
    EXPECT_TRUE(Map().GetAnimation(44)->IsActive());
    EXPECT_EQ(Map().GetHoveredLandmark(), 0);
    EXPECT_NE(std::find(race.log.begin(), race.log.end(), "stop ui sound"), race.log.end());
}

TEST_F(CampaignScreens, TheOpenRaceBlinksBetweenTheGlowAndItsOwnButtonNeverAWonLook) {
    // Button 1's own look blue, the glow yellow, the first race's won look (a gold star) red.
    host.assets[901] = FlatTGA(20, 20, 0, 0, 255);
    // The pictures are replaced before the map is entered. Each look has its own colour, so the
    // button's middle pixel tells them apart.
    host.assets[33291] = FlatTGA(20, 20, 255, 255, 0);
    host.assets[33231] = FlatTGA(20, 20, 255, 0, 0);
    StartAt(0);
    states->SetRaceMode(0);
    Enter(STATE_WORLD_MAP);
    ASSERT_EQ(Map().GetOpenNode(), 0);
    pf::Surface* s = Map().GetOverlay()->GetSurface();
    bool glow = false, own = false;
    // 60 updates cover 960 ms, long enough to see both looks. The won look is checked at every
    // update, because it could appear for only a moment.
    for (int i = 0; i < 60; ++i) {
        Run(1, 16);
        const uint16_t p = PixelOf(s, ButtonX(1) + 10, ButtonY(1) + 10);
        EXPECT_NE(p, Rgb565(255, 0, 0)) << "update " << i << ": the open race shown as won";
        glow |= p == Rgb565(255, 255, 0);
        own |= p == Rgb565(0, 0, 255);
    }
    EXPECT_TRUE(glow);
    EXPECT_TRUE(own);
}

TEST_F(CampaignScreens, LeavingARaceGoesWhereItsModeCameFrom) {
    // The index is the race mode: 0, the campaign, returns to the map, and the two last modes
    // return to the main screen.
    const int expected[] = {STATE_WORLD_MAP,    STATE_CONSTRUCTION, STATE_MAIN_SCREEN2, STATE_MAIN_SCREEN2,
                            STATE_MAIN_SCREEN2, STATE_MAIN_SCREEN,  STATE_MAIN_SCREEN};
    for (int mode = 0; mode <= 6; ++mode)
        EXPECT_EQ(CRaceEndOptionsSlideOut::LeaveStateFor(mode), expected[mode]);
    StartAt(3);
    states->SetRaceMode(0);
    Enter(STATE_RACE_END_OPTIONS);
    ClickButton(2);
    EXPECT_EQ(states->GetState(), STATE_WORLD_MAP);
    states->SetRaceMode(2);
    Enter(STATE_RACE_END_OPTIONS);
    ClickButton(1);
    EXPECT_EQ(states->GetState(), STATE_RACE);
}

TEST_F(CampaignScreens, TheLapOfHonourShowsTheRewardsOfAFirstWin) {
    StartAt(4);
    states->SetRaceMode(0);
    campaign->SetCurrentNode(4);
    campaign->OnRaceWon();  // progress 5: race 4 won for the first time
    // The fields are character, kind (0 a human, 1 a computer driver), car, skin, tyre and the
    // player's number counted from 0.
    race.winner = {10, 0, 60003, 5, 1, 0};
    // The world switch prepares the lap of honour as its panel starts to slide in.
    states->SetState(STATE_LAP_OF_HONOUR);
    CRaceSetup setup;
    InitRaceSetup(&setup);
    // All four slots start occupied, so the check below can tell that slots 1 to 3 were really
    // emptied.
    for (int s = 0; s < 4; ++s) setup.character[s] = s;
    setup.carCount = 4;
    Honour().PrepareLapOfHonour(setup);
    EXPECT_EQ(race.log.front(), "lap of honour");
    EXPECT_EQ(setup.raceFlags, -1);
    // The count stays 4 although only the winner is left; the empty slots are marked by character
    // -2 alone.
    EXPECT_EQ(setup.carCount, 4);
    EXPECT_EQ(setup.character[0], 10);
    // The winner's car gets kind 1, as the rivals do in a campaign race, even though a human won.
    EXPECT_EQ(setup.driverKind[0], 1);
    EXPECT_EQ(setup.carId[0], 60003);
    EXPECT_EQ(setup.skin[0], 5);
    EXPECT_EQ(setup.tyre[0], 1);
    for (int s = 1; s < 4; ++s) EXPECT_EQ(setup.character[s], -2);
    EXPECT_TRUE(dynamic_cast<CTextBoxControl*>(Honour().GetControl(1))->HasText());

    // Rows 0 to 8 along the bottom, the race's two pictures at the top.
    pf::Surface* s = Honour().GetOverlay()->GetSurface();
    // Icons are 41 pixels apart from x 135, so row 8 is probed at x 465. At x 506, where a tenth
    // would stand, there must be no icon.
    for (int row = 0; row <= 8; ++row)
        EXPECT_EQ(PixelOf(s, 135 + 41 * row + 2, 383), Rgb565(0, 255, 0)) << row;
    EXPECT_NE(PixelOf(s, 135 + 41 * 9 + 2, 383), Rgb565(0, 255, 0));
    EXPECT_EQ(PixelOf(s, 7, 7), Rgb565(255, 0, 0));
    EXPECT_EQ(PixelOf(s, 461, 7), Rgb565(0, 0, 255));
    // The taunt monitor keeps below the first picture (8 high at y 5).
    EXPECT_EQ(Honour().GetTauntTop(), 13);

    race.log.clear();
    // 120 updates make 1920 ms and the next 10 bring it to 2080 ms, so the speech falls between
    // the two checks. The 200 after that show that it isn't repeated.
    Run(120, 16);  // just under 2000 ms
    EXPECT_TRUE(race.log.empty());
    Run(10, 16);
    EXPECT_EQ(race.log, (std::vector<std::string>{"speech 57064"}));
    Run(200, 16);
    EXPECT_EQ(race.log.size(), 1u);
}

TEST_F(CampaignScreens, TheCongratulationFollowsTheRacesRewards) {
    struct Case {
        int progress, node, winnerKind;
        const char* speech;  // null: none
    };
    // A speech needs a human winner and a first win, where the progress is exactly the node plus
    // one. Node 4 at progress 6 was won before, at progress 5 a computer driver won it, and node 5
    // has no speech even for a first win.
    for (const Case& c : {Case{7, 6, 0, "speech 57063"}, Case{6, 4, 0, nullptr}, Case{5, 4, 1, nullptr},
                          Case{1, 0, 0, "speech 57069"}, Case{6, 5, 0, nullptr}}) {
        SCOPED_TRACE(c.node);
        StartAt(c.progress);
        states->SetRaceMode(0);
        campaign->SetCurrentNode(c.node);
        race.winner = {c.winnerKind == 0 ? 9 : 2, c.winnerKind, 60000, 0, 0, 0};
        states->SetState(STATE_LAP_OF_HONOUR);
        CRaceSetup setup;
        InitRaceSetup(&setup);
        Honour().PrepareLapOfHonour(setup);
        race.log.clear();
        // 2240 ms is past the 2000 ms the speech waits for, so an empty log means there is none,
        // not that it is still to come.
        Run(140, 16);
        EXPECT_EQ(race.log, c.speech ? std::vector<std::string>{c.speech} : std::vector<std::string>{});
        Enter(STATE_MAIN_SCREEN);
    }
}

// The band under the reward rows comes with the rows and reaches only round them: a lap of
// honour outside the campaign, or one before any campaign race is won, leaves the bottom of the
// screen to the race, and one reward sits on a band of its own size, not at the left end of an
// empty bar as wide as the screen.
TEST_F(CampaignScreens, TheRewardBandShowsOnlyUnderRewardsAndFitsThem) {
    // The first two cases have the campaign fully won, so only the race mode can be what keeps the
    // band away.
    struct Case {
        const char* name;
        int raceMode, progress;
        bool band, wholeBand;  // beside the first icon; at the band's far bottom right
    } cases[] = {
        {"a single race", 2, 21, false, false},
        {"a quick race", 3, 21, false, false},
        {"the campaign before any win", 0, 0, false, false},
        {"the campaign after a win", 0, 1, true, false},
        {"the campaign won", 0, 21, true, true},
    };
    const int x0 = CLapOfHonourSlideOut::kRowBandX[0], y0 = CLapOfHonourSlideOut::kRowBandY[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartAt(c.progress);
        states->SetRaceMode(c.raceMode);
        campaign->SetCurrentNode(0);
        race.winner = {2, 1, 60000, 0, 0, 0};
        Enter(STATE_LAP_OF_HONOUR);
        CRaceSetup setup;
        InitRaceSetup(&setup);
        Honour().PrepareLapOfHonour(setup);
        pf::Surface* picture = Honour().GetOverlay()->GetSurface();
        // Comparing the colour test with a bool checks both ways: the band must be there when it
        // is expected and absent when it isn't.
        EXPECT_EQ(PixelOf(picture, x0 + 4, y0 + 10) == Rgb565(30, 40, 80), c.band);
        EXPECT_EQ(PixelOf(picture, x0 + 470, y0 + 55) == Rgb565(30, 40, 80), c.wholeBand);
        // 60 pixels in lies beyond a single icon but still inside the full band, so it separates
        // the band cut to one reward from the whole one.
        EXPECT_EQ(PixelOf(picture, x0 + 60, y0 + 10) == Rgb565(30, 40, 80), c.wholeBand)
            << "the band stops beside its last icon";
        Enter(STATE_MAIN_SCREEN);
    }
}

TEST_F(CampaignScreens, AMultiplayerWinnerIsNamedByPlayerNumber) {
    states->SetRaceMode(4);
    // The last field is 2, counted from 0, and the panel must show "Player 3".
    race.winner = {10, 0, 60000, 0, 0, 2};
    Enter(STATE_LAP_OF_HONOUR);
    CRaceSetup setup;
    InitRaceSetup(&setup);
    Honour().PrepareLapOfHonour(setup);
    EXPECT_NE(dynamic_cast<CTextBoxControl*>(Honour().GetControl(1))->GetLaidOutText().find("Player 3"),
              std::string::npos);
    // The same winner is prepared again on the open panel in a single race. The text must change
    // to the name of character 10, so nothing of the multiplayer wording may be kept.
    states->SetRaceMode(2);
    Honour().PrepareLapOfHonour(setup);
    EXPECT_NE(dynamic_cast<CTextBoxControl*>(Honour().GetControl(1))->GetLaidOutText().find("Nettle"),
              std::string::npos);
}

}  // namespace
