/*
 * Sorts the ground triangles of a mesh tree into buckets over the XZ plane and answers height and
 * normal queries from them. Building runs from CreateFromMesh through Init, which sizes the grid,
 * to AddMesh, which filters faces and copies each triangle into the buckets its box touches. A
 * query tries the triangle named by the caller's hint first and searches one bucket only if that
 * fails, so the hint is state carried from query to query. The contact net builds on this: it
 * places its points, samples the ground under its rim and derives a push direction from the
 * longest stretch above ground.
 */
#include "world/Terrain.h"

#include <algorithm>
#include <cmath>

#include "engine/Mesh.h"
#include "render/MathHelpers.h"
#include "world/RaceHost.h"
#include "world/WorldContent.h"

namespace {

// A corner at exactly 50 still passes; only higher ones reject the triangle.
constexpr float kHighestCorner = 50.0f;
// Serves both as the floor of the height search and as the answer where a bucket has no triangle
// under the point.
constexpr float kNoGround = -100.0f;
// Higher than any ordinary object, so a contact point outside the bounds counts as below ground.
constexpr float kOutsideWorld = 1000000.0f;
// Marks an empty slot of the net's height cache and is compared exactly, so it must stay a value
// that no ground query returns.
constexpr float kNotSampled = -1000000.0f;

// Visits every mesh of a tree, depth first.
template <class F>
void ForEachMesh(CEntity* e, const F& f) {
    // Siblings are walked by the caller's loop, so for the root itself only its own subtree is
    // visited, not its siblings.
    if (!e) return;
    if (e->GetType() == CEntity::kTypeMesh) f(static_cast<CMesh&>(*e));
    for (CEntity* c = e->GetFirstChild(); c; c = c->GetNextSibling()) ForEachMesh(c, f);
}

std::vector<CVector> WorldVertices(CMesh& mesh) {
    const uint32_t n = mesh.GetVertexCount();
    std::vector<float> flat(std::size_t(n) * 3);
    if (n) mesh.GetPositionsRelative(nullptr, mesh.GetVertices(), flat.data(), n);
    std::vector<CVector> out(n);
    for (uint32_t i = 0; i < n; ++i) out[i].Set(flat[i * 3], flat[i * 3 + 1], flat[i * 3 + 2]);
    return out;
}

}  // namespace

// ---- CTerrainMapper ----

bool CTerrainMapper::CreateFromMesh(CEntity* root, const TerrainTest& isTerrain) {
    // Starting from 0 rather than from the first vertex is what keeps the origin inside the grid.
    float minX = 0, minZ = 0, maxX = 0, maxZ = 0;
    ForEachMesh(root, [&](CMesh& mesh) {
        for (const CVector& v : WorldVertices(mesh)) {
            // One vertex that is not finite would otherwise spoil the bounds of the whole grid.
            if (!std::isfinite(v.x) || !std::isfinite(v.z)) continue;
            minX = std::min(minX, v.x);
            maxX = std::max(maxX, v.x);
            minZ = std::min(minZ, v.z);
            maxZ = std::max(maxZ, v.z);
        }
    });
    // The extra column holds the far edge: a width of exactly 500 gives 20 + 1 columns, and a
    // vertex at maxX falls in column 20.
    const auto columns = uint32_t((maxX - minX) / kBucketSize) + 1;
    const auto rows = uint32_t((maxZ - minZ) / kBucketSize) + 1;
    if (!Init(kBucketSize, kBucketSize, columns, rows, minX, minZ)) return false;
    return AddMesh(root, isTerrain);
}

bool CTerrainMapper::Init(float cellX, float cellZ, uint32_t columns, uint32_t rows, float minX, float minZ) {
    // Clearing first means a refused size leaves an empty terrain, on which AddTriangle fails and
    // bucket lookups find nothing.
    Clear();
    // A damaged mesh far out must not ask for a runaway bucket array.
    constexpr uint64_t kMaxBuckets = 1u << 20;
    // The product is taken in 64 bits so that it cannot wrap below the limit, and the negated
    // comparisons also refuse a cell size that is not a number.
    if (columns == 0 || rows == 0 || uint64_t(columns) * rows > kMaxBuckets || !(cellX > 0) || !(cellZ > 0))
        return false;
    m_buckets.resize(std::size_t(columns) * rows);
    m_cellX = cellX;
    m_cellZ = cellZ;
    m_columns = columns;
    m_rows = rows;
    m_minX = minX;
    m_minZ = minZ;
    return true;
}

