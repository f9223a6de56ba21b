#pragma once
// A scene node that can turn as well as move: rows X, Y and Z of its orientation are its axes in
// its parent's coordinates; its direction is the negated Z row, its up vector the Y row.
#include "engine/Entity.h"

class CFrame : public CEntity {
public:
    CFrame();
    explicit CFrame(CEntity* parent);

    CEntity* Clone(CEntity* newParent, bool flag) override;
    int GetType() const override;
    void GetLocalMatrix(QUMatrix* out) const override;
    void PostMultiplyLocal(QUMatrix* m) const override;
    void PreMultiplyLocal(QUMatrix* m) const override;

    virtual void SetLocalMatrix(const QUMatrix& m);
    virtual void SetOrientation(const QUVector& dir, const QUVector& up);
    virtual void SetDirection(const QUVector& dir);
    virtual void SetOrientationRelative(CEntity* frame, const QUVector& dir, const QUVector& up);
    virtual void SetDirectionRelative(CEntity* frame, const QUVector& dir);
    virtual void GetOrientationRelative(CEntity* frame, QUVector* outDir, QUVector* outUp);
    virtual void GetDirectionRelative(CEntity* frame, QUVector* outDir);
    virtual void GetOrientation(QUVector* outDir, QUVector* outUp);
    virtual void GetDirection(QUVector* outDir);

    const float* Orientation() const { return m_orientation; }

protected:
    void CopyOrientation(CFrame* copy) const;
    float m_orientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};
