/*
 * Turns the cars' positions into a view (eye, direction, up) and passes it to the camera
 * controller. One camera object exists at a time; SetCamera replaces it, and Update asks it for a
 * view, then either applies that view at once, glides to it, or only remembers it. The chase and
 * wide cameras take their angle from the saved orientation, so SaveOrientation has to run while
 * the controller still shows the wanted angle.
 */
#include "race/RaceCamMan.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "render/CameraController.h"
#include "world/WorldContent.h"

namespace {

// The middle of the cars' bounding rectangle in x and z, at the first car's height; false
// without any car.
bool CarsCentre(CRaceCamCars& cars, CVector& centre, CVector* positions, int& count) {
    // Positions are packed without gaps, so an index here is not a car slot, and the caller's
    // array needs room for kCarSlots entries.
    count = 0;
    for (int slot = 0; slot < CWorldContent::kCarSlots; ++slot) {
        CVector p;
        if (cars.GetCarVisualPosition(slot, p)) positions[count++] = p;
    }
    if (count == 0) return false;
    float minX = positions[0].x, maxX = minX, minZ = positions[0].z, maxZ = minZ;
    for (int i = 1; i < count; ++i) {
        minX = std::min(minX, positions[i].x);
        maxX = std::max(maxX, positions[i].x);
        minZ = std::min(minZ, positions[i].z);
        maxZ = std::max(maxZ, positions[i].z);
    }
    // The middle of the extremes, not the average: cars at x 0, 10 and 100 give 50, so a group of
    // cars does not pull the view away from a straggler.
    centre = CVector((minX + maxX) * 0.5f, positions[0].y, (minZ + maxZ) * 0.5f);
    return true;
}

}  // namespace

class CRaceCamMan::CLookAheadCam : public CCamInterface {
public:
    using CCamInterface::CCamInterface;
    int GetType() const override { return kLookAhead; }
    void Update(SView& out, int) override {
        CVector p;
        // The view mode is used as the car slot to follow; when that slot is empty, slot 0 is
        // followed instead.
        if (!m_owner.Cars().GetCarVisualPosition(m_owner.GetViewMode(), p))
            m_owner.Cars().GetCarVisualPosition(0, p);
        out.eye = p - m_owner.GetSavedDirection() * kChaseDistance;
        out.direction = p - out.eye;
        out.up = m_owner.GetSavedUp();
    }
};

class CRaceCamMan::CMultiPlayerCam : public CCamInterface {
public:
    using CCamInterface::CCamInterface;
    int GetType() const override { return kMultiPlayer; }
    void Update(SView& out, int) override {
        CVector positions[CWorldContent::kCarSlots];
        CVector c;
        int count = 0;
        CarsCentre(m_owner.Cars(), c, positions, count);
        float r = 0.0f;
        for (int i = 0; i < count; ++i) {
            const CVector d = positions[i] - c;
            r = std::max(r, d.Length());
        }
        // The eye moves back as the farthest car's distance r from the centre grows: r = 0 gives
        // 130, r = 100 gives 460, and beyond about 133 the limit of 570 holds. The drift below
        // uses the same number: at 460 the centre loses 330/570 of its coordinates, about 58
        // percent, and with a single car it does not move.
        const float distance = std::min(float(int(130.0f + 3.3f * r)), 570.0f);
        // Far apart, the view drifts towards the middle of the world.
        c = c - c * ((distance - 130.0f) / 570.0f);
        out.eye = c - m_owner.GetSavedDirection() * distance;
        out.direction = m_owner.GetSavedDirection();
        out.up = m_owner.GetSavedUp();
    }
};

class CRaceCamMan::CLapOfHonourCam : public CCamInterface {
public:
    using CCamInterface::CCamInterface;
    int GetType() const override { return kLapOfHonour; }
    void Reset() override { m_time = 0; }
    void Update(SView& out, int dtMs) override {
        m_time += dtMs;
        CVector positions[CWorldContent::kCarSlots];
        CVector c;
        int count = 0;
        CarsCentre(m_owner.Cars(), c, positions, count);
        constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
        const float t = float(m_time);
        // Three independent periods: a full circle in 28.9 seconds, a sway in 15 and a bob in 4.5.
        // The sway adds the same amount to x and z, so it runs along a diagonal. At time 0 the eye
        // stands 30 in x and 200 in z from the centre, at height 80; the height does not follow
        // the cars.
        const float theta = kTwoPi * t / 28900.0f, phi = kTwoPi * t / 15000.0f, psi = kTwoPi * t / 4500.0f;
        out.eye =
            CVector(c.x + 170.0f * std::sin(theta) + 30.0f * std::cos(phi), 78.0f + 2.0f * std::cos(psi),
                    c.z + 170.0f * std::cos(theta) + 30.0f * std::cos(phi));
        out.direction = c - out.eye;
        out.up = CVector(0, 1, 0);
    }

private:
    int m_time = 0;
};

