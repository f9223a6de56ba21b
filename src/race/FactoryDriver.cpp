/*
 * Steers a truck from route node to route node with the throttle held down. Each update aims at a
 * point beside the progress node, and once that point is near, Drive picks the next node, reverses
 * if the way ends there, and sets the lane for the following stretch. Direction, progress node and
 * aim target carry over between updates, while the controls are rebuilt each time Drive runs.
 */
#include "race/FactoryDriver.h"

#include "race/SteerToward.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "world/RouteNodeMan.h"
#include "world/WorldObject.h"

namespace {

// Drops the height, so a slope or a truck in the air does not affect when a node counts as
// reached.
CVector Flat(const CVector& v) { return CVector(v.x, 0.0f, v.z); }

// Route kinds of the pieces the truck cannot drive through (stunt pieces): it turns back there.
bool IsTurnBackKind(int kind) { return kind == CRouteNodeMan::kRouteSpecial || kind == CRouteNodeMan::kRouteRamp; }

}  // namespace

CFactoryDriver::CFactoryDriver(int character, int slot) : CDriver(character, slot) {
    m_kind = KIND_JAM_TRUCK;
    m_ready = true;
    m_progressNode = 0;
    m_previousProgressNode = m_progressNode;
}

bool CFactoryDriver::Update(int dtMs) {
    // Checked before the removed test, so even a removed driver lets go of a destroyed truck.
    if (auto* object = dynamic_cast<CWorldObject*>(m_car); object && object->IsDestroyed()) {
        m_car->ForgetDriver(this);
        m_car = nullptr;
    }
    if (m_removed) return false;
    // Runs on the first update that has a car: the aim starts at the truck's present offset and
    // progress at the node nearest to it, not at node 0.
    if (m_car && !m_loaded) {
        m_loaded = true;
        SetAim(m_lateralOffset, true);
        SetAimTarget(m_lateralOffset, true);
        const int nearest = RouteView().FindNearestNode(m_car->GetCarPosition(), nullptr);
        if (nearest >= 0) SetProgressNode(nearest, true, true);
        m_previousProgressNode = m_progressNode;
    }
    if (!m_car) return false;
    Drive(dtMs);
    return true;
}

void CFactoryDriver::Drive(int dtMs) {
    if (m_finished) {
        m_output = SDriverControls{};
        m_output.brake = m_car->IsCarMovingForward() ? 127 : -127;
        return;
    }
    ClampAimToNode(true);
    StepAimTowardTarget(dtMs);
    m_output = SDriverControls{};
    // Set before the route is looked at, so the returns below leave a truck at full throttle with
    // its wheel straight.
    m_output.throttle = 127;

    CRouteView& route = RouteView();
    const int count = route.GetNodeCount();
    if (count <= 0) return;
    const bool open = route.IsRouteBroken();
    SRouteNodeInfo node;
    if (!GetRouteNodeWrapped(m_progressNode, node)) return;
    const CVector position = Flat(m_car->GetCarPosition());
    const CVector aimPoint = Flat(node.centre) + Flat(node.side) * float(m_aim);
    CVector d = aimPoint - position;
    if (d.Length() >= kReachDistance) {
        // A truck standing on end has no direction to steer for.
        SteerToward(d, Flat(m_car->GetCarForward()), m_output.steering);
        return;
    }
    // The node is reached.
    m_reached = true;
    m_lastReachedNode = m_progressNode;
    // From here next and sign describe the coming stretch, and TurnBack changes both together. On
    // an open route of 10 nodes, reaching node 9 gives next 10, which TurnBack makes 8 with sign
    // -1. The clamp matters on a route of one node, where next goes from 1 to -1 and has to return
    // to 0.
    int sign = m_direction == kAlong ? 1 : -1;
    int next = m_progressNode + sign;
    if (open && (next < 0 || next >= count)) TurnBack(next, sign);
    SetProgressNode(open ? std::clamp(next, 0, count - 1) : next, !open, true);
    if (GetRouteNodeWrapped(m_progressNode, node) && IsTurnBackKind(node.routeKind)) {
        next = m_progressNode;
        TurnBack(next, sign);
        // An open route has no way across its gap: the truck stays on the nodes it has.
        SetProgressNode(open ? std::clamp(next, 0, count - 1) : next, !open, true);
    }
    // Uses the sign left after any turn: a half width of 12 gives a target of 12 going along the
    // route and -12 coming back.
    if (GetRouteNodeWrapped(m_progressNode, node)) SetAimTarget(int(node.halfWidth) * sign, false);
}

void CFactoryDriver::TurnBack(int& next, int& sign) {
    m_direction = m_direction == kAlong ? kAgainst : kAlong;
    // The direction is already flipped here. Next stood one node ahead of the truck, so two steps
    // bring it to the node behind: from node 5 with 6 ahead, it becomes 4.
    next += m_direction == kAlong ? 2 : -2;
    sign = -sign;
}
