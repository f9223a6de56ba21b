#include "editor/WorldConstructMan.h"

#include <algorithm>
#include <cmath>

#include "app/EventMan.h"
#include "app/GameStateMan.h"
#include "app/Message.h"
#include "assets/PieceTables.h"
#include "editor/ConstPanels.h"
#include "editor/EditorHost.h"
#include "engine/Mesh.h"
#include "render/ShadowMan.h"
#include "world/Placement.h"
#include "world/RouteNodeMan.h"
#include "world/TrackObject.h"
#include "world/WorldContent.h"
#include "world/WorldGrid.h"
#include "world/WorldObject.h"
#include "world/WorldServices.h"

namespace {

bool StartSlot(const CTrackObject* piece) {
    int group = -1, index = -1;
    return piece && piece->GetPaletteSlot(group, index) && group == 0 && index == 0;
}

// The side a neighbour lies on, as seen from the cell, and the side of the neighbour that faces
// back: 1 -x, 2 +z, 4 +x, 8 -z.
struct SNeighbour {
    int dx, dz, side, back;
};
constexpr SNeighbour kNeighbours[4] = {{-1, 0, 1, 4}, {1, 0, 4, 1}, {0, -1, 8, 2}, {0, 1, 2, 8}};

// The edge mask of a placed piece at one of its cells (its own footprint order), turned with it.
int PlacedMask(const CTrackObject& piece, int originX, int originZ, int x, int z) {
    const auto cells = FootprintCells(piece, originX, originZ);
    for (std::size_t i = 0; i < cells.size(); ++i)
        if (cells[i].first == x && cells[i].second == z)
            return CTrackObject::RotateEdgeMask(
                CRouteNodeMan::GetPieceSideFlags(CRouteNodeMan::GetRoutePieceIndex(piece), int(i)),
                piece.GetRotation());
    return 0;
}

// The origin cell of a placed piece: the cell of its position.
std::pair<int, int> OriginOf(const CTrackObject& piece) {
    const CVector p = piece.GetPosition();
    return {CWorldGrid::WorldToCellX(p.x), CWorldGrid::WorldToCellZ(p.z)};
}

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

CVector CWorldConstructMan::CCursorMode::GetMouseWorldPoint() const {
    CEditorHost& host = EditorHost();
    CEditorCamera* camera = host.GetCamera();
    if (!camera) return CVector(0.0f, 0.0f, 0.0f);
    const bool small = host.GetResolution() == 0;
    const float halfW = small ? 320.0f : 400.0f, halfH = small ? 240.0f : 300.0f;
    const float ox = (halfW - float(host.GetMouseX())) * (small ? 33.0f : 38.0f) / halfW;
    const float oy = (halfH - float(host.GetMouseY())) * (small ? 24.0f : 30.0f) / halfH;
    const CVector p = camera->GetPosition();
    const CVector direction = camera->GetDirection();
    const CVector up = camera->GetUp();
    CVector right = direction.CrossProduct(up);
    right.NormaliseIfNonZero();
    const CVector q = p + direction * 100.0f + right * ox + up * oy;
    const CVector d = q - p;
    if (std::fabs(d.y) < 1e-6f) return CVector(p.x, 0.0f, p.z);
    auto at = [&](float h) { return p + d * ((h - p.y) / d.y); };
    CVector result = at(0.0f);
    CWorldGrid* grid = m_world.Content().GetWorldGrid();
    if (!grid) return result;
    const int w = int(grid->GetWidth()), dpt = int(grid->GetDepth());
    for (int x = 0; x < w; ++x)
        for (int z = 0; z < dpt; ++z) {
            const float h = grid->GetHeight(x, z);
            if (h <= result.y) continue;
            const CVector hit = at(h);
            // The cell's true square: 16 units either side of its centre.
            const float cx = CWorldGrid::CellToWorldX(x), cz = CWorldGrid::CellToWorldZ(z);
            if (hit.x >= cx - 16.0f && hit.x <= cx + 16.0f && hit.z >= cz - 16.0f && hit.z <= cz + 16.0f)
                result = hit;
        }
    return result;
}

// Add-item mode

CWorldConstructMan::CAddItemMode::~CAddItemMode() = default;

int CWorldConstructMan::CAddItemMode::GetItem() const { return m_ghost ? m_ghost->GetAssetId() : -1; }

void CWorldConstructMan::CAddItemMode::Activate() {
    if (m_active) return;
    SetCursorImage(kPointerHand);
    m_turnMs = 0.0f;
    if (m_ghost) m_world.SetHeldRotation(m_ghost->GetRotation());
    CCursorMode::Activate();
}

void CWorldConstructMan::CAddItemMode::Deactivate() {
    if (!m_active) return;
    RestoreVisibility();
    DestroyGhost();
    CCursorMode::Deactivate();
}

void CWorldConstructMan::CAddItemMode::DestroyGhost() {
    if (m_ghost) m_world.Content().DestroyObject(m_ghost);
    m_ghost = nullptr;
}

void CWorldConstructMan::CAddItemMode::SetItem(int assetId, bool startHidden) {
    if (m_ghost && assetId >= 0 && m_ghost->GetAssetId() == assetId) return;
    RestoreVisibility();
    DestroyGhost();
    m_hidden = startHidden;
    // A new item is judged afresh even where the pointer has not moved.
    m_ghostPosition = CVector(-1e9f, -1e9f, -1e9f);
    m_ghostCell = CVector(-1.0f, 0.0f, -1.0f);
    m_valid = false;
    m_startBlocked = false;
    m_turnMs = 0.0f;
    if (assetId < 0) return;
    const CVector at = GetMouseWorldPoint();
    CWorldObject* object = m_world.Content().CreateObjectAt(assetId, at.x, at.y, at.z, -1);
    m_ghost = dynamic_cast<CTrackObject*>(object);
    if (!m_ghost) {
        if (object) m_world.Content().DestroyObject(object);
        return;
    }
    m_ghost->SetHighlight(CWorldObject::kHighlightSteady);
    m_ghost->SetRotation(m_world.GetHeldRotation());
    if (CMesh* mesh = m_ghost->GetMesh()) mesh->SetHidden(m_hidden);
}

void CWorldConstructMan::CAddItemMode::SetRotation(int rotation) {
    m_world.SetHeldRotation(rotation);
    if (m_ghost) m_ghost->SetRotation(m_world.GetHeldRotation());
}

void CWorldConstructMan::CAddItemMode::RestoreVisibility() {
    if (m_objectsHidden) {
        // A theme change or a raise may have destroyed a hidden object since: only those still
        // in the world are shown again.
        const auto& objects = m_world.Content().GetObjectList();
        for (CWorldObject* o : m_hiddenObjects) {
            const bool alive =
                std::any_of(objects.begin(), objects.end(), [o](const auto& p) { return p.get() == o; });
            if (!alive || o->IsDestroyed()) continue;
            if (CMesh* mesh = o->GetMesh()) mesh->SetHidden(false);
        }
        m_hiddenObjects.clear();
        m_objectsHidden = false;
    }
    if (m_ghost)
        if (CMesh* mesh = m_ghost->GetMesh()) mesh->SetHidden(m_hidden);
}

void CWorldConstructMan::CAddItemMode::HideCoveredObjects() {
    RestoreVisibility();
    if (!m_ghost || m_hidden) return;
    CWorldGrid* grid = m_world.Content().GetWorldGrid();
    if (!grid) return;
    const int gx = int(m_ghostCell.x), gz = int(m_ghostCell.z);
    auto hide = [&](CWorldObject* o) {
        if (!o || o == m_ghost) return;
        if (CMesh* mesh = o->GetMesh()) mesh->SetHidden(true);
        m_hiddenObjects.push_back(o);
    };
    for (const auto& [x, z] : FootprintCells(*m_ghost, gx, gz))
        if (grid->IsInside(x, z)) hide(grid->GetPiece(x, z));
    if (!m_ghost->HasPlacementHeight()) {
        const float h = m_ghost->GetPosition().y;
        for (int x = 0; x < int(grid->GetWidth()); ++x)
            for (int z = 0; z < int(grid->GetDepth()); ++z)
                if (grid->GetGroundObject(x, z) && grid->GetHeight(x, z) > h)
                    hide(grid->GetGroundObject(x, z));
    }
    m_objectsHidden = !m_hiddenObjects.empty();
}

void CWorldConstructMan::CAddItemMode::AnimateRotation(uint32_t dtMs) {
    if (!m_ghost || m_turnMs <= 0.0f) return;
    const float step = std::min(float(dtMs), m_turnMs);
    m_turnMs -= step;
    m_ghost->Rotate(CVector(0.0f, 1.0f, 0.0f), (step / kTurnMs) * float(M_PI) / 2.0f);
    if (m_turnMs <= 0.0f) {
        m_turnMs = 0.0f;
        m_ghost->SetRotation(m_world.GetHeldRotation());
    }
}

bool CWorldConstructMan::CAddItemMode::IsOverStartPiece() const {
    if (!m_ghost) return false;
    int group = -1, index = -1;
    if (!m_ghost->GetPaletteSlot(group, index) || (group == 0 && index == 0)) return false;
    CWorldGrid* grid = m_world.Content().GetWorldGrid();
    if (!grid) return false;
    for (const auto& [x, z] : FootprintCells(*m_ghost, int(m_ghostCell.x), int(m_ghostCell.z)))
        if (grid->IsInside(x, z) && m_world.IsStartPieceAt(x, z)) return true;
    return false;
}

bool CWorldConstructMan::CAddItemMode::CheckGridEdges() const {
    if (!m_ghost) return false;
    int group = -1, index = -1;
    if (!m_ghost->GetPaletteSlot(group, index) || (group != 0 && group != 1)) return true;
    const int kind = CRouteNodeMan::GetRoutePieceIndex(*m_ghost);
    if (kind == CRouteNodeMan::kRoutePieceRaised) return true;
    CWorldGrid* grid = m_world.Content().GetWorldGrid();
    if (!grid) return false;
    const int w = int(grid->GetWidth()), d = int(grid->GetDepth());
    const auto cells = FootprintCells(*m_ghost, int(m_ghostCell.x), int(m_ghostCell.z));
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const auto [x, z] = cells[i];
        if (!grid->IsInside(x, z)) return false;
        const int mask = CTrackObject::RotateEdgeMask(CRouteNodeMan::GetPieceSideFlags(kind, int(i)),
                                                      m_ghost->GetRotation());
        if ((z == 0 && (mask & 8)) || (x == 0 && (mask & 1)) || (z == d - 1 && (mask & 2)) ||
            (x == w - 1 && (mask & 4)))
            return false;
        if (kind == CRouteNodeMan::kRoutePieceCrossing && (x == 0 || z == 0 || x == w - 1 || z == d - 1))
            return false;
    }
    return true;
}

