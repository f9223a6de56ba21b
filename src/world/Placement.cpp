/*
 * Puts track pieces on the world grid, takes them off again, and keeps each cell's ground tile in
 * step with its height and piece. A piece object is created before it is checked, because its
 * footprint and rotation come from the object, and it is destroyed again when it does not fit.
 * PlaceTrackPiece takes the height from the grid and levels the cells, while PlaceLoadedPiece
 * takes it from its caller and leaves the cell heights to it. LoadTrackLayout rebuilds a whole
 * grid through these calls and BuildTrackLayout reads one back into a layout.
 */
#include "world/Placement.h"

#include <algorithm>
#include <cmath>

#include "assets/AssetIds.h"
#include "assets/PieceTables.h"
#include "world/TrackObject.h"
#include "world/WorldContent.h"
#include "world/WorldGrid.h"
#include "world/WorldServices.h"

namespace {

int Theme(CWorldContent& world) { return world.Services().GetWorldTheme(); }
// The world must have a grid: the pointer is dereferenced untested. RemoveOtherStartPieces and
// BuildTrackLayout, which allow for a world without one, test it themselves.
CWorldGrid& Grid(CWorldContent& world) { return *world.GetWorldGrid(); }

CTrackObject* AsPiece(CWorldObject* o) { return dynamic_cast<CTrackObject*>(o); }

// Creates a piece object at the cell's centre, or nothing when the asset makes no track piece.
// Such an object goes at once: without a grid entry it would never be cleared with the track,
// and stay through every later load, one more each time.
CTrackObject* CreatePieceAt(CWorldContent& world, int assetId, int x, int z, float y) {
    CWorldObject* o =
        world.CreateObjectAt(assetId, CWorldGrid::CellToWorldX(x), y, CWorldGrid::CellToWorldZ(z), -1);
    if (!o) return nullptr;
    CTrackObject* piece = AsPiece(o);
    if (!piece) {
        world.DestroyObject(o);
        return nullptr;
    }
    return piece;
}

// Every piece covering one of the cells goes with its whole footprint; its cells get their
// ground back.
void RestoreGroundUnder(CWorldContent& world, const std::vector<std::pair<int, int>>& cells,
                        const CTrackObject* self) {
    // The grid is asked afresh for each cell, because removing one piece changes all the cells it
    // covered. A list of pieces gathered beforehand could name the same piece twice and destroy it
    // twice.
    for (const auto& [cx, cz] : cells) {
        CTrackObject* p = Grid(world).GetPiece(cx, cz);
        if (p && p != self) RemovePieceAndRestoreGround(world, cx, cz);
    }
}

void RemovePiecesUnder(CWorldContent& world, const std::vector<std::pair<int, int>>& cells,
                       const CTrackObject* self) {
    for (const auto& [cx, cz] : cells) {
        CTrackObject* p = Grid(world).GetPiece(cx, cz);
        if (p && p != self) {
            Grid(world).RemovePiece(cx, cz);
            world.DestroyObject(p);
        }
    }
}

void RefreshFootprintGround(CWorldContent& world, const CTrackObject& piece, int x, int z) {
    for (const auto& [cx, cz] : FootprintCells(piece, x, z)) UpdateGroundTile(world, cx, cz);
}

}  // namespace

// Uses the rotation the piece has now, so SetRotation must come first. For a piece at (4, 7), an
// offset that rotates to (1, 0) gives the cell (5, 7). Cells may lie outside the grid, and callers
// have to check them.
std::vector<std::pair<int, int>> FootprintCells(const CTrackObject& piece, int x, int z) {
    std::vector<std::pair<int, int>> out;
    for (const auto& [dx, dz] : piece.Footprint()) {
        const auto [rx, rz] = piece.RotateCellOffset(dx, dz);
        out.emplace_back(x + rx, z + rz);
    }
    return out;
}

int HeightLevel(float h) {
    if (!std::isfinite(h) || std::fabs(h) > 10000.0f) return -1;
    int level = int(std::trunc(h / 10.0f));
    if (std::fmod(h, 10.0f) > 0.5f) ++level;
    return level;
}

