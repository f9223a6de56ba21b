#pragma once
// The route: the ordered ring of nodes along which computer drivers steer, cars are put back on
// the track and race progress is measured. BuildRoute walks the track pieces of the grid from the
// start piece through their connected edges, lays nodes in every piece, checks the heights
// between neighbouring pieces and records the first problem it meets as the track status with
// the grid cell of the offending piece. The race start and the track editor build it; drivers,
// cars, the results and the cameras query the finished route, which no query changes.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "app/ManagerInterface.h"
#include "app/TrackStatus.h"
#include "render/Vector.h"
#include "world/TrackObject.h"

class CWorldContent;
class CWorldGrid;
class CWorldObject;

struct CRouteNode {
    int32_t index = -1;  // route piece index of the node's cell
    CVector side;        // unit vector across the route
    uint8_t halfWidth = 8;
    uint16_t distance = 0;  // from the previous node, truncated
    bool turnA = false;     // curve turned one quarter past the travel direction
    bool turnB = false;     // curve turned against the travel direction
    CVector position;
    bool curve = false;
};

struct SRouteSegment {
    int32_t index = -1;  // route piece index of the piece's last node
    int32_t rotation = -1;
    uint16_t height = 0;  // height level of the exit cell
    int32_t direction = -1;
    CTrackObject* piece = nullptr;
    int32_t firstNode = 0;
    int32_t lastNode = 0;
};

class CRouteNodeMan : public CManagerInterface {
public:
    static constexpr int kMaxNodes = 512;
    static constexpr int kMaxSegments = 512;
    static constexpr int kRoutePieces = 45;
    // Terrain height at (x, z) for the nodes while they are laid; none leaves them at 0.
    using TerrainHeight = std::function<float(float x, float z)>;

    CRouteNodeMan();
    int StartManager() override;
    int StopManager() override;

    void Reset();
    void BuildRoute(CWorldContent& world, const TerrainHeight& terrain = {});

    int GetBuildStatus() const { return m_status; }
    int GetPreviousRouteStatus() const { return m_previousStatus; }
    bool IsRouteBroken() const { return m_broken; }
    // Stored only while no problem is recorded yet (TRACK_STATUS_GOOD), or with force.
    void SetTrackStatus(int status, const CWorldObject* object, bool force);
    CVector GetProblemCell() const { return m_problemCell; }
    CWorldObject* GetStatusObject() const;
    int GetStatusHelpTextId() const;
    bool GetCellRouteInfo(int x, int z, int& index) const;
    // The editor's own builds: nodes get no terrain heights.
    void SetEditorCheck(bool on) { m_editorCheck = on; }

    // The route kinds of the piece table (-1: not a route piece).
    enum ERouteKind : int {
        kRouteStart = 0,
        kRouteCurve = 1,
        kRouteRamp = 2,  // driven up along its rotation only
        kRoutePlain = 3,
        kRouteUnused = 4,   // no piece has it; the alignment rule names it with those that turn both ways
        kRouteSpecial = 5,  // stunt pieces
        kRouteAnyWay = 6,   // fits any way
    };
    // Route piece indices (the palette slot: group 0 slot i is i, group 1 slot i is 30 + i) that
    // the route, the editor and the drivers treat apart.
    enum ERoutePiece : int {
        kRoutePieceStraight = 1,
        kRoutePieceLoop = 2,  // takes cars round in its entry sphere
        // The corners: the small ones, and the big ones of a 2 by 2 footprint.
        kRoutePieceCurve = 3,
        kRoutePieceWideCurve = 4,
        kRoutePieceTightCurve = 8,
        kRoutePieceNarrowWideCurve = 9,
        kRoutePieceRamp = 10,
        kRoutePieceRaised = CTrackObject::kRaisedPieceSlot,  // any piece with a placement height
        kRoutePieceOneWayStraight = 12,
        kRoutePieceStep = 13,  // up or down one level
        kRoutePieceJump = 14,
        kRoutePieceCrusher = 15,
        kRoutePieceBumpyStraight = 16,
        kRoutePieceMudPit = 17,
        kRoutePieceJumpRamp = 18,
        kRoutePieceChicane = 19,   // its nodes swing out and back
        kRoutePieceCrossing = 20,  // passes straight through either way
        // Special straights a computer driver passes on one side: the gate on the side its
        // rotation faces, the banners on the other.
        kRoutePieceGate = 22,
        kRoutePieceBanners = 23,
        kRoutePieceBarrel = 25,
    };
    // The corners by size: a curve or a tight one in one cell, a wide one over 2 by 2.
    static bool IsSmallCurve(int index) {
        return index == kRoutePieceCurve || index == kRoutePieceTightCurve;
    }
    static bool IsBigCurve(int index) {
        return index == kRoutePieceWideCurve || index == kRoutePieceNarrowWideCurve;
    }
    // The route piece tables.
    static int GetPieceRouteKind(int index);
    static bool IsRoutePiece(int index);  // the narrowing flag
    static bool IsOneWayPiece(int index);
    static bool GetDropFlag(int index);
    static int GetPieceSideFlags(int index, int footprintCell);
    // The route piece index of a piece: its palette slot in group 0, 30 + slot in group 1.
    static int GetRoutePieceIndex(const CTrackObject& piece);
    static bool IsPieceAligned(const CTrackObject* piece, int kind, int direction);

