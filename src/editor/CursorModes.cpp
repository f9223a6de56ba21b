// The cursor modes' common part, the eraser and the pick-up mode (the add-item mode, with the
// connection rules it judges a placement by, is AddItemMode.cpp).
#include "editor/CursorModes.h"

#include <cmath>

#include "app/EventMan.h"
#include "app/GameStateMan.h"
#include "app/Message.h"
#include "app/ScreenMode.h"
#include "assets/PieceTables.h"
#include "editor/ConstPanels.h"
#include "editor/EditorHost.h"
#include "world/Placement.h"
#include "world/RouteNodeMan.h"
#include "world/TrackObject.h"
#include "world/WorldContent.h"
#include "world/WorldGrid.h"
#include "world/WorldObject.h"
#include "world/WorldServices.h"

namespace {

void PostPointerImage(int id) {
    if (CEventMan* events = EditorHost().GetEvents()) {
        events->SetLatched(CMessage(ZANKMSG_SET_POINTER_IMAGE, double(id)));
    }
}

}  // namespace

// ---- cursor modes ----------------------------------------------------------------------------

void CWorldConstructMan::CCursorMode::Activate() {
    m_active = true;
    if (CEventMan* events = EditorHost().GetEvents()) events->Post(ZANKMSG_SHOW_POINTER);
}

void CWorldConstructMan::CCursorMode::SetCursorImage(int id) {
    m_cursorImage = id;
    PostPointerImage(id);
}

CVector CWorldConstructMan::CCursorMode::SnapToCell(const CVector& point) {
    return CWorldGrid::CellToWorld(CWorldGrid::WorldToCell(point));
}

// Casts a ray from the camera through the pointer and cuts it with horizontal planes, first the
// ground, then each raised cell's height. The highest hit wins, so the order in which the cells
// are visited does not matter.
CVector CWorldConstructMan::CCursorMode::GetMouseWorldPoint() const {
    CEditorHost& host = EditorHost();
    CEditorCamera* camera = host.GetCamera();
    if (!camera) return CVector(0.0f, 0.0f, 0.0f);
    const bool small = host.GetResolution() == kScreen640;
    const float halfW = small ? 320.0f : 400.0f, halfH = small ? 240.0f : 300.0f;
    // Offsets on a plane 100 units ahead of the camera. In the 640 mode mouse x 0 gives 33, 160
    // gives 16.5, 320 gives 0 and 640 gives -33.
    const float ox = (halfW - float(host.GetMouseX())) * (small ? 33.0f : 38.0f) / halfW;
    const float oy = (halfH - float(host.GetMouseY())) * (small ? 24.0f : 30.0f) / halfH;
    const CVector p = camera->GetPosition();
    const CVector direction = camera->GetDirection();
    const CVector up = camera->GetUp();
    CVector right = direction.CrossProduct(up);
    right.NormaliseIfNonZero();
    const CVector q = p + direction * 100.0f + right * ox + up * oy;
    const CVector d = q - p;
    // A level ray meets no horizontal plane and at() would divide by almost nothing, so the ground
    // point below the camera stands in.
    if (std::fabs(d.y) < 1e-6f) return CVector(p.x, 0.0f, p.z);
    auto at = [&](float h) { return p + d * ((h - p.y) / d.y); };
    CVector result = at(0.0f);
    CWorldGrid* grid = m_world.Content().GetWorldGrid();
    if (!grid) return result;
    const int w = int(grid->GetWidth()), dpt = int(grid->GetDepth());
    for (int x = 0; x < w; ++x)
        for (int z = 0; z < dpt; ++z) {
            const float h = grid->GetHeight(x, z);
            // The first result lies at height 0, so flat cells are skipped, as is any cell no
            // higher than the best hit so far.
            if (h <= result.y) continue;
            const CVector hit = at(h);
            // The cell's true square: 16 units either side of its centre.
            const float cx = CWorldGrid::CellToWorldX(x), cz = CWorldGrid::CellToWorldZ(z);
            if (hit.x >= cx - 16.0f && hit.x <= cx + 16.0f && hit.z >= cz - 16.0f && hit.z <= cz + 16.0f)
                result = hit;
        }
    return result;
}

// Eraser

void CWorldConstructMan::CEraserMode::Activate() {
    if (m_active) return;
    SetCursorImage(kPointerEraser);
    CCursorMode::Activate();
}

void CWorldConstructMan::CEraserMode::Deactivate() {
    if (!m_active) return;
    CCursorMode::Deactivate();
    DropTarget();
}

