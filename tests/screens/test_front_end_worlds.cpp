// The front end's screen worlds: what each one sets when it is switched on and undoes when it
// is left (backgrounds by screen mode, the pointer, the camera), and the workshop's turning car.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "render/CameraController.h"
#include "screens/FrontEndWorlds.h"
#include "world/WorldContent.h"
#include "world/WorldObject.h"
#include "world/WorldServices.h"

namespace {

struct Services : CWorldServices {
    std::map<int, int> types;   // asset -> factory type
    std::map<int, int> bodies;  // car asset -> body asset (data 12)
    int GetObjectType(int id) override {
        auto it = types.find(id);
        return it == types.end() ? -1 : it->second;
    }
    bool GetDataInt(int id, int dataId, int32_t& out, int) override {
        auto it = bodies.find(id);
        if (dataId != 12 || it == bodies.end()) return false;
        out = it->second;
        return true;
    }
};

struct Host : CFrontEndWorldHost {
    int mode = 0;
    std::vector<std::string> log;
    CCameraController* camera = nullptr;
    std::map<int, float> grip;  // rating of the record a car was reloaded from
    int reloadedFrom = -1;
    int GetScreenMode() override { return mode; }
    void SetBackground(int id) override { log.push_back("bg " + std::to_string(id)); }
    void PostMessage(int id) override {
        log.push_back(id == 4 ? "show" : id == 3 ? "hide" : std::to_string(id));
    }
    void SetCursorImage(int id) override { log.push_back("cursor " + std::to_string(id)); }
    CCameraController* GetCameraController() override { return camera; }
    void ApplyCampaignProgress() override { log.push_back("progress"); }
    void ShowMainScene(bool shown) override { log.push_back(shown ? "scene on" : "scene off"); }
    void ReloadCar(CWorldObject&, int carAsset, int from) override {
        log.push_back("reload " + std::to_string(carAsset) + " from " + std::to_string(from));
        reloadedFrom = from;
    }
    bool SetCarSkin(CWorldObject&, int, int skin) override {
        log.push_back("skin " + std::to_string(skin));
        return true;
    }
    bool SetCarTyre(CWorldObject&, int, int tyre) override {
        log.push_back("tyre " + std::to_string(tyre));
        return true;
    }
    float GetCarGripRating(CWorldObject&, int) override { return grip[reloadedFrom]; }
};

struct SwitchHost : CWorldSwitchHost {};

struct FrontEndWorldsTest : ::testing::Test {
    Services services;
    CWorldContent content{services};
    Host host;
    SwitchHost switchHost;
    CWorldManagers worlds{content, switchHost};

