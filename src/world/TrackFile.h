#pragma once
// The track file (".trk"): one fixed record of 65,576 bytes. Version 5 is the only one written;
// versions 1 to 4 are still read and upgraded. This is the byte side only: ParseTrackRecord turns
// outside bytes into a checked, cleaned STrackLayout, and WriteTrackRecord turns a layout into a
// record. The world grid (WorldGrid.h) binds a layout to its pieces and ground.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/TrackFileList.h"

class CPieceTables;

namespace trackfile {

constexpr std::size_t kRecordSize = trackrecord::kRecordSize;
constexpr int kCurrentVersion = trackrecord::kCurrentVersion;
constexpr int kAreaCells = 64;  // the record always holds a 64 x 64 area of cells
constexpr std::size_t kHeaderSize = 36;
constexpr std::size_t kCellSize = 16;
constexpr std::size_t kColumnStride = kAreaCells * kCellSize;
constexpr std::size_t kRouteByteOffset = trackrecord::kRouteByteOffset;
constexpr char kMagic[12] = {'Z', 'I', 'B', 'O', ' ', 'Z', 'A', 'N', 'K', 0, 0, 0};

// Grid size table by grid size index: 0 is 8 x 8, 1 is 16 x 16.
int GridCellsForIndex(int gridSizeIndex);  // 8, 16, or 0 for another index

struct SCell {
    float height = -1.0f;        // -1: the cell has no raised ground
    int32_t piece = -1;          // asset id of the piece whose origin this is; -1 none
    int32_t rotation = 0;        // quarter turns 0 to 3 of that piece
    int32_t groundRotation = 0;  // written, never read back into the world
};

// A track as the game understands it after reading: sizes and theme in today's terms (an old
// version's pieces already remapped to the theme it is loaded into), cells row by row.
struct STrackLayout {
    int version = kCurrentVersion;  // the version the bytes were read from
    int gridSizeIndex = 0;
    int theme = 0;
    int lightingFlag = 0;  // 0: lighting was on at saving, 1: off
    bool routeComplete = false;
    std::vector<SCell> cells;  // gridCells() x gridCells(), index z * size + x

    int GridCells() const { return GridCellsForIndex(gridSizeIndex); }
    SCell& At(int x, int z) { return cells[std::size_t(z * GridCells() + x)]; }
    const SCell& At(int x, int z) const { return cells[std::size_t(z * GridCells() + x)]; }
    void Reset(int gridSizeIndex, int theme);  // an empty flat grid of that size
};

// True for an id the reader accepts on a track of the theme: a palette piece of any group, the
// flat ground piece, or one of the theme's ground tiles.
bool IsTrackPieceOfTheme(int id, int theme);

// Reads a record. Refuses (false, with a message in *error) bytes shorter than their version's
// layout, a version other than 1 to 5, a grid size index other than 0 or 1, a theme outside 0
// to 3, and old-version sizes other than 8 x 8 (versions 1 to 3) or 8 x 8 / 16 x 16 (version 4).
// Cleans what a single cell can get wrong: a height that is no finite number counts as none, one
// above the top level (3) becomes the top height 24, and a piece that is no track piece of the
// theme, or whose rotation is outside 0 to 3, is dropped.
// Older versions are loaded into currentTheme: their ids go through the piece tables' remap.
bool ParseTrackRecord(const uint8_t* data, std::size_t size, int currentTheme, const CPieceTables& tables,
                      STrackLayout& out, std::string* error);

// The version 5 record of a layout (65,576 bytes); cells outside the grid keep height 0, piece -1.
std::vector<uint8_t> WriteTrackRecord(const STrackLayout& layout);

// The bytes a version needs for a grid of width x depth cells; 0 for an unknown version.
std::size_t BytesNeeded(int version, int width, int depth);

}  // namespace trackfile
