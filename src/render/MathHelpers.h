#pragma once
// Free maths helpers of the game: rotations, triangle and contact-plane normals, bounces and
// changes of frame. Angles are radians (right-hand rule); y is up.
#include "engine/QUMaths.h"
#include "render/Matrix.h"
#include "render/Vector.h"

float Length(const CVector& v);
void Normalise(CVector& v);
float DotProduct(const CVector& a, const CVector& b);
void AddVectors(const CVector& a, const CVector& b, CVector& out);
void SubtractVectors(const CVector& a, const CVector& b, CVector& out);
void AddVectorInPlace(const CVector& a, CVector& b);       // b = a + b
void SubtractVectorInPlace(const CVector& a, CVector& b);  // b = b - a
void ScaleVector(CVector& v, float s);
void OffsetVector(const CVector& v, CVector& out, float dx, float dy, float dz);
// Shortens v to max when it is longer.
void ClampLength(CVector& v, float max);

// out = v turned about axis by angle, keeping v's length; a zero v gives zero. out may be v.
CVector& RotateAroundAxis(const CVector& v, CVector& out, const CVector& axis, float angle);
void RotateAboutX(const CVector& v, CVector& out, float angle);
void RotateAboutY(const CVector& v, CVector& out, float angle);
void RotateAboutZ(const CVector& v, CVector& out, float angle);
// About X by ax, then about Y by ay, then about Z by az.
void RotateEuler(const CVector& v, CVector& out, float ax, float ay, float az);
// Turns position about the vertical line through pivot and direction about (0, 1, 0), both by
// angle; direction comes back with unit length.
void RotateAboutPivotY(CVector& position, CVector& direction, const CVector& pivot, float angle);

void TransformVector(const CVector& v, CVector& out, const QUMatrix& matrix);
void MultiplyMatrix(const QUMatrix& m, QUMatrix& acc);        // acc = acc · m
void PreMultiplyMatrix(const QUMatrix& m, QUMatrix& target);  // target = m · target
void SetIdentityMatrix(QUMatrix& m);
bool InvertMatrix(QUMatrix& out, const QUMatrix& m);

// Unit normal of (p0 - p1) × (p0 - p2); zero for a degenerate triangle.
void TriangleNormal(CVector& out, const CVector& p0, const CVector& p1, const CVector& p2);
// TriangleNormal turned to point up (y >= 0).
void UpwardTriangleNormal(CVector& out, const CVector& p0, const CVector& p1, const CVector& p2);
// A vector in the plane of a, b, c at right angles to the line b-c, pointing from that line
// towards a, as long as c - b (not normalised). Zero for collinear or coincident points.
void SideNormal(CVector& out, const CVector& a, const CVector& b, const CVector& c);
void DefaultIfZero(CVector& v, const CVector& fallback);
// Sorts by height; ascending when the flag is set. Equal heights keep their order.
void SortPointsByHeight(CVector* points, int n, bool ascending);
// Plane through the three highest of n >= 3 points (the array is sorted ascending by height
// when n > 3): an upward unit normal (fallback when the points are degenerate) and the
// highest point.
void FitContactPlane(CVector* points, int n, CVector& outNormal, CVector& outPoint, const CVector& fallback);
// True when q lies on or above the contact plane of the points (see FitContactPlane).
bool IsAboveContactPlane(CVector* points, int n, const CVector& q);
// The velocity along the surface kept and the part along the unit normal n reversed and
// scaled by k. A velocity exactly along the surface gives zero.
CVector BounceVelocity(const CVector& v, const CVector& n, float k);

// ChangeFrame of each point: the product of SetOrientation(-f1, u1) and SetOrientation(f2, u2).
void ChangeFrameOfPoints(CVector* points, int n, const CVector& f1, const CVector& u1, const CVector& f2,
                         const CVector& u2);
// The points as seen from the frame (f1, u1) placed in the frame (f2, u2): each point is taken in
// world space relative to an engine frame facing f1 with up u1, the frame is turned to face f2
// with up u2, and the point's new world position is read back. The same frames give the points
// back unchanged.
void ChangeFrameOfPointsByFrames(CVector* points, int n, const CVector& f1, const CVector& u1,
                                 const CVector& f2, const CVector& u2);
void OrientPoints(CVector* points, int n, const CVector& forward, const CVector& up);
void TranslatePoints(CVector* points, int n, const CVector& offset);

// Start-up check of the modules that log: true when there is no application object, when it
// has no error manager, or for category 0 (-1 stands for all categories).
bool LogUnavailable(int category);
