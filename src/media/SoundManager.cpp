/*
 * Plays the game's samples on the numbered channels of one sound library session, which
 * StartManager makes and StopManager drops. Channels 0, 1 and 2 are reserved for interface sounds,
 * speech and random samples; a search hands out the channels from 3 up. Both routes end in
 * PlayOnChannel, which records the channel as in use with its base frequency, and StopChannel
 * takes that mark back. Sound scripts are held one to a channel and are kept, updated or deleted
 * by UpdateScripts. The lowest-priority search reads the same records to pick a channel that can
 * be given up.
 */
#include "media/SoundManager.h"

#include "media/GameSoundController.h"
#include "media/MediaHost.h"
#include "media/Sound.h"
#include "media/SoundScriptPlayer.h"

#include <cstdio>

namespace {

pf::snd::Vec3 ToLib(const QUVector& v) { return {v.x, v.y, v.z}; }

// The channel search is asked again while it answers an interface channel or a playing one; our
// library never does, but a bound keeps a misbehaving one from hanging the game.
constexpr int kChannelSearchTries = CSoundManager::kChannelCount;

}  // namespace

CSoundManager::CSoundManager(CGameSoundController* owner) : m_owner(owner) {}

// The scripts go here, while m_session still exists, so that StopChannel can flush their channels;
// once the members are being destroyed it would be too late.
CSoundManager::~CSoundManager() { StopAllScripts(); }

void CSoundManager::ReportLibraryError() {
    if (!m_session) return;
    char text[4096];
    // The temporary string lives until the end of this statement, so its c_str() is valid for the
    // call. Text longer than the buffer is cut.
    std::snprintf(text, sizeof text, "CSoundManager: %s",
                  pf::snd::Session::GetErrorText(m_session->GetLastError()).c_str());
    MediaHost().Log(text);
}

// Returns 0 on success and 1 at the first step that fails. m_bStarted is set only at the very end,
// so after a failed first start GetDirectSound gives null although m_session may already be held.
int CSoundManager::StartManager() {
    pf::snd::InitConfig config;
    config.flags = 0x10;
    config.sampleRate = 22050;
    config.channelCount = kChannelCount;
    m_session = pf::snd::InitEx(config);
    if (!m_session) return 1;
    // No hardware 3D channels: the 3D kind is configured as the 2D one.
    if (config.hardware3DChannels <= 0) {
        m_3DWord = k2DWord;
        m_3DSearchWord = k2DSearchWord;
    }
    if (m_session->Activate(1) != 0) return 1;
    pf::snd::DistanceMapping mapping;
    // The mapping read here is overwritten on the next line; only the success of the call counts.
    if (m_session->GetDistanceMapping(0, mapping) != 0) return 1;
    mapping = {16.0f, 100.0f, 1.0f};
    if (m_session->SetDistanceMapping(0, 1, mapping) != 0) return 1;
    SetListener({40, 0, 40}, {0, 0, 1});
    SetChannelVolume(m_fullScaleVolume, -1);
    if (m_session->OpenChannel(0, 1) != 0) return 1;
    // The split at 3 must agree with the channel numbers fixed in the play methods and with the
    // ranges in GetLowestPriorityChannel.
    for (int c = 0; c < kChannelCount; ++c) {
        const bool frontEnd = c < 3;
        m_channelInfo[c].kind = frontEnd ? KIND_FRONTEND : KIND_2D;
        if (m_session->ConfigureChannel(c, frontEnd ? kFrontEndWord : k2DWord, 0, 0) != 0) {
            ReportLibraryError();
            return 1;
        }
        m_session->SetPanRate(c, 0, 0);
    }
    m_session->EnableChannel(0, 1, 16);
    if (m_session->SetSpeakerPlacement(0) != 0) return 1;
    m_session->SetListenerPosition({0, 0, 0}, 32);
    m_bStarted = true;
    return 0;
}

