/*
 * Does the vector arithmetic that the header leaves out of line. Most of these methods change the
 * vector in place; the const ones return a new value. Those that divide by a length or by y do not
 * test for zero, except where a bool result reports it.
 */
#include "render/Vector.h"

#include <cmath>

#include "render/MathHelpers.h"

CVector& CVector::operator+=(const CVector& v) {
    x += v.x;
    y += v.y;
    z += v.z;
    return *this;
}

CVector& CVector::operator-=(const CVector& v) {
    x -= v.x;
    y -= v.y;
    z -= v.z;
    return *this;
}

CVector& CVector::operator*=(float s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
}

// One rounded reciprocal serves the three products, so the last bits may differ from those of /=.
CVector CVector::operator/(float s) const {
    const float r = 1.0f / s;
    return {x * r, y * r, z * r};
}

CVector& CVector::operator/=(float s) {
    x /= s;
    y /= s;
    z /= s;
    return *this;
}

// Squares are summed in double: a component of 1e20 would overflow a float when squared.
float CVector::Length() const {
    return static_cast<float>(
        std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y + static_cast<double>(z) * z));
}

// A zero vector divides 0 by 0 and becomes NaN.
void CVector::Normalise() {
    const float len = Length();
    x /= len;
    y /= len;
    z /= len;
}

bool CVector::NormaliseIfNonZero() {
    if (!IsNonZero()) return false;
    Normalise();
    return true;
}

// Unlike Normalised, this changes the vector itself as well as returning it.
CVector CVector::NormaliseCopy() {
    Normalise();
    return *this;
}

CVector CVector::Normalised() const {
    CVector c = *this;
    c.Normalise();
    return c;
}

// A negative length reverses the direction.
void CVector::SetLength(float len) {
    Normalise();
    Scale(len);
}

CVector CVector::CrossProduct(const CVector& v) const {
    return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x};
}

void CVector::SnapToZeroBelow(float t) {
    auto snap = [t](float& c) {
        if ((c > 0.0f && c < t) || (c < 0.0f && c > -t)) c = 0.0f;
    };
    snap(x);
    snap(y);
    snap(z);
}

void CVector::SnapToZero() { SnapToZeroBelow(1e-8f); }

// The normal need not be of unit length. For normal (1, 1, 0) through the origin, x = 2 gives y =
// -2.
bool CVector::HeightOnPlane(const CVector& point, const CVector& normal) {
    if (normal.y == 0.0f) return false;
    y = point.y - ((x - point.x) * normal.x + (z - point.z) * normal.z) / normal.y;
    return true;
}

// t is not clamped: 0.25 goes a quarter of the way, and above 1 overshoots.
void CVector::MoveTowards(const CVector& target, float t) { *this += (target - *this) * t; }

// From (0, 10, 0) along (1, -2, 0) to height 0, rx is -0.5 and the result is (5, 0, 0).
CVector CVector::RayToHeight(float px, float py, float pz, float h) const {
    const float rx = x / y;
    const float rz = z / y;
    return {px - rx * (py - h), h, pz - rz * (py - h)};
}

void CVector::ChangeFrame(const CVector& f1, const CVector& u1, const CVector& f2, const CVector& u2) {
    ChangeFrameOfPoints(this, 1, f1, u1, f2, u2);
}

QUVector& CVector::GetValues(QUVector& out) const {
    out.x = x;
    out.y = y;
    out.z = z;
    return out;
}

float DotVectors(const CVector& a, const CVector& b) { return a.Dot(b); }
