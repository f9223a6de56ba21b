#pragma once
// The world object that moves under physics: cars, the jam truck and any scenery object whose
// asset is of the active kind. It is a small rigid set of one, three or five contact points;
// forces go to the points, the points are stepped against the terrain, and the object's pose is
// fitted to where they went. The world drives a frame in four passes, in this order:
//   Update (every object), StepContactPoints (every active object), Integrate (every object,
//   then the piece and pair collision passes, which call OnCollision), FinishStep.
// Integrate sweeps the frame's horizontal move for walls (terrain steps higher than the step
// height); a response either deflects the velocities at once or sets pending velocities and
// switches physics off, so that FinishStep puts the object back to its frame-start pose.
//
// Five-point objects (cars): point 0 centre, 1 and 2 rear, 3 and 4 front. Offsets are in the
// asset frame, forward -x and up +y.
#include <cstdint>
#include <memory>
#include <vector>

#include "render/Vector.h"
#include "world/ContactPoint.h"
#include "world/Force.h"
#include "world/WorldObject.h"

class CContactNet;

// The asset values an active object is made from (already scaled as the game uses them).
struct SActiveAssetValues {
    float mass = 1.0f;          // data 70 × 0.01
    float stepHeight = 0.0f;    // data 73
    uint32_t contactCount = 1;  // data 74: 1, 3 or 5
    CVector offsets[5];         // data 75, 78, 79, 76, 77 for points 0 to 4
    float friction = 0.0f;      // data 80 × 0.00018
    float value81 = 0.0f, value82 = 0.0f;
    CVector gravity{0.0f, -0.16f, 0.0f};  // data 83 × 0.16
    float spring = 1.0f;                  // data 84
    uint32_t netSize = 0;                 // data 85: 0 no contact net
};

class CActiveWorldObject : public CWorldObject {
public:
    static constexpr uint32_t kMaxContacts = 5;
    static constexpr float kTransferDistance = 120.0f;

    CActiveWorldObject(int assetId, int32_t lifetimeMs);
    ~CActiveWorldObject() override;

    // Reads the asset's values (data 70 to 85) through the world's services; a value the asset
    // lacks keeps its default. Without a world every value is the default.
    static SActiveAssetValues ReadAssetValues(CWorldContent* world, int assetId);

    void Create() override;
    void Release() override;
    void SetPosition(const CVector& position) override;
    // The points turn with the object, however it is turned (a script's turn included).
    void SetOrientation(const CVector& forward, const CVector& up) override;
    void Update(uint32_t dtMs) override;
    void Integrate(uint32_t dtMs) override;
    void OnCollision(const CVector& impulse, int32_t kind, CWorldObject* other) override;
    void StepContactPoints(uint32_t dtMs) override;
    void FinishStep(uint32_t dtMs) override;
    void ForgetDeleted(const CWorldObject* other) override;
    // At rest besides: every point still and standing on the ground where the pose puts it, no
    // force handed on from others, the frame's pose saved as it is.
    void RestartAt(const CVector& position, const CVector& forward) override;

    virtual float GetFriction() const { return m_values.friction; }
    // The car's wheel grip; plain active objects have no wheels.
    virtual float GetWheelGrip() const { return 0.0f; }
    // Whether something (a stunt piece's handling) holds the wheel grip above the object's own.
    virtual bool IsWheelGripRaised() const { return false; }
    virtual void SetAxes(const CVector& forward, const CVector& up);
    virtual void SetFacing(const CVector& forward);
    virtual void CheckCollisionLog();
    virtual std::unique_ptr<CContactPoint> CreateContactPoint(const SContactPointDesc& desc);
    virtual float ReflectFromSurface(const CVector& impulse, int32_t kind, CWorldObject* other);
    virtual void RespondToLoggedHit(const CVector& push);
    virtual float RespondToObjectHit(const CVector& impulse, int32_t kind, CWorldObject* other);
    virtual void HandleCollision(const CVector& impulse, int32_t kind, CWorldObject* other);
    virtual float RespondToWallHit(const CVector& impulse, int32_t kind, CWorldObject* other);

    CVector GetVelocity() const;
    CVector GetPreviousVelocity() const;
    void SetVelocity(const CVector& v);
    bool IsMovingForward() const;
    void ApplyForce(const CForce& force);
    void ApplyForceAt(const CForce& force, uint32_t index);
    bool IsOnGround() const { return IsSupportedBy(CountGroundContacts()); }
    bool IsSupportedBy(uint32_t onGround) const;
    bool IsSupported() const { return m_supported; }
    uint32_t CountGroundContacts() const;
    uint32_t CountPreviousGroundContacts() const;
    uint32_t GetContactCount() const { return uint32_t(m_points.size()); }
    CContactPoint* GetContactPoint(uint32_t i) const {
        return i < m_points.size() ? m_points[i].get() : nullptr;
    }
    float GetMass() const { return m_mass; }
    float GetStepHeight() const { return m_stepHeight; }
    const SActiveAssetValues& GetAssetValues() const { return m_values; }
    const CVector& GetCentreOffset() const { return m_centreOffset; }
    CVector GetFrameDisplacement() const { return GetPosition() - m_savedPosition; }
    CVector GetSavedPosition() const { return m_savedPosition; }
    CVector GetSavedForward() const { return m_savedForward; }
    CVector GetSavedUp() const { return m_savedUp; }
    const CVector& GetSteppedPosition(uint32_t i) const { return m_stepped[i < kMaxContacts ? i : 0]; }
    void RotateAboutAxis(const CVector& axis, float angle);
    bool IsPhysicsEnabled() const { return m_physicsEnabled; }
    void SetPhysicsEnabled(bool on) { m_physicsEnabled = on; }
    bool IsColliding() const { return m_colliding; }
    CContactNet* GetContactNet() const { return m_net.get(); }
    CForceTransferer* GetForceTransferer() const { return m_transferer.get(); }

