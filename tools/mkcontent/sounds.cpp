// The sounds family: every sound asset the game plays, as 16-bit mono RIFF WAVE at 22050 Hz.
// Effects are synthesised here (oscillators, noise, envelopes, with a fixed seed per id); the
// spoken lines (help, race announcements, taunts) are spoken at build time by espeak-ng and
// wrapped into the same plain WAVE form (a 16-byte "fmt " chunk, then "data", every chunk even).
// Without espeak-ng a spoken line becomes a short two-tone chime, so the set is still complete.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ControlHelp.h"
#include "Family.h"
#include "PieceEditor.h"
#include "media/TauntMonitor.h"
#include "platform/fs.h"

namespace mkcontent {
namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

// A deterministic generator per sound, so each id always sounds the same.
struct Noise {
    std::uint32_t state;
    explicit Noise(std::uint32_t seed) : state(seed * 2654435761u + 1) {}
    double Next()  // -1..1
    {
        state = state * 1664525u + 1013904223u;
        return ((state >> 8) & 0xFFFF) / 32767.5 - 1.0;
    }
};

using Signal = std::vector<double>;

Signal Silence(double seconds) { return Signal(static_cast<std::size_t>(seconds * kRate), 0.0); }

// A sine glide from f0 to f1 Hz with an attack/decay envelope.
Signal Tone(double seconds, double f0, double f1, double attack, double decay, double harmonics = 0) {
    Signal s = Silence(seconds);
    double phase = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / kRate;
        const double f = f0 + (f1 - f0) * t / seconds;
        phase += 2 * kPi * f / kRate;
        double env = std::min(1.0, t / std::max(attack, 1e-4));
        env *= std::exp(-t * decay);
        s[i] =
            env * (std::sin(phase) + harmonics * std::sin(2 * phase) + harmonics * 0.5 * std::sin(3 * phase));
    }
    return s;
}

// Noise through a one-pole low-pass (cutoff 0..1), with a decay.
Signal Hiss(double seconds, std::uint32_t seed, double cutoff, double decay, double attack = 0.005) {
    Signal s = Silence(seconds);
    Noise n(seed);
    double y = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / kRate;
        y += cutoff * (n.Next() - y);
        s[i] = y * std::min(1.0, t / attack) * std::exp(-t * decay);
    }
    return s;
}

// An engine: a buzzing saw-like tone whose ends meet, so it loops without a click.
Signal Engine(double hz, std::uint32_t seed) {
    const int cycles = 4 * static_cast<int>(std::lround(hz / 4));  // whole modulation periods too
    const std::size_t n = static_cast<std::size_t>(std::lround(cycles * kRate / hz));
    Signal s(n);
    Noise noise(seed);
    double y = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double p = double(i) * cycles / double(n);  // whole cycles over the loop
        const double frac = p - std::floor(p);
        y += 0.05 * (noise.Next() - y);
        s[i] = 0.55 * (2 * frac - 1) * (0.6 + 0.4 * std::sin(2 * kPi * p / 4)) +
               0.3 * std::sin(2 * kPi * p * 0.5) + 0.6 * y;
    }
    return s;
}

// A horn: two reeds a musical interval apart (ratio 1: one), each a sine driven into a soft square,
// with a little vibrato; a sharp start and a short fade, so that a tap toots and a press honks.
Signal Horn(double hz, double ratio, double seconds) {
    Signal s = Silence(seconds);
    double a = 0, b = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / kRate;
        const double wobble = 1.0 + 0.004 * std::sin(2 * kPi * 6.0 * t);
        a += 2 * kPi * hz * wobble / kRate;
        b += 2 * kPi * hz * ratio * wobble / kRate;
        const double env = std::min(1.0, t / 0.012) * std::min(1.0, (seconds - t) / 0.05);
        const double reeds =
            std::tanh(2.5 * std::sin(a)) + (ratio != 1.0 ? std::tanh(2.5 * std::sin(b)) : 0.0);
        s[i] = env * reeds;
    }
    return s;
}

// The cars' horns by car (51100 + car, 0 to 12) and the jam truck's (51113): pitch, interval and
// length, each car its own voice: toots, two-tone honks, a squeak, the truck's deep blast.
struct HornVoice {
    double hz, ratio, seconds;
};
const HornVoice kHorns[] = {{420, 1.25, 0.40}, {350, 1.20, 0.45}, {520, 1.26, 0.35}, {300, 1.33, 0.50},
                            {460, 1.00, 0.40}, {380, 1.19, 0.45}, {560, 1.25, 0.30}, {330, 1.26, 0.55},
                            {600, 1.50, 0.30}, {400, 1.26, 0.40}, {480, 1.20, 0.40}, {360, 1.33, 0.45},
                            {440, 1.25, 0.40}, {150, 1.26, 0.80}};
constexpr int kFirstHorn = 51100, kTruckHorn = 51113;

void Mix(Signal& into, const Signal& s, double at, double gain = 1.0) {
    const std::size_t start = static_cast<std::size_t>(at * kRate);
    if (into.size() < start + s.size()) into.resize(start + s.size(), 0.0);
    for (std::size_t i = 0; i < s.size(); ++i) into[start + i] += s[i] * gain;
}

