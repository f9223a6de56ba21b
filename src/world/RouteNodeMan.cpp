/*
 * Walks the track pieces on the grid from the start piece, turns them into a ring of route nodes
 * and checks that the ring can be driven. BuildRoute marks the route cells with their piece index,
 * steps from cell to cell while AddPieceNodes appends nodes and a segment for the piece, then
 * finishes the nodes and compares segment heights. Problems end up as one status and one cell,
 * which the help text and GetStatusObject read. The queries further down work on the nodes and
 * segments of the last build.
 */
#include "world/RouteNodeMan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "assets/PieceTables.h"
#include "assets/TrackFileList.h"
#include "render/MathHelpers.h"
#include "world/TrackObject.h"
#include "world/WorldContent.h"
#include "world/WorldGrid.h"

namespace {

// MarkPiece could build this value only for index 127, so real piece indexes have to stay below
// that.
constexpr uint16_t kUnmarked = 0xFFFF;

// One row per route piece index. narrowing lets FinishNode take width off, oneWay makes CanEnter
// demand the piece's own rotation, and drop lets CheckSegment measure a height step from the piece
// before. A sides value of 10 is 2 + 8, a cell open to +z and -z; {8, 2} is a piece with one
// opening in each of its first two cells.
struct SPieceInfo {
    int8_t kind;
    bool narrowing;
    bool oneWay;
    bool drop;
    uint8_t sides[9];
};

// Kind: 0 start, 1 curve, 2 ramp (driven up along its rotation only), 3 plain, 5 special, 6 fits
// any way. Side flags are one edge mask per footprint cell at rotation 0.
constexpr SPieceInfo kPieces[CRouteNodeMan::kRoutePieces] = {
    {0, 1, 0, 1, {10}},         {3, 0, 0, 1, {10}},         {5, 1, 0, 0, {8, 2}}, {1, 0, 0, 0, {6}},
    {1, 0, 0, 0, {4, 0, 0, 2}}, {0, 1, 0, 1, {10}},         {3, 1, 0, 1, {10}},   {3, 1, 0, 1, {10}},
    {1, 1, 0, 0, {6}},          {1, 1, 0, 0, {4, 0, 0, 2}}, {2, 1, 0, 1, {10}},   {6, 1, 0, 1, {10}},
    {5, 1, 1, 0, {8, 0, 2}},    {5, 1, 0, 1, {10}},         {5, 1, 1, 0, {8, 2}}, {5, 1, 0, 1, {10}},
    {5, 1, 0, 1, {10}},         {5, 0, 0, 0, {8, 2}},       {2, 1, 1, 0, {8, 2}}, {5, 0, 0, 0, {2, 8}},
    {3, 0, 0, 1, {15}},         {3, 0, 0, 1, {10}},         {5, 1, 0, 1, {10}},   {5, 1, 0, 1, {10}},
    {2, 1, 1, 1, {10}},         {3, 1, 0, 0, {8, 0, 2}},    {3, 1, 0, 1, {10}},   {3, 1, 0, 1, {10}},
    {3, 1, 0, 1, {10}},         {3, 1, 0, 1, {10}},         {3, 1, 0, 1, {10}},   {3, 1, 0, 1, {10}},
    {3, 1, 0, 1, {10}},         {3, 1, 0, 1, {10}},         {3, 1, 0, 1, {10}},   {3, 1, 0, 0, {0, 2, 0, 8}},
    {3, 1, 0, 1, {10}},         {3, 1, 0, 0, {}},           {3, 1, 0, 0, {}},     {3, 1, 0, 0, {}},
    {3, 1, 0, 0, {}},           {3, 1, 0, 0, {}},           {3, 1, 0, 0, {}},     {3, 1, 0, 0, {}},
    {3, 1, 0, 0, {}},
};

// Null for an index outside the table, the -1 of unmarked cells included, so the lookups below
// take any index and fall back to -1, false or 0.
const SPieceInfo* Info(int index) {
    return index >= 0 && index < CRouteNodeMan::kRoutePieces ? &kPieces[index] : nullptr;
}

// Directions 0 +z, 1 +x, 2 -z, 3 -x; edge bits 1 -x, 2 +z, 4 +x, 8 -z.
constexpr int kDx[4] = {0, 1, 0, -1};
constexpr int kDz[4] = {1, 0, -1, 0};
// Anything but 1, 2 or 4 comes out as -z, so callers rule out an edge of 0 first.
int EdgeDirection(int edge) { return edge == 1 ? 3 : edge == 2 ? 0 : edge == 4 ? 1 : 2; }
// The edge a route travelling in direction d comes in through.
int EntryEdge(int d) { return d == 0 ? 8 : d == 1 ? 1 : d == 2 ? 2 : 4; }

// slot stays untouched when there is no piece or no palette slot, which is why callers start it at
// -1.
int PaletteGroup(const CTrackObject* piece, int* slot = nullptr) {
    int group = CPieceTables::kNoGroup, index = -1;
    if (!piece || !piece->GetPaletteSlot(group, index)) return CPieceTables::kNoGroup;
    if (slot) *slot = index;
    return group;
}

}  // namespace

CRouteNodeMan::CRouteNodeMan() = default;

// Starting throws away a route built earlier; stopping leaves it readable.
int CRouteNodeMan::StartManager() {
    Reset();
    m_bStarted = true;
    return 0;
}

int CRouteNodeMan::StopManager() {
    m_bStarted = false;
    return 0;
}

// The old status moves to m_previousStatus before it is cleared, so the help text can tell a track
// just repaired from one that was already good. m_broken stays true until BuildRoute has found a
// start piece.
void CRouteNodeMan::Reset() {
    m_nodes.fill(CRouteNode{});
    m_nodeCount = 0;
    m_broken = true;
    m_marks.clear();
    m_heights.clear();
    m_width = m_depth = 0;
    m_averageStraight = 0;
    m_previousStatus = m_status;
    m_status = TRACK_STATUS_GOOD;
    m_problemCell = CVector(-1.0f, -1.0f, -1.0f);
    m_routeLength = 0;
}

int CRouteNodeMan::GetPieceRouteKind(int index) {
    const SPieceInfo* i = Info(index);
    return i ? i->kind : -1;
}
// Reads the narrowing flag, so true means a piece that loses half width in FinishNode, unless its
// kind is special.
bool CRouteNodeMan::IsRoutePiece(int index) {
    const SPieceInfo* i = Info(index);
    return i && i->narrowing;
}
bool CRouteNodeMan::IsOneWayPiece(int index) {
    const SPieceInfo* i = Info(index);
    return i && i->oneWay;
}
bool CRouteNodeMan::GetDropFlag(int index) {
    const SPieceInfo* i = Info(index);
    return i && i->drop;
}
// Edges at rotation 0, by position in the footprint list; code that needs edges on the grid turns
// them with RotateEdgeMask. A cell outside the nine stored ones counts as closed.
int CRouteNodeMan::GetPieceSideFlags(int index, int cell) {
    const SPieceInfo* i = Info(index);
    return i && cell >= 0 && cell < 9 ? i->sides[cell] : 0;
}

