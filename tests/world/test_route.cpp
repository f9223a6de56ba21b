// The route laid over the track pieces of the grid: the statuses of the walk, the nodes and
// lengths of a closed ring, the height checks, and the queries drivers and results make of it.
#include "world/RouteNodeMan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "world/Placement.h"
#include "world/TrackObject.h"
#include "world/WorldGrid.h"

#include "WorldFixture.h"

namespace {

struct SPiece {
    int x, z, id, rotation;
    float height = -1.0f;
};

// The reference ring of eight one-cell pieces on an 8 x 8 jungle grid.
std::vector<SPiece> Ring() {
    return {{1, 2, 15205, 0}, {1, 3, 15203, 1}, {2, 3, 15201, 1}, {3, 3, 15203, 2},
            {3, 2, 15201, 0}, {3, 1, 15203, 3}, {2, 1, 15201, 1}, {1, 1, 15203, 0}};
}

std::vector<SPiece> With(std::vector<SPiece> track, const SPiece& p) {
    for (SPiece& q : track)
        if (q.x == p.x && q.z == p.z) {
            q = p;
            return track;
        }
    track.push_back(p);
    return track;
}

std::vector<SPiece> Without(std::vector<SPiece> track, int x, int z) {
    std::erase_if(track, [&](const SPiece& p) { return p.x == x && p.z == z; });
    return track;
}

struct RouteTest : WorldTest {
    CRouteNodeMan route;
    explicit RouteTest(int gridSizeIndex = 0) : WorldTest(gridSizeIndex) {
        // The pieces the route needs beyond the fixture's: ramp, jump piece, crossing.
        services.kinds[15212] = 0;
        services.kinds[15221] = 0;
        route.StartManager();
    }
    void Lay(const std::vector<SPiece>& track) {
        for (const SPiece& p : track) {
            ASSERT_NE(PlaceLoadedPiece(*world, p.id, p.x, p.z, p.rotation, 0.0f), nullptr)
                << p.x << "," << p.z;
            if (p.height >= 0.0f) Grid().GetCell(p.x, p.z).height = p.height;
        }
    }
};

TEST(RouteBuilding, TheRingClosesWithItsNodesAndLengths) {
    RouteTest t;
    t.Lay(Ring());
    t.route.BuildRoute(*t.world, [](float, float) { return 3.0f; });
    EXPECT_EQ(t.route.GetBuildStatus(), TRACK_STATUS_GOOD);
    EXPECT_FALSE(t.route.IsRouteBroken());
    ASSERT_EQ(t.route.GetNodeCount(), 8u);
    EXPECT_EQ(t.route.GetSegmentCount(), 8);
    EXPECT_EQ(t.route.GetTotalLength(), 224);
    EXPECT_EQ(t.route.GetDistanceAlongRoute(7), 196);
    EXPECT_EQ(t.route.GetAverageStraight(), 0u);
    const CRouteNode& n0 = t.route.GetNode(0);
    EXPECT_EQ(n0.position.x, -68.0f);
    EXPECT_EQ(n0.position.z, -36.0f);
    EXPECT_EQ(n0.position.y, 0.0f) << "finished nodes lie at height 0";
    EXPECT_EQ(n0.index, 0);
    // The curve after the start turns one quarter past the travel direction and is narrowed.
    const CRouteNode& n1 = t.route.GetNode(1);
    EXPECT_TRUE(n1.curve);
    EXPECT_TRUE(n1.turnA);
    EXPECT_EQ(n1.position.x, -64.0f);
    EXPECT_EQ(n1.position.z, -8.0f);
    EXPECT_EQ(n1.distance, 28);
    EXPECT_NEAR(n0.side.Length(), 1.0f, 1e-5f);
    // Every piece of a closed route carries the route mark.
    for (int s = 0; s < 8; ++s) EXPECT_TRUE(t.route.GetSegment(s)->piece->GetRouteMark()) << s;
    int index = -1;
    EXPECT_TRUE(t.route.GetCellRouteInfo(1, 3, index));
    EXPECT_EQ(index, 3);
    EXPECT_FALSE(t.route.GetCellRouteInfo(5, 5, index));
}

struct SStatusCase {
    const char* name;
    std::vector<SPiece> track;
    int status;
    int problemX, problemZ;  // -1: none
    bool broken;
};

TEST(RouteBuilding, TheFirstProblemOfTheWalkIsTheStatus) {
    const SStatusCase cases[] = {
        {"empty grid", {}, TRACK_STATUS_NO_START_PIECE, -1, -1, true},
        {"start facing off the grid", {{1, 7, 15205, 0}}, TRACK_STATUS_NO_EXIT, 1, 7, true},
        {"empty cell ahead of the start", {{1, 2, 15205, 0}}, TRACK_STATUS_NO_ROUTE_PIECE, 1, 2, true},
        {"a gap in the ring", Without(Ring(), 3, 2), TRACK_STATUS_NO_ROUTE_PIECE, 3, 3, true},
        {"a straight across the route", With(Ring(), {2, 3, 15201, 0}), TRACK_STATUS_WRONG_SIDE, 2, 3, true},
        {"a one-way piece against the route", With(Ring(), {2, 3, 15221, 3}), TRACK_STATUS_ONE_WAY_AGAINST, 2,
         3, true},
        {"a one-way piece across the route", With(Ring(), {2, 3, 15221, 0}), TRACK_STATUS_WRONG_SIDE, 2, 3,
         true},
        {"a step up without a ramp", With(Ring(), {2, 3, 15201, 1, 8.0f}), TRACK_STATUS_HEIGHT_STEP, 2, 3,
         true},
        {"the ring reversed closes too", With(Ring(), {1, 2, 15205, 2}), TRACK_STATUS_GOOD, -1, -1, false},
    };
    for (const SStatusCase& c : cases) {
        SCOPED_TRACE(c.name);
        RouteTest t;
        t.Lay(c.track);
        t.route.BuildRoute(*t.world);
        EXPECT_EQ(t.route.GetBuildStatus(), c.status);
        EXPECT_EQ(t.route.IsRouteBroken(), c.broken);
        EXPECT_EQ(int(t.route.GetProblemCell().x), c.problemX);
        EXPECT_EQ(int(t.route.GetProblemCell().z), c.problemZ);
        if (c.problemX >= 0) { EXPECT_NE(t.route.GetStatusObject(), nullptr); }
    }
}

TEST(RouteBuilding, OpenRoutesKeepWhatWasLaid) {
    RouteTest t;
    t.Lay({{1, 7, 15205, 0}});
    t.route.BuildRoute(*t.world);
    EXPECT_EQ(t.route.GetNodeCount(), 1u) << "the start piece's node exists";
    EXPECT_EQ(t.route.GetTotalLength(), 0);

    RouteTest gap;
    gap.Lay(Without(Ring(), 3, 2));
    gap.route.BuildRoute(*gap.world);
    EXPECT_EQ(gap.route.GetNodeCount(), 4u);
    EXPECT_EQ(gap.route.GetTotalLength(), 3 * 28) << "an open route has no closing leg";
}

TEST(RouteBuilding, HeightsNeedAFittingRamp) {
    // Everything from the ramp's exit on lies one level (8 units) up; the start stays low.
    std::vector<SPiece> up = Ring();
    for (SPiece& p : up)
        if (p.x == 3 || (p.x == 2 && p.z == 1) || (p.x == 1 && p.z == 1)) p.height = 8.0f;
    RouteTest ramp;
    ramp.Lay(With(up, {2, 3, 15212, 1}));
    ramp.route.BuildRoute(*ramp.world);
    EXPECT_EQ(ramp.route.GetBuildStatus(), TRACK_STATUS_GOOD);
    EXPECT_FALSE(ramp.route.IsRouteBroken());

    RouteTest step;
    step.Lay(up);
    step.route.BuildRoute(*step.world);
    EXPECT_EQ(step.route.GetBuildStatus(), TRACK_STATUS_HEIGHT_STEP);
    EXPECT_EQ(int(step.route.GetProblemCell().x), 3) << "the higher piece";
    EXPECT_EQ(int(step.route.GetProblemCell().z), 3);
    EXPECT_TRUE(step.route.IsRouteBroken());

    RouteTest backwards;
    backwards.Lay(With(up, {2, 3, 15212, 3}));
    backwards.route.BuildRoute(*backwards.world);
    EXPECT_EQ(backwards.route.GetBuildStatus(), TRACK_STATUS_RAMP_AGAINST)
        << "a ramp facing against the route";
}

TEST(RouteBuilding, TheGoodStatusTextFollowsAFailingBuild) {
    RouteTest t;
    t.route.BuildRoute(*t.world);
    EXPECT_EQ(t.route.GetStatusHelpTextId(), 57033);
    t.Lay(Ring());
    t.route.BuildRoute(*t.world);
    EXPECT_EQ(t.route.GetStatusHelpTextId(), 57213);
    t.route.BuildRoute(*t.world);
    EXPECT_EQ(t.route.GetStatusHelpTextId(), -1) << "the second good build in a row says nothing";
}

// Random tracks of every piece the route knows, many of them crossings and pieces whose
// edges lead back into themselves: every build ends, inside its tables.
TEST(RouteBuilding, NoTrackWalksForeverOrPastItsTables) {
    const int ids[] = {15205, 15201, 15202, 15203, 15204, 15225, 15225, 15225, 15221, 15212, 15217, 15207};
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 214013u + 2531011u;
        return int((seed >> 16) & 0x7FFF);
    };
    for (int round = 0; round < 60; ++round) {
        RouteTest t(1);
        t.services.kinds[15225] = 0;
        t.services.footprints[15207] = "(0,0)(0,1)(0,2)";
        for (int i = 0; i < 200; ++i) {
            const int id = ids[std::size_t(next()) % std::size(ids)];
            PlaceLoadedPiece(*t.world, id, next() % 16, next() % 16, next() % 4, 0.0f);
        }
        t.route.BuildRoute(*t.world);
        EXPECT_LE(t.route.GetNodeCount(), uint32_t(CRouteNodeMan::kMaxNodes));
        EXPECT_LE(t.route.GetSegmentCount(), CRouteNodeMan::kMaxSegments);
        EXPECT_GE(t.route.GetBuildStatus(), TRACK_STATUS_GOOD);
    }
}