    void SetUp() override {
        ASSERT_TRUE(worlds.CreateWorldManagers(
            [this](EWorldClass c, CWorldContent& w) { return MakeFrontEndWorld(c, w, host); }));
    }
    // What switching to a type did, from a fresh log.
    std::vector<std::string> SwitchTo(int type) {
        host.log.clear();
        EXPECT_TRUE(worlds.SetWorldType(type));
        return host.log;
    }
    CWorldWorkshopMan& Workshop() {
        return *static_cast<CWorldWorkshopMan*>(worlds.GetManager(EWorldClass::Workshop));
    }
};

using Lines = std::vector<std::string>;

TEST_F(FrontEndWorldsTest, EachWorldSetsItsBackgroundAndPointerForTheScreenMode) {
    struct Case {
        int type;
        Lines small, large;  // from the general world, screen mode 0 and 1
    } cases[] = {
        {4,
         {"bg 34616", "show", "cursor 28001", "scene on"},
         {"bg 34516", "show", "cursor 28001", "scene on"}},
        {5, {"bg 34764", "show"}, {"bg 34714", "show"}},
        {6, {"bg 34011", "show"}, {"bg 35011", "show"}},
        {7, {"bg 33201", "show", "progress"}, {"bg 33001", "show", "progress"}},
        {8, {"bg 34011", "show"}, {"bg 35011", "show"}},
        {9, {"bg 34011", "show"}, {"bg 35011", "show"}},
        {10, {"bg 34011", "show"}, {"bg 35011", "show"}},
        // The options stand over the main screen's picture, whichever screen came before.
        {11, {"show", "scene on"}, {"show", "scene on"}},
        {12, {"bg 23602", "show"}, {"bg 23502", "show"}},
        // The intro's worlds take the start-up picture away: nothing shows round their panels.
        {13, {"hide", "scene off"}, {"hide", "scene off"}},
        {14, {"scene off", "bg -1"}, {"scene off", "bg -1"}},
    };
    for (const Case& c : cases)
        for (int mode : {0, 1}) {
            host.mode = mode;
            SwitchTo(c.type == 13 ? 5 : 13);  // worlds that leave nothing behind when left
            EXPECT_EQ(SwitchTo(c.type), mode == 0 ? c.small : c.large)
                << "type " << c.type << " mode " << mode;
        }
}

TEST_F(FrontEndWorldsTest, LeavingABackdropScreenHidesThePointerBeforeTheNextShowsIt) {
    SwitchTo(7);
    EXPECT_EQ(SwitchTo(6), (Lines{"hide", "bg -1", "bg 34011", "show"}));
    SwitchTo(10);
    EXPECT_EQ(SwitchTo(8), (Lines{"hide", "bg -1", "bg 34011", "show"}));
    // The pre-race world clears its background but leaves the pointer; the general world
    // clears the background when it is switched on.
    SwitchTo(6);
    EXPECT_EQ(SwitchTo(14), (Lines{"bg -1", "scene off", "bg -1"}));
}

TEST_F(FrontEndWorldsTest, OnlyTheShownWorldUndoesItsSetUp) {
    SwitchTo(7);
    // The managers' shutdown deactivates every world; only the map was shown.
    host.log.clear();
    worlds.DestroyWorldManagers();
    EXPECT_EQ(host.log, (Lines{"hide", "bg -1"}));
}

TEST_F(FrontEndWorldsTest, MainScreenPlacesTheCamera) {
    CCameraController camera(nullptr);
    host.camera = &camera;
    SwitchTo(4);
    const CVector p = camera.GetPosition(), d = camera.GetDirection();
    EXPECT_NEAR(p.x, -92.8705f, 1e-3f);
    EXPECT_NEAR(p.y, 198.06f, 1e-3f);
    EXPECT_NEAR(p.z, 159.637f, 1e-3f);
    EXPECT_NEAR(d.x, 0.445615f, 5e-3f);  // the camera keeps the direction normalised
    EXPECT_NEAR(d.y, -0.738966f, 5e-3f);
}

TEST_F(FrontEndWorldsTest, TrackSelectorModeStartsAndEndsUnset) {
    auto& selector = *static_cast<CWorldTrackSelectorMan*>(worlds.GetManager(EWorldClass::TrackSelector));
    EXPECT_EQ(selector.GetMode(), -1);
    selector.SetMode(CWorldTrackSelectorMan::kSave);
    selector.StopManager();
    EXPECT_EQ(selector.GetMode(), -1);
}

// ---- workshop --------------------------------------------------------------------------------

struct WorkshopTest : FrontEndWorldsTest {
    void SetUp() override {
        services.types[CWorldWorkshopMan::kPodiumAsset] = 4;
        services.types[60400] = 4;  // the car's body, a plain object
        services.bodies[CWorldWorkshopMan::kWorkshopCarAsset] = 60400;
        FrontEndWorldsTest::SetUp();
    }
    float Heading(const CWorldObject& o) { return std::atan2(o.GetForward().x, o.GetForward().z); }
};

TEST_F(WorkshopTest, ActivationBuildsThePodiumSceneAndPlacesTheCamera) {
    CCameraController camera(nullptr);
    host.camera = &camera;
    host.mode = 1;
    EXPECT_EQ(SwitchTo(0), (Lines{"bg 37313", "show", "show"}));
    CWorldObject* podium = Workshop().GetPodium();
    CWorldObject* car = Workshop().GetCar();
    ASSERT_TRUE(podium && car);
    EXPECT_EQ(podium->GetPosition(), CVector(-40.0f, 9.5f, 0.0f));
    // No car class is registered: the car's body stands in for it, facing -z.
    EXPECT_EQ(car->GetAssetId(), 60400);
    EXPECT_EQ(car->GetPosition(), CVector(-40.0f, 10.0f, 0.0f));
    EXPECT_EQ(car->GetForward(), CVector(0.0f, 0.0f, -1.0f));
    // 200 units behind (-305, 155, -27) along the view direction.
    EXPECT_NEAR(camera.GetPosition().x, -305.0f - 200.0f * 0.9372211f, 1e-2f);
    EXPECT_NEAR(camera.GetPosition().y, 155.0f + 200.0f * 0.34873563f, 1e-2f);

    EXPECT_EQ(SwitchTo(14), (Lines{"bg -1", "hide", "scene off", "bg -1"}));
    EXPECT_EQ(Workshop().GetCar(), nullptr);
    EXPECT_TRUE(content.GetObjectList().empty());
}

TEST_F(WorkshopTest, CarTurnsHalfARadianASecondAfterTheFirst50Ms) {
    SwitchTo(0);
    CWorldObject* car = Workshop().GetCar();
    CWorldObject* podium = Workshop().GetPodium();
    const float start = Heading(*car), podiumStart = Heading(*podium);
    Workshop().Tick(20);
    Workshop().Tick(20);
    EXPECT_FLOAT_EQ(Heading(*car), start);  // 40 ms: still
    Workshop().Tick(20);
    const float turned = std::remainder(Heading(*car) - start, 6.2831853f);
    EXPECT_NEAR(std::fabs(turned), 0.01f, 1e-5f);
    EXPECT_NEAR(std::remainder(Heading(*podium) - podiumStart, 6.2831853f), turned, 1e-5f);
    EXPECT_EQ(car->GetUp(), CVector(0.0f, 1.0f, 0.0f));
}

TEST_F(WorkshopTest, SetCarReloadsTheShownRecordKeepsTheFacingAndRestartsTheDelay) {
    SwitchTo(0);
    host.grip[60005] = 0.7f;
    for (int i = 0; i < 10; ++i) Workshop().Tick(20);
    const CVector facing = Workshop().GetCar()->GetForward();
    host.log.clear();
    Workshop().SetCar(5);
    EXPECT_EQ(host.log, (Lines{"reload 60031 from 60005"}));
    EXPECT_EQ(Workshop().GetTurnTimer(), 0u);
    EXPECT_NEAR(Workshop().GetCar()->GetForward().x, facing.x, 1e-6f);
    EXPECT_NEAR(Workshop().GetCar()->GetForward().z, facing.z, 1e-6f);
    EXPECT_FLOAT_EQ(Workshop().GetGripRating(), 0.7f);
    // One car on the podium, not two.
    EXPECT_EQ(content.GetObjectList().size(), 2u);

    host.log.clear();
    for (int n : {13, -1, 99}) Workshop().SetCar(n);
    EXPECT_TRUE(host.log.empty());
}

TEST_F(WorkshopTest, ACarThatCannotBeMadeLeavesTheWorkshopWithoutOne) {
    services.bodies.clear();
    SwitchTo(0);
    EXPECT_EQ(Workshop().GetCar(), nullptr);
    host.log.clear();
    Workshop().SetCar(3);
    Workshop().SetSkin(2);
    Workshop().SetTyre(1);
    Workshop().Tick(100);
    EXPECT_TRUE(host.log.empty());
    EXPECT_EQ(Workshop().GetGripRating(), 0.0f);
    EXPECT_EQ(Workshop().GetSpeedRating(), 0.0f);
}

}  // namespace
