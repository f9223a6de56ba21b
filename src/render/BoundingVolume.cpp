/*
 * Keeps a sphere or box in its own local form and derives the turned and shifted world form when a
 * test needs it. Setters mark a volume only on a real change; Update then rotates the centre
 * offset and, for a box, rebuilds corners and then face planes. The pair tests pick a method by
 * kind, and those involving a box first compare squared radii to reject distant pairs cheaply.
 * ContainsPoint and AnyCornerInside work on const boxes and cannot refresh them, so both boxes
 * must be updated beforehand.
 */
#include "render/BoundingVolume.h"

#include "render/MathHelpers.h"

const CVector CBoundingVolume::DefaultDirection(-1.0f, 0.0f, 0.0f);
const CVector CBoundingVolume::DefaultUp(0.0f, 1.0f, 0.0f);

CBoundingVolume::~CBoundingVolume() {
    // Reset is virtual, but from the destructor only the base form can run; it is the only one.
    m_built = false;
}

// Direction and up are not cleared, so a volume that is built again keeps the orientation it had.
void CBoundingVolume::Reset() {
    m_built = false;
    m_position.Clear();
    m_centreOffset.Clear();
    m_radiusSquared = 0.0f;
}

bool CBoundingVolume::SetPosition(const CVector& position) {
    // An exact comparison, so a resting object causes no recomputation; the result tells the
    // caller whether anything changed.
    if (position == m_position) return false;
    m_position = position;
    m_dirty = true;
    return true;
}

bool CBoundingVolume::SetOrientation(const CVector& direction, const CVector& up) {
    if (direction == m_direction && up == m_up) return false;
    m_direction = direction;
    m_up = up;
    m_dirty = true;
    return true;
}

bool CBoundingVolume::HasOrientation() const {
    // A volume starts with direction and up both (-1, 0, 0), which spans no frame; until its
    // owner orients it, it keeps the reference orientation rather than collapsing to a line.
    return !m_direction.CrossProduct(m_up).IsZero();
}

void CBoundingVolume::TurnPoints(CVector* points, int n) const {
    if (HasOrientation()) ChangeFrameOfPoints(points, n, DefaultDirection, DefaultUp, m_direction, m_up);
}

void CBoundingVolume::RotateCentreOffset() {
    m_rotatedCentreOffset = m_centreOffset;
    // A zero offset is the same in any orientation, so the frame change is skipped.
    if (!m_centreOffset.IsZero()) TurnPoints(&m_rotatedCentreOffset, 1);
}

void CBoundingVolume::Update() {
    if (!m_dirty) return;
    RotateCentreOffset();
    m_dirty = false;
}

CVector CBoundingVolume::GetWorldCentre() {
    // Update is virtual: on a marked box this also refreshes corners and planes.
    Update();
    return m_rotatedCentreOffset;
}

CVector CBoundingVolume::SetCentreOffset(float x, float y, float z) {
    m_centreOffset.Set(x, y, z);
    return m_centreOffset;
}

int CBoundingVolume::GetKind() const {
    if (dynamic_cast<const CBoundingBox*>(this)) return 1;
    if (dynamic_cast<const CBoundingSphere*>(this)) return 0;
    return -1;
}

void CBoundingVolume::BuildCommon(const CBoundingVolumeDesc& desc) {
    m_position = desc.position;
    m_centreOffset = desc.centreOffset;
    // Holds the unturned offset until the first Update, which the dirty mark set below makes sure
    // will do its work.
    m_rotatedCentreOffset = desc.centreOffset;
    m_radiusSquared = 0.0f;
    m_dirty = true;
    m_built = true;
}

bool CBoundingSphere::Build(const CBoundingVolumeDesc& desc) {
    Reset();
    if (desc.kind != CBoundingVolumeDesc::kSphere) return false;
    BuildCommon(desc);
    m_radiusSquared = desc.size[0] * desc.size[0];
    return true;
}

bool CBoundingBox::Build(const CBoundingVolumeDesc& desc) {
    Reset();
    if (desc.kind != CBoundingVolumeDesc::kBox) return false;
    BuildCommon(desc);
    const float hx = desc.size[0] * 0.5f, hy = desc.size[1] * 0.5f, hz = desc.size[2] * 0.5f;
    // The corner number encodes the signs: bit 0 set means -x, bit 1 means +y, bit 2 means +z.
    // Corners 1, 2 and 4 are therefore the neighbours of corner 0 along x, y and z, which
    // UpdatePlanes relies on.
    const float sx[8] = {+hx, -hx, +hx, -hx, +hx, -hx, +hx, -hx};
    const float sy[8] = {-hy, -hy, +hy, +hy, -hy, -hy, +hy, +hy};
    const float sz[8] = {-hz, -hz, -hz, -hz, +hz, +hz, +hz, +hz};
    for (int i = 0; i < 8; ++i) m_localCorners[i].Set(sx[i], sy[i], sz[i]);
    // The largest full size; x wins ties, then y.
    float m = desc.size[0];
    if (desc.size[1] > m) m = desc.size[1];
    if (desc.size[2] > m) m = desc.size[2];
    // The full size is squared, not the half size: a box of 2 by 4 by 3 gets 16.
    m_radiusSquared = m * m;
    return true;
}

