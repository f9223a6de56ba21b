#pragma once
// Bounding volumes of solid world objects: spheres and oriented boxes placed at the object's
// position, turned with its orientation and shifted by a centre offset. A change of position
// or orientation only marks the volume; the world geometry is recomputed by Update the next
// time a test reads it. Collision handling asks BoundingVolumesIntersect.
//
// The tests are the game's own and gameplay depends on them: two spheres touch when the sum of
// their squared radii reaches the squared distance (not the square of the summed radii), and
// boxes meet only when a corner of one lies inside the other.
#include <cstdint>

#include "assets/ObjectAssets.h"  // the volume kinds as the assets store them
#include "render/Vector.h"

// Ten 32-bit words as the object assets store them: kind (0 sphere, 1 box, -1 none), position,
// centre offset, then the sphere's radius or the box's full sizes along x, y and z.
struct CBoundingVolumeDesc {
    static constexpr int32_t kNone = SVolumeDescriptor::kNone, kSphere = SVolumeDescriptor::kSphere,
                             kBox = SVolumeDescriptor::kBox;
    int32_t kind = kNone;
    CVector position;
    CVector centreOffset;
    float size[3] = {0.0f, 0.0f, 0.0f};
};
static_assert(sizeof(CBoundingVolumeDesc) == 40, "the description is ten words");

struct CBoundingSphereDesc : CBoundingVolumeDesc {
    CBoundingSphereDesc() { kind = kSphere; }
    float& Radius() { return size[0]; }
};
struct CBoundingBoxDesc : CBoundingVolumeDesc {
    CBoundingBoxDesc() { kind = kBox; }
};

class CBoundingVolume {
public:
    // The reference orientation in which corners and centre offsets are given: facing -x, y up.
    static const CVector DefaultDirection;
    static const CVector DefaultUp;

    CBoundingVolume() = default;
    virtual ~CBoundingVolume();
    CBoundingVolume(const CBoundingVolume&) = delete;
    CBoundingVolume& operator=(const CBoundingVolume&) = delete;

    // Resets, then takes the description; false (and left reset) when its kind is not this
    // class's.
    virtual bool Build(const CBoundingVolumeDesc& desc) = 0;
    virtual void Reset();
    virtual CVector GetPosition() const { return m_position; }
    virtual bool SetPosition(const CVector& position);
    virtual bool SetOrientation(const CVector& direction, const CVector& up);
    // Recomputes the world geometry when marked.
    virtual void Update();
    virtual CVector GetCentreOffset() const { return m_centreOffset; }
    virtual void DoNothing() {}

    bool IsBuilt() const { return m_built; }
    bool IsDirty() const { return m_dirty; }
    float GetRadiusSquared() const { return m_radiusSquared; }
    // The centre relative to the position, turned into the current orientation.
    CVector GetWorldCentre();
    // Does not mark the volume: takes effect at the next change of position or orientation.
    CVector SetCentreOffset(float x, float y, float z);
    CVector SetCentreOffset(const CVector& offset) { return SetCentreOffset(offset.x, offset.y, offset.z); }
    // 1 box, 0 sphere, -1 anything else.
    int GetKind() const;

protected:
    // The part of Build shared by both kinds.
    void BuildCommon(const CBoundingVolumeDesc& desc);
    // rotatedCentreOffset from centreOffset and the orientation.
    void RotateCentreOffset();
    bool HasOrientation() const;
    // From the reference orientation into the current one.
    void TurnPoints(CVector* points, int n) const;

    bool m_built = false;
    CVector m_position;
    CVector m_up = CVec3();
    CVector m_direction = CVec3();
    CVector m_centreOffset;
    CVector m_rotatedCentreOffset;
    float m_radiusSquared = 0.0f;
    bool m_dirty = false;
};

class CBoundingSphere : public CBoundingVolume {
public:
    bool Build(const CBoundingVolumeDesc& desc) override;
};

class CBoundingBox : public CBoundingVolume {
public:
    struct SPlane {
        CVector point;
        CVector normal;
    };

    CBoundingBox() { m_dirty = true; }
    bool Build(const CBoundingVolumeDesc& desc) override;
    void Update() override;

    void UpdateCorners();
    void UpdatePlanes();
    // After Update: inside or on a face.
    bool ContainsPoint(const CVector& q) const;
    const CVector* GetWorldCorners() const { return m_worldCorners; }
    const CVector* GetLocalCorners() const { return m_localCorners; }

private:
    CVector m_localCorners[8];
    CVector m_worldCorners[8];
    SPlane m_planes[6];
};

bool SpheresIntersect(CBoundingVolume& a, CBoundingVolume& b);
bool BoxIntersectsSphere(CBoundingBox& box, CBoundingVolume& sphere);
bool BoxesIntersect(CBoundingBox& a, CBoundingBox& b);
bool AnyCornerInside(const CBoundingBox& a, const CBoundingBox& b);
bool BoundingVolumesIntersect(CBoundingVolume& a, CBoundingVolume& b);