bool CWorldConstructMan::CAddItemMode::CheckConnections() {
    m_world.ClearHighlights();
    m_world.BuildRoute();
    if (!m_ghost) return true;
    int group = -1, index = -1;
    if (!m_ghost->GetPaletteSlot(group, index) || group < 0 || group > 2) return true;
    const bool track = group == 0 || group == 1;
    const int kind = track ? CRouteNodeMan::GetRoutePieceIndex(*m_ghost) : -1;
    if (kind == CRouteNodeMan::kRoutePieceRaised) return true;
    CWorldGrid* grid = m_world.Content().GetWorldGrid();
    if (!grid) return true;
    const auto cells = FootprintCells(*m_ghost, int(m_ghostCell.x), int(m_ghostCell.z));
    auto inFootprint = [&](int x, int z) {
        return std::any_of(cells.begin(), cells.end(),
                           [&](const auto& c) { return c.first == x && c.second == z; });
    };
    int wanted = 0, answered = 0, mismatches = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const auto [cx, cz] = cells[i];
        const int mask = track ? CTrackObject::RotateEdgeMask(CRouteNodeMan::GetPieceSideFlags(kind, int(i)),
                                                              m_ghost->GetRotation())
                               : 0;
        for (const SNeighbour& n : kNeighbours) {
            const int nx = cx + n.dx, nz = cz + n.dz;
            if (!grid->IsInside(nx, nz) || inFootprint(nx, nz)) continue;
            CTrackObject* other = grid->GetPiece(nx, nz);
            if (!other) continue;
            int og = -1, oi = -1;
            if (!other->GetPaletteSlot(og, oi)) continue;
            const bool ghostFaces = (track && (mask & n.side)) || kind == CRouteNodeMan::kRoutePieceCrossing;
            if (og == 0 || og == 1) {
                const int otherKind = CRouteNodeMan::GetRoutePieceIndex(*other);
                const auto [ox, oz] = OriginOf(*other);
                const bool otherFaces = (PlacedMask(*other, ox, oz, nx, nz) & n.back) ||
                                        otherKind == CRouteNodeMan::kRoutePieceCrossing;
                if (otherFaces) {
                    ++wanted;
                    if (ghostFaces) ++answered;
                } else if (ghostFaces) {
                    ++mismatches;
                }
            } else if (og == 2) {
                if (group != 2 && ghostFaces) ++answered;
            }
        }
    }
    if (mismatches > 0) return false;
    if (wanted > 0 && answered == 0) return false;
    if (group == 2 && (wanted > 0 || answered > 0)) return false;
    if (track && wanted != answered) return false;
    return true;
}