void CBoundingBox::UpdateCorners() {
    for (int i = 0; i < 8; ++i) m_worldCorners[i] = m_localCorners[i];
    // The corners are turned while still centred on the origin and shifted afterwards; the other
    // order would swing the box around the world origin.
    TurnPoints(m_worldCorners, 8);
    RotateCentreOffset();
    const CVector shift = m_position + m_rotatedCentreOffset;
    for (CVector& c : m_worldCorners) c += shift;
}

void CBoundingBox::UpdatePlanes() {
    const CVector* w = m_worldCorners;
    // Three faces meet at corner 0, and their opposites reuse the same normals through corners 4,
    // 2 and 1. Normals thus do not all point outwards, which ContainsPoint allows for.
    TriangleNormal(m_planes[0].normal, w[0], w[1], w[2]);
    TriangleNormal(m_planes[1].normal, w[0], w[1], w[4]);
    TriangleNormal(m_planes[2].normal, w[0], w[2], w[4]);
    m_planes[0].point = w[0];
    m_planes[1].point = w[0];
    m_planes[2].point = w[0];
    m_planes[3] = {w[4], m_planes[0].normal};
    m_planes[4] = {w[2], m_planes[1].normal};
    m_planes[5] = {w[1], m_planes[2].normal};
}

void CBoundingBox::Update() {
    if (!m_dirty) return;
    // The planes are built from the world corners, so the corners must come first.
    UpdateCorners();
    UpdatePlanes();
    m_dirty = false;
}

// A point is inside when it lies on the same side of all six planes as the box centre, so the
// direction of the normals does not matter. A distance of exactly 0 counts as the positive side.
bool CBoundingBox::ContainsPoint(const CVector& q) const {
    const CVector c = m_position + m_rotatedCentreOffset;
    for (const SPlane& p : m_planes) {
        const float dc = (c - p.point).Dot(p.normal);
        const float dq = (q - p.point).Dot(p.normal);
        if ((dc < 0.0f && dq >= 0.0f) || (dc >= 0.0f && dq < 0.0f)) return false;
    }
    return true;
}

bool SpheresIntersect(CBoundingVolume& a, CBoundingVolume& b) {
    const CVector ca = a.GetPosition() + a.GetWorldCentre();
    const CVector cb = b.GetPosition() + b.GetWorldCentre();
    const CVector d = ca - cb;
    // Squared radii of 9 and 16 add up to 25, so radii 3 and 4 meet up to a distance of 5, not 7.
    return a.GetRadiusSquared() + b.GetRadiusSquared() >= d.Dot(d);
}

bool AnyCornerInside(const CBoundingBox& a, const CBoundingBox& b) {
    for (int i = 0; i < 8; ++i)
        if (b.ContainsPoint(a.GetWorldCorners()[i])) return true;
    return false;
}

bool BoxesIntersect(CBoundingBox& a, CBoundingBox& b) {
    if (!SpheresIntersect(a, b)) return false;
    a.Update();
    b.Update();
    // Both directions are tested, since a small box inside a large one has corners inside while
    // the large one has none.
    return AnyCornerInside(a, b) || AnyCornerInside(b, a);
}

bool BoxIntersectsSphere(CBoundingBox& box, CBoundingVolume& sphere) {
    if (!SpheresIntersect(box, sphere)) return false;
    sphere.Update();
    box.Update();
    const CVector c = sphere.GetPosition() + sphere.GetWorldCentre();
    for (int i = 0; i < 8; ++i) {
        const CVector d = box.GetWorldCorners()[i] - c;
        // Measures the box corners alone; a corner exactly at the radius counts as a hit.
        if (d.Dot(d) <= sphere.GetRadiusSquared()) return true;
    }
    return false;
}

bool BoundingVolumesIntersect(CBoundingVolume& a, CBoundingVolume& b) {
    const int ka = a.GetKind();
    const int kb = b.GetKind();
    // The kinds have been checked by dynamic_cast, which makes the static casts below valid.
    if (ka == 1 && kb == 1)
        return BoxesIntersect(static_cast<CBoundingBox&>(a), static_cast<CBoundingBox&>(b));
    if (ka == 1 && kb == 0) return BoxIntersectsSphere(static_cast<CBoundingBox&>(a), b);
    if (kb == 1 && ka != 1) return BoxIntersectsSphere(static_cast<CBoundingBox&>(b), a);
    return SpheresIntersect(a, b);
}
