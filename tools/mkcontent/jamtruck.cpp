// Where the tracks carry their jam-truck spawner (piece x245 of each theme, written with the
// other pieces in tracks.cpp).
#include <algorithm>

#include "TrackShapes.h"

namespace mkcontent {

void PlaceJamTruckSpawner(trackfile::STrackLayout& t, int x0, int z0, int x1, int z1, int zs) {
    (void)z0, (void)x1;
    // Two pieces after the start where the column is long enough, so that the truck comes out
    // behind the grid; the straight before the corner otherwise.
    const int z = std::min(zs + 2, z1 - 1);
    if (z <= zs) return;
    t.At(x0, z) = {-1.0f, CPieceTables::GetThemeBase(t.theme) + 245, 0, 0};
}

}  // namespace mkcontent