// A figure of six through a crossing whose footprint holds a second cell without edges: a route
// that enters that cell leaves through the crossing's first cell by its first edge (-x), so two
// ways in share one way out. The stem runs from the start up into the crossing; the loop leaves
// it westwards, turns at (1, 2) and (1, 3) and comes back into the crossing's upper cell, round
// and round without ever reaching the start. The walk ends where it meets a (cell, direction)
// again, with status 4 at that piece, long before its tables are full.
TEST(RouteBuilding, AFigureOfSixEndsWhereItCirclesBack) {
    RouteTest t;
    t.services.kinds[15225] = 0;
    t.services.footprints[15225] = "(0,0)(0,1)";
    t.Lay({{2, 1, 15205, 0}, {2, 2, 15225, 0}, {1, 2, 15203, 0}, {1, 3, 15203, 1}});
    t.route.BuildRoute(*t.world);
    EXPECT_EQ(t.route.GetBuildStatus(), TRACK_STATUS_NO_EXIT);
    EXPECT_TRUE(t.route.IsRouteBroken());
    EXPECT_EQ(int(t.route.GetProblemCell().x), 1) << "the curve met again";
    EXPECT_EQ(int(t.route.GetProblemCell().z), 2);
    // Once round: the start, the crossing entered from below, the crossing again from its upper
    // cell (two nodes), the two curves, the crossing from its upper cell once more.
    EXPECT_EQ(t.route.GetNodeCount(), 8u);
    EXPECT_EQ(t.route.GetSegmentCount(), 6);
}