// A piece id of -1 asks for the tile of a bare cell. The callers that create tiles take only an
// index above 0 as a tile.
int GroundTileIndex(CWorldContent& world, int pieceId, float height) {
    return CPieceTables::GetThemePieceIndex(pieceId, height, [&world](int id, int32_t& kind) {
        return world.Services().GetDataInt(id, dataid::kGroundTileKind, kind);
    });
}

bool IsRaisablePiece(CWorldContent& world, int pieceId) {
    return GroundTileIndex(world, pieceId, 10.0f) != -1;
}

// Changes nothing, so it can run before any old piece is touched. The height test is written
// negated so that a height that is not a number is refused too.
bool CanPlacePiece(CWorldContent& world, const CTrackObject& piece, int x, int z) {
    if (piece.GetRotation() < 0) return false;
    for (const auto& [cx, cz] : FootprintCells(piece, x, z)) {
        if (!Grid(world).IsInside(cx, cz) || !(Grid(world).GetHeight(cx, cz) < 32.0f)) return false;
    }
    return true;
}

// The lowest cell decides: cells at 20, 10 and 20 give a base of 10. The first cell is taken
// unconditionally, since a start value of 0 would otherwise beat every raised cell. Pieces that
// cannot be raised get 0.
float GetPieceBaseHeight(CWorldContent& world, const CTrackObject& piece, int x, int z) {
    if (!IsRaisablePiece(world, piece.GetAssetId())) return 0.0f;
    float lowest = 0.0f;
    bool first = true;
    for (const auto& [cx, cz] : FootprintCells(piece, x, z)) {
        const float h = Grid(world).GetHeight(cx, cz);
        if (first || h < lowest) lowest = h;
        first = false;
    }
    return lowest;
}

// Levels the whole footprint, so cells higher than h come down to it. The present ground object is
// handed back with the new height, and UpdateGroundTile then swaps it if another tile is wanted.
void SetFootprintHeight(CWorldContent& world, const CTrackObject& piece, int x, int z, float h) {
    for (const auto& [cx, cz] : FootprintCells(piece, x, z)) {
        if (h >= 0.1f) {
            Grid(world).SetGround(Grid(world).GetGroundObject(cx, cz), cx, cz, h, false);
        } else {
            Grid(world).ClearGround(cx, cz);
        }
        UpdateGroundTile(world, cx, cz);
    }
}

CTrackObject* PlaceTrackPiece(CWorldContent& world, int assetId, int x, int z, int rotation) {
    if (!Grid(world).IsInside(x, z)) return nullptr;
    // This height is provisional: the base height needs the piece's rotated footprint, so the
    // final one is set further down.
    CTrackObject* piece = CreatePieceAt(world, assetId, x, z, Grid(world).GetHeight(x, z) + 1.5f);
    if (!piece) return nullptr;
    piece->SetRotation(rotation);
    if (!CanPlacePiece(world, *piece, x, z)) {
        world.DestroyObject(piece);
        return nullptr;
    }
    const float h = GetPieceBaseHeight(world, *piece, x, z);
    CVector at = piece->GetPosition();
    at.y = h;
    piece->SetPosition(at);
    const auto cells = FootprintCells(*piece, x, z);
    // Both passes are needed. The first removes old pieces whole and gives their cells ground
    // again, including cells outside the new footprint; the second takes that fresh ground off the
    // cells the new piece needs. If an old flat piece covers (3, 2) and (4, 2) and the new one
    // only (4, 2), then (3, 2) keeps its new ground piece.
    RestoreGroundUnder(world, cells, piece);
    RemovePiecesUnder(world, cells, piece);
    SetFootprintHeight(world, *piece, x, z, h);
    if (!Grid(world).PlacePiece(*piece, x, z, rotation)) {
        world.DestroyObject(piece);
        return nullptr;
    }
    // SetFootprintHeight chose tiles while the cells were still bare. The choice also depends on
    // the piece and its rotation, so it is made again now that the grid holds the piece.
    RefreshFootprintGround(world, *piece, x, z);
    piece->OnPlaced(x, z);
    return piece;
}

