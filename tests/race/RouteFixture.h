#pragma once
// A rectangular ring on the grid: the start piece low on the left column, straights up the
// left, along the top, down the right and along the bottom, a curve in every corner. Its route
// has 2 (right - 1) + 2 (top - 1) nodes.
#include "world/Placement.h"
#include "world/RouteNodeMan.h"

#include "../world/WorldFixture.h"

struct RingTrack : WorldTest {
    CRouteNodeMan route;
    RingTrack(int right, int top, int gridSizeIndex) : WorldTest(gridSizeIndex) {
        auto lay = [&](int id, int x, int z, int rotation) {
            PlaceLoadedPiece(*world, id, x, z, rotation, 0.0f);
        };
        lay(15203, 1, 1, 0);
        lay(15203, 1, top, 1);
        lay(15203, right, top, 2);
        lay(15203, right, 1, 3);
        for (int z = 2; z < top; ++z) {
            lay(z == 2 ? 15205 : 15201, 1, z, 0);
            lay(15201, right, z, 0);
        }
        for (int x = 2; x < right; ++x) {
            lay(15201, x, top, 1);
            lay(15201, x, 1, 1);
        }
        route.StartManager();
        route.BuildRoute(*world);
    }
};