void Put16(std::vector<std::uint8_t>& b, unsigned v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

std::vector<std::uint8_t> WaveBytes(const std::vector<std::int16_t>& pcm) {
    std::vector<std::uint8_t> b = {'R', 'I', 'F', 'F'};
    Put32(b, static_cast<std::uint32_t>(36 + pcm.size() * 2));
    for (char c : std::string("WAVEfmt ")) b.push_back(static_cast<std::uint8_t>(c));
    Put32(b, 16);
    Put16(b, 1);  // PCM
    Put16(b, 1);  // mono
    Put32(b, kRate);
    Put32(b, kRate * 2);
    Put16(b, 2);
    Put16(b, 16);
    for (char c : std::string("data")) b.push_back(static_cast<std::uint8_t>(c));
    Put32(b, static_cast<std::uint32_t>(pcm.size() * 2));
    for (std::int16_t v : pcm) Put16(b, static_cast<std::uint16_t>(v));
    return b;
}

// Multiplied by `gain` (1: full scale at 1.0), kept within full scale.
std::vector<std::uint8_t> EncodeScaled(const Signal& s, double gain) {
    std::vector<std::int16_t> pcm(s.size());
    for (std::size_t i = 0; i < s.size(); ++i)
        pcm[i] = static_cast<std::int16_t>(std::lround(std::clamp(s[i] * gain, -1.0, 1.0) * 32000.0));
    return WaveBytes(pcm);
}

// Scaled to the given peak (0..1 of full scale).
std::vector<std::uint8_t> Encode(const Signal& s, double peak) {
    double max = 1e-9;
    for (double v : s) max = std::max(max, std::abs(v));
    return EncodeScaled(s, peak / max);
}

// Scaled to the given loudness (its RMS, 0..1 of full scale): the samples of an ambience play one
// after another, and each scaled to a peak of its own would jump in level where one gives way to
// the next.
std::vector<std::uint8_t> EncodeLoudness(const Signal& s, double rms) {
    double sum = 1e-18;
    for (double v : s) sum += v * v;
    return EncodeScaled(s, rms / std::sqrt(sum / double(std::max<std::size_t>(s.size(), 1))));
}

enum class Kind {
    Click,
    Slide,
    Beep,
    Go,
    Fanfare,
    Engine,
    Skid,
    Crash,
    Impact,
    Pickup,
    Splash,
    Whoosh,
    Cannon,
    Jungle,
    Ice,
    Desert,
    City,
    Place,
    Erase,
    Horn,
    Chime,
    Hum,
    Whirr,
    Creak,
    Lapping,
    Bubbling,
    SkidLoop,
    Land,
    LandHard,
    PutBack,
    Zap,
    Squelch,
    Boing,
    Boost,
    Fall,
    Burst,
    Popper,
    Sinking,
    Final,
    PadBreeze,
    PadTwinkle
};

// A loop of the given length whose end runs on into its start: the sound is made a little longer
// and its tail is faded into its head (at equal power, the loops are mostly noise), so that the
// piece's sound repeats without a click or a gap.
Signal Looped(const Signal& s, double seconds) {
    const std::size_t n = std::min(s.size(), static_cast<std::size_t>(seconds * kRate));
    const std::size_t fade = s.size() - n;
    Signal out(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
    for (std::size_t i = 0; i < fade && i < n; ++i) {
        const double head = double(i) / double(fade);
        out[i] = s[i] * std::sqrt(head) + s[n + i] * std::sqrt(1 - head);
    }
    return out;
}
constexpr double kLoopFade = 0.25;

// A raised cosine: 0 up to x = 0, 1 from x = 1.
double Rise(double x) { return 0.5 - 0.5 * std::cos(kPi * std::clamp(x, 0.0, 1.0)); }

// Begins and ends in silence: the first `in` seconds rise from it and the last `out` seconds fall
// to it, each on a raised cosine squared (smooth at both of its ends, and already near silence
// well before the last sample), so that a sound stops cleanly however loud it still is.
Signal FadedEnds(Signal s, double in, double out) {
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n; ++i) {
        double g = 1.0;
        if (in > 0) g *= Rise(double(i) / kRate / in);
        if (out > 0) g *= Rise(double(n - i) / kRate / out);
        s[i] *= g * g;
    }
    return s;
}

// An ambience's ends: it rises from silence in 15 ms, sinks back to it in 40 ms and then stays
// silent for 30 ms. The sound library starts the next sample of the editor's ambience when by
// its clock this one is over, which may be a buffer (some 25 ms) before the sample's last
// samples have played; what the next one cuts off is then silence.
Signal AmbienceEnds(Signal s) {
    s = FadedEnds(std::move(s), 0.015, 0.04);
    s.resize(s.size() + static_cast<std::size_t>(0.03 * kRate), 0.0);
    return s;
}

// How strongly wind or leaves move through an ambience: a swell every `every` seconds or so, each
// to a strength of its own, and a lull between two swells (to about `least`), the sound's two
// ends among the lulls. A bed that moves all through a sample hides the moment where one sample
// gives way to the next, which a steady one would show; its short fades at either end
// (AmbienceEnds) and the sound library's few milliseconds between two samples fall in a lull.
Signal Swells(double seconds, std::uint32_t seed, double every, double least) {
    Noise n(seed + 101);
    const int steps = 2 * std::max(1, static_cast<int>(std::lround(seconds / every / 2)));
    std::vector<double> knots(static_cast<std::size_t>(steps) + 1);
    for (std::size_t k = 0; k < knots.size(); ++k)
        knots[k] = k % 2 ? 0.8 + 0.1 * (n.Next() + 1) : least * (0.85 + 0.15 * n.Next());
    const double step = seconds / steps;
    Signal s = Silence(seconds);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double at = double(i) / kRate / step;
        const std::size_t k = std::min(static_cast<std::size_t>(at), knots.size() - 2);
        s[i] = knots[k] + (knots[k + 1] - knots[k]) * Rise(at - double(k));
    }
    return s;
}

// A signal shaped by swells: the two multiplied, sample by sample.
Signal Shaped(Signal s, const Signal& swells) {
    for (std::size_t i = 0; i < s.size() && i < swells.size(); ++i) s[i] *= swells[i];
    return s;
}

