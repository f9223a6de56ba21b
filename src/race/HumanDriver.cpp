#include "race/HumanDriver.h"

#include <algorithm>
#include <cmath>

#include "input/IOManager.h"
#include "race/SteerToward.h"
#include "world/RouteNodeMan.h"

const int CHumanDriver::kKeySets[3][12] = {
    {28, 0, 54, 0, 205, 0, 203, 0, 200, 0, 208, 0},
    {33, 0, 17, 0, 32, 0, 31, 0, 16, 0, 30, 0},
    {78, 0, 156, 0, 77, 0, 75, 0, 72, 0, 80, 0},
};

namespace {

// The key set in the device's mapping order: button 0, button 1, steer right, steer left,
// throttle, brake (the mapping keeps one code and one flag each, the left key in the place of
// the steering's second code).
CIODevice::Mapping KeyMapping(const int (&set)[12]) {
    CIODevice::Mapping m{};
    m[CIODevice::MAP_ACTION] = set[0];
    m[CIODevice::MAP_SECOND] = set[2];
    m[CIODevice::MAP_STEERING] = set[4];
    m[CIODevice::MAP_STEERING_INVERT] = set[5];
    m[CIODevice::MAP_STEERING2] = set[6];
    m[CIODevice::MAP_UNUSED] = set[7];
    m[CIODevice::MAP_THROTTLE] = set[8];
    m[CIODevice::MAP_THROTTLE_INVERT] = set[9];
    m[CIODevice::MAP_BRAKE] = set[10];
    m[CIODevice::MAP_BRAKE_INVERT] = set[11];
    return m;
}

}  // namespace

int CHumanDriver::DeviceIndexOf(int assignment) {
    if (assignment == 0) return 0;
    if (assignment >= 1 && assignment <= 3) return 1;
    if (assignment >= 4 && assignment <= 7) return assignment - 2;
    return -1;
}

CHumanDriver::CHumanDriver(int character, int slot, CIOManager* io, bool freeForm)
    : CDriver(character, slot) {
    m_kind = KIND_HUMAN;
    m_io = io;
    CIODevice* device = nullptr;
    if (m_io) {
        const int assignment = m_io->GetControllerAssignment(slot);
        const int index = DeviceIndexOf(assignment);
        if (index >= 0) device = m_io->OpenDevice(slot, index);
        if (device && assignment >= 1 && assignment <= 3)
            device->SetMapping(KeyMapping(kKeySets[assignment - 1]));
    }
    m_ready = device != nullptr;
    m_assist = !freeForm;
    SetProgressNode(0, false, true);
    m_previousProgressNode = m_progressNode;
    m_hold = true;
}

CHumanDriver::~CHumanDriver() {
    if (CIODevice* device = GetDevice()) device->StopRecordOrPlayback();
}

CIODevice* CHumanDriver::GetDevice() const { return m_io ? m_io->GetDevice(m_slot) : nullptr; }

void CHumanDriver::GetControls(SDriverControls& out) {
    out = SDriverControls{};
    if (CIODevice* device = GetDevice()) {
        const CControlState s = device->GetState();
        out.button0 = static_cast<uint8_t>(s.ActionButton() != 0);
        out.button1 = static_cast<uint8_t>(s.SecondButton() != 0);
        out.steering = s.iSteering;
        out.throttle = s.iThrottle;
        out.brake = s.iBrake;
    }
    if (m_started) return;
    // On the grid the buttons work but nothing moves the car; after the finish it brakes to a
    // halt.
    out.steering = 0;
    out.throttle = -127;
    out.brake = -127;
    if (m_finished) out.brake = m_car && m_car->IsCarMovingForward() ? 127 : -127;
}

void CHumanDriver::PlayJolt(int n) {
    if (CIODevice* device = GetDevice()) device->Vibrate(n);
}

void CHumanDriver::ApplyForceFeedback(int x, int y, int z, int w) {
    if (CIODevice* device = GetDevice()) device->PlayDirectionalForce(-x, -y, -z, w);
}

void CHumanDriver::SetRumble(int gain) {
    if (CIODevice* device = GetDevice()) device->SetConstantForce(gain);
}

bool CHumanDriver::Update(int dtMs) {
    CDriver::Update(dtMs);
    if (m_car && !m_loaded) {
        m_loaded = true;
        m_holdMs = 0;
        SetAim(m_lateralOffset, true);
        SetAimTarget(m_lateralOffset, true);
        SetProgressNode(1, true, true);
    }
    if (m_assist)
        AssistStep(dtMs);
    else
        FreeFormStep(dtMs);
    return true;
}

void CHumanDriver::ResetState() {
    // The set-up of the first update runs again where the car stands now; an open route's end
    // reached before the restart is counted down no more.
    m_hold = true;
    m_loaded = false;
    m_idleSteeringMs = 0;
    m_endCountdown = 0;
}

