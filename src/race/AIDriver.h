#pragma once
// The computer driver. Each frame it picks a behaviour (follow the racing line, deal with a car
// in front or behind, line up for a stunt piece, go for a pickup, drive crazily), then turns the
// chosen aim and throttle into a controls record: it steers at a point beside the route's
// progress node, lifts off for the corner ahead from its theme's cornering table, cuts the
// throttle when lost and dodges ground splats. Where the best human is (far ahead or far
// behind) makes it faster or slower. Its character is the personality of the car it drives.
#include <climits>
#include <string>
#include <vector>

#include "app/UpdateTime.h"
#include "base/HostSlot.h"
#include "race/AIDriverData.h"
#include "race/Driver.h"

// What a route segment (one track piece's run of nodes) tells a computer driver.
struct SAISegment {
    int piece = -1;      // route piece index
    int routeKind = -1;  // route kind of that piece
    int direction = 0;   // 0..3
    int rotation = 0;    // 0..3
    int firstNode = 0;
    int lastNode = 0;
    bool aligned = false;  // the piece is aligned for route kind 2 (a jump taken the right way)
};

struct SAIPickupSeen {
    const void* id = nullptr;
    CVector position;
};

// What a computer driver needs beyond the route view and its car: the route's segments, the
// pickups and splats of the race world, the race's state, its car's make and pickup, and its
// files. The program installs the race's answer; every default knows nothing.
class CAIDriverHost {
public:
    virtual ~CAIDriverHost() = default;
    virtual int GetSegmentCount() { return 0; }
    virtual bool GetSegment(int index, SAISegment& out) {
        (void)index, (void)out;
        return false;
    }
    // Whether a car passing from segment a into segment b goes on ahead (not back up a ramp).
    virtual bool IsAhead(int a, int b) {
        (void)a, (void)b;
        return false;
    }
    virtual int GetAverageStraight() { return 0; }
    virtual bool IsPositionOnRoute(const CVector& p) {
        (void)p;
        return false;
    }
    virtual int GetLateralOffset(const CVector& p) {
        (void)p;
        return 0;
    }
    virtual void GetPickups(std::vector<SAIPickupSeen>& out) { out.clear(); }
    // The first ground splat lying in the grid cell of one of the points.
    virtual bool FindSplat(const CVector* points, int count, CVector& splat) {
        (void)points, (void)count, (void)splat;
        return false;
    }
    virtual bool IsLapOfHonour() { return false; }
    virtual int GetWorldTheme() { return -1; }
    virtual bool IsLoadText() { return false; }
    virtual bool IsDebugInfo() { return false; }
    // A learning run: the drivers adjust their corner speeds from how their corners go and save
    // them at the end, as a "/LOAD_TEXT" run would.
    virtual bool IsLearning() { return false; }
    virtual bool LoadAsset(int id, std::vector<uint8_t>& out) {
        (void)id;
        out.clear();
        return false;
    }
    virtual std::string GetResourcePath() { return {}; }
    virtual void AddDebugText(int line, const std::string& text) { (void)line, (void)text; }

    // The car.
    virtual int GetCarAssetId(CDrivenCar* car) {
        (void)car;
        return -1;
    }
    virtual float GetTopSpeed(CDrivenCar* car) {
        (void)car;
        return 3.0f;
    }
    virtual int GetHeldPickupType(CDrivenCar* car) {
        (void)car;
        return -1;
    }
    virtual bool IsStopped(CDrivenCar* car) { return car && car->GetCarVelocity().Length() < 0.1f; }
    virtual bool IsSkidding(CDrivenCar* car) {
        (void)car;
        return false;
    }
    virtual void StartParamsEffect(CDrivenCar* car, const float factors[7], int durationMs) {
        (void)car, (void)factors, (void)durationMs;
    }
};

inline CAIDriverHost& AIDriverHost() { return HostSlotOf<CAIDriverHost>().Get(); }
// The caller keeps ownership; null removes it.
inline void SetAIDriverHost(CAIDriverHost* host) { HostSlotOf<CAIDriverHost>().Set(host); }