int CSoundManager::StopManager() {
    // Scripts are stopped before the session goes, because StopChannel flushes through it.
    StopAllScripts();
    if (m_session) {
        m_session->CloseChannel(0, 1);
        m_session.reset();
    }
    // StopAllScripts clears the mark only for channels that had a script; the others would still
    // count as busy after a restart.
    for (bool& used : m_inUse) used = false;
    m_bStarted = false;
    return 0;
}

// Returns 0, or -1 when nothing was started. A volume of -1 means the current full scale; other
// values are scaled by the master percentage, so 20000 at 50 percent plays at 10000. A
// frequencyPercent of -1 keeps the sample's own rate, and 150 turns 22050 into 33075. The looping
// flag is left to the caller.
int CSoundManager::PlayOnChannel(int channel, CSound* sound, int loops, const pf::snd::PlayParams* params,
                                 int volume, int frequencyPercent) {
    if (!ValidChannel(channel) || !sound || !m_session) return -1;
    if (volume == -1)
        volume = m_fullScaleVolume;
    else
        volume = static_cast<int>(volume * (m_masterPercent / 100.0));
    std::uint32_t frequency = sound->GetSampleRate();
    if (frequencyPercent != -1)
        frequency = static_cast<std::uint32_t>(sound->GetSampleRate() *
                                               static_cast<std::uint32_t>(frequencyPercent) / 100u);
    m_session->SetVolume(channel, 16, volume);
    m_session->SetFrequency(channel, 16, frequency);
    if (m_session->PlayEx(channel, params ? 32 : 0, sound->GetWave(), loops, params) != 0) return -1;
    m_session->Pump();
    m_session->SetSourcePosition(1, 32, {0.1f, 0, 0});
    // The base for SetChannelFrequencyScale, recorded only once the play has succeeded.
    m_baseFrequency[channel] = frequency;
    m_inUse[channel] = true;
    return 0;
}

int CSoundManager::PlayFrontEnd(int soundId) {
    CSound* sound = MediaHost().GetSound(soundId);
    if (!sound) return -1;
    // Stopped only after the sound was found, so an unknown id leaves the running sound alone.
    StopChannel(0, 0);
    if (PlayOnChannel(0, sound, 0, nullptr, pf::snd::kFullVolume, -1) != 0) return -1;
    m_channelInfo[0].looping = false;
    return 0;
}

// Success is 1 here, not 0 as in PlayFrontEnd; failure is -1 in both.
int CSoundManager::PlaySpeech(int soundId, bool loop) {
    CSound* sound = MediaHost().GetSound(soundId);
    if (!sound) return -1;
    StopChannel(1, 0);
    if (PlayOnChannel(1, sound, loop ? -1 : 0, nullptr, pf::snd::kFullVolume, -1) != 0) return -1;
    // m_session needs no test: PlayOnChannel fails without one.
    m_session->SetListenerOrientation({1, 0, 0}, {0, 1, 0}, 32);
    m_channelInfo[1].looping = loop;
    return 1;
}

bool CSoundManager::IsSpeechPlaying() { return IsChannelPlaying(1); }

void CSoundManager::StartRandomSamples(const std::vector<int>& ids) {
    m_randomSamples = ids;
    for (int i = 0; i < 4; ++i) PlayRandomSample();
}

void CSoundManager::StopRandomSamples() {
    // The list is emptied before the stop, so an end callback that reaches PlayRandomSample finds
    // nothing to play.
    m_randomSamples.clear();
    StopChannel(2, 0);
}

