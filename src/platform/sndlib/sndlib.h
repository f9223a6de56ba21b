#pragma once
// The game's sound library: a software mixer of numbered channels over one audio output.
//
// A Session is the library handle the sound manager keeps. It holds the channels, the waves
// opened from memory and the Mixer that turns them (and any extra Streams, such as the music
// synthesizer or a video's soundtrack) into one stereo signal for the output backend.
//
// Threads: every Session call is made on the main thread. The output may render on its own
// thread (SDL's audio thread). The main thread never waits for that thread's work: what the game
// changes (plays, stops, volumes, frequencies, pans, pauses) is handed over as commands that the
// mixer applies before its next block. The game reads every channel's state from its own side,
// which follows each sample through the game's time (the installed clock, pf::PerfCounter), never
// through the output's progress: when a sample ends, and so what the game does next, depends only
// on what the game asked and when, not on the device, its buffering or how fast the output thread
// runs. End-of-sample callbacks run on the main thread in Pump(), called by the game once per
// frame and after each play.
//
// Results follow the sound manager's conventions: 0 for success and non-zero for failure from
// the set, play, stop and configuration calls; a channel number or -1 from the channel search.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pf::snd {

// Values passed from one thread to another without either waiting for the other's work: the
// list they share is locked only to move values across. The game's thread Sends (at most it waits
// for such a move); the output's thread Offers, which never waits: what it cannot hand over at
// once stays in its own list until its next Offer or TryFlush. Receive takes what has arrived
// when the list is free, and nothing (until the next call) when it is not.
template <class T>
class Handoff {
public:
    void Send(T value) {
        std::lock_guard lock(m_mutex);
        m_shared.push_back(std::move(value));
    }
    void Offer(T value) {
        m_outgoing.push_back(std::move(value));
        TryFlush();
    }
    void TryFlush() {
        if (m_outgoing.empty()) return;
        std::unique_lock lock(m_mutex, std::try_to_lock);
        if (!lock) return;
        for (T& v : m_outgoing) m_shared.push_back(std::move(v));
        m_outgoing.clear();
    }
    // Appends what has arrived to `into`.
    void Receive(std::vector<T>& into) {
        std::unique_lock lock(m_mutex, std::try_to_lock);
        if (!lock) return;
        for (T& v : m_shared) into.push_back(std::move(v));
        m_shared.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<T> m_shared;
    std::vector<T> m_outgoing;  // the offering thread's own
};

// Bit of GetChannelStatus that is set while a channel has a sample started (paused included).
constexpr std::uint32_t kStatusPlaying = 0x100;
// SetVolume flag bit: every channel at once (the channel argument is then ignored).
constexpr std::uint32_t kVolumeAllChannels = 0x01;
// Volumes run from 0 (silent) to 32767 (full scale), linear.
constexpr int kFullVolume = 32767;

// Error codes of GetLastError (0: none).
enum Error : int {
    kErrNone = 0,
    kErrBadChannel = 1,
    kErrBadWave = 2,
    kErrNoOutput = 3,
    kErrBadArgument = 4,
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

// What the caller asks of a new session; the library answers hardware3DChannels (always 0:
// every channel is mixed in software and none is placed in space).
struct InitConfig {
    std::uint32_t flags = 0;
    std::uint32_t sampleRate = 22050;  // the mixer's rate, 8000 to 96000
    std::uint32_t channelCount = 21;   // 1 to 64
    std::int32_t hardware3DChannels = -1;
};

struct DistanceMapping {
    float minDistance = 1.0f;
    float maxDistance = 100.0f;
    float rolloff = 1.0f;
};

// The "fmt " body of a RIFF WAVE file as the library reads it (only PCM is played).
struct WaveFormat {
    std::uint16_t formatTag = 0;  // 1: PCM
    std::uint16_t channels = 0;   // 1 or 2
    std::uint32_t samplesPerSec = 0;
    std::uint32_t avgBytesPerSec = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;  // 8 (unsigned) or 16 (signed, little-endian)
};
// Reads a WaveFormat from the first bytes of a "fmt " body (missing bytes read as zero).
WaveFormat ReadWaveFormat(const std::uint8_t* fmtBody, std::size_t size);

// The five values of a wave opened from memory. The library copies the samples, so the
// caller's buffer may go away after OpenWave.
struct WaveParams {
    const std::uint8_t* format = nullptr;  // "fmt " body
    std::size_t formatSize = 0;
    const std::uint8_t* data = nullptr;  // first sample byte
    std::size_t dataLength = 0;          // sample bytes
    int soundId = 0;
};

// Waves are numbered across every session of the run, so a number kept past the end of its
// session never names a wave of a later one. 0 is no wave.
using WaveHandle = std::uint32_t;

// Optional part of PlayEx: a callback run (on the main thread, from Pump) when the sample has
// played to its end. A channel stopped by FlushChannel does not call it.
struct PlayParams {
    std::function<void()> onEnd;
};

// The channel search: the first channel whose configuration word has the search word's top
// byte, at firstChannel or above, with nothing started on it.
struct ChannelSearch {
    std::uint32_t searchWord = 0;
    int firstChannel = 0;
};

// Something else the mixer plays besides the channels (music, a video's soundtrack). MixInto
// adds the stream's sound into `stereo` (frames interleaved left/right, full scale +-1.0) at
// the mixer's rate. It runs with the mixer's lock held, on the output's thread: it must not
// call back into the Session or the Mixer.
class Stream {
public:
    virtual ~Stream() = default;
    virtual void MixInto(float* stereo, int frames, int rate) = 0;
};

// A stream fed from the main thread with interleaved stereo 16-bit frames already at the
// mixer's rate (a video's decoded soundtrack); what has not been played when the queue runs dry
// is silence. PlayedFrames counts the frames the output has consumed: a clock for pacing.
class QueuedStream : public Stream {
public:
    void Push(const std::int16_t* stereo, std::size_t frames);
    void Clear();
    std::size_t QueuedFrames() const;
    std::uint64_t PlayedFrames() const;
    void MixInto(float* stereo, int frames, int rate) override;

private:
    mutable std::mutex m_mutex;
    std::vector<std::int16_t> m_queue;  // interleaved
    std::size_t m_read = 0;             // samples (not frames) consumed from m_queue
    std::uint64_t m_played = 0;
};

class Session;

// Holds a stereo sum's peaks at -1 dBFS: taken down at once, let back over the release time;
// below the ceiling the sound passes as it is. One for the channels' sum, one for the whole mix.
class PeakLimiter {
public:
    // The gain for the next frame, its two samples' larger magnitude given.
    float Next(float peak, int rate);

private:
    static constexpr float kCeiling = 0.891f;
    static constexpr double kReleaseSeconds = 0.15;
    float m_gain = 1.0f;
    float m_release = 0.0f;  // the gain's return towards 1 per frame
};

// The mixing stage shared by the session's channels and the extra streams.
class Mixer {
public:
    explicit Mixer(int rate) : m_rate(rate) {}
    int Rate() const { return m_rate; }
    // The caller keeps ownership and removes the stream before destroying it.
    void AddStream(Stream& stream);
    void RemoveStream(Stream& stream);
    // Mixes `frames` stereo frames into out (interleaved, clipped to 16 bits). Called by the
    // output backend.
    void Render(std::int16_t* out, int frames);
    // The same into floats (unclipped); used by Render and the benchmark.
    void RenderFloat(float* out, int frames);

private:
    friend class Session;
    // Holds the whole sum's peaks at the session's ceiling (on the output's thread).
    void LimitSum(float* stereo, int frames);
    std::mutex m_mutex;
    int m_rate;
    Session* m_session = nullptr;  // set while a session owns this mixer
    std::vector<Stream*> m_streams;
    std::vector<float> m_scratch;
    PeakLimiter m_limiter;  // the whole sum's
};

// Where the mixed sound goes: chosen once for the run, as the clock is.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    // Starts pulling from the mixer at its rate; false when there is no device.
    virtual bool Open(Mixer& mixer) = 0;
    // Stops pulling; after Close returns the mixer is not touched again.
    virtual void Close() = 0;
    virtual std::string Name() const = 0;
};

// SDL2 audio: the driver SDL picks (SDL_AUDIODRIVER chooses, e.g. "dummy" or "disk"). Open
// fails when SDL finds no device, which leaves the game silent.
class SdlAudioBackend : public AudioBackend {
public:
    bool Open(Mixer& mixer) override;
    void Close() override;
    std::string Name() const override;

private:
    std::uint32_t m_device = 0;
    bool m_subsystem = false;
};

// No device: the mixer advances only when Advance is called, so tests decide exactly how much
// time passes. What is rendered is kept when capture is on.
class NullAudioBackend : public AudioBackend {
public:
    bool Open(Mixer& mixer) override;
    void Close() override;
    std::string Name() const override { return "null"; }
    // Renders `frames` frames (nothing when no session is open).
    void Advance(int frames);
    void AdvanceMs(int ms);
    void SetCapture(bool on) { m_capture = on; }
    const std::vector<std::int16_t>& Captured() const { return m_captured; }
    void ClearCaptured() { m_captured.clear(); }
    // When false, Open fails as on a machine without a sound device.
    void SetDevicePresent(bool present) { m_present = present; }
    bool IsOpen() const { return m_mixer != nullptr; }

private:
    Mixer* m_mixer = nullptr;
    bool m_capture = false;
    bool m_present = true;
    std::vector<std::int16_t> m_captured;
};

// The installed backend; SDL until SetAudioBackend. SetAudioBackend(nullptr) restores it. The
// caller keeps ownership of the backend it installs.
AudioBackend& GetAudioBackend();
void SetAudioBackend(AudioBackend* backend);

// A library session: the handle. Made by InitEx, closed by destroying it.
class Session {
public:
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    int ChannelCount() const;