// Track pieces use their palette slot as index and special pieces follow from 30, so special slot
// 2 becomes 32. Another group, or no palette slot, gives -1.
int CRouteNodeMan::GetRoutePieceIndex(const CTrackObject& piece) {
    int slot = -1;
    const int group = PaletteGroup(&piece, &slot);
    return group == CPieceTables::kTrackGroup ? slot : group == CPieceTables::kSpecialGroup ? 30 + slot : -1;
}

// Most kinds fit when the rotation equals the direction of travel or is opposite to it: rotation 1
// fits travel along 1 or 3. A ramp fits only when they are equal, which RampsUp uses to tell
// climbing from descending. A null piece counts as aligned.
bool CRouteNodeMan::IsPieceAligned(const CTrackObject* piece, int kind, int d) {
    if (!piece) return true;
    if (d < 0 || d > 3) return false;
    const int r = piece->GetRotation();
    switch (kind) {
    case kRouteAnyWay: return true;
    case kRouteRamp: return r == d;
    case kRouteStart:
    case kRouteCurve:
    case kRoutePlain:
    case kRouteUnused:
    case kRouteSpecial: return r == d || r == (d + 2) % 4;
    default: return false;
    }
}

// The first problem reported wins unless force is set. BuildRoute relies on this: the one-way
// status set inside CanEnter survives the more general one reported right after it. The cell is
// stored, not the object, and -1 coordinates mean there is none.
void CRouteNodeMan::SetTrackStatus(int status, const CWorldObject* object, bool force) {
    if (m_status != TRACK_STATUS_GOOD && !force) return;
    m_status = status;
    m_problemCell = object ? CWorldGrid::WorldToCell(object->GetPosition()) : CVector(-1.0f, -1.0f, -1.0f);
}

// Looks the cell up again, piece first and ground second, so the result is what stands there now
// and may differ from the object that was reported.
CWorldObject* CRouteNodeMan::GetStatusObject() const {
    if (m_problemCell.x < 0.0f || m_problemCell.z < 0.0f || !m_world) return nullptr;
    CWorldGrid* grid = m_world->GetWorldGrid();
    if (!grid) return nullptr;
    const int x = int(m_problemCell.x), z = int(m_problemCell.z);
    if (CTrackObject* piece = grid->GetPiece(x, z)) return piece;
    return grid->GetGroundObject(x, z);
}

// A good status has a text only when the status before it was a problem, so success is announced
// on the change and not after each check. -1 means no text.
int CRouteNodeMan::GetStatusHelpTextId() const {
    switch (m_status) {
    case TRACK_STATUS_GOOD:
        return m_previousStatus == TRACK_STATUS_GOOD ? -1
               : m_gridSizeIndex == gridsize::kSmall ? 57213
                                                     : 57036;
    case TRACK_STATUS_NO_ROUTE_PIECE: return 57230;
    case TRACK_STATUS_NO_START_PIECE: return 57033;
    case TRACK_STATUS_NO_EXIT: return 57003;
    case TRACK_STATUS_WRONG_SIDE:
    case TRACK_STATUS_ONE_WAY_AGAINST:
    case TRACK_STATUS_RAMP_AGAINST: return 57002;
    case TRACK_STATUS_HEIGHT_STEP: return 57001;
    case TRACK_STATUS_JUMP_TOO_LOW: return 57234;
    case TRACK_STATUS_SPECIAL_PIECE:
    case TRACK_STATUS_PLACED_OBJECT: return 57227;
    default: return -1;
    }
}

bool CRouteNodeMan::Marked(int x, int z) const { return Mark(x, z) != kUnmarked; }

// Cells off the grid read as unmarked, which spares callers a bounds test.
uint16_t CRouteNodeMan::Mark(int x, int z) const {
    if (x < 0 || z < 0 || x >= m_width || z >= m_depth) return kUnmarked;
    return m_marks[std::size_t(z) * m_width + std::size_t(x)];
}

uint16_t CRouteNodeMan::HeightLevel(int x, int z) const {
    if (x < 0 || z < 0 || x >= m_width || z >= m_depth) return 0;
    return m_heights[std::size_t(z) * m_width + std::size_t(x)];
}

// The low seven bits are the piece index, the rest is the cell's offset from the origin. index
// keeps its value when the result is false.
bool CRouteNodeMan::GetCellRouteInfo(int x, int z, int& index) const {
    const uint16_t m = Mark(x, z);
    if (m == kUnmarked) return false;
    index = m & 0x7F;
    return true;
}

CRouteNodeMan::SCell CRouteNodeMan::CellOf(const CTrackObject& piece) const {
    const CVector c = CWorldGrid::WorldToCell(piece.GetPosition());
    return {int(c.x), int(c.z)};
}

// A piece of several cells turns up at each of them but is marked once, when the scan reaches its
// origin. Its other cells and placed objects only record their height here. Cells without a piece
// stay unmarked at level 0.
void CRouteNodeMan::MarkCells(CWorldGrid& grid) {
    // Segments point at pieces, so the old ones go before the grid is read again.
    m_segments.fill(SRouteSegment{});
    m_segmentCount = 0;
    m_width = uint16_t(grid.GetWidth());
    m_depth = uint16_t(grid.GetDepth());
    m_marks.assign(std::size_t(m_width) * m_depth, kUnmarked);
    m_heights.assign(std::size_t(m_width) * m_depth, 0);
    // Levels on the route are 8 units high and cut to whole numbers: height 15 is level 1, 16 is
    // level 2, and anything below 0 is level 0.
    auto level = [&](int x, int z) {
        const float h = grid.GetHeight(x, z);
        m_heights[std::size_t(z) * m_width + std::size_t(x)] =
            uint16_t(h > 0.0f ? std::trunc(h / 8.0f) : 0.0f);
    };
    for (int z = 0; z < m_depth; ++z)
        for (int x = 0; x < m_width; ++x) {
            CTrackObject* piece = grid.GetPiece(x, z);
            if (!piece) continue;
            const SCell o = CellOf(*piece);
            const int group = PaletteGroup(piece);
            if ((group == CPieceTables::kTrackGroup || group == CPieceTables::kSpecialGroup) && o.x == x &&
                o.z == z)
                MarkPiece(*piece, x, z, GetRoutePieceIndex(*piece));
            else
                level(x, z);
        }
}