void CSoundManager::PlayRandomSample() {
    if (m_randomSamples.empty()) return;
    // Empty lists have returned already, so the remainder is defined. With three ids a random 7
    // picks index 1; an id listed twice comes up about twice as often.
    const int index = MediaHost().Rand() % static_cast<int>(m_randomSamples.size());
    CSound* sound = MediaHost().GetSound(m_randomSamples[static_cast<std::size_t>(index)]);
    if (!sound) return;
    StopChannel(2, 0);
    // The callback holds a bare this, so the manager must outlive any call the library makes to
    // it.
    pf::snd::PlayParams params;
    // The ambience runs on, sample after sample: each end asks for the next.
    params.onEnd = [this] {
        if (m_owner)
            m_owner->PlayNextRandomSample();
        else
            PlayRandomSample();
    };
    PlayOnChannel(2, sound, 0, &params, kRandomSampleVolume, -1);
}

int CSoundManager::PlaySound(int soundId, float factor, bool loop) {
    const int volume = static_cast<int>(static_cast<float>(m_fullScaleVolume) * factor);
    return PlayOnFreeChannel(soundId, loop ? -1 : 0, volume);
}

// Returns the channel used, or -1 when paused, when the sound is missing or not open in the
// running session, or when no channel is free.
int CSoundManager::PlayOnFreeChannel(int soundId, int loops, int volume) {
    if (m_paused) return -1;
    CSound* sound = MediaHost().GetSound(soundId);
    if (!sound || !sound->IsValid() || !m_session) return -1;
    pf::snd::ChannelSearch search;
    search.searchWord = k2DSearchWord;
    search.firstChannel = 3;
    int channel = -1;
    for (int tries = 0; tries < kChannelSearchTries; ++tries) {
        const int answer = m_session->FindChannel(search);
        if (answer == -1) return -1;
        if (answer >= 3 && !(m_session->GetChannelStatus(answer) & pf::snd::kStatusPlaying)) {
            channel = answer;
            break;
        }
    }
    if (channel == -1) return -1;
    if (m_session->GetLastError() != 0) {
        ReportLibraryError();
        return -1;
    }
    if (PlayOnChannel(channel, sound, loops, nullptr, volume, -1) != 0) return -1;
    // GetLowestPriorityChannel passes over looping channels, so the flag must be right for each
    // new sound.
    m_channelInfo[channel].looping = loops == -1;
    return channel;
}

int CSoundManager::StopChannel(int channel, int flags) {
    if (!ValidChannel(channel)) return 1;
    // Cleared before the flush, so the channel counts as free even without a session or when the
    // flush fails; priority and looping are reset only after a successful flush.
    m_inUse[channel] = false;
    if (!m_session || m_session->FlushChannel(channel, static_cast<std::uint32_t>(flags)) != 0) return 1;
    m_channelInfo[channel].priority = 0;
    m_channelInfo[channel].looping = false;
    return 0;
}

// Scripts stay attached, and the result is 0 whatever the single stops report.
int CSoundManager::StopAllChannels() {
    for (int c = 0; c < kChannelCount; ++c) StopChannel(c, 0);
    return 0;
}

int CSoundManager::SetChannelVolume(int volume, int channel) {
    // While paused the request is dropped but still answered with 0; it is not applied later.
    if (m_paused) return 0;
    if (!m_session) return 1;
    // -1 is no index, so it is handled before the channel check and the per-channel arrays.
    if (channel == -1) return m_session->SetVolume(0, 33, volume) == 0 ? 0 : 1;
    if (!ValidChannel(channel)) return 1;
    if (m_hasLastVolume[channel] && m_lastVolume[channel] == volume) return 0;
    if (m_session->SetVolume(channel, 48, volume) != 0) return 1;
    // Remembered only after the library accepted it, so a failed call is tried again next time.
    m_lastVolume[channel] = volume;
    m_hasLastVolume[channel] = true;
    return 0;
}

// The gain is relative to the master volume: at 80 percent full scale is 26213, and a factor of
// 0.5 gives 13106.
int CSoundManager::SetChannelGain(int channel, float factor) {
    return SetChannelVolume(static_cast<int>(static_cast<float>(m_fullScaleVolume) * factor), channel);
}

