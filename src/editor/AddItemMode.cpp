// The add-item mode: the ghost of the item in hand follows the pointer, is judged against its
// neighbours, the grid's edges, the start piece and the track's cost, and is placed (or the
// ground raised) on a click.
#include <algorithm>
#include <cmath>

#include "assets/PieceTables.h"
#include "editor/ConstPanels.h"
#include "editor/CursorModes.h"
#include "editor/EditorHost.h"
#include "engine/Mesh.h"
#include "world/Placement.h"
#include "world/RouteNodeMan.h"
#include "world/TrackObject.h"
#include "world/WorldContent.h"
#include "world/WorldGrid.h"
#include "world/WorldObject.h"

namespace {

// The side a neighbour lies on, as seen from the cell, and the side of the neighbour that faces
// back: 1 -x, 2 +z, 4 +x, 8 -z.
struct SNeighbour {
    int dx, dz, side, back;
};
constexpr SNeighbour kNeighbours[4] = {{-1, 0, 1, 4}, {1, 0, 4, 1}, {0, -1, 8, 2}, {0, 1, 2, 8}};

// The edge mask of a placed piece at one of its cells (its own footprint order), turned with it.
int PlacedMask(const CTrackObject& piece, int originX, int originZ, int x, int z) {
    // Edge flags are kept per cell of the unturned footprint, so the matching cell's index picks
    // them and the rotation is applied afterwards. A cell outside the footprint gives 0.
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

}  // namespace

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
    // No cell on the grid equals (-1, -1), so the next Update over the grid sees a changed cell
    // and runs ComputeValidity.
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

// Undoes HideCoveredObjects and sets the ghost's mesh back to m_hidden. With nothing hidden the
// first part is skipped, so it can be called at any time, also twice in a row.
void CWorldConstructMan::CAddItemMode::RestoreVisibility() {
    if (m_objectsHidden) {
        // A theme change or a raise may have destroyed a hidden object since: only those still
        // in the world are shown again.
        const auto& objects = m_world.Content().GetObjectList();
        for (CWorldObject* o : m_hiddenObjects) {
            // The address is looked up in the world's list before o is dereferenced, since the
            // object may already be freed; IsDestroyed can be asked only of one still found there.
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

// Rebuilds the hidden set on each Update: everything is shown, then what the ghost covers at its
// present cell is hidden, so objects it has left reappear. A hidden ghost covers nothing.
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
    // Ground objects above the ghost's y are hidden too, anywhere on the grid. Update sets that y
    // to the base height plus 4, so over a base of 10 a height of 15 is hidden and 14 is not.
    if (!m_ghost->HasPlacementHeight()) {
        const float h = m_ghost->GetPosition().y;
        for (int x = 0; x < int(grid->GetWidth()); ++x)
            for (int z = 0; z < int(grid->GetDepth()); ++z)
                if (grid->GetGroundObject(x, z) && grid->GetHeight(x, z) > h)
                    hide(grid->GetGroundObject(x, z));
    }
    m_objectsHidden = !m_hiddenObjects.empty();
}

// A step of half kTurnMs turns the ghost by 45 degrees. The step is capped at the time left, so a
// frame of 50 ms with 30 ms to go turns for 30 and cannot overshoot.
void CWorldConstructMan::CAddItemMode::AnimateRotation(uint32_t dtMs) {
    if (!m_ghost || m_turnMs <= 0.0f) return;
    const float step = std::min(float(dtMs), m_turnMs);
    m_turnMs -= step;
    m_ghost->Rotate(CVector(0.0f, 1.0f, 0.0f), (step / kTurnMs) * float(M_PI) / 2.0f);
    if (m_turnMs <= 0.0f) {
        m_turnMs = 0.0f;
        // The summed small turns carry rounding error; setting the held rotation ends the turn on
        // the exact quarter.
        m_ghost->SetRotation(m_world.GetHeldRotation());
    }
}

// An item without a palette slot, and slot 0 of the track group, never count as over the start
// piece. For the others one footprint cell on it is enough.
bool CWorldConstructMan::CAddItemMode::IsOverStartPiece() const {
    if (!m_ghost) return false;
    int group = -1, index = -1;
    if (!m_ghost->GetPaletteSlot(group, index) || (group == CPieceTables::kTrackGroup && index == 0))
        return false;
    CWorldGrid* grid = m_world.Content().GetWorldGrid();
    if (!grid) return false;
    for (const auto& [x, z] : FootprintCells(*m_ghost, int(m_ghostCell.x), int(m_ghostCell.z)))
        if (grid->IsInside(x, z) && m_world.IsStartPieceAt(x, z)) return true;
    return false;
}

// Applies to the track and special groups alone; other items and the raised piece pass untested.
// Each footprint cell must lie on the grid, and no open edge may lead off it.
bool CWorldConstructMan::CAddItemMode::CheckGridEdges() const {
    if (!m_ghost) return false;
    int group = -1, index = -1;
    if (!m_ghost->GetPaletteSlot(group, index) ||
        (group != CPieceTables::kTrackGroup && group != CPieceTables::kSpecialGroup))
        return true;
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
        // At x = 0 a mask of 5 (sides 1 and 4) fails on side 1, while the same piece turned to 10
        // (sides 2 and 8) passes this test unless z is on a border as well.
        if ((z == 0 && (mask & 8)) || (x == 0 && (mask & 1)) || (z == d - 1 && (mask & 2)) ||
            (x == w - 1 && (mask & 4)))
            return false;
        if (kind == CRouteNodeMan::kRoutePieceCrossing && (x == 0 || z == 0 || x == w - 1 || z == d - 1))
            return false;
    }
    return true;
}

// Besides judging the ghost against the pieces around its footprint, each call clears the
// highlights and rebuilds the route, even with no ghost. Empty neighbour cells are skipped, so an
// open track end with nothing beside it is accepted.
bool CWorldConstructMan::CAddItemMode::CheckConnections() {
    m_world.ClearHighlights();
    m_world.BuildRoute();
    if (!m_ghost) return true;
    int group = -1, index = -1;
    if (!m_ghost->GetPaletteSlot(group, index) || group < CPieceTables::kTrackGroup ||
        group > CPieceTables::kObjectGroup)
        return true;
    const bool track = group == CPieceTables::kTrackGroup || group == CPieceTables::kSpecialGroup;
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
                if (group != CPieceTables::kObjectGroup && ghostFaces) ++answered;
            }
        }
    }
    if (mismatches > 0) return false;
    if (wanted > 0 && answered == 0) return false;
    if (group == CPieceTables::kObjectGroup && (wanted > 0 || answered > 0)) return false;
    // With just two neighbours, both open towards the piece, and only one of them met, wanted is 2
    // and answered 1, so the piece is refused.
    if (track && wanted != answered) return false;
    return true;
}