// Packs index and offset into 16 bits: index in bits 0 to 6, bit 7 for a cell other than the
// origin, sign and size of the z offset in bits 8 and 9 to 11, of the x offset in bits 12 and 13
// to 15. Index 3, one cell to -x and two to +z, gives 0x3 + 0x80 + 0x400 + 0x1000 + 0x2000 =
// 0x3483.
void CRouteNodeMan::MarkPiece(CTrackObject& piece, int ox, int oz, int index) {
    for (const auto& [dx, dz] : piece.Footprint()) {
        const auto [rx, rz] = piece.RotateCellOffset(dx, dz);
        const int x = ox + rx, z = oz + rz;
        // Footprint cells beyond the grid are left out; the rest of the piece is still marked.
        if (x < 0 || z < 0 || x >= m_width || z >= m_depth) continue;
        uint16_t mark = uint16_t(index & 0x7F);
        if (x != ox || z != oz) mark |= 0x80;
        if (z < oz) mark |= 0x100;
        // Three bits hold at most 7; clamping keeps a larger offset from spilling into the next
        // field.
        mark |= uint16_t(std::min(std::abs(z - oz), 7) << 9);
        if (x < ox) mark |= 0x1000;
        mark |= uint16_t(std::min(std::abs(x - ox), 7) << 13);
        const std::size_t i = std::size_t(z) * m_width + std::size_t(x);
        m_marks[i] = mark;
        const float h = m_grid->GetHeight(x, z);
        m_heights[i] = uint16_t(h > 0.0f ? std::trunc(h / 8.0f) : 0.0f);
    }
}

// Finds the cell by rotating each footprint entry, because side flags are stored in footprint
// order. A cell the piece does not cover gives 0, the same as the first entry.
int CRouteNodeMan::GetFootprintCellIndex(const CTrackObject& piece, int x, int z) const {
    const SCell o = CellOf(piece);
    const auto& footprint = piece.Footprint();
    for (std::size_t i = 0; i < footprint.size(); ++i) {
        const auto [rx, rz] = piece.RotateCellOffset(footprint[i].first, footprint[i].second);
        if (o.x + rx == x && o.z + rz == z) return int(i);
    }
    return 0;
}

int CRouteNodeMan::CellEdgeMask(const CTrackObject& piece, int x, int z) const {
    const uint16_t m = Mark(x, z);
    if (m == kUnmarked) return 0;
    const int flags = GetPieceSideFlags(m & 0x7F, GetFootprintCellIndex(piece, x, z));
    return piece.RotateEdgeMask(flags);
}

// Moves x, z and d one cell on. False for an unmarked cell or a move off the grid, and then
// nothing changes. A marked cell without an open edge gives true without moving, so true alone
// does not prove progress.
bool CRouteNodeMan::NextCell(const CTrackObject* piece, int& x, int& z, int& d) const {
    if (!piece || !Marked(x, z) || d < 0 || d > 3) return false;
    int nd = d;
    // A crossing skips the edge lookup and keeps the direction, so two passes over it do not turn
    // into each other.
    if ((Mark(x, z) & 0x7F) != CRouteNodeMan::kRoutePieceCrossing) {
        // Straight ahead comes first, then the other edges in rising bit order. Travelling +x with
        // mask 6 takes edge 4 and stays on course; with mask 2 it turns to +z.
        static const int kOrder[4][4] = {{2, 1, 4, 8}, {4, 1, 2, 8}, {8, 1, 2, 4}, {1, 2, 4, 8}};
        const int mask = CellEdgeMask(*piece, x, z);
        int edge = 0;
        for (int e : kOrder[d])
            if (mask & e) {
                edge = e;
                break;
            }
        if (!edge) return true;
        nd = EdgeDirection(edge);
    }
    const int nx = x + kDx[nd], nz = z + kDz[nd];
    if (nx < 0 || nz < 0 || nx >= m_width || nz >= m_depth) return false;
    x = nx;
    z = nz;
    d = nd;
    return true;
}

// d is the direction of travel into the cell. A one-way piece driven against its rotation sets its
// own status and breaks the route here; crosswise is a plain false and the caller picks the
// status. Other pieces need an opening on the side the route comes from: travelling +z needs bit
// 8.
bool CRouteNodeMan::CanEnter(const CTrackObject* piece, int x, int z, int d) {
    if (!piece || !Marked(x, z)) return false;
    const int index = Mark(x, z) & 0x7F;
    if (index == kRoutePieceCrossing) return true;
    if (IsOneWayPiece(index)) {
        const int r = piece->GetRotation();
        if (r == d) return true;
        if (r == (d + 2) % 4) {
            SetTrackStatus(TRACK_STATUS_ONE_WAY_AGAINST, piece, false);
            m_broken = true;
        }
        return false;
    }
    return (CellEdgeMask(*piece, x, z) & EntryEdge(d)) != 0;
}

// Finds out why the route cannot go on from piece into the cell. A marked cell passes unless
// blocked by a special piece; an unmarked one fails, with raised ground named before a placed
// object. Those statuses point at the blocking cell, while flat empty ground points back at the
// piece the route left.
bool CRouteNodeMan::CheckNextCell(CTrackObject* piece, int d, int x, int z) {
    (void)d;
    if (x >= 0 && z >= 0 && x < m_width && z < m_depth) {
        CTrackObject* there = m_grid->GetPiece(x, z);
        int slot = -1;
        const int group = PaletteGroup(there, &slot);
        if (Marked(x, z)) {
            // Special slots above 6 map to indexes from 37 on, whose kPieces rows have no open
            // edges.
            if (group == CPieceTables::kSpecialGroup && slot > 6) {
                SetTrackStatus(TRACK_STATUS_SPECIAL_PIECE, there, false);
                return false;
            }
            return true;
        }
        // The cast makes heights between -1 and 1 count as flat.
        if (int(m_grid->GetHeight(x, z)) != 0) {
            SetTrackStatus(TRACK_STATUS_RAISED_GROUND, m_grid->GetGroundObject(x, z), false);
            return false;
        }
        if (group == CPieceTables::kSpecialGroup && slot > 6) {
            SetTrackStatus(TRACK_STATUS_SPECIAL_PIECE, there, false);
            return false;
        }
        if (group == CPieceTables::kObjectGroup) {
            SetTrackStatus(TRACK_STATUS_PLACED_OBJECT, there, false);
            return false;
        }
    }
    SetTrackStatus(TRACK_STATUS_NO_ROUTE_PIECE, piece, false);
    return false;
}

// False when the node table is full. The editor check keeps y as given; otherwise the terrain
// function supplies it if there is one. copy is for further nodes of the same piece, which take
// over turnA and turnB from the node before.
bool CRouteNodeMan::AddNodeAt(CVector position, bool copy) {
    if (m_nodeCount >= uint32_t(kMaxNodes)) return false;
    if (!m_editorCheck && m_terrain) position.y = m_terrain(position.x, position.z);
    CRouteNode& n = m_nodes[m_nodeCount];
    n = CRouteNode{};
    n.position = position;
    const uint16_t mark = Mark(CWorldGrid::WorldToCellX(position.x), CWorldGrid::WorldToCellZ(position.z));
    n.index = mark == kUnmarked ? -1 : mark & 0x7F;
    n.curve = GetPieceRouteKind(n.index) == kRouteCurve;
    if (m_nodeCount > 0) {
        const CRouteNode& prev = m_nodes[m_nodeCount - 1];
        // Provisional, since special pieces still move nodes afterwards; FinishNode measures
        // again.
        n.distance = uint16_t(int((position - prev.position).Length()));
        if (copy) {
            n.turnA = prev.turnA;
            n.turnB = prev.turnB;
        }
    }
    ++m_nodeCount;
    return true;
}