bool CWorldConstructMan::CAddItemMode::FitsAfterQuarterTurn() const {
    if (!m_ghost) return false;
    CWorldGrid* grid = m_world.Content().GetWorldGrid();
    if (!grid) return false;
    const int next = (m_ghost->GetRotation() + 1) & 3;
    for (const auto& [dx, dz] : m_ghost->Footprint()) {
        const auto [rx, rz] = CTrackObject::RotateCellOffset(dx, dz, next);
        if (!grid->IsInside(int(m_ghostCell.x) + rx, int(m_ghostCell.z) + rz)) return false;
    }
    return true;
}

void CWorldConstructMan::CAddItemMode::ComputeValidity() {
    m_startBlocked = IsOverStartPiece();
    if (m_startBlocked) {
        m_valid = false;
        return;
    }
    m_valid = CheckConnections() && CheckGridEdges() && !m_world.IsTrackCostOverLimit();
}

void CWorldConstructMan::CAddItemMode::Update(uint32_t dtMs) {
    if (!m_ghost) return;
    CWorldContent& world = m_world.Content();
    const CVector point = GetMouseWorldPoint();
    CVector position = SnapToCell(point);
    const CVector cell = CWorldGrid::WorldToCell(point);
    const int cx = int(cell.x), cz = int(cell.z);
    CWorldGrid* grid = world.GetWorldGrid();
    if (m_ghost->HasPlacementHeight())
        position.y = grid && grid->IsInside(cx, cz) ? grid->GetHeight(cx, cz) : 0.0f;
    else
        position.y = GetPieceBaseHeight(world, *m_ghost, cx, cz) + 4.0f;
    const bool cellChanged = cell.x != m_ghostCell.x || cell.z != m_ghostCell.z;
    m_ghostCell = CVector(cell.x, 0.0f, cell.z);
    m_ghost->SetPosition(position);

    const bool turning = m_turnMs > 0.0f;
    AnimateRotation(dtMs);
    const bool turnEnded = turning && m_turnMs <= 0.0f;
    HideCoveredObjects();

    if (position != m_ghostPosition) {
        m_ghostPosition = position;
        m_hidden = !CanPlacePiece(world, *m_ghost, cx, cz);
        if (CMesh* mesh = m_ghost->GetMesh()) mesh->SetHidden(m_hidden);
    }
    if (cellChanged || turnEnded) {
        const bool wasValid = m_valid;
        ComputeValidity();
        if (m_valid != wasValid || cellChanged) {
            m_ghost->SetHighlight(CWorldObject::kHighlightOff);
            if (!m_valid) m_ghost->SetHighlight(CWorldObject::kHighlightPulseA);
        }
    }
}