Signal Make(Kind kind, int id) {
    const std::uint32_t seed = static_cast<std::uint32_t>(id);
    const double v = (id % 7) / 7.0;  // a little variety between sounds of one kind
    switch (kind) {
    case Kind::Click: {
        Signal s = Tone(0.06, 1800 + 300 * v, 900, 0.001, 60, 0.3);
        Mix(s, Hiss(0.02, seed, 0.6, 200), 0, 0.4);
        return s;
    }
    case Kind::Slide: return Hiss(0.45, seed, 0.15, 6, 0.2);
    case Kind::Beep: return Tone(0.35, 660, 660, 0.005, 4, 0.2);
    case Kind::Go: return Tone(0.6, 1320, 1320, 0.005, 3, 0.2);
    case Kind::Fanfare: {
        Signal s;
        const double notes[] = {523, 659, 784, 1047};
        for (int i = 0; i < 4; ++i) Mix(s, Tone(0.35, notes[i], notes[i], 0.01, 5, 0.4), 0.12 * i);
        return s;
    }
    case Kind::Engine: return Engine(45 + 30 * v, seed);
    case Kind::Skid: {
        Signal s = Hiss(0.8, seed, 0.5, 1.5, 0.05);
        Mix(s, Tone(0.8, 900 + 200 * v, 700, 0.05, 1.5), 0, 0.3);
        return s;
    }
    case Kind::Crash: {
        Signal s = Hiss(0.9, seed, 0.35, 4);
        Mix(s, Tone(0.5, 90, 40, 0.002, 8), 0, 0.8);
        Mix(s, Hiss(0.4, seed + 7, 0.8, 9), 0.05, 0.5);
        return s;
    }
    case Kind::Impact: {
        Signal s = Tone(0.3, 140 + 60 * v, 60, 0.002, 14);
        Mix(s, Hiss(0.15, seed, 0.5, 30), 0, 0.6);
        return s;
    }
    case Kind::Pickup: {
        Signal s;
        for (int i = 0; i < 3; ++i)
            Mix(s,
                Tone(0.18, 880 * std::pow(1.26, i) * (1 + v * 0.1), 880 * std::pow(1.26, i), 0.003, 12, 0.3),
                0.07 * i);
        return s;
    }
    case Kind::Splash: {
        Signal s = Hiss(0.7, seed, 0.25, 5);
        Mix(s, Tone(0.2, 300, 900, 0.01, 10), 0.02, 0.3);
        return s;
    }
    case Kind::Whoosh: return Hiss(0.6, seed, 0.1, 3, 0.25);
    case Kind::Cannon: {
        Signal s = Tone(0.6, 70, 35, 0.001, 6);
        Mix(s, Hiss(0.5, seed, 0.6, 7), 0, 0.9);
        return s;
    }
    // The track editor's ambiences play sample after sample, each chosen at random among its
    // theme's, and the world map plays its landmark's once a cycle (every 3 s): each begins and
    // ends in silence (AmbienceEnds), so that no sample stops dead or is cut by the next, and
    // none is longer than the map's cycle. Their beds swell and lull (Swells) as wind and leaves
    // do.
    case Kind::Jungle: {  // birds over rustling leaves
        const double seconds = 2.9;
        Signal s = Shaped(Hiss(seconds, seed, 0.08, 0, 0.001), Swells(seconds, seed, 0.5, 0.4));
        Noise n(seed);
        // Calls as far apart all through the sound as from its last to the next sample's first.
        for (int i = 0; i < 8; ++i) {
            const double f = 1800 + 900 * (n.Next() + 1), at = 0.02 + seconds / 8 * i + 0.02 * n.Next();
            Mix(s, Tone(0.12, f, f * 1.3, 0.01, 18), at, 0.5);
            Mix(s, Tone(0.10, f * 1.2, f, 0.01, 20), at + 0.12, 0.4);
        }
        return AmbienceEnds(std::move(s));
    }
    case Kind::Ice: {  // gusts of wind and a faint crystal ring
        const double seconds = 2.3 + v;
        Signal s = Shaped(Hiss(seconds, seed, 0.03, 0, 0.001), Swells(seconds, seed, 0.6, 0.3));
        Mix(s, Tone(0.8, 2600 + 400 * v, 2600 + 400 * v, 0.01, 5), 0.2 + 0.4 * v, 0.06);  // in the first gust
        return AmbienceEnds(std::move(s));
    }
    case Kind::Desert: {  // gusts of dry wind, a low drone rising with them (one pitch in every sample)
        const double seconds = 2.0 + v;
        const Signal swells = Swells(seconds, seed, 0.5, 0.3);
        Signal s = Shaped(Hiss(seconds, seed, 0.05, 0, 0.001), swells);
        Mix(s, Shaped(Tone(seconds, 105, 105, 0.01, 0, 0.3), swells), 0, 0.15);
        return AmbienceEnds(std::move(s));
    }
    case Kind::City: {  // cars swishing past over the traffic's hum, and a distant horn
        const Signal swells = Swells(2.9, seed, 0.7, 0.35);
        Signal s = Shaped(Hiss(2.9, seed, 0.04, 0, 0.001), swells);
        Mix(s, Shaped(Tone(2.9, 60, 60, 0.01, 0, 0.5), swells), 0, 0.15);
        Mix(s, Tone(0.4, 440, 440, 0.02, 3, 0.6), 1.6, 0.2);
        return AmbienceEnds(std::move(s));
    }
    case Kind::Place: return Tone(0.15, 500, 350, 0.002, 20, 0.5);
    case Kind::Erase: {
        Signal s = Tone(0.2, 400, 150, 0.002, 12, 0.5);
        Mix(s, Hiss(0.15, seed, 0.4, 20), 0, 0.4);
        return s;
    }
    case Kind::Horn: {
        const HornVoice& h = kHorns[std::clamp(id - kFirstHorn, 0, kTruckHorn - kFirstHorn)];
        Signal s = Horn(h.hz, h.ratio, h.seconds);
        // The truck's air horn hisses as it blows.
        if (id == kTruckHorn) Mix(s, Hiss(h.seconds, seed, 0.3, 2), 0, 0.3);
        return s;
    }
    case Kind::Hum: {  // an electric hum with a slow throb, whole cycles of both in the loop
        Signal s = Looped(Hiss(1.5 + kLoopFade, seed, 0.3, 0, 0.001), 1.5);
        for (std::size_t i = 0; i < s.size(); ++i) {
            const double t = double(i) / kRate, phase = 2 * kPi * 100 * t;
            s[i] = 0.15 * s[i] + (std::sin(phase) + 0.5 * std::sin(2 * phase) + 0.35 * std::sin(3 * phase) +
                                  0.15 * std::sin(5 * phase)) *
                                     (0.75 + 0.25 * std::sin(2 * kPi * 2 * t));
        }
        return s;
    }
    case Kind::Whirr: {  // fan blades chopping the air over a motor's drone, whole turns in the loop
        Signal s = Looped(Hiss(2.0 + kLoopFade, seed, 0.25, 0, 0.001), 2.0);
        for (std::size_t i = 0; i < s.size(); ++i) {
            const double t = double(i) / kRate;
            const double blade = std::sin(2 * kPi * 16 * t);
            s[i] = s[i] * (0.45 + 0.55 * blade * blade) + 0.3 * std::sin(2 * kPi * 64 * t);
        }
        return s;
    }
    case Kind::Creak: {  // wind round the sails and the wooden axle creaking as it turns
        Signal s = Hiss(4.0 + kLoopFade, seed, 0.04, 0, 0.001);
        for (double at : {0.3, 2.3}) {
            // A creak: ever slower knocks of wood on wood, each ringing briefly.
            for (double t = 0; t < 0.7; t += 1.0 / (45 - 30 * t))
                Mix(s, Tone(0.03, 520 - 60 * t, 480 - 60 * t, 0.001, 120, 0.4), at + t, 0.5 * (1 - t));
        }
        return Looped(s, 4.0);
    }
    case Kind::Lapping: {  // small waves against the bank, now and then a plop
        Signal s = Hiss(4.4 + kLoopFade, seed, 0.06, 0, 0.001);
        for (std::size_t i = 0; i < s.size(); ++i) {
            const double t = double(i) / kRate;
            const double wave = t / 1.1 - std::floor(t / 1.1);  // every 1.1 s a wave
            s[i] *= 0.3 + std::min(1.0, wave / 0.25) * std::exp(-wave * 3);
        }
        Mix(s, Tone(0.06, 500, 900, 0.002, 50), 0.7, 0.25);
        Mix(s, Tone(0.05, 650, 1100, 0.002, 60), 2.9, 0.2);
        return Looped(s, 4.4);
    }
    case Kind::Bubbling: {  // thick mud: bubbles rising and bursting over a low rumble
        Signal s = Hiss(3.0 + kLoopFade, seed, 0.02, 0, 0.001);
        Noise n(seed + 3);
        for (double at = 0.05; at < 2.9; at += 0.12 + 0.1 * (n.Next() + 1)) {
            const double f = 120 + 70 * (n.Next() + 1);
            Mix(s, Tone(0.08, f, f * 2.2, 0.004, 35), at, 0.6);
        }
        return Looped(s, 3.0);
    }
    case Kind::SkidLoop: {  // tyres scrubbing sideways: a squeal over hiss, whole cycles in the loop
        Signal s = Looped(Hiss(1.0 + kLoopFade, seed, 0.5, 0, 0.001), 1.0);
        for (std::size_t i = 0; i < s.size(); ++i) {
            const double t = double(i) / kRate;
            s[i] = 0.6 * s[i] + 0.35 * std::sin(2 * kPi * 820 * t + 3 * std::sin(2 * kPi * 6 * t));
        }
        return s;
    }
    case Kind::Land: {  // the springs taking a short drop: a thump and a rattle of the body
        Signal s = Tone(0.35, 120, 45, 0.002, 11);
        Mix(s, Hiss(0.12, seed, 0.3, 35), 0, 0.5);
        Mix(s, Tone(0.12, 180, 90, 0.002, 30), 0.09, 0.35);
        return s;
    }
    case Kind::LandHard: {  // a long drop: a heavy thud, the chassis scraping, the springs bottoming
        Signal s = Tone(0.6, 95, 32, 0.001, 6);
        Mix(s, Hiss(0.45, seed, 0.45, 9), 0, 0.7);
        Mix(s, Tone(0.2, 150, 70, 0.002, 20), 0.12, 0.5);
        Mix(s, Hiss(0.15, seed + 5, 0.8, 25), 0.12, 0.3);
        return s;
    }
    case Kind::PutBack: {  // a car set back on the road: a rising shimmer ending in a bright ping
        Signal s = Tone(0.45, 350, 1400, 0.02, 3, 0.3);
        for (int i = 0; i < 5; ++i)
            Mix(s, Tone(0.12, 1500 + 300 * i, 1500 + 300 * i, 0.003, 25), 0.06 * i, 0.3);
        Mix(s, Tone(0.4, 1760, 1760, 0.003, 7, 0.2), 0.4, 0.6);
        return s;
    }
    case Kind::Zap: {  // an electric crackle: a buzzing square chopped by noise
        Signal s = Silence(0.55);
        Noise n(seed);
        double phase = 0;
        for (std::size_t i = 0; i < s.size(); ++i) {
            const double t = double(i) / kRate;
            phase += 2 * kPi * (180 + 60 * v + 40 * std::sin(2 * kPi * 23 * t)) / kRate;
            const double crackle = n.Next() > 0.6 ? n.Next() : 0.0;
            s[i] = (std::tanh(4 * std::sin(phase)) * 0.6 + crackle) * std::exp(-t * 4);
        }
        return s;
    }
    case Kind::Squelch: {  // a load of something wet slapping onto the road
        Signal s = Hiss(0.4, seed, 0.2 + 0.2 * v, 9);
        Mix(s, Tone(0.25, 260 + 80 * v, 90, 0.003, 12), 0, 0.7);
        Mix(s, Tone(0.1, 500, 200, 0.002, 30), 0.12, 0.3);
        return s;
    }
    case Kind::Boing: {  // a spring bouncing a car back, or a blob landing: a bent tone
        Signal s = Silence(0.5);
        double phase = 0;
        for (std::size_t i = 0; i < s.size(); ++i) {
            const double t = double(i) / kRate;
            phase += 2 * kPi * (160 + 90 * std::sin(2 * kPi * 9 * t) * std::exp(-t * 5)) / kRate;
            s[i] = std::sin(phase) * std::min(1.0, t / 0.003) * std::exp(-t * 6);
        }
        return s;
    }
    case Kind::Boost: {  // a rocket's rush rising in pitch
        Signal s = Hiss(0.8, seed, 0.3, 2.5, 0.03);
        Mix(s, Tone(0.8, 150, 600, 0.03, 2.5, 0.5), 0, 0.5);
        return s;
    }
    case Kind::Fall: {  // a falling whistle, then a far-off bump
        Signal s = Tone(0.7, 1400, 300, 0.02, 1.5);
        Mix(s, Tone(0.25, 110, 50, 0.002, 14), 0.7, 0.8);
        return s;
    }
    case Kind::Burst: {  // a barrel bursting open: a pop and a spray
        Signal s = Tone(0.1, 300 + 200 * v, 120, 0.001, 40);
        Mix(s, Hiss(0.7, seed, 0.15 + 0.5 * v, 5), 0.02, 0.8);
        return s;
    }
    case Kind::Popper: {  // a party popper: a crack, then a tinkle of streamers
        Signal s = Hiss(0.08, seed, 0.9, 50);
        for (int i = 0; i < 6; ++i) {
            const double f = 1800 + 250 * ((i * 5) % 7);
            Mix(s, Tone(0.15, f, f, 0.002, 20), 0.05 + 0.05 * i, 0.35);
        }
        return s;
    }
    case Kind::Sinking: {  // a car going under: slow, deep glugs over a bubbling loop
        Signal s = Hiss(2.0 + kLoopFade, seed, 0.03, 0, 0.001);
        for (double at = 0.1; at < 1.9; at += 0.3) {
            const double f = 70 + 30 * std::sin(at * 7 + v);
            Mix(s, Tone(0.18, f, f * 1.8, 0.01, 18), at, 0.9);
        }
        return Looped(s, 2.0);
    }
    case Kind::Final: {  // the final's trophy: a bright fanfare over a drum roll
        Signal s = Hiss(1.2, seed, 0.2, 2, 0.3);
        const double notes[] = {523, 659, 784, 1047, 784, 1047};
        for (int i = 0; i < 6; ++i) Mix(s, Tone(0.4, notes[i], notes[i], 0.01, 4, 0.4), 0.15 * i, 1.5);
        return s;
    }
    case Kind::PadBreeze: {  // the boost pad's air: a soft rushing breath that swells and falls
        Signal s = Looped(Hiss(3.0 + kLoopFade, seed, 0.06, 0, 0.001), 3.0);
        for (std::size_t i = 0; i < s.size(); ++i) {
            const double t = double(i) / kRate;
            s[i] *= 0.6 + 0.4 * std::sin(2 * kPi * t / 1.5);  // two whole swells in the loop
        }
        return s;
    }
    case Kind::PadTwinkle: {  // the surprise pad's sparkle: soft high bells over a faint hush
        Signal s = Hiss(3.0 + kLoopFade, seed, 0.03, 0, 0.001);
        const double notes[] = {1568, 2093, 1760, 2349, 1976, 2637};
        for (int i = 0; i < 6; ++i) Mix(s, Tone(0.35, notes[i], notes[i], 0.005, 9), 0.1 + 0.48 * i, 0.5);
        return Looped(s, 3.0);
    }
    case Kind::Chime:
    default: {
        Signal s = Tone(0.25, 880, 880, 0.005, 8, 0.2);
        Mix(s, Tone(0.3, 1175, 1175, 0.005, 6, 0.2), 0.12);
        return s;
    }
    }
}