bool CRouteNodeMan::AddNode(int x, int z, bool copy) {
    return AddNodeAt(CVector(CWorldGrid::CellToWorldX(x), 0.0f, CWorldGrid::CellToWorldZ(z)), copy);
}

// Fits the nodes to pieces whose path leaves the plain cell positions: the entry node is shifted
// by the table row for the rotation, or a node is added at an offset from end A. A piece lacking
// either end is left as it is.
void CRouteNodeMan::AddSpecialNodes(CTrackObject& piece, int index, int entry) {
    // End A: the last footprint cell with a -x, +x or -z edge; end B: the last with a +z edge.
    const auto& footprint = piece.Footprint();
    int endA = -1, endB = -1;
    for (std::size_t i = 0; i < footprint.size() && i < 9; ++i) {
        const int flags = GetPieceSideFlags(index, int(i));
        if (flags & (1 | 4 | 8)) endA = int(i);
        if (flags & 2) endB = int(i);
    }
    if (endA < 0 || endB < 0) return;
    const int r = piece.GetRotation();
    // m_nodes is a fixed array, so this reference stays valid while extra appends nodes.
    CRouteNode& n = m_nodes[entry];
    auto move = [&](const int(*table)[2]) {
        if (r < 0 || r > 3) return;
        n.position.x += float(table[r][0]);
        n.position.z += float(table[r][1]);
    };
    // dx and dz are world units before rotation. They turn with the piece and are added to the
    // world position of end A's cell.
    auto extra = [&](int dx, int dz) {
        const SCell o = CellOf(piece);
        const auto [ex, ez] =
            piece.RotateCellOffset(footprint[std::size_t(endA)].first, footprint[std::size_t(endA)].second);
        const auto [ox, oz] = piece.RotateCellOffset(dx, dz);
        AddNodeAt(CVector(CWorldGrid::CellToWorldX(o.x + ex) + float(ox), 0.0f,
                          CWorldGrid::CellToWorldZ(o.z + ez) + float(oz)),
                  true);
    };
    // Rows go by rotation: a curve at rotation 1 moves its entry node by 4 in x and -4 in z.
    static const int kCurve[4][2] = {{4, 4}, {4, -4}, {-4, -4}, {-4, 4}};
    static const int kJump[4][2] = {{8, -8}, {-8, -8}, {-8, 8}, {8, 8}};
    static const int kOffset[4][2] = {{-8, 8}, {8, 8}, {8, -8}, {-8, -8}};
    switch (index) {
    case kRoutePieceCurve:
    case kRoutePieceTightCurve: move(kCurve); break;
    case kRoutePieceWideCurve:
    case kRoutePieceNarrowWideCurve: extra(-18, 14); break;
    case kRoutePieceJump:
        move(kJump);
        n.halfWidth = 0;
        break;
    case kRoutePieceJumpRamp: n.halfWidth = 0; break;
    case kRoutePieceChicane:
        move(kOffset);
        extra(-24, 16);
        break;
    case kRoutePieceBarrel: extra(0, 32); break;
    default: break;
    }
}

// Adds the nodes and the segment of one piece, and moves x, z and d from the entry cell to the
// cell and direction the route leaves by, ready for NextCell. False when a table is full; nodes
// added before that remain.
bool CRouteNodeMan::AddPieceNodes(CTrackObject& piece, int& x, int& z, int& d) {
    const int entry = int(m_nodeCount);
    if (!AddNode(x, z, false)) return false;
    const int r = piece.GetRotation();
    {
        CRouteNode& n = m_nodes[std::size_t(entry)];
        if (n.curve) {
            // Needs d as it was on entry, before the exit direction replaces it below.
            n.turnA = r == (d + 1) % 4;
            n.turnB = r == (d + 2) % 4;
        }
    }
    const int index = m_nodes[std::size_t(entry)].index;
    AddSpecialNodes(piece, index, entry);

    // The origin's offset from the entry cell, decoded from the entry cell's mark.
    const uint16_t mark = Mark(x, z);
    int toOriginX = (mark >> 13) & 7, toOriginZ = (mark >> 9) & 7;
    if (!(mark & 0x1000)) toOriginX = -toOriginX;
    if (!(mark & 0x100)) toOriginZ = -toOriginZ;
    const SCell o = CellOf(piece);
    const auto& footprint = piece.Footprint();
    bool added = false;
    int lastX = x, lastZ = z, lastMask = 0;
    for (std::size_t i = 0; i < footprint.size(); ++i) {
        const auto [rx, rz] = piece.RotateCellOffset(footprint[i].first, footprint[i].second);
        if (rx == toOriginX && rz == toOriginZ) continue;
        const int mask = piece.RotateEdgeMask(GetPieceSideFlags(index, int(i)));
        const int cx = o.x + rx, cz = o.z + rz;
        // Cells without an opening, such as the middle ones of {4, 0, 0, 2}, get no node, and the
        // entry cell already has one.
        if (mask == 0 || (cx == x && cz == z)) continue;
        if (!AddNode(cx, cz, true)) return false;
        added = true;
        lastX = cx;
        lastZ = cz;
        lastMask = mask;
    }
    auto firstEdge = [](int mask, int skip) {
        for (int e : {1, 2, 4, 8})
            if ((mask & e) && e != skip) return e;
        return 0;
    };
    // With more than one cell the route leaves from the last one added, so that cell's opening
    // sets the direction.
    if (added) {
        x = lastX;
        z = lastZ;
        if (const int e = firstEdge(lastMask, 0)) d = EdgeDirection(e);
    } else if (m_nodes[std::size_t(entry)].curve && footprint.size() == 1) {
        // A one-cell curve has both openings in one mask, so the entry edge is skipped: travelling
        // +z into mask 12 passes over 8, takes 4 and leaves along +x.
        if (const int e = firstEdge(CellEdgeMask(piece, x, z), EntryEdge(d))) d = EdgeDirection(e);
    }

    CRouteNode& last = m_nodes[m_nodeCount - 1];
    if (last.index == kRoutePieceChicane && r >= 0 && r <= 3) {
        static const int kMove[4][2] = {{-4, -4}, {-4, 4}, {4, 4}, {4, -4}};
        last.position.x += float(kMove[r][0]);
        last.position.z += float(kMove[r][1]);
    }
    // The width and height rules then see a straight. CanEnter reads the index from the cell mark,
    // so the one-way rule still holds.
    if (last.index == kRoutePieceOneWayStraight) last.index = kRoutePieceStraight;

    if (m_segmentCount >= kMaxSegments) return false;
    // Height and direction are taken where the route leaves the piece, since that is where the
    // next one joins.
    SRouteSegment& s = m_segments[std::size_t(m_segmentCount++)];
    s.index = last.index;
    s.rotation = r;
    s.height = HeightLevel(x, z);
    s.direction = d;
    s.piece = &piece;
    s.firstNode = entry;
    s.lastNode = int(m_nodeCount) - 1;
    return true;
}