void CWorldConstructMan::CAddItemMode::OnRightClick() {
    if (!m_active || !m_ghost || m_turnMs > 0.0f || !FitsAfterQuarterTurn()) return;
    m_turnMs = kTurnMs;
    m_world.SetHeldRotation(m_world.GetHeldRotation() + 1);
    RestoreVisibility();
}

void CWorldConstructMan::CAddItemMode::OnClick() {
    if (!m_active || !m_ghost || m_hidden) return;
    CEditorHost& host = EditorHost();
    // Judged again now: the pointer may not have moved since the item changed.
    m_startBlocked = IsOverStartPiece();
    if (!m_valid && m_world.IsTrackCostOverLimit()) {
        host.Speak(kSpeechTooCostly, 1);
        return;
    }
    if (m_startBlocked) {
        host.Speak(kSpeechStartPiece, 1);
        return;
    }
    host.PlayUISound(kSoundPlace);
    const int x = int(m_ghostCell.x), z = int(m_ghostCell.z);
    CWorldContent& world = m_world.Content();
    if (m_ghost->HasPlacementHeight()) {
        CWorldGrid* grid = world.GetWorldGrid();
        const float h = grid && grid->IsInside(x, z) ? grid->GetHeight(x, z) : 0.0f;
        RestoreVisibility();
        if (h < kMaxRaise)
            SetCellHeight(world, x, z, h + kRaiseStep);
        else
            host.Speak(kSpeechTooHigh, 1);
        m_world.SetMode(kPickUp);
    } else {
        const int asset = m_ghost->GetAssetId();
        const int rotation = m_world.GetHeldRotation();
        // The ghost goes before the piece is placed, so that no object of the hand is left.
        RestoreVisibility();
        DestroyGhost();
        PlaceTrackPiece(world, asset, x, z, rotation);
        m_world.SetMode(kPickUp);
        SetItem(-1, false);
    }
    m_world.SetHeldItem(-1, false);
    if (CConstSlideOut* panel = host.GetPanel()) panel->ClearSelection();
    m_world.SetTrackSaved(false);
    m_world.SpeakRouteStatusAfterClick(x, z);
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

CWorldObject* CWorldConstructMan::CEraserMode::GetTargetObject() const {
    CWorldGrid* grid = m_world.Content().GetWorldGrid();
    if (!grid || !grid->IsInside(m_targetX, m_targetZ)) return nullptr;
    if (m_targetKind == kPiece) return grid->GetPiece(m_targetX, m_targetZ);
    if (m_targetKind == kRaisedGround) return grid->GetGroundObject(m_targetX, m_targetZ);
    return nullptr;
}

void CWorldConstructMan::CEraserMode::SetTarget(int x, int z) {
    CWorldGrid* grid = m_world.Content().GetWorldGrid();
    ClearTarget();
    if (!grid || !grid->IsInside(x, z)) return;
    const int ground = CPieceTables::GetGroundPieceId(m_world.Content().Services().GetWorldTheme());
    CWorldObject* target = nullptr;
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
        m_world.ClearHighlights();
        m_world.BuildRoute();
    } else if (m_targetKind == kRaisedGround) {
        LowerTarget();
    }
}

