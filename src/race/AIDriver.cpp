/*
 * Drives a computer-controlled car: each frame it picks a behaviour by priority, turns it into an
 * aim offset across the road and a throttle, and steers for the next route node. Update loads the
 * personality and the cornering table once there is a car, then calls Steer, where SelectBehaviour
 * and its handlers write m_pending and the aim target. BrakeForCorner, AvoidSplats and
 * KeepToTheLoopsEntry run after that and may override it, so the later step wins. Steer copies
 * m_pending to m_output, which GetControls hands out. Corner speeds learned on the way can be
 * written back by the destructor.
 */
#include "race/AIDriver.h"

#include "race/SteerToward.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "base/GameRandom.h"
#include "world/PickupType.h"
#include "world/RouteNodeMan.h"

namespace {

// Being the largest int, it fails the "closer than 40" tests in BrakeForCorner without a special
// case, and counts as a long clear stretch when UsePickup decides about a boost.
constexpr int kNoCorner = INT_MAX;

CVector Flat(const CVector& v) { return CVector(v.x, 0.0f, v.z); }

// The second modulo brings negative indices into range: with a count of 12, -1 becomes 11 and 12
// becomes 0. An empty route gives 0 instead of dividing by zero.
int WrapIndex(int i, int count) { return count > 0 ? ((i % count) + count) % count : 0; }

// Indexed by the state's value, as is kPriorities below; a new state has to go into both tables at
// the same position, and into the 0 to 16 range checks of StateName and StatePriority.
const char* const kStateNames[17] = {"Nothing",
                                     "RacingLine",
                                     "CarInFront",
                                     "CarInFrontSlowDown",
                                     "CarInFrontOvertaking",
                                     "CarInFrontRamIntoIt",
                                     "CarBehind",
                                     "CarBehindIgnore",
                                     "CarBehindBlockIt",
                                     "OncomingStuntTrack",
                                     "CarAdjacent",
                                     "CarAdjacentIgnore",
                                     "CarAdjacentRamIt",
                                     "OncomingPickup",
                                     "OncomingPickupIgnore",
                                     "OncomingPickupGoForIt",
                                     "CrazyMode"};
// SelectBehaviour replaces a state only by one of strictly higher priority. Variants of one
// situation share a number, so finding CarInFront again (6) does not throw a driver out of
// CarInFrontOvertaking (6).
constexpr int kPriorities[17] = {1, 1, 6, 6, 6, 6, 4, 4, 4, 5, 3, 3, 3, 2, 2, 2, 5};
const char* const kModeNames[3] = {"Normal", "-Safe-", "Unsafe"};

}  // namespace

// Classes 0 and 1 are for a curve with no curve next to it; the classes from 2 up come from
// CornerClassOfPair. -1 means that the piece is not a curve.
int CornerClassOfPiece(int piece) {
    if (CRouteNodeMan::IsSmallCurve(piece)) return 0;
    if (CRouteNodeMan::IsBigCurve(piece)) return 1;
    return -1;
}

// The sizes count in driving order: small then big gives 7 or 9, big then small 6 or 8. Within
// each combination the two directions pick one of two classes. If either piece is no curve the
// result is -1, which BrakeForCorner takes as "do not brake".
int CornerClassOfPair(int pieceA, int directionA, int pieceB, int directionB) {
    int a = std::max(directionA, directionB), b = std::min(directionA, directionB);
    if (a - b > 2) b += 4;
    const bool same = a - b == 1;
    if (CRouteNodeMan::IsSmallCurve(pieceA)) {
        if (CRouteNodeMan::IsSmallCurve(pieceB)) return same ? 2 : 3;
        if (CRouteNodeMan::IsBigCurve(pieceB)) return same ? 7 : 9;
    } else if (CRouteNodeMan::IsBigCurve(pieceA)) {
        if (CRouteNodeMan::IsSmallCurve(pieceB)) return same ? 6 : 8;
        if (CRouteNodeMan::IsBigCurve(pieceB)) return same ? 4 : 5;
    }
    return -1;
}

const char* CAIDriver::StateName(int state) {
    return state >= 0 && state <= 16 ? kStateNames[state] : "Unknown";
}

// An unknown state gets -1, below every entry in the table, so any known state can replace it and
// it can replace none.
int CAIDriver::StatePriority(int state) { return state >= 0 && state <= 16 ? kPriorities[state] : -1; }

CAIDriver::CAIDriver(int character, int slot) : CDriver(character, slot) {
    m_kind = KIND_COMPUTER;
    m_ready = true;
    SetProgressNode(0, false, true);
    // RacingLineHandler acts on a difference between these two, so they start out equal.
    m_previousProgressNode = m_progressNode;
}

CAIDriver::~CAIDriver() {
    if (AIDriverHost().IsLoadText() || m_learning) SaveCorneringData();
}

// ---- files ------------------------------------------------------------------------------------

bool CAIDriver::LoadPersonality(int carId, bool fromTextOnly) {
    // Tries the packed asset first unless text is asked for, and falls back to the text file when
    // the asset is missing or empty. The asset number follows from the car: 60000 gives 63 and
    // 60012 gives 75.
    CAIDriverHost& host = AIDriverHost();
    // Only the thirteen cars have a personality: any other id would name an unrelated asset.
    if (carId < 60000 || carId > 60012) return false;
    if (!fromTextOnly && !host.IsLoadText()) {
        std::vector<uint8_t> bytes;
        if (host.LoadAsset(carId - 59937, bytes) && !bytes.empty()) {
            m_personality.CopyFrom(bytes.data(), bytes.size());
            return true;
        }
    }
    const std::string path = PersonalityTextPath(host.GetResourcePath(), carId);
    // The ".bin" is written whether or not the text could be read: without one it holds the
    // block as it stands (the defaults), but the load still counts as failed.
    const bool read = ReadPersonalityFile(path, m_personality);
    const bool written = WritePersonalityBin(PersonalityBinPath(path), m_personality);
    return read && written;
}

// Each pass loads into m_personality, so afterwards it no longer holds this driver's own block.
// FirstFrameLoad therefore loads the driver's car after this call, not before it.
bool CAIDriver::ConvertAllPersonalities() {
    if (!AIDriverHost().IsLoadText()) return false;
    for (int id = 60000; id <= 60012; ++id) LoadPersonality(id, true);
    return true;
}

bool CAIDriver::InitCorneringData(int count, float defaultSpeed) {
    // Without entries the table gets a flat 3.0, and the count of 0 makes LoadCorneringData and
    // SaveCorneringData refuse later on.
    if (count < 1) {
        m_cornering.count = 0;
        m_cornering.Reset(3.0f);
        return false;
    }
    m_cornering.count = count;
    return LoadCorneringData(defaultSpeed);
}