// Needs both neighbours, so it runs once the walk is over. side stands at a right angle to the
// line between them, which evens out the bend at node i. Run it once per node: each call takes
// another 2 off the half width of a narrowing piece.
void CRouteNodeMan::FinishNode(int i, int prev, int next) {
    CRouteNode& n = m_nodes[std::size_t(i)];
    n.position.y = 0.0f;
    n.distance = uint16_t(int((n.position - m_nodes[std::size_t(prev)].position).Length()));
    CVector across = m_nodes[std::size_t(prev)].position - m_nodes[std::size_t(next)].position;
    CVector side;
    RotateAboutY(across, side, 1.5707964f);
    // Coinciding neighbours give no direction: the side keeps its old value.
    if (side.NormaliseIfNonZero()) {
        side.y = 0.0f;
        n.side = side;
    }
    // Stopping at 0 keeps a half width of 1 from wrapping to 255, and leaves the zeros set by
    // AddSpecialNodes alone.
    if (IsRoutePiece(n.index) && GetPieceRouteKind(n.index) != kRouteSpecial)
        n.halfWidth = uint8_t(std::max(0, n.halfWidth - 2));
}

bool CRouteNodeMan::RampsUp(const SRouteSegment& s) const {
    return GetPieceRouteKind(s.index) == kRouteRamp && IsPieceAligned(s.piece, kRouteRamp, s.direction);
}

// Checks whether a car coming from p over s can get onto n, in height levels. The first rule that
// matches decides, so their order matters. It also sets the half width of some pieces to 0,
// whether or not the heights pass. force lets a failure replace a status already set.
bool CRouteNodeMan::CheckSegment(int p, int n, int s, bool force) {
    SRouteSegment& P = m_segments[std::size_t(p)];
    SRouteSegment& N = m_segments[std::size_t(n)];
    SRouteSegment& S = m_segments[std::size_t(s)];
    const int hP = P.height, hS = S.height, hN = N.height;
    const int kS = GetPieceRouteKind(S.index), kN = GetPieceRouteKind(N.index);
    const bool pUp = RampsUp(P), sUp = RampsUp(S), nUp = RampsUp(N);
    // With this flag on the middle piece, n may be compared with p's level, as if the car passed
    // over s.
    const bool drop = GetDropFlag(S.index);
    auto fail = [&](int status, const SRouteSegment& at) {
        SetTrackStatus(status, at.piece, force);
        return false;
    };
    if (IsSmallCurve(S.index) && (IsRoutePiece(N.index) || IsRoutePiece(S.index))) {
        m_nodes[std::size_t(S.firstNode)].halfWidth = 0;
        m_nodes[std::size_t(S.lastNode)].halfWidth = 0;
    }
    if (S.index == kRoutePieceChicane)
        for (int i = S.firstNode; i <= S.lastNode; ++i) m_nodes[std::size_t(i)].halfWidth = 0;
    // A kind outside this range, such as the -1 of an unknown index, is reported as a height step.
    if (kN < kRouteStart || kN > kRouteSpecial) return fail(TRACK_STATUS_HEIGHT_STEP, N);
    // A jump must stand at least as high as the piece before, and one level higher after a
    // climbing ramp: a ramp at 2 needs the jump at 3. A jump ramp then reaches up to 3 levels
    // higher.
    if (S.index == kRoutePieceJumpRamp || S.index == kRoutePieceJump) {
        const int b = pUp ? 1 : 0;
        if (hS < hP + b) return fail(TRACK_STATUS_JUMP_TOO_LOW, S);
        if (S.index == kRoutePieceJumpRamp && hN <= hS + 3) return true;
    }
    if (hS >= hN && kN != kRouteRamp) return true;
    // A ramp that is not climbed has to be joined from above: s at 3 and the ramp at 2 passes.
    // Both at 2 fails unless s climbs, s is a step piece or the drop rule from p applies.
    if (kN == kRouteRamp && !nUp) {
        if (sUp && hN <= hS) return true;
        if (hS <= hN) {
            if (S.index == kRoutePieceStep && hN <= hS + 1) return true;
            if (pUp && hN <= hP && hS <= hP + 1 && drop) return true;
            return fail(TRACK_STATUS_RAMP_AGAINST, N);
        }
        return true;
    }
    // Landing across s: with p a climbing ramp at 1 and s at 0, n may be at 2. After a jump ramp
    // the gain may be 3 levels, and a landing lower than p passes too.
    if (pUp && hN <= hP + 1 && drop) return true;
    if (P.index == kRoutePieceJumpRamp && hN <= hP + 3 && drop) return true;
    if (hN < hP && drop) return true;
    // A climbing ramp one level above s can be reached only from another ramp or a step piece.
    if (nUp) {
        if (hS >= hN) return true;
        if (kS == kRouteRamp && hN <= hS + 1) return true;
        if (S.index == kRoutePieceStep && hN <= hS + 1) return true;
        return fail(TRACK_STATUS_HEIGHT_STEP, N);
    }
    if (hS >= hN) return true;
    // n is higher than s from here on. A step piece or a climbing ramp gains one level; nothing
    // else does.
    if (S.index == kRoutePieceStep && hN <= hS + 1) return true;
    if (sUp && hN <= hS + 1) return true;
    return fail(TRACK_STATUS_HEIGHT_STEP, N);
}

// The segments form a ring, so the joint between the last and the first is checked as well. The
// first failure ends the check and shortens the route.
bool CRouteNodeMan::CheckSegments() {
    const int count = m_segmentCount;
    for (int s = 0; s < count; ++s) {
        const int p = (s + count - 1) % count, n = (s + 1) % count;
        if (!CheckSegment(p, n, s, false)) {
            m_nodeCount = uint32_t(m_segments[std::size_t(n)].firstNode);
            m_segmentCount = n;
            return false;
        }
    }
    return true;
}

// Goes by m_segmentCount, so it has to run after a failed check has cut the list, or dropped
// pieces would be marked too.
void CRouteNodeMan::MarkRoutePieces() {
    for (int s = 0; s < m_segmentCount; ++s)
        if (m_segments[std::size_t(s)].piece) m_segments[std::size_t(s)].piece->SetRouteMark(true);
}

// Ignores height and drops the fraction: 3.5 apart in x gives 3.
int CRouteNodeMan::TruncDistanceXZ(const CVector& a, const CVector& b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return int(std::sqrt(dx * dx + dz * dz));
}

