#include "race/Driver.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/UpdateTime.h"
#include "world/RaceHost.h"
#include "world/RouteNodeMan.h"

namespace {

int Wrap(int i, int count) {
    if (i < 0) return count - 1;
    if (i >= count) return 0;
    return i;
}

// The stunt states in which something else holds the car and ends the hold itself: the loop
// rides it round and puts it down, the pit sinks a car that stopped in it and puts it back before
// the pit (and lets it pass), the crazy effect bobs it for its time. Meanwhile the watchdog
// stands aside (up to CDriver::kLongestHoldMs): a car in the loop stands at its hub while its
// body rides round, and one sinking in a pit stands still for longer than the watchdog waits at a
// slow frame rate, which put it back first and skipped the pit's own put-back and its let-pass.
bool HeldWithItsOwnEnd(int stunt) {
    return stunt == CDrivenCar::STUNT_BOB || stunt == CDrivenCar::STUNT_LOOP ||
           stunt == CDrivenCar::STUNT_PIT;
}

}  // namespace

CDriver::CDriver(int character, int slot) : m_slot(slot), m_character(character) {}

CDriver::~CDriver() {
    if (m_car) m_car->ForgetDriver(this);
}

void CDriver::OnCarReset() {
    if (m_started && m_car) m_car->PostTaunt(IsPlayerCharacter() ? 21 : 24);
}

bool CDriver::GetRouteNodeWrapped(int i, SRouteNodeInfo& out) const {
    CRouteView& route = RouteView();
    const int count = route.GetNodeCount();
    if (count <= 0) return false;
    return route.GetNode(Wrap(i, count), out);
}

void CDriver::SetRouteNodeIndex(int i) {
    const int count = RouteView().GetNodeCount();
    if (count > 0) i = Wrap(i, count);
    m_progressNode = m_previousProgressNode = m_nodeHint = i;
}

bool CDriver::SetProgressNode(int i, bool wrap, bool keepPrevious) {
    const int count = RouteView().GetNodeCount();
    if (wrap && count > 0) i = Wrap(i, count);
    m_nodeHint = i;
    if (m_progressNode == i) return false;
    if (keepPrevious) m_previousProgressNode = m_progressNode;
    m_progressNode = i;
    return true;
}

void CDriver::UpdateNearestNode() {
    m_nearestValid = false;
    if (!m_car) return;
    CRouteView& route = RouteView();
    const CVector position = m_car->GetCarPosition();
    const int node = route.FindNearestNode(position, &m_nodeHint);
    const int count = route.GetNodeCount();
    if (node < 0 || count <= 0) return;
    m_nearestNode = Wrap(node, count);
    if (!route.GetNode(m_nearestNode, m_nearestRecord)) return;
    m_lateralOffset = route.LocateCar(position, m_nearestNode);
    m_nearestValid = true;
}

void CDriver::ResetCar(const char* reason) {
    m_resetReason = reason;
    // Put back, the car starts every watch afresh, whichever rule put it back.
    m_sameNodeMs = m_offRouteMs = m_airborneMs = m_onGroundMs = m_heldMs = 0;
    m_standing = false;
    if (m_car) m_car->Respawn(-1);
}

bool CDriver::StandsStill(int dtMs) {
    const CVector at = m_car->GetCarPosition();
    if (!m_standing || (at - m_standPlace).Length() >= kStandStillReach) {
        m_standing = true;
        m_standPlace = at;
        m_standMs = 0;
        return false;
    }
    m_standMs += dtMs;
    return m_standMs >= kStandStillMs;
}

