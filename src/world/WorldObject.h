#pragma once
// The base of everything placed in a world: one asset, a position, a forward and an up axis, up
// to five bounding volumes, a collision recorder, the event controller of its scripts, an
// optional animator, sprite set and shadow, child objects, a lifetime, a collision delay and a
// highlight mode. Objects are made in two steps (the constructor, then Create) by the world
// content's factory, which owns them; code that ends an object sets its destroyed flag and the
// world deletes it at its next update.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Mesh.h"
#include "render/EffectOwner.h"
#include "render/Vector.h"
#include "world/CollisionRecorder.h"

class CAnimator;
class CBoundingVolume;
class CMesh;
class CObjectScripts;
class CSpriteSet;
class CWorldContent;

class CWorldObject : public CEffectOwner {
public:
    // Highlight modes: a steady tint, two pulsing tints, and none.
    enum EHighlight { kHighlightSteady = 0, kHighlightPulseB = 1, kHighlightPulseA = 2, kHighlightOff = 3 };
    static constexpr int32_t kHighlightPeriodMs = 2000;
    // Collision kinds: the kind argument of OnCollision and RecordCollision, and the value an
    // object reports to the other party of a collision (GetCollisionKind).
    enum ECollisionKind : int32_t {
        kCollisionNone = -1,   // before Create and after Release
        kCollisionWall = 1,    // the object's own sweep ran into a wall; a plain object's own kind
        kCollisionPiece = 2,   // its bounding volumes touched a track piece
        kCollisionQuiet = 3,   // a hit that needs no response
        kCollisionActive = 5,  // another active object; an active object's own kind
    };

    CWorldObject(int assetId, int32_t lifetimeMs, CWorldObject* parent, int32_t childKey);
    ~CWorldObject() override;
    CWorldObject(const CWorldObject&) = delete;
    CWorldObject& operator=(const CWorldObject&) = delete;

    // The asset ids of older releases for pieces that now live in the themed ranges.
    static int RemapLegacyAssetId(int assetId);

