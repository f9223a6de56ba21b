#pragma once
// A ground splat: a short-lived patch (oil, glue, ice, mud; one kind per asset 12200 to 12203)
// that the splat pickups and the jam truck drop. It lies 1.5 above the terrain, tilted to the
// ground, re-reads the ground on its first update and every eleventh after, and acts on every
// car on the ground inside its touch sphere each frame until its lifetime runs out. The
// follower base comes first: it keeps the triangle of the last ground query, so the splat stays
// on the surface it was dropped on. The factory (type 21, parameter = lifetime in ms) hands back
// the world-object part.
#include <cstdint>
#include <memory>
#include <vector>

#include "app/UpdateTime.h"
#include "world/Terrain.h"
#include "world/WorldObject.h"

class CBoundingSphere;
class CCarObject;
class CWorldContent;

class CSplodgeWO : public CTopographyFollower, public CWorldObject {
public:
    static constexpr int kFactoryType = 21;
    static constexpr int kSpin = 12200, kGlue = 12201, kIce = 12202, kMud = 12203;
    static constexpr float kTouchRadius = 6.0f;
    static constexpr float kHeightAboveGround = 1.5f;
    // Frames between two ground re-placings after the first.
    static constexpr int32_t kGroundInterval = 10;
    // The car scripts the splats add, how long their events live, and the pickup cooldowns.
    static constexpr int kSpinScript = 50069, kIceScript = 50072, kMudScript = 50074;
    static constexpr int kScriptLifetimeMs = 200;
    static constexpr float kGlueSpeed = 0.25f;
    static constexpr float kMudReach = 0.3f;

    CSplodgeWO(int assetId, int32_t lifetimeMs);
    ~CSplodgeWO() override;

    void SetOrientation(const CVector& forward, const CVector& up) override;
    void SetPosition(const CVector& position) override;
    void Update(uint32_t dtMs) override;

    // Every car on the ground inside the touch sphere, in the active list's order, gets the
    // splat's effect; the first car whose collision delay runs ends the pass for this frame.
    // dtMs is the length of the update the pass belongs to.
    void AffectCars(uint32_t dtMs);

    int32_t GetGroundCountdown() const { return m_groundCountdown; }
    const CBoundingSphere& GetTouchSphere() const { return *m_touch; }

private:
    // The glue's clock of one car inside the sphere, from the update it came in.
    struct SGlueHold {
        const CCarObject* car = nullptr;  // compared only: a car gone from the world is not inside
        CReferenceUpdates clock;
    };

    // False when the car's state left it untouched. holdDown: the glue cuts the car's speed in
    // this update.
    bool Affect(CCarObject& car, bool holdDown);
    // Whether the glue cuts the speed of this car, inside the sphere, in an update of dtMs.
    bool GlueHoldsDown(const CCarObject& car, uint32_t dtMs, std::vector<SGlueHold>& kept);

    int32_t m_groundCountdown = 0;
    std::unique_ptr<CBoundingSphere> m_touch;
    bool m_reportedMade = false;
    // The driver slots (bit slot + 1) the race has heard of this splat acting on.
    uint32_t m_reportedSlots = 0;
    // The glue's clock for each car inside the sphere since the update it came in.
    std::vector<SGlueHold> m_glueHolds;
};

// The first ground splat among the world's objects whose grid cell is the cell of one of the
// points (the computer drivers steer around it); null when there is none.
CSplodgeWO* FindSplatInCells(const CWorldContent& world, const CVector* points, int count);