bool CAIDriver::LoadCorneringData(float defaultSpeed) {
    if (m_cornering.count < 1) return false;
    // The reset comes before any reading, so if neither the text nor the asset can be had the
    // table holds the default speed in place of old values. That case still returns true.
    m_cornering.Reset(defaultSpeed);
    CAIDriverHost& host = AIDriverHost();
    const int theme = host.GetWorldTheme();
    if (theme < 0 || theme > 4) return false;
    // A learning run carries on from what the last one saved.
    if ((host.IsLoadText() || m_learning) &&
        ReadCorneringText(CorneringDatPath(host.GetResourcePath(), theme), m_cornering))
        return true;
    std::vector<uint8_t> bytes;
    if (host.LoadAsset(CorneringAssetId(theme), bytes))
        m_cornering.CopySpeedsFrom(bytes.data(), bytes.size());
    return true;
}

bool CAIDriver::SaveCorneringData() {
    CAIDriverHost& host = AIDriverHost();
    // On a lap of honour the car runs with altered parameters, so nothing from it goes to the
    // files.
    if (host.IsLapOfHonour() || m_cornering.count < 1) return false;
    const int theme = host.GetWorldTheme();
    if (theme < 0 || theme > 4) return false;
    return SaveCorneringFiles(CorneringDatPath(host.GetResourcePath(), theme), m_cornering);
}

// Finds the curve node nearest to the position, then looks at the segments before and after its
// own. A neighbouring curve makes the corner a pair; with none it is classed by its own piece.
// Returns -1 if no curve is found or its segment is not a curve.
int CAIDriver::GetCornerClass(const CVector& position, bool ignoreHint) {
    CRouteView& route = RouteView();
    CAIDriverHost& host = AIDriverHost();
    // The corner ahead may lie anywhere on the route: without the hint the whole route is searched.
    const int node = route.FindNearestCurveNode(position, ignoreHint ? nullptr : &m_nodeHint);
    SRouteNodeInfo info;
    if (node < 0 || !route.GetNode(node, info)) return -1;
    const int segments = host.GetSegmentCount();
    SAISegment s, p, n;
    if (segments <= 0 || !host.GetSegment(info.segment, s) || s.routeKind != CRouteNodeMan::kRouteCurve)
        return -1;
    // Wrapping makes the last segment the predecessor of segment 0, so a pair that spans the start
    // of the route is still recognised.
    const bool havePrev = host.GetSegment(WrapIndex(info.segment - 1, segments), p) &&
                          p.routeKind == CRouteNodeMan::kRouteCurve;
    const bool haveNext = host.GetSegment(WrapIndex(info.segment + 1, segments), n) &&
                          n.routeKind == CRouteNodeMan::kRouteCurve;
    // In a run of three curves the middle one could pair either way. The position decides: farther
    // from the end of the previous curve than from the start of the next one means pairing with
    // the next. On a tie, or if either node cannot be read, the previous one is taken.
    if (havePrev && haveNext) {
        SRouteNodeInfo pLast, nFirst;
        const bool known = route.GetNode(p.lastNode, pLast) && route.GetNode(n.firstNode, nFirst);
        if (known && (position - pLast.centre).Length() > (position - nFirst.centre).Length())
            return CornerClassOfPair(s.piece, s.direction, n.piece, n.direction);
        return CornerClassOfPair(p.piece, p.direction, s.piece, s.direction);
    }
    if (havePrev) return CornerClassOfPair(p.piece, p.direction, s.piece, s.direction);
    if (haveNext) return CornerClassOfPair(s.piece, s.direction, n.piece, n.direction);
    return CornerClassOfPiece(s.piece);
}

// Adds up node lengths from the nearest node to the first corner or chicane. The sum starts at -1,
// so standing on a corner already returns -1, while a corner two nodes on with lengths of 8 each
// returns -1 + 8 + 8 = 15. Callers must expect both the negative value and kNoCorner, and a class
// of -1 even when a distance comes back.
int CAIDriver::GetDistanceToCorner(int& outClass) {
    outClass = -1;
    CRouteView& route = RouteView();
    const int count = route.GetNodeCount();
    if (!m_nearestValid || count <= 0) return kNoCorner;
    int distance = -1;
    int i = m_nearestNode;
    SRouteNodeInfo node;
    // Once round the route at most: a route without corners has no corner ahead.
    for (int steps = 0; steps <= count; ++steps) {
        if (!route.GetNode(i, node)) return kNoCorner;
        if (node.corner || node.piece == CRouteNodeMan::kRoutePieceChicane) {
            // A chicane has no curve segments to look up, so it is given class 2, the one for a
            // pair of small curves. LearnCornering uses the same rule, which keeps learning and
            // braking on the same table entry.
            outClass =
                node.piece == CRouteNodeMan::kRoutePieceChicane ? 2 : GetCornerClass(node.centre, true);
            return distance;
        }
        i = WrapIndex(i + 1, count);
        SRouteNodeInfo next;
        if (route.GetNode(i, next)) distance += next.length;
    }
    return kNoCorner;
}

// ---- the frame --------------------------------------------------------------------------------

void CAIDriver::FirstFrameLoad() {
    // Runs once, from the first Update that has a car. The order matters: the top speed and the
    // learning flag are needed by InitCorneringData, and the personality by the throttle.
    CAIDriverHost& host = AIDriverHost();
    m_loaded = true;
    m_defaultCornerSpeed = host.GetTopSpeed(m_car);
    m_learning = host.IsLearning();
    ConvertAllPersonalities();
    const int carId = host.GetCarAssetId(m_car);
    LoadPersonality(carId, false);
    // Maps a speed percentage onto the throttle range of -127 to 127: 100 gives 127, 80 gives 203
    // - 127 = 76, and 50 gives 0. The division is an integer one and drops the fraction.
    m_topThrottle = m_personality.speed * 254 / 100 - 127;
    m_baseThrottle = GetFullThrottle();
    InitCorneringData(carId, m_defaultCornerSpeed);
    SetAim(m_lateralOffset, true);
    SetAimTarget(m_lateralOffset, true);
    // Comes after the throttle and the cornering table are set up, so those still follow the
    // loaded personality; only what is read from m_personality later on sees the default block.
    if (host.IsLapOfHonour()) {
        static const float kFactors[7] = {1.0f, 1.3f, 1.1f, 1.0f, 2.0f, 1.0f, 1000.0f};
        host.StartParamsEffect(m_car, kFactors, 10000000);
        m_personality = SAIPersonality{};
        m_lapOfHonour = true;
    }
    SetProgressNode(1, false, true);
}