    virtual void Create();
    virtual void Release();
    // The mesh asset of the object: data 50 of its asset; -1 without one.
    virtual int GetTypeId() const;
    virtual void SetOrientation(const CVector& forward, const CVector& up);
    virtual void SetForward(const CVector& forward) { SetOrientation(forward, m_up); }
    virtual void SetForwardXYZ(float x, float y, float z) { SetOrientation(CVector(x, y, z), m_up); }
    virtual CVector GetForward() const { return m_forward; }
    virtual void CopyForward(CVector& out) const { out = m_forward; }
    virtual CVector GetUp() const { return m_up; }
    // The axes and position as drawn; a car draws its body apart from its physics.
    virtual CVector GetVisualForward() const { return m_forward; }
    virtual CVector GetVisualUp() const { return m_up; }
    // The mesh's world matrix; the identity without a mesh.
    void GetWorldMatrix(QUMatrix* out) const override;
    virtual void SetPosition(const CVector& position);
    virtual void SetPositionXYZ(float x, float y, float z) { SetPosition(CVector(x, y, z)); }
    virtual CVector GetPosition() const { return m_position; }
    virtual void CopyPosition(CVector& out) const { out = m_position; }
    virtual CVector GetVisualPosition() const { return m_position; }
    // Forward and up each turned about the axis by the angle (radians).
    virtual void Rotate(const CVector& axis, float angle);
    virtual void Update(uint32_t dtMs);
    virtual void Integrate(uint32_t /*dtMs*/) {}
    virtual void OnCollision(const CVector& impulse, int32_t kind, CWorldObject* other);
    virtual void RecordCollision(const CVector& direction, float magnitude, int32_t kind,
                                 CWorldObject* other);
    // A wall contact that has lasted: the physics of active objects calls it.
    virtual void OnHit(const CVector& /*impulse*/, int32_t /*kind*/, CWorldObject* /*other*/) {}
    // Every face of the mesh tree with the old texture asset gets the new one; true when any did.
    virtual bool ReplaceTexture(int oldTextureId, int newTextureId);
    // Texture set n (data 151 + n of the given asset) in place of the current one.
    virtual bool SetTextureSet(int set, int assetId);
    virtual int GetAltAssetId(int /*index*/) const { return -1; }
    // Replaces the mesh with an instance of the mesh asset, hung under the world's frame.
    virtual bool LoadMesh(int meshAssetId);
    // Two words for two things. Forget: drop every pointer to an object the world deletes.
    // Release: stop holding (carrying, catching, loading) a car, so that the holder moves it no
    // more.
    // The world is deleting `gone`: nothing this object keeps may name it afterwards.
    virtual void ForgetDeleted(const CWorldObject* gone) {
        if (m_recorder) m_recorder->Forget(gone);
    }
    // The world is deleting this object while the others stay: every car it holds (one caught
    // or carried by a stunt piece) is released first. Not called when the whole world goes.
    virtual void ReleaseAllHeld() {}
    // `held` starts again elsewhere (RestartAt): when this object holds it (a car carried round
    // a loop or loaded into a cannon), it releases it, so that nothing of this object moves it
    // from its new place.
    virtual void ReleaseHeld(CWorldObject& held) { (void)held; }
    // Back to how the object stood once it was made and placed: at the position, facing forward
    // with up (0, 1, 0) (a zero forward keeps the object's own), held by no other object, its
    // scripts started again, no collision remembered and none delayed. A race restarted in place
    // puts its cars back on the grid so; each kind of object clears what it carries besides.
    virtual void RestartAt(const CVector& position, const CVector& forward);
    // A race restarted in place: what the object does by the race's clock starts over as the race
    // first began it, so that a timed piece runs in the same phase after the new lights as after
    // the first: its script started again (the events added to it since go) and its children's,
    // and in each kind that keeps one, its own clock. RestartAt does the same for a car.
    virtual void RestartClock();
    // The bounding volumes at a pose other than the object's own (a blocked move puts them back
    // where the frame began while the object itself waits for the frame's end).
    void PlaceVolumes(const CVector& position, const CVector& forward, const CVector& up);

    // The steps of the physically simulated (active) objects, run by the world's passes over
    // the active list: the contact points before the collision pass, the finish after it.
    // Objects that do not move do nothing.
    virtual void StepContactPoints(uint32_t /*dtMs*/) {}
    virtual void FinishStep(uint32_t /*dtMs*/) {}

    // The factory types of the cars, the jam truck among them: the world tells cars apart by
    // them, so they are declared here, below the vehicles that register them.
    static constexpr int kCarFactoryType = 6, kJamTruckFactoryType = 22;
    // Cars and their driver's slot (-1 for anything else; the car class answers its own).
    bool IsCar() const { return m_factoryType == kCarFactoryType || m_factoryType == kJamTruckFactoryType; }
    virtual int GetDriverSlot() const { return -1; }
    // Pickups hand their type to a car that may take one (its driver allows it and it is no jam
    // truck) and holds a different one; only the car class answers.
    virtual bool CanCollectPickup() const { return false; }
    virtual int GetHeldPickupType() const { return -1; }
    virtual void CollectPickup(int /*type*/) {}

    int GetAssetId() const override { return m_assetId; }
    bool IsDestroyed() const override { return m_destroyed; }
    void SetDestroyed() { m_destroyed = true; }
    int32_t GetCollisionKind() const { return m_collisionKind; }
    void SetCollisionDelay(uint32_t ms) { m_collisionDelay = ms; }
    uint32_t GetCollisionDelay() const { return m_collisionDelay; }
    bool IsCollisionDelayed() const { return m_collisionDelay != 0; }
    CCollisionRecorder* GetCollisionRecorder() const { return m_recorder.get(); }
    CWorldObject* GetParent() const { return m_parent; }
    CMesh* GetMesh() const { return m_mesh.get(); }
    int32_t GetChildKey() const { return m_childKey; }
    CObjectScripts* GetEventController() const { return m_scripts.get(); }
    CSpriteSet* GetSpriteSet() const { return m_sprites.get(); }
    int GetTextureSet() const { return m_textureSet; }
    int32_t GetLifetime() const { return m_lifetime; }
    // The factory type the world made the object as (6 car, 22 jam truck, ...); -1 for one
    // made by hand or as a child.
    int GetFactoryType() const { return m_factoryType; }
    void SetFactoryType(int type) { m_factoryType = type; }

