#pragma once
// The game's random generator: a linear congruential generator of the runtime-rand kind (state =
// state * 214013 + 2531011 modulo 2^32, value (state >> 16) & 0x7FFF, so 0..32767). The game
// draws every number from its one shared generator (GameRand): a race seeds it with a value it
// keeps, and the replay of the race seeds it again with that value, so every draw of the game
// must come from there. Tools and benchmarks that want the same kind of sequence of their own
// keep a CGameRandom.
#include <cstdint>

constexpr int kGameRandMax = 32767;

class CGameRandom {
public:
    // The runtime's rand starts as if seeded with 1.
    explicit CGameRandom(std::uint32_t seed = 1) : m_state(seed) {}
    // Next value, 0 to kGameRandMax.
    int Next() {
        m_state = m_state * 214013u + 2531011u;
        return static_cast<int>((m_state >> 16) & 0x7FFFu);
    }
    // Next value / kGameRandMax: 0 to 1, both included.
    float NextUnit() { return static_cast<float>(Next()) / static_cast<float>(kGameRandMax); }
    void Seed(std::uint32_t seed) { m_state = seed; }
    std::uint32_t State() const { return m_state; }

private:
    std::uint32_t m_state;
};

// The game's shared generator: next value, 0 to kGameRandMax.
int GameRand();
void GameSeed(std::uint32_t seed);
// A random integer from 0 to n, both included, from the shared generator; 0 for n of 0 or below
// (a range of one value needs no draw to divide by).
int GameRandInt(int n);
// The raw state, for tests and for saving a replay point.
std::uint32_t GameRandState();
