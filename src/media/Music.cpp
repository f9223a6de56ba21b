#include "media/Music.h"

#include "app/App.h"
#include "app/GameOptions.h"
#include "app/GameStateMan.h"
#include "media/MediaHost.h"

#include <cmath>

// ---- CMusic ---------------------------------------------------------------------------------

bool CMusic::Load(int musicId, std::vector<std::uint8_t> data) {
    m_musicId = musicId;
    m_data = std::move(data);
    m_segment = pf::midi::Segment::FromMemory(m_data.data(), m_data.size());
    if (!m_segment) return false;
    m_segment->SetLoopPoints(0, m_segment->Length());
    m_segment->SetRepeats(-1);
    return true;
}

// ---- CMusicWrapper --------------------------------------------------------------------------

CMusicWrapper::~CMusicWrapper() { StopManager(); }

int CMusicWrapper::StartManager() {
    if (m_mixer) return 0;
    // The synthesizer plays through the sound library's mixer: without a started sound manager
    // there is nothing to play through, and the music stays silent.
    pf::snd::Session* session = MediaHost().GetSoundSession();
    if (!session || !session->GetMixer()) {
        MediaHost().Log("Could not set DSound to the DMusic object!");
        return 1;
    }
    m_mixer = session->GetMixer();
    m_bStarted = true;
    return 0;
}

int CMusicWrapper::StopManager() {
    m_synth.reset();
    m_mixer.reset();
    m_pendingCollection = -1;
    m_playWhenLoaded = false;
    m_currentSegment = nullptr;
    m_bStarted = false;
    return 0;
}

bool CMusicWrapper::EnsureSynth() {
    if (m_synth) return true;
    if (!m_mixer) return false;
    m_synth = pf::midi::Synth::Create(m_mixer);
    if (!m_synth) {
        MediaHost().Log("Could not create Performance");
        // Tried once: a synthesizer that cannot be made now will not be made later.
        m_mixer.reset();
        return false;
    }
    SetVolume(m_volume);
    return true;
}

bool CMusicWrapper::LoadCollection(int assetId) { return LoadInstruments(assetId, false); }

bool CMusicWrapper::LoadInstruments(int assetId, bool background) {
    m_pendingCollection = -1;
    std::vector<std::uint8_t> bytes;
    if (background && !m_synth && m_mixer) {
        // The first music: FluidSynth's libraries, the synthesizer and the instruments are all
        // made beside the game, and the music begins when they are in. Only the asset is read
        // here: the resource libraries belong to this thread.
        if (MediaHost().LoadAsset(assetId, bytes)) {
            if (std::unique_ptr<pf::midi::Collection> collection =
                    pf::midi::Collection::FromMemory(std::move(bytes))) {
                m_synth = pf::midi::Synth::CreateInBackground(m_mixer, std::move(collection));
                SetVolume(m_volume);
                return true;
            }
        }
        // Instruments that cannot be read leave a synthesizer without them, as below.
        EnsureSynth();
        return false;
    }
    if (!EnsureSynth()) return false;
    m_synth->UnloadCollection();
    if (!MediaHost().LoadAsset(assetId, bytes)) return false;
    // The asset's bytes are the one copy the synthesizer reads its samples from; once loaded,
    // FluidSynth holds the samples and the bytes go.
    std::unique_ptr<pf::midi::Collection> collection = pf::midi::Collection::FromMemory(std::move(bytes));
    if (!collection) return false;
    if (!background) return m_synth->LoadCollection(*collection);
    m_synth->LoadCollectionInBackground(std::move(collection));
    return true;
}

bool CMusicWrapper::SynthUsable() {
    if (!m_synth || !m_synth->SetUpFailed()) return m_synth != nullptr;
    // Made in the background, and FluidSynth could not be set up: as when it cannot be made
    // at once, tried once.
    MediaHost().Log("Could not create Performance");
    m_synth.reset();
    m_mixer.reset();
    m_currentSegment = nullptr;
    return false;
}

void CMusicWrapper::Update() {
    if (!m_playWhenLoaded) return;
    m_playWhenLoaded = false;
    if (m_pendingCollection != -1) LoadInstruments(m_pendingCollection, true);
    if (m_currentMusicId == -1 || m_paused) return;
    PlaySegment(m_currentMusicId);
    SetTempo(m_tempo);
}