    // Animation: the animator exists when the asset describes tracks (data 63).
    void EnableAnimation(bool on) { m_animating = on; }
    bool IsAnimating() const { return m_animating; }
    void PlayAnimation(int track);
    int GetCurrentAnimId() const;
    float GetAnimFrame() const;
    CAnimator* GetAnimator() const { return m_animator.get(); }

    // Children: made from an asset under a key, hung under this object's mesh, updated after it
    // and deleted with it.
    bool AddChild(int assetId, int32_t key);
    CWorldObject* FindChild(int32_t key) const;
    std::size_t GetChildCount() const { return m_children.size(); }

    // Highlight: 0 steady tint C, 1 pulsing tint B, 2 pulsing tint A, 3 off.
    void SetHighlight(int mode);
    int GetHighlight() const { return m_highlightMode; }
    int32_t GetHighlightTimer() const { return m_highlightTimer; }

    // Overlap tests: never while either object's collision is delayed or has no volumes.
    static bool Overlaps(CWorldObject& a, CWorldObject& b);
    bool OverlapsVolume(CBoundingVolume& volume);
    std::size_t GetVolumeCount() const { return m_volumes.size(); }

    // The world that made the object (set by the factory before Create); null for a loose one.
    void SetWorld(CWorldContent* world) { m_world = world; }
    CWorldContent* GetWorld() const { return m_world; }

protected:
    void SetCollisionKind(int32_t kind) { m_collisionKind = kind; }
    // The object's shadow taken out of the run's shadow manager and given back (a car turning
    // invisible and visible again). Whatever was given, whether or not the object had a shadow
    // when its mesh was loaded, is taken out again when the object goes.
    void RemoveOwnShadow();
    void AddOwnShadow();
    void UpdateHighlight(uint32_t dtMs);
    void UpdateChildren(uint32_t dtMs);
    void ReportError(const char* message) const;

private:
    std::vector<int> ReadTextureSet(int assetId, int set) const;
    void SetFlatColour(bool flat, const CVector& colour);
    CVector TintColour(int which) const;

    CWorldContent* m_world = nullptr;
    int m_factoryType = -1;
    std::unique_ptr<CMesh> m_mesh;
    std::unique_ptr<CSpriteSet> m_sprites;
    std::vector<std::unique_ptr<CBoundingVolume>> m_volumes;
    std::unique_ptr<CCollisionRecorder> m_recorder;
    int32_t m_collisionKind = kCollisionNone;
    uint32_t m_collisionDelay = 0;
    CVector m_position{-1000.0f, -1000.0f, -1000.0f};
    CVector m_forward{0.0f, 0.0f, 1.0f};
    CVector m_up{0.0f, 1.0f, 0.0f};
    int m_assetId;
    std::unique_ptr<CAnimator> m_animator;
    std::vector<std::unique_ptr<CWorldObject>> m_children;
    CWorldObject* m_parent;
    int32_t m_childKey;
    std::unique_ptr<CObjectScripts> m_scripts;
    int m_textureSet = -1;
    bool m_animating = false;
    bool m_destroyed = false;
    bool m_hasShadow = false;
    uint32_t m_elapsed = 0;
    int32_t m_lifetime;
    int32_t m_highlightTimer = -1;
    bool m_highlightPulse = false;
    int m_highlightMode = kHighlightOff;
};