void CTerrainMapper::Clear() {
    m_buckets.clear();
    m_buckets.shrink_to_fit();
    m_cellX = m_cellZ = m_minX = m_minZ = 0;
    m_columns = m_rows = 0;
}

bool CTerrainMapper::AddMesh(CEntity* entity, const TerrainTest& isTerrain) {
    bool ok = true;
    ForEachMesh(entity, [&](CMesh& mesh) {
        // Only this mesh is skipped when hidden; ForEachMesh still goes on to its children.
        if (mesh.GetVertexCount() == 0 || mesh.IsHidden()) return;
        const std::vector<CVector> v = WorldVertices(mesh);
        const QUMeshFace* faces = mesh.GetFaces(0);
        for (uint32_t f = 0; faces && f < mesh.GetFaceCount(0); ++f) {
            const QUMeshFace& face = faces[f];
            // An empty test takes every face.
            if (isTerrain && !isTerrain(face.texture)) continue;
            // A face naming a vertex beyond the array is dropped, since its corners could not be
            // read.
            if (face.v[0] >= v.size() || face.v[1] >= v.size() || face.v[2] >= v.size()) continue;
            const CVector corners[3] = {v[face.v[0]], v[face.v[1]], v[face.v[2]]};
            // The call stands before && so that later triangles are still added after one has
            // failed.
            ok = AddTriangles(corners, 1) && ok;
        }
    });
    return ok;
}

bool CTerrainMapper::IsRejectedTriangle(const CVector& a, const CVector& b, const CVector& c) {
    if (a.y > kHighestCorner || b.y > kHighestCorner || c.y > kHighestCorner) return true;
    // The y of this cross product is twice the triangle's area seen from above, so less than 0.05
    // square units is rejected. Its sign depends on the winding: corners (0,0,0), (0,0,1), (1,0,0)
    // give y = 1 and pass, while swapping the last two gives -1.
    const CVector n = (b - a).CrossProduct(c - a);
    // Not finite corners give a cross product that fails the test below too.
    return n.IsZero() || !(n.y >= 0.1f);
}

bool CTerrainMapper::AddTriangles(const CVector* corners, std::size_t triangles) {
    bool ok = true;
    for (std::size_t i = 0; i < triangles; ++i) {
        const CVector* t = corners + i * 3;
        // A rejected triangle is not a failure and leaves the result as it was.
        if (IsRejectedTriangle(t[0], t[1], t[2])) continue;
        ok = AddTriangle(t[0], t[1], t[2]) && ok;
    }
    return ok;
}

// Applies no filter of its own for height or facing; that is done in AddTriangles. It fails only
// when there are no buckets.
bool CTerrainMapper::AddTriangle(const CVector& a, const CVector& b, const CVector& c) {
    if (m_buckets.empty()) return false;
    STerrainTriangle t;
    t.corners[0] = a;
    t.corners[1] = b;
    t.corners[2] = c;
    t.minX = std::min({a.x, b.x, c.x});
    t.maxX = std::max({a.x, b.x, c.x});
    t.minZ = std::min({a.z, b.z, c.z});
    t.maxZ = std::max({a.z, b.z, c.z});
    // The same normal is tried from each corner in turn, in case rounding makes one product zero
    // on a thin triangle. It is then flipped to point up whatever the winding.
    t.normal = (b - a).CrossProduct(c - b);
    if (t.normal.IsZero()) t.normal = (c - b).CrossProduct(a - c);
    if (t.normal.IsZero()) t.normal = (a - c).CrossProduct(b - a);
    if (t.normal.y < 0.0f) t.normal = t.normal * -1.0f;
    CVector n = (b - a).CrossProduct(c - a);
    // A triangle with no up side has no plane height: it is no ground.
    if (!n.NormaliseIfNonZero() || n.y == 0.0f || !t.normal.NormaliseIfNonZero()) return true;
    // Solves the plane for y, and the sign of n cancels out. Ground rising 1 in 10 along x gives a
    // = 0.1; with a corner at (10, 5, 0), c is 4, so the height at x = 30 is 7.
    t.a = -n.x / n.y;
    t.b = -n.z / n.y;
    t.c = a.y - t.a * a.x - t.b * a.z;
    const auto clampTo = [](int32_t v, uint32_t count) {
        return std::clamp<int32_t>(v, 0, int32_t(count) - 1);
    };
    // The value is limited while still a float because converting one outside the integer range is
    // undefined. The negated tests also catch values that are not numbers.
    auto toBucket = [](float w, float min, float cell) -> int32_t {
        const float f = (w - min) / cell;
        if (!(f > -1.0f)) return -1;
        if (!(f < 1.0e6f)) return 1000000;
        return int32_t(f);
    };
    // Clamping puts a triangle reaching past the grid into the border buckets.
    const int32_t c0 = clampTo(toBucket(t.minX, m_minX, m_cellX), m_columns);
    const int32_t c1 = clampTo(toBucket(t.maxX, m_minX, m_cellX), m_columns);
    const int32_t r0 = clampTo(toBucket(t.minZ, m_minZ, m_cellZ), m_rows);
    const int32_t r1 = clampTo(toBucket(t.maxZ, m_minZ, m_cellZ), m_rows);
    // Each touched bucket gets its own copy, so a query needs to read only one bucket. With 25
    // unit cells from 0, a box of x 20 to 60 and z 30 to 40 lands in columns 0 to 2 of row 1,
    // three copies.
    for (int32_t r = r0; r <= r1; ++r)
        for (int32_t col = c0; col <= c1; ++col) m_buckets[std::size_t(r) * m_columns + col].push_back(t);
    return true;
}

