// FluidSynth behind the game's music: one synthesizer without an audio driver of its own,
// rendered by the sound library's mixer, its MIDI player clocked by the rendered samples.
#include "platform/midi/midi.h"

#include <fluidsynth.h>

#include "platform/dynlib.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace pf::midi {

namespace {

// FluidSynth is loaded with the first synthesizer (platform/dynlib.h): the game makes it when
// music first plays, and FluidSynth's libraries need not be loaded for the first screen.
#define SKARVEL_FLUIDSYNTH_FUNCTIONS(X) \
    X(delete_fluid_player) \
    X(delete_fluid_settings) \
    X(delete_fluid_synth) \
    X(fluid_player_add_mem) \
    X(fluid_player_get_current_tick) \
    X(fluid_player_get_status) \
    X(fluid_player_play) \
    X(fluid_player_seek) \
    X(fluid_player_set_loop) \
    X(fluid_player_set_tempo) \
    X(fluid_player_stop) \
    X(fluid_set_log_function) \
    X(fluid_settings_setint) \
    X(fluid_settings_setnum) \
    X(fluid_settings_setstr) \
    X(fluid_sfloader_set_callbacks) \
    X(fluid_synth_add_sfloader) \
    X(fluid_synth_all_sounds_off) \
    X(fluid_synth_sfload) \
    X(fluid_synth_sfunload) \
    X(fluid_synth_write_float) \
    X(new_fluid_defsfloader) \
    X(new_fluid_player) \
    X(new_fluid_settings) \
    X(new_fluid_synth)

struct FluidSynth {
    SKARVEL_FLUIDSYNTH_FUNCTIONS(SKARVEL_LIBRARY_FUNCTION)
};

FluidSynth g_fluid;
LibrarySet g_fluidLibrary{SKARVEL_SONAME_FLUIDSYNTH};

bool LoadFluidSynth() {
    return g_fluidLibrary.Load(
        [](LibrarySet& set) {
            auto& table = g_fluid;
            SKARVEL_FLUIDSYNTH_FUNCTIONS(SKARVEL_BIND_LIBRARY_FUNCTION)
        },
        nullptr);
}

// Synth::Create loads FluidSynth before anything else here runs.
const FluidSynth& Fs() { return g_fluid; }

// The SoundFont is read from memory: FluidSynth opens files by name only, so the name we hand it
// carries the address and size of the bytes, which our file callbacks read back.
constexpr const char* kMemoryPrefix = "&skarvel-memory:";

struct MemoryFile {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;
};

void* MemOpen(const char* name) {
    const std::size_t prefix = std::strlen(kMemoryPrefix);
    if (std::strncmp(name, kMemoryPrefix, prefix) != 0) return nullptr;
    void* address = nullptr;
    std::size_t size = 0;
    if (std::sscanf(name + prefix, "%p:%zu", &address, &size) != 2 || !address) return nullptr;
    return new MemoryFile{static_cast<const std::uint8_t*>(address), size, 0};
}

int MemRead(void* buffer, fluid_long_long_t count, void* handle) {
    auto* f = static_cast<MemoryFile*>(handle);
    if (count < 0 || static_cast<std::size_t>(count) > f->size - f->pos) return FLUID_FAILED;
    std::memcpy(buffer, f->data + f->pos, static_cast<std::size_t>(count));
    f->pos += static_cast<std::size_t>(count);
    return FLUID_OK;
}

int MemSeek(void* handle, fluid_long_long_t offset, int origin) {
    auto* f = static_cast<MemoryFile*>(handle);
    long long base = origin == SEEK_SET   ? 0
                     : origin == SEEK_CUR ? static_cast<long long>(f->pos)
                                          : static_cast<long long>(f->size);
    if (origin != SEEK_SET && origin != SEEK_CUR && origin != SEEK_END) return FLUID_FAILED;
    const long long target = base + offset;
    if (target < 0 || target > static_cast<long long>(f->size)) return FLUID_FAILED;
    f->pos = static_cast<std::size_t>(target);
    return FLUID_OK;
}

fluid_long_long_t MemTell(void* handle) {
    return static_cast<fluid_long_long_t>(static_cast<MemoryFile*>(handle)->pos);
}

int MemClose(void* handle) {
    delete static_cast<MemoryFile*>(handle);
    return FLUID_OK;
}

void Quiet(int, const char*, void*) {}

// The synthesizer's own level before the master volume. The game's volume curve puts its default
// (50) 21 dB below the top, and at the default the music must still be heard beside the race's
// effects: the game's songs measure about -30 dBFS there (the effects about -21), and so they
// reach full scale near the top of the curve.
constexpr double kSynthGain = 3.2;

// Above that the music's peaks are held at -1 dBFS (taken down at once, let back over
// kReleaseSeconds), so that the top of the curve is loud but never clips; below it the limiter
// leaves the music as it is.
constexpr float kCeiling = 0.891f;
constexpr double kReleaseSeconds = 0.15;

// The loader thread's nice value: a little below the game's own threads, so that on a single
// processor the frames come first. Not the lowest: on a busy machine a thread at nice 19 gets
// next to no time beside other programs, and the music came seconds late.
constexpr int kLoaderNice = 5;

}  // namespace

