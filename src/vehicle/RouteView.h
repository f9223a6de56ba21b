#pragma once
// What a car and its driver read of the race's route: the nodes (centre, sideways direction,
// half-width, length, corner flags, the piece and segment they lie on) and the few queries the
// drivers and the respawn make. The route itself is built in the world layer; the race world
// installs a view over it while a race runs. Without one there is no route: no node is found,
// a lateral offset is 0, and a respawn keeps the car where it is.
#include <cstdint>

#include "base/HostSlot.h"
#include "render/Vector.h"

struct SRouteNodeInfo {
    int piece = -1;           // index of the track piece the node lies on
    int routeKind = -1;       // route kind of that piece
    bool routePiece = false;  // the piece is flagged as a route piece (IsRoutePiece)
    int segment = -1;         // the route segment that holds the node
    CVector centre;
    CVector side;  // sideways unit direction
    uint8_t halfWidth = 0;
    uint16_t length = 0;
    bool negativeSide = false;  // on a corner: the inside lies on the negative side
    bool positiveSide = false;  // on a corner: the inside lies on the positive side
    bool corner = false;
};

class CRouteView {
public:
    virtual ~CRouteView() = default;
    virtual int GetNodeCount() { return 0; }
    // An open route (one that does not come round to its start) is broken.
    virtual bool IsRouteBroken() { return true; }
    // False, leaving out untouched, for an index outside 0..count-1.
    virtual bool GetNode(int index, SRouteNodeInfo& out) {
        (void)index;
        (void)out;
        return false;
    }
    // The node nearest to the point, seeded and updated through the hint; -1 when none.
    virtual int FindNearestNode(const CVector& point, int* hint) {
        (void)point;
        (void)hint;
        return -1;
    }
    // The curve node nearest to the point (the nearest in route distance from the hint when one
    // is given); -1 when the route has no curve.
    virtual int FindNearestCurveNode(const CVector& point, const int* hint) {
        (void)point;
        (void)hint;
        return -1;
    }
    // The signed sideways distance of the point from the route line at the node.
    virtual int LocateCar(const CVector& point, int node) {
        (void)point;
        (void)node;
        return 0;
    }
    // Nodes between a and b along the route.
    virtual int NodeDistance(int a, int b) {
        (void)a;
        (void)b;
        return 0;
    }
    // Whether a car may pass from segment a straight into segment b.
    virtual bool IsNodeReached(int fromSegment, int toSegment) {
        (void)fromSegment;
        (void)toSegment;
        return true;
    }
    // A node from start on that lies in the grid cell of the point; -1 when none.
    virtual int FindNodeInCell(const CVector& point, int start) {
        (void)point;
        (void)start;
        return -1;
    }
};

inline CRouteView& RouteView() { return HostSlotOf<CRouteView>().Get(); }
// The caller keeps ownership; null removes it.
inline void SetRouteView(CRouteView* view) { HostSlotOf<CRouteView>().Set(view); }
