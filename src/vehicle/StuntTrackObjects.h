#pragma once
// Stunt pieces: track pieces that act on the cars passing through their trigger volumes. The
// barrel rolls an airborne car about its length, the cannon catches a car and fires it out of its
// mouth, the pit (CDoDTrackObject) swallows cars that stop in it, the side-force piece shoves cars
// sideways and drops those that miss, and the timed-death piece kills cars inside it at the wrong
// moment of its animation. The loop and the water piece (LoopTrackObject.h, WaterTrackObject.h)
// share the helpers below.
//
// Volumes are owned by the piece and placed on it every frame: the piece's position, its forward
// with up (0, 1, 0). Their sizes and centre offsets are given in the volumes' own reference frame
// (forward -x), so they turn with the piece; the content's meshes are modelled around the same
// numbers. While the race world is paused nothing of a piece runs.
//
// The lists of cars a piece keeps (the cannon's loaded cars, the pit's caught and sinking ones,
// the loop's riders, the trace's cars in a stunt) name cars the world may delete mid-race (a
// script, the jam truck's removal): ForgetDeleted takes a deleted car out of every one of them.
// A piece deleted while the track stays lets go of its cars first (ReleaseAllHeld).
#include <cstdint>
#include <memory>
#include <vector>

#include "app/UpdateTime.h"
#include "render/BoundingVolume.h"
#include "world/TrackObject.h"

class CCarObject;

namespace stunt {

// The factory types of the pieces.
constexpr int kBarrelType = 11, kLoopType = 15, kPitType = 17, kSideForceType = 18, kTimedDeathType = 19,
              kCannonType = 20, kWaterType = 23;

// An owned volume built from a description at the piece's position, in the reference
// orientation, with its centre offset (in the reference frame).
std::unique_ptr<CBoundingSphere> MakeSphere(const CWorldObject& piece, float radius, const CVector& offset);
std::unique_ptr<CBoundingBox> MakeBox(const CWorldObject& piece, float sx, float sy, float sz,
                                      const CVector& offset);
// Gives the volume the piece's position and forward, with up (0, 1, 0).
void PlaceOnPiece(CBoundingVolume& volume, const CWorldObject& piece);
// The cars (by run-time type) whose volumes meet the volume, in the active list's order.
std::vector<CCarObject*> CarsIn(const CWorldObject& piece, CBoundingVolume& volume);
// The active objects whose volumes meet the volume.
std::vector<CWorldObject*> ObjectsIn(const CWorldObject& piece, CBoundingVolume& volume);
// An offset in the piece's own frame (rotation 0: forward -z, the route running +z) turned with
// the piece, as its mesh is turned.
CVector TurnWithPiece(const CWorldObject& piece, const CVector& offset);
// The piece's backward direction: its forward turned by pi about the vertical.
CVector Backward(const CWorldObject& piece);
// The world theme (0 jungle, 1 ice, 2 desert, 3 city).
int Theme(const CWorldObject& piece);
// A world sound at the piece's position for the car's driver slot.
void PlayWorldSound(const CWorldObject& piece, int soundId, bool loop, int driverSlot);
bool IsRacePaused();

// The cars a piece has hold of, for the race's trace: a car is reported once when the piece
// takes hold of it and once when it lets go. A deleted car is dropped without a report.
class CStuntLog {
public:
    explicit CStuntLog(const CWorldObject& piece) : m_piece(piece) {}
    void Enter(const CWorldObject& car);
    void Leave(const CWorldObject& car);
    // Every car not in the list is let go.
    void KeepOnly(const std::vector<const CWorldObject*>& still);
    void Forget(const CWorldObject* car);
    bool Has(const CWorldObject* car) const;
    std::size_t Size() const { return m_cars.size(); }

private:
    const CWorldObject& m_piece;
    std::vector<const CWorldObject*> m_cars;
};

// The cars a piece has just put back on the route. A car is put back near the piece (at the
// route node it reached last, or the road just before the piece) at a standstill: taken again
// before it got going, it would be put back again and again and never get past. So the piece lets
// such a car pass once: it is let go while it is inside the piece's volumes, and the piece takes
// hold of it again once it has been through and out, or when it has not come within 10 s. A car
// still inside 5 s after it came in is not passing but held there (a car under the timed death's
// gate that something stopped was never killed again, and stood there for good): the piece takes
// hold of it again too. From a standstill a car is through any of the pieces well within that.
class CLetGo {
public:
    static constexpr uint32_t kWaitMs = 10000;
    static constexpr uint32_t kPassMs = 5000;
    void Add(const CWorldObject& car);
    // Once a frame, with the cars in the piece's volumes now: forgets the cars that are through.
    void Update(const std::vector<CCarObject*>& inside, uint32_t dtMs);
    // Whether the piece lets the car pass (after this frame's Update).
    bool Has(const CWorldObject* car) const;
    void Forget(const CWorldObject* car);
    void Clear() { m_cars.clear(); }

private:
    struct SCar {
        const CWorldObject* car;
        bool beenInside;
        uint32_t waitedMs;  // before it came inside
        uint32_t insideMs;  // since it came inside
    };
    std::vector<SCar> m_cars;
};

}  // namespace stunt

