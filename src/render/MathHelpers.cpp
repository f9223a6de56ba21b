/*
 * Computes the game's vector, rotation and plane maths, writing results into the caller's
 * references or arrays. The short functions hand the work to CVector or to the engine's QUVector
 * and QUMatrix calls, and the turns about X, Y and Z go through TransformVector with a matrix
 * built for the angle. The contact-plane functions build on each other, from the height sort
 * through TriangleNormal to the above-or-below test. The frame functions use CMatrix and overwrite
 * the points they are given.
 */
#include "render/MathHelpers.h"

#include "app/App.h"

#include <algorithm>
#include <cmath>

float Length(const CVector& v) { return v.Length(); }

void Normalise(CVector& v) { v.Normalise(); }

float DotProduct(const CVector& a, const CVector& b) {
    const QUVector qa = a.ToQU();
    const QUVector qb = b.ToQU();
    return VecDot(&qa, &qb);
}

void AddVectors(const CVector& a, const CVector& b, CVector& out) { out = a + b; }

void SubtractVectors(const CVector& a, const CVector& b, CVector& out) { out = a - b; }

void AddVectorInPlace(const CVector& a, CVector& b) { b = a + b; }

void SubtractVectorInPlace(const CVector& a, CVector& b) { b = b - a; }

void ScaleVector(CVector& v, float s) { v.Scale(s); }

void OffsetVector(const CVector& v, CVector& out, float dx, float dy, float dz) {
    out.Set(v.x + dx, v.y + dy, v.z + dz);
}

void ClampLength(CVector& v, float max) {
    // A vector within the limit is left untouched; (3, 0, 4) with max 2 becomes (1.2, 0, 1.6).
    if (v.Length() > max) {
        v.Normalise();
        v.Scale(max);
    }
}

CVector& RotateAroundAxis(const CVector& v, CVector& out, const CVector& axis, float angle) {
    const float len = v.Length();
    const QUVector qv = v.ToQU();
    const QUVector qa = axis.ToQU();
    QUVector r;
    VecRotateAxis(&r, &qv, &qa, angle);
    out.SetFromValues(r);
    // VecRotateAxis gives a unit vector, so the length is put back. It was measured before out was
    // written, because out may be v.
    out.Scale(len);
    return out;
}

namespace {

// Each row is where that axis ends up after the turn. A quarter turn about Y makes row 0 (0, 0,
// -1) and row 2 (1, 0, 0), so +X goes to -Z and +Z to +X. An axis other than 0 or 1 means Z.
QUMatrix AxisRotation(int axis, float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    QUMatrix m;
    MatIdentity(&m);
    switch (axis) {
    case 0:
        m.m[5] = c;
        m.m[6] = s;
        m.m[9] = -s;
        m.m[10] = c;
        break;
    case 1:
        m.m[0] = c;
        m.m[2] = -s;
        m.m[8] = s;
        m.m[10] = c;
        break;
    default:
        m.m[0] = c;
        m.m[1] = s;
        m.m[4] = -s;
        m.m[5] = c;
        break;
    }
    return m;
}

}  // namespace

void RotateAboutX(const CVector& v, CVector& out, float angle) {
    TransformVector(v, out, AxisRotation(0, angle));
}

void RotateAboutY(const CVector& v, CVector& out, float angle) {
    TransformVector(v, out, AxisRotation(1, angle));
}

void RotateAboutZ(const CVector& v, CVector& out, float angle) {
    TransformVector(v, out, AxisRotation(2, angle));
}

void RotateEuler(const CVector& v, CVector& out, float ax, float ay, float az) {
    CVector t;
    RotateAboutX(v, t, ax);
    // Turning t onto itself works because TransformVector copies its input before it writes out.
    // The order of the three turns matters, as rotations about different axes do not commute.
    RotateAboutY(t, t, ay);
    RotateAboutZ(t, out, az);
}

void RotateAboutPivotY(CVector& position, CVector& direction, const CVector& pivot, float angle) {
    CVector rel = position - pivot;
    RotateAboutY(rel, rel, angle);
    position = pivot + rel;
    // Rotated in place, so the length it keeps is that of the unit result.
    const QUVector qv = direction.ToQU();
    const QUVector up{0.0f, 1.0f, 0.0f};
    QUVector r;
    VecRotateAxis(&r, &qv, &up, angle);
    direction.SetFromValues(r);
}

void TransformVector(const CVector& v, CVector& out, const QUMatrix& matrix) {
    const QUVector q = v.ToQU();
    QUVector r;
    MatTransformPoint(&matrix, &q, &r);
    out.SetFromValues(r);
}

void MultiplyMatrix(const QUMatrix& m, QUMatrix& acc) { MatPostMultiply(&acc, &m); }

void PreMultiplyMatrix(const QUMatrix& m, QUMatrix& target) { MatPreMultiply(&target, &m); }

void SetIdentityMatrix(QUMatrix& m) { MatIdentity(&m); }

bool InvertMatrix(QUMatrix& out, const QUMatrix& m) { return MatInvert(&m, &out); }

// The order of the points sets the sign: (0, 0, 0), (1, 0, 0), (0, 0, 1) gives (0, -1, 0), and
// swapping the last two gives (0, 1, 0). The result is built in a local, so out may be one of the
// points.
void TriangleNormal(CVector& out, const CVector& p0, const CVector& p1, const CVector& p2) {
    const CVector e1 = p0 - p1;
    const CVector e2 = p0 - p2;
    CVector n = e1.CrossProduct(e2);
    n.SnapToZero();
    n.NormaliseIfNonZero();
    out = n;
}

void UpwardTriangleNormal(CVector& out, const CVector& p0, const CVector& p1, const CVector& p2) {
    TriangleNormal(out, p0, p1, p2);
    if (out.y < 0.0f) out *= -1.0f;
}