bool Synth::SetUp(int rate) { return MakeSettings(rate) && MakeSynthesizer(rate); }

bool Synth::MakeSettings(int rate) {
    // FluidSynth's messages go nowhere: the game reports what it needs itself.
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
        Fs().fluid_set_log_function(level, Quiet, nullptr);
    m_settings = Fs().new_fluid_settings();
    if (!m_settings) return false;
    Fs().fluid_settings_setnum(m_settings, "synth.sample-rate", rate);
    Fs().fluid_settings_setnum(m_settings, "synth.gain", kSynthGain);
    Fs().fluid_settings_setint(m_settings, "synth.polyphony", 64);
    Fs().fluid_settings_setint(m_settings, "synth.chorus.active", 0);
    Fs().fluid_settings_setint(m_settings, "synth.reverb.active", 0);
    // Every sample is read at load: the collection's bytes may go as soon as it is loaded.
    Fs().fluid_settings_setint(m_settings, "synth.dynamic-sample-loading", 0);
    Fs().fluid_settings_setstr(m_settings, "player.timing-source", "sample");
    Fs().fluid_settings_setint(m_settings, "player.reset-synth", 1);
    return true;
}

bool Synth::MakeSynthesizer(int rate) {
    m_synth = Fs().new_fluid_synth(m_settings);
    if (!m_synth) return false;
    fluid_sfloader_t* loader = Fs().new_fluid_defsfloader(m_settings);
    if (!loader) return false;
    Fs().fluid_sfloader_set_callbacks(loader, MemOpen, MemRead, MemSeek, MemTell, MemClose);
    Fs().fluid_synth_add_sfloader(m_synth, loader);  // the synth owns the loader from here
    m_release = static_cast<float>(1.0 - std::exp(-1.0 / (kReleaseSeconds * rate)));
    return true;
}

std::unique_ptr<Synth> Synth::Create(std::shared_ptr<snd::Mixer> mixer) {
    if (!mixer || !LoadFluidSynth()) return nullptr;
    std::unique_ptr<Synth> s(new Synth);
    if (!s->SetUp(mixer->Rate())) return nullptr;
    s->m_mixer = std::move(mixer);
    s->m_mixer->AddStream(*s);
    return s;
}

std::unique_ptr<Synth> Synth::CreateInBackground(std::shared_ptr<snd::Mixer> mixer,
                                                 std::unique_ptr<Collection> collection) {
    if (!mixer) return nullptr;
    std::unique_ptr<Synth> s(new Synth);
    // Loading from here on: the mixer leaves the synthesizer alone until the loader has made it.
    s->m_loading = true;
    // The settings here, on the game's thread: made on the loader's, their list of SDL's audio
    // devices read names SDL had freed on this one in the meantime (a game restarting itself).
    if (!LoadFluidSynth() || !s->MakeSettings(mixer->Rate())) s->m_setUpFailed = true;
    s->m_mixer = std::move(mixer);
    s->m_mixer->AddStream(*s);
    s->StartLoader(std::move(collection), true);
    return s;
}