int CSoundManager::SetChannelFrequencyScale(int channel, float scale) {
    if (m_paused) return 0;
    if (!ValidChannel(channel) || !m_session) return 1;
    if (m_hasLastScale[channel] && m_lastScale[channel] == scale) return 0;
    // Scaled from the base, not from the current frequency, so repeated calls do not add up: 22050
    // at 1.5 gives 33075, and a later 1.0 gives 22050 again.
    const auto hz = static_cast<std::uint32_t>(static_cast<float>(m_baseFrequency[channel]) * scale);
    if (m_session->SetFrequency(channel, 16, hz) != 0) return 1;
    m_lastScale[channel] = scale;
    m_hasLastScale[channel] = true;
    return 0;
}

bool CSoundManager::IsChannelPlaying(int channel) {
    return m_session && ValidChannel(channel) &&
           (m_session->GetChannelStatus(channel) & pf::snd::kStatusPlaying);
}

// True only when the state changes. Channels 0 to 2 play on; the flag also makes PlayOnFreeChannel
// refuse new sounds.
bool CSoundManager::PauseChannels(bool pause) {
    if (pause == m_paused) return false;
    m_paused = pause;
    if (m_session) {
        for (int c = 3; c < kChannelCount; ++c) {
            if (pause)
                m_session->PauseChannel(c, 0);
            else
                m_session->RestartChannel(c, 0);
        }
    }
    return true;
}

void CSoundManager::SetMasterVolume(std::uint8_t percent) {
    if (percent > 100) percent = 100;  // a full scale above 32767 would be out of the library's range
    if (percent == m_masterPercent) return;
    m_masterPercent = percent;
    // Integer arithmetic rounds down: 50 percent gives 16383. Only the stored scale changes here;
    // no call goes to channels already playing.
    m_fullScaleVolume = percent * 32767 / 100;
}

std::shared_ptr<pf::snd::Mixer> CSoundManager::GetDirectSound() {
    return m_bStarted && m_session ? m_session->GetMixer() : nullptr;
}

void CSoundManager::SetListener(const QUVector& position, const QUVector& front) {
    if (!m_session) return;
    m_session->SetListenerPosition(ToLib(position), 32);
    m_session->SetListenerOrientation(ToLib(front), {0, -1, 0}, 0);
}

int CSoundManager::SetSourcePosition(int channel, int flags, const QUVector& position) {
    if (!m_session) return 1;
    return m_session->SetSourcePosition(channel, static_cast<std::uint32_t>(flags), ToLib(position)) == 0 ? 0
                                                                                                          : 1;
}

int CSoundManager::GetListenerPosition(QUVector& out) {
    pf::snd::Vec3 v;
    // Zeroed first, so a failed query leaves the origin and not an old value.
    out = {0, 0, 0};
    if (!m_session || m_session->GetListenerPosition(v) != 0) return 1;
    out = {v.x, v.y, v.z};
    return 0;
}

int CSoundManager::GetSourcePosition(int channel, QUVector& out) {
    pf::snd::Vec3 v;
    out = {0, 0, 0};
    if (!m_session || m_session->GetSourcePosition(channel, v) != 0) return 1;
    out = {v.x, v.y, v.z};
    return 0;
}

int CSoundManager::GetVolume(int channel, int flags, int& out) {
    out = 0;
    if (!m_session) return 1;
    return m_session->GetVolume(channel, static_cast<std::uint32_t>(flags), out) == 0 ? 0 : 1;
}

void CSoundManager::Pump() {
    if (m_session) m_session->Pump();
}

// ---- sound scripts --------------------------------------------------------------------------

void CSoundManager::AttachScript(int channel, std::unique_ptr<CSoundScriptPlayer> player) {
    // Takes ownership. A player already on the channel is destroyed without stopping the channel;
    // with an invalid channel the new player is destroyed on return.
    if (ValidChannel(channel)) m_scripts[channel] = std::move(player);
}

