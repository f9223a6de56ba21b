/*
 * Keeps the cells on which a track is laid out, converts between world positions and cells, and
 * adds up what the laid pieces cost. A piece is stored in its origin cell, and the other cells of
 * its footprint link back to that one, so a lookup or removal works from any cell it covers. Those
 * links are addresses inside m_cells, which is why Allocate replaces the whole array at once.
 * Placing, removing, allocating and freeing mark the cached cost as stale.
 */
#include "world/WorldGrid.h"

#include "world/SpawningMan.h"

#include <cmath>

#include "assets/PieceTables.h"
#include "world/TrackObject.h"
#include "world/WorldContent.h"
#include "world/WorldServices.h"

CWorldGrid::CWorldGrid(CWorldContent& world, uint32_t width, uint32_t depth)
    : m_world(world), m_width(width), m_depth(depth) {
    Allocate();
}

// Must run after SetWidth or SetDepth and before a cell is read, because the index is computed
// from the new width.
void CWorldGrid::Allocate() {
    m_cells.assign(std::size_t(m_width) * m_depth, SWorldGridCell{});
    // Fresh cells hold no pieces: the cached cost is of the grid that was.
    m_changed = true;
}

// Width and depth keep their values, so IsInside still accepts the old range: Allocate has to run
// before cells are used again.
void CWorldGrid::Free() {
    m_cells.clear();
    m_changed = true;
}

float CWorldGrid::GetHeight(int x, int z) const {
    if (!IsInside(x, z)) return 0.0f;
    const float h = m_cells[std::size_t(z) * m_width + std::size_t(x)].height;
    return h == -1.0f ? 0.0f : h;
}

CWorldObject* CWorldGrid::GetGroundObject(int x, int z) const {
    return IsInside(x, z) ? m_cells[std::size_t(z) * m_width + std::size_t(x)].ground : nullptr;
}

CTrackObject* CWorldGrid::GetPiece(int x, int z) const {
    if (!IsInside(x, z)) return nullptr;
    const SWorldGridCell& c = m_cells[std::size_t(z) * m_width + std::size_t(x)];
    if (c.piece) return c.piece;
    // A covered cell has no piece of its own; its origin cell answers for it.
    return c.link ? c.link->piece : nullptr;
}

int CWorldGrid::WorldToCellX(float w) {
    // Truncation rounds towards zero, so -140 would give -24 / 32 = -0.75 and land in column 0
    // without this test. There is no upper limit here; callers test the result with IsInside.
    if (w < -115.0f) return -1;
    // Column 0 has its middle at -100 and column 1 begins at -84: (-84 + 116) / 32 = 1.
    return int(std::trunc((w + 100.0f + 16.0f) / 32.0f));
}

CVector CWorldGrid::CellToWorld(const CVector& cell) {
    return CVector(32.0f * std::trunc(cell.x) - 100.0f, 0.0f, 32.0f * std::trunc(cell.z) - 100.0f);
}

CVector CWorldGrid::WorldToCell(const CVector& world) {
    return CVector(float(WorldToCellX(world.x)), 0.0f, float(WorldToCellZ(world.z)));
}

bool CWorldGrid::FootprintFits(const CTrackObject& piece, int x, int z, int rotation) const {
    if (!IsInside(x, z) || rotation < 0 || rotation > 3) return false;
    for (const auto& [dx, dz] : piece.Footprint()) {
        const auto [rx, rz] = CTrackObject::RotateCellOffset(dx, dz, rotation);
        if (!IsInside(x + rx, z + rz)) return false;
    }
    return true;
}