// ---- queries on the ring --------------------------------------------------------------------

struct RingRoute : RouteTest {
    RingRoute() {
        Lay(Ring());
        route.BuildRoute(*world);
    }
};

TEST(RouteQueries, NodeDistanceGoesTheShortWayRound) {
    // The 8-node ring: half of it (4) is the farthest two nodes can be.
    RingRoute t;
    struct {
        int a, b;
        uint32_t want;
    } cases[] = {{0, 1, 1}, {1, 7, 2}, {0, 4, 4}, {3, 3, 0}, {7, 0, 1}};
    for (auto c : cases) EXPECT_EQ(t.route.NodeDistance(c.a, c.b), c.want) << c.a << "," << c.b;
}

TEST(RouteQueries, NearestNodesAndPairs) {
    RingRoute t;
    const CVector n0 = t.route.GetNode(0).position, n1 = t.route.GetNode(1).position;
    const CVector n7 = t.route.GetNode(7).position;
    int i = -1;
    ASSERT_TRUE(t.route.FindNearestNode(n0 + CVector(1, 50, 0), i, nullptr, false));
    EXPECT_EQ(i, 0) << "heights do not count";
    // Two nodes at the same distance: the later one.
    ASSERT_TRUE(t.route.FindNearestNode((n0 + n1) * 0.5f, i, nullptr, false));
    EXPECT_EQ(i, 1);

    CVector a, b;
    ASSERT_TRUE(t.route.FindNearestPair(n0 + (n1 - n0) * 0.25f, a, b, nullptr));
    EXPECT_EQ(a, n0);
    EXPECT_EQ(b, n1);
    ASSERT_TRUE(t.route.FindNearestPair(n0 + (n7 - n0) * 0.25f, a, b, nullptr));
    EXPECT_EQ(a, n7) << "the node before node 0 is the last one";
    EXPECT_EQ(b, n0);

    EXPECT_EQ(t.route.FindNodeInCell(n1, 0), 1);
    EXPECT_TRUE(t.route.IsPositionOnRoute(n1));
    EXPECT_FALSE(t.route.IsPositionOnRoute(CVector(100, 0, 100)));
}