void CWorldConstructMan::CEraserMode::OnRightClick() {
    if (!m_active || EditorHost().GetGameState() != STATE_CONSTRUCTION) return;
    m_world.SetMode(kPickUp);
    if (CConstSlideOut* panel = EditorHost().GetPanel()) panel->ReleaseEraserButton();
}

// Pick-up mode

void CWorldConstructMan::CPickupMode::Activate() {
    if (m_active) return;
    CEraserMode::Activate();
    SetCursorImage(kPointerHand);
}

void CWorldConstructMan::CPickupMode::OnTargetEnter(CWorldObject* object) {
    CRouteNodeMan* route = EditorHost().GetRoute();
    int id = -1;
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
    if (!m_active || host.GetGameState() != STATE_CONSTRUCTION || m_world.IsTrackCostOverLimit()) return;
    if (m_targetKind == kPiece) {
        CRouteNodeMan* route = host.GetRoute();
        if (route && route->GetStatusObject() && route->GetStatusObject() == GetTargetObject()) {
            OnTargetLeave(nullptr);
            route->SetTrackStatus(1, nullptr, true);
        }
        const int asset = m_targetAsset;
        m_world.RecordLift(asset, m_targetX, m_targetZ, m_targetRotation);
        m_world.SetHeldRotation(m_targetRotation);
        DeleteTarget();
        m_world.SetMode(kAddItem);
        m_world.SetHeldItem(asset, false);
        if (CConstSlideOut* panel = host.GetPanel()) panel->SelectPaletteItem(asset);
    } else if (m_targetKind == kRaisedGround) {
        m_world.SetMode(kAddItem);
        const int tile = CPieceTables::GetThemePieceId(m_world.Content().Services().GetWorldTheme(), 1);
        m_world.SetHeldItem(tile, false);
        LowerTarget();
        if (CConstSlideOut* panel = host.GetPanel()) panel->SelectPaletteItem(tile);
    }
}

// ---- the world -------------------------------------------------------------------------------

CWorldConstructMan::CWorldConstructMan(CWorldContent& content) : CWorldMan(content) {}

CWorldConstructMan::~CWorldConstructMan() = default;

int CWorldConstructMan::StartManager() {
    CWorldMan::StartManager();
    m_heldItem = -1;
    m_eraser = std::make_unique<CEraserMode>(*this);
    m_addItem = std::make_unique<CAddItemMode>(*this);
    m_pickup = std::make_unique<CPickupMode>(*this);
    // Until the settings say otherwise (LoadTrackName, at the first activation).
    m_trackSaved = true;
    m_trackSavedStored = false;
    return 0;
}

int CWorldConstructMan::StopManager() {
    m_eraser.reset();
    m_addItem.reset();
    m_pickup.reset();
    return CWorldMan::StopManager();
}

bool CWorldConstructMan::IsCurrent() const { return EditorHost().IsCurrentWorld(this); }

CWorldConstructMan::CCursorMode* CWorldConstructMan::CurrentMode() const {
    switch (m_mode) {
    case kAddItem: return m_addItem.get();
    case kEraser: return m_eraser.get();
    case kPickUp: return m_pickup.get();
    default: return nullptr;
    }
}

void CWorldConstructMan::SetMode(int mode) {
    if (!IsCurrent() || !m_addItem) return;
    CConstSlideOut* panel = EditorHost().GetPanel();
    if (mode != kAddItem && panel) panel->SetHeldAsset(-1);
    switch (mode) {
    case kAddItem:
        m_eraser->Deactivate();
        m_pickup->Deactivate();
        m_addItem->Activate();
        m_addItem->SetItem(m_heldItem, false);
        break;
    case kEraser:
        m_addItem->Deactivate();
        m_pickup->Deactivate();
        m_eraser->Activate();
        break;
    case kPickUp:
        m_addItem->Deactivate();
        m_eraser->Deactivate();
        m_pickup->Activate();
        break;
    default:
        m_addItem->Deactivate();
        m_eraser->Deactivate();
        m_pickup->Deactivate();
        break;
    }
    m_mode = mode;
}

void CWorldConstructMan::SetHeldItem(int assetId, bool startHidden) {
    m_heldItem = assetId;
    if (m_addItem && m_mode == kAddItem) m_addItem->SetItem(assetId, startHidden);
}

int CWorldConstructMan::GetStartPieceId() const {
    return CPieceTables::GetStartPieceId(
        const_cast<CWorldConstructMan*>(this)->Content().Services().GetWorldTheme());
}

