/*
 * Decodes track records of five versions into an STrackLayout and encodes a layout as a version 5
 * record. Reading fills a local layout that is moved to the caller's only on success, so a refused
 * record leaves the caller's layout as it was. Version 5 has its own branch, while versions 1 to 4
 * share one loop driven by a table of offsets. In both, a piece that fails a check leaves its cell
 * without a piece, and the rest of the track still loads.
 */
#include "world/TrackFile.h"

#include <cmath>
#include <cstring>

#include "assets/PieceTables.h"
#include "assets/TrackFileList.h"
#include "base/BrevanBytes.h"

namespace trackfile {

namespace {

int32_t GetI32(const uint8_t* p) { return int32_t(brevan::Get32(p)); }

float GetF32(const uint8_t* p) {
    uint32_t bits = brevan::Get32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The low half of the double comes first, so the word at p + 4 supplies the upper 32 bits.
double GetF64(const uint8_t* p) {
    uint64_t bits = uint64_t(brevan::Get32(p)) | uint64_t(brevan::Get32(p + 4)) << 32;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

void PutF32(uint8_t* p, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    brevan::Put32(p, bits);
}

// Where the cells of an older version lie: (first cell, bytes per column, cell size, cells per
// column). Version 5 has its own fixed 64 x 64 area.
struct SOldLayout {
    std::size_t first, stride, cellSize;
    int perColumn;
};

// A cell starts at first + x * stride + z * cellSize: in version 2, cell (1, 2) is at 28 + 96 + 24
// = 148. Version 5 returns false here, so callers must deal with it before asking.
bool OldLayout(int version, SOldLayout& out) {
    switch (version) {
    case 1: out = {32, 128, 16, 8}; return true;
    case 2: out = {28, 96, 12, 8}; return true;
    case 3: out = {40, 128, 16, 8}; return true;
    case 4: out = {40, 1024, 16, 64}; return true;
    default: return false;
    }
}

// The highest ground the editor raises to. Above level 3 (30.5 and up) no ground tile exists: a
// piece there would float over flat ground, and the height would be lost on the next save.
constexpr float kTopHeight = 24.0f;
constexpr float kAboveTopLevel = 30.5f;

// Takes a double so that version 1's eight-byte heights are compared before they are narrowed. A
// height of 45 becomes 24, 27 stays 27, and a finite negative height passes through.
float CleanHeight(double h) {
    if (!std::isfinite(h)) return -1.0f;
    if (h > kAboveTopLevel) return kTopHeight;
    return float(h);
}

bool Refuse(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

}  // namespace

int GridCellsForIndex(int gridSizeIndex) { return trackrecord::GridCellsForIndex(gridSizeIndex); }

// gridSizeIndex must be set before GridCells() is called, since that reads it. The version field
// is left alone, so the parser can set it first.
void STrackLayout::Reset(int index, int themeIndex) {
    gridSizeIndex = index;
    theme = themeIndex;
    const int n = GridCells();
    cells.assign(std::size_t(n * n), SCell{});
}

// Ids of 0 and below are turned away first, so a table entry that is not positive cannot count as
// a match.
bool IsTrackPieceOfTheme(int id, int theme) {
    if (id <= 0 || CPieceTables::GetThemeBase(theme) < 0) return false;
    if (id == CPieceTables::GetGroundPieceId(theme)) return true;
    for (int group = 0; group < CPieceTables::kGroups; ++group) {
        const int count = CPieceTables::GetPaletteGroupSize(group);
        for (int p = 0; p < count; ++p) {
            if (CPieceTables::GetPaletteGroupEntry(group, theme, p) == id) return true;
        }
    }
    for (int index = 1; index < CPieceTables::kThemePieces; ++index) {
        if (CPieceTables::GetThemePieceId(theme, index) == id) return true;
    }
    return false;
}

// Counts up to the end of the last cell in use, not of the whole stored area: version 4 at 16 x 16
// needs 40 + 15 * 1024 + 16 * 16 = 15,656 bytes.
std::size_t BytesNeeded(int version, int width, int depth) {
    if (version == kCurrentVersion) return kRecordSize;
    SOldLayout l;
    if (!OldLayout(version, l) || width <= 0 || depth <= 0) return 0;
    return l.first + std::size_t(width - 1) * l.stride + std::size_t(depth) * l.cellSize;
}

bool ParseTrackRecord(const uint8_t* data, std::size_t size, int currentTheme, const CPieceTables& tables,
                      STrackLayout& out, std::string* error) {
    // 28 bytes cover the version at 12 and an old track's width and depth at 20 and 24; the size
    // check for the cells comes once the version is known.
    if (!data || size < 28) return Refuse(error, "too short for a track header");
    const int version = GetI32(data + 12);
    STrackLayout layout;
    layout.version = version;

    if (version == kCurrentVersion) {
        // The same check as the track lists': what they offer, this reads.
        trackrecord::SHeader header;
        if (!trackrecord::ReadCurrentHeader(data, size, header, error)) return false;
        const int index = header.gridSizeIndex;
        const int theme = header.theme;
        layout.Reset(index, theme);
        layout.lightingFlag = GetI32(data + 28) == 0 ? 0 : 1;
        layout.routeComplete = data[kRouteByteOffset] != 0;
        const int n = layout.GridCells();
        const int ground = CPieceTables::GetGroundPieceId(theme);
        for (int z = 0; z < n; ++z) {
            for (int x = 0; x < n; ++x) {
                const uint8_t* c =
                    data + kHeaderSize + std::size_t(x) * kColumnStride + std::size_t(z) * kCellSize;
                SCell& cell = layout.At(x, z);
                cell.height = CleanHeight(GetF32(c));
                cell.groundRotation = GetI32(c + 12);
                const int piece = GetI32(c + 4);
                const int rotation = GetI32(c + 8);
                // The flat ground piece on a raised cell is the raised tile's business.
                if (piece == ground && cell.height > 0.0f) continue;
                // Skipping here leaves piece -1 and rotation 0 from Reset, while the height and
                // ground rotation already read stay.
                if (!IsTrackPieceOfTheme(piece, theme) || rotation < 0 || rotation > 3) continue;
                cell.piece = piece;
                cell.rotation = rotation;
            }
        }
        out = std::move(layout);
        return true;
    }

    SOldLayout l;
    if (!OldLayout(version, l)) return Refuse(error, "unknown track version " + std::to_string(version));
    const int width = GetI32(data + 20);
    const int depth = GetI32(data + 24);
    // Old tracks carry only width and depth: they must be a size of today's table, and fit the
    // cells of their version's column.
    const bool square = width == depth && GridCellsForIndex(width == 8 ? gridsize::kSmall : gridsize::kLarge) == width;
    // A width of 12 is compared with the large size, 16, and fails. A width of 16 passes that
    // test, but of the old versions only version 4, with 64 cells per column, can hold it.
    if (!square || width > l.perColumn)
        return Refuse(error, "version " + std::to_string(version) + " track of " + std::to_string(width) +
                                 " x " + std::to_string(depth) + " cells is no grid size it can hold");
    const std::size_t need = BytesNeeded(version, width, depth);
    if (size < need)
        return Refuse(error, "version " + std::to_string(version) + " track of " + std::to_string(size) +
                                 " bytes, needs " + std::to_string(need));
    if (CPieceTables::GetThemeBase(currentTheme) < 0)
        return Refuse(error, "no world theme to load an old track into");

    layout.Reset(width == 8 ? gridsize::kSmall : gridsize::kLarge, currentTheme);
    layout.lightingFlag = 0;
    layout.routeComplete = false;
    const int ground = CPieceTables::GetGroundPieceId(currentTheme);
    for (int z = 0; z < width; ++z) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* c = data + l.first + std::size_t(x) * l.stride + std::size_t(z) * l.cellSize;
            SCell& cell = layout.At(x, z);
            double h;
            const uint8_t* rest;
            // Version 1 stores the height in eight bytes, the others in four; the piece id and its
            // rotation follow directly in either case.
            if (version == 1) {
                h = GetF64(c);
                rest = c + 8;
            } else {
                h = GetF32(c);
                rest = c + 4;
            }
            if (!std::isfinite(h)) h = -1.0;
            // Versions 1 to 3 keep only positive heights; version 4 stores what it had.
            cell.height = (version == 4 || h > 0.0) ? CleanHeight(h) : -1.0f;
            const int stored = GetI32(rest);
            const int rotation = GetI32(rest + 4);
            int piece = stored > 0 ? tables.RemapPieceToTheme(stored, currentTheme) : -1;
            // The palette tables do not list the flat ground pieces: map them here.
            for (int t = 0; t < theme::kCount; ++t)
                if (stored == CPieceTables::GetGroundPieceId(t)) piece = ground;
            if (piece == -1 || piece == 0) continue;
            // Versions 1 and 2 keep a flat ground piece even on a raised cell; 3 and 4 drop it.
            if (version >= 3 && piece == ground && cell.height > 0.0f) continue;
            if (!IsTrackPieceOfTheme(piece, currentTheme) || rotation < 0 || rotation > 3) continue;
            cell.piece = piece;
            cell.rotation = rotation;
        }
    }
    out = std::move(layout);
    return true;
}

std::vector<uint8_t> WriteTrackRecord(const STrackLayout& layout) {
    std::vector<uint8_t> record(kRecordSize, 0);
    // The record starts zero-filled, and a zero would read as piece id 0, so the whole 64 x 64
    // area is marked -1 before the grid's cells are written over it.
    for (int x = 0; x < kAreaCells; ++x) {
        for (int z = 0; z < kAreaCells; ++z)
            brevan::Put32(
                record.data() + kHeaderSize + std::size_t(x) * kColumnStride + std::size_t(z) * kCellSize + 4,
                uint32_t(-1));
    }
    std::memcpy(record.data(), kMagic, sizeof kMagic);
    brevan::Put32(record.data() + 12, uint32_t(kCurrentVersion));
    brevan::Put32(record.data() + 16, uint32_t(kRecordSize));
    brevan::Put32(record.data() + 20, uint32_t(layout.gridSizeIndex));
    brevan::Put32(record.data() + 24, uint32_t(layout.theme));
    brevan::Put32(record.data() + 28, uint32_t(layout.lightingFlag));
    record[kRouteByteOffset] = layout.routeComplete ? 1 : 0;
    const int n = layout.GridCells();
    // Cells that do not match the grid size cannot be indexed by At, so the record goes out with
    // its header and an empty area.
    if (layout.cells.size() != std::size_t(n * n)) return record;
    const int ground = CPieceTables::GetGroundPieceId(layout.theme);
    for (int z = 0; z < n; ++z) {
        for (int x = 0; x < n; ++x) {
            const SCell& cell = layout.At(x, z);
            // Columns of x lie one after another, unlike the layout's rows: cell (2, 3) is at 36 +
            // 2 * 1024 + 3 * 16 = 2132.
            uint8_t* c =
                record.data() + kHeaderSize + std::size_t(x) * kColumnStride + std::size_t(z) * kCellSize;
            // The flat ground piece is what an empty cell gets anyway: it is never stored.
            const int32_t piece = cell.piece == ground ? -1 : cell.piece;
            PutF32(c, cell.height);
            brevan::Put32(c + 4, uint32_t(piece));
            brevan::Put32(c + 8, uint32_t(piece == -1 ? 0 : cell.rotation));
            brevan::Put32(c + 12, uint32_t(cell.groundRotation));
        }
    }
    return record;
}

}  // namespace trackfile