// The ring's nodes: 0 start (-68, -36), 1 curve (-64, -8), 2 (-36, -4), 3 curve (-8, -8),
// 4 (-4, -36), 5 curve (-8, -64), 6 (-36, -68), 7 curve (-64, -64).
TEST(RouteQueries, TheNearestCurveNodeByDistanceOrByTheHint) {
    RingRoute t;
    auto node = [&](int n) { return t.route.GetNode(uint32_t(n)).position; };
    // (position, hint or -1, the curve node found): without a hint the nearest by distance, the
    // later of two as near; with one the nearest along the route from it, the earlier of two as
    // near, however far the position is.
    struct {
        CVector at;
        int hint, found;
    } cases[] = {{node(0), -1, 7}, {node(0), 0, 1}, {node(4), -1, 5}, {node(4), 4, 3}, {node(5), 0, 1}};
    for (const auto& c : cases) {
        int found = -1;
        const int hint = c.hint;
        ASSERT_TRUE(t.route.FindNearestOnTrackNode(c.at, found, c.hint < 0 ? nullptr : &hint));
        EXPECT_EQ(found, c.found) << c.at.x << "," << c.at.z << " hint " << c.hint;
    }
}

TEST(RouteQueries, TheSteeringPairOfAComputerDriver) {
    RingRoute t;
    auto node = [&](int n) { return t.route.GetNode(uint32_t(n)).position; };
    // (position, hint or -1, the pair's nodes in order).
    struct {
        const char* name;
        CVector at;
        int hint, first, second;
    } cases[] = {
        {"between 0 and 1", node(0) + (node(1) - node(0)) * 0.25f, -1, 0, 1},
        {"between 7 and 0: the last node first", node(0) + (node(7) - node(0)) * 0.25f, -1, 7, 0},
        {"at 4: its nearest neighbours, 3 and 4", node(4), -1, 3, 4},
        {"at 4, held near 0 by the hint", node(4), 0, 0, 1},
        // The hint leaves nodes 0 and 6 in the slots, too far apart to be a pair: the nearer (6)
        // goes with its nearer neighbour (5).
        {"at 4, hint 7", node(4), 7, 5, 6},
    };
    for (const auto& c : cases) {
        CVector a, b;
        const int hint = c.hint;
        ASSERT_TRUE(t.route.FindNodeForAI(c.at, c.at, a, b, c.hint < 0 ? nullptr : &hint)) << c.name;
        EXPECT_EQ(a, node(c.first)) << c.name;
        EXPECT_EQ(b, node(c.second)) << c.name;
    }
}

TEST(RouteQueries, LateralOffsetIsSignedAcrossTheLine) {
    RingRoute t;
    const CVector n0 = t.route.GetNode(0).position, n1 = t.route.GetNode(1).position;
    const CVector mid = n0 + (n1 - n0) * 0.3f;
    EXPECT_EQ(t.route.GetLateralOffset(mid), 0);
    const int left = t.route.GetLateralOffset(mid + CVector(-5, 0, 0));
    const int right = t.route.GetLateralOffset(mid + CVector(5, 0, 0));
    EXPECT_GT(std::abs(left), 3);
    EXPECT_EQ(left, -right);
    const int hint = 0;
    EXPECT_EQ(t.route.LocateCar(mid + CVector(5, 0, 0), &hint), right);
}