struct Effect {
    int id;
    Kind kind;
    const char* name;
};

// Every effect sound the game names, with what it sounds like.
// clang-format off
const Effect kEffects[] = {
    // Workshop and editor sounds (played as interface sounds, in the music id range).
    {49904, Kind::Click, "workshop\\tyre"},      {49905, Kind::Click, "workshop\\skin"},
    {49906, Kind::Whoosh, "workshop\\random"},   {49907, Kind::Click, "workshop\\car"},
    {49908, Kind::Place, "editor\\place"},       {49909, Kind::Whoosh, "editor\\new_track"},
    {49910, Kind::Erase, "editor\\erase"},
    // Track editor ambience, per world theme.
    {49935, Kind::Jungle, "ambience\\jungle"},
    {49940, Kind::Ice, "ambience\\ice_1"},       {49941, Kind::Ice, "ambience\\ice_2"},
    {49942, Kind::Ice, "ambience\\ice_3"},
    {49951, Kind::Desert, "ambience\\desert_1"}, {49952, Kind::Desert, "ambience\\desert_2"},
    {49953, Kind::Desert, "ambience\\desert_3"}, {49954, Kind::Desert, "ambience\\desert_4"},
    {49958, Kind::Desert, "ambience\\desert_5"},
    {49962, Kind::City, "ambience\\city"},
    // Race: finish, final lap, start lights.
    {50024, Kind::Fanfare, "race\\first_finisher"}, {50031, Kind::Chime, "race\\final_lap"},
    {50032, Kind::Beep, "race\\light_1"},        {50033, Kind::Beep, "race\\light_2"},
    {50034, Kind::Go, "race\\light_3"},
    // Cars: the engines (data 57 of the cars and the jam truck, objects.cpp), loops under the
    // whole race; then what happens to a car, by where the game plays it (docs/content.md).
    {50040, Kind::Engine, "cars\\engine_jam_truck"}, {50041, Kind::Engine, "cars\\engine_1"},
    {50042, Kind::Engine, "cars\\engine_2"},
    // 50069, 50072 and 50074 are the ground splats' car scripts (the splats family).
    {50026, Kind::PutBack, "cars\\put_back"},
    {51040, Kind::Land, "cars\\landing"},      {51041, Kind::LandHard, "cars\\landing_hard"},
    {51050, Kind::Skid, "cars\\brake"},        {51055, Kind::SkidLoop, "cars\\skid"},
    {51074, Kind::Impact, "cars\\bump_1"},     {51075, Kind::Impact, "cars\\bump_2"},
    {51076, Kind::Impact, "cars\\bump_3"},     {51077, Kind::Impact, "cars\\bump_4"},
    {51078, Kind::Impact, "cars\\bump_5"},
    {51094, Kind::Crash, "cars\\crash_1"},     {51095, Kind::Crash, "cars\\crash_2"},
    {51096, Kind::Crash, "cars\\crash_3"},
    {51093, Kind::Pickup, "cars\\pickup"},     {51085, Kind::Whoosh, "cars\\spinner"},
    {51092, Kind::Boost, "cars\\boost"},       {51090, Kind::Whoosh, "cars\\spin"},
    {51081, Kind::Zap, "cars\\jammer"},        {51080, Kind::Zap, "cars\\jammed"},
    {51083, Kind::Squelch, "cars\\drop_oil"},  {51086, Kind::Squelch, "cars\\drop_glue"},
    {51089, Kind::Squelch, "cars\\drop_slush"}, {55038, Kind::Boing, "cars\\bounce_off"},
    // Horns (data 59 of the cars, objects.cpp): cars 0 to 12, then the jam truck.
    {51100, Kind::Horn, "cars\\horn_00"},        {51101, Kind::Horn, "cars\\horn_01"},
    {51102, Kind::Horn, "cars\\horn_02"},        {51103, Kind::Horn, "cars\\horn_03"},
    {51104, Kind::Horn, "cars\\horn_04"},        {51105, Kind::Horn, "cars\\horn_05"},
    {51106, Kind::Horn, "cars\\horn_06"},        {51107, Kind::Horn, "cars\\horn_07"},
    {51108, Kind::Horn, "cars\\horn_08"},        {51109, Kind::Horn, "cars\\horn_09"},
    {51110, Kind::Horn, "cars\\horn_10"},        {51111, Kind::Horn, "cars\\horn_11"},
    {51112, Kind::Horn, "cars\\horn_12"},        {51113, Kind::Horn, "cars\\horn_jam_truck"},
    // World objects: the jam truck's dumps, the stunt pieces, a pickup appearing.
    {51070, Kind::Click, "interface\\slider"},   {51084, Kind::Squelch, "world\\truck_dump_oil"},
    {51087, Kind::Squelch, "world\\truck_dump_glue"},
    {51159, Kind::Cannon, "world\\cannon"},      {51120, Kind::Splash, "world\\water"},
    {51150, Kind::Sinking, "world\\pit_sinking"}, {51151, Kind::Sinking, "world\\pit_sinking_city"},
    {51161, Kind::Whoosh, "world\\loop"},        {51163, Kind::Fall, "world\\fans_drop"},
    {51164, Kind::Crash, "world\\crusher_crunch"}, {51167, Kind::Cannon, "world\\crusher_slam"},
    {51168, Kind::Whoosh, "world\\crusher_drop"},
    {51171, Kind::Burst, "world\\barrel_leaves"}, {51172, Kind::Burst, "world\\barrel_sand"},
    {51173, Kind::Popper, "world\\barrel_streamers"}, {51174, Kind::Whoosh, "world\\barrel_hoop"},
    // The jungle's boost and surprise pads' ambience (the game gives them these): quiet loops.
    {55011, Kind::PadBreeze, "world\\boost_pad_breeze"}, {55006, Kind::PadTwinkle, "world\\surprise_pad_twinkle"},
    // The pieces' own sounds (data 386), loops heard near the piece under the race.
    {55020, Kind::Hum, "world\\booster_hum"},  {55021, Kind::Whirr, "world\\fans_whirr"},
    {55022, Kind::Creak, "world\\windmill_creak"}, {55023, Kind::Lapping, "world\\pond_lapping"},
    {55024, Kind::Bubbling, "world\\mud_bubbling"},
    // The world map's landmarks (the region's, hovered): jungle, city, the final, ice, desert.
    {52200, Kind::Jungle, "worldmap\\jungle"},   {52201, Kind::City, "worldmap\\city"},
    {52202, Kind::Final, "worldmap\\final"},     {52203, Kind::Ice, "worldmap\\ice"},
    {52204, Kind::Desert, "worldmap\\desert"},
    // Interface.
    {50100, Kind::Click, "interface\\click"},    {50101, Kind::Click, "interface\\toggle"},
    {50102, Kind::Click, "interface\\text"},     {50104, Kind::Slide, "interface\\panel_slide"},
};