bool CMusicWrapper::PlaySegment(int musicId) {
    m_currentMusicId = musicId;
    // The first music asks for the instruments: they are read at the next update, so that the
    // frame that asked (the game's first) is not held up by megabytes it does not show, and
    // then load beside the game; the music begins when they are in.
    if (m_pendingCollection != -1) {
        m_playWhenLoaded = true;
        return false;
    }
    if (!SynthUsable() && !EnsureSynth()) return false;
    CMusic* music = MediaHost().GetMusic(musicId);
    m_currentSegment = music ? music->GetSegment() : nullptr;
    if (!m_currentSegment) {
        MediaHost().Log("Could not load MIDI segment!");
        return false;
    }
    // Without instruments the segment cannot be connected and is not played.
    if (!m_synth->HasCollection() || !m_synth->Play(*m_currentSegment)) return false;
    SetVolume(m_volume);
    return true;
}

bool CMusicWrapper::StopSegment() {
    m_playWhenLoaded = false;
    return m_synth && m_synth->Stop();
}

void CMusicWrapper::ForgetCurrent() {
    m_currentMusicId = -1;
    m_currentSegment = nullptr;
    m_paused = false;
}

void CMusicWrapper::SetTempo(int bpm) {
    m_tempo = bpm;
    if (!m_currentSegment || !m_synth || bpm == kNoTempo) return;
    m_synth->SetTempo(bpm);
}

void CMusicWrapper::SetPaused(bool pause) {
    if (m_currentMusicId == -1 || pause == m_paused) return;
    m_paused = pause;
    if (pause) {
        if (m_synth) m_synth->Stop();
    } else {
        PlaySegment(m_currentMusicId);
        SetTempo(m_tempo);
    }
}

int CMusicWrapper::VolumeToCentibels(int volume) {
    return static_cast<int>(std::trunc((volume - 100) * 37.5)) - 250;
}

void CMusicWrapper::SetVolume(int volume) {
    m_volume = volume;
    if (m_synth) m_synth->SetMasterVolume(VolumeToCentibels(volume));
}

int CMusicWrapper::GetMasterVolume() const { return m_synth ? m_synth->GetMasterVolume() : 0; }

// ---- CMusicManager --------------------------------------------------------------------------

namespace {

constexpr int kSegments[4][5] = {
    {49936, 49936, 49936, 49936, 49936},  // front end
    {49934, 49932, 49928, 49923, 49939},  // race
    {49933, 49931, 49927, 49922, 49939},  // race, final lap
    {49933, 49931, 49927, 49922, -1},     // construction
};
constexpr int kTempos[4][5] = {
    {140, 140, 140, 140, 140},
    {170, 160, 160, 177, 160},
    {190, 180, 180, 197, 170},
    {153, 160, 160, 177, -1},
};

int Row(int kind, bool finalLap) {
    switch (kind) {
    case CMusicManager::KIND_FRONTEND: return 0;
    case CMusicManager::KIND_RACE: return finalLap ? 2 : 1;
    case CMusicManager::KIND_CONSTRUCTION: return 3;
    default: return -1;
    }
}

constexpr int kCampaignFinalNode = 20;
constexpr int kRaceModeConstructionTest = 1;

}  // namespace

CMusicManager::~CMusicManager() { StopManager(); }

int CMusicManager::KindForState(int state) {
    switch (state) {
    case STATE_MAIN_SCREEN:
    case STATE_MAIN_SCREEN2:
    case STATE_OPTIONS:
    case STATE_TRACK_FILE:
    case STATE_MULTIPLAYER:
    case STATE_WORLD_MAP:
    case STATE_PRE_RACE:
    case STATE_DRIVER_INFO:
    case STATE_WORKSHOP:
    case STATE_MESSAGE_BOX: return KIND_FRONTEND;
    case STATE_CONSTRUCTION:
    case STATE_LOADSAVE:
    case STATE_CONSTRUCTION_NEW: return KIND_CONSTRUCTION;
    case STATE_RACE:
    case STATE_RACE_OPTIONS:
    case STATE_LAP_OF_HONOUR: return KIND_RACE;
    // The race-end panel, the videos and the publisher's logo have no music: the panel is heard
    // by its own slide and buttons alone.
    default: return KIND_NONE;
    }
}

int CMusicManager::SegmentFor(int kind, int themeIndex, bool finalLap) {
    const int row = Row(kind, finalLap);
    return row < 0 || themeIndex < 0 || themeIndex > 4 ? -1 : kSegments[row][themeIndex];
}

int CMusicManager::TempoFor(int kind, int themeIndex, bool finalLap) {
    const int row = Row(kind, finalLap);
    return row < 0 || themeIndex < 0 || themeIndex > 4 ? -1 : kTempos[row][themeIndex];
}

