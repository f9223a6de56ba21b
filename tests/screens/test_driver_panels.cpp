// The panels that set up a race's drivers: how the pre-race pods are filled and changed, where
// the driver information panel leads in each of its modes, and what the workshop offers and
// hands on. The panels run over table data (tests/ui's fake host) and a real game state manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "../ui/PanelData.h"
#include "../ui/UiFixture.h"
#include "app/GameStateMan.h"
#include "app/ShellServices.h"
#include "assets/ObjectAssets.h"
#include "screens/DriverInfoPanel.h"
#include "screens/DriverPanelHost.h"
#include "screens/PreRacePanel.h"
#include "screens/WorkshopPanel.h"
#include "ui/TextControls.h"

namespace {

struct FakeVideo : CPanelVideo {
    bool playing = true;
    bool Update(int) override { return playing; }
    pf::Surface* GetFrame() override { return nullptr; }
    bool IsPlaying() const override { return playing; }
};

struct PanelHost : CDriverPanelHost {
    CGameStateMan* states = nullptr;
    std::vector<int> rolls;  // random numbers handed out in turn (then 0)
    size_t next = 0;
    int node = -1;
    int theme = -1;
    int progress = 0;
    std::vector<std::string> log;
    bool videoMissing = false;
    int videoStarts = 0;

    CGameStateMan* GetGameStateMan() override { return states; }
    int Rand() override { return next < rolls.size() ? rolls[next++] : 0; }
    int GetCampaignNode() override { return node; }
    int GetSelectedTrackTheme() override { return theme; }
    int GetCampaignProgress() override { return progress; }
    void SpeakHelp(int id, int priority) override {
        log.push_back("speak " + std::to_string(id) + " at " + std::to_string(priority));
    }
    void SetNextVideo(int video, int state, bool, bool, int, int) override {
        log.push_back("video " + std::to_string(video) + " then " + std::to_string(state));
    }
    int AddPanelLight() override {
        log.push_back("light");
        return 7;
    }
    void RemoveLight(int h) override { log.push_back("remove light " + std::to_string(h)); }
    std::unique_ptr<CPanelVideo> StartVideo(int id, int, int) override {
        ++videoStarts;
        log.push_back("start video " + std::to_string(id));
        if (videoMissing) return nullptr;
        return std::make_unique<FakeVideo>();
    }
};

// A shell that lets the game state manager change states (its panels and worlds do nothing).
struct Shell : CShellServices {
    bool HasSlideOutMan() override { return true; }
};

struct DriverPanelTest : uitest::UiTest {
    PanelHost panelHost;
    Shell shell;
    CGameStateMan states;

