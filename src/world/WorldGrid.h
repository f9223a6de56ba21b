#pragma once
// The track grid: 8 x 8 or 16 x 16 cells of 32 world units. Each cell knows its ground height
// (-1 for none), the piece whose origin it is, the ground tile standing on it, and for a cell
// that a multi-cell piece covers, the origin cell it links to. The grid only points at objects;
// the world content owns them.
#include <cstdint>
#include <vector>

#include "render/Vector.h"

class CTrackObject;
class CWorldObject;
class CWorldContent;

struct SWorldGridCell {
    float height = -1.0f;
    CTrackObject* piece = nullptr;
    CWorldObject* ground = nullptr;
    SWorldGridCell* link = nullptr;
};

class CWorldGrid {
public:
    static constexpr float kCellSize = 32.0f;

    CWorldGrid(CWorldContent& world, uint32_t width, uint32_t depth);
    CWorldGrid(const CWorldGrid&) = delete;
    CWorldGrid& operator=(const CWorldGrid&) = delete;

    void SetWidth(uint32_t w) { m_width = w; }
    void SetDepth(uint32_t d) { m_depth = d; }
    void Allocate();
    void Free();

    uint32_t GetWidth() const { return m_width; }
    uint32_t GetDepth() const { return m_depth; }
    bool IsInside(int x, int z) const {
        return x >= 0 && z >= 0 && uint32_t(x) < m_width && uint32_t(z) < m_depth;
    }
    // No bounds test: callers keep x and z inside.
    SWorldGridCell& GetCell(int x, int z) { return m_cells[std::size_t(z) * m_width + std::size_t(x)]; }
    float GetHeight(int x, int z) const;
    CWorldObject* GetGroundObject(int x, int z) const;
    CTrackObject* GetPiece(int x, int z) const;
    bool IsLinkedCell(int x, int z) { return GetCell(x, z).link != nullptr; }

    static float CellToWorldX(int column) { return 32.0f * float(column) - 100.0f; }
    static float CellToWorldZ(int row) { return 32.0f * float(row) - 100.0f; }
    static int WorldToCellX(float x);
    static int WorldToCellZ(float z) { return WorldToCellX(z); }
    static CVector CellToWorld(const CVector& cell);
    static CVector WorldToCell(const CVector& world);

    // Enters a piece whose footprint was checked to fit: the grid never half-places a piece.
    bool PlacePiece(CTrackObject& piece, int x, int z, int rotation);
    // True when the footprint of the piece at (x, z) with that rotation lies inside the grid.
    bool FootprintFits(const CTrackObject& piece, int x, int z, int rotation) const;
    bool RemovePiece(int x, int z);
    bool SetGround(CWorldObject* ground, int x, int z, float height, bool noPiece);
    void ResetGround(CWorldObject* ground, int x, int z, float height);
    void ClearGround(int x, int z);
    void ClearAll();
    float GetTrackCost();

private:
    CWorldContent& m_world;
    std::vector<SWorldGridCell> m_cells;
    uint32_t m_width = 0;
    uint32_t m_depth = 0;
    bool m_changed = true;
    float m_cost = 0.0f;
};