bool CAIDriver::Update(int dtMs) {
    // When the base update returns false the driver starts afresh on the racing line, with aim and
    // target both at 0, so that no old lane is steered for.
    if (!CDriver::Update(dtMs)) {
        // Put back on the track inside a corner: it went in too fast.
        if (m_inCorner) m_skidLatch = true;
        m_state = RacingLine;
        SetAim(0, true);
        SetAimTarget(0, true);
    }
    // Must precede Steer, which already relies on the personality and the table.
    if (m_car && !m_loaded) FirstFrameLoad();
    Steer(dtMs);
    CAIDriverHost& host = AIDriverHost();
    if (host.IsDebugInfo()) {
        char line[160];
        std::snprintf(line, sizeof line, "AICAR:%s: Mode:%s CrazyMod:%f CrazyValue:%d", StateName(m_state),
                      kModeNames[m_drivingMode], double(m_crazyFactor),
                      int(m_personality.craziness * m_crazyFactor));
        host.AddDebugText(11 + m_slot, line);
    }
    // The timer keeps falling while a condition is unmet, so an overdue taunt is posted in the
    // first frame in which all of them hold. Then it waits 50 seconds.
    m_tauntMs -= dtMs;
    if (m_tauntMs < 0 && m_started && !IsPlayerCharacter() && m_car) {
        m_car->PostTaunt(26);
        m_tauntMs = 50000;
    }
    return true;
}

// Until the finish the brake is handed out as -127 whatever Steer left in m_output, so slowing for
// a corner reaches the caller through the throttle. After the finish the default controls go out,
// with the brake at 127 only while the car still moves forward.
void CAIDriver::GetControls(SDriverControls& out) {
    m_output.brake = -127;
    if (m_finished) {
        m_output = SDriverControls{};
        m_output.brake = m_car && m_car->IsCarMovingForward() ? 127 : -127;
    }
    out = m_output;
}

void CAIDriver::ResetState() {
    m_state = Nothing;
    m_endedKept = false;
    m_crazyState = kCrazyOff;
    m_crazyMs = 0;
    m_crazyCountdown = 4;
    SetDrivingMode(kModeNormal);
}

// m_targetCar is a plain pointer that UsePickup follows without asking whether the car still
// exists, so it has to be cleared here when that car goes away.
void CAIDriver::ForgetCar(CDrivenCar* car) {
    CDriver::ForgetCar(car);
    if (m_targetCar == car) m_targetCar = nullptr;
}

// The mode indexes all five tables unchecked, so it must be 0, 1 or 2. A crazy factor of 0 in the
// first two modes makes the draw in CheckCrazy impossible to win, which leaves mode 2 as the only
// one in which a crazy spell can start.
void CAIDriver::SetDrivingMode(int mode) {
    static const int kSpeed[3] = {100, 120, 70};
    static const float kCrazy[3] = {0.0f, 0.0f, 1.0f};
    static const float kPickup[3] = {1.0f, 1.5f, 0.5f};
    static const float kVariation[3] = {1.0f, 0.4f, 1.7f};
    static const int kOffset[3] = {0, 15, 0};
    m_drivingMode = mode;
    m_speedFactor = kSpeed[mode];
    m_crazyFactor = kCrazy[mode];
    m_pickupFactor = kPickup[mode];
    m_variationFactor = kVariation[mode];
    m_variationOffset = kOffset[mode];
}

// Searches the eight owner slots for the driver whose car this is. Null is an ordinary answer, for
// a null car, before the slots are set or for a car without a driver, and callers check for it.
const CDriver* CAIDriver::DriverOf(const CDrivenCar* car) const {
    if (!car || !m_ownerSlots) return nullptr;
    for (int i = 0; i < 8; ++i)
        if (m_ownerSlots[i] && m_ownerSlots[i]->GetCar() == car) return m_ownerSlots[i];
    return nullptr;
}

// Compares this driver with the best placed human among the watched cars. Within 3 progress nodes
// of that human, or with no human watched, the mode is normal; farther apart, the race positions
// decide which of the other two applies. Steer calls this after SelectBehaviour, so a behaviour
// choice uses the factors of the frame before.
void CAIDriver::ChooseDrivingMode() {
    const CDriver* human = nullptr;
    for (int i = 0; i < m_watchedCount; ++i) {
        const CDriver* d = DriverOf(m_watched[i]);
        if (d && d->GetKind() == KIND_HUMAN && (!human || d->GetRacePosition() < human->GetRacePosition()))
            human = d;
    }
    int mode = kModeNormal;
    if (human && std::abs(human->GetProgressNode() - m_progressNode) > 3)
        mode = human->GetRacePosition() < m_racePosition ? kModeSafe : kModeUnsafe;
    SetDrivingMode(mode);
    if (mode != kModeNormal) StartModeTimer();
}

// The order of the calls sets who has the last word: behaviour first, then corner braking on the
// throttle, then splats and loops on the aim target, and only then is the aim moved towards that
// target.
void CAIDriver::Steer(int dtMs) {
    if (m_finished) {
        m_output = SDriverControls{};
        m_output.brake = m_car && m_car->IsCarMovingForward() ? 127 : -127;
        return;
    }
    UpdateHold();
    SelectBehaviour(dtMs);
    ChooseDrivingMode();
    if (AIDriverHost().GetHeldPickupType(m_car) != kPickupSpin) BrakeForCorner();
    LearnCornering();
    AvoidSplats();
    KeepToTheLoopsEntry();
    StepAimTowardTarget(dtMs);
    ClampAimToNode(true);
    // Cleared before the early return, so a driver that has not started or has no car puts out
    // default controls and not those of the last frame.
    m_output = SDriverControls{};
    if (!m_started || !m_car) return;
    CutThrottleWhenLost();
    m_output = m_pending;
    // The buttons are cleared after the copy, so one press from UsePickup lasts a single frame.
    // Throttle and brake stay in m_pending, and a state whose handler sets neither carries on with
    // the last values.
    m_pending.button0 = m_pending.button1 = 0;

    CRouteView& route = RouteView();
    const int count = route.GetNodeCount();
    if (count <= 0) return;
    const bool open = route.IsRouteBroken();
    if (m_progressNode < 0 || m_progressNode >= count) {
        // An open route ends at its last node; a closed one comes round to its start.
        if (open) {
            SetProgressNode(count - 1, false, true);
            return;
        }
        SetProgressNode(0, true, true);
    }
    SRouteNodeInfo node;
    if (!route.GetNode(m_progressNode, node)) return;
    const CVector position = Flat(m_car->GetCarPosition());
    const CVector centre = Flat(node.centre);
    const float reach = (centre - position).Length();
    // On reaching the node the steering waits for the next frame, which then works with the new
    // progress node.
    if (ReachesProgressNode(reach)) {
        m_lastReachedNode = m_progressNode;
        SetProgressNode(m_progressNode + 1, !open, true);
        return;
    }
    // The aim is an offset along the node's side vector: with the centre at (50, 0, 20), a side of
    // (1, 0, 0) and an aim of -8, the car heads for (42, 0, 20).
    const CVector aimPoint = centre + Flat(node.side) * float(m_aim);
    CVector d = aimPoint - position;
    // A car standing on end, or on its aim point, has no direction to steer for.
    SteerToward(d, Flat(m_car->GetCarForward()), m_output.steering);
    // In the air the aim is moved to where the car is, so that it does not land steering hard for
    // another lane. This comes after the steering and so counts from the next frame.
    if (!m_car->IsCarOnGround() && std::abs(m_lateralOffset) < 16) {
        SetAim(m_lateralOffset, false);
        SetAimTarget(m_lateralOffset, false);
    }
    if (m_state == CrazyMode) CrazySteering(dtMs);
}

