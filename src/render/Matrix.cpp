/*
 * Fills a matrix with orientation axes, combines two such matrices and carries points through the
 * result, with the translation in elements 12 to 14.
 */
#include "render/Matrix.h"

void CMatrix::SetIdentity() {
    for (float& e : m) e = 0.0f;
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void CMatrix::SetOrientation(const CVector& forward, const CVector& up) {
    const CVector back(-forward.x, -forward.y, -forward.z);
    // An up parallel to forward makes this cross product zero, so rows 0 and 1 stay zero and the
    // matrix flattens points onto the forward line.
    CVector right = up.CrossProduct(back);
    right.NormaliseIfNonZero();
    CVector newUp = back.CrossProduct(right);
    newUp.NormaliseIfNonZero();
    m[0] = right.x;
    m[1] = right.y;
    m[2] = right.z;
    m[4] = newUp.x;
    m[5] = newUp.y;
    m[6] = newUp.z;
    m[8] = back.x;
    m[9] = back.y;
    m[10] = back.z;
}

CMatrix CMatrix::Multiply(const CMatrix& other) const {
    CMatrix r;
    const float* b = other.m;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[4 * i + j] = m[4 * i] * b[j] + m[4 * i + 1] * b[4 + j] + m[4 * i + 2] * b[8 + j];
    // Element 15 is 0 too, which TransformPoint does not notice, since it never reads the fourth
    // column.
    return r;  // fourth column stays 0
}

void CMatrix::TransformPoint(const CVector& p, CVector& out) const {
    const float x = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
    const float y = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
    const float z = p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14];
    // Written only after all three sums, so out may be p.
    out.Set(x, y, z);
}

void CMatrix::TransformPoints(const CVector* points, int count, CVector* out) const {
    for (int i = 0; i < count; ++i) TransformPoint(points[i], out[i]);
}

QUMatrix CMatrix::ToQU() const {
    QUMatrix q;
    for (int k = 0; k < 16; ++k) q.m[k] = m[k];
    return q;
}