bool CDriver::Update(int dtMs) {
    if (!m_started && !m_finished && m_car) m_car->PostTaunt(19);
    if (RaceHost().IsLapOfHonour() && m_car) m_car->PostTaunt(IsPlayerCharacter() ? 31 : 33);
    if (!m_started || m_finished) {
        m_standing = false;
        return true;
    }
    m_modeTimer = std::max(0, m_modeTimer - dtMs);
    CatchUpProgress();
    SkipNodeWhenOffRoute();
    if (!m_car) return true;
    if (!HeldWithItsOwnEnd(m_car->GetStuntState())) {
        m_heldMs = 0;
    } else if ((m_heldMs += dtMs) <= kLongestHoldMs) {
        m_standing = false;
        return true;
    }

    if (m_car->IsCarOnGround()) {
        m_onGroundMs += dtMs;
        if (m_onGroundMs > 100) m_airborneMs = 0;
    } else {
        m_airborneMs += dtMs;
        m_onGroundMs = 0;
        if (m_airborneMs > 5000) {
            ResetCar("InAirTooLong");
            return false;
        }
    }

    if (DrivesOnWhileRacing() && StandsStill(dtMs)) {
        ResetCar("CarStandingStill");
        return false;
    }

    const int offset = std::abs(m_lateralOffset);
    if (m_nearestNode == m_watchdogNode) {
        m_sameNodeMs += dtMs;
        if (m_sameNodeMs > 2000) {
            // Unsticking at a piece boundary: a car held at the last node of a segment that it
            // cannot pass into the next is put back.
            SRouteNodeInfo here, next;
            const bool stuck = m_nearestValid && GetRouteNodeWrapped(m_nearestNode, here) &&
                               GetRouteNodeWrapped(m_nearestNode + 1, next) && here.segment != next.segment &&
                               !RouteView().IsNodeReached(here.segment, next.segment);
            if (stuck) {
                ResetCar("CarStuckOnTrack");
                return false;
            }
        }
        if (offset < 6) return true;
        m_offRouteMs += dtMs;
        if (m_offRouteMs >= 3001) {
            ResetCar("CarAtSameNode");
            return false;
        }
        return true;
    }
    m_watchdogNode = m_nearestNode;
    m_sameNodeMs = 0;
    m_airborneMs = 0;
    if (offset < 13) {
        m_offRouteMs = 0;
        return true;
    }
    m_offRouteMs += dtMs;
    if (m_offRouteMs >= 2001) {
        ResetCar("CarOffRoad");
        return false;
    }
    return true;
}

void CDriver::CatchUpProgress() {
    if (m_progressNode == 0 || !m_nearestValid) return;
    CRouteView& route = RouteView();
    if (route.IsRouteBroken()) return;
    if (route.NodeDistance(m_nearestNode, m_progressNode) != 1) return;
    int nearest = m_nearestNode, progress = m_progressNode;
    const int count = route.GetNodeCount();
    if (std::abs(nearest - progress) > count / 2) {
        if (nearest < progress)
            nearest += count;
        else
            progress += count;
    }
    if (nearest > progress) SetRouteNodeIndex(m_nearestNode);
}

bool CDriver::ReachesProgressNode(float reach) const {
    // A car that went wide of its progress node, and is already along the stretch after it,
    // would otherwise circle the node for ever at full lock without coming within 15 of it (the
    // computer drivers did, and the lane assist with the throttle held): the node counts as
    // reached once the car's nearest node is the next one and it is near.
    const int next = Wrap(m_progressNode + 1, RouteView().GetNodeCount());
    const bool passedWide = m_nearestValid && m_nearestNode == next && reach < 30.0f;
    return reach < 15.0f || passedWide;
}

void CDriver::SkipNodeWhenOffRoute() {
    const bool near = std::abs(m_lateralOffset) < 16;
    if (near && !m_nearRoute) m_skipCount = 0;
    m_nearRoute = near;
    if (near || m_skipCount != 0 || m_progressNode == 0) return;
    SRouteNodeInfo node, next;
    if (!GetRouteNodeWrapped(m_progressNode, node) || !GetRouteNodeWrapped(m_progressNode + 1, next)) return;
    const auto plain = [](const SRouteNodeInfo& n) {
        return n.routeKind != CRouteNodeMan::kRouteSpecial && !n.routePiece;
    };
    if (plain(node) && plain(next)) {
        SetProgressNode(m_progressNode + 1, true, true);
        m_skipCount = 1;
    }
}

void CDriver::SetAim(int value, bool forced) {
    if (m_hold && !forced) return;
    m_aim = value;
}

void CDriver::SetAimTarget(int value, bool forced) {
    if (m_hold && !forced) return;
    m_aimTarget = value;
}

void CDriver::StepAimTowardTarget(int dtMs) {
    if (m_aim == m_aimTarget) {
        m_aimStepCarry = 0.0f;
        return;
    }
    // By whole units: a fixed 4 an update swung the aim over in a fifth of the time at 6 ms.
    m_aimStepCarry += float(kAimStep) * PerReferenceUpdate(uint32_t(std::max(dtMs, 0)));
    const int step = int(m_aimStepCarry);
    m_aimStepCarry -= float(step);
    m_aim = m_aim < m_aimTarget ? std::min(m_aim + step, m_aimTarget) : std::max(m_aim - step, m_aimTarget);
}

void CDriver::SetHold(bool on) {
    if (!on && m_hold) m_aim = m_aimTarget = 0;
    m_hold = on;
}