void CAIDriver::BrakeForCorner() {
    m_pending.brake = -127;
    m_status.clear();
    if (!m_car || !m_car->IsCarOnGround()) return;
    const float speed = m_car->GetCarVelocity().Length();
    // While held, the car only has its throttle taken back, and only above a speed of 1.6; corners
    // are not looked at.
    if (m_hold) {
        if (speed > 1.6f) {
            m_pending.brake = -127;
            m_pending.throttle = -63;
        }
        return;
    }
    int cls = -1;
    const int distance = GetDistanceToCorner(cls);
    if (distance < 40) {
        m_approach = true;
        // The variation is drawn once per approach. A fresh draw in each frame would make the
        // target speed jump about while the car slows. The latch opens again once no corner is
        // closer than 40, so corners that follow closely share one draw.
        if (!m_cornerLatch) {
            m_cornerLatch = true;
            m_brakingVariation = GameRandInt(m_personality.cutsCorners);
            // While the mode timer runs the draw is scaled by the mode: a draw of 10 becomes
            // int(10 * 0.4) + 15 = 19 in mode 1 and 17 in mode 2. More variation means a higher
            // target speed and so later slowing.
            if (GetModeTimer() > 0)
                m_brakingVariation = int(float(m_brakingVariation) * m_variationFactor) + m_variationOffset;
        }
    } else if (m_cornerLatch) {
        m_cornerLatch = m_approach = false;
        m_brakingVariation = 0;
    }
    // A corner without a class has no speed in the table: no braking for it.
    if (cls < 0 || cls >= kCornerClasses || distance >= 40) return;
    // With braking at 90 and a variation of 5, a table speed of 2.0 gives a target of 1.9. At 2.2
    // the car is 15 percent over, which counts as slowing; at 2.4 it is 26 percent over, which
    // counts as braking.
    const int16_t percent = static_cast<int16_t>(m_personality.braking + m_brakingVariation);
    const float target = float(percent) * m_cornering.target[cls] / 100.0f;
    if (!(speed > target)) return;
    m_pending.throttle = -127;
    // A target of 0 or less leaves nothing to compare against: brake fully.
    const int excess = target > 0.0f ? int(std::min((speed - target) / target * 100.0f, 1e6f)) : INT_MAX;
    if (excess < 21) {
        m_status = "Slowing";
        m_pending.brake = -127;
    } else {
        m_status = "Braking";
        m_pending.brake = 127;
    }
}

// Follows the car from the first corner node to the first node that is no corner, and hands the
// result to the table once, on leaving. Corners with no other node between them count as one
// passage, under the class found on entry.
void CAIDriver::LearnCornering() {
    if (!m_learning || m_lapOfHonour || !m_car || !m_started || !m_nearestValid) return;
    CAIDriverHost& host = AIDriverHost();
    const SRouteNodeInfo& here = m_nearestRecord;
    const bool inCorner = here.corner || here.piece == CRouteNodeMan::kRoutePieceChicane;
    if (inCorner && !m_inCorner) {
        // Entering: the class the braking used for this corner, the speed it let the car in at.
        m_inCorner = true;
        // Cleared on entry, since Update may have set the latch for the previous corner.
        m_skidLatch = false;
        m_passageClass =
            here.piece == CRouteNodeMan::kRoutePieceChicane ? 2 : GetCornerClass(here.centre, true);
        m_passageSpeed = m_car->GetCarVelocity().Length();
        // A duel, a pickup chase or a crazy spell says nothing about the corner.
        m_passageCounts = m_state == RacingLine && m_car->IsCarOnGround();
    }
    if (!m_inCorner) return;
    if (inCorner) {
        // Sliding, or being beyond half the road's width from the centre, marks the whole passage
        // as too fast, even if the car recovers before the exit.
        if (host.IsSkidding(m_car) || std::abs(m_lateralOffset) > int(here.halfWidth)) m_skidLatch = true;
        if (m_state != RacingLine) m_passageCounts = false;
        return;
    }
    m_inCorner = false;
    if (m_passageCounts) m_cornering.Learn(m_passageClass, m_passageSpeed, m_skidLatch, m_defaultCornerSpeed);
}

// Takes the throttle off when the car is more than 16 from the route's line or the progress node
// lies more than 90 degrees off its heading. Only a positive throttle is changed, so slowing goes
// on. It writes m_pending and must therefore run before Steer copies that to m_output.
void CAIDriver::CutThrottleWhenLost() {
    const bool far = std::abs(m_lateralOffset) > 16;
    SRouteNodeInfo node;
    bool away = false;
    if (m_car && GetRouteNodeWrapped(m_progressNode, node)) {
        CVector d = Flat(node.centre - m_car->GetCarPosition());
        CVector f = Flat(m_car->GetCarForward());
        // The clamp is needed because rounding can push the dot product of two unit vectors just
        // past 1, where acos returns NaN. If either vector is zero the angle is left out of the
        // decision.
        if (d.NormaliseIfNonZero() && f.NormaliseIfNonZero())
            away = std::acos(std::clamp(d.Dot(f), -1.0f, 1.0f)) > 1.5707964f;
    }
    if ((far || away) && m_pending.throttle > 0) m_pending.throttle = 0;
}

// Looks for a splat near the progress node and the two after it, and moves the aim target to pass
// it. If one of the three nodes cannot be read, the target stays as it is.
void CAIDriver::AvoidSplats() {
    SRouteNodeInfo nodes[3];
    CVector points[3];
    for (int i = 0; i < 3; ++i) {
        if (!GetRouteNodeWrapped(m_progressNode + i, nodes[i])) return;
        points[i] = nodes[i].centre;
    }
    CVector splat;
    if (!AIDriverHost().FindSplat(points, 3, splat)) return;
    // Where the splat lies across the road is measured where it lies, along the side of the node
    // nearest it: the frame the aim is set in. The route line between two nodes of a curve runs
    // inside the road's bend, and where the route crosses itself its nearest stretch may be the
    // other pass's: an offset from either is not the splat's place on this stretch of road.
    const SRouteNodeInfo* by = &nodes[0];
    for (const SRouteNodeInfo& n : nodes)
        if (Flat(splat - n.centre).Length() < Flat(splat - by->centre).Length()) by = &n;
    const int s = int(std::lround(Flat(splat - by->centre).Dot(Flat(by->side))));
    // The road there and at the progress node, where the aim takes effect.
    const int w = std::min(by->halfWidth, nodes[0].halfWidth);
    // Past it on either side by its reach: one that lies beside the road leaves every lane clear.
    const int positive = s + kSplatClearance, negative = s - kSplatClearance;
    if (negative >= w || positive <= -w) return;
    // The side with room to pass clear of it within the road, the nearer one to the car when both
    // have; with room on neither, the road's edge on the side with more (the car's side when the
    // splat lies on the middle). Sent to the far edge whatever the room, 20 past the splat, cars
    // ran along the road's edge or past it.
    const bool positiveFits = positive <= w, negativeFits = negative >= -w;
    bool toPositive;
    if (positiveFits && negativeFits) {
        const int byPositive = std::abs(positive - m_lateralOffset),
                  byNegative = std::abs(negative - m_lateralOffset);
        toPositive = byPositive < byNegative || (byPositive == byNegative && m_lateralOffset > 0);
    } else if (positiveFits || negativeFits) {
        toPositive = positiveFits;
    } else {
        toPositive = s < 0 || (s == 0 && m_lateralOffset > 0);
    }
    SetAimTarget(std::clamp(toPositive ? positive : negative, -w, w), false);
}

