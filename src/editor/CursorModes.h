#pragma once
// The track editor's three cursor modes, at most one active (CWorldConstructMan::SetMode): the
// add-item mode places the item in hand (and raises ground), the eraser deletes pieces (and
// lowers ground), the pick-up mode lifts a placed piece into the hand. Each follows the pointer
// every frame, highlights what it would act on, and acts on the clicks the editor world hands
// it. They are the world's nested classes (they work its grid, its held item and its mode);
// only the world and the editor's tests need their definitions.
#include <cstdint>
#include <utility>
#include <vector>

#include "editor/WorldConstructMan.h"
#include "render/Vector.h"

class CTrackObject;
class CWorldObject;

class CWorldConstructMan::CCursorMode {
public:
    explicit CCursorMode(CWorldConstructMan& world) : m_world(world) {}
    virtual ~CCursorMode() = default;
    virtual void Activate();
    virtual void Deactivate() { m_active = false; }
    virtual void Update(uint32_t dtMs) = 0;
    virtual void OnClick() = 0;
    virtual void OnRightClick() { OnClick(); }
    bool IsActive() const { return m_active; }
    int GetCursorImage() const { return m_cursorImage; }
    void SetCursorImage(int id);
    // The world point under the pointer: the highest raised cell the ray meets, else the
    // ground at height 0.
    CVector GetMouseWorldPoint() const;
    static CVector SnapToCell(const CVector& point);

protected:
    CWorldConstructMan& m_world;
    bool m_active = false;
    int m_cursorImage = 0;
};

class CWorldConstructMan::CAddItemMode : public CCursorMode {
public:
    static constexpr float kTurnMs = 250.0f;
    using CCursorMode::CCursorMode;
    ~CAddItemMode() override;
    void Activate() override;
    void Deactivate() override;
    void Update(uint32_t dtMs) override;
    void OnClick() override;
    void OnRightClick() override;
    void SetItem(int assetId, bool startHidden);
    void SetRotation(int rotation);
    CTrackObject* GetGhost() const { return m_ghost; }
    int GetItem() const;
    bool IsHidden() const { return m_hidden; }
    bool IsValid() const { return m_valid; }
    bool IsStartBlocked() const { return m_startBlocked; }
    float GetTurnTime() const { return m_turnMs; }
    std::pair<int, int> GetGhostCell() const { return {int(m_ghostCell.x), int(m_ghostCell.z)}; }
    bool IsOverStartPiece() const;
    bool CheckGridEdges() const;
    bool CheckConnections();
    bool FitsAfterQuarterTurn() const;

private:
    void DestroyGhost();
    void AnimateRotation(uint32_t dtMs);
    void HideCoveredObjects();
    void RestoreVisibility();
    void ComputeValidity();

    CTrackObject* m_ghost = nullptr;
    float m_turnMs = 0.0f;
    CVector m_ghostPosition{-1e9f, -1e9f, -1e9f};
    CVector m_ghostCell{-1.0f, 0.0f, -1.0f};
    bool m_hidden = false;
    bool m_objectsHidden = false;
    bool m_valid = false;
    bool m_startBlocked = false;
    std::vector<CWorldObject*> m_hiddenObjects;
};

class CWorldConstructMan::CEraserMode : public CCursorMode {
public:
    enum Target { kNone = 0, kPiece = 1, kRaisedGround = 2 };
    using CCursorMode::CCursorMode;
    void Activate() override;
    void Deactivate() override;
    void Update(uint32_t dtMs) override;
    void OnClick() override;
    void OnRightClick() override;
    virtual void OnTargetEnter(CWorldObject* object);
    virtual void OnTargetLeave(CWorldObject* object);
    void SetTarget(int x, int z);
    void DropTarget();
    void DeleteTarget();
    void LowerTarget();
    int GetTargetKind() const { return m_targetKind; }
    std::pair<int, int> GetTargetCell() const { return {m_targetX, m_targetZ}; }
    CWorldObject* GetTargetObject() const;

protected:
    void ClearTarget() {
        m_targetKind = kNone;
        m_targetX = m_targetZ = -1;
    }
    int m_targetKind = kNone;
    int m_targetX = -1, m_targetZ = -1;
    int m_targetAsset = -1;
    int m_targetRotation = 0;
    int m_hoverHelp = -1;
};

class CWorldConstructMan::CPickupMode : public CEraserMode {
public:
    using CEraserMode::CEraserMode;
    void Activate() override;
    void Deactivate() override { m_active = false; }
    void Update(uint32_t dtMs) override { CEraserMode::Update(dtMs); }
    void OnClick() override;
    void OnTargetEnter(CWorldObject* object) override;
    void OnTargetLeave(CWorldObject* object) override;
};