void SideNormal(CVector& out, const CVector& a, const CVector& b, const CVector& c) {
    CVector n = (b - a).CrossProduct(c - a);
    if (!n.NormaliseIfNonZero()) {
        out.Clear();
        return;
    }
    // With n already unit length, the result is exactly as long as c - b. For a = (0, 0, 2), b =
    // (0, 0, 0), c = (3, 0, 0), n is (0, -1, 0) and out is (0, 0, 3), towards a.
    out = n.CrossProduct(c - b);
}

void DefaultIfZero(CVector& v, const CVector& fallback) {
    if (v.IsZero()) v = fallback;
}

void SortPointsByHeight(CVector* points, int n, bool ascending) {
    if (n <= 1) return;
    if (ascending)
        std::stable_sort(points, points + n, [](const CVector& a, const CVector& b) { return a.y < b.y; });
    else
        std::stable_sort(points, points + n, [](const CVector& a, const CVector& b) { return a.y > b.y; });
}

// Fewer than three points leave both outputs as the caller set them, which IsAboveContactPlane
// relies on. Heights 4, 1, 3, 2 are sorted to 1, 2, 3, 4 and the plane goes through 4, 3 and 2.
// Exactly three points are not sorted, and points[2] is the plane's point whatever its height.
void FitContactPlane(CVector* points, int n, CVector& outNormal, CVector& outPoint, const CVector& fallback) {
    if (n < 3) return;  // a plane needs three points; callers always pass at least three
    if (n > 3) SortPointsByHeight(points, n, true);
    CVector normal;
    TriangleNormal(normal, points[n - 1], points[n - 2], points[n - 3]);
    DefaultIfZero(normal, fallback);
    normal.NormaliseIfNonZero();  // a zero fallback must not turn into NaN
    if (normal.y < 0.0f) normal *= -1.0f;
    outNormal = normal;
    outPoint = points[n - 1];
}

bool IsAboveContactPlane(CVector* points, int n, const CVector& q) {
    // These presets stand when there are too few points to fit: one or two points give a level
    // plane through the last one. A single point at height 2 accepts q at height 2 but not at 1.9.
    CVector normal(0.0f, 1.0f, 0.0f);
    CVector point = n > 0 ? points[n - 1] : CVector();
    FitContactPlane(points, n, normal, point, CVector(0.0f, 1.0f, 0.0f));
    CVector t(q.x, 0.0f, q.z);
    t.HeightOnPlane(point, normal);
    return t.y <= q.y;
}

CVector BounceVelocity(const CVector& v, const CVector& n, float k) {
    const float d = v.Dot(n);
    if (d == 0.0f) return {};
    // For v = (3, -2, 0), n = (0, 1, 0) and k = 0.5, d is -2: the first part is (3, 0, 0) and the
    // result (3, 1, 0).
    return (v - n * d) - n * (k * d);
}

namespace {

// SetOrientation negates its forward, so row 2 of a is +f1 while row 2 of b is -f2. Points go
// through a first, then b, and a is not inverted. Equal frames therefore do not cancel: with both
// forwards (0, 0, 1) and up (0, 1, 0), a is the identity and b a half turn about Y.
CMatrix FrameChange(const CVector& f1, const CVector& u1, const CVector& f2, const CVector& u2) {
    CMatrix a;
    a.SetIdentity();
    a.SetOrientation(f1 * -1.0f, u1);
    CMatrix b;
    b.SetIdentity();
    b.SetOrientation(f2, u2);
    return a.Multiply(b);
}

}  // namespace

void ChangeFrameOfPoints(CVector* points, int n, const CVector& f1, const CVector& u1, const CVector& f2,
                         const CVector& u2) {
    const CMatrix ab = FrameChange(f1, u1, f2, u2);
    for (int i = 0; i < n; ++i) ab.TransformPoint(points[i], points[i]);
}

// f1 and f2 must be unit vectors, because SetOrientation does not normalise row 2: the same
// forward of length 2 in both frames would stretch the part along it fourfold. Each up only has to
// be not parallel to its forward.
void ChangeFrameOfPointsByFrames(CVector* points, int n, const CVector& f1, const CVector& u1,
                                 const CVector& f2, const CVector& u2) {
    // A frame's orientation rows: its right, up and back axes, as the engine frames build them.
    CMatrix from;
    from.SetIdentity();
    from.SetOrientation(f1, u1);
    CMatrix to;
    to.SetIdentity();
    to.SetOrientation(f2, u2);
    for (int i = 0; i < n; ++i) {
        const CVector& p = points[i];
        // Local coordinates in the first frame (its rows are orthonormal), then back to world
        // through the turned frame.
        const CVector local(p.x * from.m[0] + p.y * from.m[1] + p.z * from.m[2],
                            p.x * from.m[4] + p.y * from.m[5] + p.z * from.m[6],
                            p.x * from.m[8] + p.y * from.m[9] + p.z * from.m[10]);
        to.TransformPoint(local, points[i]);
    }
}

bool LogUnavailable(int category) {
    if (!g_pApp || !g_pApp->GetErrorMan()) return true;
    return category == 0;
}

// The points are read as local coordinates with -Z ahead, so (0, 0, -5) lands at five times
// forward.
void OrientPoints(CVector* points, int n, const CVector& forward, const CVector& up) {
    CMatrix m;
    m.SetIdentity();
    m.SetOrientation(forward, up);
    for (int i = 0; i < n; ++i) m.TransformPoint(points[i], points[i]);
}

void TranslatePoints(CVector* points, int n, const CVector& offset) {
    for (int i = 0; i < n; ++i) points[i] += offset;
}