// ---- behaviour --------------------------------------------------------------------------------

void CAIDriver::SelectBehaviour(int dtMs) {
    // Before the state's end is judged: a driver going for a pickup keeps its mind on it by a
    // draw once a reference update. Drawn in every update, it gave up on it four times as often
    // a second at 8 ms.
    m_chances = m_chanceClock.Advance(uint32_t(std::max(0, dtMs)));
    if (m_lapOfHonour) {
        m_state = RacingLine;
        if (IsStuntPieceAhead())
            StuntApproachHandler();
        else
            RacingLineHandler();
        return;
    }
    // Without cars to watch there is no scan, so stunt pieces and pickups are not looked for
    // either.
    if (!FillWatchedCars()) {
        m_state = RacingLine;
        RacingLineHandler();
        return;
    }
    // StateDone has to run before Scan: both go through the same find methods, which set
    // m_targetCar and the throttle, so the scan's findings are the ones that remain.
    const bool done = StateDone(dtMs);
    const int ended = done ? m_state : -1;
    const int candidate = Scan(dtMs);
    // Only a strictly more important finding replaces the state, ended or not. An ended state
    // that the scan found nothing better for is kept for this frame; the next frame without a
    // scan puts the racing line in its place. (The scan's block decision may already have set
    // the state itself: the comparison is with the state as it stands now.) When frames are as
    // long as the driver's Reflex every frame scans: an ended state then outlives one scan at
    // most, or it would hold the driver for good, steering by nothing.
    if (candidate != 0) {
        // Say CarInFront (6) has ended and the scan finds a pickup (2). The state is kept for this
        // frame and m_endedKept is set; in the next frame it becomes RacingLine, unless a scan
        // brings something above 6 or the state holds again.
        if (StatePriority(candidate) > StatePriority(m_state))
            m_state = candidate;
        else if (done && m_endedKept && m_state == ended)
            m_state = RacingLine;
    } else if (done) {
        m_state = RacingLine;
    }
    m_endedKept = done && m_state == ended;
    UsePickup();
    RunHandler(dtMs);
}

// Asks whether the reason for the state is gone. The car-in-front test passes true for
// includeSameNode where Scan passes false. States without a test of their own, RacingLine among
// them, count as done at once, so they last only as long as nothing better turns up.
bool CAIDriver::StateDone(int dtMs) {
    switch (m_state) {
    case CarInFront:
    case CarInFrontSlowDown:
    case CarInFrontOvertaking:
    case CarInFrontRamIntoIt: return FindCarInFront(dtMs, true, false, nullptr) == nullptr;
    case CarBehind:
    case CarBehindIgnore:
    case CarBehindBlockIt: return FindCarBehind(dtMs, false, nullptr) == nullptr;
    case OncomingStuntTrack: return !IsStuntPieceAhead();
    case OncomingPickup:
    case OncomingPickupIgnore:
    case OncomingPickupGoForIt: return !FindPickupAhead(m_chances);
    case CrazyMode: return m_crazyState == kCrazyOff;
    default: return true;
    }
}

// Looks round once every Reflex milliseconds and returns 0 in the frames between. The first
// finding ends the search, and later checks are then not run at all, so their draws and timers
// stand still.
int CAIDriver::Scan(int dtMs) {
    m_scanMs += dtMs;
    if (m_scanMs < m_personality.reflex) return 0;
    m_scanMs = 0;
    if (CheckCrazy()) return CrazyMode;
    if (IsStuntPieceAhead()) return OncomingStuntTrack;
    if (FindCarInFront(dtMs, false, false, nullptr)) return CarInFront;
    if (FindPickupAhead(1)) return OncomingPickup;
    if (FindCarBehind(dtMs, false, nullptr) && BlockDecision(dtMs)) return CarBehind;
    return RacingLine;
}

// The offset tested is the other driver's, so a car more than 12 from the route's line is ignored.
// Its driver can be used unchecked, because NearestWatched sets car and driver together.
bool CAIDriver::SWatchedCar::IsClose() const {
    return car && distance < 64 && std::abs(driver->GetLateralOffset()) <= 12;
}

// Picks the watched car with the smallest distance; a negative distance means "not a candidate",
// and on a tie the first one stays. Cars without a driver or without a nearest node are skipped.
template <class DistanceTo>
CAIDriver::SWatchedCar CAIDriver::NearestWatched(DistanceTo distanceTo) const {
    SWatchedCar best;
    for (int i = 0; i < m_watchedCount; ++i) {
        const CDriver* d = DriverOf(m_watched[i]);
        if (!d || !d->HasNearestNode()) continue;
        const int distance = distanceTo(d, m_watched[i]);
        if (distance < 0 || distance >= best.distance) continue;
        best = {m_watched[i], d, distance};
    }
    return best;
}

// With queryOnly it merely reports the nearest car, however far off. Otherwise it returns a car
// only if it is close, and also sets the target car and the throttle, so a call from StateDone or
// Scan changes how the car drives. When it returns null at the first check, outDistance is left
// unwritten.
CDrivenCar* CAIDriver::FindCarInFront(int dtMs, bool includeSameNode, bool queryOnly, int* outDistance) {
    (void)dtMs;
    if (m_watchedCount == 0 || !m_nearestValid) return nullptr;
    const SWatchedCar best = NearestWatched([&](const CDriver* d, CDrivenCar* car) {
        return GetRouteDistanceTo(d, car->GetCarPosition(), !includeSameNode);
    });
    if (queryOnly) {
        if (outDistance) *outDistance = best.distance;
        return best.car;
    }
    m_targetCar = best.car;
    if (best.IsClose()) {
        // Follows at the mean of the two throttles: 127 and 60 give 93.
        m_pending.throttle = (GetFullThrottle() + m_followThrottle) / 2;
        if (outDistance) *outDistance = best.distance;
        return best.car;
    }
    m_targetCar = nullptr;
    m_pending.brake = -127;
    return nullptr;
}

