/*
 * Answers terrain heights from the host's topography; without one, fails and leaves height
 * untouched.
 */
#include "world/RaceHost.h"

#include "world/Terrain.h"

bool CRaceHost::GetTerrainHeightAt(float x, float z, float& height) {
    const CWorldTopography* topography = GetTopography();
    if (!topography) return false;
    height = topography->GetHeightAt(x, z, nullptr, nullptr);
    return true;
}