bool CWorldGrid::PlacePiece(CTrackObject& piece, int x, int z, int rotation) {
    // Every cell is checked before any changes: a footprint leaving the grid must not cost the
    // neighbours it would have covered.
    if (!FootprintFits(piece, x, z, rotation)) return false;
    m_changed = true;
    // The rotation is set first because the offsets below are turned without naming one.
    piece.SetRotation(rotation);
    for (const auto& [dx, dz] : piece.Footprint()) {
        const auto [rx, rz] = piece.RotateCellOffset(dx, dz);
        CTrackObject* covering = GetPiece(x + rx, z + rz);
        // A neighbour covering several footprint cells is met once: RemovePiece empties all its
        // cells before it is destroyed, so no cell still points at it.
        if (covering && covering != &piece) {
            RemovePiece(x + rx, z + rz);
            m_world.DestroyObject(covering);
        }
    }
    SWorldGridCell& origin = GetCell(x, z);
    for (const auto& [dx, dz] : piece.Footprint()) {
        const auto [rx, rz] = piece.RotateCellOffset(dx, dz);
        SWorldGridCell& c = GetCell(x + rx, z + rz);
        if (rx == 0 && rz == 0) {
            c.piece = &piece;
            c.link = nullptr;
        } else {
            c.piece = nullptr;
            c.link = &origin;
        }
    }
    piece.EnableAnimation(true);
    if (CSpawningMan* spawning = m_world.GetSpawningMan()) spawning->RegisterSpawner(piece);
    return true;
}

// Only empties cells; destroying the piece is left to the caller. With an origin at (2, 3) that
// also covers (3, 3), a call for (3, 3) reaches the origin through the link, and a call for (2, 3)
// finds the covered cell in the scan below.
bool CWorldGrid::RemovePiece(int x, int z) {
    if (!GetPiece(x, z)) return false;
    m_changed = true;
    SWorldGridCell& c = GetCell(x, z);
    SWorldGridCell* o = c.link;
    if (o && o->piece) {
        o->piece = nullptr;
        o->link = nullptr;
    }
    c.piece = nullptr;
    c.link = nullptr;
    for (SWorldGridCell& cell : m_cells) {
        if (cell.link && (cell.link == o || cell.link == &c)) {
            cell.piece = nullptr;
            cell.link = nullptr;
        }
    }
    return true;
}

bool CWorldGrid::SetGround(CWorldObject* ground, int x, int z, float height, bool noPiece) {
    if (!IsInside(x, z)) return false;
    if (noPiece && GetPiece(x, z)) return false;
    SWorldGridCell& c = GetCell(x, z);
    // A cell that already has a height keeps its ground object and only the height changes.
    if (c.height < 0.0f) c.ground = ground;
    c.height = height;
    return true;
}

void CWorldGrid::ResetGround(CWorldObject* ground, int x, int z, float height) {
    SWorldGridCell& c = GetCell(x, z);
    // Back to no height, so that SetGround accepts the new object. Unlike ClearGround, the former
    // one is not destroyed. x and z must be inside.
    c.height = -1.0f;
    c.ground = nullptr;
    SetGround(ground, x, z, height, false);
}

void CWorldGrid::ClearGround(int x, int z) {
    SWorldGridCell& c = GetCell(x, z);
    if (c.ground) {
        CWorldObject* g = c.ground;
        c.ground = nullptr;
        m_world.DestroyObject(g);
    }
    c.height = -1.0f;
}

void CWorldGrid::ClearAll() {
    for (uint32_t x = 0; x < m_width; ++x) {
        for (uint32_t z = 0; z < m_depth; ++z) {
            ClearGround(int(x), int(z));
            RemovePiece(int(x), int(z));
        }
    }
}

float CWorldGrid::GetTrackCost() {
    if (!m_changed) return m_cost;
    const int theme = m_world.Services().GetWorldTheme();
    const int ground = CPieceTables::GetGroundPieceId(theme);
    const int baseplate = m_world.Services().GetBaseplateId(false);
    const int start = CPieceTables::GetStartPieceId(theme);
    m_cost = 0.0f;
    for (uint32_t x = 0; x < m_width; ++x) {
        for (uint32_t z = 0; z < m_depth; ++z) {
            const SWorldGridCell& c = m_cells[std::size_t(z) * m_width + x];
            // Covered cells are skipped, so a piece of several cells is paid for once.
            if (!c.piece || c.link) continue;
            const int id = c.piece->GetAssetId();
            if (id == ground || id == baseplate || id == start) continue;
            m_cost += c.piece->GetCost();
        }
    }
    m_changed = false;
    return m_cost;
}