// Each leg is cut to whole units before it is added, as in GetDistanceAlongRoute, so the two
// agree. The leg back to node 0 counts only in a closed ring.
void CRouteNodeMan::ComputeRouteLength(bool closed) {
    m_routeLength = 0;
    if (m_nodeCount < 2) return;
    for (uint32_t i = 1; i < m_nodeCount; ++i)
        m_routeLength += TruncDistanceXZ(m_nodes[i].position, m_nodes[i - 1].position);
    if (closed) m_routeLength += TruncDistanceXZ(m_nodes[0].position, m_nodes[m_nodeCount - 1].position);
}

// Divides the legs between nodes off the curves by the number of straights, counted where a curve
// node is followed by another kind. The leg out of the curve is not in the sum: a ring of one
// curve and three plain nodes, 16 apart, gives 32 / 1 = 32.
void CRouteNodeMan::ComputeAverageStraight() {
    uint32_t sum = 0, count = 0;
    for (uint32_t i = 0; i < m_nodeCount; ++i) {
        const CRouteNode& a = m_nodes[i];
        const CRouteNode& b = m_nodes[(i + 1) % m_nodeCount];
        if (b.curve) continue;
        if (!a.curve)
            sum += b.distance;
        else
            ++count;
    }
    // A ring without a curve has no straights to average.
    m_averageStraight = count ? sum / count : 0;
}

// A track with a problem keeps the nodes up to the break while m_broken is set, so a node count
// above 0 does not mean a finished ring.
void CRouteNodeMan::BuildRoute(CWorldContent& world, const TerrainHeight& terrain) {
    m_broken = true;
    // The editor shows where the last check stopped: that mark goes before the next check.
    if (m_editorCheck && m_world == &world)
        if (CWorldObject* previous = GetStatusObject()) previous->SetHighlight(CWorldObject::kHighlightOff);
    // The highlight above needs the old world and problem cell, so these are replaced after it,
    // and Reset clears the cell only then.
    m_world = &world;
    m_grid = world.GetWorldGrid();
    m_terrain = terrain;
    m_gridSizeIndex = world.GetGridSizeIndex();
    Reset();
    if (!m_grid) {
        SetTrackStatus(TRACK_STATUS_NO_START_PIECE, nullptr, false);
        return;
    }
    MarkCells(*m_grid);

    // The scan takes the start piece in the lowest z row, then at the lowest x.
    int sx = -1, sz = -1;
    for (int z = 0; z < m_depth && sx < 0; ++z)
        for (int x = 0; x < m_width; ++x)
            if (Marked(x, z) && GetPieceRouteKind(Mark(x, z) & 0x7F) == kRouteStart) {
                sx = x;
                sz = z;
                break;
            }
    if (sx < 0) {
        SetTrackStatus(TRACK_STATUS_NO_START_PIECE, nullptr, false);
        return;
    }
    CTrackObject* start = m_grid->GetPiece(sx, sz);
    int d = start->GetRotation();
    m_broken = false;
    {
        // Works on copies because NextCell moves its arguments. With no way out ahead the walk is
        // skipped, but the start's own nodes are still added.
        int x = sx, z = sz, fd = d;
        if (!NextCell(start, x, z, fd)) {
            SetTrackStatus(TRACK_STATUS_NO_EXIT, start, false);
            m_broken = true;
            x = sx;
            z = sz;
            fd = d;
            AddPieceNodes(*start, x, z, fd);
        }
        x = sx;
        z = sz;
        // No way out behind sets the status but not m_broken, so the walk still runs as far as it
        // gets.
        int bd = (d + 2) % 4;
        if (!NextCell(start, x, z, bd)) SetTrackStatus(TRACK_STATUS_NO_EXIT, start, false);
    }

    // The walk ends where it began; a (cell, direction) it has been at before means it circles
    // without ever reaching the start again, and full tables mean it could only go on forever.
    std::vector<uint8_t> visited(std::size_t(m_width) * m_depth * 4, 0);
    bool closed = false;
    int x = sx, z = sz;
    CTrackObject* piece = start;
    while (!m_broken && !closed) {
        // One flag per cell and direction lets a crossing be passed twice on different headings.
        // The reference is taken before AddPieceNodes moves x, z and d, so it marks the state in
        // which the piece was entered.
        uint8_t& seen = visited[(std::size_t(z) * m_width + std::size_t(x)) * 4 + std::size_t(d & 3)];
        if (seen || !AddPieceNodes(*piece, x, z, d)) {
            SetTrackStatus(TRACK_STATUS_NO_EXIT, piece, false);
            m_broken = true;
            break;
        }
        seen = 1;
        if (!NextCell(piece, x, z, d)) {
            SetTrackStatus(TRACK_STATUS_NO_EXIT, piece, false);
            m_broken = true;
            break;
        }
        if (!CheckNextCell(piece, d, x, z)) {
            m_broken = true;
            break;
        }
        CTrackObject* next = m_grid->GetPiece(x, z);
        if (!Marked(x, z) || !next) {
            SetTrackStatus(TRACK_STATUS_NO_ROUTE_PIECE, piece, false);
            m_broken = true;
            break;
        }
        if (!CanEnter(next, x, z, d)) {
            const int group = PaletteGroup(next);
            SetTrackStatus(group == CPieceTables::kSpecialGroup  ? TRACK_STATUS_SPECIAL_PIECE
                           : group == CPieceTables::kObjectGroup ? TRACK_STATUS_PLACED_OBJECT
                                                                 : TRACK_STATUS_WRONG_SIDE,
                           next, false);
            m_broken = true;
            break;
        }
        // A start piece ends the walk before nodes are added for it. Arriving along or against its
        // rotation closes the ring.
        if (GetPieceRouteKind(Mark(x, z) & 0x7F) == kRouteStart) {
            if (IsPieceAligned(next, kRouteStart, d)) {
                closed = true;
            } else {
                SetTrackStatus(TRACK_STATUS_WRONG_SIDE, next, false);
                m_broken = true;
            }
            break;
        }
        piece = next;
    }

    if (closed) {
        const int n = int(m_nodeCount);
        for (int i = 0; i < n; ++i) FinishNode(i, (i + n - 1) % n, (i + 1) % n);
        if (!CheckSegments()) {
            m_broken = true;
            closed = false;
        }
        MarkRoutePieces();
    } else if (m_nodeCount > 2) {
        // The two ends of an open route lack a neighbour, so the first and last node and segment
        // are skipped.
        for (uint32_t i = 1; i + 1 < m_nodeCount; ++i) FinishNode(int(i), int(i) - 1, int(i) + 1);
        if (m_segmentCount > 2) {
            // force is set because a height problem found here lies earlier on the route than the
            // place where the walk stopped.
            for (int s = 1; s + 1 < m_segmentCount; ++s)
                if (!CheckSegment(s - 1, s + 1, s, true)) {
                    // Keeps s and drops what follows: with s = 4, segments 0 to 4 and their nodes
                    // remain.
                    m_nodeCount = uint32_t(m_segments[std::size_t(s + 1)].firstNode);
                    m_segmentCount = s + 1;
                    break;
                }
            MarkRoutePieces();
        }
    }
    // closed is false again after a failed segment check, so a cut ring is measured as an open
    // line.
    ComputeRouteLength(closed);
    if (!m_broken) ComputeAverageStraight();
}