std::size_t CTerrainMapper::GetBucketSize(uint32_t column, uint32_t row) const {
    if (column >= m_columns || row >= m_rows) return 0;
    return m_buckets[std::size_t(row) * m_columns + column].size();
}

const STerrainTriangle* CTerrainMapper::GetBucketTriangle(uint32_t column, uint32_t row,
                                                          std::size_t i) const {
    const std::size_t n = GetBucketSize(column, row);
    if (i >= n) return nullptr;
    // The list is kept in the order added; the last added comes first.
    return &m_buckets[std::size_t(row) * m_columns + column][n - 1 - i];
}

std::size_t CTerrainMapper::GetTriangleCopies() const {
    std::size_t n = 0;
    for (const auto& b : m_buckets) n += b.size();
    return n;
}

int32_t CTerrainMapper::WorldToBucketX(float x) const {
    if (m_columns == 0) return -1;
    // The conversion below truncates towards zero, so a point less than one cell left of the grid
    // still gives 0: with m_minX = 0, x = -10 gives -0.4 and then 0. Callers that care must also
    // compare x with m_minX.
    const float f = (x - m_minX) / m_cellX;
    if (!(f < float(m_columns))) return -1;
    return int32_t(f);
}

int32_t CTerrainMapper::WorldToBucketZ(float z) const {
    if (m_rows == 0) return -1;
    const float f = (z - m_minZ) / m_cellZ;
    if (!(f < float(m_rows))) return -1;
    return int32_t(f);
}

// Counts the edges crossed by a ray towards +x; an odd count is inside. Each edge includes its
// lower z end but not its upper one, so a corner is not counted twice, and level edges never reach
// the division. For (0,0), (10,0), (0,10) and the point (2,3), only the slanted edge, at x = 7, is
// crossed.
bool CTerrainMapper::IsPointInTriangle(const STerrainTriangle& t, float x, float z) {
    bool inside = false;
    for (int e = 0; e < 3; ++e) {
        const CVector& p = t.corners[e];
        const CVector& q = t.corners[(e + 1) % 3];
        const bool spans = (z >= p.z && z < q.z) || (z >= q.z && z < p.z);
        if (spans && x < (z - p.z) * (q.x - p.x) / (q.z - p.z) + p.x) inside = !inside;
    }
    return inside;
}

// Checks only that the place exists. After a rebuild it may hold another triangle, so callers also
// test that the point lies in it.
const STerrainTriangle* CTerrainMapper::FromHint(const STerrainHint& hint) const {
    if (hint.bucket < 0 || std::size_t(hint.bucket) >= m_buckets.size()) return nullptr;
    const auto& list = m_buckets[std::size_t(hint.bucket)];
    if (hint.slot < 0 || std::size_t(hint.slot) >= list.size()) return nullptr;
    return &list[std::size_t(hint.slot)];
}

// ---- CWorldTopography ----

bool CWorldTopography::CreateFromWorld(const CWorldContent& world, const TerrainTest& isTerrain) {
    CVector min, max;
    world.GetWorldBounds(min, max);
    // The bounds are kept apart from the buckets: they are set even if building then fails, and
    // Clear does not reset them.
    SetWorldBounds(min, max);
    return CreateFromMesh(world.GetWorldFrame(), isTerrain);
}