    int Activate(int on);
    int GetDistanceMapping(int index, DistanceMapping& out);
    int SetDistanceMapping(int index, int flags, const DistanceMapping& mapping);
    int SetListenerPosition(const Vec3& position, std::uint32_t flags);
    int GetListenerPosition(Vec3& out);
    int SetListenerOrientation(const Vec3& front, const Vec3& up, std::uint32_t flags);
    int SetSourcePosition(int channel, std::uint32_t flags, const Vec3& position);
    int GetSourcePosition(int channel, Vec3& out);
    int OpenChannel(int first, int count);
    int CloseChannel(int first, int count);
    int ConfigureChannel(int channel, std::uint32_t word, int a, int b);
    int SetPanRate(int channel, int a, int b);
    int EnableChannel(int first, int count, std::uint32_t flags);
    int SetSpeakerPlacement(int placement);

    // A wave from a "fmt " body and its samples; 0 when the format is not 8- or 16-bit PCM,
    // mono or stereo, at 1 Hz to 384 kHz, or there is not one whole frame of samples.
    WaveHandle OpenWave(const WaveParams& params);
    int FreeWave(WaveHandle wave);
    bool HasWave(WaveHandle wave) const;
    std::uint32_t GetWaveRate(WaveHandle wave) const;

    int SetVolume(int channel, std::uint32_t flags, int volume);
    int GetVolume(int channel, std::uint32_t flags, int& out);
    int SetFrequency(int channel, std::uint32_t flags, std::uint32_t hz);
    // -32767 (left) to 32767 (right), 0 centre.
    int SetPan(int channel, int pan);
    // loops: -1 until stopped, 0 once, n: n more times.
    int PlayEx(int channel, std::uint32_t flags, WaveHandle wave, int loops, const PlayParams* params);
    int FlushChannel(int channel, std::uint32_t flags);
    int PauseChannel(int channel, std::uint32_t flags);
    int RestartChannel(int channel, std::uint32_t flags);
    std::uint32_t GetChannelStatus(int channel);
    int IsChannelDone(int channel);
    int FindChannel(const ChannelSearch& search);