// ---- queries --------------------------------------------------------------------------------

const SRouteSegment* CRouteNodeMan::GetSegment(int i, int* used) const {
    // Lets callers step past either end with i - 1 or i + 1. It is not a modulo: -3 gives the last
    // segment just as -1 does. Null only when there are no segments.
    if (m_segmentCount <= 0) return nullptr;
    if (i < 0) i = m_segmentCount - 1;
    if (i >= m_segmentCount) i = 0;
    if (used) *used = i;
    return &m_segments[std::size_t(i)];
}

const SRouteSegment* CRouteNodeMan::FindSegmentOfNode(int node, int* used) const {
    for (int i = 0; i < m_segmentCount; ++i) {
        const SRouteSegment& s = m_segments[std::size_t(i)];
        if (node >= s.firstNode && node <= s.lastNode) {
            if (used) *used = i;
            return &s;
        }
    }
    return nullptr;
}

// Steps between two nodes the shorter way round: with 10 nodes, 1 and 9 are min(8, 2) = 2 apart.
// Two valid indexes stay within half the count, so the top value is left to indexes outside the
// ring.
uint32_t CRouteNodeMan::NodeDistance(int a, int b) const {
    const int count = int(m_nodeCount);
    const int lo = std::min(a, b), hi = std::max(a, b);
    const int d = std::min(hi - lo, std::abs(lo + count - hi));
    return d > count / 2 ? 0xFFFFFFFFu : uint32_t(d);
}

// A valid hint limits the search to nodes at most 4 steps away, which keeps the result on the same
// stretch where two lie side by side. Distances are whole units and a tie goes to the later node.
// If skipSpecials rules out all candidates, the hint itself is returned.
bool CRouteNodeMan::FindNearestNode(const CVector& p, int& out, const int* hint, bool skipSpecials) const {
    const bool useHint = hint && *hint >= 0 && uint32_t(*hint) < m_nodeCount;
    int best = -1, bestD = 0;
    for (uint32_t i = 0; i < m_nodeCount; ++i) {
        const CRouteNode& n = m_nodes[i];
        if (skipSpecials && GetPieceRouteKind(n.index) == kRouteSpecial) continue;
        if (useHint && NodeDistance(*hint, int(i)) >= 5) continue;
        const int d = TruncDistanceXZ(n.position, p);
        if (best < 0 || d <= bestD) {
            best = int(i);
            bestD = d;
        }
    }
    if (best >= 0) {
        out = best;
        return true;
    }
    if (useHint) {
        out = *hint;
        return true;
    }
    return false;
}

// Looks at curve nodes only. With a valid hint the position is ignored and the fewest steps from
// the hint win, the earlier node on a tie; without one the flat distance decides and a tie goes to
// the later node.
bool CRouteNodeMan::FindNearestOnTrackNode(const CVector& p, int& out, const int* hint) const {
    const bool useHint = hint && *hint >= 0 && uint32_t(*hint) < m_nodeCount;
    int best = -1;
    uint32_t bestKey = 0;
    for (uint32_t i = 0; i < m_nodeCount; ++i) {
        if (GetPieceRouteKind(m_nodes[i].index) != kRouteCurve) continue;
        if (useHint) {
            const uint32_t key = NodeDistance(*hint, int(i));
            if (best < 0 || key < bestKey) {
                best = int(i);
                bestKey = key;
            }
        } else {
            const uint32_t d = uint32_t(TruncDistanceXZ(m_nodes[i].position, p));
            if (best < 0 || d <= bestKey) {
                best = int(i);
                bestKey = d;
            }
        }
    }
    if (best < 0) return false;
    out = best;
    return true;
}

// Gives the nearest node and its closer neighbour in driving order. The nodes are flattened for
// that choice but p is not, so p should come with y 0.
bool CRouteNodeMan::FindNearestPair(const CVector& p, CVector& first, CVector& second,
                                    const int* hint) const {
    int n = 0;
    if (!FindNearestNode(p, n, hint, false)) return false;
    const int count = int(m_nodeCount);
    const int next = (n + 1) % count, prev = (n + count - 1) % count;
    auto dist = [&](int i) {
        const CVector q = m_nodes[std::size_t(i)].position;
        return int((CVector(q.x, 0.0f, q.z) - p).Length());
    };
    if (dist(prev) < dist(next)) {
        first = m_nodes[std::size_t(prev)].position;
        second = m_nodes[std::size_t(n)].position;
    } else {
        first = m_nodes[std::size_t(n)].position;
        second = m_nodes[std::size_t(next)].position;
    }
    return true;
}

// Keeps the two nearest nodes off special pieces in slot and d, then turns them into two
// neighbouring nodes in driving order. False, with the outputs untouched, when fewer than two such
// nodes exist.
bool CRouteNodeMan::FindNodeForAI(const CVector& p, const CVector& target, CVector& first, CVector& second,
                                  const int* hint) const {
    (void)target;
    const bool useHint = hint && *hint >= 0 && uint32_t(*hint) < m_nodeCount;
    int slot[2] = {-1, -1};
    int d[2] = {0, 0};
    int filled = 0;
    for (uint32_t i = 0; i < m_nodeCount; ++i) {
        if (GetPieceRouteKind(m_nodes[i].index) == kRouteSpecial) continue;
        const int di = int((m_nodes[i].position - p).Length());
        if (filled < 2) {
            slot[filled] = int(i);
            d[filled] = di;
            ++filled;
            continue;
        }
        // With a hint, a node may replace a slot only if it is also fewer steps from the hint than
        // that slot's node.
        bool c1 = true, c2 = true;
        if (useHint) {
            const uint32_t r = NodeDistance(*hint, int(i));
            c1 = r < NodeDistance(*hint, slot[0]);
            c2 = r < NodeDistance(*hint, slot[1]);
        }
        // When both slots may be replaced, the one farther from p is the candidate, so the nearer
        // node is kept.
        if (c1 && c2) {
            if (d[1] < d[0]) {
                if (di < d[0]) {
                    slot[0] = int(i);
                    d[0] = di;
                }
            } else if (di < d[1]) {
                slot[1] = int(i);
                d[1] = di;
            }
        } else if (c1) {
            if (di < d[0]) {
                slot[0] = int(i);
                d[0] = di;
            }
        } else if (c2) {
            if (di < d[1]) {
                slot[1] = int(i);
                d[1] = di;
            }
        }
    }
    if (filled < 2) return false;
    const int count = int(m_nodeCount);
    int a = slot[0], b = slot[1];
    // Neighbours are put in rising order; the last node and node 0 are neighbours across the seam,
    // so there the last comes first.
    if (std::abs(a - b) < 2) {
        if (a > b) std::swap(a, b);
    } else if (std::min(a, b) == 0 && std::max(a, b) == count - 1) {
        a = count - 1;
        b = 0;
    } else {
        // Slots that are not neighbours form no leg. The nearer one is paired with its own closer
        // neighbour instead: slots 3 and 7 with 3 nearer give 2 and 3, or 3 and 4.
        const int k = d[1] < d[0] ? slot[1] : slot[0];
        const int prev = (k + count - 1) % count, next = (k + 1) % count;
        const int dp = int((m_nodes[std::size_t(prev)].position - p).Length());
        const int dn = int((m_nodes[std::size_t(next)].position - p).Length());
        if (dp < dn) {
            a = prev;
            b = k;
        } else {
            a = k;
            b = next;
        }
    }
    first = m_nodes[std::size_t(a)].position;
    second = m_nodes[std::size_t(b)].position;
    return true;
}