    // The force transferer's side: the mean of the points' forces since the last Integrate, and
    // every point's force sum scaled and added to.
    CVector GetFrameForce() const;
    void ScaleForcesAndAdd(const CForce& force, float factor);
    void StoreContactVelocities();
    // The common velocity change of the wall responses: every point along r.
    void ApplyDeflection(const CVector& r);

    // Points i placed around the position on the current axes.
    void PlaceContactPoints();
    // The asset-frame offset turned onto the given axes.
    static CVector TurnOffset(const CVector& offset, const CVector& forward, const CVector& up);

protected:
    // The values Create builds from; a subclass (or a test) may supply its own.
    virtual SActiveAssetValues LoadAssetValues();
    void SavePose();
    void RestoreSavedPose();
    void LiftOnTakeOff();
    void FitPoseToContacts();
    CVector FitGroundNormal(SContactRecord* records, uint32_t onGround) const;
    static bool IsTooSteep(const CVector& up);
    CVector FitForward(const SContactRecord* records) const;
    CVector FitPosition(const SContactRecord* records, const CVector& forward, const CVector& up) const;
    bool MoveAndCollide(uint32_t dtMs, CVector& normal);
    bool SweepMove(uint32_t dtMs, CVector& normal);
    bool TestSweepStep(CVector* points, const CVector& position, CVector& normal);
    CVector WallNormal(const bool* blocked, const CVector* points) const;
    // How an object met another: by the angle between its heading and the hit normal.
    enum EHitMode : int { kHitHeadOn = 0, kHitGlancing = 1, kHitPushed = 2 };
    CVector ObjectHitVelocity(int mode, const CActiveWorldObject* other, const CVector& n) const;
    // The position whose contact points lie at points, on the saved axes.
    CVector PositionFromPoints(const CVector* points, const CVector& base) const;
    // The mean of the points that also make the centre offset (for five points, 1 to 4).
    CVector MeanOfCentrePoints(const CVector* points) const;

private:
    SActiveAssetValues m_values;
    float m_mass = -1.0f;
    float m_stepHeight = 0.0f;
    bool m_supported = false;
    std::vector<std::unique_ptr<CContactPoint>> m_points;
    CVector m_centreOffset;
    CVector m_stepped[kMaxContacts];
    std::unique_ptr<CContactNet> m_net;
    std::unique_ptr<CForceTransferer> m_transferer;
    CVector m_savedPosition;
    CVector m_savedForward{0.0f, 0.0f, 1.0f};
    CVector m_savedUp{0.0f, 1.0f, 0.0f};
    bool m_savedSupported = false;
    bool m_physicsEnabled = true;
    // The length of the update in progress (a reference update until the first step), for the
    // once-an-update rules of the collision responses.
    uint32_t m_stepMs = kReferenceUpdateMs;
    // The time an object hit's push stands for in the update in progress. A contact pushes as
    // 33 ms updates find it: its first hit in full, a whole reference update's push, however
    // short the update; after that by the time the contact has lasted beyond what its pushes
    // stood for, so that a contact of 33, 66 or 99 ms pushes once, twice or three times at any
    // update length. By each short update's share from the first hit, a graze found in one short
    // update pushed two cars a fraction of what the same graze does at 33 ms: they stayed side by
    // side, met again and again, and each hit's lock of the steering kept them from steering
    // through a corner. The contact's length, and the time its pushes stood for.
    uint32_t m_hitPushMs = kReferenceUpdateMs;
    uint32_t m_contactMs = 0;
    uint32_t m_contactPushedMs = 0;
    uint32_t m_sinceHitMs = kReferenceUpdateMs;  // since the end of the last update with a hit
    bool m_hitPushed = false;                    // an object hit pushed in the update in progress
    // An object hit caps the speed at 1.5 once a reference update of a contact, from its first
    // hit: capped at every hit, a car at short updates gained speed for a few ms between two
    // caps where one at 33 ms gained for 33, and a contact slowed it the more, the shorter the
    // updates. Between two caps a hit leaves the object no faster than it was (or 1.5): two cars
    // pushing each other uncapped sped each other up in every update. The clock of the contact
    // in progress, and whether a cap is due in this update.
    CReferenceUpdates m_contactClock;
    bool m_capDue = true;
    bool m_colliding = false;
};