bool CWorldConstructMan::IsHoldingStartPiece() const {
    return m_mode == kAddItem && m_addItem && m_addItem->GetItem() >= 0 &&
           m_addItem->GetItem() == GetStartPieceId();
}

bool CWorldConstructMan::IsStartPieceAt(int x, int z) const {
    CWorldGrid* grid = const_cast<CWorldConstructMan*>(this)->Content().GetWorldGrid();
    return grid && grid->IsInside(x, z) && StartSlot(grid->GetPiece(x, z));
}

bool CWorldConstructMan::HasPlacedStartPiece() const {
    CWorldGrid* grid = const_cast<CWorldConstructMan*>(this)->Content().GetWorldGrid();
    if (!grid) return false;
    for (int x = 0; x < int(grid->GetWidth()); ++x)
        for (int z = 0; z < int(grid->GetDepth()); ++z)
            if (IsStartPieceAt(x, z)) return true;
    return false;
}

bool CWorldConstructMan::IsTrackCostOverLimit() const {
    CConstSlideOut* panel = EditorHost().GetPanel();
    return panel && panel->GetCostMeter().IsOverLimit();
}

int CWorldConstructMan::GetModeCursorImage(int mode) const {
    switch (mode) {
    case kAddItem: return m_addItem ? m_addItem->GetCursorImage() : 0;
    case kEraser: return m_eraser ? m_eraser->GetCursorImage() : 0;
    case kPickUp: return m_pickup ? m_pickup->GetCursorImage() : 0;
    default: return 0;
    }
}

void CWorldConstructMan::SetAddModeCursorImage(int id) {
    if (m_addItem) m_addItem->SetCursorImage(id);
}

void CWorldConstructMan::SetTrackName(const std::string& name) {
    m_trackName = name.substr(0, kMaxNameLength);
    if (CConstSlideOut* panel = EditorHost().GetPanel()) panel->SetTrackName(m_trackName);
    EditorHost().SetSetting(kTrackNameSetting, m_trackName);
}

void CWorldConstructMan::SetTrackSaved(bool saved) {
    // Written only when it changes: every placement clears it.
    if (m_trackSavedStored && saved == m_trackSaved) return;
    m_trackSaved = saved;
    EditorHost().SetSetting(kTrackSavedSetting, saved ? "1" : "0");
    m_trackSavedStored = true;
}

void CWorldConstructMan::LoadTrackName() {
    std::string value;
    if (!EditorHost().GetSetting(kTrackNameSetting, value) || value.empty())
        SetDefaultTrackName();
    else
        SetTrackName(value);
    // A missing value (settings of an older game) counts as saved, as the flag always did.
    std::string saved;
    m_trackSaved = !(EditorHost().GetSetting(kTrackSavedSetting, saved) && saved == "0");
    m_trackSavedStored = true;
}

bool CWorldConstructMan::OpenThemeForProgress() {
    CWorldServices& services = Content().Services();
    const int theme = services.GetWorldTheme();
    const int open = CConstSlideOut::OpenTheme(theme, EditorHost().GetCampaignProgress());
    if (open == theme) return false;
    SetTheme(open);
    if (CConstSlideOut* panel = EditorHost().GetPanel()) panel->ShowTheme(open);
    return true;
}

void CWorldConstructMan::SetDefaultTrackName() { SetTrackName(EditorHost().LoadText(7650)); }

void CWorldConstructMan::ClearHighlights() {
    CWorldGrid* grid = Content().GetWorldGrid();
    if (!grid) return;
    for (int x = 0; x < int(grid->GetWidth()); ++x)
        for (int z = 0; z < int(grid->GetDepth()); ++z) {
            CWorldObject* o = grid->GetPiece(x, z);
            if (!o) o = grid->GetGroundObject(x, z);
            if (o) o->SetHighlight(CWorldObject::kHighlightOff);
        }
}

void CWorldConstructMan::BuildRoute() {
    CRouteNodeMan* route = EditorHost().GetRoute();
    if (!route) return;
    route->SetEditorCheck(true);
    route->BuildRoute(Content());
    route->SetEditorCheck(false);
}

std::pair<int, int> CWorldConstructMan::GetNewTrackStartCell() const {
    return const_cast<CWorldConstructMan*>(this)->Content().GetGridSizeIndex() == 1 ? std::pair{8, 8}
                                                                                    : std::pair{4, 4};
}

void CWorldConstructMan::MakeNewTrack() {
    OpenThemeForProgress();
    ClearTrack(Content());
    const auto [x, z] = GetNewTrackStartCell();
    PlaceTrackPiece(Content(), GetStartPieceId(), x, z, 1);
    Content().RelightWorld();
    SetTrackSaved(true);
}