class CRaceCamMan::CFixedStuntCam : public CCamInterface {
public:
    using CCamInterface::CCamInterface;
    int GetType() const override { return kFixedStunt; }
    void Update(SView& out, int) override {
        out.eye = m_owner.Cars().GetStuntCameraPoint();
        out.direction = m_owner.Cars().GetStuntObjectPosition() - out.eye;
        out.up = CVector(0, 1, 0);
    }
};

CRaceCamMan::CRaceCamMan(CCameraController& controller, CRaceCamCars& cars)
    : m_controller(controller), m_cars(cars) {}

CRaceCamMan::~CRaceCamMan() = default;

void CRaceCamMan::SaveOrientation() {
    m_savedDirection = m_controller.GetDirection();
    m_savedUp = m_controller.GetUp();
}

bool CRaceCamMan::IsBlending() const { return m_controller.IsMoving(); }

void CRaceCamMan::Blend(const SView& view, int ms) {
    m_blendMs = ms;
    // The time is converted at 30 steps a second, so 500 ms gives 15. The lower limit of 0 keeps a
    // negative time from becoming a huge unsigned count.
    m_controller.MoveTo(uint32_t(std::max(0.0, double(ms) * 0.001 * 30.0)), view.eye, view.direction,
                        &view.up, false);
}

void CRaceCamMan::SetCamera(int type, bool blend, int blendMs, bool timed, int durationMs) {
    // Asking for the camera already in use changes nothing, not even its time limit.
    if (GetCameraType() == type) return;
    // Has to be read before the switch below replaces the camera, since the type comes from the
    // camera object. Update returns to this type when a timed camera runs out.
    m_previousType = GetCameraType();
    m_timed = timed;
    m_durationMs = durationMs;
    switch (type) {
    case kLookAhead: m_camera = std::make_unique<CLookAheadCam>(*this); break;
    case kMultiPlayer: m_camera = std::make_unique<CMultiPlayerCam>(*this); break;
    case kLapOfHonour: m_camera = std::make_unique<CLapOfHonourCam>(*this); break;
    case kFixedStunt: m_camera = std::make_unique<CFixedStuntCam>(*this); break;
    default: m_camera.reset(); break;
    }
    if (m_camera) m_camera->Reset();
    m_timeOnCamera = 0;
    if (m_camera && blend) {
        SView view;
        // A trial update supplies the view to glide to. It counts as 25 ms, so the orbit camera's
        // clock starts at 25 instead of 0.
        m_camera->Update(view, 25);
        Blend(view, blendMs);
    } else {
        m_blendMs = -1;
    }
}

void CRaceCamMan::Update(int dtMs) {
    if (!m_camera) return;
    m_timeOnCamera += dtMs;
    if (m_timed && m_timeOnCamera > m_durationMs) {
        // The camera returned to has no time limit of its own, so the two do not keep alternating.
        // If there was none before, the switch leaves no camera, hence the test that follows.
        SetCamera(m_previousType, false, 0, false, 0);
        if (!m_camera) return;
    }
    // During a glide the controller is left alone and the camera's own clock stands still, while
    // the time on camera above still counts.
    if (m_controller.IsMoving()) return;
    SView view;
    // An eye that moved more than 1.6 units per millisecond since the last view, 40 units in a 25
    // ms update, is taken as a jump.
    m_camera->Update(view, dtMs);
    // The first view is only remembered: the opening blend has just put the camera there.
    if (m_lastEye == CVector()) {
    } else if ((view.eye - m_lastEye).Length() > float(dtMs) * 40.0f / 25.0f) {
        // A car put back on the track: the chase camera glides after it instead of jumping.
        if (m_camera->GetType() == kLookAhead) {
            Blend(view, 500);
            m_camera->Reset();
        }
    } else {
        m_controller.SetPosition(view.eye);
        m_controller.SetOrientationNow(view.direction, view.up);
    }
    // Stored after a jump too, so the next view is measured from the new place; a camera other
    // than the chase camera misses just the update of the jump and then follows again.
    m_lastEye = view.eye;
    m_lastDirection = view.direction;
}