// The mirror of FindCarInFront: the distance is measured from the other driver forward to this
// one. It has the same side effects on the target car, but asks for full throttle to stay ahead.
CDrivenCar* CAIDriver::FindCarBehind(int dtMs, bool queryOnly, int* outDistance) {
    (void)dtMs;
    if (m_watchedCount == 0 || !m_nearestValid) return nullptr;
    const CVector ownPosition = m_car ? m_car->GetCarPosition() : CVector();
    const SWatchedCar best = NearestWatched([&](const CDriver* d, CDrivenCar*) {
        // A car at our own node is beside us, not behind.
        if (d->GetNearestNode() == m_nearestNode) return -1;
        return d->GetRouteDistanceTo(this, ownPosition, true);
    });
    if (queryOnly) {
        if (outDistance) *outDistance = best.distance;
        return best.car;
    }
    m_targetCar = best.car;
    if (best.IsClose()) {
        m_pending.throttle = GetFullThrottle();
        if (outDistance) *outDistance = best.distance;
        return best.car;
    }
    m_targetCar = nullptr;
    return nullptr;
}

// Draws at most once per 500 ms of the frames in which it is called. GameRandInt(99) yields 0 to
// 99, so a blocking value of 30 wins on 30 of the 100 results. The state is set here directly; the
// CarBehind that Scan then returns has the same priority and does not overwrite it.
bool CAIDriver::BlockDecision(int dtMs) {
    m_blockMs += dtMs;
    if (m_blockMs < 500) return false;
    m_blockMs = 0;
    if (GameRandInt(99) < m_personality.blocking) {
        m_state = CarBehindBlockIt;
        return true;
    }
    return false;
}

// Walks forward from the nearest node to the first special piece or aligned ramp. The result says
// whether it is near enough, under 192 for a step and 96 for the others. A nearest node that is
// itself such a piece has length 0, so the state lasts until the car is past it.
bool CAIDriver::FindStuntNode(SRouteNodeInfo& found, int& index) {
    if (!m_nearestValid) return false;
    CRouteView& route = RouteView();
    CAIDriverHost& host = AIDriverHost();
    const int count = route.GetNodeCount();
    int i = m_nearestNode, length = 0;
    for (int steps = 0; steps < count; ++steps) {
        SRouteNodeInfo node;
        if (!route.GetNode(i, node)) return false;
        SAISegment segment;
        const bool aligned = node.routeKind == CRouteNodeMan::kRouteRamp &&
                             host.GetSegment(node.segment, segment) && segment.aligned;
        if (node.routeKind == CRouteNodeMan::kRouteSpecial || aligned) {
            found = node;
            index = i;
            return length < (node.piece == CRouteNodeMan::kRoutePieceStep ? 192 : 96);
        }
        i = WrapIndex(i + 1, count);
        SRouteNodeInfo next;
        if (route.GetNode(i, next)) length += next.length;
    }
    return false;
}

bool CAIDriver::IsStuntPieceAhead() {
    if (std::abs(m_lateralOffset) > 16) return false;
    SRouteNodeInfo node;
    int index = 0;
    return FindStuntNode(node, index);
}

// Remembers the nearest pickup on the route closer than 64, and then every draw must succeed.
// Intelligence 80 with a factor of 1.0 passes one draw in about 80 of 100 cases, and two in about
// 64. Zero draws always pass, so in a frame without a reference update the driver keeps to its
// pickup.
bool CAIDriver::FindPickupAhead(uint32_t draws) {
    CAIDriverHost& host = AIDriverHost();
    std::vector<SAIPickupSeen> pickups;
    host.GetPickups(pickups);
    const void* best = nullptr;
    int bestDistance = INT_MAX;
    for (const SAIPickupSeen& p : pickups) {
        if (!host.IsPositionOnRoute(p.position)) continue;
        const int distance = GetRouteDistanceTo(nullptr, p.position, false);
        if (distance >= 0 && distance < bestDistance) {
            best = p.id;
            bestDistance = distance;
        }
    }
    if (best && bestDistance < 64) {
        m_targetPickup = best;
        for (uint32_t i = 0; i < draws; ++i)
            if (!(float(GameRandInt(99)) < float(m_personality.intelligence) * m_pickupFactor)) return false;
        return true;
    }
    m_targetPickup = nullptr;
    return false;
}

// Runs once per scan. On a calm piece it returns false but leaves a running spell alone.
bool CAIDriver::CheckCrazy() {
    // Never crazy on the loop, nor on the pieces from the one-way straight to the chicane.
    const auto calm = [](int piece) {
        return piece == CRouteNodeMan::kRoutePieceLoop ||
               (piece >= CRouteNodeMan::kRoutePieceOneWayStraight &&
                piece <= CRouteNodeMan::kRoutePieceChicane);
    };
    SRouteNodeInfo progress;
    if ((m_nearestValid && calm(m_nearestRecord.piece)) ||
        (GetRouteNodeWrapped(m_progressNode, progress) && calm(progress.piece)))
        return false;
    if (m_crazyState == kCrazyOn) return true;
    // Starting from 4, the first three calls only count down and the fourth draws, so a spell can
    // begin in one scan out of four at most.
    if (--m_crazyCountdown > 0) return false;
    m_crazyCountdown = 4;
    if (float(GameRandInt(99)) < float(m_personality.craziness) * m_crazyFactor) {
        m_crazyState = kCrazyOn;
        m_crazySwerve = 8;
        m_crazyMs = 2000 + GameRandInt(1000);
        return true;
    }
    return false;
}

// Decides by the held pickup whether this is the moment to use it. It relies on m_targetCar as
// left by this frame's StateDone and Scan, which is why SelectBehaviour calls it after them.
void CAIDriver::UsePickup() {
    if (!m_car || !CanCollectPickups()) return;
    CAIDriverHost& host = AIDriverHost();
    const auto carWithin = [this](float range) {
        return m_targetCar && (m_targetCar->GetCarPosition() - m_car->GetCarPosition()).Length() < range;
    };
    const bool onCorner = m_nearestValid && m_nearestRecord.corner;
    bool use = false;
    switch (host.GetHeldPickupType(m_car)) {
    case kPickupSpinner: use = carWithin(16.0f); break;
    case kPickupBoost: {
        int cls = -1;
        const int distance = GetDistanceToCorner(cls);
        // No corner ahead gives INT_MAX, so the boost is used on such a route too.
        use = distance > host.GetAverageStraight();
        break;
    }
    case kPickupOilDropper:
    case kPickupGlueDropper:
    case kPickupIceDropper:
    case kPickupMudDropper:
    case kPickupSpin: use = onCorner; break;
    case kPickupNothing: use = carWithin(64.0f); break;
    case kPickupJammer:
        use = m_state == CarInFront || m_state == CarInFrontOvertaking || m_state == CarInFrontRamIntoIt;
        break;
    default: break;
    }
    if (!use) return;
    m_car->SetButtonPressed(0);
    m_pending.button0 = 1;
}