void CWorldTopography::SetWorldBounds(const CVector& min, const CVector& max) {
    m_hasBounds = true;
    m_boundsMin = min;
    m_boundsMax = max;
}

bool CWorldTopography::IsOutsideWorld(float x, float z) const {
    if (!m_hasBounds) return false;
    // Written as a negated inside test so that points on the border, or not a number, count as
    // outside.
    return !(x > m_boundsMin.x && x < m_boundsMax.x && z > m_boundsMin.z && z < m_boundsMax.z);
}

bool CWorldTopography::HeightOnTriangle(float x, float z, const STerrainTriangle& t, float& height) const {
    if (!IsPointInTriangle(t, x, z)) return false;
    height = t.a * x + t.b * z + t.c;
    return true;
}

const STerrainTriangle* CWorldTopography::FindHighestTriangle(float x, float z, float floor,
                                                              STerrainHint* place) const {
    const int32_t col = WorldToBucketX(x), row = WorldToBucketZ(z);
    if (col < 0 || row < 0) return nullptr;
    const int32_t bucket = row * int32_t(m_columns) + col;
    const auto& list = m_buckets[std::size_t(bucket)];
    const STerrainTriangle* best = nullptr;
    float bestHeight = floor;
    int32_t bestSlot = -1;
    // Walks from the last added and replaces only on a greater height, so of two equal surfaces
    // the later added one wins. The slot noted is the position in the stored list, as FromHint
    // reads it, not the reversed index of GetBucketTriangle.
    for (int32_t i = int32_t(list.size()) - 1; i >= 0; --i) {
        float h;
        if (HeightOnTriangle(x, z, list[std::size_t(i)], h) && h > bestHeight) {
            best = &list[std::size_t(i)];
            bestHeight = h;
            bestSlot = i;
        }
    }
    if (place) *place = best ? STerrainHint{bucket, bestSlot} : STerrainHint{};
    return best;
}

// A valid hint wins even if another surface lies higher. Without one the highest triangle is
// taken. Beyond the grid the result is 0 with hint and normal left alone; inside it but over no
// triangle, the result is -100, an upward normal and a cleared hint.
float CWorldTopography::GetHeightAt(float x, float z, STerrainHint* hint, CVector* normal) const {
    if (hint) {
        float h;
        if (const STerrainTriangle* t = FromHint(*hint); t && HeightOnTriangle(x, z, *t, h)) {
            if (normal) *normal = t->normal;
            return h;
        }
    }
    // The comparisons with the minimum are needed because the bucket functions return 0 for points
    // just short of the grid.
    if (WorldToBucketX(x) < 0 || WorldToBucketZ(z) < 0 || !(x >= m_minX) || !(z >= m_minZ)) return 0.0f;
    STerrainHint found;
    const STerrainTriangle* best = FindHighestTriangle(x, z, kNoGround, &found);
    if (normal) *normal = best ? best->normal : CVector(0, 1, 0);
    if (hint) *hint = found;
    return best ? best->a * x + best->b * z + best->c : kNoGround;
}

CVector CWorldTopography::GetNormalAt(float x, float z, STerrainHint& hint) const {
    float h;
    // The floor of 0 further down does not apply here, so a follower already on a low surface gets
    // that surface's real normal.
    if (const STerrainTriangle* t = FromHint(hint); t && HeightOnTriangle(x, z, *t, h)) return t->normal;
    if (WorldToBucketX(x) < 0 || WorldToBucketZ(z) < 0 || !(x >= m_minX) || !(z >= m_minZ))
        return CVector(0, 1, 0);
    // Only ground above 0 counts here, so a terrain lying wholly below 0 has level normals.
    const STerrainTriangle* best = FindHighestTriangle(x, z, 0.0f, &hint);
    return best ? best->normal : CVector(0, 1, 0);
}

// ---- CTopographyFollower ----

float CTopographyFollower::GetGroundHeight(float x, float z, CVector* normal) {
    // Set in advance because GetHeightAt does not write the normal for points beyond the grid.
    if (normal) normal->Set(0, 1, 0);
    const CWorldTopography* topo = RaceHost().GetTopography();
    if (!topo) return 0.0f;
    if (topo->IsOutsideWorld(x, z)) return kOutsideWorld;
    return topo->GetHeightAt(x, z, &m_hint, normal);
}

