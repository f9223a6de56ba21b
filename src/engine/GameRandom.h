#pragma once
// The one random generator of the whole game: a linear congruential generator of the
// runtime-rand kind (state = state * 214013 + 2531011 modulo 2^32, value (state >> 16) & 0x7FFF,
// so 0..32767). A race seeds it with a value it keeps, and the replay of the race seeds it
// again with that value, so every draw must come from here and nowhere else.
#include <cstdint>

constexpr int kGameRandMax = 32767;

// Next value, 0 to kGameRandMax.
int GameRand();
void GameSeed(std::uint32_t seed);
// The raw state, for tests and for saving a replay point.
std::uint32_t GameRandState();
