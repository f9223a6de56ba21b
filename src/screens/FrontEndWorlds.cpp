/*
 * Switches the scenery behind the menu screens: background picture, pointer, camera and, for the
 * workshop, a turning car. The shared base class guards the switching: Activate marks a world as
 * current and calls its OnActivate, and Deactivate reaches OnDeactivate only while that mark is
 * set. The overrides of OnDeactivate undo their own settings and end with the base version, which
 * passes on to CWorldMan. The workshop also holds pointers to objects owned by the world content,
 * which it must drop before that content is cleared.
 */
#include "screens/FrontEndWorlds.h"

#include "app/ScreenMode.h"
#include "engine/QUMaths.h"
#include "render/CameraController.h"
#include "world/WorldContent.h"
#include "world/WorldObject.h"
#include "world/WorldServices.h"

namespace {

// A vector turned about the vertical axis, as the engine's maths turns it.
CVector TurnedAboutVertical(const CVector& v, float angle) {
    const QUVector in{v.x, v.y, v.z};
    const QUVector axis{0.0f, 1.0f, 0.0f};
    QUVector out{};
    VecRotateAxis(&out, &in, &axis, angle);
    return {out.x, out.y, out.z};
}

const CVector kUp(0.0f, 1.0f, 0.0f);

}  // namespace

// ---- shared ----------------------------------------------------------------------------------

int CFrontEndWorldMan::StartManager() {
    CWorldMan::StartManager();
    m_initialised = true;
    if (m_makesWorld) Content().CreateWorld();
    return 0;
}

int CFrontEndWorldMan::StopManager() {
    // The flag makes a stop without a start, or a second stop, leave the content alone. It is
    // tested before being cleared below.
    if (m_makesWorld && m_initialised) Content().DestroyWorld();
    m_initialised = false;
    CWorldMan::StopManager();
    return 0;
}

void CFrontEndWorldMan::Activate() {
    // Set before the hook runs, so IsCurrent is already true inside OnActivate; Deactivate
    // likewise clears it only after its hook.
    m_current = true;
    OnActivate();
}

void CFrontEndWorldMan::Deactivate() {
    // The switch deactivates the world being left while its type is still the current one; any
    // other call (the managers' shutdown, a world that was never shown) must leave the shown
    // world's background, pointer and content alone.
    if (!m_current) return;
    OnDeactivate();
    m_current = false;
}

void CFrontEndWorldMan::Tick(uint32_t dtMs) {
    if (m_makesWorld) CWorldMan::Tick(dtMs);
}

void CFrontEndWorldMan::SetModeBackground(int largeId, int smallId) {
    // Screen modes 1 and 2 both take the large picture; only mode 0 takes the small one.
    m_host.SetBackground(m_host.GetScreenMode() >= 1 ? largeId : smallId);
}

// ---- small worlds ----------------------------------------------------------------------------

const CVector CWorldMainScreenMan::kCameraPosition(-92.8705f, 198.06f, 159.637f);
const CVector CWorldMainScreenMan::kCameraDirection(0.445615f, -0.738966f, -0.49633f);
const CVector CWorldMainScreenMan::kCameraUp(0.488826f, 0.673669f, -0.554273f);

void CWorldMainScreenMan::OnActivate() {
    SetModeBackground(34516, 34616);
    ShowPointer();
    Host().SetCursorImage(kPointerImage);
    // The host may have no camera controller; background, pointer and scene are set all the same.
    if (CCameraController* camera = Host().GetCameraController()) {
        camera->SetPosition(kCameraPosition);
        camera->SetOrientationNow(kCameraDirection, kCameraUp);
    }
    Host().ShowMainScene(true);
}

void CWorldMainScreenMan::OnDeactivate() {
    Host().ShowMainScene(false);
    CFrontEndWorldMan::OnDeactivate();
}

void CWorldMainScreen2Man::OnActivate() {
    SetModeBackground(34714, 34764);
    ShowPointer();
}

void CWorldPreRaceMan::OnActivate() {
    SetModeBackground(35011, 34011);
    ShowPointer();
}

void CWorldPreRaceMan::OnDeactivate() {
    // Only the background is cleared here; unlike the backdrop worlds, this one leaves the pointer
    // showing.
    Host().SetBackground(-1);
    CFrontEndWorldMan::OnDeactivate();
}

