// The music family: a short looping tune (Standard MIDI File, format 1) for every piece the
// music manager plays, and the instrument collection, a SoundFont packed from Debian's
// timgm6mb-soundfont. Tunes are made from a seed per piece: a chord loop, a bass on the roots,
// a melody that walks the theme's scale, and drums; the game forces its own tempo over the
// file's, so the file's tempo (120) only matters to other players.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Family.h"
#include "platform/fs.h"

namespace mkcontent {
namespace {

constexpr int kDivision = 96;  // ticks per quarter note
constexpr int kBars = 8;
constexpr int kCollectionId = 49938;
constexpr const char* kSoundFontPath = "/usr/share/sounds/sf2/TimGM6mb.sf2";

struct Style {
    int lead, pad, bass;  // General MIDI programs
    int scale[7];         // semitones above the key
    int key;              // MIDI note of the key's root, octave 4
    int chords[4];        // scale degrees of the four-bar loop
    bool busy;            // sixteenth hi-hats (final laps)
};

struct Piece {
    int id;
    const char* name;
    Style style;
};

constexpr int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int kDorian[7] = {0, 2, 3, 5, 7, 9, 10};
constexpr int kMinor[7] = {0, 2, 3, 5, 7, 8, 10};
constexpr int kPhrygianDominant[7] = {0, 1, 4, 5, 7, 8, 10};

Style MakeStyle(int lead, int pad, int bass, const int (&scale)[7], int key, int c0, int c1, int c2, int c3,
                bool busy) {
    Style s{lead, pad, bass, {}, key, {c0, c1, c2, c3}, busy};
    for (int i = 0; i < 7; ++i) s.scale[i] = scale[i];
    return s;
}

// Race and final-lap tunes of a theme share their instruments; the final lap is busier.
const Piece kPieces[] = {
    {49936, "front_end", MakeStyle(80, 0, 33, kMajor, 60, 0, 5, 3, 4, false)},
    {49934, "jungle_race", MakeStyle(12, 46, 32, kDorian, 62, 0, 3, 6, 4, false)},
    {49933, "jungle_final_lap", MakeStyle(12, 46, 32, kDorian, 62, 0, 3, 6, 4, true)},
    {49932, "ice_race", MakeStyle(8, 48, 33, kMajor, 64, 0, 3, 4, 0, false)},
    {49931, "ice_final_lap", MakeStyle(8, 48, 33, kMajor, 64, 0, 3, 4, 0, true)},
    {49928, "desert_race", MakeStyle(104, 68, 33, kPhrygianDominant, 57, 0, 1, 0, 6, false)},
    {49927, "desert_final_lap", MakeStyle(104, 68, 33, kPhrygianDominant, 57, 0, 1, 0, 6, true)},
    {49923, "city_race", MakeStyle(81, 61, 38, kMinor, 55, 0, 5, 6, 4, false)},
    {49922, "city_final_lap", MakeStyle(81, 61, 38, kMinor, 55, 0, 5, 6, 4, true)},
    {49939, "campaign_final", MakeStyle(61, 48, 43, kMinor, 58, 0, 5, 2, 4, true)},
};

struct Event {
    std::uint32_t tick;
    std::vector<std::uint8_t> bytes;
};

void Vlq(std::vector<std::uint8_t>& out, std::uint32_t v) {
    std::uint8_t buf[4];
    int n = 0;
    buf[n++] = v & 0x7F;
    while (v >>= 7) buf[n++] = static_cast<std::uint8_t>(0x80 | (v & 0x7F));
    while (n--) out.push_back(buf[n]);
}

std::vector<std::uint8_t> Track(std::vector<Event> events, std::uint32_t end) {
    std::stable_sort(events.begin(), events.end(),
                     [](const Event& a, const Event& b) { return a.tick < b.tick; });
    std::vector<std::uint8_t> body;
    std::uint32_t now = 0;
    for (const Event& e : events) {
        Vlq(body, e.tick - now);
        now = e.tick;
        body.insert(body.end(), e.bytes.begin(), e.bytes.end());
    }
    Vlq(body, end > now ? end - now : 0);
    body.insert(body.end(), {0xFF, 0x2F, 0x00});
    std::vector<std::uint8_t> chunk = {'M', 'T', 'r', 'k'};
    const std::uint32_t n = static_cast<std::uint32_t>(body.size());
    chunk.insert(chunk.end(),
                 {std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n)});
    chunk.insert(chunk.end(), body.begin(), body.end());
    return chunk;
}

void Note(std::vector<Event>& events, int channel, std::uint32_t tick, std::uint32_t length, int note,
          int velocity) {
    events.push_back({tick, {std::uint8_t(0x90 | channel), std::uint8_t(note), std::uint8_t(velocity)}});
    events.push_back({tick + length, {std::uint8_t(0x80 | channel), std::uint8_t(note), 0}});
}

std::vector<std::uint8_t> Tune(const Piece& piece) {
    const Style& s = piece.style;
    std::uint32_t seed = static_cast<std::uint32_t>(piece.id) * 2654435761u;
    auto rnd = [&](int n) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 16) % static_cast<std::uint32_t>(n));
    };
    const std::uint32_t bar = 4 * kDivision;
    const std::uint32_t end = kBars * bar;
    auto degree = [&](int d, int octave) {
        const int wrapped = ((d % 7) + 7) % 7;
        return s.key + 12 * octave + s.scale[wrapped] + 12 * ((d - wrapped) / 7);
    };

    std::vector<Event> tempo = {{0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}},  // 120 beats per minute
                                {0, {0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08}}};
    std::vector<Event> lead = {{0, {0xC0, std::uint8_t(s.lead)}}, {0, {0xB0, 7, 100}}};
    std::vector<Event> pad = {{0, {0xC1, std::uint8_t(s.pad)}}, {0, {0xB1, 7, 70}}};
    std::vector<Event> bass = {{0, {0xC2, std::uint8_t(s.bass)}}, {0, {0xB2, 7, 105}}};
    std::vector<Event> drums = {{0, {0xB9, 7, 90}}};

    int step = 0;
    for (int b = 0; b < kBars; ++b) {
        const std::uint32_t t0 = b * bar;
        const int root = s.chords[b % 4];
        // Pad: the chord held for the bar.
        for (int k : {0, 2, 4}) Note(pad, 1, t0, bar - 8, degree(root + k, 0), 60);
        // Bass: root on every beat, the fifth on the last.
        for (int beat = 0; beat < 4; ++beat)
            Note(bass, 2, t0 + beat * kDivision, kDivision - 12, degree(root + (beat == 3 ? 4 : 0), -2), 95);
        // Melody: eighths and quarters walking the scale near the chord.
        std::uint32_t t = t0;
        while (t < t0 + bar) {
            const std::uint32_t len = rnd(3) == 0 ? kDivision : kDivision / 2;
            step += rnd(5) - 2;
            if (step < -2 || step > 9) step = root + 2;
            if (rnd(6) != 0) Note(lead, 0, t, len - 6, degree(step, 1), 85 + rnd(25));
            t += len;
        }
        // Drums: kick on one and three, snare on two and four, hi-hats.
        for (int beat = 0; beat < 4; ++beat) {
            Note(drums, 9, t0 + beat * kDivision, 20, beat % 2 == 0 ? 36 : 38, beat % 2 == 0 ? 110 : 95);
            const int hats = s.busy ? 4 : 2;
            for (int h = 0; h < hats; ++h)
                Note(drums, 9, t0 + beat * kDivision + h * kDivision / hats, 10, 42, 60 + 10 * (h == 0));
        }
    }

    std::vector<std::uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 5, 0, kDivision};
    for (auto* track : {&tempo, &lead, &pad, &bass, &drums}) {
        auto chunk = Track(*track, end);
        file.insert(file.end(), chunk.begin(), chunk.end());
    }
    return file;
}

bool WriteMusic(ContentSet& set) {
    for (const Piece& p : kPieces) set.AddAsset(p.id, std::string("music\\") + p.name + ".mid", Tune(p));
    std::vector<std::uint8_t> soundFont;
    if (!pf::ReadWholeFile(kSoundFontPath, soundFont)) {
        std::fprintf(stderr, "mkcontent: %s is missing (Debian package timgm6mb-soundfont)\n",
                     kSoundFontPath);
        return false;
    }
    // Stored as it is: a SoundFont hardly packs, and it is read once at start.
    set.AddAsset(kCollectionId, "music\\instruments.sf2", std::move(soundFont), ContentSet::Storage::Stored);
    return true;
}

FamilyRegistrar g_family(50, "music", WriteMusic);

}  // namespace
}  // namespace mkcontent