struct Line {
    int id;
    const char* name;
    const char* text;
};

// The spoken help and announcements, grouped by where the game speaks them (docs/content.md
// has the table): each says what fits the moment, since the player hears it there.
const Line kSpoken[] = {
    // The track editor: its greeting, what its tools refuse, and the route's status after a
    // placement (the status names the first fault the route met).
    {57031, "editor_greeting", "Welcome to the track editor! Pick a piece and start building."},
    {57001, "route_step", "That step is too high. Put a ramp there."},
    {57002, "route_wrong_way", "That piece faces the wrong way."},
    {57003, "route_no_way_on", "The road cannot go on from there."},
    {57033, "route_no_start", "Put the start line on the track first."},
    {57034, "route_wrong_side", "The road cannot join that piece from this side."},
    {57036, "route_big_ok", "A big track, and it is complete."},
    {57213, "route_small_ok", "Your little track is complete."},
    {57227, "route_blocked", "Something blocks the road."},
    {57234, "route_low_jump", "That jump sits lower than the road before it."},
    {57015, "start_piece", "The start line can be moved, but never removed."},
    {57176, "saved_route_open", "Your track is saved, but its road does not join up yet."},
    {57207, "piece_locked", "Win more races to unlock this piece."},
    {57211, "eraser_hover", "Click to remove this piece."},
    {57225, "unsaved_changes", "Your track is not saved yet."},
    {57231, "too_high", "The ground cannot go any higher."},
    {57232, "too_costly", "Your track costs too much already."},
    {57230, "route_gap", "The road runs into an empty square here. Add a road piece."},
    // The help presenter and its button.
    {57100, "presenter", "I'm your guide. Rest the pointer on a button, and I'll tell you what it does."},
    {57101, "help_button", "Click the question mark to switch help on or off."},
    {57108, "idle_nudge", "Still there? Pick something to do."},
    {57109, "help_off", "Help is off."},
    {57118, "attention", "Over here!"},
    {57119, "help_on", "Help is on."},
    {57018, "no_printer", "Sorry, there is no printer to print on."},
    // The front end's panels.
    {57110, "greeting", "Welcome to Skarvel!"},
    {57403, "portrait_help", "Click the face to meet another driver."},
    {57419, "choose_driver", "Happy with your driver? Then click OK."},
    {57300, "options_again", "Change what you like, then click Back."},
    // The track file screen, by what it is open for: choosing a track to race, loading, saving
    // or deleting one in the editor.
    {57254, "tracks_choose", "Pick a track to race on."},
    {57253, "tracks_choose_line", "Click a track to race on it."},
    {57250, "tracks_race", "Race on the chosen track."},
    {57401, "tracks_back_menu", "Go back without choosing a track."},
    {57168, "tracks_back_editor", "Go back to the editor."},
    {57170, "tracks_pick", "Pick a track from the list."},
    {57169, "tracks_load_line", "Click a track to load it."},
    {57179, "tracks_load", "Load the chosen track into the editor."},
    {57166, "tracks_own", "Show your own tracks."},
    {57167, "tracks_drive", "Show the tracks on the USB stick."},
    {57155, "tracks_no_drive", "There is no USB stick to read."},
    {57162, "tracks_save_name", "Give your track a name, then click OK."},
    {57151, "tracks_name_box", "Type your track's name here."},
    {57161, "tracks_pick_line", "Click a track to pick it."},
    {57180, "tracks_save", "Save your track under this name."},
    {57158, "tracks_own_folder", "Your own tracks, kept on this computer."},
    {57159, "tracks_drive_folder", "Tracks on the USB stick."},
    {57181, "tracks_save_failed", "Sorry, your track could not be saved there."},
    // The campaign: the world map after a race (by what the race was: a milestone won, another
    // race won, a race lost), the lap of honour's congratulation by the rewards the race gave,
    // and the champion's video. The regions are the content's: city, desert, jungle, ice.
    {57053, "map_welcome", "Welcome to the campaign. Your first race is waiting."},
    {57052, "map_pick", "Pick your next race."},
    {57051, "map_won", "You won! On to the next race."},
    {57062, "map_city_won", "The city is yours, and so is a new car! The desert is next."},
    {57068, "map_desert_won", "You beat the desert! A new car, and the jungle is open."},
    {57067, "map_jungle_won", "The jungle is yours! A new car, and the ice is open."},
    {57066, "map_ice_won", "You beat the ice! A new car, and one last race."},
    {57065, "map_champion", "You are the champion of the whole world!"},
    {57064, "honour_both", "Fantastic! Two new rewards are yours."},
    {57069, "honour_first", "Brilliant! A new reward is yours."},
    {57063, "honour_piece", "Well done! You won a new track piece."},
    {57005, "campaign_won", "You did it! You beat them all!"},
};