void CSoundManager::UpdateScripts() {
    char text[128];
    for (int c = 0; c < kChannelCount; ++c) {
        CSoundScriptPlayer* player = m_scripts[c].get();
        if (!player) continue;
        if (!player->GetKeep()) {
            // The text is built before the reset, which destroys the object player points to.
            std::snprintf(text, sizeof text, "Sound Script Deleted (No Do Call) %ld\n",
                          long(player->GetInstance()));
            MediaHost().Log(text);
            m_scripts[c].reset();
            StopChannel(c, 0);
        } else if (player->IsFinished()) {
            // A finished script holds its channel until the library reports it done, so the last
            // sound is not cut off. Without a session there is nothing to wait for.
            if (!m_session || m_session->IsChannelDone(c)) {
                std::snprintf(text, sizeof text, "Sound Script Deleted (Aborted) %ld\n",
                              long(player->GetInstance()));
                MediaHost().Log(text);
                m_scripts[c].reset();
                StopChannel(c, 0);
            }
        } else {
            player->Update();
        }
    }
}

void CSoundManager::StopAllScripts() {
    for (int c = 0; c < kChannelCount; ++c) {
        if (m_scripts[c]) {
            m_scripts[c].reset();
            StopChannel(c, 0);
        }
    }
}

// Sets the flag without which UpdateScripts deletes the script. The channel is written only when
// the instance is found, and the pointer may be null.
bool CSoundManager::KeepScript(std::intptr_t instance, int* channel) {
    for (int c = 0; c < kChannelCount; ++c) {
        if (m_scripts[c] && m_scripts[c]->GetInstance() == instance) {
            if (channel) *channel = c;
            m_scripts[c]->SetKeep(true);
            return true;
        }
    }
    char text[96];
    std::snprintf(text, sizeof text, "Script does not exist (instance = %ld)\n", long(instance));
    MediaHost().Log(text);
    return false;
}

// ---- the lowest-priority search -------------------------------------------------------------

bool CSoundManager::GetLowestPriorityChannel(int* channel, const pf::snd::ChannelSearch* params, int kind) {
    // Only chooses a channel and stops nothing. While the kind has unused channels the library is
    // asked first; otherwise, or when its answer is refused, the scan below decides.
    int first, last;
    switch (kind) {
    case KIND_FRONTEND: first = 0, last = 2; break;
    case KIND_MUSIC: first = 3, last = 2; break;
    case KIND_2D: first = 3, last = 20; break;
    case KIND_3D: first = 21, last = 20; break;
    default: return false;
    }
    // The 2D kind has 20 - 3 + 1 = 18 channels. The music and 3D ranges end just before they
    // begin, giving 0, so both loops are skipped and the answer is false.
    const int kindCount = last - first + 1;
    int busy = 0;
    for (int c = first; c <= last; ++c) busy += m_inUse[c] ? 1 : 0;
    if (busy < kindCount) {
        // Without search parameters the call succeeds only when all channels of the kind are in
        // use.
        if (!params) return false;
        const int answer = m_session ? m_session->FindChannel(*params) : -1;
        if (answer != -1 && ValidChannel(answer) && !m_channelInfo[answer].looping) {
            if (channel) *channel = answer;
            return true;
        }
    }
    // One above 100, so a priority of 100 can still be chosen. The strict comparison keeps the
    // first of equals: priorities 40, 20, 20 on channels 3, 4, 5 choose 4.
    int best = 101;
    int found = -1;
    for (int c = first; c <= last; ++c) {
        if (!m_inUse[c]) {
            found = c;
            break;
        }
        if (m_channelInfo[c].priority < best && !m_channelInfo[c].looping) {
            best = m_channelInfo[c].priority;
            found = c;
        }
    }
    // Reached with -1 when the range is empty or no channel in it can be given up, for instance
    // when all are looping; the caller's channel is then left unchanged.
    if (found == -1) return false;
    if (channel) *channel = found;
    return true;
}
