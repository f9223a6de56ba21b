/*
 * Drives an owned engine camera, either by placing it at once or by blending position, direction
 * and up from a start pose to a target pose over a time in milliseconds. MoveTo records both poses
 * and Update plays the blend, then sets the front clip from the camera's height. The turn and
 * shift methods fill in targets relative to the current pose and return the target position.
 * Separately, CZankCamMan owns one CZankCam at a time, passes the old placement to its replacement
 * and hands back to the previous id when a hold time runs out.
 */
#include "render/CameraController.h"

#include <algorithm>
#include <cmath>

#include "app/UpdateTime.h"
#include "engine/Camera.h"

namespace {

QUVector ToQU(const CVector& v) { return {v.x, v.y, v.z}; }

CVector FromQU(const QUVector& q) { return {q.x, q.y, q.z}; }

// Rotation about the vertical axis, as the editor turns its camera.
CVector TurnAboutY(const CVector& v, float angle) {
    // A positive quarter turn takes (-1, 0, 0) to (0, 0, 1); the y component is kept.
    const float c = std::cos(angle), s = std::sin(angle);
    return {v.x * c + v.z * s, v.y, -v.x * s + v.z * c};
}

// The time of a number of steps (a move's longest: some 4.5 years).
uint32_t StepsMs(uint32_t steps) {
    // The product is formed in 64 bits and then held at the largest 32-bit value, so a huge step
    // count cannot wrap to a short move.
    return uint32_t(std::min<uint64_t>(uint64_t(steps) * kReferenceUpdateMs, UINT32_MAX));
}

// Drops the height so that shifts stay level. A vertical vector comes back as zero and then gives
// no shift at all.
CVector FlatUnit(const CVector& v) {
    CVector f(v.x, 0.0f, v.z);
    f.NormaliseIfNonZero();
    return f;
}

}  // namespace

CVector DerivedUp(const CVector& direction) {
    // The result is neither unit length nor square to the direction: (-1, 0, 0) gives (-1, 1, 0).
    // Straight down, (0, -1, 0) gives (0, 2, 0), which is parallel and takes the fallback below;
    // straight up gives zero and does too.
    CVector up(direction.x, 1.0f - direction.y, direction.z);
    CVector d = direction;
    d.NormaliseIfNonZero();
    CVector u = up;
    u.NormaliseIfNonZero();
    // Looking straight down the derived up runs along the direction: no orientation can be made
    // from that, so take the horizontal "forward" of the world instead.
    if (u.IsZero() || std::fabs(u.Dot(d)) > 0.9999f) return CVector(0.0f, 0.0f, -1.0f);
    return up;
}

CCameraController::CCameraController(CEntity* sceneRoot) {
    m_camera = new CCamera(1000.0f, sceneRoot);
    SetFrontClip(64.0f);
    QUVector origin{0, 0, 0};
    m_camera->SetPosition(origin);
    m_camera->SetOrientation(QUVector{-1, 0, 0}, QUVector{0, 1, 0});
    // Comes last because it copies the camera's pose into the start and target fields.
    StopMove();
}

CCameraController::~CCameraController() { delete m_camera; }

void CCameraController::ApplyOrientation(const CVector& direction, const CVector& up) {
    m_camera->SetOrientation(ToQU(direction), ToQU(up));
}

void CCameraController::SetPosition(float x, float y, float z) {
    m_camera->SetPositionXYZ(x, y, z);
    m_elapsedMs = m_moveMs;
}

void CCameraController::SetOrientationNow(const CVector& direction, const CVector& up) {
    ApplyOrientation(direction, up);
    m_elapsedMs = m_moveMs;
    // Drops a running move, so that Update does not write its blend over this orientation.
    m_moving = false;
}

void CCameraController::SetDirection(const CVector& direction) {
    m_camera->SetDirection(ToQU(direction));
    m_elapsedMs = m_moveMs;
}

void CCameraController::LookAt(float x, float y, float z) {
    CVector d = CVector(x, y, z) - GetPosition();
    // A camera already at the point has no direction to look in, so its orientation stays as it
    // is.
    if (d.IsZero()) {
        m_elapsedMs = m_moveMs;
        return;
    }
    // Derived before the direction is normalised, and the order matters: a difference of (-100,
    // -50, 0) gives (-100, 51, 0), a different tilt from what the unit vector would give.
    CVector up = DerivedUp(d);
    d.Normalise();
    up.Normalise();
    SetOrientationNow(d, up);
}

