// The track editor's rules: the palette's pages, the cost meter's limit, the theme cycle, the
// camera's scrolling, the pointer's ray over raised ground, a new item judged afresh under an
// unmoved pointer, the start piece that no way out of the editor loses, a placement judged by
// its neighbours and the grid's edges, the raise limit, the over-cost refusal, the panel's
// messages of one tick, where a new track's start piece goes and the palette's second click.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../world/WorldFixture.h"
#include "app/EventMan.h"
#include "app/Message.h"
#include "app/UpdateTime.h"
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
    CEventMan* events = nullptr;
    CConstSlideOut* panel = nullptr;
    std::map<std::string, std::string> settings;
    int GetCampaignProgress() override { return progress; }
    int GetPreviousState() override { return previousState; }
    void SetState(int s) override { state = s; }
    bool IsJustSaved() override { return justSaved; }
    CRouteNodeMan* GetRoute() override { return route; }
    CEventMan* GetEvents() override { return events; }
    CConstSlideOut* GetPanel() override { return panel; }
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

// The edge scroll at any update length: the pointer held 1.5 s at the left edge, then 1.5 s in
// the middle. The camera starts as late, goes as far while pushed and glides as far after.
// (Moved a whole velocity each update, it went four times as far at 8 ms updates as at 33.)
TEST(ConstCamHelper, EdgeScrollingGoesAsFarPerSecondAtAnyUpdateLength) {
    const auto run = [](uint32_t dt) {
        CConstCamHelper cam;
        FakeCamera camera;
        cam.SetGrid(CVector(-5000, 0, -5000), CVector(5000, 0, 5000), false);
        cam.Reset(camera);
        const CVector start = cam.GetKeptPosition();
        std::pair<float, float> way;  // at the pointer's leaving the edge, and 1.5 s later
        uint32_t t = 0;
        for (; t < 1500; t += dt) cam.Update(camera, dt, 0.0f, 0.5f, true);
        way.first = (cam.GetKeptPosition() - start).Length();
        for (; t < 3000; t += dt) cam.Update(camera, dt, 0.5f, 0.5f, true);
        way.second = (cam.GetKeptPosition() - start).Length();
        return way;
    };
    const std::pair<float, float> reference = run(kReferenceUpdateMs);
    ASSERT_GT(reference.first, 20.0f);
    ASSERT_GT(reference.second, reference.first + 20.0f) << "it glides on";
    for (uint32_t dt : {2u, 8u, 16u, 50u}) {
        const std::pair<float, float> way = run(dt);
        EXPECT_NEAR(way.first, reference.first, 0.08f * reference.first) << dt;
        EXPECT_NEAR(way.second, reference.second, 0.06f * reference.second) << dt;
    }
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

// A reset (each entry into the editor, after a test drive too) opens the view the player left:
// the camera looks along the view's own direction at the same point of the grid, from the same
// place. On the first visit that is the first view through its start position. Meanwhile the
// race's cameras had the engine's camera elsewhere.
TEST(ConstCamHelper, AResetOpensTheViewThePlayerLeft) {
    const CVector gridMin(-116, 0, -116), gridMax(140, 0, 140);
    struct Case {
        const char* name;
        std::function<void(CConstCamHelper&, FakeCamera&)> before;
    };
    const Case cases[] = {
        {"the first visit", [](CConstCamHelper&, FakeCamera&) {}},
        {"the view from above", [](CConstCamHelper& c, FakeCamera& f) { c.NextView(f); }},
        {"a view turned",
         [](CConstCamHelper& c, FakeCamera& f) {
             c.NextView(f);
             c.NextView(f);
         }},
        {"near, from above",
         [](CConstCamHelper& c, FakeCamera& f) {
             c.NextView(f);
             c.ToggleDistance(f);
         }},
        {"scrolled, from above",
         [](CConstCamHelper& c, FakeCamera& f) {
             c.NextView(f);
             for (int i = 0; i < 30; ++i) c.Update(f, 50, 0.0f, 0.0f, true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CConstCamHelper cam;
        FakeCamera camera;
        cam.SetGrid(gridMin, gridMax, false);
        cam.Reset(camera);
        c.before(cam, camera);
        const CVector position = camera.position, direction = camera.direction, up = camera.up;
        camera.position = CVector(300.0f, 20.0f, -250.0f);  // where the race left it
        camera.direction = CVector(0.0f, 0.0f, 1.0f);
        cam.Reset(camera);
        EXPECT_NEAR((camera.position - position).Length(), 0.0f, 0.01f);
        EXPECT_EQ(camera.direction, direction);
        EXPECT_EQ(camera.up, up);
        EXPECT_EQ(camera.direction, CConstCamHelper::ViewDirection(cam.GetView()));
        const CVector ground = camera.position + camera.direction * (-camera.position.y / camera.direction.y);
        EXPECT_NEAR((camera.position - ground).Length(), cam.GetViewDistance(), 0.01f);
        if (cam.GetView() == 0) {
            // The first view's start position lies on its line of sight.
            const CVector off = CConstCamHelper::ViewStart(0) - camera.position;
            EXPECT_NEAR(off.CrossProduct(camera.direction.Normalised()).Length(), 0.0f, 0.01f);
        }
        EXPECT_GE(ground.x, gridMin.x);
        EXPECT_LE(ground.x, gridMax.x);
        EXPECT_GE(ground.z, gridMin.z);
        EXPECT_LE(ground.z, gridMax.z) << "it looks at the grid";
    }

    // Left over a corner of the large grid and come back to a small one: the point looked at is
    // held over the small grid.
    CConstCamHelper cam;
    FakeCamera camera;
    cam.SetGrid(gridMin, CVector(396, 0, 396), true);
    cam.Reset(camera);
    cam.NextView(camera);
    for (int i = 0; i < 200; ++i) cam.Update(camera, 50, 0.5f, 0.0f, true);  // the top edge: +x
    ASSERT_GT(camera.position.x, gridMax.x) << "scrolled beyond the small grid";
    cam.SetGrid(gridMin, gridMax, false);
    cam.Reset(camera);
    EXPECT_LE(camera.position.x, gridMax.x);
    EXPECT_LE(camera.position.z, gridMax.z);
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
    // The item in hand, turned, its ghost moved over the cell (the validity is judged there).
    CWorldConstructMan::CAddItemMode& Hold(int asset, int x, int z, int rotation = 0) {
        editor.SetMode(CWorldConstructMan::kAddItem);
        editor.AddItemMode().SetRotation(rotation);
        editor.SetHeldItem(asset, false);
        PointAt(x, z);
        editor.AddItemMode().Update(16);
        return editor.AddItemMode();
    }
    bool Spoke(int id) const {
        return std::find(host.spoken.begin(), host.spoken.end(), id) != host.spoken.end();
    }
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

// The ghost beside the start piece (at (4, 4), turned to run along x) and by the grid's edges.
// A straight (15201) runs along z at rotation 0 and along x at 1; 15225 is open on every side,
// the raise tile 15292 is exempt from both checks, 15204 covers four cells from its origin on
// (its open sides face +x from the first and +z from the last).
TEST_F(EditorWorld, APlacementIsJudgedByItsNeighboursAndTheGridsEdges) {
    t.services.floats[{15292, 91, 0}] = 8.0f;  // a raise-ground item
    const int object = CPieceTables::GetPaletteGroupEntry(2, 0, 0);
    struct Case {
        const char* what;
        int asset, x, z, rotation;
        bool connects, insideEdges;
        bool straightAt33 = false;  // a straight along z stands at (3, 3) for the case
    };
    const Case cases[] = {
        {"straight continuing the start piece", 15201, 3, 4, 1, true, true},
        {"straight continuing the start piece across another's open end", 15201, 3, 4, 1, false, true, true},
        {"straight across the start piece's open end", 15201, 3, 4, 0, false, true},
        {"straight whose end meets the start piece's side", 15201, 4, 3, 0, false, true},
        {"straight alongside the start piece", 15201, 4, 3, 1, true, true},
        {"straight far from every piece", 15201, 1, 2, 0, true, true},
        {"open-sided piece at the start piece's end", 15225, 5, 4, 0, true, true},
        {"open-sided piece at the start piece's side", 15225, 4, 5, 0, false, true},
        {"raise tile beside the start piece", 15292, 4, 3, 0, true, true},
        {"other object at the start piece's end", object, 3, 4, 0, false, true},
        {"other object alongside the start piece", object, 4, 3, 0, true, true},
        // The edges: an open side may not face out of the grid.
        {"straight along z in the first row", 15201, 2, 0, 0, true, false},
        {"straight along x in the first row", 15201, 2, 0, 1, true, true},
        {"straight along x in the first column", 15201, 0, 2, 1, true, false},
        {"straight along x in the last column", 15201, 7, 2, 1, true, false},
        {"straight along z in the last row", 15201, 2, 7, 0, true, false},
        {"straight along z in the first column", 15201, 0, 2, 0, true, true},
        {"open-sided piece on the border", 15225, 0, 2, 0, true, false},
        {"open-sided piece one cell in", 15225, 1, 2, 0, true, true},
        {"raise tile in the corner", 15292, 0, 0, 0, true, true},
        {"four cells reaching out of the last row", 15204, 3, 7, 0, true, false},
        {"other object on the border", object, 0, 2, 0, true, true},
    };
    for (const Case& c : cases) {
        if (c.straightAt33) {
            ASSERT_NE(PlaceTrackPiece(*t.world, 15201, 3, 3, 0), nullptr);
        }
        CWorldConstructMan::CAddItemMode& mode = Hold(c.asset, c.x, c.z, c.rotation);
        ASSERT_NE(mode.GetGhost(), nullptr) << c.what;
        EXPECT_EQ(mode.CheckConnections(), c.connects) << c.what;
        EXPECT_EQ(mode.CheckGridEdges(), c.insideEdges) << c.what;
        EXPECT_EQ(mode.IsValid(), c.connects && c.insideEdges) << c.what;
        editor.SetMode(CWorldConstructMan::kPickUp);
        editor.SetHeldItem(-1, false);
        if (c.straightAt33) RemovePieceAndRestoreGround(*t.world, 3, 3);
    }
}

// Three right clicks turn the held piece three quarter turns, however few updates (33 ms each)
// lie between them: a click during a running 250 ms turn follows it. In the grid's corner a
// four-cell piece turns only where its footprint stays inside, clicked quickly or slowly alike.
TEST_F(EditorWorld, EveryRightClickTurnsTheHeldPiece) {
    struct Case {
        const char* what;
        int asset, x, z;
        int rotation;  // after three clicks; -1: as three slow clicks leave it
    };
    const Case cases[] = {{"a straight in the open", 15201, 2, 2, 3},
                          {"a square in the corner", 15204, 6, 6, -1}};
    for (const Case& c : cases) {
        int slow = -1;
        for (const int gap : {10, 7, 4, 1}) {
            SCOPED_TRACE(std::string(c.what) + ", clicks " + std::to_string(gap) + " updates apart");
            CWorldConstructMan::CAddItemMode& mode = Hold(c.asset, c.x, c.z, 0);
            ASSERT_NE(mode.GetGhost(), nullptr);
            for (int click = 0; click < 3; ++click) {
                mode.OnRightClick();
                for (int i = 0; i < gap; ++i) mode.Update(33);
            }
            for (int i = 0; i < 30; ++i) mode.Update(33);
            EXPECT_EQ(mode.GetTurnTime(), 0.0f) << "the turns have ended";
            EXPECT_EQ(mode.GetGhost()->GetRotation(), editor.GetHeldRotation()) << "shown as held";
            if (gap == 10) slow = editor.GetHeldRotation();
            EXPECT_EQ(editor.GetHeldRotation(), c.rotation >= 0 ? c.rotation : slow);
            editor.SetHeldItem(-1, false);
        }
    }
}

// Ground is raised 8 at a time up to 24; one more raise leaves it there and says so (57231).
TEST_F(EditorWorld, GroundIsRaisedUpToTheHighestLevelAndNoFurther) {
    t.services.floats[{15292, 91, 0}] = 8.0f;
    struct Case {
        float from, to;
        bool tooHigh;
    };
    const Case cases[] = {{0.0f, 8.0f, false}, {16.0f, 24.0f, false}, {24.0f, 24.0f, true}};
    for (const Case& c : cases) {
        if (c.from > 0.0f) SetCellHeight(*t.world, 2, 2, c.from);
        host.spoken.clear();
        Hold(15292, 2, 2).OnClick();
        EXPECT_FLOAT_EQ(t.Grid().GetHeight(2, 2), c.to) << c.from;
        EXPECT_EQ(Spoke(CWorldConstructMan::kSpeechTooHigh), c.tooHigh) << c.from;
        EXPECT_EQ(editor.GetMode(), CWorldConstructMan::kPickUp) << c.from;
        EXPECT_EQ(editor.GetHeldItem(), -1) << c.from;
    }
}

// Over the cost limit nothing is placed (57232) and nothing is lifted; under it both work.
TEST_F(EditorWorld, OverTheCostLimitNothingIsPlacedOrLifted) {
    CConstSlideOut panel(38400, nullptr, false);
    host.panel = &panel;
    panel.GetCostMeter().SetLimit(100.0f);
    for (const bool over : {true, false}) {
        panel.GetCostMeter().SetValue(over ? 101.0f : 99.0f);
        host.spoken.clear();
        Hold(15201, 1, 2).OnClick();
        const CTrackObject* piece = t.Grid().GetPiece(1, 2);
        EXPECT_EQ(piece && piece->GetAssetId() == 15201, !over) << over;
        EXPECT_EQ(Spoke(CWorldConstructMan::kSpeechTooCostly), over) << over;
        EXPECT_EQ(editor.GetHeldItem(), over ? 15201 : -1) << over;
        // The pick-up mode lifts the start piece only under the limit.
        editor.SetMode(CWorldConstructMan::kPickUp);
        editor.SetHeldItem(-1, false);
        PointAt(4, 4);
        editor.PickupMode().Update(16);
        editor.PickupMode().OnClick();
        EXPECT_EQ(editor.IsStartPieceAt(4, 4), over) << over;
        EXPECT_EQ(editor.IsHoldingStartPiece(), !over) << over;
        editor.PutBackStartPiece();
        RemovePieceAndRestoreGround(*t.world, 1, 2);
    }
    host.panel = nullptr;
}

// Messages wait in the queue; each tick takes at most one of each id: 55 and 56 of one tick
// toggle the camera's distance twice (back where it was), two 56 toggle it once a tick.
TEST_F(EditorWorld, EachTickTakesOneMessageOfEachId) {
    CEventMan events;
    host.events = &events;
    struct Case {
        std::vector<int> posted;
        std::vector<int> levelAfterEachTick;  // from level 1
    };
    const Case cases[] = {
        {{ZANKMSG_EDITOR_RESET_VIEW2}, {0, 0}},
        {{ZANKMSG_EDITOR_RESET_VIEW}, {0, 0}},
        {{ZANKMSG_EDITOR_RESET_VIEW2, ZANKMSG_EDITOR_RESET_VIEW}, {1, 1}},
        {{ZANKMSG_EDITOR_RESET_VIEW, ZANKMSG_EDITOR_RESET_VIEW}, {0, 1}},
    };
    for (const Case& c : cases) {
        if (editor.Camera().GetDistanceLevel() != 1) editor.Camera().ToggleDistance(host.camera);
        ASSERT_EQ(editor.Camera().GetDistanceLevel(), 1);
        for (const int id : c.posted) events.Post(id);
        std::vector<int> levels;
        for (std::size_t tick = 0; tick < c.levelAfterEachTick.size(); ++tick) {
            editor.PreUpdate();
            levels.push_back(editor.Camera().GetDistanceLevel());
        }
        EXPECT_EQ(levels, c.levelAfterEachTick) << c.posted.size() << " " << c.posted[0];
    }
    host.events = nullptr;
}

// The new-track panel's small and large track: a flat grid with the theme's start piece alone,
// turned to 1, in the middle, wherever the old track had it.
TEST_F(EditorWorld, ANewTracksStartPieceStandsInTheMiddleOfItsGrid) {
    CEventMan events;
    host.events = &events;
    struct Case {
        int control, size, x, z;
    };
    for (const Case c : {Case{0, 8, 4, 4}, Case{1, 16, 8, 8}}) {
        // The old track's start piece stands elsewhere, beside a straight.
        RemovePieceAndRestoreGround(*t.world, 4, 4);
        ASSERT_NE(PlaceTrackPiece(*t.world, 15205, 1, 2, 0), nullptr);
        ASSERT_NE(PlaceTrackPiece(*t.world, 15201, 1, 3, 0), nullptr);
        CConstrNewSlideOut panel(34820, nullptr, false);
        panel.OnControl(c.control);
        editor.PreUpdate();
        ASSERT_EQ(int(t.Grid().GetWidth()), c.size);
        int others = 0;
        for (int x = 0; x < c.size; ++x)
            for (int z = 0; z < c.size; ++z) {
                const CTrackObject* piece = t.Grid().GetPiece(x, z);
                ASSERT_NE(piece, nullptr) << x << " " << z;
                others += (x != c.x || z != c.z) && piece->GetAssetId() != CPieceTables::GetGroundPieceId(0);
            }
        EXPECT_EQ(others, 0) << c.size;
        EXPECT_TRUE(editor.IsStartPieceAt(c.x, c.z)) << c.size;
        EXPECT_EQ(t.Grid().GetPiece(c.x, c.z)->GetRotation(), 1) << c.size;
        EXPECT_EQ(editor.GetMode(), CWorldConstructMan::kPickUp) << c.size;
    }
    host.events = nullptr;
}

// The palette's item clicked once is in hand; clicked again it is dropped and the pick-up mode
// comes back; another item clicked instead is taken in its place.
TEST_F(EditorWorld, ASecondClickOnTheChosenPaletteItemDropsIt) {
    CEventMan events;
    host.events = &events;
    CConstSlideOut panel(38400, nullptr, false);
    host.panel = &panel;
    const int first = panel.GetPalette().GetSlotAsset(1), other = panel.GetPalette().GetSlotAsset(2);
    ASSERT_GE(first, 0);
    ASSERT_GE(other, 0);
    editor.SetMode(CWorldConstructMan::kPickUp);  // as the editor is entered
    struct Case {
        int secondSlot, mode, held, selected;
    };
    for (const Case c :
         {Case{1, CWorldConstructMan::kPickUp, -1, -1}, Case{2, CWorldConstructMan::kAddItem, other, 2}}) {
        panel.OnControl(CConstSlideOut::kFirstSlot + 1);
        editor.PreUpdate();  // the panel's add-item message
        ASSERT_EQ(editor.GetMode(), CWorldConstructMan::kAddItem);
        ASSERT_EQ(editor.GetHeldItem(), first);
        ASSERT_EQ(panel.GetSelectedSlot(), 1);
        panel.OnControl(CConstSlideOut::kFirstSlot + c.secondSlot);
        editor.PreUpdate();
        EXPECT_EQ(editor.GetMode(), c.mode) << c.secondSlot;
        EXPECT_EQ(editor.GetHeldItem(), c.held) << c.secondSlot;
        EXPECT_EQ(editor.AddItemMode().GetItem(), c.held) << c.secondSlot;
        EXPECT_EQ(panel.GetSelectedSlot(), c.selected) << c.secondSlot;
        // Any other button drops the item before the next case.
        panel.OnControl(CConstSlideOut::kNextView);
        editor.PreUpdate();
    }
    host.panel = nullptr;
    host.events = nullptr;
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

// Back from the track file screen: the saved track's broken route is said (57176), a closed
// one is not; after the main screen the greeting; nothing otherwise.
TEST_F(EditorWorld, TheConstructionPanelSaysASavedTracksRouteIsBroken) {
    CRouteNodeMan broken;
    broken.BuildRoute(*t.world);  // the start piece alone: no closed route
    ASSERT_TRUE(broken.IsRouteBroken());
    // A ring of eight one-cell pieces, laid in a world of its own.
    WorldTest ringWorld;
    const int ring[8][4] = {{1, 2, 15205, 0}, {1, 3, 15203, 1}, {2, 3, 15201, 1}, {3, 3, 15203, 2},
                            {3, 2, 15201, 0}, {3, 1, 15203, 3}, {2, 1, 15201, 1}, {1, 1, 15203, 0}};
    for (const auto& p : ring)
        ASSERT_NE(PlaceLoadedPiece(*ringWorld.world, p[2], p[0], p[1], p[3], 0.0f), nullptr);
    CRouteNodeMan closed;
    closed.BuildRoute(*ringWorld.world);
    ASSERT_FALSE(closed.IsRouteBroken());
    CConstSlideOut panel(38400, nullptr, false);
    struct Case {
        int previous;
        bool justSaved;
        CRouteNodeMan* route;
        int speech;
    };
    const Case cases[] = {{0, false, &broken, 57031},
                          {6, true, &broken, 57176},
                          {6, true, &closed, -1},
                          {6, false, &broken, -1},
                          {4, true, &broken, -1}};
    for (const Case& c : cases) {
        host.previousState = c.previous;
        host.justSaved = c.justSaved;
        host.route = c.route;
        EXPECT_EQ(panel.ChooseSlideInSpeech(), c.speech)
            << c.previous << " " << c.justSaved << " " << (c.route == &closed ? "closed" : "broken");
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
