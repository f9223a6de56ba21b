#pragma once
// The engine's own vector, matrix and quaternion arithmetic.
//
// Row-vector convention throughout: a point p is transformed as p·M, rows 0-2 of a matrix
// hold the axes (rotation and scale), row 3 the translation, and the fourth column is
// (0, 0, 0, 1) for every affine matrix. Everything takes pointers, so callers can hand in
// the engine's packed records directly.

struct QUVector {
    float x, y, z;
};

struct QUMatrix {
    float m[16];  // row order: m[4*row + column]
};

// Rotation quaternion, scalar first (s, x, y, z): the order the engine keeps in memory.
struct QUQuaternion {
    float s, x, y, z;
};

// out = a × b
QUVector* VecCross(QUVector* out, const QUVector* a, const QUVector* b);
float VecDot(const QUVector* a, const QUVector* b);
// Scales v to unit length and returns the former length; a zero vector stays zero (returns 0).
float VecNormalise(QUVector* v);
QUVector* VecAdd(const QUVector* a, const QUVector* b, QUVector* out);
QUVector* VecSubtract(const QUVector* a, const QUVector* b, QUVector* out);
float VecLength(const QUVector* v);
QUVector* VecScale(QUVector* v, float s);
// out = the direction of v turned about axis by angle (right-hand rule). The result has unit
// length, or is zero for a zero v; the length of the axis does not matter. out may be v.
QUVector* VecRotateAxis(QUVector* out, const QUVector* v, const QUVector* axis, float angle);

void MatCopy(const QUMatrix* src, QUMatrix* dst);
// target = m · target (affine: the twelve entries of columns 0-2; column 3 keeps its values)
void MatPreMultiply(QUMatrix* target, const QUMatrix* m);
// target = target · m (affine, as above)
void MatPostMultiply(QUMatrix* target, const QUMatrix* m);
// out = a · b (affine; out's fourth column is not written). out may be a or b.
void MatMultiplyAffine(QUMatrix* out, const QUMatrix* a, const QUMatrix* b);
// out = a · b, the full 4×4 product. out may be a or b.
void MatMultiply(QUMatrix* out, const QUMatrix* a, const QUMatrix* b);
// Inverse in split form: out's 3×3 part is the inverse of m's 3×3 part and out's translation
// row is m's translation negated, so MatInverseTransformPoint(out, p·m) gives p back.
// A singular 3×3 part gives false and the identity in out.
bool MatInvert(const QUMatrix* m, QUMatrix* out);
// out = v·M including the translation. out may be v.
QUVector* MatTransformPoint(const QUMatrix* m, const QUVector* v, QUVector* out);
// x, y, z as MatTransformPoint, divided by w = v·column 3 + m[15].
QUVector* MatTransformProjected(const QUMatrix* m, const QUVector* v, QUVector* out);
// v += translation of m (written back into v), then out = v · (3×3 part of m).
QUVector* MatInverseTransformPoint(const QUMatrix* m, QUVector* v, QUVector* out);
QUMatrix* MatIdentity(QUMatrix* m);

// Keyframe interpolation on the shorter arc: with c = a·b (4-D), b is taken negated when c < 0;
// nearly parallel quaternions interpolate linearly. The result is not renormalised.
QUQuaternion* QuatSlerp(QUQuaternion* out, const QUQuaternion* a, const QUQuaternion* b, float t);
// Rotation matrix of q, used as given (not normalised):
//   row 0 = (1-2(y²+z²), 2(xy-sz), 2(xz+sy), 0)
//   row 1 = (2(xy+sz), 1-2(x²+z²), 2(yz-sx), 0)
//   row 2 = (2(xz-sy), 2(yz+sx), 1-2(x²+y²), 0)
//   row 3 = (0, 0, 0, 1)
// Under p·M this turns by the conjugate of q; the mesh formats and the content generator
// store their keys in this same convention.
QUMatrix* MatFromQuaternion(QUMatrix* m, const QUQuaternion* q);