bool CTopographyFollower::PeekGroundHeight(float x, float z, float& height) const {
    height = 0.0f;
    const CWorldTopography* topo = RaceHost().GetTopography();
    if (!topo) return true;
    if (topo->IsOutsideWorld(x, z)) return false;
    // The query updates the hint it is given, so it works on a copy and the follower keeps its
    // surface.
    STerrainHint hint = m_hint;
    height = topo->GetHeightAt(x, z, &hint, nullptr);
    return true;
}

CVector CTopographyFollower::GetGroundNormal(float x, float z) {
    const CWorldTopography* topo = RaceHost().GetTopography();
    if (!topo) return CVector(0, 1, 0);
    return topo->GetNormalAt(x, z, m_hint);
}

// ---- CContactNetEdgeIndex ----

void CContactNetEdgeIndex::Start(uint32_t n) {
    m_n = n;
    // With fewer than two points a side, the steps in Next would run past the end they compare
    // with.
    m_valid = n >= 2;
    m_column = m_row = m_side = 0;
}

// For n = 3 the walk is (0,0), (1,0), (2,0), (2,1), (2,2), (1,2), (0,2), (0,1), which is 4n - 4 =
// 8 points; the step back to (0,0) ends it.
bool CContactNetEdgeIndex::Next() {
    if (!m_valid) return false;
    const uint32_t last = m_n - 1;
    switch (m_side) {
    case 0:
        if (++m_column == last) m_side = 1;
        break;
    case 1:
        if (++m_row == last) m_side = 2;
        break;
    case 2:
        if (--m_column == 0) m_side = 3;
        break;
    default:
        if (--m_row == 0) m_valid = false;  // back at the start: the walk is done
        break;
    }
    return m_valid;
}

// ---- CContactNet ----

bool CContactNet::FitToVertices(uint32_t n, const CVector* offsets, uint32_t count) {
    if (n == 0 || count == 0 || !offsets) return false;
    float x0 = offsets[0].x, x1 = offsets[0].x, z0 = offsets[0].z, z1 = offsets[0].z;
    for (uint32_t i = 1; i < count; ++i) {
        x0 = std::min(x0, offsets[i].x);
        x1 = std::max(x1, offsets[i].x);
        z0 = std::min(z0, offsets[i].z);
        z1 = std::max(z1, offsets[i].z);
    }
    return Create(n, x0, x1, z0, z1);
}

bool CContactNet::Create(uint32_t n, float x0, float x1, float z0, float z1) {
    Clear();
    constexpr uint32_t kMaxSide = 64;
    if (n < 2 || n > kMaxSide) return false;
    m_n = n;
    m_points.assign(std::size_t(n) * n, CVector());
    m_heights.assign(std::size_t(n) * n, kNotSampled);
    m_rim.assign(std::size_t(4) * n - 4, SRimPoint{});
    m_valid = true;
    m_dirty = true;
    m_position.Clear();
    // The same forward and up that Rebuild lays the points out in, so a new net starts unturned.
    m_forward = CVec3(-1, 0, 0);
    m_up = CVec3(0, 1, 0);
    m_x0 = x0;
    m_x1 = x1;
    m_z0 = z0;
    m_z1 = z1;
    return m_valid;
}

void CContactNet::Clear() {
    m_valid = false;
    m_dirty = false;
    m_n = 0;
    m_points.clear();
    m_heights.clear();
    m_rim.clear();
}

void CContactNet::SetPosition(const CVector& position) {
    // An unmoved net keeps its points and its sampled heights.
    if (position == m_position) return;
    m_position = position;
    m_dirty = true;
}

void CContactNet::SetOrientation(const CVector& forward, const CVector& up) {
    if (forward == m_forward && up == m_up) return;
    m_forward = forward;
    m_up = up;
    m_dirty = true;
}

void CContactNet::Refresh(float scale) {
    // Only a scale of 1 may reuse the points as they stand.
    if (scale != 1.0f) m_dirty = true;
    if (m_dirty) Rebuild(scale);
}