// The taunts, by taunt kind: what a character says when the race shows its clip for that kind.
// The rivals (characters 0 to 8) speak only the four taunt kinds, each in one of three ways;
// the player characters (9 to 12) speak the driving kinds, in one of two.
struct TauntLines {
    int kind;
    std::vector<const char*> lines;
};
const TauntLines kTaunts[] = {
    {TAUNT_HAPPY_TAUNT, {"See you at the finish!", "Too slow!", "Bye bye!"}},  // passed someone
    {TAUNT_IMPACT_TAUNT, {"Ouch! I'll be back.", "That did not happen!", "Nobody saw that."}},  // put back
    {TAUNT_ANGRY_TAUNT, {"Hey! Come back here!", "You'll pay for that!", "Grr! Not fair!"}},  // passed
    {TAUNT_SPECIAL, {"Catch me if you can!", "Is that all you have?", "Watch this!"}},
    {TAUNT_BRAKE, {"Whoa, whoa!", "Easy now!"}},
    {TAUNT_BUMPS, {"Bumpy!", "Bump, bump, bump!"}},
    {TAUNT_SEVERE_BUMPS, {"Ow, my teeth!", "Hold on tight!"}},
    {TAUNT_JUMP, {"Wheee!", "Up we go!"}},
    {TAUNT_IMPACT, {"Oof!", "Hey, that hurt!"}},
    {TAUNT_ACCELERATE_HARD, {"Vroom!", "Zoom zoom!"}},
    {TAUNT_SCARED, {"Aaah!", "Oh no!"}},
    {TAUNT_BARREL_ROLL, {"Round and round!", "I'm dizzy!"}},
    {TAUNT_HAPPY, {"Yes! Got you!", "Out of my way!"}},
    {TAUNT_YAHOO, {"Yahoo!", "Yes! Yes! Yes!"}},
    {TAUNT_ANGRY, {"Hey, come back!", "Oh no you don't!"}},
    {TAUNT_REVERSE, {"Backing up!", "Wrong way!"}},
    {TAUNT_BORED1, {"Come on, let's go!", "Any time now."}},
    {TAUNT_BORED2, {"Are we there yet?", "I'm waiting."}},
    {TAUNT_INVISIBLE, {"Now you don't see me!", "Where did I go?"}},
    {TAUNT_RESPAWN, {"I'm back!", "Ready or not!"}},
    {TAUNT_COLLISION, {"Hey, watch it!", "You again?"}},
};
// clang-format on