void CDriver::ClampAimToNode(bool alsoAim) {
    SRouteNodeInfo progress;
    if (!GetRouteNodeWrapped(m_progressNode, progress)) return;
    const int w = progress.halfWidth;
    if (progress.routePiece || (!alsoAim && std::abs(m_aim) > w)) {
        const int clamped = std::clamp(m_aim, -w, w);
        m_aimTarget = clamped;
        if (alsoAim) m_aim = clamped;
    }
    const auto cornerLimit = [this](const SRouteNodeInfo& n) {
        if (!n.corner) return;
        const int width = n.halfWidth;
        if (n.positiveSide)
            m_aimTarget = std::min(m_aimTarget, width - 3);
        else if (n.negativeSide)
            m_aimTarget = std::max(m_aimTarget, 3 - width);
    };
    cornerLimit(progress);
    if (m_nearestValid) cornerLimit(m_nearestRecord);
}

void CDriver::UpdateHold() {
    const int limit = m_hold ? 8 : 16;
    const bool inside = std::abs(m_lateralOffset) <= limit;
    SRouteNodeInfo progress;
    const bool progressFlagged = GetRouteNodeWrapped(m_progressNode, progress) && progress.routePiece;
    const bool nearestFlagged = m_nearestValid && m_nearestRecord.routePiece;
    if (inside || nearestFlagged || (!nearestFlagged && !progressFlagged)) {
        SetHold(false);
        return;
    }
    // Outside, off the flagged piece the progress node lies on.
    SetHold(true);
    if (m_nearestValid && progress.segment != m_nearestRecord.segment && m_progressNode != 0)
        SetRouteNodeIndex(m_nearestNode);
}

bool CDriver::AddWatchedCar(CDrivenCar* car) {
    if (!car || m_watchedCount >= kMaxWatchedCars) return false;
    for (int i = 0; i < m_watchedCount; ++i)
        if (m_watched[i] == car) return false;
    m_watched[m_watchedCount++] = car;
    return true;
}

bool CDriver::RemoveWatchedCar(CDrivenCar* car) {
    for (int i = 0; i < m_watchedCount; ++i) {
        if (m_watched[i] != car) continue;
        for (int j = i; j + 1 < m_watchedCount; ++j) m_watched[j] = m_watched[j + 1];
        m_watched[--m_watchedCount] = nullptr;
        return true;
    }
    return false;
}

bool CDriver::FillWatchedCars() {
    if (m_watchedCount == 0 && m_ownerSlots) {
        for (int i = 0; i < 8; ++i) {
            const CDriver* other = m_ownerSlots[i];
            // A driver whose car has gone has nothing to watch.
            if (other && other != this && other->m_car) AddWatchedCar(other->m_car);
        }
    }
    return m_watchedCount > 0;
}

void CDriver::MarkFinished(bool winner) {
    m_winner = winner;
    if (!m_finished) m_finished = true;
}

void CDriver::SetRacePosition(int position) {
    if (m_started && m_car && position != m_racePosition) {
        if (position < m_racePosition)
            m_car->PostTaunt(IsPlayerCharacter() ? 13 : 23);
        else
            m_car->PostTaunt(IsPlayerCharacter() ? 15 : 25);
    }
    m_racePosition = static_cast<uint8_t>(position);
}

void CDriver::ResetForRestart() {
    m_finished = m_winner = false;
    Stop();
    // Nothing of the race left behind counts on: the watchdog starts afresh, and the node last
    // reached (which the results count laps by and a respawn returns to) is the start's again.
    m_watchdogNode = -1;
    m_sameNodeMs = m_offRouteMs = m_airborneMs = m_onGroundMs = m_heldMs = 0;
    m_skipCount = 0;
    m_nearRoute = true;
    m_lastReachedNode = 0;
    m_modeTimer = 0;
    SetRouteNodeIndex(1);
    UpdateNearestNode();
    SetAim(m_lateralOffset, true);
    SetAimTarget(m_lateralOffset, true);
    ResetState();
}

int CDriver::GetRouteDistanceTo(const CDriver* targetDriver, const CVector& targetPosition,
                                bool skipSame) const {
    if (!m_nearestValid) return -1;
    CRouteView& route = RouteView();
    const int count = route.GetNodeCount();
    if (count <= 0) return -1;
    int target = -1;
    if (targetDriver && targetDriver->m_nearestValid) {
        target = targetDriver->m_nearestNode;
    } else {
        int hint = 0;
        target = route.FindNearestNode(targetPosition, &hint);
    }
    if (target < 0 || target >= count) return -1;
    if (target == m_nearestNode && skipSame) return -1;
    int distance = 0;
    // Backwards from the target to this driver's node, at most once round the route.
    for (int i = target, steps = 0; i != m_nearestNode && steps < count; ++steps) {
        SRouteNodeInfo node;
        if (route.GetNode(i, node)) distance += node.length;
        i = Wrap(i - 1, count);
    }
    return distance;
}