// Looks the object up in the grid by its cell at each call; no pointer is kept that could outlive
// the object.
CWorldObject* CWorldConstructMan::CEraserMode::GetTargetObject() const {
    CWorldGrid* grid = m_world.Content().GetWorldGrid();
    if (!grid || !grid->IsInside(m_targetX, m_targetZ)) return nullptr;
    if (m_targetKind == kPiece) return grid->GetPiece(m_targetX, m_targetZ);
    if (m_targetKind == kRaisedGround) return grid->GetGroundObject(m_targetX, m_targetZ);
    return nullptr;
}

// Forgets the old target without turning off its highlight or help, so DropTarget must run first,
// as in Update. A cell with nothing to act on leaves the kind at kNone and the cell at -1, -1.
void CWorldConstructMan::CEraserMode::SetTarget(int x, int z) {
    CWorldGrid* grid = m_world.Content().GetWorldGrid();
    ClearTarget();
    if (!grid || !grid->IsInside(x, z)) return;
    const int ground = CPieceTables::GetGroundPieceId(m_world.Content().Services().GetWorldTheme());
    CWorldObject* target = nullptr;
    // The theme's plain ground tile does not count as a piece. A real piece comes before the
    // raised ground of its cell, so this mode can lower that ground only once the piece is gone.
    if (CTrackObject* piece = grid->GetPiece(x, z); piece && piece->GetAssetId() != ground) {
        m_targetKind = kPiece;
        target = piece;
        m_targetRotation = piece->GetRotation();
    } else if (CWorldObject* g = grid->GetGroundObject(x, z)) {
        m_targetKind = kRaisedGround;
        target = g;
        m_targetRotation = 0;
    } else {
        return;
    }
    m_targetX = x;
    m_targetZ = z;
    m_targetAsset = target->GetAssetId();
    OnTargetEnter(target);
    target->SetHighlight(CWorldObject::kHighlightSteady);
}

void CWorldConstructMan::CEraserMode::DropTarget() {
    if (CWorldObject* target = GetTargetObject()) {
        if (dynamic_cast<CTrackObject*>(target)) OnTargetLeave(target);
        target->SetHighlight(CWorldObject::kHighlightOff);
    }
    ClearTarget();
}

// The particles and the removal both need the target's cell, so ClearTarget comes after them.
void CWorldConstructMan::CEraserMode::DeleteTarget() {
    if (CWorldObject* target = GetTargetObject())
        EditorHost().SpawnParticles(kEraseParticles, target->GetPosition());
    if (m_hoverHelp >= 0) {
        EditorHost().ClearHoverHelp(m_hoverHelp);
        m_hoverHelp = -1;
    }
    RemovePieceAndRestoreGround(m_world.Content(), m_targetX, m_targetZ);
    ClearTarget();
    m_world.SetTrackSaved(false);
}

void CWorldConstructMan::CEraserMode::LowerTarget() {
    CWorldGrid* grid = m_world.Content().GetWorldGrid();
    if (!grid || !grid->IsInside(m_targetX, m_targetZ)) return;
    // ClearTarget sets the cell to -1, so it is copied first. With the kind back at kNone the next
    // Update targets the cell again if it is still raised, and each further click takes off
    // another kRaiseStep.
    const int x = m_targetX, z = m_targetZ;
    ClearTarget();
    SetCellHeight(m_world.Content(), x, z, grid->GetHeight(x, z) - kRaiseStep);
    m_world.SetTrackSaved(false);
}

void CWorldConstructMan::CEraserMode::OnTargetEnter(CWorldObject*) {
    m_hoverHelp = kSpeechHover;
    EditorHost().SetHoverHelp(m_hoverHelp);
}

void CWorldConstructMan::CEraserMode::OnTargetLeave(CWorldObject*) {
    if (m_hoverHelp >= 0) EditorHost().ClearHoverHelp(m_hoverHelp);
    m_hoverHelp = -1;
}

void CWorldConstructMan::CEraserMode::Update(uint32_t) {
    if (!m_active) return;
    const CVector cell = CWorldGrid::WorldToCell(GetMouseWorldPoint());
    const int x = int(cell.x), z = int(cell.z);
    // While the pointer stays on a targeted cell nothing happens, so highlight and help are not
    // restarted every frame. Without a target the cell is tried again each frame, which catches a
    // piece that appears under a still pointer.
    if (x != m_targetX || z != m_targetZ || m_targetKind == kNone) {
        DropTarget();
        SetTarget(x, z);
    }
}