    void SetUp() override {
        uitest::UiTest::SetUp();
        panelHost.states = &states;
        SetDriverPanelHost(&panelHost);
        SetShellServices(&shell);
    }
    void TearDown() override {
        SetShellServices(nullptr);
        SetDriverPanelHost(nullptr);
        uitest::UiTest::TearDown();
    }
    // A panel with n push buttons (text boxes at the indices given) in a 640 x 480 picture.
    void Define(int id, int n, std::set<int> textBoxes = {}) {
        std::vector<uitest::ControlSpec> controls;
        for (int i = 0; i < n; ++i)
            controls.push_back({textBoxes.count(i) ? 4 : 0, 10 + (i % 8) * 70, 10 + (i / 8) * 40, 60, 30});
        uitest::DefinePanel(host, id, 640, 480, -640, controls);
    }
    void Humans(std::vector<int> characters) {
        for (size_t i = 0; i < characters.size(); ++i) states.SetPlayerDriver(characters[i], int(i));
        states.SetPlayerCount(int(characters.size()));
    }
};

// ---- pre-race --------------------------------------------------------------------------------

struct PreRaceTest : DriverPanelTest {
    std::unique_ptr<CPreRaceSlideOut> panel;
    void SetUp() override {
        DriverPanelTest::SetUp();
        Define(32300, 15, {11, 12, 13, 14});
        panel = std::make_unique<CPreRaceSlideOut>(32300, nullptr, true);
        panel->Init();
    }
    std::vector<int> Characters() {
        std::vector<int> c;
        for (int i = 0; i < 4; ++i) c.push_back(panel->GetPod(i).character);
        return c;
    }
};

TEST_F(PreRaceTest, SingleRaceGetsThreeDifferentRandomOpponentsThatCanBeChanged) {
    states.SetRaceMode(2);
    Humans({9});
    panelHost.rolls = {5, 5, 0};  // from 5 + 1: 6; then 7 (6 is held); from 0 + 1: 4
    panel->FillPods();
    EXPECT_EQ(panel->GetSelectableMask(), 240);  // characters 4 to 7 before any progress
    EXPECT_EQ(Characters(), (std::vector<int>{9, 6, 7, 4}));
    for (int i = 1; i < 4; ++i) {
        const auto& pod = panel->GetPod(i);
        EXPECT_TRUE(pod.editable);
        EXPECT_EQ(pod.car, GetCharacterCarId(pod.character) - 60000);
        EXPECT_EQ(pod.skin, GetCharacterDefaultSkin(pod.character));
        EXPECT_EQ(pod.tyre, 0);
    }
    EXPECT_FALSE(panel->GetPod(0).editable);

    // Pod 3 (character 4) steps on to 5, then past the held 6 and 7 round to 4 again.
    panel->NextFreeCharacter(3);
    EXPECT_EQ(panel->GetPod(3).character, 5);
    panel->NextFreeCharacter(3);
    EXPECT_EQ(panel->GetPod(3).character, 4);
}

TEST_F(PreRaceTest, FewerSelectableCharactersThanPlacesLeaveThePodsFixedOrEmpty) {
    // A campaign node with one opponent (character 5) after three human players.
    states.SetRaceMode(0);
    Humans({9, 10, 11});
    states.SetPlayerDriver(5, 3);
    panel->FillPods();
    EXPECT_EQ(Characters(), (std::vector<int>{9, 10, 11, 5}));
    EXPECT_FALSE(panel->GetPod(3).editable);

    // The next race has fewer opponents: what the pods held before is gone, not half kept.
    Humans({9});
    states.SetPlayerDriver(-2, 1);
    states.SetPlayerDriver(-2, 2);
    states.SetPlayerDriver(3, 3);
    panel->FillPods();
    EXPECT_EQ(Characters(), (std::vector<int>{9, 3, -2, -2}));
    for (int i : {2, 3}) {
        EXPECT_EQ(panel->GetPod(i).car, -1);
        EXPECT_EQ(panel->GetPod(i).skin, -1);
        EXPECT_EQ(panel->GetPod(i).tyre, -1);
    }
}

TEST_F(PreRaceTest, RandomAndNextCharacterSearchesAreBoundedAndComplete) {
    states.SetRaceMode(2);
    Humans({9});
    panelHost.rolls = {3, 4, 5};
    panel->FillPods();
    EXPECT_EQ(Characters(), (std::vector<int>{9, 4, 5, 6}));
    EXPECT_EQ(panel->NextSelectable(-2), 4);
    EXPECT_EQ(panel->NextSelectable(5), 6);
    EXPECT_EQ(panel->NextSelectable(7), 4);  // wraps from 12 to 0
    // The draw that lands on the one free character itself finds it.
    panelHost.rolls = {7};
    EXPECT_EQ(panel->RandomFreeCharacter(), 7);

    // With one selectable character: the next one is itself, and when a pod holds it there is none.
    states.SetRaceMode(0);
    Humans({9});
    states.SetPlayerDriver(2, 1);
    panel->FillPods();
    EXPECT_EQ(panel->NextSelectable(2), 2);
    panelHost.rolls = {2};
    EXPECT_EQ(panel->RandomFreeCharacter(), -2);
}

TEST_F(PreRaceTest, TheRaceButtonSetsTheOpponentsAndPlaysTheNodesCutScene) {
    states.SetRaceMode(2);
    Humans({9});
    panelHost.rolls = {5, 5, 0};
    panel->FillPods();
    panel->OnControl(5);
    CRaceSetup setup;
    states.GetRaceSetup(&setup);
    EXPECT_EQ(setup.character[1], 6);
    EXPECT_EQ(setup.driverKind[3], 1);
    EXPECT_EQ(setup.character[0], 9);  // the human keeps the slot

    struct Case {
        int mode, node;
        std::vector<std::string> log;
        int state;
    } cases[] = {{0, 9, {"video 5122 then 15"}, STATE_VIDEO},
                 {0, 20, {"video 5124 then 15"}, STATE_VIDEO},
                 {0, 10, {}, STATE_RACE},
                 {0, -1, {}, STATE_RACE},
                 {2, 9, {}, STATE_RACE}};  // a node left over from a campaign race
    for (const Case& c : cases) {
        states.SetRaceMode(c.mode);
        panelHost.log.clear();
        host.states.clear();
        panelHost.node = c.node;
        panel->OnControl(5);
        EXPECT_EQ(panelHost.log, c.log) << c.node;
        EXPECT_EQ(host.states, std::vector<int>{c.state}) << c.node;
    }
}

TEST_F(PreRaceTest, PodButtonsLeadToTheirCharactersInformation) {
    states.SetRaceMode(0);
    Humans({9});
    states.SetPlayerDriver(3, 1);
    panel->FillPods();
    panel->OnControl(1);
    EXPECT_EQ(states.GetSelectedCharacter(), 3);
    panel->OnControl(2);  // an empty pod: nothing
    panel->OnControl(4);
    EXPECT_EQ(host.states, (std::vector<int>{STATE_DRIVER_INFO, STATE_WORKSHOP}));
}

TEST(PreRaceTables, TyresFollowTheTracksWorld) {
    EXPECT_EQ(CCarAsset::TyreForTheme(1), 2);
    EXPECT_EQ(CCarAsset::TyreForTheme(3), 1);
    for (int theme : {-1, 0, 2}) EXPECT_EQ(CCarAsset::TyreForTheme(theme), 0);
}

// ---- driver information ----------------------------------------------------------------------

struct DriverInfoTest : DriverPanelTest {
    std::unique_ptr<CDriverInfoSlideOut> panel;
    void SetUp() override {
        DriverPanelTest::SetUp();
        Define(32100, 8, {2, 5, 6});
        panel = std::make_unique<CDriverInfoSlideOut>(32100, nullptr, true);
        panel->Init();
    }
};

TEST_F(DriverInfoTest, InformationOnAPodsCharacterReturnsToThePods) {
    states.SetRaceMode(2);
    Humans({9});
    states.SetSelectedCharacter(3);
    for (int control : {0, 3}) {
        states.SetState(STATE_PRE_RACE);
        panel->SlideIn(true);
        EXPECT_FALSE(panel->IsChooseMode());
        EXPECT_EQ(panel->GetCharacter(), 3);
        panel->OnControl(1);  // the portrait does not cycle here
        EXPECT_EQ(panel->GetCharacter(), 3);
        for (int t = 0; t < 40; ++t) panel->Update(100);
        panel->OnControl(control);
        panel->SlideOut(true);
        EXPECT_EQ(states.GetSelectedCharacter(), -2);
        states.SetSelectedCharacter(3);
    }
    EXPECT_EQ(host.states, (std::vector<int>{STATE_PRE_RACE, STATE_PRE_RACE}));
    EXPECT_EQ(std::count(panelHost.log.begin(), panelHost.log.end(), "speak 57419 at 1"), 0);
}

TEST_F(DriverInfoTest, ChooseModeLeadsThroughThePlayersAndBackToTheTrackChoice) {
    states.SetRaceMode(2);
    Humans({9, 10});
    panel->SlideIn(true);  // the state left is "none": a player's choice
    EXPECT_TRUE(panel->IsChooseMode());
    EXPECT_EQ(panel->GetCharacter(), 9);
    panel->OnControl(1);  // the portrait cycles the player characters
    EXPECT_EQ(panel->GetCharacter(), 10);
    for (int i = 0; i < 3; ++i) panel->OnControl(1);
    EXPECT_EQ(panel->GetCharacter(), 9);
    panel->OnControl(1);
    panel->OnControl(3);  // OK: player 0 races as character 10
    EXPECT_EQ(states.GetPlayerDriver(0), 10);
    EXPECT_EQ(panel->GetCharacter(), -2);

    states.NextPlayer();
    panel->SlideOut(true);
    panel->SlideIn(true);
    EXPECT_EQ(panel->GetPlayer(), 1);
    panel->OnControl(0);  // back on the second player: the first player's workshop
    EXPECT_EQ(states.GetCurrentPlayer(), 0);
    panel->SlideOut(true);
    panel->SlideIn(true);
    panel->OnControl(0);  // back on the first: the track choice (the world map in a campaign)
    states.SetRaceMode(0);
    panel->SlideOut(true);
    panel->SlideIn(true);
    panel->OnControl(0);
    EXPECT_EQ(host.states,
              (std::vector<int>{STATE_WORKSHOP, STATE_WORKSHOP, STATE_TRACK_FILE, STATE_WORLD_MAP}));
}

TEST_F(DriverInfoTest, SpeechAfterThreeAndAHalfSecondsInChooseModeOnly) {
    Humans({9});
    panel->SlideIn(true);
    for (int t = 0; t < 35; ++t) panel->Update(100);
    auto spoken = [this] {
        return std::count(panelHost.log.begin(), panelHost.log.end(), "speak 57419 at 1");
    };
    EXPECT_EQ(spoken(), 0);
    panel->Update(100);
    panel->Update(100);
    EXPECT_EQ(spoken(), 1);
}

TEST_F(DriverInfoTest, AMissingVideoIsAskedForOncePerShowing) {
    Humans({9});
    panelHost.videoMissing = true;
    panel->SlideIn(true);
    const int starts = panelHost.videoStarts;
    for (int t = 0; t < 10; ++t) panel->Update(40);
    EXPECT_EQ(panelHost.videoStarts, starts);
    EXPECT_EQ(panelHost.log.front(), "start video 5130");  // character 9's video
}

TEST(DriverInfoTables, Videos) {
    EXPECT_EQ(CDriverInfoSlideOut::VideoOfCharacter(0), 5131);
    EXPECT_EQ(CDriverInfoSlideOut::VideoOfCharacter(12), 5142);
    EXPECT_EQ(CDriverInfoSlideOut::VideoOfCharacter(13), -1);
}

// Information on a pod's character shows its few lines in the biography box: the rivals 0 to 3
// and 8 each have lines of their own, which are not the character's name, and the box of every
// other character stays empty.
TEST_F(DriverInfoTest, TheRivalsWithABiographyShowTheirOwnAndTheOthersNone) {
    for (int id = 7000; id < 7200; ++id) host.texts[id] = "text " + std::to_string(id);
    states.SetRaceMode(2);
    Humans({9});
    std::set<std::string> shown;
    for (int c = 0; c <= 12; ++c) {
        SCOPED_TRACE(c);
        panel = std::make_unique<CDriverInfoSlideOut>(32100, nullptr, true);
        panel->Init();
        states.SetSelectedCharacter(c);
        states.SetState(STATE_PRE_RACE);
        panel->SlideIn(true);
        auto text = [&](int control) {
            auto* box = dynamic_cast<CTextBoxControl*>(panel->GetControl(control));
            return box ? box->GetLaidOutText() : std::string("(no box)");
        };
        const std::string biography = text(6);
        if (c <= 3 || c == 8) {
            EXPECT_FALSE(biography.empty());
            EXPECT_NE(biography, text(5)) << "the name";
            EXPECT_TRUE(shown.insert(biography).second) << "another character's lines";
        } else {
            EXPECT_EQ(biography, "");
        }
        panel->SlideOut(true);
    }
}

// ---- workshop --------------------------------------------------------------------------------

struct WorkshopPanelTest : DriverPanelTest {
    std::unique_ptr<CWorkshopSlideOut> panel;
    void SetUp() override {
        DriverPanelTest::SetUp();
        Define(31000, 8, {1});
        panel = std::make_unique<CWorkshopSlideOut>(31000, nullptr, true);
        panel->Init();
    }
};

TEST_F(WorkshopPanelTest, ChoicesOutsideTheTablesOrMasksFallBackInOrder) {
    states.SetRaceMode(2);
    Humans({10});
    struct Case {
        int skin, carId, tyre;
        int wantSkin, wantCar, wantTyre;
    } cases[] = {
        {2, 60001, 1, 2, 1, 1},  // allowed as stored
        {40, 70000, 9, GetCharacterDefaultSkin(10), GetCharacterCarId(10) - 60000, 0},
        {-7, -1, -1, GetCharacterDefaultSkin(10), GetCharacterCarId(10) - 60000, 0},
        {0, 60000, 2, 9, 10, 2},  // skin 0 and car 0 are locked: the character's own
    };
    for (const Case& c : cases) {
        states.SetPlayerChoice({10, c.skin, c.carId, c.tyre}, 0);
        panel->ReadChoices();
        EXPECT_EQ(panel->GetSkin(), c.wantSkin) << c.skin;
        EXPECT_EQ(panel->GetCar(), c.wantCar) << c.carId;
        EXPECT_EQ(panel->GetTyre(), c.wantTyre) << c.tyre;
    }
}

TEST_F(WorkshopPanelTest, NextCarAndSkinFollowTheOrderWithinTheMasks) {
    states.SetRaceMode(2);
    Humans({10});
    panelHost.progress = 9;  // everything open
    panel->ReadChoices();
    panel->SetCar(12);  // last in the order
    EXPECT_EQ(panel->NextCar(), 10);
    panel->SetCar(10);
    EXPECT_EQ(panel->NextCar(), 11);
    // Tyres cycle 0, 1, 2, 0.
    panel->SetTyre(2);
    panel->OnControl(4);
    EXPECT_EQ(panel->GetTyre(), 0);
    EXPECT_EQ(host.sounds.back(), 49904);
}

TEST_F(WorkshopPanelTest, OneAllowedSkinStaysAndRandomChoiceStaysInsideTheMasks) {
    states.SetRaceMode(2);
    Humans({10});
    panel->ReadChoices();
    // Skin mask of stage 0 is 1556: skins 2, 4, 9 and 10.
    EXPECT_EQ(panel->GetSkinMask(), 1556);
    panelHost.rolls = {0, 1, 3, 5, 13 + 2, 7, 9, 4};
    panel->RandomChoice();
    EXPECT_TRUE((panel->GetCarMask() >> panel->GetCar()) & 1);
    EXPECT_TRUE((panel->GetSkinMask() >> panel->GetSkin()) & 1);
    EXPECT_GE(panel->GetTyre(), 0);
    EXPECT_LE(panel->GetTyre(), 2);
}

TEST_F(WorkshopPanelTest, DoneHandsTheChoiceOnAndLeadsToTheNextPlayerThenThePods) {
    states.SetRaceMode(4);
    Humans({10, 11});
    panel->SlideIn(true);
    EXPECT_EQ(panel->GetLight(), 7);
    panel->OnControl(5);
    EXPECT_EQ(states.GetCurrentPlayer(), 1);
    CRaceSetup setup;
    states.GetRaceSetup(&setup);
    EXPECT_EQ(setup.carId[0], 60000 + panel->GetCar());
    EXPECT_EQ(setup.skin[0], panel->GetSkin());
    panel->SlideOut(true);
    EXPECT_EQ(panel->GetLight(), -1);
    panel->SlideIn(true);
    EXPECT_EQ(panel->GetPlayer(), 1);
    panel->OnControl(5);
    EXPECT_EQ(host.states, (std::vector<int>{STATE_DRIVER_INFO, STATE_PRE_RACE}));
    EXPECT_EQ(panelHost.log, (std::vector<std::string>{"light", "remove light 7", "light"}));
}

TEST(WorkshopTables, SkinSlotsAndPowerBarSpans) {
    for (int s = 0; s < 13; ++s)
        EXPECT_EQ(CWorkshopSlideOut::kSlotToSkin[CWorkshopSlideOut::kSkinToSlot[s]], s);
    struct Case {
        float value;
        int first, end;
    } cases[] = {{0.5f, 0, 22 + 39}, {1.0f, 0, 100}, {-0.5f, 40, 100}, {0.0f, 0, 0}, {-2.0f, 100, 100}};
    for (const Case& c : cases) {
        int first = -1, end = -1;
        CWorkshopSlideOut::CPowerBar::Span(c.value, 100, 22, first, end);
        EXPECT_EQ(first, c.first) << c.value;
        EXPECT_EQ(end, c.end) << c.value;
    }
}

}  // namespace
