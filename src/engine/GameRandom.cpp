#include "engine/GameRandom.h"

namespace {
std::uint32_t g_state = 1;  // the runtime's rand starts as if seeded with 1
}

int GameRand() {
    g_state = g_state * 214013u + 2531011u;
    return static_cast<int>((g_state >> 16) & 0x7FFFu);
}

void GameSeed(std::uint32_t seed) {
    g_state = seed;
}

std::uint32_t GameRandState() {
    return g_state;
}