    // Queries on the finished route.
    const CRouteNode& GetNode(uint32_t i) const { return m_nodes[i]; }
    uint32_t GetNodeCount() const { return m_nodeCount; }
    int GetSegmentCount() const { return m_segmentCount; }
    int32_t GetTotalLength() const { return m_routeLength; }
    uint32_t GetAverageStraight() const { return m_averageStraight; }
    // Below 0 the last segment, at or past the count the first; null on a route without one.
    const SRouteSegment* GetSegment(int i, int* used = nullptr) const;
    const SRouteSegment* FindSegmentOfNode(int node, int* used = nullptr) const;

    bool FindNearestNode(const CVector& p, int& out, const int* hint, bool skipSpecials) const;
    bool FindNearestOnTrackNode(const CVector& p, int& out, const int* hint) const;
    bool FindNearestPair(const CVector& p, CVector& first, CVector& second, const int* hint) const;
    bool FindNodeForAI(const CVector& p, const CVector& target, CVector& first, CVector& second,
                       const int* hint) const;
    int FindNodeInCell(const CVector& p, int reference) const;
    bool IsPositionOnRoute(const CVector& p) const;

    // Nodes apart the short way round; more than half the ring gives all bits set.
    uint32_t NodeDistance(int a, int b) const;
    int32_t GetDistanceAlongRoute(int i) const;
    int32_t GetLateralOffset(const CVector& p) const;
    // The same for a car, near the node its driver remembers (null: none).
    int32_t LocateCar(const CVector& p, const int* hint) const;
    bool IsNodeReached(const SRouteSegment& a, const SRouteSegment& b) const;
    bool IsAhead(const SRouteSegment& a, const SRouteSegment& b) const;

private:
    struct SCell {
        int x = 0;
        int z = 0;
    };
    void MarkCells(CWorldGrid& grid);
    void MarkPiece(CTrackObject& piece, int ox, int oz, int index);
    bool Marked(int x, int z) const;
    uint16_t Mark(int x, int z) const;
    uint16_t HeightLevel(int x, int z) const;
    SCell CellOf(const CTrackObject& piece) const;
    int CellEdgeMask(const CTrackObject& piece, int x, int z) const;
    int GetFootprintCellIndex(const CTrackObject& piece, int x, int z) const;
    bool NextCell(const CTrackObject* piece, int& x, int& z, int& d) const;
    bool CanEnter(const CTrackObject* piece, int x, int z, int d);
    bool CheckNextCell(CTrackObject* piece, int d, int x, int z);
    bool AddPieceNodes(CTrackObject& piece, int& x, int& z, int& d);
    void AddSpecialNodes(CTrackObject& piece, int index, int entry);
    bool AddNode(int x, int z, bool copy);
    bool AddNodeAt(CVector position, bool copy);
    void FinishNode(int i, int prev, int next);
    bool CheckSegments();
    bool CheckSegment(int p, int n, int s, bool force);
    bool RampsUp(const SRouteSegment& s) const;
    void ComputeRouteLength(bool closed);
    void ComputeAverageStraight();
    void MarkRoutePieces();
    static int TruncDistanceXZ(const CVector& a, const CVector& b);

    std::array<CRouteNode, kMaxNodes> m_nodes;
    std::array<SRouteSegment, kMaxSegments> m_segments;
    int32_t m_segmentCount = 0;
    uint32_t m_nodeCount = 0;
    bool m_broken = true;
    uint16_t m_depth = 0;
    uint16_t m_width = 0;
    std::vector<uint16_t> m_marks;
    std::vector<uint16_t> m_heights;
    uint32_t m_averageStraight = 0;
    int32_t m_status = TRACK_STATUS_NONE;
    int32_t m_previousStatus = TRACK_STATUS_NONE;
    CVector m_problemCell{-1.0f, -1.0f, -1.0f};
    int32_t m_routeLength = 0;
    bool m_editorCheck = false;

    // Of the build in progress, or of the last one.
    CWorldContent* m_world = nullptr;
    CWorldGrid* m_grid = nullptr;
    TerrainHeight m_terrain;
    int m_gridSizeIndex = 0;
};