bool CWorldConstructMan::PutBackStartPiece() {
    if (!IsHoldingStartPiece()) return false;
    const int start = GetStartPieceId();
    CWorldContent& world = Content();
    // The hand goes first, so that no ghost of the start piece stays in the world.
    const auto ghostCell = m_addItem->GetGhostCell();
    const int heldRotation = m_heldRotation;
    m_heldItem = -1;
    m_addItem->SetItem(-1, false);
    CTrackObject* placed = nullptr;
    if (m_lifted.assetId == start)
        placed = PlaceTrackPiece(world, start, m_lifted.x, m_lifted.z, m_lifted.rotation);
    if (!placed) placed = PlaceTrackPiece(world, start, ghostCell.first, ghostCell.second, heldRotation);
    if (!placed) {
        const auto [x, z] = GetNewTrackStartCell();
        placed = PlaceTrackPiece(world, start, x, z, 1);
    }
    if (placed) RemoveOtherStartPieces(world, *placed);
    return placed != nullptr;
}

bool CWorldConstructMan::SaveWorkingCopy() { return Content().SaveTrack(kAutoSaveName, kSavedTracks); }

bool CWorldConstructMan::ReloadAutoSave() {
    if (CEventMan* events = EditorHost().GetEvents())
        events->TakeLatched(ZANKMSG_EDITOR_MOUSE_CLICKED, nullptr);
    if (Content().LoadTrack(kAutoSaveName, kSavedTracks)) return true;
    OpenThemeForProgress();
    ClearTrack(Content());
    return false;
}

void CWorldConstructMan::SetTheme(int theme) {
    CWorldMan::SetTheme(theme);
    EditorHost().StopAmbience();
    EditorHost().StartAmbience();
}

void CWorldConstructMan::Activate() {
    CWorldMan::Activate();
    m_panelWasInFront = false;
    CEditorHost& host = EditorHost();
    if (CEventMan* events = host.GetEvents())
        while (events->TakeLatched(ZANKMSG_EDITOR_MOUSE_CLICKED, nullptr)) {
        }
    if (!Content().LoadTrack(kAutoSaveName, kSavedTracks)) {
        // No working copy: the empty track is begun in a theme the player may load back.
        OpenThemeForProgress();
        ClearTrack(Content());
    }
    // The loaded track's theme is known only now: its ambience starts after the load.
    host.StartAmbience();
    SetMode(kPickUp);
    CVector lo, hi;
    Content().GetWorldBounds(lo, hi);
    m_camera.SetGrid(lo, hi, Content().GetGridSizeIndex() == 1);
    if (CEditorCamera* camera = host.GetCamera()) m_camera.Reset(*camera);
    SetHeldItem(-1, false);
    LoadTrackName();
    if (CConstSlideOut* panel = host.GetPanel()) panel->SetCostLimit(Content().GetGridSizeIndex() == 1);
    BuildRoute();
}

void CWorldConstructMan::Deactivate() {
    if (EditorHost().GetCurrentWorldType() == CWorldManagers::kConstructType || IsCurrent()) {
        EditorHost().StopAmbience();
        // The start piece in hand goes back before the track is stored: no way out loses it.
        PutBackStartPiece();
        SetMode(kLoadSave);
        m_mode = kLoadSave;
        SaveWorkingCopy();
        m_camera.Stop();
    }
    CWorldMan::Deactivate();
}

void CWorldConstructMan::PreUpdate() {
    CWorldMan::PreUpdate();
    CEventMan* events = EditorHost().GetEvents();
    if (!events) return;
    CMessage m;
    auto take = [&](int id) { return events->GetMessage(id, &m, true); };
    if (take(ZANKMSG_EDITOR_THEME_CHANGED) && m_heldItem >= 0) {
        SetHeldItem(Content().Services().RemapPieceToTheme(m_heldItem, Content().Services().GetWorldTheme()),
                    false);
        EditorHost().ResetPickups();
        EditorHost().RefreshLights();
    }
    if (take(ZANKMSG_STATE_LOADSAVE_ACTIVATED)) SetMode(kLoadSave);
    if (take(ZANKMSG_STATE_LOADSAVE_DEACTIVATED)) SetMode(kPickUp);
    CEditorCamera* camera = EditorHost().GetCamera();
    if (take(ZANKMSG_EDITOR_NEXT_VIEW) && camera) m_camera.NextView(*camera);
    if (take(ZANKMSG_EDITOR_RESET_VIEW2) && camera) m_camera.ToggleDistance(*camera);
    if (take(ZANKMSG_EDITOR_RESET_VIEW) && camera) m_camera.ToggleDistance(*camera);
    if (take(ZANKMSG_EDITOR_ADD_MODE)) SetMode(kAddItem);
    if (take(ZANKMSG_EDITOR_ERASE_MODE)) SetMode(kEraser);
    if (take(ZANKMSG_EDITOR_NEW_TRACK)) {
        EditorHost().PlayUISound(kSoundNewTrack);
        SetMode(kPickUp);
        MakeNewTrack();
        CVector lo, hi;
        Content().GetWorldBounds(lo, hi);
        m_camera.SetGrid(lo, hi, Content().GetGridSizeIndex() == 1);
        if (CConstSlideOut* panel = EditorHost().GetPanel())
            panel->SetCostLimit(Content().GetGridSizeIndex() == 1);
        BuildRoute();
    }
}