bool CHumanDriver::ReachNode() {
    CRouteView& route = RouteView();
    const int count = route.GetNodeCount();
    if (count <= 0) return false;
    m_lastReachedNode = std::clamp(m_progressNode, 0, count - 1);
    const int next = m_progressNode + 1;
    if (route.IsRouteBroken()) {
        // The end of an open route: progress stays on the last node and the countdown starts
        // (once); it never runs past the nodes there are.
        if (next >= count) {
            if (count > 1 && m_endCountdown == 0) m_endCountdown = 1600;
            return false;
        }
        SetProgressNode(next, false, true);
        return true;
    }
    SetProgressNode(next, true, true);
    return true;
}

void CHumanDriver::RunEndCountdown(int dtMs) {
    if (CIODevice* device = GetDevice()) device->SetSteering(0);
    if (!m_car || m_car->GetStuntState() != CDrivenCar::STUNT_NONE) return;
    m_endCountdown -= dtMs;
    // Run out at 0 as well: a countdown that lands on 0 exactly would otherwise start again
    // from 1600 and never put the car back.
    if (m_endCountdown <= 0) {
        m_car->Respawn(-1);
        m_endCountdown = 0;
    }
}

void CHumanDriver::FreeFormStep(int dtMs) {
    FillWatchedCars();
    if (!m_started) return;
    UpdateHold();
    if (!m_car) return;
    SRouteNodeInfo node;
    if (!GetRouteNodeWrapped(m_progressNode, node)) return;
    const float distance = (m_car->GetCarPosition() - node.centre).Length();
    if (distance < 15.0f) {
        ReachNode();
    } else if (RouteView().IsRouteBroken() && m_endCountdown > 0) {
        RunEndCountdown(dtMs);
    }
}

void CHumanDriver::AssistStep(int dtMs) {
    FillWatchedCars();
    if (!m_started) return;
    SDriverControls own;
    GetControls(own);
    const int s = own.steering;
    m_holdMs += dtMs;
    if (m_hold && (m_holdMs > 10000 || s != 0)) m_hold = false;  // aim and aim target kept

    // A small corner (a curve or a tight curve) taken fast keeps the car off its outside.
    SRouteNodeInfo progress;
    const bool haveProgress = GetRouteNodeWrapped(m_progressNode, progress);
    const SRouteNodeInfo* cornerNode = nullptr;
    if (haveProgress && CRouteNodeMan::IsSmallCurve(progress.piece))
        cornerNode = &progress;
    else if (m_nearestValid && CRouteNodeMan::IsSmallCurve(m_nearestRecord.piece))
        cornerNode = &m_nearestRecord;
    const float v = m_car ? m_car->GetCarVelocity().Length() : 0.0f;
    const bool fastCorner = cornerNode && v > 1.6f;
    const bool negative = fastCorner && cornerNode->negativeSide;
    const bool positive = fastCorner && cornerNode->positiveSide;
    if (fastCorner && ((negative && m_aimTarget > 0) || (!negative && positive && m_aimTarget < 0)))
        m_aimTarget = 0;
    if (s < 0) {
        if (!negative) m_aimTarget = -8;
        m_idleSteeringMs = 0;
    } else if (s > 0) {
        if (!positive) m_aimTarget = 8;
        m_idleSteeringMs = 0;
    }

    UpdateHold();
    if (!m_started) return;
    CRouteView& route = RouteView();
    const int count = route.GetNodeCount();
    if (count <= 0) return;
    if (m_progressNode >= count) {
        if (route.IsRouteBroken()) return;
        m_progressNode = 0;
    }
    if (s == 0) {
        m_idleSteeringMs += dtMs;
        if (m_idleSteeringMs > 500) m_aimTarget = 0;
    }
    StepAimTowardTarget(dtMs);
    ClampAimToNode(false);
    if (!m_car) return;

    // The aim point: the progress node's centre moved sideways by the aim, in the ground plane.
    SRouteNodeInfo node;
    if (!GetRouteNodeWrapped(m_progressNode, node)) return;
    const CVector position = m_car->GetCarPosition();
    const auto flat = [](CVector p) { return CVector(p.x, 0.0f, p.z); };
    if (ReachesProgressNode((flat(node.centre) - flat(position)).Length())) {
        const bool wasCounting = m_endCountdown > 0;
        if (ReachNode())
            GetRouteNodeWrapped(m_progressNode, node);
        else if (!wasCounting && m_endCountdown > 0)
            return;  // the countdown runs from the next update
    }
    if (route.IsRouteBroken() && m_endCountdown > 0) {
        RunEndCountdown(dtMs);
        return;
    }
    const CVector aimPoint(node.centre.x + node.side.x * float(m_aim), 0.0f,
                           node.centre.z + node.side.z * float(m_aim));

    int steering = 0;
    const CVector velocity = m_car->GetCarVelocity();
    // The lane assist steers as the computer drivers do; with no direction to steer for (a car
    // standing on end, or on its aim point) the wheel stays straight.
    if (!velocity.IsZero() && velocity.Length() > 0.05f)
        SteerToward(aimPoint - flat(position), flat(m_car->GetCarForward()), steering);
    if (!m_car->IsCarOnGround() && std::abs(m_lateralOffset) < 16) {
        SetAim(m_lateralOffset, false);
        SetAimTarget(m_lateralOffset, false);
    }
    if (CIODevice* device = GetDevice()) device->SetSteering(steering);
}