void RemovePieceAndRestoreGround(CWorldContent& world, int x, int z) {
    CWorldGrid& grid = Grid(world);
    CTrackObject* piece = grid.GetPiece(x, z);
    if (!piece) return;
    // The origin is the cell that holds the piece itself.
    int ox = x, oz = z;
    SWorldGridCell* origin = grid.GetCell(x, z).link;
    if (origin) {
        // The cells lie in one array, row after row, so the distance from the first cell gives
        // both coordinates: with a width of 20, index 45 is x = 5, z = 2.
        const std::size_t index = std::size_t(origin - &grid.GetCell(0, 0));
        ox = int(index % grid.GetWidth());
        oz = int(index / grid.GetWidth());
    }
    const auto cells = FootprintCells(*piece, ox, oz);
    // The piece must leave the grid before its cells are refilled. Otherwise PlaceLoadedPiece
    // would find it still covering the cell and call this function again.
    grid.RemovePiece(x, z);
    for (const auto& [cx, cz] : cells) {
        if (!grid.IsInside(cx, cz)) continue;
        if (grid.GetHeight(cx, cz) < 0.1f) {
            grid.ClearGround(cx, cz);
            PlaceLoadedPiece(world, CPieceTables::GetGroundPieceId(Theme(world)), cx, cz, 0, 0.0f);
        } else {
            UpdateGroundTile(world, cx, cz);
        }
    }
    world.DestroyObject(piece);
}

// A raised cell ends up with a ground tile and no piece, a flat one with the theme's ground piece.
// A height without a tile, or a tile that cannot be created, falls through to the flat case.
void SetCellHeight(CWorldContent& world, int x, int z, float h) {
    CWorldGrid& grid = Grid(world);
    if (!grid.IsInside(x, z)) return;
    grid.ClearGround(x, z);
    int tile = -1;
    if (h > 0.0f) {
        const int index = GroundTileIndex(world, -1, h);
        if (index > 0) tile = CPieceTables::GetThemePieceId(Theme(world), index);
    }
    if (tile != -1) {
        CWorldObject* t =
            world.CreateObjectAt(tile, CWorldGrid::CellToWorldX(x), 0.0f, CWorldGrid::CellToWorldZ(z), -1);
        if (t) {
            if (CTrackObject* tilePiece = AsPiece(t)) tilePiece->SetRotation(0);
            const std::vector<std::pair<int, int>> cell{{x, z}};
            // A piece here goes with its whole footprint, so its other cells get ground back. The
            // second call clears a ground piece the first may have put in this cell.
            RestoreGroundUnder(world, cell, nullptr);
            RemovePiecesUnder(world, cell, nullptr);
            grid.ResetGround(t, x, z, h);
            return;
        }
    }
    if (CTrackObject* flat = CreatePieceAt(world, CPieceTables::GetGroundPieceId(Theme(world)), x, z, 0.0f)) {
        if (!grid.PlacePiece(*flat, x, z, 0)) world.DestroyObject(flat);
    }
}

// Safe to repeat: when the right tile is already there nothing is created or destroyed. The height
// is read before ClearGround and handed back with the new tile.
void UpdateGroundTile(CWorldContent& world, int x, int z) {
    CWorldGrid& grid = Grid(world);
    if (!grid.IsInside(x, z)) return;
    const float h = grid.GetHeight(x, z);
    CTrackObject* piece = grid.GetPiece(x, z);
    const int pieceId = piece ? piece->GetAssetId() : -1;
    const int rotation = piece ? std::max(piece->GetRotation(), 0) : 0;
    CWorldObject* ground = grid.GetGroundObject(x, z);
    const int current = ground ? ground->GetAssetId() : -1;
    const int index = GroundTileIndex(world, pieceId, h);
    const int wanted = index > 0 ? CPieceTables::GetThemePieceId(Theme(world), index) : -1;
    if (wanted == current) return;
    grid.ClearGround(x, z);
    if (wanted == -1) return;
    CWorldObject* t =
        world.CreateObjectAt(wanted, CWorldGrid::CellToWorldX(x), 0.0f, CWorldGrid::CellToWorldZ(z), -1);
    if (!t) return;
    if (CTrackObject* tile = AsPiece(t)) tile->SetRotation(rotation);
    grid.ResetGround(t, x, z, h);
}

