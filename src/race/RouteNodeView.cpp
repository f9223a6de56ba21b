/*
 * Answers the cars' and drivers' questions about the route by asking the route manager and copying
 * the result into their own structures. The view holds only a const reference, so the manager must
 * outlive it and the route is not changed through it. A node or segment lookup that fails comes
 * back as false or -1.
 */
#include "race/RouteNodeView.h"

#include <climits>

#include "race/AIDriver.h"
#include "world/RouteNodeMan.h"

bool GetAISegment(const CRouteNodeMan& route, int index, SAISegment& out) {
    // On a bad index out keeps its old content, so callers must test the result.
    const SRouteSegment* s = route.GetSegment(index);
    if (!s) return false;
    out.piece = s->index;
    out.routeKind = CRouteNodeMan::GetPieceRouteKind(s->index);
    out.direction = s->direction;
    out.rotation = s->rotation;
    out.firstNode = s->firstNode;
    out.lastNode = s->lastNode;
    out.aligned = CRouteNodeMan::IsPieceAligned(s->piece, 2, s->direction);
    return true;
}

int CRouteNodeView::GetNodeCount() { return int(m_route.GetNodeCount()); }

bool CRouteNodeView::IsRouteBroken() { return m_route.IsRouteBroken(); }

bool CRouteNodeView::GetNode(int index, SRouteNodeInfo& out) {
    if (index < 0 || uint32_t(index) >= m_route.GetNodeCount()) return false;
    const CRouteNode& n = m_route.GetNode(uint32_t(index));
    out = SRouteNodeInfo{};
    out.piece = n.index;
    out.routeKind = CRouteNodeMan::GetPieceRouteKind(n.index);
    out.routePiece = CRouteNodeMan::IsRoutePiece(n.index);
    // Stays -1 if the search names no segment for this node.
    int segment = -1;
    m_route.FindSegmentOfNode(index, &segment);
    out.segment = segment;
    out.centre = n.position;
    out.side = n.side;
    out.halfWidth = n.halfWidth;
    out.length = n.distance;
    // A curve turned one quarter past the travel direction bends towards the negative side of
    // its node; one turned against it towards the positive side.
    out.negativeSide = n.turnA;
    out.positiveSide = n.turnB;
    out.corner = n.curve;
    return true;
}

int CRouteNodeView::FindNearestNode(const CVector& point, int* hint) {
    int found = -1;
    if (!m_route.FindNearestNode(point, found, hint, false)) return -1;
    // A hit is stored back as the hint, so the caller's next search can start from it.
    if (hint) *hint = found;
    return found;
}

int CRouteNodeView::FindNearestCurveNode(const CVector& point, const int* hint) {
    int found = -1;
    return m_route.FindNearestOnTrackNode(point, found, hint) ? found : -1;
}

int CRouteNodeView::LocateCar(const CVector& point, int node) { return m_route.LocateCar(point, &node); }

int CRouteNodeView::NodeDistance(int a, int b) {
    // The distance is unsigned; a plain cast would turn 4294967295 into -1, shorter than any real
    // distance.
    const uint32_t d = m_route.NodeDistance(a, b);
    // More than half the ring apart stays larger than any real distance.
    return d > uint32_t(INT_MAX) ? INT_MAX : int(d);
}

bool CRouteNodeView::IsNodeReached(int fromSegment, int toSegment) {
    // An index outside the route counts as reached; the test also keeps a null segment from being
    // dereferenced below.
    if (fromSegment < 0 || toSegment < 0 || fromSegment >= m_route.GetSegmentCount() ||
        toSegment >= m_route.GetSegmentCount())
        return true;
    return m_route.IsNodeReached(*m_route.GetSegment(fromSegment), *m_route.GetSegment(toSegment));
}

int CRouteNodeView::FindNodeInCell(const CVector& point, int start) {
    return m_route.FindNodeInCell(point, start);
}