// A cell can hold several nodes, for example a crossing passed twice; the one fewest steps from
// reference wins. -1 when the cell has none.
int CRouteNodeMan::FindNodeInCell(const CVector& p, int reference) const {
    const int cx = CWorldGrid::WorldToCellX(p.x), cz = CWorldGrid::WorldToCellZ(p.z);
    int best = -1;
    uint32_t bestD = 0;
    for (uint32_t i = 0; i < m_nodeCount; ++i) {
        const CVector& q = m_nodes[i].position;
        if (CWorldGrid::WorldToCellX(q.x) != cx || CWorldGrid::WorldToCellZ(q.z) != cz) continue;
        const uint32_t d = NodeDistance(reference, int(i));
        if (best < 0 || d < bestD) {
            best = int(i);
            bestD = d;
        }
    }
    return best;
}

bool CRouteNodeMan::IsPositionOnRoute(const CVector& p) const { return FindNodeInCell(p, 0) >= 0; }

// Measured from node 0. An index past the end is held at the last node, and 0 or below gives 0.
int32_t CRouteNodeMan::GetDistanceAlongRoute(int i) const {
    if (m_nodeCount < 2 || i <= 0) return 0;
    const int last = std::min(i, int(m_nodeCount) - 1);
    int32_t sum = 0;
    for (int k = 1; k <= last; ++k)
        sum += TruncDistanceXZ(m_nodes[std::size_t(k)].position, m_nodes[std::size_t(k - 1)].position);
    return sum;
}

namespace {
// Signed sideways distance of p from the line through a and b, in the XZ plane: positive when
// the y of (p - a) x (b - a) is above 0.
int32_t SignedOffset(const CVector& point, const CVector& a3, const CVector& b3) {
    // Example in (x, z): a (0, 0), b (0, 16), p (3, 8) gives t = 128 / 256 = 0.5, foot (0, 8) and
    // distance 3. The cross value is 8 * 0 - 3 * 16 = -48, so the result is -3: driving +z, the +x
    // side is negative.
    const CVector p(point.x, 0.0f, point.z), a(a3.x, 0.0f, a3.z), b(b3.x, 0.0f, b3.z);
    const CVector ab = b - a;
    const float len2 = ab.x * ab.x + ab.z * ab.z;
    CVector foot = a;
    // If a and b coincide there is no line; the foot stays at a and the plain distance comes back
    // negated.
    if (len2 > 0.0f) {
        // t is not limited to 0 to 1, so the line runs on beyond both nodes.
        const float t = ((p.x - a.x) * ab.x + (p.z - a.z) * ab.z) / len2;
        foot = CVector(a.x + ab.x * t, 0.0f, a.z + ab.z * t);
    }
    const CVector off = p - foot;
    const int32_t d = int32_t(std::sqrt(off.x * off.x + off.z * off.z));
    const CVector ap = p - a;
    const float cross = ap.z * ab.x - ap.x * ab.z;
    return cross > 0.0f ? d : -d;
}
}  // namespace

int32_t CRouteNodeMan::GetLateralOffset(const CVector& p) const {
    CVector a, b;
    // An empty route has no line to measure from.
    if (!FindNearestPair(CVector(p.x, 0.0f, p.z), a, b, nullptr)) return 0;
    return SignedOffset(p, a, b);
}

// Like GetLateralOffset, but a hint can hold the search near a known node, and the neighbour is
// chosen with p's height included. 0 also stands for an empty route.
int32_t CRouteNodeMan::LocateCar(const CVector& p, const int* hint) const {
    int n = 0;
    if (!FindNearestNode(p, n, hint, false)) return 0;
    const int count = int(m_nodeCount);
    const int next = (n + 1) % count, prev = (n + count - 1) % count;
    const float dp = (m_nodes[std::size_t(prev)].position - p).Length();
    const float dn = (m_nodes[std::size_t(next)].position - p).Length();
    if (dp < dn)
        return SignedOffset(p, m_nodes[std::size_t(prev)].position, m_nodes[std::size_t(n)].position);
    return SignedOffset(p, m_nodes[std::size_t(n)].position, m_nodes[std::size_t(next)].position);
}

// Whether the height step from a to b can be driven, judged from these two alone: the step rules
// of CheckSegment without jumps or the drop flag. A ramp to be descended must lie lower than a,
// unless a climbs or is a step piece.
bool CRouteNodeMan::IsNodeReached(const SRouteSegment& a, const SRouteSegment& b) const {
    const int ka = GetPieceRouteKind(a.index), kb = GetPieceRouteKind(b.index);
    const int ha = a.height, hb = b.height;
    if (kb < kRouteStart || kb > kRouteSpecial) return false;
    if (ha >= hb && kb != kRouteRamp) return true;
    if (kb == kRouteRamp && !RampsUp(b)) {
        if (RampsUp(a) && hb <= ha) return true;
        if (ha <= hb) return a.index == kRoutePieceStep && hb <= ha + 1;
        return true;
    }
    if (RampsUp(b)) {
        if (ha >= hb) return true;
        return hb <= ha + 1 && (ka == kRouteRamp || a.index == kRoutePieceStep);
    }
    return (a.index == kRoutePieceStep && hb <= ha + 1) || (RampsUp(a) && hb <= ha + 1);
}

// Stricter than IsNodeReached, since no climb between the two levels is accepted. A climbing ramp
// may be level with a, while any other ramp has to be at least one level lower: a at 3 needs it at
// 2 or below.
bool CRouteNodeMan::IsAhead(const SRouteSegment& a, const SRouteSegment& b) const {
    const int kb = GetPieceRouteKind(b.index);
    const int ha = a.height, hb = b.height;
    if (ha >= hb && kb != kRouteRamp) return true;
    if (kb == kRouteRamp) return RampsUp(b) ? hb <= ha : hb <= ha - 1;
    return false;
}