Synth::~Synth() {
    if (m_mixer) m_mixer->RemoveStream(*this);
    WaitForCollection();
    std::lock_guard lock(m_mutex);
    DeletePlayer();
    if (m_synth) Fs().delete_fluid_synth(m_synth);
    if (m_settings) Fs().delete_fluid_settings(m_settings);
}

// ---- the game's side ------------------------------------------------------------------------

void Synth::UnloadCollection() {
    WaitForCollection();
    std::lock_guard lock(m_mutex);
    DeletePlayer();
    m_current = nullptr;
    m_playing = false;
    if (m_fontId >= 0) {
        Fs().fluid_synth_sfunload(m_synth, m_fontId, 1);
        m_fontId = -1;
    }
}

int Synth::LoadFont(const Collection& collection) {
    if (!m_synth) return -1;  // FluidSynth could not be set up
    char name[96];
    std::snprintf(name, sizeof name, "%s%p:%zu", kMemoryPrefix,
                  static_cast<const void*>(collection.Bytes().data()), collection.Bytes().size());
    const int id = Fs().fluid_synth_sfload(m_synth, name, 1);
    return id == FLUID_FAILED ? -1 : id;
}

bool Synth::LoadCollection(const Collection& collection) {
    UnloadCollection();
    std::lock_guard lock(m_mutex);
    m_fontId = LoadFont(collection);
    return m_fontId >= 0;
}

void Synth::LoadCollectionInBackground(std::unique_ptr<Collection> collection) {
    UnloadCollection();
    if (!collection) return;
    {
        // Under the lock: a block the mixer is rendering ends before the loader starts.
        std::lock_guard lock(m_mutex);
        m_loading = true;
    }
    StartLoader(std::move(collection), false);
}

void Synth::StartLoader(std::unique_ptr<Collection> collection, bool setUp) {
    const int rate = m_mixer->Rate();
    m_loader = std::thread([this, c = std::move(collection), setUp, rate] {
        // Below the game's frames (kLoaderNice), which leave it the time between them as they
        // wait for the display's pace. Only this thread is lowered (a Linux thread has its own
        // nice value).
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kLoaderNice);
        if (setUp && (m_setUpFailed || !MakeSynthesizer(rate)))
            m_setUpFailed = true;
        else if (c)
            m_fontId = LoadFont(*c);
        m_loading.store(false, std::memory_order_release);
    });
}

void Synth::WaitForCollection() {
    if (m_loader.joinable()) m_loader.join();
}

bool Synth::Play(const Segment& segment) {
    m_current = nullptr;
    m_playing = false;
    if (!HasCollection() || !segment.PlayableBytes()) {
        Send({Command::kStop});
        return false;
    }
    m_current = &segment;
    m_playing = true;
    m_tempo = -1;  // the file's own tempo until the game forces one
    Command play{Command::kPlay, segment.PlayableBytes(), segment.LoopStart(), segment.LoopEnd()};
    play.repeats = segment.GetRepeats();
    play.play = ++m_plays;
    Send(std::move(play));
    return true;
}

bool Synth::Stop() {
    m_current = nullptr;
    m_playing = false;
    Send({Command::kStop});
    return true;
}

bool Synth::IsPlaying() {
    m_ends.Receive(m_ended);
    for (std::uint64_t play : m_ended)
        if (play == m_plays) m_playing = false;
    m_ended.clear();
    return m_playing;
}

void Synth::SetTempo(double bpm) {
    m_tempo = bpm > 0 ? bpm : -1;
    Command tempo{Command::kTempo};
    tempo.value = m_tempo;
    Send(std::move(tempo));
}

void Synth::SetMasterVolume(int centibels) {
    m_centibels = centibels;
    Command gain{Command::kGain};
    gain.value = std::pow(10.0, centibels / 2000.0);
    Send(std::move(gain));
}

// ---- the mixer's side -----------------------------------------------------------------------

void Synth::DeletePlayer() {
    if (m_player) {
        Fs().fluid_player_stop(m_player);
        Fs().delete_fluid_player(m_player);
        m_player = nullptr;
    }
}

