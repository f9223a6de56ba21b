/*
 * Adds a rotation to the entity's position, kept as nine floats: three rows holding the x, y and z
 * axes in parent coordinates. The node faces along minus z. By overriding the local-matrix methods
 * it makes the inherited walks and ancestor products take the rotation into account. The setters
 * build the rows from a direction and an up vector, and the getters read the direction and up back
 * from rows 2 and 1.
 */
#include "engine/Frame.h"

namespace {

// Spreads the packed rows over a matrix with four floats to a row, so o[3], the start of the y
// axis, lands in m[4].
void LocalOf(const float* o, const QUVector& p, QUMatrix* out) {
    out->m[0] = o[0];
    out->m[1] = o[1];
    out->m[2] = o[2];
    out->m[3] = 0.0f;
    out->m[4] = o[3];
    out->m[5] = o[4];
    out->m[6] = o[5];
    out->m[7] = 0.0f;
    out->m[8] = o[6];
    out->m[9] = o[7];
    out->m[10] = o[8];
    out->m[11] = 0.0f;
    out->m[12] = p.x;
    out->m[13] = p.y;
    out->m[14] = p.z;
    out->m[15] = 1.0f;
}

void SetRow(float* o, int row, const QUVector& v) {
    o[row * 3] = v.x;
    o[row * 3 + 1] = v.y;
    o[row * 3 + 2] = v.z;
}

QUVector Row(const float* o, int row) { return QUVector{o[row * 3], o[row * 3 + 1], o[row * 3 + 2]}; }

// v·(3×3 part of m), no translation.
QUVector Rotate(const QUMatrix& m, const QUVector& v) {
    return QUVector{v.x * m.m[0] + v.y * m.m[4] + v.z * m.m[8], v.x * m.m[1] + v.y * m.m[5] + v.z * m.m[9],
                    v.x * m.m[2] + v.y * m.m[6] + v.z * m.m[10]};
}

}  // namespace

CFrame::CFrame() : CEntity() {}
CFrame::CFrame(CEntity* parent) : CEntity(parent) {}

void CFrame::CopyOrientation(CFrame* copy) const {
    for (int i = 0; i < 9; ++i) copy->m_orientation[i] = m_orientation[i];
}

CEntity* CFrame::Clone(CEntity* newParent, bool) {
    CFrame* copy = new CFrame(newParent);
    CopyBase(copy);
    CopyOrientation(copy);
    for (CEntity* c = m_firstChild; c; c = c->GetNextSibling()) copy->AddChild(c->Clone(copy, false));
    copy->Invalidate();
    return copy;
}

int CFrame::GetType() const { return kTypeFrame; }

void CFrame::GetLocalMatrix(QUMatrix* out) const {
    // The whole matrix is written (column 3 as 0, 0, 0, 1), so a caller's buffer never carries
    // stale values into a full 4×4 use.
    LocalOf(m_orientation, m_position, out);
}

// A rotated node needs the full product, as its axes also turn what m already holds; the base
// class can just add its offset. AncestorProduct builds on this method, UpdateWorld on
// PreMultiplyLocal.
void CFrame::PostMultiplyLocal(QUMatrix* m) const {
    QUMatrix l;
    LocalOf(m_orientation, m_position, &l);
    MatPostMultiply(m, &l);
}

void CFrame::PreMultiplyLocal(QUMatrix* m) const {
    QUMatrix l;
    LocalOf(m_orientation, m_position, &l);
    MatPreMultiply(m, &l);
}

// Takes the axes as they are, so scale or skew in m is kept, while its fourth column is dropped.
void CFrame::SetLocalMatrix(const QUMatrix& m) {
    m_orientation[0] = m.m[0];
    m_orientation[1] = m.m[1];
    m_orientation[2] = m.m[2];
    m_orientation[3] = m.m[4];
    m_orientation[4] = m.m[5];
    m_orientation[5] = m.m[6];
    m_orientation[6] = m.m[8];
    m_orientation[7] = m.m[9];
    m_orientation[8] = m.m[10];
    m_position = QUVector{m.m[12], m.m[13], m.m[14]};
    Invalidate();
}

// Keeps dir exactly and uses up as a hint: x is square to up and z, then y is worked out again
// from z and x, so a leaning up still gives right angles. Up must not be parallel to dir, or the
// cross product for x has no length. A dir of (0, 0, -1) gives a z axis of (0, 0, 1).
void CFrame::SetOrientation(const QUVector& dir, const QUVector& up) {
    Invalidate();
    QUVector z{-dir.x, -dir.y, -dir.z};
    VecNormalise(&z);
    QUVector x, y;
    QUVector u = up;
    VecCross(&x, &u, &z);
    VecNormalise(&x);
    VecCross(&y, &z, &x);
    VecNormalise(&y);
    SetRow(m_orientation, 0, x);
    SetRow(m_orientation, 1, y);
    SetRow(m_orientation, 2, z);
}

// Needs a dir that is not vertical, since up is fixed to the parent's y axis.
void CFrame::SetDirection(const QUVector& dir) { SetOrientation(dir, QUVector{0.0f, 1.0f, 0.0f}); }

void CFrame::SetOrientationRelative(CEntity* frame, const QUVector& dir, const QUVector& up) {
    Invalidate();
    QUMatrix m, inv;
    AncestorProduct(frame, &m);
    if (!MatInvert(&m, &inv)) return;
    // The inverse turns frame coordinates into parent coordinates, in which the rows are stored.
    // Translation is left out because directions have no place.
    QUVector d = Rotate(inv, dir);
    QUVector z{-d.x, -d.y, -d.z};
    VecNormalise(&z);
    // Here y is the turned up vector itself, so the rows are at right angles only if dir and up
    // are so in parent coordinates.
    QUVector y = Rotate(inv, up);
    VecNormalise(&y);
    QUVector x;
    VecCross(&x, &y, &z);
    VecNormalise(&x);
    SetRow(m_orientation, 0, x);
    SetRow(m_orientation, 1, y);
    SetRow(m_orientation, 2, z);
}

void CFrame::SetDirectionRelative(CEntity* frame, const QUVector& dir) {
    SetOrientationRelative(frame, dir, QUVector{0.0f, 1.0f, 0.0f});
}

// Either output may be null. The results are not normalised, so a scaled ancestor below frame
// changes their length.
void CFrame::GetOrientationRelative(CEntity* frame, QUVector* outDir, QUVector* outUp) {
    QUMatrix m;
    AncestorProduct(frame, &m);
    m.m[12] = m.m[13] = m.m[14] = 0.0f;
    if (outDir) {
        QUVector z = Row(m_orientation, 2);
        *outDir = Rotate(m, QUVector{-z.x, -z.y, -z.z});
    }
    if (outUp) *outUp = Rotate(m, Row(m_orientation, 1));
}

void CFrame::GetDirectionRelative(CEntity* frame, QUVector* outDir) {
    GetOrientationRelative(frame, outDir, nullptr);
}

void CFrame::GetOrientation(QUVector* outDir, QUVector* outUp) {
    // With the parent as frame the ancestor product is the identity, so this gives the node's own
    // axes in parent coordinates; a root passes null with the same effect.
    GetOrientationRelative(m_parent, outDir, outUp);
}

void CFrame::GetDirection(QUVector* outDir) { GetOrientation(outDir, nullptr); }
