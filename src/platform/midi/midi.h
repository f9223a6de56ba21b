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
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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

// The longest song in ticks: the synthesizer counts them in 32 signed bits.
constexpr std::uint64_t kMaxLengthTicks = 0x7FFFFFFF;

// Checks a whole Standard MIDI File: the header, every track chunk inside the file, every event
// inside its track (lengths, running status, data bytes below 0x80, tempo events of 3 bytes),
// and a length of at most kMaxLengthTicks.
// False (with a reason in `error` when given) for anything else; never reads outside the bytes.
bool ParseSmf(const std::uint8_t* data, std::size_t size, SmfInfo* info, std::string* error = nullptr);

// One piece of music: a checked MIDI file image, its length, its loop points (0..length when
// loaded) and its repeat count (-1: without end). A song of length 0 (nothing after its first
// tick) plays once even when it should repeat: there is nothing to repeat.
class Segment {
public:
    static std::unique_ptr<Segment> FromMemory(const std::uint8_t* data, std::size_t size);
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }
    // What the synthesizer is given: the same music as one track of checked events (shared, so
    // that a song being played outlives a segment deleted meanwhile).
    const std::shared_ptr<const std::vector<std::uint8_t>>& PlayableBytes() const { return m_playable; }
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
    std::shared_ptr<const std::vector<std::uint8_t>> m_playable;
    SmfInfo m_info;
    std::uint64_t m_loopStart = 0, m_loopEnd = 0;
    int m_repeats = 0;
};

// The instrument collection: a SoundFont 2 image ("RIFF" ... "sfbk" whose RIFF size fits).
// The synthesizer reads its samples out of it when loading it and not afterwards, so it need not
// outlive Synth::LoadCollection.
class Collection {
public:
    static std::unique_ptr<Collection> FromMemory(const std::uint8_t* data, std::size_t size);
    // The same, keeping the given bytes rather than a copy of them (a SoundFont is megabytes).
    static std::unique_ptr<Collection> FromMemory(std::vector<std::uint8_t>&& bytes);
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

// FluidSynth rendering into a mixer of the sound library. Every call is made on the main
// thread, which never waits for the mixer's thread: playing, stopping, tempo and volume are
// handed over as commands that the mixer's thread carries out before its next block, and the
// end of a song comes back the same way. Only the instruments are loaded and dropped under the
// synth's lock (at start and stop).
//
// The work of one block is bounded whatever the song: FluidSynth's player plays the song once,
// and the repeats are ours, at most one return to the loop start per 64 frames. A song of length
// 0 is not repeated at all (it would return to its start without end inside one block).
class Synth : public snd::Stream {
public:
    // Null when FluidSynth cannot be set up at the mixer's rate.
    static std::unique_ptr<Synth> Create(std::shared_ptr<snd::Mixer> mixer);
    // The same with the instruments, made on a thread of its own at a lowered priority, and
    // returns at once: loading FluidSynth's libraries, making the synthesizer and reading the
    // SoundFont's samples take a tenth of a second and more, which no frame of the game should
    // wait for nor share its processor with. Until they are in, it is as LoadCollectionInBackground
    // leaves it; SetUpFailed tells afterwards when FluidSynth could not be set up.
    static std::unique_ptr<Synth> CreateInBackground(std::shared_ptr<snd::Mixer> mixer,
                                                     std::unique_ptr<Collection> collection);
    // A background set-up has ended and found FluidSynth missing or refusing the mixer's rate.
    bool SetUpFailed() const { return !m_loading.load(std::memory_order_acquire) && m_setUpFailed; }
    ~Synth() override;
    Synth(const Synth&) = delete;
    Synth& operator=(const Synth&) = delete;

