#pragma once
// The race world's terrain: the upward triangles of the world's meshes sorted into square
// buckets over the XZ plane, answering how high the ground is at (x, z) and which way it faces.
// A follower (a contact point, a splat, a contact net) remembers the triangle of its last query
// so that it stays on the surface it was on, even where a higher one overlaps it.
//
// The remembered triangle is a place in a bucket (bucket, slot), never a pointer: a hint that
// outlives a rebuilt or deleted terrain is only ever a place that is checked before use, so it
// can point at nothing freed.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "render/Vector.h"

class CEntity;
class CTexture;
class CWorldContent;

struct STerrainTriangle {
    CVector corners[3];
    float minX = 0, minZ = 0, maxX = 0, maxZ = 0;
    float a = 0, b = 0, c = 0;  // plane y = a x + b z + c
    CVector normal;             // unit, y not negative
};

// Where the last query of a follower found its triangle; {-1, -1} is none.
struct STerrainHint {
    int32_t bucket = -1;
    int32_t slot = -1;
    void Clear() { bucket = slot = -1; }
    bool IsSet() const { return bucket >= 0; }
};

class CTerrainMapper {
public:
    static constexpr float kBucketSize = 25.0f;
    // Whether a face's texture makes ground; the default takes every face.
    using TerrainTest = std::function<bool(const CTexture*)>;

    CTerrainMapper() = default;
    virtual ~CTerrainMapper() = default;
    CTerrainMapper(const CTerrainMapper&) = delete;
    CTerrainMapper& operator=(const CTerrainMapper&) = delete;

    // Sizes the buckets to the XZ bounds of every vertex of the tree (the origin always inside)
    // and adds its terrain triangles.
    bool CreateFromMesh(CEntity* root, const TerrainTest& isTerrain = {});
    bool Init(float cellX, float cellZ, uint32_t columns, uint32_t rows, float minX, float minZ);
    void Clear();
    // Adds the faces of one mesh and its children, depth first.
    bool AddMesh(CEntity* entity, const TerrainTest& isTerrain);
    // Adds a triangle unless it is rejected (a corner above 50, degenerate or not facing up).
    bool AddTriangles(const CVector* corners, std::size_t triangles);
    static bool IsRejectedTriangle(const CVector& a, const CVector& b, const CVector& c);
    bool AddTriangle(const CVector& a, const CVector& b, const CVector& c);

    // The triangles of a bucket, the last added first; empty outside the grid.
    std::size_t GetBucketSize(uint32_t column, uint32_t row) const;
    const STerrainTriangle* GetBucketTriangle(uint32_t column, uint32_t row, std::size_t i) const;
    int32_t WorldToBucketX(float x) const;
    int32_t WorldToBucketZ(float z) const;
    uint32_t GetColumns() const { return m_columns; }
    uint32_t GetRows() const { return m_rows; }
    float GetMinX() const { return m_minX; }
    float GetMinZ() const { return m_minZ; }
    std::size_t GetTriangleCopies() const;

    static bool IsPointInTriangle(const STerrainTriangle& t, float x, float z);

protected:
    // The triangle that a hint names, or null when the hint names none of this terrain.
    const STerrainTriangle* FromHint(const STerrainHint& hint) const;
    std::vector<std::vector<STerrainTriangle>> m_buckets;  // row × columns + column
    float m_cellX = 0, m_cellZ = 0;
    float m_minZ = 0, m_minX = 0;
    uint32_t m_columns = 0, m_rows = 0;
};

class CWorldTopography : public CTerrainMapper {
public:
    // The terrain of the world's meshes, with the world's bounds for the followers.
    bool CreateFromWorld(const CWorldContent& world, const TerrainTest& isTerrain = {});

    float GetHeightAt(float x, float z, STerrainHint* hint, CVector* normal) const;
    CVector GetNormalAt(float x, float z, STerrainHint& hint) const;
    bool HeightOnTriangle(float x, float z, const STerrainTriangle& t, float& height) const;

    // Points on or outside these bounds lie under the ground for the followers. A terrain
    // without bounds has none.
    void SetWorldBounds(const CVector& min, const CVector& max);
    bool IsOutsideWorld(float x, float z) const;

private:
    // The highest triangle containing the point whose height is above floor; its place in slot.
    const STerrainTriangle* FindHighestTriangle(float x, float z, float floor, STerrainHint* place) const;
    bool m_hasBounds = false;
    CVector m_boundsMin, m_boundsMax;
};

// Everything that samples the ground again and again. Outside a race (no topography from the
// race host) the ground is flat at 0.
class CTopographyFollower {
public:
    virtual ~CTopographyFollower() = default;
    float GetGroundHeight(float x, float z, CVector* normal = nullptr);
    // The ground somewhere else, the follower's own place left as it is; false outside the world.
    bool PeekGroundHeight(float x, float z, float& height) const;
    CVector GetGroundNormal(float x, float z);
    void ClearHint() { m_hint.Clear(); }
    const STerrainHint& GetHint() const { return m_hint; }

private:
    STerrainHint m_hint;
};

// Walks the rim of an n × n net: along row 0, up the last column, back along the last row and
// down column 0.
class CContactNetEdgeIndex {
public:
    virtual ~CContactNetEdgeIndex() = default;
    void Start(uint32_t n);
    bool Next();
    bool IsValid() const { return m_valid; }
    uint32_t Column() const { return m_column; }
    uint32_t Row() const { return m_row; }

private:
    bool m_valid = false;
    uint32_t m_column = 0, m_row = 0, m_side = 0, m_n = 0;
};

// An n × n net of sample points over an active object's footprint, giving the direction in
// which raised ground pushes against the object.
class CContactNet : public CTopographyFollower {
public:
    struct SRimPoint {
        uint32_t column = 0, row = 0, above = 0;
    };

    // The rectangle of the points' offsets (in the owner's asset frame).
    bool FitToVertices(uint32_t n, const CVector* offsets, uint32_t count);
    // A net needs two points a side: one point has no rim to walk.
    bool Create(uint32_t n, float x0, float x1, float z0, float z1);
    void Clear();
    void SetPosition(const CVector& position);
    void SetOrientation(const CVector& forward, const CVector& up);
    bool GetEdgeNormal(CVector& normal, float scale);
    bool IsAboveGround(uint32_t column, uint32_t row);

    bool IsValid() const { return m_valid; }
    uint32_t GetSize() const { return m_n; }
    const CVector& GetPoint(uint32_t column, uint32_t row) const { return m_points[row * m_n + column]; }

private:
    void Refresh(float scale);
    void Rebuild(float scale);
    void SampleRim();
    bool FindRunStart(uint32_t& start) const;
    void FindLongestRun(uint32_t start, uint32_t& first, uint32_t& last, uint32_t& length) const;

    bool m_valid = false;
    bool m_dirty = false;
    uint32_t m_n = 0;
    std::vector<CVector> m_points;
    std::vector<float> m_heights;
    std::vector<SRimPoint> m_rim;
    CVector m_position;
    CVec3 m_forward;
    CVec3 m_up{0.0f, 1.0f, 0.0f};
    float m_x0 = 0, m_x1 = 0, m_z0 = 0, m_z1 = 0;
    float m_scale = 1.0f;
};
