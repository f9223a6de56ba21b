#pragma once
// The base of everything placed in a world: one asset, a position, a forward and an up axis, a
// collision recorder, a lifetime and a collision delay. Objects are made in two steps (the
// constructor, then Create) by the world content's factory, which owns them; code that ends an
// object sets its destroyed flag and the world deletes it at its next update.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Mesh.h"
#include "render/Vector.h"
#include "world/CollisionRecorder.h"

class CBoundingVolume;
class CMesh;
class CWorldContent;

class CWorldObject {
public:
    CWorldObject(int assetId, int32_t lifetimeMs, CWorldObject* parent, int32_t childKey);
    virtual ~CWorldObject();
    CWorldObject(const CWorldObject&) = delete;
    CWorldObject& operator=(const CWorldObject&) = delete;

    // The asset ids of older releases for pieces that now live in the themed ranges.
    static int RemapLegacyAssetId(int assetId);

    virtual void Create();
    virtual void Release();
    // The mesh asset of the object: data 50 of its asset; -1 without one.
    virtual int GetTypeId() const;
    virtual void SetOrientation(const CVector& forward, const CVector& up);
    void SetForward(const CVector& forward) { SetOrientation(forward, m_up); }
    void SetForwardXYZ(float x, float y, float z) { SetOrientation(CVector(x, y, z), m_up); }
    CVector GetForward() const { return m_forward; }
    CVector GetUp() const { return m_up; }
    virtual void SetPosition(const CVector& position);
    void SetPositionXYZ(float x, float y, float z) { SetPosition(CVector(x, y, z)); }
    CVector GetPosition() const { return m_position; }
    virtual void Update(uint32_t dtMs);
    virtual void Integrate(uint32_t /*dtMs*/) {}
    virtual void OnCollision(const CVector& impulse, int32_t kind, CWorldObject* other);
    virtual void RecordCollision(const CVector& direction, float magnitude, int32_t kind,
                                 CWorldObject* other);
    // A wall contact that has lasted (an active object calls it); nothing in the base.
    virtual void OnHit(const CVector& /*impulse*/, int32_t /*kind*/, CWorldObject* /*other*/) {}
    // The physics passes of a frame that only active objects take part in (see
    // CActiveWorldObject): after every object's Update, every active object's StepContactPoints;
    // after the collision pass, every active object's FinishStep.
    virtual void StepContactPoints(uint32_t /*dtMs*/) {}
    virtual void FinishStep(uint32_t /*dtMs*/) {}
    // The world is deleting other: nothing this object keeps may name it afterwards.
    virtual void ForgetObject(const CWorldObject* other) {
        if (m_recorder) m_recorder->Forget(other);
    }
    // The bounding volumes at a pose other than the object's own (a blocked move puts them back
    // where the frame began while the object itself waits for the frame's end).
    void PlaceVolumes(const CVector& position, const CVector& forward, const CVector& up);

    int GetAssetId() const { return m_assetId; }
    bool IsDestroyed() const { return m_destroyed; }
    void SetDestroyed() { m_destroyed = true; }
    int32_t GetCollisionKind() const { return m_collisionKind; }
    void SetCollisionDelay(uint32_t ms) { m_collisionDelay = ms; }
    uint32_t GetCollisionDelay() const { return m_collisionDelay; }
    bool IsCollisionDelayed() const { return m_collisionDelay != 0; }
    void EnableAnimation(bool on) { m_animating = on; }
    bool IsAnimating() const { return m_animating; }
    CCollisionRecorder* GetCollisionRecorder() const { return m_recorder.get(); }
    CWorldObject* GetParent() const { return m_parent; }
    CMesh* GetMesh() const { return m_mesh.get(); }
    // Replaces the mesh with an instance of the mesh asset, hung under the world's frame.
    virtual bool LoadMesh(int meshAssetId);
    int32_t GetChildKey() const { return m_childKey; }

    // Overlap tests: never while either object's collision is delayed or has no volumes.
    static bool Overlaps(CWorldObject& a, CWorldObject& b);
    bool OverlapsVolume(CBoundingVolume& volume);
    std::size_t GetVolumeCount() const { return m_volumes.size(); }

    // The world that made the object (set by the factory before Create); null for a loose one.
    void SetWorld(CWorldContent* world) { m_world = world; }
    CWorldContent* GetWorld() const { return m_world; }

protected:
    void SetCollisionKind(int32_t kind) { m_collisionKind = kind; }

private:
    CWorldContent* m_world = nullptr;
    std::unique_ptr<CMesh> m_mesh;
    std::unique_ptr<CCollisionRecorder> m_recorder;
    std::vector<std::unique_ptr<CBoundingVolume>> m_volumes;
    int32_t m_collisionKind = -1;
    uint32_t m_collisionDelay = 0;
    CVector m_position{-1000.0f, -1000.0f, -1000.0f};
    CVector m_forward{0.0f, 0.0f, 1.0f};
    CVector m_up{0.0f, 1.0f, 0.0f};
    int m_assetId;
    CWorldObject* m_parent;
    int32_t m_childKey;
    bool m_animating = false;
    bool m_destroyed = false;
    uint32_t m_elapsed = 0;
    int32_t m_lifetime;
};
