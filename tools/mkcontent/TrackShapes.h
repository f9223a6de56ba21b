#pragma once
// Track shapes the families that write tracks share.
#include "assets/PieceTables.h"
#include "world/TrackFile.h"

namespace mkcontent {

// A rectangular circuit from (x0, z0) to (x1, z1), run anticlockwise seen from above: up the
// x0 column (+z), along the z1 row (+x), down the x1 column and back along the z0 row. The start
// piece sits in the x0 column at row zs.
inline void Ring(trackfile::STrackLayout& t, int x0, int z0, int x1, int z1, int zs) {
    const int base = CPieceTables::GetThemeBase(t.theme);
    auto put = [&](int x, int z, int piece, int rotation) { t.At(x, z) = {-1.0f, piece, rotation, 0}; };
    for (int z = z0 + 1; z < z1; ++z) {
        put(x0, z, base + 201, 0);
        put(x1, z, base + 201, 0);
    }
    for (int x = x0 + 1; x < x1; ++x) {
        put(x, z0, base + 201, 1);
        put(x, z1, base + 201, 1);
    }
    put(x0, z0, base + 203, 0);
    put(x0, z1, base + 203, 1);
    put(x1, z1, base + 203, 2);
    put(x1, z0, base + 203, 3);
    put(x0, zs, CPieceTables::GetStartPieceId(t.theme), 0);
}

// A jam-truck spawner (a straight of its own look) in the ring's x0 column, between the start
// piece (row zs) and the top corner (row z1): somewhere on the route.
void PlaceJamTruckSpawner(trackfile::STrackLayout& t, int x0, int z0, int x1, int z1, int zs);
// Pickup spawners along a ring's z0 row, between its corners (pickups.cpp).
void PlaceSpawners(trackfile::STrackLayout& t, int x0, int z0, int x1, int z1, int zs);
// The stunt pieces (stunts.cpp) on the second half of a ring's far row (z1) and its right column
// (x1), in driving order, as many as fit; the booster straights stay. The side-force piece's drop pit lies inside the
// ring beside the road, the water piece outside it beside the right column where there is room.
void PlaceStuntPieces(trackfile::STrackLayout& t, int x0, int z0, int x1, int z1, int zs);

}  // namespace mkcontent
