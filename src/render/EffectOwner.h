#pragma once
// What particles, sprites and shadows need of the world object they belong to. World objects
// live above the rendering layer and derive from this; the defaults describe an object that
// stands still at the origin and is never destroyed.
#include "engine/QUMaths.h"

class CEffectOwner {
public:
    virtual ~CEffectOwner() = default;
    virtual bool IsDestroyed() const { return false; }
    // The world matrix of the object's mesh (row vectors, row 3 the translation).
    virtual void GetWorldMatrix(QUMatrix* out) const;
    // Moving (active) objects add their speed to the particles they emit.
    virtual bool IsActiveObject() const { return false; }
    virtual float GetSpeed() const { return 0.0f; }
    // The object's asset, whose data values describe its shadow.
    virtual int GetAssetId() const { return 0; }
};
