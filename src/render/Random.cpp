/*
 * Scales draws of the game's shared generator into ranges; RandomFloat and RandomInt both rest on
 * RandomUnit and use one draw a call.
 */
#include "render/Random.h"

#include "base/GameRandom.h"

float RandomUnit() { return static_cast<float>(GameRand()) / static_cast<float>(kGameRandMax); }

int RandomUnitInt() { return static_cast<int>(RandomUnit()); }

float RandomFloat(float min, float max) { return min + RandomUnit() * (max - min); }

int RandomInt(int min, int max) {
    // From 2 to 4, a unit of 0.75 gives 3.5, so 3.
    return static_cast<int>(RandomFloat(static_cast<float>(min), static_cast<float>(max)));
}

void RandomSeed() { GameSeed(12345); }
