/*
 * Works on records the caller owns and keeps no state between calls. Pointers are dereferenced
 * without a check, so they must not be null. Results are held in locals, or computed component by
 * component, before being stored, so an output may share storage with an input of the same type.
 * The pre- and post-multiply both go through the affine product, and the inverse made by MatInvert
 * pairs with MatInverseTransformPoint, not with MatTransformPoint. QuatSlerp yields a quaternion
 * in the layout that MatFromQuaternion reads.
 */
#include "engine/QUMaths.h"

#include <cmath>

// Each component needs two components of both inputs, so all three are computed before the first
// store; otherwise out could not be a or b.
QUVector* VecCross(QUVector* out, const QUVector* a, const QUVector* b) {
    const float x = a->y * b->z - a->z * b->y;
    const float y = a->z * b->x - a->x * b->z;
    const float z = a->x * b->y - a->y * b->x;
    out->x = x;
    out->y = y;
    out->z = z;
    return out;
}

float VecDot(const QUVector* a, const QUVector* b) { return a->x * b->x + a->y * b->y + a->z * b->z; }

float VecNormalise(QUVector* v) {
    const float squared = v->x * v->x + v->y * v->y + v->z * v->z;
    // Guards the division below. For (3, 4, 0) the square is 25, the length 5, and v becomes (0.6,
    // 0.8, 0).
    if (squared == 0.0f) return 0.0f;
    const double length = std::sqrt(static_cast<double>(squared));
    const double inverse = 1.0 / length;
    v->x = static_cast<float>(v->x * inverse);
    v->y = static_cast<float>(v->y * inverse);
    v->z = static_cast<float>(v->z * inverse);
    return static_cast<float>(length);
}

QUVector* VecAdd(const QUVector* a, const QUVector* b, QUVector* out) {
    out->x = a->x + b->x;
    out->y = a->y + b->y;
    out->z = a->z + b->z;
    return out;
}

QUVector* VecSubtract(const QUVector* a, const QUVector* b, QUVector* out) {
    out->x = a->x - b->x;
    out->y = a->y - b->y;
    out->z = a->z - b->z;
    return out;
}

// The squares are summed in double, so components around 1e30, whose squares exceed the float
// range, still give a finite length.
float VecLength(const QUVector* v) {
    return static_cast<float>(std::sqrt(static_cast<double>(v->x) * v->x + static_cast<double>(v->y) * v->y +
                                        static_cast<double>(v->z) * v->z));
}

QUVector* VecScale(QUVector* v, float s) {
    v->x *= s;
    v->y *= s;
    v->z *= s;
    return v;
}

// Normalises copies, so v and axis keep their values, then applies the axis-angle rotation matrix.
// Turning (1, 0, 0) about (0, 0, 1) by a quarter turn has c = 0, s = 1, t = 1 and gives (0, 1, 0)
// up to rounding.
QUVector* VecRotateAxis(QUVector* out, const QUVector* v, const QUVector* axis, float angle) {
    QUVector u = *v;
    QUVector a = *axis;
    VecNormalise(&u);
    VecNormalise(&a);
    const double c = std::cos(static_cast<double>(angle));
    const double s = std::sin(static_cast<double>(angle));
    const double t = 1.0 - c;
    const double ax = a.x, ay = a.y, az = a.z;
    const double x = u.x * (c + ax * ax * t) + u.y * (ax * ay * t - az * s) + u.z * (ax * az * t + ay * s);
    const double y = u.x * (ax * ay * t + az * s) + u.y * (c + ay * ay * t) + u.z * (ay * az * t - ax * s);
    const double z = u.x * (ax * az * t - ay * s) + u.y * (ay * az * t + ax * s) + u.z * (c + az * az * t);
    out->x = static_cast<float>(x);
    out->y = static_cast<float>(y);
    out->z = static_cast<float>(z);
    return out;
}

void MatCopy(const QUMatrix* src, QUMatrix* dst) { *dst = *src; }