void CBackdropWorldMan::OnActivate() {
    SetModeBackground(m_large, m_small);
    ShowPointer();
}

void CBackdropWorldMan::OnDeactivate() {
    HidePointer();
    Host().SetBackground(-1);
    CFrontEndWorldMan::OnDeactivate();
}

void CWorldMapMan::OnActivate() {
    CBackdropWorldMan::OnActivate();
    Host().ApplyCampaignProgress();
}

int CWorldTrackSelectorMan::StartManager() {
    // Reset on both start and stop, so a load, save or delete request does not carry over into the
    // next run.
    m_mode = kNone;
    return CBackdropWorldMan::StartManager();
}

int CWorldTrackSelectorMan::StopManager() {
    m_mode = kNone;
    return CBackdropWorldMan::StopManager();
}

void CWorldGenMan::OnDeactivate() {
    // The picture counts for one showing: OnActivate reads it, so SetBackgroundId has to be called
    // again before each activation that wants one.
    m_background = -1;
    Host().SetBackground(-1);
    CFrontEndWorldMan::OnDeactivate();
}

// ---- workshop --------------------------------------------------------------------------------

CWorldWorkshopMan::CWorldWorkshopMan(CWorldContent& c, CFrontEndWorldHost& h)
    : CFrontEndWorldMan(c, h, 0, true) {
    // The index is the car number, so SetCar(5) takes its values from asset 60005.
    for (int i = 0; i < kCars; ++i) m_characterAssets.push_back(60000 + i);
}

void CWorldWorkshopMan::OnActivate() {
    m_turnTimer = 0;
    SetModeBackground(37313, 31013);
    ShowPointer();
    SetupCamera();
    CreateScene();
    ShowPointer();
}

void CWorldWorkshopMan::OnDeactivate() {
    // The base clears the world, which destroys both with everything else.
    m_car = nullptr;
    m_podium = nullptr;
    m_carAsset = -1;
    Host().SetBackground(-1);
    HidePointer();
    CFrontEndWorldMan::OnDeactivate();
}

void CWorldWorkshopMan::SetupCamera() {
    const bool small = Host().GetScreenMode() == kScreen640;
    // Direction and up are unit vectors at right angles to each other; keep them so when changing
    // the view.
    const CVector d(0.9372211f, -0.34873563f, 0.0f);
    const CVector up(0.34873563f, 0.9372211f, 0.0f);
    const CVector p = small ? CVector(-385.0f, 185.0f, -25.0f) : CVector(-305.0f, 155.0f, -27.0f);
    CCameraController* camera = Host().GetCameraController();
    if (!camera) return;
    camera->StopMove();
    camera->SetPosition(p);
    camera->SetOrientationNow(d, up);
    // The camera stands 200 units behind the base position, looking along the same line.
    camera->SetPosition(p - d * 200.0f);
}

void CWorldWorkshopMan::CreateScene() {
    m_podium = Content().CreateObjectAt(kPodiumAsset, 0.0f, 0.0f, 0.0f, -1);
    // The car is placed at the same x and z but at height 10, half a unit above this.
    if (m_podium) m_podium->SetPosition(CVector(-40.0f, 9.5f, 0.0f));
    ShowCarAsset(kWorkshopCarAsset);
}

bool CWorldWorkshopMan::ShowCarAsset(int assetId) {
    // The old car goes before the new one is made, so a false result leaves no car at all, not the
    // previous one.
    if (m_car) {
        Content().DestroyObject(m_car);
        m_car = nullptr;
        m_carAsset = -1;
    }
    CWorldObject* car = Content().CreateObjectAt(assetId, 0.0f, 0.0f, 0.0f, -1);
    if (!car) {
        // A record that yields no car (no car type among the world's object types): its body
        // stands on the podium as a plain object, so the player still sees a car turn; the
        // record keeps the choices.
        int32_t body = -1;
        // Field 12 of the record names the body. The last test avoids asking again for the asset
        // that has just failed.
        if (Content().Services().GetDataInt(assetId, 12, body, 0) && body > 0 && body != assetId)
            car = Content().CreateObjectAt(body, 0.0f, 0.0f, 0.0f, -1);
    }
    if (!car) return false;
    m_car = car;
    // The record's id is kept even when only the body was made, because the host's skin, tyre and
    // rating calls are given the record.
    m_carAsset = assetId;
    m_car->SetOrientation(CVector(0.0f, 0.0f, -1.0f), kUp);
    m_car->SetPositionXYZ(-40.0f, 10.0f, 0.0f);
    return true;
}