// One success among the frame's draws is enough, the reverse of FindPickupAhead, where one failure
// ends it. Without a reference update there is no draw and the answer is no, so the odds per
// second do not depend on the frame rate.
bool CAIDriver::Chance(float percent) const {
    for (uint32_t i = 0; i < m_chances; ++i)
        if (float(GameRandInt(99)) < percent) return true;
    return false;
}

// Carries out the chosen state. A waiting state such as CarInFront may switch to an acting one
// here, which then steers from the next frame on.
void CAIDriver::RunHandler(int dtMs) {
    CAIDriverHost& host = AIDriverHost();
    const CDriver* target = DriverOf(m_targetCar);
    switch (m_state) {
    case RacingLine:
    case CrazyMode: RacingLineHandler(); break;
    case CarInFront:
        if (host.GetHeldPickupType(m_car) == kPickupSpinner) break;  // waits to use its spinner
        // A stopped car is overtaken without needing a lucky draw, or the driver could wait behind
        // it.
        if (Chance(float(m_personality.overtaking)) || (m_targetCar && host.IsStopped(m_targetCar)))
            m_state = CarInFrontOvertaking;
        break;
    case CarInFrontOvertaking: OvertakeHandler(); break;
    case CarInFrontRamIntoIt:
        if (target) SetAimTarget(target->GetLateralOffset(), false);
        break;
    case CarAdjacentRamIt:
        if (target && std::abs(target->GetLateralOffset()) <= 8)
            SetAimTarget(target->GetLateralOffset(), false);
        break;
    case CarAdjacent:
        if (target && std::abs(target->GetLateralOffset()) <= 8 && Chance(float(m_personality.blocking)))
            m_state = CarAdjacentRamIt;
        break;
    // The result can be ignored, because BlockDecision changes m_state itself when the draw
    // succeeds.
    case CarBehind: BlockDecision(dtMs); break;
    case CarBehindBlockIt:
        if (target) SetAimTarget(target->GetLateralOffset(), false);
        m_pending.throttle = GetFullThrottle();
        break;
    case OncomingStuntTrack: StuntApproachHandler(); break;
    case OncomingPickup:
        if (m_targetPickup && host.GetHeldPickupType(m_car) == kPickupNone &&
            Chance(float(m_personality.intelligence) * m_pickupFactor))
            m_state = OncomingPickupGoForIt;
        break;
    case OncomingPickupGoForIt: {
        std::vector<SAIPickupSeen> pickups;
        host.GetPickups(pickups);
        // The pickup is looked up afresh by its id, which is compared and not followed, so one
        // that has been taken simply is not found and the target is dropped.
        const auto it = std::find_if(pickups.begin(), pickups.end(),
                                     [this](const SAIPickupSeen& p) { return p.id == m_targetPickup; });
        if (m_targetPickup && it != pickups.end())
            SetAimTarget(host.GetLateralOffset(it->position), false);
        else
            m_targetPickup = nullptr;
        break;
    }
    default: break;
    }
}

// Chooses a new lane only when the progress node has changed. Otherwise the random part would be
// drawn again in each frame and the aim would wander.
void CAIDriver::RacingLineHandler() {
    if (m_progressNode == m_previousProgressNode) {
        m_pending.throttle = GetFullThrottle();
        m_pending.brake = -127;
        return;
    }
    SRouteNodeInfo p, q;
    const bool haveP = GetRouteNodeWrapped(m_progressNode, p);
    const bool haveQ = GetRouteNodeWrapped(m_previousProgressNode, q);
    const int w = p.halfWidth;
    // The spread of the lane shrinks with skill: a racingLine of 100 gives 0, 75 gives 4 and 0
    // gives 16.
    const int j = int(16.0 - double(m_personality.racingLine) * 16.0 / 100.0);
    if (haveP && p.corner) {
        m_pending.throttle = m_baseThrottle;
        // With a half width of 16 and j at 4, r is 0 to 4 and the aim lies between 13 and 9 on the
        // corner's side, at least 3 inside the edge.
        const int r = GameRandInt(j);  // a random integer modulo j + 1
        if (p.positiveSide)
            SetAimTarget(w - r - 3, false);
        else if (p.negativeSide)
            SetAimTarget(r - w + 3, false);
        else
            SetAimTarget(0, false);
    } else if (haveP && haveQ && q.corner) {
        m_pending.throttle = GetFullThrottle();
        // Line up on the inside of the next corner.
        const int count = RouteView().GetNodeCount();
        int i = m_progressNode + 1, steps = 0;
        SRouteNodeInfo n;
        // First passes over corner nodes directly after the progress node, then searches on for
        // the next corner. Both loops share one step count, so together they go round the route
        // once at most.
        while (steps++ < count && GetRouteNodeWrapped(i, n) && n.corner &&
               WrapIndex(i, count) != m_progressNode)
            ++i;
        bool found = false;
        while (steps++ < count && WrapIndex(i, count) != m_progressNode && GetRouteNodeWrapped(i, n)) {
            if (n.corner) {
                found = true;
                break;
            }
            ++i;
        }
        // The sign is opposite to the one used within the corner, so the car approaches on one
        // side and moves across. If no corner is found the middle is the goal.
        int t = 0;
        if (found && n.positiveSide)
            t = -w;
        else if (found && n.negativeSide)
            t = w;
        int s = m_lateralOffset;
        // A car already within j of the goal keeps its lane. Otherwise, with t at 16, j at 4 and
        // the car at 0, the aim becomes 12 to 14.
        if (std::abs(t - s) > j) s = t - j + GameRandInt(j / 2);
        SetAim(s, false);
        SetAimTarget(s, false);
    } else {
        m_pending.throttle = GetFullThrottle();
    }
    m_previousProgressNode = m_progressNode;
}

// When both cars share a nearest node it passes on the side it is already on, so as not to cut
// across the other car. Before that it takes the side away from the target: one at -5 is passed on
// the positive side.
void CAIDriver::OvertakeHandler() {
    const CDriver* target = DriverOf(m_targetCar);
    if (!target) return;
    const int t = target->GetLateralOffset(), o = m_lateralOffset;
    SRouteNodeInfo progress;
    GetRouteNodeWrapped(m_progressNode, progress);
    const int w = progress.halfWidth;
    const bool sameNode = target->HasNearestNode() && target->GetNearestNode() == m_nearestNode;
    const bool positive = sameNode ? t <= o : (t < 0 || (t == 0 && o > 0));
    // Goes at least to the road's edge, or 10 beyond the target if that is farther: with a half
    // width of 16, a target at -5 gives 16 and one at 10 gives 20.
    SetAimTarget(positive ? std::max(t + 10, w) : std::min(t - 10, -w), false);
    // Needed because FindCarInFront has already lowered the throttle to the following value in
    // this frame.
    m_pending.throttle = GetFullThrottle();
}