struct Taunt {
    int id, character;
    const char* text;
};

// Every taunt the race plays, with who says it: the taunt monitor's own table of sounds by
// character and kind, so that a line is made for exactly the sounds the race asks for. False
// when a sound has no line to say.
bool Taunts(std::vector<Taunt>& taunts) {
    for (int c = 0; c < CTauntMonitor::kCharacterCount; ++c)
        for (int kind = 0; kind < TAUNT_KIND_COUNT; ++kind) {
            const int id = CTauntMonitor::GetTauntSound(c, kind);
            if (id < 0) continue;
            const auto t = std::find_if(std::begin(kTaunts), std::end(kTaunts),
                                        [kind](const TauntLines& l) { return l.kind == kind; });
            if (t == std::end(kTaunts)) {
                std::fprintf(stderr, "mkcontent: taunt %d (character %d, kind %d) has no line\n", id, c,
                             kind);
                return false;
            }
            taunts.push_back({id, c, t->lines[std::size_t(c) % t->lines.size()]});
        }
    return true;
}

// The samples of an espeak-ng WAVE, or nothing when it is not 16-bit mono PCM.
std::vector<std::int16_t> ReadSpoken(const std::vector<std::uint8_t>& b) {
    std::vector<std::int16_t> pcm;
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return pcm;
    std::size_t at = 12;
    bool mono16 = false;
    while (at + 8 <= b.size()) {
        const std::uint32_t size =
            b[at + 4] | (b[at + 5] << 8) | (b[at + 6] << 16) | (std::uint32_t(b[at + 7]) << 24);
        const std::uint8_t* body = b.data() + at + 8;
        const std::size_t avail = b.size() - at - 8;
        if (std::memcmp(b.data() + at, "fmt ", 4) == 0 && avail >= 16)
            mono16 = body[0] == 1 && body[2] == 1 && body[14] == 16;
        if (std::memcmp(b.data() + at, "data", 4) == 0) {
            if (!mono16) return pcm;
            const std::size_t n = std::min<std::size_t>(size, avail) / 2;  // espeak may leave the size open
            for (std::size_t i = 0; i < n; ++i)
                pcm.push_back(static_cast<std::int16_t>(body[2 * i] | (body[2 * i + 1] << 8)));
            return pcm;
        }
        at += 8 + size + (size & 1);
    }
    return pcm;
}

// One spoken line: espeak-ng reads the text from its own file and writes its own WAVE, so that
// several lines can be spoken at once.
struct Speech {
    int id;
    std::string asset, text;
    int pitch;  // espeak-ng's, 0 to 99
    std::string textFile, waveFile;
    pid_t pid = -1;
    std::vector<std::uint8_t> wave;
};

// Starts espeak-ng on a line, without a shell (the content folder's name may hold any
// character); false when it cannot be started.
bool StartSpeaking(Speech& s) {
    if (!pf::WriteFileAtomic(s.textFile, s.text.data(), s.text.size())) return false;
    const std::string pitch = std::to_string(s.pitch);
    std::vector<std::string> args = {"espeak-ng", "-v", "en",       "-s", "160",     "-p",
                                     pitch,       "-w", s.waveFile, "-f", s.textFile};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    const bool started = posix_spawnp(&s.pid, "espeak-ng", &quiet, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&quiet);
    if (!started) s.pid = -1;
    return started;
}