TEST(RouteQueries, SegmentsWrapAndAnEmptyRouteAnswersSafely) {
    RingRoute t;
    int used = -1;
    EXPECT_EQ(t.route.GetSegment(-1, &used), t.route.GetSegment(7));
    EXPECT_EQ(used, 7);
    EXPECT_EQ(t.route.GetSegment(8, &used), t.route.GetSegment(0));
    EXPECT_EQ(used, 0);
    EXPECT_EQ(t.route.FindSegmentOfNode(3), t.route.GetSegment(3));

    RouteTest empty;
    empty.route.BuildRoute(*empty.world);
    int i = -1;
    CVector a, b;
    EXPECT_FALSE(empty.route.FindNearestNode(CVector(), i, nullptr, false));
    EXPECT_FALSE(empty.route.FindNodeForAI(CVector(), CVector(), a, b, nullptr));
    EXPECT_FALSE(empty.route.FindNearestPair(CVector(), a, b, nullptr));
    EXPECT_EQ(empty.route.FindNodeInCell(CVector(), 0), -1);
    EXPECT_FALSE(empty.route.IsPositionOnRoute(CVector()));
    EXPECT_EQ(empty.route.GetDistanceAlongRoute(5), 0);
    EXPECT_EQ(empty.route.GetLateralOffset(CVector(3, 0, 3)), 0);
    EXPECT_EQ(empty.route.LocateCar(CVector(3, 0, 3), nullptr), 0);
    EXPECT_EQ(empty.route.GetSegment(0), nullptr);
    const int badHint = -1;
    EXPECT_EQ(empty.route.LocateCar(CVector(3, 0, 3), &badHint), 0);
}

TEST(RouteQueries, HeightRulesBetweenSegments) {
    auto seg = [](int index, int height) {
        SRouteSegment s;
        s.index = index;
        s.height = uint16_t(height);
        return s;
    };
    CRouteNodeMan route;
    struct {
        SRouteSegment a, b;
        bool reached, ahead;
    } cases[] = {
        {seg(1, 1), seg(1, 1), true, true},     // level
        {seg(1, 2), seg(1, 1), true, true},     // down
        {seg(1, 1), seg(1, 2), false, false},   // up without a ramp
        {seg(13, 1), seg(1, 2), true, false},   // a drop piece takes one level
        {seg(1, 1), seg(10, 2), false, false},  // up a ramp needs a ramp or a drop piece before it
        {seg(1, 2), seg(10, 1), true, true},    // down onto a ramp
        {seg(10, 1), seg(1, 2), true, false},   // off the top of a ramp
    };
    for (auto& c : cases) {
        EXPECT_EQ(route.IsNodeReached(c.a, c.b), c.reached)
            << c.a.index << "/" << c.a.height << " -> " << c.b.index << "/" << c.b.height;
        EXPECT_EQ(route.IsAhead(c.a, c.b), c.ahead);
    }
}

}  // namespace

namespace {

// The jam-truck spawner (15245, route piece 35) covers two cells of road and its depot beside
// them: a ring with it in its left column, turned half round as the game tracks have it, closes,
// runs through both of its road cells, and marks the spawner for its truck.
TEST(RouteBuilding, TheJamTruckSpawnerCarriesTheRouteThroughItsTwoRoadCells) {
    RouteTest t;
    t.services.kinds[15245] = 0;
    t.services.footprints[15245] = "(1,0)(0,0)(1,-1)(0,-1)";
    t.Lay({{1, 1, 15203, 0},
           {1, 2, 15205, 0},
           {1, 3, 15245, 2},
           {1, 5, 15203, 1},
           {2, 5, 15201, 1},
           {3, 5, 15203, 2},
           {3, 4, 15201, 0},
           {3, 3, 15201, 0},
           {3, 2, 15201, 0},
           {3, 1, 15203, 3},
           {2, 1, 15201, 1}});
    t.route.BuildRoute(*t.world, [](float, float) { return 3.0f; });
    EXPECT_EQ(t.route.GetBuildStatus(), TRACK_STATUS_GOOD);
    EXPECT_FALSE(t.route.IsRouteBroken());
    CTrackObject* spawner = t.Grid().GetPiece(1, 4);
    ASSERT_NE(spawner, nullptr);
    EXPECT_EQ(spawner->GetAssetId(), 15245);
    EXPECT_EQ(t.Grid().GetPiece(0, 3), spawner) << "its depot";
    EXPECT_TRUE(spawner->GetRouteMark());
    // A node in each of its road cells, one after the other.
    int inSpawner = 0;
    for (uint32_t i = 0; i < t.route.GetNodeCount(); ++i) {
        const CRouteNode& n = t.route.GetNode(i);
        if (CWorldGrid::WorldToCellX(n.position.x) == 1 && CWorldGrid::WorldToCellZ(n.position.z) >= 3 &&
            CWorldGrid::WorldToCellZ(n.position.z) <= 4)
            ++inSpawner;
    }
    EXPECT_EQ(inSpawner, 2);
}

}  // namespace
