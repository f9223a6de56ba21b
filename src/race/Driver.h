#pragma once
// The driver of one car in a race. A driver turns what it knows (a player's device, a computer
// personality, the jam truck's rules) into one controls record per update, which the car reads;
// it never touches the car's physics. The base class keeps what every kind needs: the car, the
// name and character, the place along the route (nearest node, progress node, sideways offset),
// the cars it watches, its race position, and the watchdog that puts a stuck, stranded or
// long-airborne car back on the track. The driver manager owns the drivers, one per slot.
#include <cstdint>
#include <string>

#include "app/RaceSetup.h"
#include "vehicle/CarDriver.h"
#include "vehicle/RouteView.h"

class CDriver : public CCarDriver {
public:
    enum {
        KIND_BASE = DRIVER_KIND_NONE,
        KIND_HUMAN = DRIVER_KIND_HUMAN,
        KIND_COMPUTER = DRIVER_KIND_COMPUTER,
        KIND_JAM_TRUCK = DRIVER_KIND_JAM_TRUCK,
    };
    static constexpr int kMaxWatchedCars = 8;

    CDriver(int character, int slot);
    ~CDriver() override;
    CDriver(const CDriver&) = delete;
    CDriver& operator=(const CDriver&) = delete;

    virtual bool IsReady() const { return m_ready; }
    // The watchdog; false when it put the car back on the track in this update.
    virtual bool Update(int dtMs);
    void GetControls(SDriverControls& out) override = 0;
    virtual void Stop() { m_started = false; }
    virtual void Start() { m_started = true; }
    virtual void ResetState() {}
    // Whether the driver drives its car on for as long as it races, so that a car of its that
    // stands still is held by something, and the watchdog puts it back. A player may stop on
    // purpose.
    virtual bool DrivesOnWhileRacing() const { return false; }

    // What the car asks of its driver.
    int GetSlot() const override { return m_slot; }
    void OnCarReset() override;
    void SetRouteNodeIndex(int i) override;
    int* GetNodeHint() override { return &m_nodeHint; }
    void SetCar(CDrivenCar* car) override { m_car = car; }
    int GetLastReachedNode() const override { return m_lastReachedNode; }
    bool IsFinished() const override { return m_finished; }
    bool IsHuman() const override { return m_kind == KIND_HUMAN; }
    int GetWatchedCarCount() const override { return m_watchedCount; }
    CDrivenCar* GetWatchedCar(int i) const override {
        return i >= 0 && i < m_watchedCount ? m_watched[i] : nullptr;
    }

    CDrivenCar* GetCar() const { return m_car; }
    int GetKind() const { return m_kind; }
    int GetCharacter() const { return m_character; }
    bool IsPlayerCharacter() const { return m_character >= 9 && m_character <= 12; }
    bool IsStarted() const { return m_started; }
    void SetName(const std::string& name) { m_name = name; }
    const std::string& GetName() const { return m_name; }
    void SetColour(uint32_t colour) { m_colour = colour; }
    uint32_t GetColour() const { return m_colour; }
    bool IsWinner() const { return m_winner; }
    bool IsRemoved() const { return m_removed; }
    void SetRemoved() { m_removed = true; }

    // The route.
    void UpdateNearestNode();
    bool HasNearestNode() const { return m_nearestValid; }
    int GetNearestNode() const { return m_nearestNode; }
    const SRouteNodeInfo& GetNearestNodeRecord() const { return m_nearestRecord; }
    int GetLateralOffset() const { return m_lateralOffset; }
    int GetProgressNode() const { return m_progressNode; }
    int GetPreviousProgressNode() const { return m_previousProgressNode; }
    // The node i wrapped into the route (negative: the last node; count or more: the first);
    // false when the route has no nodes.
    bool GetRouteNodeWrapped(int i, SRouteNodeInfo& out) const;
    // Hint := i; false when progress already is i; else progress := i (previous := progress
    // first, when kept).
    bool SetProgressNode(int i, bool wrap, bool keepPrevious);
    void SetLastReachedNode(int i) { m_lastReachedNode = i; }

    // Aim: the sideways offset from the route line the driver steers at.
    void SetAim(int value, bool forced);
    void SetAimTarget(int value, bool forced);
    int GetAim() const { return m_aim; }
    int GetAimTarget() const { return m_aimTarget; }
    // The aim moves towards its target by kAimStep a reference update (app/UpdateTime.h), and at
    // that pace at any update length.
    static constexpr int kAimStep = 4;
    void StepAimTowardTarget(int dtMs);
    void SetHold(bool on);
    bool IsHolding() const { return m_hold; }
    void ClampAimToNode(bool alsoAim);
    void UpdateHold();