// Makes the present pose both start and target, with no time to run, so methods that follow it can
// alter just the targets they care about.
void CCameraController::StopMove() {
    m_moving = false;
    m_moveMs = m_elapsedMs = 0;
    m_startPosition = m_targetPosition = GetPosition();
    m_startDirection = m_targetDirection = GetDirection();
    m_startUp = m_targetUp = GetUp();
}

void CCameraController::MoveTo(uint32_t steps, const CVector& position, const CVector& direction,
                               const CVector* up, bool eased) {
    // Must come first: it captures the start pose and would overwrite targets and times set
    // earlier.
    StopMove();
    m_eased = eased;
    m_targetPosition = position;
    m_targetDirection = direction;
    m_targetUp = up ? *up : DerivedUp(direction);
    // A move of no steps would divide 0 by 0: it is an immediate placement at the target.
    m_moving = true;
    m_moveMs = StepsMs(steps);
    m_elapsedMs = 0;
}

void CCameraController::Update(uint32_t dtMs) {
    if (m_moving) {
        // The share of the move still ahead, 1 on its first update. (At the reference length this
        // is (steps - k) / steps of the k-th update, to the last bit: both quotients are the
        // rounded value of the same fraction.)
        const uint32_t ahead = m_moveMs - std::min(m_elapsedMs, m_moveMs);
        float t = m_moveMs ? static_cast<float>(ahead) / static_cast<float>(m_moveMs) : 0.0f;
        // A half sine wave that keeps 0, 0.5 and 1 in place and slows both ends: 0.6 becomes about
        // 0.65.
        if (m_eased) t = (1.0f + std::sin((t - 0.5f) * 3.14159265f)) / 2.0f;
        const float u = 1.0f - t;
        CVector position = m_startPosition * t + m_targetPosition * u;
        CVector direction = m_startDirection * t + m_targetDirection * u;
        CVector up = m_startUp * t + m_targetUp * u;
        // Opposite start and target vectors blend to zero half way: keep the last good value.
        if (!direction.NormaliseIfNonZero()) direction = GetDirection();
        if (!up.NormaliseIfNonZero()) up = GetUp();
        m_camera->SetPosition(ToQU(position));
        ApplyOrientation(direction, up);
        // The move ends only after the pose with nothing ahead, which is the target itself, has
        // been written.
        if (ahead == 0)
            m_moving = false;
        else
            m_elapsedMs += dtMs;
    }
    const CVector p = GetPosition();
    // Runs whether or not a move is active. At a height of 500 the clip distance is 300; at 200 or
    // lower it is 2.
    SetFrontClip(p.y > 200.0f ? p.y - 200.0f : 2.0f);
}

CVector CCameraController::GetPosition() const {
    QUVector q{0, 0, 0};
    m_camera->GetPositionRelative(nullptr, &q);
    return FromQU(q);
}

CVector CCameraController::GetDirection() const {
    QUVector d{0, 0, -1}, u{0, 1, 0};
    m_camera->GetOrientationRelative(nullptr, &d, &u);
    return FromQU(d);
}

CVector CCameraController::GetUp() const {
    QUVector d{0, 0, -1}, u{0, 1, 0};
    m_camera->GetOrientationRelative(nullptr, &d, &u);
    return FromQU(u);
}

void CCameraController::SetFrontClip(float distance) {
    if (m_camera) m_camera->SetFrontClip(distance);
}

// Relies on StopMove having set the targets to the current pose, which the callers then adjust. It
// sets the length without setting m_moving.
void CCameraController::PrepareSteps(uint32_t n) {
    StopMove();
    m_moveMs = StepsMs(n);
}

CVector CCameraController::TurnQuarterPositive(uint32_t n) {
    PrepareSteps(n);
    m_targetDirection = TurnAboutY(m_targetDirection, 3.14159265f / 2);
    // Up is turned by the same angle as the direction, which keeps the tilt between them.
    m_targetUp = TurnAboutY(m_targetUp, 3.14159265f / 2);
    return m_targetPosition;
}