// The base of the cannon, pit, side-force and timed-death pieces: nothing of its own.
class CStuntTrackObject : public CTrackObject {
public:
    using CTrackObject::CTrackObject;
};

class CBarrelStuntObject : public CTrackObject {
public:
    static constexpr float kMinRollSpeed = 1.5f;
    static constexpr float kCentreRadius = 16.0f;
    static constexpr float kCentrePush = 0.02f;
    static constexpr float kRollLift = 0.2f;

    explicit CBarrelStuntObject(int assetId);
    ~CBarrelStuntObject() override;
    void Create() override;
    void Update(uint32_t dtMs) override;
    void ForgetDeleted(const CWorldObject* other) override;

    int32_t GetRollDuration() const { return m_rollDuration; }
    const CVector& GetRollAxis() const { return m_rollAxis; }
    CBoundingSphere& GetRollSphere() const { return *m_rollSphere; }

private:
    void Roll(CCarObject& car);

    // The roll (its lift, spin, taunt, particles and sound) is given once a reference update
    // (app/UpdateTime.h) to a car that stays in the roll sphere, however short the updates: in
    // every update, the lift held a car at 4 ms updates on its way up twice as high as at 33 ms
    // ones, where gravity takes some of it back between two lifts. The cars that were rolled in
    // the last update, each with its reference updates (the first begins as it comes in).
    struct SRolling {
        const CWorldObject* car;
        CReferenceUpdates rolls;
    };
    std::vector<SRolling> m_rolling;
    CVector m_rollOffset{16.0f, 10.0f, 0.0f};
    std::unique_ptr<CBoundingSphere> m_rollSphere;
    std::unique_ptr<CBoundingSphere> m_centreSphere;
    std::unique_ptr<CBoundingBox> m_catchBox;
    float m_minRollSpeed = kMinRollSpeed;
    int32_t m_rollDuration = 0;
    CVector m_rollAxis{-1.0f, 0.0f, 0.0f};
    int32_t m_rollDirection = 0;
    stunt::CStuntLog m_log{*this};
};

class CCannonTrackObject : public CStuntTrackObject {
public:
    static constexpr uint32_t kHoldMs = 200;
    static constexpr uint32_t kLockoutMs = 400;
    static constexpr float kFireSpeed = 2.1f;
    static constexpr float kFireLift = 0.9f;

    struct SLoaded {
        CCarObject* car;
        uint32_t time;
        bool holding;
    };

    explicit CCannonTrackObject(int assetId);
    ~CCannonTrackObject() override;
    void Create() override;
    void Update(uint32_t dtMs) override;
    void ForgetDeleted(const CWorldObject* other) override;
    void ReleaseHeld(CWorldObject& other) override;
    void Fire(CCarObject& car);

    const std::vector<SLoaded>& GetLoaded() const { return m_loaded; }
    const CVector& GetMouthOffset() const { return m_mouthOffset; }

private:
    std::unique_ptr<CBoundingBox> m_barrelBox;
    CVector m_boxOffset{4.0f, 0.0f, 0.0f};
    CVector m_mouthOffset{0.0f, 30.0f, 25.0f};
    std::vector<SLoaded> m_loaded;
    stunt::CStuntLog m_log{*this};
};