    // Watched cars.
    bool AddWatchedCar(CDrivenCar* car);
    bool RemoveWatchedCar(CDrivenCar* car);
    // The car is about to be deleted: every pointer this driver keeps to another car lets go of
    // it (a kind that keeps more than the watched list adds its own). Its own car is the
    // manager's business.
    virtual void ForgetCar(CDrivenCar* car) { RemoveWatchedCar(car); }
    // Fills an empty list with the car of every other driver of the manager.
    bool FillWatchedCars();

    void MarkFinished(bool winner);
    void SetRacePosition(int position);
    int GetRacePosition() const { return m_racePosition; }
    // A race restarted in place, its car back on the grid: not finished, stopped, heading for
    // node 1 with the aim where the car stands, the watchdog and the node last reached as at the
    // start; then the kind's own reset (ResetState).
    void ResetForRestart();
    void StartModeTimer() { m_modeTimer = 5000; }
    int GetModeTimer() const { return m_modeTimer; }
    // Route distance from the target (the nearest node of its driver when that has one, else
    // the node nearest to its position) back to this driver's nearest node; -1 when unknown.
    int GetRouteDistanceTo(const CDriver* targetDriver, const CVector& targetPosition, bool skipSame) const;
    const std::string& GetResetReason() const { return m_resetReason; }

    // The manager sets itself as the owner of its drivers' slots; FillWatchedCars asks it.
    void SetOwnerSlots(CDriver* const* slots) { m_ownerSlots = slots; }

    // A car of a driver that drives on, which stays within 2 units of one place for 5 s, is put
    // back ("CarStandingStill"): the route rules keep a car held on the route's line at one node
    // for good (it stood under the timed death's gate for the rest of a race), and a car making
    // slow way moves on more than that.
    static constexpr float kStandStillReach = 2.0f;
    static constexpr int kStandStillMs = 5000;
    // The longest the watchdog stands aside for a loop, a pit or the crazy effect holding the car:
    // more than any of them holds one (a loop's ride 2 s, the content's crazy effect 3 s, a car
    // stopping in a pit and sinking 6 s or so). A hold that lasts longer has no end of its own (a
    // car stalled in the pit short of stopping, a script's effect of minutes): the watchdog acts.
    static constexpr int kLongestHoldMs = 10000;

protected:
    // Whether the car has stood within reach of one place for the stand-still time, with this
    // update's dt.
    bool StandsStill(int dtMs);
    void CatchUpProgress();
    void SkipNodeWhenOffRoute();
    // Whether the progress node, `reach` from the car on the ground plane, counts as reached.
    bool ReachesProgressNode(float reach) const;
    // Respawn now at the current node, for the watchdog, whose every count starts afresh.
    void ResetCar(const char* reason);

    bool m_ready = false;
    int m_slot;
    int m_kind = KIND_BASE;
    int m_character;
    CDrivenCar* m_car = nullptr;
    std::string m_name;
    uint32_t m_colour = 0x808080;
    bool m_started = false;
    int m_watchdogNode = -1;
    int m_sameNodeMs = 0;
    int m_offRouteMs = 0;
    int m_airborneMs = 0;
    int m_onGroundMs = 0;
    int m_heldMs = 0;         // how long the present hold has lasted
    bool m_standing = false;  // m_standPlace is where the car stands, for m_standMs so far
    CVector m_standPlace;
    int m_standMs = 0;
    int m_aim = 0;
    int m_aimTarget = 0;
    float m_aimStepCarry = 0.0f;  // the fraction of an aim unit short updates have gathered
    // Progress, previous progress and the hint start at 0: a respawn before any node is reached
    // reads them.
    int m_progressNode = 0;
    int m_previousProgressNode = 0;
    int m_nodeHint = 0;
    CDrivenCar* m_watched[kMaxWatchedCars] = {};
    uint8_t m_watchedCount = 0;
    bool m_hold = false;
    bool m_skidLatch = false;
    bool m_finished = false;
    bool m_winner = false;
    bool m_removed = false;
    bool m_nearestValid = false;
    int m_nearestNode = -1;
    SRouteNodeInfo m_nearestRecord;
    int m_lateralOffset = 0;
    int m_skipCount = 0;
    bool m_nearRoute = true;
    int m_lastReachedNode = 0;
    int m_modeTimer = 0;
    uint8_t m_racePosition = 0;
    std::string m_resetReason;
    CDriver* const* m_ownerSlots = nullptr;
};