    int GetLastError() const { return m_lastError; }
    static std::string GetErrorText(int code);

    // The mixer this session plays through (what the music and the videos add streams to);
    // null when there is no output. Shared: a stream's owner may outlive the session (the music
    // is stopped after the sound); once the session is closed nothing renders the mixer any more.
    std::shared_ptr<Mixer> GetMixer();
    // Runs the end-of-sample callbacks queued since the last Pump, on the caller's thread. A
    // Pump inside one of those callbacks returns at once (the outer one goes on).
    void Pump();

private:
    friend std::unique_ptr<Session> InitEx(InitConfig& config);
    friend class Mixer;
    struct Wave;
    struct Channel;
    struct Voice;
    struct Command;
    Session(AudioBackend& backend, int rate, int channels);
    bool ValidChannel(int channel);
    void Send(const Command& command);
    void Stop(int channel);  // the game's side of a stop, and the command
    // Moves every playing channel on by the game's time since the last call: a sample that has
    // played its passes stops, and its callback waits for Pump.
    void AdvanceChannels();
    void MixChannels(float* out, int frames);  // mixer lock held, on the output's thread
    // Adds the channels' sum to out through their peak limiter, which holds them at -1 dBFS
    // as the music is held (mixer lock held).
    void LimitEffects(const float* sum, float* out, int frames);

    AudioBackend& m_backend;
    std::shared_ptr<Mixer> m_mixer;
    // The game's side: what it has asked of each channel, and which have ended since.
    std::vector<Channel> m_channels;
    std::vector<std::shared_ptr<const Wave>> m_waves;
    std::int64_t m_lastCounter = 0;  // the clock at the last AdvanceChannels
    bool m_clockStarted = false;
    std::vector<std::function<void()>> m_ended;  // run by Pump
    bool m_pumping = false;
    // Between the sides.
    Handoff<Command> m_commands;
    // The mixer's side, touched only under the mixer's lock.
    std::vector<Voice> m_voices;
    std::vector<Command> m_applying;
    std::vector<float> m_effects;  // the channels' sum before the limiter
    PeakLimiter m_limiter;         // the channels' sum's
    int m_lastError = kErrNone;
    bool m_opened = false;
    Vec3 m_listener;
    DistanceMapping m_mapping;
};

// Opens a session on the installed backend; null when the configuration is out of range. A
// backend without a device gives a session without output (GetMixer null): its channels play
// and end in the game's time all the same. Fills config.hardware3DChannels.
std::unique_ptr<Session> InitEx(InitConfig& config);

}  // namespace pf::snd
