/*
 * Links nodes into a tree through first-child and next-sibling pointers and gives each a position
 * in its parent's coordinates. A change of position or parent only clears the node's own valid
 * flag. The Prepare and Render walks then go from parent to child and rebuild stale world
 * matrices, so a parent's cache must be current before its children read it. Queries between walks
 * multiply local matrices along the parent chain instead. Those products go through virtual
 * methods, which lets a derived node add rotation without changing the walks.
 */
#include "engine/Entity.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Matrices here transform row vectors, with the translation in m[12] to m[14], so an affine matrix
// has 0, 0, 0, 1 in this column.
void SetColumn3(QUMatrix* m) {
    m->m[3] = 0.0f;
    m->m[7] = 0.0f;
    m->m[11] = 0.0f;
    m->m[15] = 1.0f;
}

}  // namespace

CEntity::CEntity() { MatIdentity(&m_worldMatrix); }

// Links at the head of the parent's list, so the newest child comes first. The valid flag starts
// at 0, so no Invalidate is needed.
CEntity::CEntity(CEntity* parent) : CEntity() {
    if (parent) {
        m_parent = parent;
        m_nextSibling = parent->m_firstChild;
        parent->m_firstChild = this;
    }
}

CEntity::~CEntity() {
    std::free(m_name);
    m_name = nullptr;
    // Leaving the parent's list first keeps the parent from deleting this node a second time.
    if (m_parent) m_parent->Detach(this);
    // Each child unlinks itself from this list while it is destroyed.
    while (m_firstChild) delete m_firstChild;
}

CEntity* CEntity::Clone(CEntity* newParent, bool) {
    CEntity* copy = new CEntity(newParent);
    CopyBase(copy);
    // The child's Clone already links itself under copy; AddChild then unlinks it and puts it at
    // the head again. Either way the order turns round: children A, B, C are copied as C, B, A.
    for (CEntity* c = m_firstChild; c; c = c->m_nextSibling) copy->AddChild(c->Clone(copy, false));
    copy->Invalidate();
    return copy;
}

// Stores nothing here: true travels down so that overriding nodes can act on it, and false stops
// at once.
void CEntity::PropagateFlagA(bool flag) {
    if (!flag) return;
    for (CEntity* c = m_firstChild; c; c = c->m_nextSibling) c->PropagateFlagA(flag);
}

void CEntity::PropagateFlagB(bool flag) {
    if (!flag) return;
    for (CEntity* c = m_firstChild; c; c = c->m_nextSibling) c->PropagateFlagB(flag);
}

int CEntity::GetType() const { return kTypeEntity; }

void CEntity::SetPositionRelativeXYZ(CEntity* frame, float x, float y, float z) {
    SetPositionRelative(frame, QUVector{x, y, z});
}

void CEntity::SetPositionXYZ(float x, float y, float z) {
    m_position = QUVector{x, y, z};
    Invalidate();
}

// Multiplies from the parent upwards and stops before frame. With a parent at x = 5 and a
// grandparent at x = 10, neither rotated, m[12] becomes 15 for a null frame and 5 when frame is
// the grandparent. A frame that is not an ancestor acts like null.
void CEntity::AncestorProduct(CEntity* frame, QUMatrix* out) const {
    MatIdentity(out);
    for (CEntity* p = m_parent; p && p != frame; p = p->m_parent) p->PostMultiplyLocal(out);
}

void CEntity::SetPositionRelative(CEntity* frame, const QUVector& v) {
    Invalidate();
    QUMatrix m, inv;
    AncestorProduct(frame, &m);
    // If the inversion fails, the old position stays and only the cache has been marked stale.
    if (!MatInvert(&m, &inv)) return;
    QUVector q = v;
    MatInverseTransformPoint(&inv, &q, &m_position);
}

void CEntity::SetPosition(const QUVector& v) {
    m_position = v;
    Invalidate();
}

void CEntity::GetPositionRelative(CEntity* frame, QUVector* out) {
    QUMatrix m;
    AncestorProduct(frame, &m);
    QUVector p = m_position;
    MatTransformPoint(&m, &p, out);
}

void CEntity::GetPosition(QUVector* out) const { *out = m_position; }

void CEntity::GetTransform(QUMatrix* out, CEntity* frame) {
    if (frame == m_parent) {
        // Callers may pass a buffer they never set; give them a whole matrix.
        MatIdentity(out);
        GetLocalMatrix(out);
        return;
    }
    if (IsValidUpTo(frame)) {
        *out = m_worldMatrix;
        return;
    }
    // Rebuilds through the parents, where the recursion can end early at an ancestor whose whole
    // chain is valid. Only out is written; the caches and their flags wait for the next walk.
    if (m_parent)
        m_parent->GetTransform(out, nullptr);
    else
        MatIdentity(out);
    PreMultiplyLocal(out);
    SetColumn3(out);
}

void CEntity::GetLocalMatrix(QUMatrix* out) const {
    MatIdentity(out);
    out->m[12] = m_position.x;
    out->m[13] = m_position.y;
    out->m[14] = m_position.z;
}

void CEntity::GetWorldMatrix(QUMatrix* out) const { *out = m_worldMatrix; }

void CEntity::PostMultiplyLocal(QUMatrix* m) const {
    m->m[12] += m_position.x;
    m->m[13] += m_position.y;
    m->m[14] += m_position.z;
}

