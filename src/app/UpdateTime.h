#pragma once
// The length of an update, and the game's rules that count in updates.
//
// Every update is given its length in milliseconds (the performance monitor's mean of the last
// frames). The rules that act once an update (a speed below which a point stops, a fixed turn or
// sink of a stunt piece, a hit's push, how long a contact has lasted) were tuned at updates of
// kReferenceUpdateMs. Scaled by PerReferenceUpdate they act the same per second at any update
// length, and exactly as tuned at that one.
#include <cstdint>

inline constexpr uint32_t kReferenceUpdateMs = 33;

// The share of a reference update that dtMs is: 1 at kReferenceUpdateMs exactly.
constexpr float PerReferenceUpdate(uint32_t dtMs) { return float(dtMs) / float(kReferenceUpdateMs); }