void MatMultiplyAffine(QUMatrix* out, const QUMatrix* a, const QUMatrix* b) {
    // Computed whole before writing, so out may alias either factor.
    float r[12];
    const float* A = a->m;
    const float* B = b->m;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 3; ++j) {
            float v = A[4 * i] * B[j] + A[4 * i + 1] * B[4 + j] + A[4 * i + 2] * B[8 + j];
            // Only the translation row has an implied 1 in its fourth column, so only it picks up
            // b's translation. With translations (1, 2, 3) and (10, 0, 0) and no rotation, the
            // result is (11, 2, 3).
            if (i == 3) v += B[12 + j];
            r[3 * i + j] = v;
        }
    }
    // The scratch array has three entries per row and the matrix four, hence the two strides;
    // elements 3, 7, 11 and 15 of out are skipped.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) out->m[4 * i + j] = r[3 * i + j];
}

// With row vectors, m takes effect before what target already did; MatPostMultiply makes it take
// effect afterwards.
void MatPreMultiply(QUMatrix* target, const QUMatrix* m) { MatMultiplyAffine(target, m, target); }

void MatPostMultiply(QUMatrix* target, const QUMatrix* m) { MatMultiplyAffine(target, target, m); }

void MatMultiply(QUMatrix* out, const QUMatrix* a, const QUMatrix* b) {
    float r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[4 * i + j] = a->m[4 * i] * b->m[j] + a->m[4 * i + 1] * b->m[4 + j] +
                           a->m[4 * i + 2] * b->m[8 + j] + a->m[4 * i + 3] * b->m[12 + j];
    for (int k = 0; k < 16; ++k) out->m[k] = r[k];
}

// Divides the cofactors of the 3×3 part by its determinant. For a uniform scale of 2 with
// translation (10, 0, 0), det is 8, the diagonal becomes 0.5 and the translation (-10, 0, 0). The
// point (1, 0, 0) maps to (12, 0, 0), and MatInverseTransformPoint takes it back as (12 - 10) ·
// 0.5 = 1.
bool MatInvert(const QUMatrix* mat, QUMatrix* out) {
    const float* m = mat->m;
    const float det = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[8] * m[6]) +
                      m[2] * (m[4] * m[9] - m[8] * m[5]);
    if (det == 0.0f) {
        MatIdentity(out);
        return false;
    }
    const float r = 1.0f / det;
    float o[16];
    o[0] = r * (m[5] * m[10] - m[6] * m[9]);
    o[1] = -r * (m[1] * m[10] - m[2] * m[9]);
    o[2] = r * (m[1] * m[6] - m[2] * m[5]);
    o[4] = -r * (m[4] * m[10] - m[8] * m[6]);
    o[5] = r * (m[0] * m[10] - m[8] * m[2]);
    o[6] = -r * (m[6] * m[0] - m[4] * m[2]);
    o[8] = r * (m[4] * m[9] - m[8] * m[5]);
    o[9] = -r * (m[0] * m[9] - m[8] * m[1]);
    o[10] = r * (m[5] * m[0] - m[4] * m[1]);
    o[12] = -m[12];
    o[13] = -m[13];
    o[14] = -m[14];
    o[3] = o[7] = o[11] = 0.0f;
    o[15] = 1.0f;
    for (int k = 0; k < 16; ++k) out->m[k] = o[k];
    return true;
}

QUVector* MatTransformPoint(const QUMatrix* mat, const QUVector* v, QUVector* out) {
    const float* m = mat->m;
    const float x = v->x * m[0] + v->y * m[4] + v->z * m[8] + m[12];
    const float y = v->x * m[1] + v->y * m[5] + v->z * m[9] + m[13];
    const float z = v->x * m[2] + v->y * m[6] + v->z * m[10] + m[14];
    out->x = x;
    out->y = y;
    out->z = z;
    return out;
}