void UpdateAllGroundTiles(CWorldContent& world) {
    for (uint32_t z = 0; z < Grid(world).GetDepth(); ++z)
        for (uint32_t x = 0; x < Grid(world).GetWidth(); ++x) UpdateGroundTile(world, int(x), int(z));
}

CTrackObject* PlaceGroundPiece(CWorldContent& world, int x, int z) {
    return PlaceTrackPiece(world, CPieceTables::GetGroundPieceId(Theme(world)), x, z, 0);
}

void ClearTrack(CWorldContent& world) {
    CWorldGrid& grid = Grid(world);
    for (uint32_t x = 0; x < grid.GetWidth(); ++x) {
        for (uint32_t z = 0; z < grid.GetDepth(); ++z) {
            if (CTrackObject* p = grid.GetPiece(int(x), int(z))) {
                grid.RemovePiece(int(x), int(z));
                world.DestroyObject(p);
            }
            // The ground goes first because PlaceTrackPiece reads the cell's height, and would
            // refuse a cell at 32 or more.
            grid.ClearGround(int(x), int(z));
            PlaceGroundPiece(world, int(x), int(z));
        }
    }
}

// Pieces are matched by asset id alone, so it keeps one piece of whatever kind it is given.
void RemoveOtherStartPieces(CWorldContent& world, const CTrackObject& keep) {
    CWorldGrid* grid = world.GetWorldGrid();
    if (!grid) return;
    for (uint32_t z = 0; z < grid->GetDepth(); ++z) {
        for (uint32_t x = 0; x < grid->GetWidth(); ++x) {
            SWorldGridCell& c = grid->GetCell(int(x), int(z));
            if (c.piece && c.piece != &keep && c.piece->GetAssetId() == keep.GetAssetId())
                RemovePieceAndRestoreGround(world, int(x), int(z));
        }
    }
}

CTrackObject* PlaceLoadedPiece(CWorldContent& world, int assetId, int x, int z, int rotation, float height) {
    CWorldGrid& grid = Grid(world);
    if (rotation < 0 || rotation > 3 || !grid.IsInside(x, z)) return nullptr;
    // A piece that cannot stand on raised ground stands on the flat (the ground tiles then
    // flatten its cells), never in the air.
    if (height < 0.0f || !IsRaisablePiece(world, assetId)) height = 0.0f;
    CTrackObject* piece = CreatePieceAt(world, assetId, x, z, height);
    if (!piece) return nullptr;
    piece->SetRotation(rotation);
    // Checked before anything is removed, so a piece that does not fit leaves the track as it was.
    if (!grid.FootprintFits(*piece, x, z, rotation)) {
        world.DestroyObject(piece);
        return nullptr;
    }
    // A hand-made record may overlap footprints: a piece partly covered goes as a whole, and
    // its cells outside the new footprint get their ground back, as in the editor.
    const int ground = CPieceTables::GetGroundPieceId(Theme(world));
    for (const auto& [cx, cz] : FootprintCells(*piece, x, z)) {
        CTrackObject* covering = grid.GetPiece(cx, cz);
        // Plain ground is left for PlacePiece to deal with: removing it from a flat cell here
        // would only put another ground piece in its place.
        if (covering && covering != piece && covering->GetAssetId() != ground)
            RemovePieceAndRestoreGround(world, cx, cz);
    }
    if (!grid.PlacePiece(*piece, x, z, rotation)) {
        world.DestroyObject(piece);
        return nullptr;
    }
    piece->OnPlaced(x, z);
    return piece;
}

// The height of -1 that LoadTrackLayout gives flat cells counts as flat here. Raised cells without
// a piece are skipped, as their ground is a tile.
void FillEmptyCellsWithGround(CWorldContent& world) {
    CWorldGrid& grid = Grid(world);
    for (uint32_t z = 0; z < grid.GetDepth(); ++z) {
        for (uint32_t x = 0; x < grid.GetWidth(); ++x) {
            if (grid.GetPiece(int(x), int(z)) || !(grid.GetCell(int(x), int(z)).height < 0.1f)) continue;
            PlaceLoadedPiece(world, CPieceTables::GetGroundPieceId(Theme(world)), int(x), int(z), 0, 0.0f);
        }
    }
}

