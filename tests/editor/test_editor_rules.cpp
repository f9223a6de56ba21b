// The track editor's rules: the palette's pages, the cost meter's limit, the theme cycle, the
// camera's scrolling, the pointer's ray over raised ground, a new item judged afresh under an
// unmoved pointer, and the start piece that no way out of the editor loses.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "../world/WorldFixture.h"
#include "editor/ConstPanels.h"
#include "editor/ConstructionPalette.h"
#include "editor/CursorModes.h"
#include "editor/EditorHost.h"
#include "editor/WorldConstructMan.h"
#include "world/Placement.h"
#include "world/RouteNodeMan.h"
#include "world/TrackFile.h"
#include "world/TrackObject.h"

namespace {

struct FakeCamera : CEditorCamera {
    CVector position{0.0f, 300.0f, 0.0f}, direction{0.0f, -1.0f, 0.0f}, up{1.0f, 0.0f, 0.0f};
    bool moving = false;
    CVector GetPosition() const override { return position; }
    CVector GetDirection() const override { return direction; }
    CVector GetUp() const override { return up; }
    void SetPosition(const CVector& p) override { position = p; }
    void MoveTo(int, const CVector& p, const CVector& d, const CVector& u) override {
        position = p;
        direction = d;
        up = u;
    }
    bool IsMoving() const override { return moving; }
    // Straight down over a world point, the pointer in the screen's middle.
    void Over(float x, float z) {
        position = CVector(x, 300.0f, z);
        direction = CVector(0.0f, -1.0f, 0.0f);
        up = CVector(1.0f, 0.0f, 0.0f);
    }
};

struct FakeHost : CEditorHost {
    CWorldConstructMan* world = nullptr;
    FakeCamera camera;
    std::vector<int> spoken;
    int progress = 21;  // every theme open
    int previousState = -1, state = 3;
    bool justSaved = false;
    CRouteNodeMan* route = nullptr;
    std::map<std::string, std::string> settings;
    int GetCampaignProgress() override { return progress; }
    int GetPreviousState() override { return previousState; }
    void SetState(int s) override { state = s; }
    bool IsJustSaved() override { return justSaved; }
    CRouteNodeMan* GetRoute() override { return route; }
    bool GetSetting(const std::string& name, std::string& value) override {
        auto it = settings.find(name);
        if (it == settings.end()) return false;
        value = it->second;
        return true;
    }
    void SetSetting(const std::string& name, const std::string& value) override { settings[name] = value; }
    int GetMouseX() override { return 320; }
    int GetMouseY() override { return 240; }
    int GetGameState() override { return state; }
    int GetCurrentWorldType() override { return 2; }
    bool IsCurrentWorld(const CWorldConstructMan* w) override { return w == world; }
    CEditorCamera* GetCamera() override { return &camera; }
    CWorldConstructMan* GetWorld() override { return world; }
    void Speak(int id, int) override { spoken.push_back(id); }
};

// ---- palette, meter, theme cycle ----

TEST(ConstructionPalette, PagesShowTheirEntriesAndTheArrowSlot) {
    CConstructionPalette palette;
    palette.SetThemeIndex(0);
    EXPECT_EQ(palette.GetSlotAsset(0), CPieceTables::GetPaletteGroupEntry(0, 0, 0));
    EXPECT_EQ(palette.GetSlotAsset(13), CPieceTables::GetPaletteGroupEntry(0, 0, 13));
    EXPECT_EQ(palette.GetSlotAsset(14), -1);
    EXPECT_EQ(palette.GetPageArrows(), CConstructionPalette::kNext);
    EXPECT_EQ(palette.GetSlotImageId(14, 0), 38454);
    ASSERT_TRUE(palette.SetPage(1));
    EXPECT_EQ(palette.GetSlotAsset(0), CPieceTables::GetPaletteGroupEntry(0, 0, 14));
    EXPECT_EQ(palette.GetSlotAsset(13), CPieceTables::GetPaletteGroupEntry(0, 0, 27));
    EXPECT_EQ(palette.GetPageArrows(), CConstructionPalette::kPrevious);
    EXPECT_EQ(palette.GetSlotImageId(14, 1), 38253);
    EXPECT_FALSE(palette.SetPage(2));
    EXPECT_EQ(palette.GetPage(), 1);
    // The same group keeps its page; another starts on its first, one page of 15 without arrow.
    palette.SetGroup(0);
    EXPECT_EQ(palette.GetPage(), 1);
    palette.SetGroup(1);
    EXPECT_EQ(palette.GetPage(), 0);
    EXPECT_EQ(palette.GetPageArrows(), CConstructionPalette::kNone);
    EXPECT_EQ(palette.GetSlotAsset(14), CPieceTables::GetPaletteGroupEntry(1, 0, 14));
    EXPECT_EQ(palette.GetSlotImageId(0, 0), palette.GetSlotAsset(0) + 200);
}

TEST(TrackCostMeter, ALimitOfZeroMeansNoLimit) {
    struct Case {
        float limit, cost;
        bool over;
        float fraction;
        int emptyRowsOf100;  // the meter fills from the bottom: the rows left empty at its top
    };
    const Case cases[] = {{0.0f, 500.0f, false, 0.0f, 100},
                          {-1.0f, 5.0f, false, 0.0f, 100},
                          {100.0f, 100.0f, false, 1.0f, 0},
                          {100.0f, 25.0f, false, 0.25f, 75},
                          {100.0f, 101.0f, true, 1.0f, 0}};
    for (const Case& c : cases) {
        CTrackCostMeter meter;
        meter.SetLimit(c.limit);
        meter.SetValue(c.cost);
        EXPECT_EQ(meter.IsOverLimit(), c.over) << c.limit << " " << c.cost;
        EXPECT_FLOAT_EQ(meter.GetFraction(), c.fraction) << c.limit << " " << c.cost;
        EXPECT_EQ(meter.EmptyRows(100), c.emptyRowsOf100) << c.limit << " " << c.cost;
    }
}

TEST(ConstSlideOut, TheThemeCycleWidensWithTheCampaign) {
    enum { J = 0, I = 1, D = 2, C = 3 };
    struct Case {
        int progress, from, to;
    };
    const Case cases[] = {{0, C, D},  {0, D, C},  {0, J, C},  {12, C, D}, {12, D, J},
                          {12, J, C}, {12, I, C}, {15, J, I}, {15, I, C}};
    for (const Case& c : cases)
        EXPECT_EQ(CConstSlideOut::NextTheme(c.from, c.progress), c.to) << c.progress << " " << c.from;
}

// ---- camera ----

TEST(ConstCamHelper, SpeedLimitFollowsGridAndDistance) {
    CConstCamHelper cam;
    FakeCamera camera;
    cam.SetGrid(CVector(-116, 0, -116), CVector(140, 0, 140), false);
    EXPECT_FLOAT_EQ(cam.GetSpeedLimit(), 20.0f);
    cam.SetGrid(CVector(-116, 0, -116), CVector(396, 0, 396), true);
    cam.ToggleDistance(camera);
    EXPECT_EQ(cam.GetDistanceLevel(), 0);
    EXPECT_FLOAT_EQ(cam.GetSpeedLimit(), 180.0f);
}

TEST(ConstCamHelper, EdgeScrollingWaitsHalfASecondThenGlides) {
    CConstCamHelper cam;
    FakeCamera camera;
    cam.SetGrid(CVector(-1000, 0, -1000), CVector(1000, 0, 1000), false);
    cam.Reset(camera);
    const CVector start = cam.GetKeptPosition();
    for (int i = 0; i < 10; ++i) cam.Update(camera, 50, 0.0f, 0.5f, true);  // 500 ms at the left edge
    EXPECT_EQ(cam.GetKeptPosition(), start);
    cam.Update(camera, 50, 0.0f, 0.5f, true);
    const CVector moved = cam.GetKeptPosition();
    EXPECT_NE(moved, start);
    cam.Update(camera, 50, 0.5f, 0.5f, true);  // away from the edge: momentum keeps it going
    EXPECT_NE(cam.GetKeptPosition(), moved);
    EXPECT_EQ(cam.GetHoverTime(), 0);
}

TEST(ConstCamHelper, FiveNextViewsReturnAndTheTopViewStaysOverTheGrid) {
    CConstCamHelper cam;
    FakeCamera camera;
    cam.SetGrid(CVector(-116, 0, -116), CVector(140, 0, 140), false);
    cam.Reset(camera);
    std::vector<int> seen;
    for (int i = 0; i < 5; ++i) {
        cam.NextView(camera);
        seen.push_back(cam.GetView());
        if (cam.GetView() == CConstCamHelper::kTopView) {
            EXPECT_GE(camera.position.x, -116.0f);
            EXPECT_LE(camera.position.x, 140.0f);
            EXPECT_GE(camera.position.z, -116.0f);
            EXPECT_LE(camera.position.z, 140.0f);
        }
    }
    EXPECT_EQ(seen, (std::vector<int>{4, 3, 2, 1, 0}));
}

// ---- the world ----

struct EditorWorld : ::testing::Test {
    WorldTest t;
    CWorldConstructMan editor{*t.world};
    FakeHost host;
    void SetUp() override {
        host.world = &editor;
        SetEditorHost(&host);
        editor.StartManager();
        editor.MakeNewTrack();  // start piece 15205 at (4, 4), rotation 1
    }
    void TearDown() override {
        editor.StopManager();
        SetEditorHost(nullptr);
    }
    void PointAt(int x, int z) { host.camera.Over(CWorldGrid::CellToWorldX(x), CWorldGrid::CellToWorldZ(z)); }
};

TEST_F(EditorWorld, ThePointerRayTestsTheCellsTrueSquare) {
    SetCellHeight(*t.world, 3, 3, 16.0f);
    struct Case {
        float x;
        float height;
        int cell;
    };
    // Cell 3 spans x -20 to 12: its near half is hit, its neighbour's flat ground is not raised.
    const Case cases[] = {{32.0f * 3 - 110.0f, 16.0f, 3}, {2.0f, 16.0f, 3}, {18.0f, 0.0f, 4}};
    for (const Case& c : cases) {
        host.camera.Over(c.x, CWorldGrid::CellToWorldZ(3));
        const CVector p = editor.PickupMode().GetMouseWorldPoint();
        EXPECT_FLOAT_EQ(p.y, c.height) << c.x;
        EXPECT_EQ(CWorldGrid::WorldToCellX(p.x), c.cell) << c.x;
    }
}

TEST_F(EditorWorld, ANewItemUnderAnUnmovedPointerIsJudgedAfresh) {
    editor.SetMode(CWorldConstructMan::kAddItem);
    PointAt(3, 4);
    editor.SetHeldItem(15201, false);  // one cell beside the start piece
    editor.AddItemMode().Update(16);
    EXPECT_FALSE(editor.AddItemMode().IsStartBlocked());
    editor.SetHeldItem(15204, false);  // four cells, one of them the start piece's
    editor.AddItemMode().Update(16);
    EXPECT_TRUE(editor.AddItemMode().IsStartBlocked());
    editor.AddItemMode().OnClick();
    EXPECT_TRUE(editor.IsStartPieceAt(4, 4));
    EXPECT_NE(std::find(host.spoken.begin(), host.spoken.end(), 57015), host.spoken.end());
}

TEST_F(EditorWorld, SetModeActsOnlyWhileTheEditorIsShown) {
    editor.SetMode(CWorldConstructMan::kEraser);
    host.world = nullptr;  // another world is current
    editor.SetMode(CWorldConstructMan::kPickUp);
    EXPECT_EQ(editor.GetMode(), CWorldConstructMan::kEraser);
    EXPECT_TRUE(editor.EraserMode().IsActive());
}

// Lifting the start piece (with the eraser or the pick-up) and leaving by any way keeps it.
TEST_F(EditorWorld, NoWayOutLosesTheStartPieceInHand) {
    struct Case {
        int mode;
        bool moveFirst;
    };
    for (const Case c : {Case{CWorldConstructMan::kEraser, false}, Case{CWorldConstructMan::kPickUp, false},
                         Case{CWorldConstructMan::kPickUp, true}}) {
        editor.MakeNewTrack();
        editor.SetMode(c.mode);
        PointAt(4, 4);
        editor.CurrentMode()->Update(16);
        editor.CurrentMode()->OnClick();
        ASSERT_TRUE(editor.IsHoldingStartPiece()) << c.mode;
        EXPECT_FALSE(editor.IsStartPieceAt(4, 4));
        if (c.moveFirst) {
            PointAt(1, 1);
            editor.AddItemMode().Update(16);
        }
        editor.Deactivate();  // the window's close and a switch to another screen come here
        WorldTest reload;
        reload.services.store = t.services.store;
        ASSERT_TRUE(reload.world->LoadTrack(CWorldConstructMan::kAutoSaveName, 1)) << c.mode;
        CTrackObject* start = reload.Grid().GetPiece(4, 4);
        ASSERT_NE(start, nullptr) << c.mode;
        EXPECT_EQ(start->GetAssetId(), 15205);
        EXPECT_EQ(start->GetRotation(), 1);
        int starts = 0;
        for (int x = 0; x < 8; ++x)
            for (int z = 0; z < 8; ++z) {
                CTrackObject* p = reload.Grid().GetPiece(x, z);
                starts += p && p->GetAssetId() == 15205 && !reload.Grid().IsLinkedCell(x, z);
            }
        EXPECT_EQ(starts, 1) << c.mode;
        editor.StartManager();
    }
}

// A placement, and a theme change alone, leave the track unsaved: a restart of the game must
// still ask before New track or Load throws the work away. A new track starts saved.
TEST_F(EditorWorld, TheUnsavedTrackIsStillUnsavedAfterARestart) {
    editor.SetMode(CWorldConstructMan::kAddItem);
    PointAt(3, 4);
    editor.SetHeldItem(15201, false);
    editor.AddItemMode().Update(16);
    editor.AddItemMode().OnClick();
    ASSERT_FALSE(editor.IsTrackSaved());
    editor.Deactivate();
    // The game ends and starts again: a new world over the same settings and working copy.
    editor.StopManager();
    editor.StartManager();
    editor.Activate();
    EXPECT_FALSE(editor.IsTrackSaved());
    editor.MakeNewTrack();
    EXPECT_TRUE(editor.IsTrackSaved());
    editor.StopManager();
    editor.StartManager();
    editor.Activate();
    EXPECT_TRUE(editor.IsTrackSaved());
}

// The theme button remaps every piece: the track has changed, and leaving asks first.
TEST_F(EditorWorld, TheThemeButtonLeavesTheTrackUnsaved) {
    CConstSlideOut panel(38400, nullptr, false);
    ASSERT_TRUE(editor.IsTrackSaved());
    panel.OnControl(CConstSlideOut::kTheme);
    EXPECT_EQ(t.services.theme, theme::kIce);  // jungle's next with every theme open
    EXPECT_FALSE(editor.IsTrackSaved());
    EXPECT_EQ(host.settings[CWorldConstructMan::kTrackSavedSetting], "0");
}

// A track begun in a theme the campaign keeps locked could be saved but never loaded back.
TEST_F(EditorWorld, ATrackIsBegunInAThemeTheCampaignHasOpened) {
    enum { J = 0, I = 1, D = 2, C = 3 };
    struct Case {
        int progress, theme, begunIn;
    };
    const Case cases[] = {{0, J, C}, {0, I, C}, {0, D, D}, {12, I, C}, {12, J, J}, {15, I, I}};
    for (const Case& c : cases) {
        host.progress = c.progress;
        for (const bool noWorkingCopy : {false, true}) {
            t.services.theme = c.theme;
            if (noWorkingCopy) {
                // The editor entered with no working copy at all opens an empty track.
                t.services.store.erase(CWorldConstructMan::kAutoSaveName);
                editor.Activate();
                editor.Deactivate();
            } else {
                editor.MakeNewTrack();
                EXPECT_TRUE(editor.IsStartPieceAt(4, 4));
                EXPECT_EQ(t.Grid().GetPiece(4, 4)->GetAssetId(), CPieceTables::GetStartPieceId(c.begunIn));
            }
            EXPECT_EQ(t.services.theme, c.begunIn) << c.progress << " " << c.theme << " " << noWorkingCopy;
        }
    }
}

// Back from the track file screen: the saved track's broken route is said (57176); after the
// main screen the greeting; nothing otherwise.
TEST_F(EditorWorld, TheConstructionPanelSaysASavedTracksRouteIsBroken) {
    CRouteNodeMan route;
    host.route = &route;
    route.BuildRoute(*t.world);  // the start piece alone: no closed route
    ASSERT_TRUE(route.IsRouteBroken());
    CConstSlideOut panel(38400, nullptr, false);
    struct Case {
        int previous;
        bool justSaved;
        int speech;
    };
    const Case cases[] = {{0, false, 57031}, {6, true, 57176}, {6, false, -1}, {4, true, -1}};
    for (const Case& c : cases) {
        host.previousState = c.previous;
        host.justSaved = c.justSaved;
        EXPECT_EQ(panel.ChooseSlideInSpeech(), c.speech) << c.previous << " " << c.justSaved;
    }
    host.route = nullptr;
}

// The track file screen saves by copying the working copy: when that cannot be written, the
// save stops with the save-failed box instead of saving the last session's track under the name.
TEST_F(EditorWorld, ASaveWhoseWorkingCopyCannotBeWrittenStopsBeforeTheTrackFileScreen) {
    CConstrLoadSaveSlideOut panel(37626, nullptr, false);
    host.state = 4;
    t.services.failSaves = true;
    panel.OnControl(CConstrLoadSaveSlideOut::kSave);
    EXPECT_EQ(host.state, 4);
    t.services.failSaves = false;
    panel.OnControl(CConstrLoadSaveSlideOut::kSave);
    EXPECT_EQ(host.state, 6);
}

}  // namespace