void CWorldConstructMan::CEraserMode::OnClick() {
    CEditorHost& host = EditorHost();
    if (!m_active || host.GetGameState() != STATE_CONSTRUCTION) return;
    if (m_targetKind == kPiece) {
        host.PlayUISound(kSoundErase);
        if (m_world.IsStartPieceAt(m_targetX, m_targetZ)) {
            host.Speak(kSpeechStartPiece, 1);
            // The start piece is only ever moved: it goes into the hand, and the lift is
            // recorded so that every way out can put it back.
            m_world.RecordLift(m_targetAsset, m_targetX, m_targetZ, m_targetRotation);
            m_world.SetHeldRotation(m_targetRotation);
            const int asset = m_targetAsset;
            DeleteTarget();
            m_world.SetMode(kAddItem);
            m_world.SetHeldItem(asset, false);
            if (CConstSlideOut* panel = host.GetPanel()) panel->ReleaseEraserButton();
        } else {
            DeleteTarget();
        }
        // Taking a piece away can change the route, so it is built again; lowering ground removes
        // no piece and skips this.
        m_world.ClearHighlights();
        m_world.BuildRoute();
    } else if (m_targetKind == kRaisedGround) {
        LowerTarget();
    }
}

// Replaces the default, which treats a right click as a left one: here it erases nothing and
// changes to the pick-up mode.
void CWorldConstructMan::CEraserMode::OnRightClick() {
    if (!m_active || EditorHost().GetGameState() != STATE_CONSTRUCTION) return;
    m_world.SetMode(kPickUp);
    if (CConstSlideOut* panel = EditorHost().GetPanel()) panel->ReleaseEraserButton();
}

// Pick-up mode

void CWorldConstructMan::CPickupMode::Activate() {
    if (m_active) return;
    // The eraser's Activate sets its own pointer image, so the hand has to be set after it.
    CEraserMode::Activate();
    SetCursorImage(kPointerHand);
}

void CWorldConstructMan::CPickupMode::OnTargetEnter(CWorldObject* object) {
    CRouteNodeMan* route = EditorHost().GetRoute();
    int id = -1;
    // The piece the route status is about shows the status text instead of its own help. An object
    // that is neither this nor a CTrackObject leaves the id at -1, so no help is set and
    // OnTargetLeave has none to clear.
    if (route && object && route->GetStatusObject() == object)
        id = route->GetStatusHelpTextId();
    else if (auto* piece = dynamic_cast<CTrackObject*>(object))
        id = piece->GetHelpTextId();
    m_hoverHelp = id;
    if (id >= 0) EditorHost().SetHoverHelp(id);
}

void CWorldConstructMan::CPickupMode::OnTargetLeave(CWorldObject*) {
    if (m_hoverHelp >= 0) EditorHost().ClearHoverHelp(m_hoverHelp);
    m_hoverHelp = -1;
}

void CWorldConstructMan::CPickupMode::OnClick() {
    CEditorHost& host = EditorHost();
    // Over the cost limit a click neither lifts a piece nor lowers ground. The eraser has no such
    // test, so pieces can still be removed there.
    if (!m_active || host.GetGameState() != STATE_CONSTRUCTION || m_world.IsTrackCostOverLimit()) return;
    if (m_targetKind == kPiece) {
        CRouteNodeMan* route = host.GetRoute();
        // If the status is about this very piece, its help and the status are reset before
        // DeleteTarget, so that the route does not go on pointing at a removed piece. The null
        // test stops a missing status object from matching a missing target.
        if (route && route->GetStatusObject() && route->GetStatusObject() == GetTargetObject()) {
            OnTargetLeave(nullptr);
            route->SetTrackStatus(TRACK_STATUS_GOOD, nullptr, true);
        }
        const int asset = m_targetAsset;
        m_world.RecordLift(asset, m_targetX, m_targetZ, m_targetRotation);
        m_world.SetHeldRotation(m_targetRotation);
        DeleteTarget();
        m_world.SetMode(kAddItem);
        m_world.SetHeldItem(asset, false);
        if (CConstSlideOut* panel = host.GetPanel()) panel->SelectPaletteItem(asset);
    } else if (m_targetKind == kRaisedGround) {
        // LowerTarget still needs the target after this mode change. It survives because
        // CPickupMode::Deactivate only clears the active flag; the eraser's version would reset
        // the cell to -1 and nothing would be lowered.
        m_world.SetMode(kAddItem);
        const int tile = CPieceTables::GetThemePieceId(m_world.Content().Services().GetWorldTheme(), 1);
        m_world.SetHeldItem(tile, false);
        LowerTarget();
        if (CConstSlideOut* panel = host.GetPanel()) panel->SelectPaletteItem(tile);
    }
}