// Needs a point whose w is not zero, since the division is unguarded. For an affine matrix w is 1
// and the result equals that of MatTransformPoint.
QUVector* MatTransformProjected(const QUMatrix* mat, const QUVector* v, QUVector* out) {
    const float* m = mat->m;
    const float w = v->x * m[3] + v->y * m[7] + v->z * m[11] + m[15];
    QUVector p;
    MatTransformPoint(mat, v, &p);
    out->x = p.x / w;
    out->y = p.y / w;
    out->z = p.z / w;
    return out;
}

QUVector* MatInverseTransformPoint(const QUMatrix* mat, QUVector* v, QUVector* out) {
    const float* m = mat->m;
    // The translation comes first because MatInvert stores it negated but not rotated. v itself is
    // changed, so a caller that still needs the point must pass a copy, and a second call with the
    // same v would shift it again.
    v->x += m[12];
    v->y += m[13];
    v->z += m[14];
    const float x = v->x * m[0] + v->y * m[4] + v->z * m[8];
    const float y = v->x * m[1] + v->y * m[5] + v->z * m[9];
    const float z = v->x * m[2] + v->y * m[6] + v->z * m[10];
    out->x = x;
    out->y = y;
    out->z = z;
    return out;
}

QUMatrix* MatIdentity(QUMatrix* m) {
    for (float& e : m->m) e = 0.0f;
    m->m[0] = m->m[5] = m->m[10] = m->m[15] = 1.0f;
    return m;
}

QUQuaternion* QuatSlerp(QUQuaternion* out, const QUQuaternion* a, const QUQuaternion* b, float t) {
    double c = static_cast<double>(a->s) * b->s + static_cast<double>(a->x) * b->x +
               static_cast<double>(a->y) * b->y + static_cast<double>(a->z) * b->z;
    double sign = 1.0;
    // A quaternion and its negative stand for the same rotation, so flipping the sign picks the
    // shorter way round and leaves c at zero or above.
    if (c < 0.0) {
        sign = -1.0;
        c = -c;
    }
    double wa, wb;
    // Near c = 1 the sine of the angle approaches zero and the division below would break down, so
    // plain linear weights are used.
    if (1.0 - c < 1e-6) {
        wa = 1.0 - t;
        wb = t;
    } else {
        const double omega = std::acos(c > 1.0 ? 1.0 : c);
        const double sinOmega = std::sin(omega);
        // For perpendicular inputs and t = 0.5, omega is a quarter turn and both weights are about
        // 0.707.
        wa = std::sin((1.0 - t) * omega) / sinOmega;
        wb = std::sin(t * omega) / sinOmega;
    }
    // Applied after the branch, so the flip reaches both the linear and the spherical weights.
    wb *= sign;
    const QUQuaternion r{
        static_cast<float>(wa * a->s + wb * b->s),
        static_cast<float>(wa * a->x + wb * b->x),
        static_cast<float>(wa * a->y + wb * b->y),
        static_cast<float>(wa * a->z + wb * b->z),
    };
    *out = r;
    return out;
}

// q must have unit length for the result to be a pure rotation. With s = z = 0.7071 and x = y = 0,
// row 0 is about (0, -1, 0), so (1, 0, 0) turns to (0, -1, 0), the opposite sense to VecRotateAxis
// about +z.
QUMatrix* MatFromQuaternion(QUMatrix* mat, const QUQuaternion* q) {
    const float s = q->s, x = q->x, y = q->y, z = q->z;
    float* m = mat->m;
    m[0] = 1.0f - 2.0f * (y * y + z * z);
    m[1] = 2.0f * (x * y - s * z);
    m[2] = 2.0f * (x * z + s * y);
    m[3] = 0.0f;
    m[4] = 2.0f * (x * y + s * z);
    m[5] = 1.0f - 2.0f * (x * x + z * z);
    m[6] = 2.0f * (y * z - s * x);
    m[7] = 0.0f;
    m[8] = 2.0f * (x * z - s * y);
    m[9] = 2.0f * (y * z + s * x);
    m[10] = 1.0f - 2.0f * (x * x + y * y);
    m[11] = 0.0f;
    m[12] = m[13] = m[14] = 0.0f;
    m[15] = 1.0f;
    return mat;
}