void LoadTrackLayout(CWorldContent& world, const trackfile::STrackLayout& t) {
    const int n = t.GridCells();
    // The grid takes the track's size, and so does the world's grid size index, so that a
    // later save walks the cells the grid has.
    world.SetGridSize(t.gridSizeIndex);
    CWorldGrid& grid = Grid(world);
    grid.Free();
    grid.SetWidth(uint32_t(n));
    grid.SetDepth(uint32_t(n));
    grid.Allocate();
    // The theme must be set before the ground piece id is read below, since that id depends on it.
    // Layouts of other versions keep the world's present theme and lighting.
    if (t.version == trackfile::kCurrentVersion) {
        world.Services().SetWorldTheme(t.theme);
        world.Services().SetLighting(t.lightingFlag == 0);
    }
    const int ground = CPieceTables::GetGroundPieceId(Theme(world));
    if (t.version == trackfile::kCurrentVersion || t.version == 4) {
        // All heights are set before any piece is placed, because SetCellHeight clears the cell it
        // works on. In a single pass, a piece at (2, 2) that also covers (3, 2) would be torn down
        // when the height of (3, 2) is set.
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x) SetCellHeight(world, x, z, t.At(x, z).height);
        for (int z = 0; z < n; ++z) {
            for (int x = 0; x < n; ++x) {
                const trackfile::SCell& c = t.At(x, z);
                // A ground piece recorded on a raised cell is skipped: the height pass has already
                // given that cell its tile.
                if (c.piece == -1 || (c.piece == ground && c.height > 0.0f)) continue;
                PlaceLoadedPiece(world, c.piece, x, z, c.rotation, c.height);
            }
        }
    } else {
        for (int z = 0; z < n; ++z) {
            for (int x = 0; x < n; ++x) {
                const trackfile::SCell& c = t.At(x, z);
                if (c.height > 0.0f) {
                    SetCellHeight(world, x, z, c.height);
                } else {
                    grid.GetCell(x, z).height = -1.0f;
                }
                if (c.piece == -1) continue;
                if (t.version == 1) {
                    // The recorded height is not passed on here: PlaceTrackPiece works out the
                    // base from the grid and levels the footprint to it.
                    PlaceTrackPiece(world, c.piece, x, z, c.rotation);
                } else {
                    PlaceLoadedPiece(world, c.piece, x, z, c.rotation, c.height);
                }
            }
        }
        FillEmptyCellsWithGround(world);
    }
    world.PlaceBaseplate();
    // Comes after all placing, since a tile depends on the final height and piece of its cell.
    UpdateAllGroundTiles(world);
}

trackfile::STrackLayout BuildTrackLayout(CWorldContent& world) {
    trackfile::STrackLayout t;
    t.Reset(world.GetGridSizeIndex(), Theme(world));
    // The flag is stored inverted, 0 for lighting on, and LoadTrackLayout turns it back.
    t.lightingFlag = world.Services().GetLightingMode() ? 0 : 1;
    t.routeComplete = !world.Services().IsRouteBroken();
    CWorldGrid* grid = world.GetWorldGrid();
    const int n = t.GridCells();
    if (!grid || grid->GetWidth() != uint32_t(n) || grid->GetDepth() != uint32_t(n)) {
        t.cells.clear();  // no layout of this grid: the caller writes nothing
        return t;
    }
    const int ground = CPieceTables::GetGroundPieceId(t.theme);
    for (int z = 0; z < n; ++z) {
        for (int x = 0; x < n; ++x) {
            SWorldGridCell& c = grid->GetCell(x, z);
            trackfile::SCell& out = t.At(x, z);
            out.height = c.height;
            // Only the origin cell, which has no link, records a piece, so one covering four cells
            // is written once and not placed four times on loading. Ground pieces are left out,
            // because loading puts them back on flat cells.
            if (c.piece && !c.link && c.piece->GetAssetId() != ground) {
                out.piece = c.piece->GetAssetId();
                out.rotation = std::max(c.piece->GetRotation(), 0);
            }
            if (CTrackObject* g = dynamic_cast<CTrackObject*>(c.ground))
                out.groundRotation = std::max(g->GetRotation(), 0);
        }
    }
    return t;
}
