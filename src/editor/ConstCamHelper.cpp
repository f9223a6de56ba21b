#include "editor/ConstCamHelper.h"

#include <algorithm>
#include <cmath>

#include "app/UpdateTime.h"
#include "editor/EditorHost.h"

namespace {

const CVector kDirection0{0.445615f, -0.738966f, -0.496330f};
const CVector kUp0{0.488826f, 0.673669f, -0.554273f};
const CVector kStart0{-92.8705f, 198.06f, 159.637f};

// Quarter turns about the vertical axis through the world's origin.
CVector TurnY(const CVector& v, int quarters) {
    CVector r = v;
    for (int i = 0; i < (quarters & 3); ++i) r = CVector(r.z, r.y, -r.x);
    return r;
}

// Where the line of sight from p along d meets height 0 (p itself when it never does).
CVector GroundPoint(const CVector& p, const CVector& d) {
    if (std::fabs(d.y) < 1e-6f) return p;
    const float t = -p.y / d.y;
    return p + d * t;
}

}  // namespace

CVector CConstCamHelper::ViewDirection(int view) {
    return view == kTopView ? CVector(0.0f, -1.0f, 0.0f) : TurnY(kDirection0, view);
}

CVector CConstCamHelper::ViewUp(int view) {
    return view == kTopView ? CVector(1.0f, 0.0f, 0.0f) : TurnY(kUp0, view);
}

// The top view starts where the first view does, looking straight down from there.
CVector CConstCamHelper::ViewStart(int view) { return view == kTopView ? kStart0 : TurnY(kStart0, view); }

float CConstCamHelper::GetSpeedLimit() const {
    float m = m_large ? 3.0f : 1.0f;
    if (m_distanceLevel == 0) m *= 3.0f;
    return 20.0f * m;
}

CVector CConstCamHelper::ClampPosition(const CVector& position, const CVector& direction) const {
    CVector lo = m_min, hi = m_max;
    if (m_view != kTopView) {
        // The camera stands back from the point it looks at, which stays over the grid.
        const CVector back = direction.Normalised() * GetViewDistance();
        lo = lo - back;
        hi = hi - back;
    }
    CVector p = position;
    p.x = std::clamp(p.x, std::min(lo.x, hi.x), std::max(lo.x, hi.x));
    p.z = std::clamp(p.z, std::min(lo.z, hi.z), std::max(lo.z, hi.z));
    return p;
}

void CConstCamHelper::ApplyView(CEditorCamera& camera, const CVector& position, const CVector& direction,
                                const CVector& up) {
    const CVector ground = GroundPoint(position, direction);
    m_position = ground - direction.Normalised() * GetViewDistance();
    camera.MoveTo(kMoveSteps, m_position, direction, up);
}

void CConstCamHelper::Reset(CEditorCamera& camera) {
    m_hoverMs = 0;
    m_velocity = CVector(0.0f, 0.0f, 0.0f);
    // The view the player left: the same point of the grid looked at from the same distance
    // (on the first visit the first view's start). A view's start position would not do: the
    // view from above has the first view's, which looks down beside the grid. A grid smaller
    // than the one left keeps the point over it.
    const CVector direction = ViewDirection(m_view);
    CVector look = GroundPoint(m_position, direction);
    look.x = std::clamp(look.x, std::min(m_min.x, m_max.x), std::max(m_min.x, m_max.x));
    look.z = std::clamp(look.z, std::min(m_min.z, m_max.z), std::max(m_min.z, m_max.z));
    ApplyView(camera, look, direction, ViewUp(m_view));
}

void CConstCamHelper::NextView(CEditorCamera& camera) {
    const CVector position = camera.GetPosition();
    const CVector ground = GroundPoint(position, camera.GetDirection());
    const float distance = (position - ground).Length();
    m_view = (m_view + kViews - 1) % kViews;
    const CVector direction = ViewDirection(m_view);
    m_position = ClampPosition(ground - direction.Normalised() * distance, direction);
    camera.MoveTo(kMoveSteps, m_position, direction, ViewUp(m_view));
    m_velocity = CVector(0.0f, 0.0f, 0.0f);
}

void CConstCamHelper::ToggleDistance(CEditorCamera& camera) {
    m_distanceLevel = 1 - m_distanceLevel;
    ApplyView(camera, camera.GetPosition(), camera.GetDirection(), camera.GetUp());
}

void CConstCamHelper::Update(CEditorCamera& camera, uint32_t dtMs, float x, float y, bool edgeScrolling) {
    if (camera.IsMoving()) return;
    float px = 0.0f, pz = 0.0f;
    if (edgeScrolling) {
        if (x < kEdge)
            px = kEdge - x;
        else if (1.0f - x < kEdge)
            px = -(kEdge - (1.0f - x));
        if (y < kEdge)
            pz = kEdge - y;
        else if (1.0f - y < kEdge)
            pz = -(kEdge - (1.0f - y));
    }
    const float dt = float(dtMs);
    CVector push(0.0f, 0.0f, 0.0f);
    if (px != 0.0f || pz != 0.0f) {
        m_hoverMs += int32_t(dtMs);
        if (m_hoverMs > kHoverMs) {
            const CVector direction = camera.GetDirection();
            const CVector up = camera.GetUp();
            CVector right = direction.CrossProduct(up);
            right.NormaliseIfNonZero();
            const CVector forward = m_view == kTopView ? up : direction;
            push = (right * px + forward * pz) * (dt * GetViewDistance() / 675.0f);
        }
    } else {
        m_hoverMs = 0;
    }
    m_velocity = m_velocity + push - m_velocity * (kDamping * dt);
    m_velocity.y = 0.0f;
    const float limit = GetSpeedLimit();
    const float speed = m_velocity.Length();
    if (speed > limit) m_velocity = m_velocity * (limit / speed);
    // The velocity is a reference update's way: in each update the camera goes the share of it
    // that the update's time is (the push and the damping already go by time).
    m_position = ClampPosition(m_position + m_velocity * PerReferenceUpdate(dtMs), camera.GetDirection());
    camera.SetPosition(m_position);
}
