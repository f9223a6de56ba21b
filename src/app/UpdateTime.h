#pragma once
// The length of an update, and the game's rules that count in updates.
//
// Every update is given its length in milliseconds (the performance monitor's mean of the last
// frames). The rules that act once an update (a speed below which a point stops, a fixed turn or
// sink of a stunt piece, a hit's push, how long a contact has lasted) were tuned at updates of
// kReferenceUpdateMs. Scaled by PerReferenceUpdate they act the same per second at any update
// length, and exactly as tuned at that one.
#include <cmath>
#include <cstdint>

inline constexpr uint32_t kReferenceUpdateMs = 33;

// The share of a reference update that dtMs is: 1 at kReferenceUpdateMs exactly.
constexpr float PerReferenceUpdate(uint32_t dtMs) { return float(dtMs) / float(kReferenceUpdateMs); }

// A factor a rule applies once a reference update (the share of a speed a hit leaves, say), as
// it applies over an update of dtMs: raised to the update's share, so that as much is kept in the
// same time at any update length, and the factor itself, bit for bit, at kReferenceUpdateMs.
inline float PerReferenceUpdateFactor(float factor, uint32_t dtMs) {
    return dtMs == kReferenceUpdateMs ? factor : std::pow(factor, PerReferenceUpdate(dtMs));
}

// For the rules that cannot be scaled because they act whole (a puff of smoke started, a pair of
// skid marks laid, an emitter's burst): the reference updates that begin in the time that passes.
// Each such rule acts once for each of them, so as often per second at any update length, once
// an update at the reference length, and never in an update of no time. The first begins at once.
class CReferenceUpdates {
public:
    // How long from now until the next one begins; those after it follow kReferenceUpdateMs apart.
    constexpr uint32_t UntilNext() const { return m_untilNextMs; }
    // How many reference updates begin within the next dtMs.
    constexpr uint32_t Advance(uint32_t dtMs) {
        if (m_untilNextMs >= dtMs) {
            m_untilNextMs -= dtMs;
            return 0;
        }
        const uint32_t n = (dtMs - m_untilNextMs - 1) / kReferenceUpdateMs + 1;
        m_untilNextMs = m_untilNextMs + n * kReferenceUpdateMs - dtMs;
        return n;
    }

private:
    uint32_t m_untilNextMs = 0;
};
