// Where the tracks carry their jam-truck spawner (piece x245 of each theme, written with the
// other pieces in tracks.cpp).
#include "TrackShapes.h"

namespace mkcontent {

void PlaceJamTruckSpawner(trackfile::STrackLayout& t, int x0, int z0, int x1, int z1, int zs) {
    (void)z0, (void)x1;
    // The spawner covers two cells of the column (its origin and the cell after it) and its
    // depot lies outside the ring, turned half round so that the road runs up the column and the
    // truck comes out facing along the route. Two pieces after the start where the column is long
    // enough, so that the truck comes out behind the grid.
    const int z = zs + 2 + 1 <= z1 - 1 ? zs + 2 : zs + 1;
    if (z + 1 > z1 - 1 || x0 < 1) return;
    t.At(x0, z) = {-1.0f, CPieceTables::GetThemeBase(t.theme) + 245, 2, 0};
    t.At(x0, z + 1) = {};
}

}  // namespace mkcontent