void CContactNet::Rebuild(float scale) {
    // Heights belong to the old point positions, so they are dropped and sampled again on demand.
    std::fill(m_heights.begin(), m_heights.end(), kNotSampled);
    const float x0 = m_x0 * scale, x1 = m_x1 * scale, z0 = m_z0 * scale, z1 = m_z1 * scale;
    const float d = float(m_n - 1);
    // Spreads the points evenly with the outer ones on the rectangle's edges: for n = 3 and x from
    // -1 to 1 they lie at -1, 0 and 1, and at scale 1.5 at -1.5, 0 and 1.5. Turning comes before
    // moving, so the net turns about its own origin.
    for (uint32_t r = 0; r < m_n; ++r)
        for (uint32_t c = 0; c < m_n; ++c)
            m_points[r * m_n + c].Set(x0 + float(c) * (x1 - x0) / d, 0.0f, z0 + float(r) * (z1 - z0) / d);
    ChangeFrameOfPoints(m_points.data(), int(m_points.size()), CVector(-1, 0, 0), CVector(0, 1, 0), m_forward,
                        m_up);
    TranslatePoints(m_points.data(), int(m_points.size()), m_position);
    m_scale = scale;
    m_dirty = false;
}

bool CContactNet::IsAboveGround(uint32_t column, uint32_t row) {
    if (!m_valid || column >= m_n || row >= m_n) return false;
    // During SampleRim this keeps an enlarged net as it is, because Rebuild has just cleared the
    // dirty flag.
    Refresh(1.0f);
    const std::size_t i = std::size_t(row) * m_n + column;
    if (m_heights[i] == kNotSampled) m_heights[i] = GetGroundHeight(m_points[i].x, m_points[i].z);
    // A point exactly on the ground counts as above it.
    return !(m_points[i].y < m_heights[i]);
}

void CContactNet::SampleRim() {
    CContactNetEdgeIndex walk;
    walk.Start(m_n);
    std::size_t i = 0;
    // Start already stands on the first point, so it is sampled before the first step. Neighbours
    // in m_rim are therefore neighbours on the rim, with the last next to the first.
    do {
        if (i >= m_rim.size()) break;
        m_rim[i++] = {walk.Column(), walk.Row(), IsAboveGround(walk.Column(), walk.Row()) ? 1u : 0u};
    } while (walk.Next());
}

// Finds a point above ground whose predecessor is not. None exists when the rim is wholly above or
// wholly below.
bool CContactNet::FindRunStart(uint32_t& start) const {
    const auto m = uint32_t(m_rim.size());
    for (uint32_t i = 0; i < m; ++i) {
        const uint32_t before = i == 0 ? m - 1 : i - 1;
        if (m_rim[i].above && !m_rim[before].above) {
            start = i;
            return true;
        }
    }
    return false;
}

// Starting where a run begins keeps a run across the array's end in one piece: with 8 points and
// 7, 0 and 1 above, start is 7 and the result is first 7, last 1, length 3. Of equal runs the
// first met is kept.
void CContactNet::FindLongestRun(uint32_t start, uint32_t& first, uint32_t& last, uint32_t& length) const {
    const auto m = uint32_t(m_rim.size());
    length = 0;
    first = last = start;
    uint32_t runFirst = start, runLength = 0;
    for (uint32_t k = 0; k < m; ++k) {
        const uint32_t i = (start + k) % m;
        if (m_rim[i].above) {
            if (runLength == 0) runFirst = i;
            ++runLength;
            if (runLength > length) {
                length = runLength;
                first = runFirst;
                last = i;
            }
        } else {
            runLength = 0;
        }
    }
}

bool CContactNet::GetEdgeNormal(CVector& normal, float scale) {
    if (!m_valid || m_points.empty()) return false;
    Refresh(scale);
    SampleRim();
    uint32_t start = 0;
    if (!FindRunStart(start)) return false;
    uint32_t first = 0, last = 0, length = 0;
    FindLongestRun(start, first, last, length);
    const auto m = uint32_t(m_rim.size());
    // With a single rim point below ground, the points before and after the run are the same one
    // and say little about direction. The net is then tried half a step larger, from 1 through
    // 1.5, 2 and 2.5 up to 3.
    if (length == m - 1 && scale < 3.0f && GetEdgeNormal(normal, scale + 0.5f)) return true;
    const auto point = [this](uint32_t i) { return GetPoint(m_rim[i].column, m_rim[i].row); };
    const uint32_t before = first == 0 ? m - 1 : first - 1;
    const uint32_t after = last + 1 == m ? 0 : last + 1;
    // The ground is taken to cross the rim halfway between the last point above and its neighbour
    // below, at each end of the run.
    const CVector p1 = (point(first) + point(before)) * 0.5f;
    const CVector p2 = (point(last) + point(after)) * 0.5f;
    SideNormal(normal, m_position, p1, p2);
    normal.NormaliseIfNonZero();
    return true;
}