// Only the grid's bounds are tested here; the neighbours are judged by ComputeValidity once the
// turn has ended. A held rotation of 3 wraps to 0.
bool CWorldConstructMan::CAddItemMode::FitsAfterQuarterTurn() const {
    if (!m_ghost) return false;
    CWorldGrid* grid = m_world.Content().GetWorldGrid();
    if (!grid) return false;
    // From the rotation the running turns end at: the ghost shows a passing angle until then.
    const int next = (m_world.GetHeldRotation() + 1) & 3;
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
    // CheckConnections comes first because of its side effects: behind a failing test, && would
    // skip it and leave the old highlights and route standing.
    m_valid = CheckConnections() && CheckGridEdges() && !m_world.IsTrackCostOverLimit();
}

// Cell and position are set before HideCoveredObjects, which reads both. CanPlacePiece is asked
// when the position changes, height included; ComputeValidity, which can rebuild the route, runs
// only for a new cell or at the end of a turn.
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

    // Noted before AnimateRotation runs the time down, so turnEnded holds in the one frame that
    // reaches 0. Then the ghost's own rotation, which the edge tests read, matches the held one.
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

// The held rotation moves on at once, and the ghost follows in AnimateRotation. Two quick clicks
// from rotation 0 set it to 2 and queue two quarter turns. A turn that would take a cell off the
// grid is refused.
void CWorldConstructMan::CAddItemMode::OnRightClick() {
    if (!m_active || !m_ghost || !FitsAfterQuarterTurn()) return;
    // A click during a turn is not lost: its quarter turn follows the running one, so that
    // every click turns the piece however quickly they come.
    m_turnMs += kTurnMs;
    m_world.SetHeldRotation(m_world.GetHeldRotation() + 1);
    RestoreVisibility();
}

void CWorldConstructMan::CAddItemMode::OnClick() {
    if (!m_active || !m_ghost || m_hidden) return;
    CEditorHost& host = EditorHost();
    // Judged again now: the pointer may not have moved since the item changed.
    m_startBlocked = IsOverStartPiece();
    // The cost is tested before the start piece, so when both apply the cost is what is spoken. A
    // ghost that is invalid for its connections or the grid's edges alone gets past both tests.
    if (!m_valid && m_world.IsTrackCostOverLimit()) {
        host.Speak(kSpeechTooCostly, 1);
        return;
    }
    if (m_startBlocked) {
        host.Speak(kSpeechStartPiece, 1);
        return;
    }
    host.PlayUISound(kSoundPlace);
    // Copied now because SetItem(-1, false) below resets m_ghostCell to (-1, -1), while the route
    // status at the end still needs the clicked cell.
    const int x = int(m_ghostCell.x), z = int(m_ghostCell.z);
    CWorldContent& world = m_world.Content();
    // An item with a placement height is not placed: it raises the ground of its cell by
    // kRaiseStep. The limit is tested before the step, so the new height can pass kMaxRaise by
    // less than one step.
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
        // The id is read while the ghost still exists. The rotation is the held one, since a click
        // during a running turn would otherwise catch a passing angle.
        const int asset = m_ghost->GetAssetId();
        const int rotation = m_world.GetHeldRotation();
        // The ghost goes before the piece is placed, so that no object of the hand is left.
        RestoreVisibility();
        DestroyGhost();
        PlaceTrackPiece(world, asset, x, z, rotation);
        m_world.SetMode(kPickUp);
        SetItem(-1, false);
    }
    // Raising and placing both end here with an empty hand and the track marked unsaved; refused
    // clicks returned earlier and leave the item in hand.
    m_world.SetHeldItem(-1, false);
    if (CConstSlideOut* panel = host.GetPanel()) panel->ClearSelection();
    m_world.SetTrackSaved(false);
    m_world.SpeakRouteStatusAfterClick(x, z);
}