// Sets lane and speed for the stunt piece that FindStuntNode reports, and leaves both alone if
// none is near.
void CAIDriver::StuntApproachHandler() {
    SRouteNodeInfo node;
    int index = 0;
    if (!FindStuntNode(node, index)) return;
    CAIDriverHost& host = AIDriverHost();
    m_pending.throttle = GetFullThrottle();
    switch (node.piece) {
    case CRouteNodeMan::kRoutePieceLoop:
    case CRouteNodeMan::kRoutePieceGate:
    case CRouteNodeMan::kRoutePieceBanners: {
        SAISegment s;
        if (!host.GetSegment(node.segment, s)) break;
        const int w = int(node.halfWidth);
        if (node.piece == CRouteNodeMan::kRoutePieceLoop) {
            const ELoopSide side = LoopSideAt(s, index);
            if (side != ELoopSide::kEither) SetAimTarget(side == ELoopSide::kNegative ? -w : w, false);
            break;
        }
        // Banners are measured against the opposite direction, so they give the other side than a
        // gate does. With rotation 3 and direction 1 a gate has a difference of 2 and the aim is
        // -w; banners have 0 and the aim is w. Odd differences leave the target alone.
        const int h = node.piece == CRouteNodeMan::kRoutePieceBanners ? (s.direction + 2) % 4 : s.direction;
        const int diff = ((s.rotation - h) % 4 + 4) % 4;
        if (diff == 0)
            SetAimTarget(w, false);
        else if (diff == 2)
            SetAimTarget(-w, false);
        break;
    }
    case CRouteNodeMan::kRoutePieceRamp:
    case CRouteNodeMan::kRoutePieceOneWayStraight:
    // Making the present aim the target stops any lane change that is under way, so the car meets
    // the piece on a steady line.
    case CRouteNodeMan::kRoutePieceCrusher: SetAimTarget(m_aim, false); break;
    case CRouteNodeMan::kRoutePieceStep: {
        const int segments = host.GetSegmentCount();
        // When the next segment does not count as ahead, the throttle works the speed towards 0.8:
        // -127 above it, 127 below it and 0 exactly on it.
        if (segments > 0 && !host.IsAhead(node.segment, WrapIndex(node.segment + 1, segments))) {
            const float v = m_car ? m_car->GetCarVelocity().Length() : 0.0f;
            if (v > 0.8f) {
                const int excess = int((v - 0.8f) / 0.8f * 100.0f);
                m_pending.brake = excess <= 20 ? -127 : 127;
                m_pending.throttle = -127;
            } else {
                m_pending.brake = -127;
                m_pending.throttle = v < 0.8f ? 127 : 0;
            }
        }
        SetAimTarget(m_aim, false);
        break;
    }
    // Takes the jump at half throttle, then shares the centring of the cases below.
    case CRouteNodeMan::kRoutePieceJump: m_pending.throttle = GetFullThrottle() / 2; [[fallthrough]];
    case CRouteNodeMan::kRoutePieceBumpyStraight:
    case CRouteNodeMan::kRoutePieceJumpRamp:
        SetAim(0, false);
        SetAimTarget(0, false);
        break;
    case CRouteNodeMan::kRoutePieceMudPit:
        // Set directly and not through GetFullThrottle, so the result of that method does not
        // limit it here.
        m_pending.throttle = 127;
        m_pending.brake = -127;
        break;
    default: break;
    }
}

// With rotation and direction equal, the loop's first node wants the negative side and its other
// nodes the positive one. Rotation 1 with direction 3 is a half turn and gives the negative side
// throughout; quarter turns leave the choice open.
ELoopSide LoopSideAt(const SAISegment& segment, int index) {
    // Quarter turns from the route's direction through the loop to the loop's rotation.
    const int turn = ((segment.rotation - segment.direction) % 4 + 4) % 4;
    if (turn == 0) return index == segment.firstNode ? ELoopSide::kNegative : ELoopSide::kPositive;
    if (turn == 2) return ELoopSide::kNegative;
    return ELoopSide::kEither;
}

// Whatever lane the state chose (an overtaking or a blocking one, a pickup's), a computer driver
// keeps to the negative side of a loop (LoopSideAt) while that loop's node is the nearest node or
// the next: an overtaking car on the positive side passed a loop at ground level, or was taken by
// one driven against its ride and turned round. Where the side is the positive one (the exit cell
// of a loop driven the way its ride turns), its own lane stands.
void CAIDriver::KeepToTheLoopsEntry() {
    if (!m_nearestValid) return;
    CRouteView& route = RouteView();
    const int count = route.GetNodeCount();
    for (int ahead = 0; ahead < 2 && count > 0; ++ahead) {
        // Wraps at the end of the route: with 40 nodes and the nearest at 39, nodes 39 and 0 are
        // checked.
        const int i = (m_nearestNode + ahead) % count;
        SRouteNodeInfo node;
        if (!route.GetNode(i, node)) return;
        if (node.piece != CRouteNodeMan::kRoutePieceLoop || node.routeKind != CRouteNodeMan::kRouteSpecial)
            continue;
        SAISegment segment;
        if (!AIDriverHost().GetSegment(node.segment, segment)) return;
        // Runs after AvoidSplats in Steer, so near a loop this side wins over passing a splat.
        if (LoopSideAt(segment, i) == ELoopSide::kNegative) m_aimTarget = -int(node.halfWidth);
        return;
    }
}

// Counts the spell down and weaves the car while it lasts. Once the time is up, StateDone sees
// kCrazyOff in the next frame and ends CrazyMode.
void CAIDriver::CrazySteering(int dtMs) {
    if (m_crazyState == kCrazyOn) {
        m_crazyMs -= dtMs;
        if (m_crazyMs < 0) {
            m_crazyState = kCrazyOff;
            m_crazyMs = 0;
            return;
        }
    }
    if (m_crazyState != kCrazyOn) return;
    SRouteNodeInfo progress;
    GetRouteNodeWrapped(m_progressNode, progress);
    const int w = progress.halfWidth;
    m_crazySwerve = std::clamp(m_crazySwerve, -w, w);
    const int s = m_lateralOffset;
    // Past 7 on one side the swerve turns to the other: an offset of 8 gives -9, and one of -8
    // gives 9. In between it is kept, which makes the car swing to and fro. Off the road it is
    // kept as well.
    if (s >= -w && s <= w) {
        if (s > 7)
            m_crazySwerve = -9;
        else if (s < -7)
            m_crazySwerve = 9;
    }
    // Doubled, the target of 18 lies well beyond the turning point at 7, so the car does cross it
    // and the weave keeps going.
    SetAimTarget(m_crazySwerve * 2, false);
}