// Waits for one running line and takes its samples, as a WAVE of our form (empty on failure).
void FinishSpeaking(Speech& s, int status) {
    std::vector<std::int16_t> pcm;
    std::vector<std::uint8_t> bytes;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && pf::ReadWholeFile(s.waveFile, bytes))
        pcm = ReadSpoken(bytes);
    if (!pcm.empty()) s.wave = WaveBytes(pcm);
    pf::DeleteFile(s.waveFile);
    pf::DeleteFile(s.textFile);
    s.pid = -1;
}

// Speaks every line, as many at once as the machine has cores: the lines are many and
// espeak-ng's own start-up is most of each one's time. The results are the same as one after
// another.
void SpeakAll(std::vector<Speech>& lines) {
    const std::size_t most = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    std::size_t next = 0, running = 0;
    while (next < lines.size() || running > 0) {
        while (next < lines.size() && running < most) {
            Speech& s = lines[next++];
            if (StartSpeaking(s))
                ++running;
            else
                pf::DeleteFile(s.textFile);
        }
        if (running == 0) continue;
        int status = 0;
        const pid_t done = waitpid(-1, &status, 0);
        if (done < 0) {
            if (errno == EINTR) continue;
            break;  // no child left to wait for: nothing more will finish
        }
        for (Speech& s : lines)
            if (s.pid == done) {
                FinishSpeaking(s, status);
                --running;
                break;
            }
    }
}

bool IsPieceLoop(Kind kind) {
    return kind == Kind::Hum || kind == Kind::Whirr || kind == Kind::Creak || kind == Kind::Lapping ||
           kind == Kind::Bubbling;
}

// Every sound but the loops is played once (the ambiences one after another): it ends in
// silence, its last moment faded out (80 ms, or half of a shorter sound), so that its end neither
// clicks nor stops dead. The loops run on into their start instead.
bool IsLoop(Kind kind) {
    return IsPieceLoop(kind) || kind == Kind::Engine || kind == Kind::SkidLoop || kind == Kind::Sinking ||
           kind == Kind::PadBreeze || kind == Kind::PadTwinkle;
}

Signal FadedOut(Signal s) {
    const double out = std::min(0.08, 0.5 * double(s.size()) / kRate);
    return FadedEnds(std::move(s), 0, out);
}

// An effect as stored, at its kind's level. The engines run under everything else for the whole
// race, four at once on the grid: they stay well below the other effects and the music. The
// pieces' loops play under the race too, while the player's car is near: some 9 dB under the
// engines and the music when it passes right by, the hum's steady tone and the pads' ambience at
// half the noisy loops' peak. A skid and a car sinking in a pit loop as long as they last: below
// the one-off effects. The ambiences at one loudness, some 18 dB under full scale (their peaks
// at about 0.6), so that one sample gives way to the next at the same level.
std::vector<std::uint8_t> Stored(Kind kind, const Signal& s) {
    switch (kind) {
    case Kind::Jungle:
    case Kind::Ice:
    case Kind::Desert:
    case Kind::City: return EncodeLoudness(s, 0.12);
    case Kind::Engine: return Encode(s, 0.045);
    case Kind::Hum:
    case Kind::PadBreeze:
    case Kind::PadTwinkle: return Encode(s, 0.05);
    case Kind::SkidLoop:
    case Kind::Sinking: return Encode(s, 0.4);
    default: return Encode(s, IsPieceLoop(kind) ? 0.1 : 0.85);
    }
}

bool WriteSounds(ContentSet& set) {
    for (int id : PieceSounds())
        if (std::none_of(std::begin(kEffects), std::end(kEffects),
                         [id](const Effect& e) { return e.id == id; })) {
            std::fprintf(stderr, "mkcontent: the pieces' sound %d is not made\n", id);
            return false;
        }
    for (const Effect& e : kEffects) {
        const Signal made = IsLoop(e.kind) ? Make(e.kind, e.id) : FadedOut(Make(e.kind, e.id));
        set.AddAsset(e.id, std::string("sounds\\") + e.name + ".wav", Stored(e.kind, made));
    }
    // The help and the announcements in one voice; each character in a voice of its own, so
    // that a taunt tells who speaks.
    constexpr int kGuidePitch = 50;
    std::vector<Speech> lines;
    for (const Line& l : kSpoken)
        lines.push_back({l.id, std::string("sounds\\speech\\") + l.name + ".wav", l.text, kGuidePitch});
    // What each front-end control does, for the pointer resting on it.
    for (const help::Line& l : help::Lines())
        lines.push_back({l.id, std::string("sounds\\speech\\") + l.name + ".wav", l.text, kGuidePitch});
    // The track editor's lines of each piece: its palette button's and the pick-up cursor's.
    for (const PieceLine& l : PieceLines())
        lines.push_back({l.id, "sounds\\pieces\\" + l.name + ".wav", l.text, kGuidePitch});
    std::vector<Taunt> taunts;
    if (!Taunts(taunts)) return false;
    for (const Taunt& t : taunts)
        lines.push_back(
            {t.id, "sounds\\taunts\\" + std::to_string(t.id) + ".wav", t.text, 25 + 5 * t.character});
    // Temporary files by place in the list, not by id: no two running lines may share them. They
    // lie in a folder made afresh for them, which nobody else can have put a name in (espeak-ng
    // writes its WAVE wherever a link at its name would lead).
    std::string folder = set.PathOf("speech.XXXXXX");
    if (!::mkdtemp(folder.data())) folder.clear();
    for (std::size_t i = 0; i < lines.size() && !folder.empty(); ++i) {
        const std::string stem = folder + "/" + std::to_string(i);
        lines[i].textFile = stem + ".txt";
        lines[i].waveFile = stem + ".wav";
    }
    if (!folder.empty()) {
        SpeakAll(lines);
        ::rmdir(folder.c_str());
    }
    bool warned = false;
    for (Speech& s : lines) {
        if (s.wave.empty()) {
            if (!warned)
                std::fprintf(stderr, "mkcontent: espeak-ng did not speak; spoken lines become chimes\n");
            warned = true;
            s.wave = Encode(FadedOut(Make(Kind::Chime, s.id)), 0.7);
        }
        set.AddAsset(s.id, s.asset, std::move(s.wave));
    }
    return true;
}

FamilyRegistrar g_family(50, "sounds", WriteSounds);

}  // namespace
}  // namespace mkcontent
