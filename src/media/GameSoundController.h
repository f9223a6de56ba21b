#pragma once
// The game's single front for sound. It owns the sound manager and turns the game's requests
// into channel operations: interface sounds, speech, the track editor's ambience and, during a
// race, the sounds of up to four cars and of world objects, whose loudness falls off with the
// distance from the first player's car (the listener).
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/QUMaths.h"
#include "platform/sndlib/sndlib.h"

class CSoundManager;

class CGameSoundController {
public:
    static constexpr int kCarSlots = 4;
    static constexpr int kWorldSlots = 4;
    static constexpr int kEventSlots = 6;
    static constexpr float kMaxDistance = 90.0f;

    struct TCarSound {
        QUVector position{0, 0, 0};
        float pitch = 0.0f;
        int engineChannel = -1;
        int extraChannel = -1;
    };
    struct TWorldSound {
        int channel = -1;
        QUVector position{0, 0, 0};
        bool looping = false;
        int soundId = -1;
        bool inUse = false;
    };
    struct TEventSound {
        int channel = -1;
        QUVector position{0, 0, 0};
        int soundId = -1;
        bool inUse = false;
    };

    CGameSoundController();
    virtual ~CGameSoundController();

    void StartSoundManager();
    void StopSoundManager();
    void Update();
    void SetVolume(std::uint8_t percent);
    void SetPaused(bool pause);

    void StartRace(int carCount, bool sharedScreen);
    void StopRace();
    // Sets the race-running flag alone (speech is refused while it is set).
    void SetRaceOn(bool on) { m_raceRunning = on; }

    void SetCarPosition(int slot, const QUVector& position, float pitch);
    void ReplaceCarSound(int slot, int soundId);
    void PlayCarSound(int slot, int soundId);
    void StopCarSound(int slot);
    void PlayCarEventSound(int soundId, int slot);

    void PlayWorldObjectSound(int soundId, const QUVector& position, bool loop, int causingDriverSlot);
    float GetMaxDistance() const { return kMaxDistance; }
    float GetDistanceGain(const QUVector& a, const QUVector& b) const;

    void PlayUISound(int soundId);
    void StopUISound();
    bool IsUISoundPlaying();
    void PlaySpeech(int soundId, bool loop);
    void StopSpeech();
    bool IsSpeechPlaying();

    void StartAmbience();
    void StopAmbience();
    void PlayNextRandomSample();

    pf::snd::Session* GetLibraryHandle() const;
    std::shared_ptr<pf::snd::Mixer> GetDirectSound() const;
    int PlaySound(int soundId, float gain, bool loop);

    CSoundManager* GetSoundManager() const { return m_pSoundManager.get(); }
    bool IsRaceRunning() const { return m_raceRunning; }
    bool IsAmbienceOn() const { return m_ambienceOn; }
    int GetSpeechChannel() const { return m_speechChannel; }
    int GetUIChannel() const { return m_uiChannel; }
    const TCarSound& GetCarSlot(int slot) const { return m_cars[slot]; }
    const TWorldSound& GetWorldSlot(int slot) const { return m_world[slot]; }
    const TEventSound& GetEventSlot(int slot) const { return m_events[slot]; }
    static const std::vector<int>& GetAmbientSamples(int theme);

private:
    float CarGain(int slot) const;
    void StopCarChannels();
    void FreeWorldSlots();

    std::unique_ptr<CSoundManager> m_pSoundManager;
    bool m_raceRunning = false;
    bool m_sharedScreen = false;
    int m_carCount = 0;
    TCarSound m_cars[kCarSlots];
    int m_speechChannel = -1;
    int m_uiChannel = -1;
    TWorldSound m_world[kWorldSlots];
    TEventSound m_events[kEventSlots];
    bool m_ambienceOn = false;
};