    // Replaces the instruments; false (and no instruments) when FluidSynth refuses them.
    bool LoadCollection(const Collection& collection);
    // Replaces the instruments on a thread of its own and returns at once: FluidSynth reads the
    // samples of a SoundFont of megabytes for a tenth of a second and more, which no frame of
    // the game should wait for. The mixer renders no music until they are in, and what the game
    // asks meanwhile (a song, its tempo, the volume) waits for them, in order. HasCollection is
    // true from here on, unless FluidSynth refuses them.
    void LoadCollectionInBackground(std::unique_ptr<Collection> collection);
    // Waits for instruments loading in the background to be in (or refused).
    void WaitForCollection();
    bool HasCollection() const { return m_fontId >= 0 || m_loading; }
    // Stops the music and lets the instruments go.
    void UnloadCollection();
    // Starts the segment from its beginning, replacing what plays; false without instruments.
    bool Play(const Segment& segment);
    // Silences everything at once.
    bool Stop();
    // A segment is started and has not ended (a song that does not repeat ends).
    bool IsPlaying();
    // Beats per minute from now on, in place of the file's own tempo events; -1 returns to
    // the file's tempo.
    void SetTempo(double bpm);
    double GetTempo() const { return m_tempo; }
    // Master volume in hundredths of a decibel (0 is full scale, -4000 is 40 dB down).
    void SetMasterVolume(int centibels);
    int GetMasterVolume() const { return m_centibels; }
    const Segment* CurrentSegment() const { return m_current; }

    void MixInto(float* stereo, int frames, int rate) override;

    // Frames rendered per step of the player: the most often a repeat can begin.
    static constexpr int kBlockFrames = 64;

private:
    struct Command {
        enum Kind : std::uint8_t { kPlay, kStop, kTempo, kGain } kind = kStop;
        std::shared_ptr<const std::vector<std::uint8_t>> song;
        std::uint64_t loopStart = 0, loopEnd = 0;
        int repeats = 0;
        std::uint64_t play = 0;
        double value = 0;  // tempo or gain
    };
    Synth() = default;
    bool SetUp(int rate);  // FluidSynth's settings, synthesizer and memory loader
    // The two halves of SetUp. The settings ask SDL for its audio devices (FluidSynth's own SDL
    // driver lists them), so they are made on the game's thread, which makes every other SDL call.
    bool MakeSettings(int rate);
    bool MakeSynthesizer(int rate);
    // Runs work on the loader thread at a lowered priority, m_loading set until it ends.
    void StartLoader(std::unique_ptr<Collection> collection, bool setUp);
    void Send(Command command) { m_commands.Send(std::move(command)); }
    void Apply(Command& command);  // the mixer's side, m_mutex held
    void StartPlayer();            // m_mutex held
    void DeletePlayer();           // m_mutex held
    void EndOfSongCheck();         // m_mutex held, after each block
    int LoadFont(const Collection& collection);  // FluidSynth's font id, or -1

    std::shared_ptr<snd::Mixer> m_mixer;
    struct _fluid_hashtable_t* m_settings = nullptr;
    struct _fluid_synth_t* m_synth = nullptr;
    std::atomic<int> m_fontId{-1};
    // Set (under m_mutex) while the loader thread reads instruments: the mixer's side leaves
    // FluidSynth alone meanwhile.
    std::atomic<bool> m_loading{false};
    bool m_setUpFailed = false;  // written by the loader thread before m_loading clears
    std::thread m_loader;

    // The game's side.
    const Segment* m_current = nullptr;
    bool m_playing = false;
    std::uint64_t m_plays = 0;
    double m_tempo = -1;
    int m_centibels = 0;
    std::vector<std::uint64_t> m_ended;

    snd::Handoff<Command> m_commands;
    snd::Handoff<std::uint64_t> m_ends;

    // The mixer's side, under m_mutex.
    std::mutex m_mutex;
    struct _fluid_player_t* m_player = nullptr;
    std::shared_ptr<const std::vector<std::uint8_t>> m_song;
    std::uint64_t m_loopStart = 0, m_loopEnd = 0;
    int m_repeatsLeft = 0;  // -1: without end
    std::uint64_t m_play = 0;
    double m_playerTempo = -1;
    float m_gain = 1.0f;
    float m_limit = 1.0f;    // the peak limiter's gain
    float m_release = 0.0f;  // its return towards 1 per frame
    std::vector<Command> m_applying;
    std::vector<float> m_buffer;
};

}  // namespace pf::midi