void Synth::StartPlayer() {
    DeletePlayer();
    if (m_fontId < 0 || !m_song) return;
    m_player = Fs().new_fluid_player(m_synth);
    if (!m_player) return;
    // Played once by FluidSynth: returning to the loop start is EndOfSongCheck's.
    if (Fs().fluid_player_add_mem(m_player, m_song->data(), m_song->size()) != FLUID_OK ||
        Fs().fluid_player_set_loop(m_player, 0) != FLUID_OK || Fs().fluid_player_play(m_player) != FLUID_OK) {
        DeletePlayer();
        return;
    }
    if (m_playerTempo > 0) Fs().fluid_player_set_tempo(m_player, FLUID_PLAYER_TEMPO_EXTERNAL_BPM, m_playerTempo);
}

void Synth::Apply(Command& command) {
    switch (command.kind) {
    case Command::kPlay:
        m_song = std::move(command.song);
        m_loopStart = command.loopStart;
        m_loopEnd = command.loopEnd;
        m_repeatsLeft = command.repeats;
        m_play = command.play;
        m_playerTempo = -1;
        StartPlayer();
        if (!m_player) m_ends.Offer(m_play);
        break;
    case Command::kStop:
        DeletePlayer();
        m_song.reset();
        Fs().fluid_synth_all_sounds_off(m_synth, -1);
        break;
    case Command::kTempo:
        m_playerTempo = command.value;
        if (!m_player) break;
        if (m_playerTempo > 0)
            Fs().fluid_player_set_tempo(m_player, FLUID_PLAYER_TEMPO_EXTERNAL_BPM, m_playerTempo);
        else
            Fs().fluid_player_set_tempo(m_player, FLUID_PLAYER_TEMPO_INTERNAL, 1.0);
        break;
    case Command::kGain: m_gain = static_cast<float>(command.value); break;
    }
}

void Synth::EndOfSongCheck() {
    if (Fs().fluid_player_get_status(m_player) != FLUID_PLAYER_PLAYING) {
        // Played out (FluidSynth ends a song a little after its last event).
        DeletePlayer();
        m_song.reset();
        m_ends.Offer(m_play);
        return;
    }
    // A song of length 0 has nothing to repeat: it plays once.
    if (m_repeatsLeft == 0 || m_loopEnd <= m_loopStart) return;
    const int tick = Fs().fluid_player_get_current_tick(m_player);
    if (tick < 0 || static_cast<std::uint64_t>(tick) < m_loopEnd) return;
    if (Fs().fluid_player_seek(m_player, static_cast<int>(m_loopStart)) == FLUID_OK && m_repeatsLeft > 0)
        --m_repeatsLeft;
}

void Synth::MixInto(float* stereo, int frames, int /*rate*/) {
    std::lock_guard lock(m_mutex);
    if (!m_synth || frames <= 0) return;
    // The loader thread has FluidSynth to itself: no music, and the commands wait for it.
    if (m_loading.load(std::memory_order_acquire)) return;
    m_commands.Receive(m_applying);
    for (Command& c : m_applying) Apply(c);
    m_applying.clear();
    m_ends.TryFlush();
    const std::size_t n = static_cast<std::size_t>(frames) * 2;
    if (m_buffer.size() < n) m_buffer.resize(n);
    std::fill(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(n), 0.0f);
    for (int done = 0; done < frames; done += kBlockFrames) {
        const int count = std::min(kBlockFrames, frames - done);
        float* block = m_buffer.data() + 2 * static_cast<std::size_t>(done);
        Fs().fluid_synth_write_float(m_synth, count, block, 0, 2, block, 1, 2);
        // The song's end is looked at after every block, so one block never plays more than
        // one pass of the song.
        if (m_player) EndOfSongCheck();
    }
    for (std::size_t i = 0; i < n; i += 2) {
        const float left = m_buffer[i] * m_gain, right = m_buffer[i + 1] * m_gain;
        const float peak = std::max(std::abs(left), std::abs(right));
        const float want = peak > kCeiling ? kCeiling / peak : 1.0f;
        m_limit = want < m_limit ? want : m_limit + (want - m_limit) * m_release;
        stereo[i] += left * m_limit;
        stereo[i + 1] += right * m_limit;
    }
}

}  // namespace pf::midi
