/*
 * Mixes sound samples and queued streams into 16-bit stereo and plays them through a replaceable
 * output backend. The game's calls change a Channel at once and send a Command; the mixer applies
 * the commands to its own Voices when the backend next asks for a buffer, so the two sides share
 * no channel state. Whether a sound has ended is reckoned from the clock on the game's side, not
 * reported by the mixer, so it also works without a device. End callbacks gather while channels
 * are advanced and run in Pump, which the game has to call. Channels and streams are summed as
 * floats, the channels limited first by themselves and then the whole sum again.
 */
#include "platform/sndlib/sndlib.h"

#include "platform/clock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pf::snd {

namespace {

// One counter serves all sessions, so a handle from one is not soon met again in another. It
// starts at 1 because 0 stands for no wave.
std::atomic<WaveHandle> g_nextWave{1};

// Reads byte by byte, so neither the alignment of p nor the byte order of the machine matters: the
// bytes 0x22 0x56 give 0x5622, which is 22050.
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Le32(const std::uint8_t* p) {
    // Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

// A header shorter than 16 bytes, or a null one, leaves the fields it lacks at zero. OpenWave
// relies on this to refuse it: a 14-byte body gives bitsPerSample 0, which is no accepted depth.
WaveFormat ReadWaveFormat(const std::uint8_t* fmtBody, std::size_t size) {
    std::uint8_t b[16] = {};
    if (fmtBody) std::memcpy(b, fmtBody, std::min<std::size_t>(size, sizeof b));
    WaveFormat f;
    f.formatTag = Le16(b);
    f.channels = Le16(b + 2);
    f.samplesPerSec = Le32(b + 4);
    f.avgBytesPerSec = Le32(b + 8);
    f.blockAlign = Le16(b + 12);
    f.bitsPerSample = Le16(b + 14);
    return f;
}

// ---- waves and channels ---------------------------------------------------------------------

struct Session::Wave {
    WaveHandle handle = 0;
    std::uint32_t rate = 0;
    int channels = 1;
    // Counts one sample per channel as one frame, so samples holds frames * channels values.
    // OpenWave makes no wave with 0 frames.
    std::size_t frames = 0;
    std::vector<std::int16_t> samples;  // interleaved when stereo
    int soundId = 0;
};

// A channel as the game sees it: what was last asked of it, and where its sample stands in the
// game's time (see AdvanceChannels).
struct Session::Channel {
    // FindChannel compares only the top byte; a channel whose whole word is 0 is not found by it.
    std::uint32_t config = 0;
    // Stop sets it back to 0, but a sound that runs out by itself leaves it set until the next
    // play or stop.
    WaveHandle wave = 0;
    int volume = kFullVolume;
    // Stays true while the channel is paused; it falls on Stop or when AdvanceChannels finds the
    // sample played out.
    bool started = false;
    // Moved to m_ended when the sound runs out, and dropped uncalled when it is stopped or
    // replaced by another play.
    std::function<void()> onEnd;
    Vec3 source;
    std::size_t frames = 0;  // of the sample started
    std::uint32_t rate = 0;  // the sample's own
    std::uint32_t hz = 0;    // 0: the sample's own rate
    int loopsLeft = 0;       // -1: without end
    double position = 0;     // in frames of the sample
    bool paused = false;
};

// A channel as the mixer plays it.
struct Session::Voice {
    // This reference keeps the samples alive while they are mixed, even after FreeWave has taken
    // the wave off the session's list.
    std::shared_ptr<const Wave> wave;  // null: nothing playing
    double position = 0;               // in frames of the wave
    std::uint32_t hz = 0;              // 0: the wave's own rate
    int loopsLeft = 0;                 // -1: without end
    int volume = kFullVolume;
    int pan = 0;
    bool paused = false;
};

// One change to one voice, on its way from the game's calls to MixChannels. Which of value, hz and
// wave counts depends on kind.
struct Session::Command {
    enum Kind : std::uint8_t { kPlay, kStop, kVolume, kFrequency, kPan, kPause, kResume };
    Kind kind = kStop;
    int channel = 0;
    int value = 0;  // volume, pan or loop count
    std::uint32_t hz = 0;
    std::shared_ptr<const Wave> wave;
};

// ---- streams --------------------------------------------------------------------------------

void QueuedStream::Push(const std::int16_t* stereo, std::size_t frames) {
    // The lock is shared with MixInto, so the queue cannot be moved in memory while it is being
    // mixed.
    std::lock_guard lock(m_mutex);
    // Drop what has been played before the queue grows, so it stays as long as what waits.
    if (m_read > 0) {
        m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(m_read));
        m_read = 0;
    }
    m_queue.insert(m_queue.end(), stereo, stereo + frames * 2);
}

// Drops what waits but leaves m_played alone, so a position worked out from PlayedFrames does not
// jump back.
void QueuedStream::Clear() {
    std::lock_guard lock(m_mutex);
    m_queue.clear();
    m_read = 0;
}

// m_queue and m_read count single samples, two to a frame, hence the halving.
std::size_t QueuedStream::QueuedFrames() const {
    std::lock_guard lock(m_mutex);
    return (m_queue.size() - m_read) / 2;
}

// Counts only frames taken from the queue: time that passes while the queue is empty does not add
// to it.
std::uint64_t QueuedStream::PlayedFrames() const {
    std::lock_guard lock(m_mutex);
    return m_played;
}

// Adds to the buffer rather than overwriting it, as other sources are already in it. The rate is
// ignored, so what is pushed must already be at the mixer's rate. When 300 frames wait and 512 are
// asked for, 300 are added, the rest of the buffer stays as it was and m_played grows by 300.
void QueuedStream::MixInto(float* stereo, int frames, int /*rate*/) {
    std::lock_guard lock(m_mutex);
    const std::size_t available = (m_queue.size() - m_read) / 2;
    const std::size_t n = std::min<std::size_t>(available, static_cast<std::size_t>(frames));
    const std::int16_t* src = m_queue.data() + m_read;
    for (std::size_t i = 0; i < n * 2; ++i) stereo[i] += static_cast<float>(src[i]) * (1.0f / 32768.0f);
    m_read += n * 2;
    m_played += n;
}

// ---- mixer ----------------------------------------------------------------------------------

void Mixer::AddStream(Stream& stream) {
    // Only the pointer is kept, so the stream must be removed before it is destroyed. Adding it
    // twice has no effect; otherwise it would be mixed, and its queue used up, twice per buffer.
    std::lock_guard lock(m_mutex);
    if (std::find(m_streams.begin(), m_streams.end(), &stream) == m_streams.end())
        m_streams.push_back(&stream);
}

// RenderFloat holds the same lock for a whole buffer, so once this returns the mixer no longer
// touches the stream.
void Mixer::RemoveStream(Stream& stream) {
    std::lock_guard lock(m_mutex);
    m_streams.erase(std::remove(m_streams.begin(), m_streams.end(), &stream), m_streams.end());
}

// The lock also covers m_session: a session being destroyed waits here until the buffer under way
// is done.
void Mixer::RenderFloat(float* out, int frames) {
    std::lock_guard lock(m_mutex);
    std::fill(out, out + static_cast<std::size_t>(frames) * 2, 0.0f);
    if (m_session) m_session->MixChannels(out, frames);
    for (Stream* s : m_streams) s->MixInto(out, frames, m_rate);
}

void Mixer::Render(std::int16_t* out, int frames) {
    // A negative count would turn into a huge size in the next line.
    if (frames <= 0) return;
    const std::size_t n = static_cast<std::size_t>(frames) * 2;
    if (m_scratch.size() < n) m_scratch.resize(n);  // grows once to the backend's buffer size
    RenderFloat(m_scratch.data(), frames);
    LimitSum(m_scratch.data(), frames);
    for (std::size_t i = 0; i < n; ++i) {
        // The upper bound is one step below 1.0 because 1.0 * 32768 is 32768, one more than a
        // 16-bit sample holds; -1.0 gives -32768, which fits.
        const float v = std::clamp(m_scratch[i], -1.0f, 32767.0f / 32768.0f);
        out[i] = static_cast<std::int16_t>(std::lrint(v * 32768.0f));
    }
}

void Mixer::LimitSum(float* stereo, int frames) {
    // The channels and the music are each held at -1 dBFS by their own limiters, but together
    // (the music under a loud race at volume 100) they still went past full scale and clipped:
    // the whole sum goes through the same limiter last.
    for (std::size_t i = 0; i < static_cast<std::size_t>(frames) * 2; i += 2) {
        // The louder side sets one gain for both, so limiting does not shift the stereo image. The
        // limiter keeps its gain from buffer to buffer, which avoids a jump at the seams.
        const float gain = m_limiter.Next(std::max(std::abs(stereo[i]), std::abs(stereo[i + 1])), m_rate);
        stereo[i] *= gain;
        stereo[i + 1] *= gain;
    }
}

// Gives the gain for one frame: it drops at once when a peak needs it and creeps back afterwards.
// The gain never ends above want, so, rounding aside, peak times gain stays within kCeiling. Must
// be called once per frame in order, since each result builds on the last.
float PeakLimiter::Next(float peak, int rate) {
    // Worked out on the first call and kept, so a limiter belongs to one sample rate.
    if (m_release == 0.0f) m_release = static_cast<float>(1.0 - std::exp(-1.0 / (kReleaseSeconds * rate)));
    const float want = peak > kCeiling ? kCeiling / peak : 1.0f;
    // A peak of twice kCeiling takes the gain to 0.5 on that very frame; when quiet follows, want
    // is 1 and the next gain is 0.5 + 0.5 * m_release.
    m_gain = want < m_gain ? want : m_gain + (want - m_gain) * m_release;
    return m_gain;
}

// ---- backends -------------------------------------------------------------------------------

bool NullAudioBackend::Open(Mixer& mixer) {
    // Without a device present this fails like a real backend, which lets the session's path
    // without output be run.
    if (!m_present) return false;
    m_mixer = &mixer;
    return true;
}

void NullAudioBackend::Close() { m_mixer = nullptr; }

// Takes the place of an audio thread: sound is rendered on the caller's thread, and only as far as
// asked.
void NullAudioBackend::Advance(int frames) {
    if (!m_mixer || frames <= 0) return;
    std::vector<std::int16_t> buffer(static_cast<std::size_t>(frames) * 2);
    m_mixer->Render(buffer.data(), frames);
    if (m_capture) m_captured.insert(m_captured.end(), buffer.begin(), buffer.end());
}

// The product is taken in 64 bits, since at 96000 Hz an int would overflow after some 22 seconds.
// Fractions are cut off: 10 ms at 22050 Hz is 220 frames, not 220.5, so many small steps fall
// slightly behind one large one.
void NullAudioBackend::AdvanceMs(int ms) {
    if (m_mixer) Advance(static_cast<int>(static_cast<std::int64_t>(m_mixer->Rate()) * ms / 1000));
}

namespace {
SdlAudioBackend g_sdlBackend;
AudioBackend* g_backend = nullptr;
}  // namespace

AudioBackend& GetAudioBackend() { return g_backend ? *g_backend : g_sdlBackend; }
// Null brings the SDL backend back. A session keeps the backend it was made with, so this has to
// be called before InitEx, and the backend must outlive that session.
void SetAudioBackend(AudioBackend* backend) { g_backend = backend; }

// ---- session --------------------------------------------------------------------------------

std::unique_ptr<Session> InitEx(InitConfig& config) {
    // Checked before anything is made; null is returned only for values out of range, not for a
    // missing device.
    if (config.sampleRate < 8000 || config.sampleRate > 96000 || config.channelCount < 1 ||
        config.channelCount > 64)
        return nullptr;
    AudioBackend& backend = GetAudioBackend();
    std::unique_ptr<Session> session(
        new Session(backend, static_cast<int>(config.sampleRate), static_cast<int>(config.channelCount)));
    // Without a device the session still keeps its channels: the game then plays, waits for
    // and chains its sounds exactly as it does with one, and only hears nothing.
    session->m_opened = backend.Open(*session->m_mixer);
    // Every channel is mixed in software; none is placed in space.
    config.hardware3DChannels = 0;
    return session;
}

Session::Session(AudioBackend& backend, int rate, int channels)
    : m_backend(backend), m_mixer(std::make_shared<Mixer>(rate)),
      m_channels(static_cast<std::size_t>(channels)), m_voices(static_cast<std::size_t>(channels)) {
    // Set before the backend is opened, because an opened device may ask for its first buffer
    // straight away.
    m_mixer->m_session = this;
}

Session::~Session() {
    // The backend is closed first so that it stops pulling. The mixer may live on through a
    // pointer from GetMixer, so its way back to this session is then cut under the lock; after
    // that it renders streams only.
    if (m_opened) m_backend.Close();
    std::lock_guard lock(m_mixer->m_mutex);
    m_mixer->m_session = nullptr;
}

int Session::ChannelCount() const { return static_cast<int>(m_channels.size()); }

// Records the error as well, so callers only have to return their failure value.
bool Session::ValidChannel(int channel) {
    if (channel >= 0 && channel < ChannelCount()) return true;
    m_lastError = kErrBadChannel;
    return false;
}

int Session::Activate(int) { return 0; }

// The session has a single mapping; the index is ignored here and in SetDistanceMapping.
int Session::GetDistanceMapping(int, DistanceMapping& out) {
    out = m_mapping;
    return 0;
}

int Session::SetDistanceMapping(int, int, const DistanceMapping& mapping) {
    m_mapping = mapping;
    return 0;
}

// Kept only to be read back: MixChannels uses neither the listener's nor a source's position.
int Session::SetListenerPosition(const Vec3& position, std::uint32_t) {
    m_listener = position;
    return 0;
}

int Session::GetListenerPosition(Vec3& out) {
    out = m_listener;
    return 0;
}

int Session::SetListenerOrientation(const Vec3&, const Vec3&, std::uint32_t) { return 0; }

int Session::SetSourcePosition(int channel, std::uint32_t, const Vec3& position) {
    if (!ValidChannel(channel)) return 1;
    m_channels[static_cast<std::size_t>(channel)].source = position;
    return 0;
}

int Session::GetSourcePosition(int channel, Vec3& out) {
    if (!ValidChannel(channel)) return 1;
    out = m_channels[static_cast<std::size_t>(channel)].source;
    return 0;
}

// All channels exist from the constructor on, so opening and closing succeed without doing
// anything, whatever the number.
int Session::OpenChannel(int, int) { return 0; }
int Session::CloseChannel(int, int) { return 0; }

int Session::ConfigureChannel(int channel, std::uint32_t word, int, int) {
    if (!ValidChannel(channel)) return 1;
    m_channels[static_cast<std::size_t>(channel)].config = word;
    return 0;
}

int Session::SetPanRate(int channel, int, int) { return ValidChannel(channel) ? 0 : 1; }
int Session::EnableChannel(int, int, std::uint32_t) { return 0; }
int Session::SetSpeakerPlacement(int) { return 0; }

// Copies the caller's PCM data into 16-bit samples, so the buffer is not needed after the call.
// Returns the new handle, or 0 with kErrBadWave for any other format.
WaveHandle Session::OpenWave(const WaveParams& params) {
    const WaveFormat f = ReadWaveFormat(params.format, params.format ? params.formatSize : 0);
    const bool pcm = f.formatTag == 1 && (f.channels == 1 || f.channels == 2) &&
                     (f.bitsPerSample == 8 || f.bitsPerSample == 16) && f.samplesPerSec >= 1 &&
                     f.samplesPerSec <= 384000;
    const std::size_t frameBytes = pcm ? std::size_t(f.channels) * (f.bitsPerSample / 8u) : 0;
    // Less than one whole frame is refused. MixChannels depends on it: its wrap-around loop takes
    // off the wave's length and would not end with a length of 0. For 16-bit stereo a frame is 4
    // bytes, so 10 bytes make 2 frames.
    if (!pcm || !params.data || params.dataLength < frameBytes) {
        m_lastError = kErrBadWave;
        return 0;
    }
    auto wave = std::make_shared<Wave>();
    wave->rate = f.samplesPerSec;
    wave->channels = f.channels;
    wave->frames = params.dataLength / frameBytes;  // a partial last frame is left out
    wave->soundId = params.soundId;
    const std::size_t count = wave->frames * f.channels;
    wave->samples.resize(count);
    const std::uint8_t* p = params.data;
    // 8-bit samples are unsigned with silence at 128: 0 becomes -32768, 128 becomes 0 and 255
    // becomes 32512.
    if (f.bitsPerSample == 8) {
        for (std::size_t i = 0; i < count; ++i)
            wave->samples[i] = static_cast<std::int16_t>((int(p[i]) - 128) * 256);
    } else {
        for (std::size_t i = 0; i < count; ++i) wave->samples[i] = static_cast<std::int16_t>(Le16(p + 2 * i));
    }
    wave->handle = g_nextWave.fetch_add(1);
    // After the counter wraps round it yields 0, which callers take for failure, so that value is
    // passed over.
    if (wave->handle == 0) wave->handle = g_nextWave.fetch_add(1);
    m_waves.push_back(std::move(wave));
    return m_waves.back()->handle;
}

// Stopping its channels also drops their end callbacks; one that AdvanceChannels has already moved
// to m_ended still runs at the next Pump.
int Session::FreeWave(WaveHandle wave) {
    auto it = std::find_if(m_waves.begin(), m_waves.end(), [&](auto& w) { return w->handle == wave; });
    if (it == m_waves.end()) {
        m_lastError = kErrBadWave;
        return 1;
    }
    // A channel still playing it stops: nothing plays a freed sample. (The mixer keeps its own
    // reference until it takes the stop.)
    for (int c = 0; c < ChannelCount(); ++c)
        if (m_channels[static_cast<std::size_t>(c)].wave == wave) Stop(c);
    m_waves.erase(it);
    return 0;
}

bool Session::HasWave(WaveHandle wave) const {
    return wave != 0 &&
           std::any_of(m_waves.begin(), m_waves.end(), [&](auto& w) { return w->handle == wave; });
}

// 0 stands for an unknown handle, since OpenWave takes no rate below 1; m_lastError is not
// touched.
std::uint32_t Session::GetWaveRate(WaveHandle wave) const {
    for (auto& w : m_waves)
        if (w->handle == wave) return w->rate;
    return 0;
}

// The change is heard from a later buffer on, as MixChannels collects commands only at the start
// of one.
void Session::Send(const Command& command) { m_commands.Send(command); }

// Null when no output was opened, as no backend would then pull what is added to the mixer.
std::shared_ptr<Mixer> Session::GetMixer() { return m_opened ? m_mixer : nullptr; }

// The caller must have checked the channel. Volume, frequency and pan stay as set and hold for the
// next sound on it.
void Session::Stop(int channel) {
    Channel& c = m_channels[static_cast<std::size_t>(channel)];
    c.started = false;
    c.paused = false;
    c.onEnd = nullptr;
    c.wave = 0;
    Command stop;
    stop.kind = Command::kStop;
    stop.channel = channel;
    Send(stop);
}

int Session::SetVolume(int channel, std::uint32_t flags, int volume) {
    if (volume < 0 || volume > kFullVolume) {
        m_lastError = kErrBadArgument;
        return 1;
    }
    Command set;
    set.kind = Command::kVolume;
    set.value = volume;
    // With this flag the channel number is ignored, so it is not checked either.
    if (flags & kVolumeAllChannels) {
        for (int c = 0; c < ChannelCount(); ++c) {
            m_channels[static_cast<std::size_t>(c)].volume = volume;
            set.channel = c;
            Send(set);
        }
        return 0;
    }
    if (!ValidChannel(channel)) return 1;
    m_channels[static_cast<std::size_t>(channel)].volume = volume;
    set.channel = channel;
    Send(set);
    return 0;
}

int Session::GetVolume(int channel, std::uint32_t, int& out) {
    if (!ValidChannel(channel)) return 1;
    out = m_channels[static_cast<std::size_t>(channel)].volume;
    return 0;
}

// The rate belongs to the channel, not to the sound: PlayEx does not reset it, so a channel set to
// 11025 plays later waves at 11025 too, whatever their own rate.
int Session::SetFrequency(int channel, std::uint32_t, std::uint32_t hz) {
    if (!ValidChannel(channel)) return 1;
    if (hz == 0 || hz > 1'536'000) {
        m_lastError = kErrBadArgument;
        return 1;
    }
    // What played so far played at the old rate.
    AdvanceChannels();
    m_channels[static_cast<std::size_t>(channel)].hz = hz;
    Command set;
    set.kind = Command::kFrequency;
    set.channel = channel;
    set.hz = hz;
    Send(set);
    return 0;
}

// A pan out of range is clamped, not refused. It is not kept in the Channel, since it has no
// bearing on when a sound ends.
int Session::SetPan(int channel, int pan) {
    if (!ValidChannel(channel)) return 1;
    Command set;
    set.kind = Command::kPan;
    set.channel = channel;
    set.value = std::clamp(pan, -kFullVolume, kFullVolume);
    Send(set);
    return 0;
}

int Session::PlayEx(int channel, std::uint32_t, WaveHandle wave, int loops, const PlayParams* params) {
    if (!ValidChannel(channel)) return 1;
    auto it = std::find_if(m_waves.begin(), m_waves.end(), [&](auto& w) { return w->handle == wave; });
    if (it == m_waves.end()) {
        m_lastError = kErrBadWave;
        return 1;
    }
    // loops counts the repeats after the first pass: 0 plays once, 2 plays three times, -1 plays
    // without end.
    if (loops < -1) {
        m_lastError = kErrBadArgument;
        return 1;
    }
    // Time up to now must be charged to the old sound: done later, it would be added to the new
    // one's position. It also lets an old sound that has just run out hand over its callback
    // before it is overwritten.
    AdvanceChannels();
    Channel& c = m_channels[static_cast<std::size_t>(channel)];
    c.wave = wave;
    c.started = true;
    c.onEnd = params ? params->onEnd : nullptr;
    c.frames = (*it)->frames;
    c.rate = (*it)->rate;
    c.loopsLeft = loops;
    c.position = 0;
    c.paused = false;
    Command play;
    play.kind = Command::kPlay;
    play.channel = channel;
    play.value = loops;
    // The command carries its own reference, so the wave outlives a FreeWave made before the mixer
    // has taken the command.
    play.wave = *it;
    Send(play);
    return 0;
}

int Session::FlushChannel(int channel, std::uint32_t) {
    if (!ValidChannel(channel)) return 1;
    Stop(channel);
    return 0;
}

int Session::PauseChannel(int channel, std::uint32_t) {
    if (!ValidChannel(channel)) return 1;
    // Counts the time played so far before the flag makes AdvanceChannels skip this channel.
    AdvanceChannels();
    m_channels[static_cast<std::size_t>(channel)].paused = true;
    Command pause;
    pause.kind = Command::kPause;
    pause.channel = channel;
    Send(pause);
    return 0;
}

int Session::RestartChannel(int channel, std::uint32_t) {
    if (!ValidChannel(channel)) return 1;
    // Called while the channel is still marked paused, so the clock moves on without the pause
    // being counted as playing time.
    AdvanceChannels();
    m_channels[static_cast<std::size_t>(channel)].paused = false;
    Command resume;
    resume.kind = Command::kResume;
    resume.channel = channel;
    Send(resume);
    return 0;
}

// Moves every running channel on by the time since the last call. Anything that alters how fast or
// whether a channel runs calls this first, as the whole stretch is reckoned with the present
// settings.
void Session::AdvanceChannels() {
    const std::int64_t now = PerfCounter();
    // The first call only starts the clock; there is no earlier reading to measure from.
    const std::int64_t elapsed = m_clockStarted ? now - m_lastCounter : 0;
    m_clockStarted = true;
    m_lastCounter = now;
    if (elapsed <= 0) return;
    const double seconds = static_cast<double>(elapsed) / static_cast<double>(PerfFrequency());
    for (Channel& c : m_channels) {
        if (!c.started || c.paused || c.frames == 0) continue;
        const double length = static_cast<double>(c.frames);
        // Half a second at 22050 Hz moves the position on by 11025 frames.
        c.position += seconds * static_cast<double>(c.hz ? c.hz : c.rate);
        if (c.position < length) continue;
        // Whole passes through the sample at once: a short sample looping for a long while
        // costs no more than a long one.
        const double passes = std::floor(c.position / length);
        if (c.loopsLeft < 0) {
            c.position -= passes * length;
            continue;
        }
        // With 1000 frames and 2 loops left, position 2500 means 2 passes: no loops are left and
        // the position becomes 500. Position 3100 means 3 passes, more than are left, so the sound
        // has ended.
        if (passes <= static_cast<double>(c.loopsLeft)) {
            c.loopsLeft -= static_cast<int>(passes);
            c.position -= passes * length;
            continue;
        }
        c.started = false;
        c.paused = false;
        // Only queued here: a callback may well start a new sound, which would change the channels
        // in the middle of this loop.
        if (c.onEnd) m_ended.push_back(std::move(c.onEnd));
        c.onEnd = nullptr;
    }
}

std::uint32_t Session::GetChannelStatus(int channel) {
    if (!ValidChannel(channel)) return 0;
    AdvanceChannels();
    return m_channels[static_cast<std::size_t>(channel)].started ? kStatusPlaying : 0;
}

// A channel number out of range counts as done, because GetChannelStatus gives 0 for it. A paused
// channel does not.
int Session::IsChannelDone(int channel) { return (GetChannelStatus(channel) & kStatusPlaying) ? 0 : 1; }

// Returns the first idle channel whose top config byte matches, or -1. It reserves nothing: a
// second search before PlayEx gives the same channel again.
int Session::FindChannel(const ChannelSearch& search) {
    AdvanceChannels();
    for (int c = std::max(0, search.firstChannel); c < ChannelCount(); ++c) {
        const Channel& ch = m_channels[static_cast<std::size_t>(c)];
        if ((ch.config >> 24) == (search.searchWord >> 24) && ch.config != 0 && !ch.started) return c;
    }
    return -1;
}

std::string Session::GetErrorText(int code) {
    switch (code) {
    case kErrNone: return "No error";
    case kErrBadChannel: return "No such channel";
    case kErrBadWave: return "Not a playable wave";
    case kErrNoOutput: return "No audio output";
    case kErrBadArgument: return "Value out of range";
    default: return "Unknown error";
    }
}

void Session::Pump() {
    // A callback that calls Pump itself gets nothing done, so callbacks do not nest.
    if (m_pumping) return;
    AdvanceChannels();
    std::vector<std::function<void()>> ended;
    // The list is taken over before the calls, so a sound that ends while they run is queued for
    // the next Pump and does not disturb this loop.
    ended.swap(m_ended);
    m_pumping = true;
    for (auto& f : ended)
        if (f) f();
    m_pumping = false;
}

// Called by RenderFloat under the mixer's lock; the voices are touched nowhere else, so they need
// no lock of their own.
void Session::MixChannels(float* out, int frames) {
    m_commands.Receive(m_applying);
    for (Command& cmd : m_applying) {
        // The index is not checked here: every sender has validated its channel.
        Voice& v = m_voices[static_cast<std::size_t>(cmd.channel)];
        switch (cmd.kind) {
        case Command::kPlay:
            // Only position, loops and pause start afresh; volume, frequency and pan carry over
            // from earlier commands, as they do on the game's side.
            v.wave = std::move(cmd.wave);
            v.position = 0;
            v.loopsLeft = cmd.value;
            v.paused = false;
            break;
        case Command::kStop:
            v.wave.reset();
            v.paused = false;
            break;
        case Command::kVolume: v.volume = cmd.value; break;
        case Command::kFrequency: v.hz = cmd.hz; break;
        case Command::kPan: v.pan = cmd.value; break;
        case Command::kPause: v.paused = true; break;
        case Command::kResume: v.paused = false; break;
        }
    }
    m_applying.clear();

    const double rate = m_mixer->Rate();
    // The channels are summed apart from the streams and go through the limiter before they
    // join them: a race puts many loud samples on the channels at once (engines, crashes,
    // pickups), and at the top of the volume curve their sum would clip.
    const std::size_t samples = static_cast<std::size_t>(frames) * 2;
    if (m_effects.size() < samples) m_effects.resize(samples);  // grows once to the buffer size
    std::fill(m_effects.begin(), m_effects.begin() + static_cast<std::ptrdiff_t>(samples), 0.0f);
    float* sum = m_effects.data();
    for (std::size_t index = 0; index < m_voices.size(); ++index) {
        Voice& c = m_voices[index];
        if (!c.wave || c.paused) continue;
        const Wave& w = *c.wave;
        // Frames of the wave per output frame: a 22050 Hz wave in a 44100 Hz mix moves by 0.5.
        const double step = (c.hz ? c.hz : w.rate) / rate;
        const float gain = static_cast<float>(c.volume) / (kFullVolume * 32768.0f);
        // Pan only turns the far side down: half way to the right gives left 0.5 and right 1.0 of
        // the gain.
        const float left = gain * (c.pan > 0 ? 1.0f - c.pan / float(kFullVolume) : 1.0f);
        const float right = gain * (c.pan < 0 ? 1.0f + c.pan / float(kFullVolume) : 1.0f);
        const std::size_t n = w.frames;
        const bool stereo = w.channels == 2;
        bool ended = false;
        for (int i = 0; i < frames && !ended; ++i) {
            // The position is below n here: a play starts it at 0 and the loop below brings it
            // back after each step, so i0 is a valid frame.
            const std::size_t i0 = static_cast<std::size_t>(c.position);
            const float frac = static_cast<float>(c.position - static_cast<double>(i0));
            std::size_t i1 = i0 + 1;
            // At the last frame the neighbour is the first one if another pass follows, which
            // keeps the loop seam smooth; on the last pass the frame is blended with itself.
            if (i1 >= n) i1 = c.loopsLeft != 0 ? 0 : i0;
            float l, r;
            if (stereo) {
                l = w.samples[2 * i0] + (w.samples[2 * i1] - w.samples[2 * i0]) * frac;
                r = w.samples[2 * i0 + 1] + (w.samples[2 * i1 + 1] - w.samples[2 * i0 + 1]) * frac;
            } else {
                l = r = w.samples[i0] + (w.samples[i1] - w.samples[i0]) * frac;
            }
            sum[2 * i] += l * left;
            sum[2 * i + 1] += r * right;
            c.position += step;
            // A loop, not a single test, because one step can cross a short wave more than once:
            // with 3 frames and a step of 8 from position 0, two passes are used up and the
            // position is 2.
            while (c.position >= static_cast<double>(n)) {
                if (c.loopsLeft == 0) {
                    ended = true;
                    break;
                }
                if (c.loopsLeft > 0) --c.loopsLeft;
                c.position -= static_cast<double>(n);
            }
        }
        // Let go only after the frame loop, as w refers to the wave this pointer holds. The game's
        // side is not told; its clock finds the end by itself.
        if (ended) c.wave.reset();
    }
    LimitEffects(sum, out, frames);
}

// Adds the limited channels to out. The session's limiter is separate from the mixer's, so loud
// effects are turned down here without pulling the streams down with them.
void Session::LimitEffects(const float* sum, float* out, int frames) {
    for (std::size_t i = 0; i < static_cast<std::size_t>(frames) * 2; i += 2) {
        const float gain = m_limiter.Next(std::max(std::abs(sum[i]), std::abs(sum[i + 1])), m_mixer->Rate());
        out[i] += sum[i] * gain;
        out[i + 1] += sum[i + 1] * gain;
    }
}

}  // namespace pf::snd
