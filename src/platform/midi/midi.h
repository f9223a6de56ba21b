#pragma once
// The game's music synthesizer: Standard MIDI Files played through FluidSynth with the
// instruments of a SoundFont, rendered into the sound library's mixer as one more stream.
//
// Segment and Collection hold checked copies of outside bytes: a MIDI file whose chunks or
// events run past their ends, or bytes that are no SoundFont, are refused here before the
// synthesizer ever sees them. The Synth plays one segment at a time, looping, at a tempo the
// game may force over the file's own, at a master volume in hundredths of a decibel.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sndlib/sndlib.h"

struct _fluid_hashtable_t;
struct _fluid_synth_t;
struct _fluid_player_t;

namespace pf::midi {

struct SmfInfo {
    int format = 0;  // 0, 1 or 2
    int tracks = 0;
    int division = 0;               // ticks per quarter note
    std::uint64_t lengthTicks = 0;  // of the longest track
};

// Checks a whole Standard MIDI File: the header, every track chunk inside the file, every event
// inside its track (lengths, running status, data bytes below 0x80, tempo events of 3 bytes).
// False (with a reason in `error` when given) for anything else; never reads outside the bytes.
bool ParseSmf(const std::uint8_t* data, std::size_t size, SmfInfo* info, std::string* error = nullptr);

// One piece of music: a checked MIDI file image, its length, its loop points (0..length when
// loaded) and its repeat count (-1: without end).
class Segment {
public:
    static std::unique_ptr<Segment> FromMemory(const std::uint8_t* data, std::size_t size);
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }
    const SmfInfo& Info() const { return m_info; }
    std::uint64_t Length() const { return m_info.lengthTicks; }
    void SetLoopPoints(std::uint64_t start, std::uint64_t end) {
        m_loopStart = start;
        m_loopEnd = end;
    }
    void SetRepeats(int repeats) { m_repeats = repeats; }
    int GetRepeats() const { return m_repeats; }
    std::uint64_t LoopStart() const { return m_loopStart; }
    std::uint64_t LoopEnd() const { return m_loopEnd; }

private:
    std::vector<std::uint8_t> m_bytes;
    SmfInfo m_info;
    std::uint64_t m_loopStart = 0, m_loopEnd = 0;
    int m_repeats = 0;
};

// The instrument collection: a SoundFont 2 image ("RIFF" ... "sfbk" whose RIFF size fits).
class Collection {
public:
    static std::unique_ptr<Collection> FromMemory(const std::uint8_t* data, std::size_t size);
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

// FluidSynth rendering into a mixer of the sound library. Every call is made on the main
// thread; the mixer's thread renders under the synth's own lock.
class Synth : public snd::Stream {
public:
    // Null when FluidSynth cannot be set up at the mixer's rate.
    static std::unique_ptr<Synth> Create(std::shared_ptr<snd::Mixer> mixer);
    ~Synth() override;
    Synth(const Synth&) = delete;
    Synth& operator=(const Synth&) = delete;

    // Replaces the instruments; false (and no instruments) when FluidSynth refuses them.
    bool LoadCollection(const Collection& collection);
    bool HasCollection() const { return m_fontId >= 0; }
    // Stops the music and lets the instruments go.
    void UnloadCollection();
    // Starts the segment from its beginning, replacing what plays; false without instruments.
    bool Play(const Segment& segment);
    // Silences everything at once.
    bool Stop();
    bool IsPlaying() const;
    // Beats per minute from now on, in place of the file's own tempo events; -1 returns to
    // the file's tempo.
    void SetTempo(double bpm);
    double GetTempo() const { return m_tempo; }
    // Master volume in hundredths of a decibel (0 is full scale, -4000 is 40 dB down).
    void SetMasterVolume(int centibels);
    int GetMasterVolume() const { return m_centibels; }
    const Segment* CurrentSegment() const { return m_current; }

    void MixInto(float* stereo, int frames, int rate) override;

private:
    Synth() = default;
    void DeletePlayer();  // m_mutex held

    std::shared_ptr<snd::Mixer> m_mixer;
    mutable std::mutex m_mutex;
    struct _fluid_hashtable_t* m_settings = nullptr;
    struct _fluid_synth_t* m_synth = nullptr;
    struct _fluid_player_t* m_player = nullptr;
    const Segment* m_current = nullptr;
    int m_fontId = -1;
    double m_tempo = -1;
    int m_centibels = 0;
    float m_gain = 1.0f;
    std::vector<float> m_buffer;
};

}  // namespace pf::midi
