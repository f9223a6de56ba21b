#pragma once
// The loop-the-loop piece. A car that touches the entry sphere is taken out of normal physics: it
// is parked at the loop's hub with no velocity while its body pivot (which carries the drawn body)
// goes round a vertical circle of radius 19, drifting 14 units sideways over the turn; when the
// turn is complete the car is put down at the exit with speed 1.9. A second sphere beyond the exit
// pushes slow objects away so that the exit stays clear. The loop is the one piece with its own
// physics step (Integrate). Offsets are in the piece's own frame (rotation 0: forward -z, the
// route running +z) and turn with the piece; the entry sphere's offset is in the volumes' frame.
#include <cstdint>
#include <memory>
#include <vector>

#include "app/UpdateTime.h"
#include "vehicle/StuntTrackObjects.h"

class CLoopTrackObject : public CTrackObject {
public:
    static constexpr int32_t kTurnMs = 800;
    static constexpr float kRadius = 19.0f;
    static constexpr float kSideDrift = 14.0f;
    static constexpr float kExitSpeed = 1.9f;
    static constexpr float kClearSpeed = 2.0f;
    static constexpr float kClearForce = 0.17f;

    struct SRider {
        CCarObject* car;
        float angle;  // radians
    };

    explicit CLoopTrackObject(int assetId);
    ~CLoopTrackObject() override;
    void Create() override;
    void Update(uint32_t dtMs) override;
    void Integrate(uint32_t dtMs) override;
    void ForgetDeleted(const CWorldObject* other) override;
    void ReleaseAllHeld() override;
    void ReleaseHeld(CWorldObject& other) override;

    const std::vector<SRider>& GetRiders() const { return m_riders; }
    // Where a rider's car stands (the hub) and where it is put down (the exit), in the world.
    CVector GetHubPosition() const;
    CVector GetExitPosition() const;
    // The body pivot's place relative to the car at angle theta.
    static CVector PivotOffset(float theta);
    // The angle one step of dt ms later.
    static float NextAngle(float theta, uint32_t dtMs);

private:
    void AddEnteringCars();
    void ReleaseFinishedCars();
    void ClearExit();
    void Carry(SRider& rider, uint32_t dtMs);

    std::vector<SRider> m_riders;
    // The sparks under a riding car: one system started each reference update, as many a second
    // at any update length.
    CReferenceUpdates m_sparks;
    uint32_t m_sparksDue = 0;
    std::unique_ptr<CBoundingSphere> m_entrySphere;
    std::unique_ptr<CBoundingSphere> m_clearSphere;
    CVector m_exitOffset{-7.0f, 0.0f, 19.0f};
    CVector m_circleCentre{0.0f, 19.0f, 0.0f};
    stunt::CStuntLog m_log{*this};
};
