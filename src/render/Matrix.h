#pragma once
// The game's 4×4 matrix for changes of orientation. Row order, row-vector convention: rows 0-2
// are the X, Y and Z axes, row 3 the translation, p' = p·M. A new matrix is all zeros, not the
// identity: call SetIdentity first.
#include "engine/QUMaths.h"
#include "render/Vector.h"

class CMatrix {
public:
    float m[16] = {};

    CMatrix() = default;
    CMatrix(const CMatrix&) = default;
    CMatrix& operator=(const CMatrix&) = default;
    virtual ~CMatrix() = default;

    void SetIdentity();
    // Rows 0-2 from a forward direction and an up hint: row 2 = -forward (not normalised),
    // row 0 = up × row 2, row 1 = row 2 × row 0, each normalised when non-zero. Row 3 and the
    // fourth column are left as they are.
    void SetOrientation(const CVector& forward, const CVector& up);
    // R = this · other for the 3×3 parts; R's translation is this translation · other's 3×3
    // part (other's translation does not enter); R's fourth column is 0.
    CMatrix Multiply(const CMatrix& other) const;
    void TransformPoint(const CVector& point, CVector& out) const;
    void TransformPoints(const CVector* points, int count, CVector* out) const;

    QUMatrix ToQU() const;
};
