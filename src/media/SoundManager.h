#pragma once
// The sound manager: the sound library session, its 21 channels and the rules by which sounds
// are put on them. Channel 0 plays interface sounds, 1 speech, 2 the ambient samples; 3 to 20
// take effect sounds wherever the library's channel search finds one free. Owned by the game
// sound controller, the only gate through which the game plays sounds.
#include <cstdint>
#include <memory>
#include <vector>

#include "app/ManagerInterface.h"
#include "engine/QUMaths.h"
#include "platform/sndlib/sndlib.h"

class CSound;
class CSoundScriptPlayer;
class CGameSoundController;

// The ambient samples' volume: 45 % of full scale.
constexpr int kRandomSampleVolume = 14745;

class CSoundManager : public CManagerInterface {
public:
    enum EChannelKind { KIND_FRONTEND = 0, KIND_MUSIC = 1, KIND_2D = 2, KIND_3D = 3 };
    struct TChannelInfo {
        int priority = 50;
        int kind = -1;
        bool looping = false;
    };
    static constexpr int kChannelCount = 21;
    static constexpr std::uint32_t kFrontEndWord = 0x01FF0000;
    static constexpr std::uint32_t k2DWord = 0x01FF0000;
    static constexpr std::uint32_t kMusicWord = 0x02030000;
    static constexpr std::uint32_t k2DSearchWord = 0x01000000;

    // The owner is told when an ambient sample ends (null: the manager plays the next itself).
    explicit CSoundManager(CGameSoundController* owner = nullptr);
    ~CSoundManager() override;

    int StartManager() override;
    int StopManager() override;

    int PlayFrontEnd(int soundId);
    int PlaySpeech(int soundId, bool loop);
    bool IsSpeechPlaying();
    void StartRandomSamples(const std::vector<int>& ids);
    void StopRandomSamples();
    void PlayRandomSample();
    int PlaySound(int soundId, float factor, bool loop);
    int PlayOnFreeChannel(int soundId, int loops, int volume);
    int PlayOnChannel(int channel, CSound* sound, int loops, const pf::snd::PlayParams* params, int volume,
                      int frequencyPercent);
    int StopChannel(int channel, int flags);
    int StopAllChannels();
    int SetChannelVolume(int volume, int channel);
    int SetChannelGain(int channel, float factor);
    int SetChannelFrequencyScale(int channel, float scale);
    bool IsChannelPlaying(int channel);
    bool PauseChannels(bool pause);
    void SetMasterVolume(std::uint8_t percent);
    std::uint8_t GetMasterPercent() const { return m_masterPercent; }
    // Volume of a sound at full scale after the master percent (32767 at 100 %).
    int GetFullScaleVolume() const { return m_fullScaleVolume; }
    // The mixer that the music and the videos play through (null when not started).
    std::shared_ptr<pf::snd::Mixer> GetDirectSound();
    void SetListener(const QUVector& position, const QUVector& front);
    int SetSourcePosition(int channel, int flags, const QUVector& position);
    int GetListenerPosition(QUVector& out);
    int GetSourcePosition(int channel, QUVector& out);
    int GetVolume(int channel, int flags, int& out);

    void UpdateScripts();
    void StopAllScripts();
    bool KeepScript(std::intptr_t instance, int* channel);
    // Attaches a player to a channel (the manager owns it from then on).
    void AttachScript(int channel, std::unique_ptr<CSoundScriptPlayer> player);

    bool GetLowestPriorityChannel(int* channel, const pf::snd::ChannelSearch* params, int kind);

    // Runs the library's pending end-of-sample callbacks; the controller calls it every frame.
    void Pump();

    pf::snd::Session* GetHandle() const { return m_session.get(); }
    TChannelInfo& GetChannelInfo(int channel) { return m_channelInfo[channel]; }
    bool IsInUse(int channel) const { return m_inUse[channel]; }
    bool IsPaused() const { return m_paused; }
    std::uint32_t GetBaseFrequency(int channel) const { return m_baseFrequency[channel]; }
    const std::vector<int>& GetRandomSampleList() const { return m_randomSamples; }

private:
    bool ValidChannel(int channel) const { return channel >= 0 && channel < kChannelCount; }
    void ReportLibraryError();

    CGameSoundController* m_owner;
    std::unique_ptr<pf::snd::Session> m_session;
    std::uint32_t m_baseFrequency[kChannelCount] = {};
    float m_lastScale[kChannelCount] = {};
    bool m_hasLastScale[kChannelCount] = {};
    int m_lastVolume[kChannelCount] = {};
    bool m_hasLastVolume[kChannelCount] = {};
    bool m_inUse[kChannelCount] = {};
    std::unique_ptr<CSoundScriptPlayer> m_scripts[kChannelCount];
    TChannelInfo m_channelInfo[kChannelCount];
    std::uint8_t m_masterPercent = 100;
    int m_fullScaleVolume = 32767;
    bool m_paused = false;
    std::vector<int> m_randomSamples;
    std::uint32_t m_3DWord = 0x02010000;
    std::uint32_t m_3DSearchWord = 0x02010003;
};
