/*
 * Routes the free functions to one file-local generator, so all callers share one sequence.
 */
#include "base/GameRandom.h"

namespace {
CGameRandom g_random;
}

int GameRand() { return g_random.Next(); }

void GameSeed(std::uint32_t seed) { g_random.Seed(seed); }

std::uint32_t GameRandState() { return g_random.State(); }

int GameRandInt(int n) {
    if (n <= 0) return 0;
    return GameRand() % (n + 1);
}
