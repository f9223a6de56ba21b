#pragma once
// What the cars and drivers read of the route (CRouteView), answered from the route manager. The
// race world installs one while a race runs.
#include "vehicle/RouteView.h"

class CRouteNodeMan;
struct SAISegment;

// The computer drivers' view of the route's segment (its piece, turns, nodes and whether a jump
// is taken the right way); false for an index outside the route.
bool GetAISegment(const CRouteNodeMan& route, int index, SAISegment& out);

class CRouteNodeView : public CRouteView {
public:
    explicit CRouteNodeView(const CRouteNodeMan& route) : m_route(route) {}

    int GetNodeCount() override;
    bool IsRouteBroken() override;
    bool GetNode(int index, SRouteNodeInfo& out) override;
    int FindNearestNode(const CVector& point, int* hint) override;
    int FindNearestCurveNode(const CVector& point, const int* hint) override;
    int LocateCar(const CVector& point, int node) override;
    int NodeDistance(int a, int b) override;
    bool IsNodeReached(int fromSegment, int toSegment) override;
    int FindNodeInCell(const CVector& point, int start) override;

private:
    const CRouteNodeMan& m_route;
};