int CMusicManager::CurrentThemeIndex(int kind) const {
    // The construction rows have nothing for the campaign's final node: the track editor keeps
    // the music of the world theme there.
    if (kind != KIND_CONSTRUCTION && MediaHost().GetCampaignCurrentNode() == kCampaignFinalNode) return 4;
    return MediaHost().GetWorldTheme();
}

int CMusicManager::StartManager() {
    m_pWrapper = std::make_unique<CMusicWrapper>();
    m_pWrapper->StartManager();
    if (CGameOptions* options = g_pApp ? g_pApp->GetGameOptions() : nullptr)
        options->Set(CGameOptions::OPTION_BALANCE, options->Get(CGameOptions::OPTION_BALANCE));
    // Loaded when music first plays, not before the first screen.
    m_pWrapper->SetCollection(kCollectionId);
    m_bStarted = true;
    return 0;
}

int CMusicManager::StopManager() {
    if (m_pWrapper) {
        m_pWrapper->StopManager();
        m_pWrapper.reset();
    }
    m_bStarted = false;
    return 0;
}

void CMusicManager::PlayMusicKind(int kind) {
    if (!m_enabled || !MediaHost().HasCampaign() || !m_pWrapper) return;
    const int theme = CurrentThemeIndex(kind);
    const int segment = SegmentFor(kind, theme, m_finalLap);
    m_pWrapper->StopSegment();
    if (segment != -1) {
        m_pWrapper->PlaySegment(segment);
        m_pWrapper->SetTempo(TempoFor(kind, theme, m_finalLap));
        // Race music waits for the race world to resume it at the lights, except in a
        // construction test, whose car is away at once.
        if (kind == KIND_RACE && MediaHost().GetRaceMode() != kRaceModeConstructionTest)
            m_pWrapper->SetPaused(true);
    }
    m_themeIndex = theme;
}

void CMusicManager::Update(int frameMs) {
    if (!m_pWrapper) return;
    m_pWrapper->Update();
    if (m_ducking) {
        m_duckTimeLeft -= frameMs;
        if (m_duckTimeLeft < 0) {
            m_pWrapper->SetVolume(m_volumeBeforeDucking);
            m_pWrapper->SetTempo(TempoFor(m_currentKind, m_themeIndex, m_finalLap));
            m_ducking = false;
            m_duckTimeLeft = -1;
            m_volumeBeforeDucking = 0;
        }
    }
    MediaHost().DebugText(m_pWrapper->IsPaused() ? "MusicPaused" : "MusicPlaying");
    const int kind = KindForState(MediaHost().GetGameState());
    if (kind != m_currentKind) {
        m_currentKind = kind;
        m_pWrapper->SetPaused(false);
        PlayMusicKind(kind);
    } else if (kind == KIND_CONSTRUCTION) {
        if (MediaHost().GetWorldTheme() != m_themeIndex) PlayMusicKind(kind);
    } else if (kind == KIND_RACE) {
        const bool finalLap = MediaHost().IsFinalLap();
        if (finalLap != m_finalLap) {
            m_finalLap = finalLap;
            m_pWrapper->SetTempo(TempoFor(kind, m_themeIndex, m_finalLap));
        }
    }
    if (m_currentKind != KIND_RACE) m_finalLap = false;
}

void CMusicManager::SetVolume(int volume) {
    if (!m_pWrapper) return;
    if (volume > 10) {
        m_enabled = true;
    } else {
        SetEnabled(false);
    }
    if (volume != m_pWrapper->GetVolume()) PlayMusicKind(m_currentKind);
    m_pWrapper->SetVolume(volume);
}

void CMusicManager::SetEnabled(bool on) {
    if (on) {
        m_enabled = true;
        return;
    }
    if (!m_enabled) return;
    m_enabled = false;
    if (m_pWrapper) {
        m_pWrapper->StopSegment();
        // Switched off means off: a later resume of the race world must not bring it back.
        m_pWrapper->ForgetCurrent();
    }
}

void CMusicManager::SetPaused(bool pause) {
    if (m_pWrapper) m_pWrapper->SetPaused(pause);
}

void CMusicManager::Duck(float factor, int ms) {
    if (m_ducking || !m_pWrapper) return;
    m_ducking = true;
    m_duckTimeLeft = ms;
    m_volumeBeforeDucking = m_pWrapper->GetVolume();
    // Only the level changes: the music goes on where it is, and a low duck never switches it
    // off.
    m_pWrapper->SetVolume(static_cast<int>(std::trunc(m_volumeBeforeDucking * factor)));
}