// Applies this node's offset before m, so the offset is turned by m's axes and then moved by its
// translation. With position (1, 0, 0), a first row of (0, 1, 0) and a translation of (10, 0, 0),
// the new translation is (10, 1, 0). The other rows stay, as a plain entity has no rotation.
void CEntity::PreMultiplyLocal(QUMatrix* m) const {
    const QUVector p = m_position;
    const float* a = m->m;
    float x = p.x * a[0] + p.y * a[4] + p.z * a[8] + a[12];
    float y = p.x * a[1] + p.y * a[5] + p.z * a[9] + a[13];
    float z = p.x * a[2] + p.y * a[6] + p.z * a[10] + a[14];
    m->m[12] = x;
    m->m[13] = y;
    m->m[14] = z;
}

// Marks this node alone. Descendants keep their flags, which is why IsValidUpTo checks the
// ancestors and UpdateWorld passes false down after a rebuild.
void CEntity::Invalidate() { m_worldValid = 0; }

bool CEntity::IsValidUpTo(CEntity* ancestor) const {
    for (const CEntity* e = this; e && e != ancestor; e = e->m_parent)
        if (!e->m_worldValid) return false;
    return true;
}

bool CEntity::IsValid() const { return m_worldValid != 0; }

// A true update means that the ancestors' matrices did not change, so a valid cache can be kept;
// false forces a rebuild. The result is true only if nothing was rebuilt here, so one stale node
// makes its whole subtree rebuild in the same walk.
bool CEntity::UpdateWorld(bool update, bool fixColumn) {
    const bool wasValid = m_worldValid != 0;
    if (!update || !wasValid) {
        if (m_parent) {
            m_parent->GetWorldMatrix(&m_worldMatrix);
            PreMultiplyLocal(&m_worldMatrix);
        } else {
            GetLocalMatrix(&m_worldMatrix);
        }
        if (fixColumn) SetColumn3(&m_worldMatrix);
        m_worldValid = 1;
    }
    return update && wasValid;
}

void CEntity::Render(CRenderContext* context, bool update) {
    const bool childUpdate = UpdateWorld(update, false);
    for (CEntity* c = m_firstChild; c; c = c->m_nextSibling) c->Render(context, childUpdate);
}

void CEntity::Prepare(CRenderContext* context, bool update) {
    const bool childUpdate = UpdateWorld(update, true);
    for (CEntity* c = m_firstChild; c; c = c->m_nextSibling) c->Prepare(context, childUpdate);
}

void CEntity::WalkChildrenA(float frameNumber, bool recursive) {
    if (!recursive) return;
    for (CEntity* c = m_firstChild; c; c = c->m_nextSibling) c->WalkChildrenA(frameNumber, true);
}

void CEntity::WalkChildrenB() {
    for (CEntity* c = m_firstChild; c; c = c->m_nextSibling) c->WalkChildrenB();
}

void CEntity::AddChild(CEntity* child) {
    if (!child) return;
    // Must come before the relinking, because m_nextSibling still belongs to the old parent's
    // list. The position is not converted, so the child moves in the world if the two parents'
    // transforms differ.
    if (child->m_parent) child->m_parent->Detach(child);
    child->m_nextSibling = m_firstChild;
    m_firstChild = child;
    child->m_parent = this;
    child->Invalidate();
}

// Works on the child's own parent, whichever node it is called on. The child is not deleted; once
// unlinked, its old parent no longer destroys it.
void CEntity::Detach(CEntity* child) {
    if (!child) return;
    CEntity* parent = child->m_parent;
    if (parent) {
        if (parent->m_firstChild == child) {
            parent->m_firstChild = child->m_nextSibling;
        } else {
            for (CEntity* p = parent->m_firstChild; p; p = p->m_nextSibling) {
                if (p->m_nextSibling == child) {
                    p->m_nextSibling = child->m_nextSibling;
                    break;
                }
            }
        }
        child->m_nextSibling = nullptr;
        child->m_parent = nullptr;
    }
    child->Invalidate();
}

void CEntity::SetName(const char* name) {
    std::free(m_name);
    m_name = nullptr;
    if (name) {
        size_t n = std::strlen(name);
        m_name = static_cast<char*>(std::malloc(n + 1));
        std::memcpy(m_name, name, n + 1);
    }
}

// Looks at this node and its descendants, but not at its siblings.
CEntity* CEntity::Find(const char* name) {
    if (!name) return nullptr;
    if (m_name && std::strcmp(m_name, name) == 0) return this;
    return m_firstChild ? m_firstChild->FindFrom(name) : nullptr;
}

CEntity* CEntity::FindFrom(const char* name) {
    // Same order as the recursive definition (this, later siblings, then the subtrees of the
    // last sibling back to this one's), without recursing along long sibling lists.
    std::vector<CEntity*> chain;
    for (CEntity* e = this; e; e = e->m_nextSibling) {
        if (e->m_name && std::strcmp(e->m_name, name) == 0) return e;
        chain.push_back(e);
    }
    // For siblings A and B with children A1 and B1, the order of visits is A, B, B1, A1. The
    // recursion is only as deep as the tree.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if ((*it)->m_firstChild) {
            if (CEntity* f = (*it)->m_firstChild->FindFrom(name)) return f;
        }
    }
    return nullptr;
}

// Copies the name and position but no links or children, so derived Clone methods can share it and
// build their own type.
void CEntity::CopyBase(CEntity* copy) const {
    copy->SetName(m_name);
    copy->SetPosition(m_position);
}