class CDoDTrackObject : public CStuntTrackObject {
public:
    static constexpr float kStopSpeed = 0.14f;
    static constexpr float kFinalDepth = -3.9f;
    static constexpr float kCaughtDepth = -1.3f;
    // Per reference update (kReferenceUpdateMs): the sinking body's tip about x and z, its
    // sink once it has sunk for 500 ms, and a caught body's settling.
    static constexpr float kTipPitch = 0.007f;
    static constexpr float kTipRoll = 0.01f;
    static constexpr float kSinkStep = 0.018f;
    static constexpr float kSettleStep = 0.036f;

    struct SHeld {
        CCarObject* car;
        uint32_t time;
    };

    explicit CDoDTrackObject(int assetId);
    ~CDoDTrackObject() override;
    void Create() override;
    void Update(uint32_t dtMs) override;
    void ForgetDeleted(const CWorldObject* other) override;
    void ReleaseAllHeld() override;
    void RestartClock() override;

    // The handling factor of a car's slide threshold: 1.6 at 9.9 or below, 0.4 at 11.9 or above.
    static float HandlingFactor(float slideThreshold);
    const std::vector<SHeld>& GetCaught() const { return m_caught; }
    const std::vector<SHeld>& GetSinking() const { return m_sinking; }

private:
    std::unique_ptr<CBoundingBox> m_pitBox;
    float m_stopSpeed = kStopSpeed;
    float m_finalDepth = kFinalDepth;
    std::vector<SHeld> m_caught;
    std::vector<SHeld> m_sinking;
    float m_handling[7] = {0.6f, 1.0f, 0.2f, 8.0f, 9.0f, 1.0f, 1.0f};
    stunt::CStuntLog m_log{*this};
    stunt::CLetGo m_letGo;
};

class CSideForceTrackObject : public CStuntTrackObject {
public:
    static constexpr float kPushStrength = 0.06f;

    explicit CSideForceTrackObject(int assetId);
    ~CSideForceTrackObject() override;
    void Create() override;
    void Release() override;
    void Update(uint32_t dtMs) override;
    void ForgetDeleted(const CWorldObject* other) override;
    void RestartClock() override;

    // The move of one frame: the push axis turned with the piece, 2 x 0.06 x 2 x dt / 25 long.
    CVector PushStep(uint32_t dtMs) const;

private:
    std::unique_ptr<CBoundingBox> m_pushBox;
    std::unique_ptr<CBoundingBox> m_dropBox;
    CVector m_pushAxis{1.0f, 0.0f, 0.0f};
    float m_pushStrength = kPushStrength;
    stunt::CStuntLog m_log{*this};
    stunt::CLetGo m_letGo;
};

class CTimedDeathTrackObject : public CStuntTrackObject {
public:
    static constexpr float kKillRadius = 15.7f;
    struct STiming {
        int32_t idleMs, activeMs;
        float windowLow, windowHigh;
    };
    static STiming TimingOfTheme(int theme);

    explicit CTimedDeathTrackObject(int assetId);
    ~CTimedDeathTrackObject() override;
    void Create() override;
    void Release() override;
    void Update(uint32_t dtMs) override;
    void ForgetDeleted(const CWorldObject* other) override;
    // Idle again from the start, the crusher up, as when the race began.
    void RestartClock() override;

    bool IsActive() const { return m_active; }
    int32_t GetClock() const { return m_clock; }
    const STiming& GetTiming() const { return m_timing; }
    // Whether a car inside the sphere dies this frame.
    bool IsDeadly() const;

private:
    void Activate();
    void KillCar(CCarObject& car);

    STiming m_timing{4500, 1000, 6.5f, 9.5f};
    int32_t m_clock = 0;
    bool m_active = false;
    std::unique_ptr<CBoundingSphere> m_killSphere;
    stunt::CStuntLog m_log{*this};
    stunt::CLetGo m_letGo;
};