CVector CCameraController::TurnQuarterNegative(uint32_t n) {
    PrepareSteps(n);
    m_targetDirection = TurnAboutY(m_targetDirection, -3.14159265f / 2);
    m_targetUp = TurnAboutY(m_targetUp, -3.14159265f / 2);
    return m_targetPosition;
}

CVector CCameraController::ShiftSideNegative(float distance, uint32_t n) {
    PrepareSteps(n);
    // Facing (-1, 0, 0), a distance of 50 moves the target by -50 along z; ShiftSidePositive moves
    // it by +50.
    m_targetPosition += FlatUnit(TurnAboutY(m_startDirection, -3.14159265f / 2)) * distance;
    return m_targetPosition;
}

CVector CCameraController::ShiftSidePositive(float distance, uint32_t n) {
    PrepareSteps(n);
    m_targetPosition += FlatUnit(TurnAboutY(m_startDirection, 3.14159265f / 2)) * distance;
    return m_targetPosition;
}

CVector CCameraController::MoveAlongDirection(float distance, uint32_t n) {
    PrepareSteps(n);
    // Pitch is ignored, so the target keeps its height, and a camera looking straight down gets an
    // unchanged target.
    m_targetPosition += FlatUnit(m_startDirection) * distance;
    return m_targetPosition;
}

CVector CCameraController::MoveAgainstDirection(float distance, uint32_t n) {
    PrepareSteps(n);
    m_targetPosition += FlatUnit(m_startDirection) * -distance;
    return m_targetPosition;
}

// The offset runs from the camera to the point: point (100, 0, 0) with offset (0, -50, 0) puts the
// camera at (100, 50, 0) looking down. With no steps the camera is placed right here instead of
// through targets.
void CCameraController::PlaceLookingAlong(const CVector& point, const CVector& offset, uint32_t n) {
    if (n != 0) {
        PrepareSteps(n);
        m_targetPosition = point - offset;
        m_targetDirection = offset;
        return;
    }
    SetDirection(offset);
    const CVector p = point - offset;
    SetPosition(p.x, p.y, p.z);
}

void CZankCam::Start(const CZankCamPlacement& placement, bool blend, uint32_t duration) {
    (void)placement;
    if (blend) {
        m_state = BlendingIn;
        m_blendDuration = duration;
    } else {
        m_state = Settled;
    }
    m_active = true;
}

void CZankCam::Update(int dt) {
    m_elapsed += dt;
    // The comparison is strict: with a duration of 1000 the camera is still blending at exactly
    // 1000.
    if (m_state == BlendingIn && m_elapsed > static_cast<int>(m_blendDuration)) m_state = Settled;
}

CZankCamMan::~CZankCamMan() { delete m_current; }

void CZankCamMan::Replace(int id, bool blend, uint32_t duration) {
    CZankCamPlacement placement;
    if (m_current) {
        // Copied out before the old camera is deleted, so the new one can start from it. Without
        // an old camera a default placement is passed.
        placement = m_current->GetPlacement();
        m_current->Stop();
        delete m_current;
        m_current = nullptr;
    }
    m_current = CreateCamera(id);
    if (m_current) m_current->Start(placement, blend, duration);
}

void CZankCamMan::SwitchCamera(int id, bool blend, uint32_t duration, int hold) {
    // Asking for the camera already shown changes nothing, including its hold time.
    if (m_current && m_current->GetId() == id) return;
    // Read before Replace, which deletes the current camera. It is -1 when there was none.
    m_previousId = m_current ? m_current->GetId() : -1;
    Replace(id, blend, duration);
    m_holdTime = hold;
    m_elapsed = 0;
}

void CZankCamMan::Update(int dt) {
    m_elapsed += dt;
    // A held camera hands back to the one before it once its hold time has run out.
    if (m_holdTime >= 0 && m_elapsed >= m_holdTime) {
        Replace(m_previousId, true, 1000);
        // Clearing the hold makes the hand-back happen once; otherwise the restored camera would
        // be replaced again after the same time.
        m_holdTime = -1;
        m_elapsed = 0;
    }
    if (m_current) m_current->Update(dt);
}
