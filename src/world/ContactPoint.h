#pragma once
// One mass point of an active object: a position, a velocity and the forces of the step. It
// follows the terrain, decides by itself whether it stands on the ground, and is where gravity,
// ground reaction, ground friction and the integration live. A car's points are wheels, which
// add grip across the car's heading, a slope force that depends on it, and a steering angle.
//
// Time is physics time h = dt (ms) × GetPhysicsTimeScale(): one unit is 25 ms, velocities are
// world units per unit, and a force changes a velocity by force × h.
#include <cstdint>

#include "app/UpdateTime.h"
#include "render/Vector.h"
#include "world/Force.h"
#include "world/Terrain.h"

class CActiveWorldObject;

float GetPhysicsTimeScale();

// What an owner hands a new contact point.
struct SContactPointDesc {
    int32_t index = -1;
    CVector offset;         // in the asset frame: forward -x, up +y
    CVector ownerPosition;  // the point starts at the owner's position plus the offset
    bool onGround = true;
    CActiveWorldObject* owner = nullptr;
    float friction = 0.0f;  // the owner's, not used by the point
    float value81 = 0.0f, value82 = 0.0f;
    CVector gravity;
    float spring = 0.0f;
};

// A point as the pose fit sees it.
struct SContactRecord {
    int32_t index = 0;
    CVector position;
    bool onGround = false;
};

class CContactPoint : public CTopographyFollower {
public:
    // Below this horizontal speed (at a reference update) a point stops.
    static constexpr float kStopSpeed = 0.05f;

    CContactPoint() = default;
    ~CContactPoint() override { CContactPoint::Reset(); }
    CContactPoint(const CContactPoint&) = delete;
    CContactPoint& operator=(const CContactPoint&) = delete;

    virtual void AddForce(const CForce& force);
    virtual void Update(uint32_t dtMs);
    virtual void CommitVelocity();
    virtual void ApplyGroundReaction(const CVector& normal);
    virtual void ApplyGroundFriction();

    void Setup(const SContactPointDesc& desc);
    void Reset();
    void BeginStep();
    void RestoreStep();
    void MoveTo(const CVector& position);
    // At rest at the position and standing on the ground, as a point just set up: no velocity,
    // no force, nothing pending and nothing kept of where it was before.
    void Settle(const CVector& position);
    // This update's forces slow the point to a standstill (a brake), never past it: see Integrate.
    void BrakeToRest() { m_brakingToRest = true; }
    void SetPendingVelocity(const CVector& v);
    bool HasPendingVelocity() const { return m_pending; }
    const CVector& GetPendingVelocity() const { return m_pendingVelocity; }

    int32_t GetIndex() const { return m_index; }
    bool IsSetUp() const { return m_setUp != 0; }
    CActiveWorldObject* GetOwner() const { return m_owner; }
    const CVector& GetPosition() const { return m_position; }
    void SetPosition(const CVector& p) { m_position = p; }
    const CVector& GetFrameStartPosition() const { return m_frameStart; }
    void SetFrameStartPosition(const CVector& p) { m_frameStart = p; }
    const CVector& GetOlderPosition() const { return m_older; }
    const CVector& GetVelocity() const { return m_velocity; }
    void SetVelocity(const CVector& v) { m_velocity = v; }
    const CVector& GetPreviousVelocity() const { return m_previousVelocity; }
    void SetPreviousVelocity(const CVector& v) { m_previousVelocity = v; }
    const CVector& GetLocalOffset() const { return m_offset; }
    void SetLocalOffset(const CVector& v) { m_offset = v; }
    bool IsOnGround() const { return m_onGround; }
    void SetOnGround(bool on) { m_onGround = on; }
    bool WasOnGround() const { return m_wasOnGround; }
    void SetWasOnGround(bool on) { m_wasOnGround = on; }
    const CVector& GetLastGroundNormal() const { return m_groundNormal; }
    const CVector& GetLastForceSum() const { return m_lastForceSum; }
    const CVector& GetForceSum() const { return m_forceSum; }
    void SetForceSum(const CVector& f) { m_forceSum = f; }
    // Adds to the sum without touching the frame force (the force transferer's way in).
    void AddToForceSum(const CVector& f) { m_forceSum += f; }
    const CVector& GetFrameForce() const { return m_frameForce; }
    void ClearFrameForce() { m_frameForce.Clear(); }
    const CVector& GetGravity() const { return m_gravity; }
    float GetSpring() const { return m_spring; }

    // Mode 1: off the ground first, then by height, both ascending; mode 2: by index; mode 3:
    // by height alone. Other modes leave the records alone.
    static void SortContactRecords(SContactRecord* records, int n, int mode);

protected:
    void Integrate(float h);
    void UpdateGroundContact(float h);
    // Whether a point above the ground after a step of h is taken as landed.
    bool WouldLand(float ground, float h) const;
    void LiftOffGround(float ground);
    // The race world's ground factor times the spring.
    float GroundScale() const;

    int32_t m_index = -1;
    CVector m_position;
    CVector m_frameStart;
    CVector m_older;
    CVector m_velocity;
    CVector m_previousVelocity;
    CVector m_lastForceSum;
    float m_cachedGround = -1000000.0f;
    CVector m_cachedGroundAt{-1000000.0f, -1000000.0f, -1000000.0f};
    CActiveWorldObject* m_owner = nullptr;
    bool m_onGround = false;
    bool m_wasOnGround = false;
    CVector m_groundNormal{0.0f, 1.0f, 0.0f};
    CVector m_offset;
    int32_t m_setUp = 0;
    CVector m_forceSum;
    CVector m_frameForce;
    CVector m_gravity;
    float m_spring = 0.0f;
    CVector m_pendingVelocity;
    bool m_pending = false;
    float m_step = 0.0f;  // this update's integration step, known to the forces added in it
    uint32_t m_stepMs = 0;  // and the update's length
    bool m_brakingToRest = false;
    // What is left of the reference update that began at a standstill: friction takes nothing in
    // it (see ApplyGroundFriction).
    uint32_t m_frictionFreeMs = 0;
};

class CWheelContactPoint : public CContactPoint {
public:
    void Setup(const SContactPointDesc& desc, float steerLimit);
    void AddForce(const CForce& force) override;
    void ApplyGroundReaction(const CVector& normal) override;
    void ApplyGroundFriction() override;
    void SetSteering(float fraction) { m_steerAngle = fraction * m_steerLimit; }
    float GetSteerAngle() const { return m_steerAngle; }
    float GetSteerLimit() const { return m_steerLimit; }

private:
    float m_steerLimit = 0.0f;
    float m_steerAngle = 0.0f;
};
