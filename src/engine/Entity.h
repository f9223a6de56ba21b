#pragma once
// Scene-graph nodes. Every drawable, every camera and every grouping node of the engine is a
// CEntity; a parent owns its children. World matrices are cached and recomputed lazily during
// the scene's Prepare and Render walks (see CEntity::Prepare).
#include <cstdint>

#include "engine/QUMaths.h"

class CCamera;
class CRenderDevice;
class CViewport;

// What the scene walks hand to every node.
struct CRenderContext {
    CCamera* camera = nullptr;
    CRenderDevice* device = nullptr;
    CViewport* viewport = nullptr;
};

class CEntity {
public:
    CEntity();
    explicit CEntity(CEntity* parent);
    virtual ~CEntity();

    CEntity(const CEntity&) = delete;
    CEntity& operator=(const CEntity&) = delete;

    virtual CEntity* Clone(CEntity* newParent, bool flag);
    virtual void PropagateFlagA(bool flag);
    virtual void PropagateFlagB(bool flag);
    // What a node of the scene is, for the walks that act on meshes only.
    enum EType { kTypeEntity = 0, kTypeFrame = 1, kTypeMesh = 2, kTypeLayeredMesh = 3 };
    virtual int GetType() const;  // EType; a camera is a frame
    virtual void SetPositionRelativeXYZ(CEntity* frame, float x, float y, float z);
    virtual void SetPositionXYZ(float x, float y, float z);
    virtual void SetPositionRelative(CEntity* frame, const QUVector& v);
    virtual void SetPosition(const QUVector& v);
    virtual void GetPositionRelative(CEntity* frame, QUVector* out);
    virtual void GetPosition(QUVector* out) const;
    virtual void GetTransform(QUMatrix* out, CEntity* frame);
    virtual void GetLocalMatrix(QUMatrix* out) const;
    virtual void GetWorldMatrix(QUMatrix* out) const;
    virtual void PostMultiplyLocal(QUMatrix* m) const;
    virtual void PreMultiplyLocal(QUMatrix* m) const;
    virtual void Invalidate();
    virtual bool IsValidUpTo(CEntity* ancestor) const;
    virtual bool IsValid() const;
    virtual void Render(CRenderContext* context, bool update);
    virtual void Prepare(CRenderContext* context, bool update);
    virtual void WalkChildrenA(float frameNumber, bool recursive);
    virtual void WalkChildrenB();

    void AddChild(CEntity* child);
    void Detach(CEntity* child);
    void SetName(const char* name);
    const char* GetName() const { return m_name; }
    CEntity* GetParent() const { return m_parent; }
    CEntity* GetFirstChild() const { return m_firstChild; }
    CEntity* GetNextSibling() const { return m_nextSibling; }
    CEntity* Find(const char* name);
    CEntity* FindFrom(const char* name);
    void CopyBase(CEntity* copy) const;

    bool IsCulled() const { return m_culled != 0; }
    const QUMatrix& WorldMatrix() const { return m_worldMatrix; }

protected:
    // Matrix that carries this entity's parent coordinates into those of `frame` (none: world).
    void AncestorProduct(CEntity* frame, QUMatrix* out) const;
    // Brings the cached world matrix up to date; returns the update flag for the children.
    bool UpdateWorld(bool update, bool fixColumn);

    char* m_name = nullptr;
    CEntity* m_firstChild = nullptr;
    CEntity* m_nextSibling = nullptr;
    CEntity* m_parent = nullptr;
    QUVector m_position{0.0f, 0.0f, 0.0f};
    QUMatrix m_worldMatrix;
    uint8_t m_worldValid = 0;
    uint8_t m_culled = 0;
};