void CWorldConstructMan::Tick(uint32_t dtMs) {
    PreUpdate();
    CEditorHost& host = EditorHost();
    if (host.GetCurrentWorldType() != CWorldManagers::kConstructType || !host.GetPanel() ||
        host.GetPanel()->GetState() != CSlideOut::kShown) {
        Update(dtMs);
        return;
    }
    HandleEditorClick();
    UpdateCameraAndMode(dtMs);
    Update(dtMs);
    UpdateRouteHighlight();
}

void CWorldConstructMan::Update(uint32_t dtMs) {
    CWorldContent& world = Content();
    world.Update(dtMs);
    world.UpdateObjects(dtMs);
    world.StepActiveObjects(dtMs);
    world.FinishActiveObjects(dtMs);
    if (CShadowMan* shadows = GetGlobalShadowMan()) shadows->UpdateAll();
}

void CWorldConstructMan::HandleEditorClick() {
    CEditorHost& host = EditorHost();
    CEventMan* events = host.GetEvents();
    CConstSlideOut* panel = host.GetPanel();
    CMessage click;
    if (!events || !events->TakeLatched(ZANKMSG_EDITOR_MOUSE_CLICKED, &click) || !panel) {
        m_panelWasInFront = host.IsPanelInFront();
        return;
    }
    // A click on a panel in front (the new-track or load/save box, a question) was meant for
    // it, also the one whose button brought the construction panel back in this update: kept,
    // it would land on the track under that button.
    const bool front = host.IsPanelInFront();
    const bool wasFront = m_panelWasInFront;
    m_panelWasInFront = front;
    if (!front || !wasFront) return;
    // Clicks on the panel's visible parts never reach the 3D view.
    if (!panel->IsTransparentAt(click.GetParamInt(0), click.GetParamInt(1))) return;
    CCursorMode* mode = CurrentMode();
    if (!mode) return;
    const int button = click.GetParamInt(2);
    if (button == 0)
        mode->OnClick();
    else if (button == 2)
        mode->OnRightClick();
}

void CWorldConstructMan::UpdateCameraAndMode(uint32_t dtMs) {
    CEditorHost& host = EditorHost();
    const bool small = host.GetResolution() == 0;
    const float x = float(host.GetMouseX()) / (small ? 620.0f : 770.0f);
    const float y = float(host.GetMouseY()) / (small ? 460.0f : 570.0f);
    if (CEditorCamera* camera = host.GetCamera()) m_camera.Update(*camera, dtMs, x, y, true);
    if (CCursorMode* mode = CurrentMode()) mode->Update(dtMs);
}

void CWorldConstructMan::UpdateRouteHighlight() {
    CRouteNodeMan* route = EditorHost().GetRoute();
    if (!route) return;
    CWorldObject* status = route->GetStatusObject();
    if (!status) return;
    auto* piece = dynamic_cast<CTrackObject*>(status);
    int group = -1, index = -1;
    if (!piece || !piece->GetPaletteSlot(group, index)) {
        status->SetHighlight(CWorldObject::kHighlightOff);
        return;
    }
    const bool underCursor = (m_mode == kEraser && m_eraser->GetTargetObject() == status) ||
                             (m_mode == kPickUp && m_pickup->GetTargetObject() == status);
    if (underCursor) {
        status->SetHighlight(CWorldObject::kHighlightOff);
        status->SetHighlight(CWorldObject::kHighlightSteady);
        return;
    }
    const int s = route->GetBuildStatus();
    if (s == 2 || s == 3)
        status->SetHighlight(CWorldObject::kHighlightPulseB);
    else if (s >= 4 && s <= 12)
        status->SetHighlight(CWorldObject::kHighlightPulseA);
}

void CWorldConstructMan::SpeakRouteStatusAfterClick(int x, int z) {
    ClearHighlights();
    BuildRoute();
    CRouteNodeMan* route = EditorHost().GetRoute();
    if (!route) return;
    CWorldGrid* grid = Content().GetWorldGrid();
    CWorldObject* here = grid && grid->IsInside(x, z) ? grid->GetPiece(x, z) : nullptr;
    if ((here && here == route->GetStatusObject()) || route->GetBuildStatus() == 1) {
        const int id = route->GetStatusHelpTextId();
        if (id != -1 && id != 57230) EditorHost().Speak(id, 1);
    }
}