void CWorldWorkshopMan::SetCar(int carNumber) {
    if (!m_car || carNumber < 0 || carNumber >= kCars) return;
    // Direction and asset id are copied now, since ShowCarAsset destroys the car and resets
    // m_carAsset.
    const CVector forward = m_car->GetForward();
    const int shown = m_carAsset;
    // Car 5 with record 60031 shown loads the values of 60005 into 60031; the car is then rebuilt
    // from 60031 to take them up. The reload needs the old object, so it comes first.
    Host().ReloadCar(*m_car, shown, m_characterAssets[std::size_t(carNumber)]);
    if (!ShowCarAsset(shown)) return;
    m_car->SetOrientation(forward, kUp);
    // The rebuilt car stands still for kTurnDelayMs before it turns on from the direction it had.
    m_turnTimer = 0;
}

void CWorldWorkshopMan::SetSkin(int skinSlot) {
    // The host takes the car by reference, so this and the calls below need the null test; without
    // a car the setters do nothing and the ratings are 0.
    if (m_car) Host().SetCarSkin(*m_car, m_carAsset, skinSlot);
}

void CWorldWorkshopMan::SetTyre(int tyre) {
    if (m_car) Host().SetCarTyre(*m_car, m_carAsset, tyre);
}

float CWorldWorkshopMan::GetGripRating() {
    return m_car ? Host().GetCarGripRating(*m_car, m_carAsset) : 0.0f;
}

float CWorldWorkshopMan::GetSpeedRating() {
    return m_car ? Host().GetCarSpeedRating(*m_car, m_carAsset) : 0.0f;
}

void CWorldWorkshopMan::Tick(uint32_t dtMs) {
    CFrontEndWorldMan::Tick(dtMs);
    if (!IsCurrent()) return;
    // Not reset here: once past the delay the car turns on every update.
    m_turnTimer += dtMs;
    if (m_turnTimer < kTurnDelayMs || !m_car) return;
    // The step depends on the time passed, not on the frame rate: 16 ms gives 0.008 radians, 1000
    // ms gives 0.5.
    const float angle = float(dtMs) * 0.5f / 1000.0f;
    // Forward and up are turned by the same angle, which keeps them at right angles and preserves
    // any tilt of the car. The podium turns by that angle too, so the car does not slide round on
    // it.
    m_car->SetOrientation(TurnedAboutVertical(m_car->GetForward(), angle),
                          TurnedAboutVertical(m_car->GetUp(), angle));
    if (m_podium) m_podium->SetOrientation(TurnedAboutVertical(m_podium->GetForward(), angle), kUp);
}

// ---- the factory -----------------------------------------------------------------------------

std::unique_ptr<CWorldMan> MakeFrontEndWorld(EWorldClass c, CWorldContent& content,
                                             CFrontEndWorldHost& host) {
    // The world made here keeps a reference to the host, which must therefore outlive it.
    switch (c) {
    case EWorldClass::Workshop: return std::make_unique<CWorldWorkshopMan>(content, host);
    case EWorldClass::Map: return std::make_unique<CWorldMapMan>(content, host);
    case EWorldClass::MainScreen: return std::make_unique<CWorldMainScreenMan>(content, host);
    case EWorldClass::MainScreen2: return std::make_unique<CWorldMainScreen2Man>(content, host);
    case EWorldClass::PreRace: return std::make_unique<CWorldPreRaceMan>(content, host);
    case EWorldClass::DriverInfo: return std::make_unique<CWorldDriverInfoMan>(content, host);
    case EWorldClass::TrackSelector: return std::make_unique<CWorldTrackSelectorMan>(content, host);
    case EWorldClass::MultiPlayer: return std::make_unique<CWorldMultiPlayerMan>(content, host);
    case EWorldClass::Options: return std::make_unique<CWorldOptionsMan>(content, host);
    case EWorldClass::Controller: return std::make_unique<CWorldControllerMan>(content, host);
    case EWorldClass::VideoPlay: return std::make_unique<CWorldVideoPlayMan>(content, host);
    case EWorldClass::Gen: return std::make_unique<CWorldGenMan>(content, host);
    default: return nullptr;
    }
}