// The class of a lone corner piece (0 small, 1 big) and of a pair of corner pieces (2..9) from
// their route piece indexes and direction values; -1 for a piece that is no corner.
int CornerClassOfPiece(int piece);
int CornerClassOfPair(int pieceA, int directionA, int pieceB, int directionB);

// The side of the route a computer driver keeps to at node `index` of a loop, whose route segment
// is `segment`. Driven the way its ride turns (the segment's direction is its rotation) the loop
// takes cars in its entry sphere, in its entry cell (the segment's first node) 7 to the negative
// side of the route, the side the ride starts on before drifting 14 across to the exit: there the
// negative side, for a driver on the positive side passed the loop at ground level and saved its
// ride. From its exit cell on, the positive side, where a car put down after its ride would
// otherwise steer back into the entry and ride again. Driven against its ride (the direction is
// the rotation turned by half a turn) the entry lies on the positive side and faces back along
// the route, and a car taken there rides it backwards and is put down facing the wrong way: the
// negative side through both cells. A loop across the route: either.
enum class ELoopSide { kEither, kNegative, kPositive };
ELoopSide LoopSideAt(const SAISegment& segment, int index);

class CAIDriver : public CDriver {
public:
    enum EState {
        Nothing,
        RacingLine,
        CarInFront,
        CarInFrontSlowDown,
        CarInFrontOvertaking,
        CarInFrontRamIntoIt,
        CarBehind,
        CarBehindIgnore,
        CarBehindBlockIt,
        OncomingStuntTrack,
        CarAdjacent,
        CarAdjacentIgnore,
        CarAdjacentRamIt,
        OncomingPickup,
        OncomingPickupIgnore,
        OncomingPickupGoForIt,
        CrazyMode,
    };
    // Driving modes, by where the best human player is: far ahead of this driver, far behind.
    enum EDrivingMode { kModeNormal = 0, kModeSafe = 1, kModeUnsafe = 2 };
    enum ECrazyState { kCrazyOff = -1, kCrazyOn = 0 };
    static const char* StateName(int state);
    static int StatePriority(int state);

    CAIDriver(int character, int slot);
    ~CAIDriver() override;

    bool Update(int dtMs) override;
    void GetControls(SDriverControls& out) override;
    bool CanCollectPickups() override { return m_drivingMode != kModeUnsafe; }
    void ResetState() override;
    bool DrivesOnWhileRacing() const override { return true; }
    // Also the target: the car it follows, overtakes, blocks or would use a pickup on.
    void ForgetCar(CDrivenCar* car) override;

    // Files.
    bool LoadPersonality(int carId, bool fromTextOnly);
    bool ConvertAllPersonalities();
    bool InitCorneringData(int count, float defaultSpeed);
    bool LoadCorneringData(float defaultSpeed);
    bool SaveCorneringData();
    int GetCornerClass(const CVector& position, bool ignoreHint);
    // The route length to the next corner node; class -1 and a very large distance when the
    // route has none.
    int GetDistanceToCorner(int& outClass);

    void Steer(int dtMs);
    void SelectBehaviour(int dtMs);
    int GetFullThrottle() const { return m_topThrottle * m_speedFactor / 100; }

    SAIPersonality& Personality() { return m_personality; }
    const SCorneringTable& Cornering() const { return m_cornering; }
    int GetBehaviourState() const { return m_state; }
    void SetBehaviourState(int s) { m_state = s; }
    int GetDrivingMode() const { return m_drivingMode; }
    const SDriverControls& GetPending() const { return m_pending; }
    SDriverControls& Pending() { return m_pending; }
    CDrivenCar* GetTargetCar() const { return m_targetCar; }
    const std::string& GetStatusText() const { return m_status; }
    int GetTopThrottle() const { return m_topThrottle; }
    bool IsLoaded() const { return m_loaded; }
    int GetCrazyState() const { return m_crazyState; }

