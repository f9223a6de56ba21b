#pragma once
// The game's 3-component vector. Plain value type (three floats, no virtual table) that other
// game records derive from and that is passed around in plain arrays. y is up; lengths are
// world units. Comparisons with zero are exact unless a threshold is given.
#include "engine/QUMaths.h"

class CVector {
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    CVector() = default;
    CVector(float ax, float ay, float az) : x(ax), y(ay), z(az) {}
    CVector(const CVector&) = default;
    CVector& operator=(const CVector&) = default;

    void Set(float ax, float ay, float az) {
        x = ax;
        y = ay;
        z = az;
    }
    void SetXYZ(float ax, float ay, float az) { Set(ax, ay, az); }
    void Clear() { Set(0.0f, 0.0f, 0.0f); }

    CVector operator+(const CVector& v) const { return {x + v.x, y + v.y, z + v.z}; }
    CVector operator-(const CVector& v) const { return {x - v.x, y - v.y, z - v.z}; }
    CVector& operator+=(const CVector& v);
    CVector& operator-=(const CVector& v);
    CVector operator*(float s) const { return {x * s, y * s, z * s}; }
    CVector& operator*=(float s);
    void Scale(float s) { *this *= s; }
    // Multiplies by the reciprocal of s (the division form below divides each component).
    CVector operator/(float s) const;
    CVector& operator/=(float s);
    bool operator!=(const CVector& v) const { return x != v.x || y != v.y || z != v.z; }
    bool operator==(const CVector& v) const { return !(*this != v); }

    float Length() const;
    // No test for the zero vector: callers that may pass one use NormaliseIfNonZero.
    void Normalise();
    bool NormaliseIfNonZero();
    CVector NormaliseCopy();
    CVector Normalised() const;
    void SetLength(float len);

    float Dot(const CVector& v) const { return x * v.x + y * v.y + z * v.z; }
    CVector CrossProduct(const CVector& v) const;

    bool IsZero() const { return x == 0.0f && y == 0.0f && z == 0.0f; }
    bool IsNonZero() const { return !IsZero(); }

    // Components strictly between -1e-8 and 1e-8 (other than 0) become 0.
    void SnapToZero();
    void SnapToZeroBelow(float threshold);

    // Sets y to the height of the plane through point with the given normal at this x, z.
    // False (and unchanged) when the plane is vertical.
    bool HeightOnPlane(const CVector& point, const CVector& normal);
    void MoveTowards(const CVector& target, float t);
    // The point where the line through (px, py, pz) along this direction meets y = h.
    // The direction must not be horizontal.
    CVector RayToHeight(float px, float py, float pz, float h) const;
    // Turns this point from the frame (f1, u1) to the frame (f2, u2); see ChangeFrameOfPoints.
    void ChangeFrame(const CVector& f1, const CVector& u1, const CVector& f2, const CVector& u2);

    QUVector& GetValues(QUVector& out) const;
    void SetFromValues(const QUVector& q) { Set(q.x, q.y, q.z); }
    CVector& AssignFromValues(const QUVector& q) {
        SetFromValues(q);
        return *this;
    }
    QUVector ToQU() const { return {x, y, z}; }
};

inline CVector operator*(float s, const CVector& v) { return v * s; }

// A CVector whose default value is (-1, 0, 0): the direction the game's reference orientation
// faces.
class CVec3 : public CVector {
public:
    CVec3() : CVector(-1.0f, 0.0f, 0.0f) {}
    CVec3(float ax, float ay, float az) : CVector(ax, ay, az) {}
    CVec3(const CVector& v) : CVector(v) {}  // NOLINT: converting on purpose
};

float DotVectors(const CVector& a, const CVector& b);