    // Scans and handlers, each a step of the behaviour selection.
    CDrivenCar* FindCarInFront(int dtMs, bool includeSameNode, bool queryOnly, int* outDistance);
    CDrivenCar* FindCarBehind(int dtMs, bool queryOnly, int* outDistance);
    bool IsStuntPieceAhead();
    // A pickup on the route within 64 ahead, that the driver goes for in every one of `draws`
    // draws of its intelligence (none: it stays with the one it has).
    bool FindPickupAhead(uint32_t draws);
    bool CheckCrazy();
    void UsePickup();
    void BrakeForCorner();
    void CutThrottleWhenLost();
    // A splat in the cells of the progress node and the next two is passed on the road's side
    // with room, clear of it by kSplatClearance (its touch radius, a car's half-width and the
    // way a car trails its aim) and within the road; one lying beside the road is left alone.
    void AvoidSplats();
    static constexpr int kSplatClearance = 14;
    void ChooseDrivingMode();
    // A learning run's bookkeeping of the corner the car is in: the class and the speed it
    // entered at, whether it skidded or ran wide; on the way out the table learns from it.
    void LearnCornering();
    bool IsLearning() const { return m_learning; }

private:
    const CDriver* DriverOf(const CDrivenCar* car) const;
    // The watched car with the least route distance (`distanceTo` answers a negative number for
    // a car not to count), its driver and that distance (INT_MAX when none).
    struct SWatchedCar {
        CDrivenCar* car = nullptr;
        const CDriver* driver = nullptr;
        int distance = INT_MAX;
        // Near enough to act on: within 64 along the route and 12 across it.
        bool IsClose() const;
    };
    template <class DistanceTo>
    SWatchedCar NearestWatched(DistanceTo distanceTo) const;
    bool StateDone(int dtMs);
    int Scan(int dtMs);
    bool BlockDecision(int dtMs);
    // The node of the first stunt piece ahead within its window and the length to it.
    bool FindStuntNode(SRouteNodeInfo& node, int& index);
    void RunHandler(int dtMs);
    void RacingLineHandler();
    void OvertakeHandler();
    void StuntApproachHandler();
    // Into a loop, the aim target is the side of the loop's entry, whatever the state chose
    // (LoopSideAt's negative side); from the exit cell on, the state's own lane.
    void KeepToTheLoopsEntry();
    void CrazySteering(int dtMs);
    void SetDrivingMode(int mode);
    void FirstFrameLoad();

    SDriverControls m_output;
    SAIPersonality m_personality;
    int m_state = Nothing;
    int m_scanMs = 0;
    int m_blockMs = 0;
    // The handlers' chances (to overtake the car in front, to ram the one beside, to go for a
    // pickup, to keep going for it) are drawn once a reference update (app/UpdateTime.h): drawn
    // in every update, a driver at 4 ms updates overtook at eight times the rate a second. The
    // reference updates that begin in this update.
    CReferenceUpdates m_chanceClock;
    uint32_t m_chances = 0;
    // Whether one of this update's draws falls below `percent` (of 0 to 99).
    bool Chance(float percent) const;
    SDriverControls m_pending;
    int m_topThrottle = 127;
    int m_baseThrottle = 127;
    int m_followThrottle = -127;
    bool m_loaded = false;
    std::string m_status;
    SCorneringTable m_cornering;
    int m_crazyState = kCrazyOff;
    int m_crazyMs = 0;
    int m_crazyCountdown = 4;
    int m_crazySwerve = 0;
    bool m_learning = false;
    bool m_inCorner = false;
    bool m_passageCounts = false;  // entered on the racing line, on the ground
    int m_passageClass = -1;
    float m_passageSpeed = 0.0f;
    bool m_lapOfHonour = false;
    // The last selection kept a state that had ended (the scan found nothing more important).
    bool m_endedKept = false;
    int m_tauntMs = 50000;
    float m_defaultCornerSpeed = 3.0f;
    int m_brakingVariation = 0;
    bool m_cornerLatch = false;
    bool m_approach = false;
    int m_speedFactor = 100;
    float m_crazyFactor = 0.0f;
    float m_pickupFactor = 1.0f;
    float m_variationFactor = 1.0f;
    int m_variationOffset = 0;
    int m_drivingMode = kModeNormal;
    CDrivenCar* m_targetCar = nullptr;
    const void* m_targetPickup = nullptr;
};
