#pragma once
// The game's music: MIDI segments played by a software synthesizer with one instrument
// collection. CMusic is one segment loaded from memory; CMusicWrapper sets the synthesizer up
// and plays, stops, pauses and re-tempos one segment at a time; CMusicManager decides once per
// frame which music belongs to the game state, the world theme and the race, at what tempo it
// runs and how loud it is.
#include <cstdint>
#include <memory>
#include <vector>

#include "app/ManagerInterface.h"
#include "platform/midi/midi.h"

class CMusic {
public:
    CMusic() = default;
    virtual ~CMusic() = default;
    CMusic(const CMusic&) = delete;
    CMusic& operator=(const CMusic&) = delete;

    // Keeps the MIDI image and loads its segment: loop points 0..length, repeated without end.
    // False when the image is no well-formed MIDI file.
    bool Load(int musicId, std::vector<std::uint8_t> data);
    bool IsLoaded() const { return m_segment != nullptr; }
    pf::midi::Segment* GetSegment() const { return m_segment.get(); }
    int GetMusicId() const { return m_musicId; }
    // The seek position of the segment state: -1, since no state is kept.
    int GetSeek() const { return -1; }

private:
    int m_musicId = -1;
    std::unique_ptr<pf::midi::Segment> m_segment;
    std::vector<std::uint8_t> m_data;
};

class CMusicWrapper : public CManagerInterface {
public:
    static constexpr int kNoTempo = -1;

    CMusicWrapper() = default;
    ~CMusicWrapper() override;

    // Takes the sound library's mixer to play through; 1 (after its log line) without one. The
    // synthesizer itself is made when music first plays (see PlaySegment).
    int StartManager() override;
    int StopManager() override;

    // Loads the instruments now (making the synthesizer first when there is none yet).
    bool LoadCollection(int assetId);
    // The instruments to load when music first plays (at the update after the one that asks):
    // the SoundFont is megabytes that the game's first frame does not need.
    void SetCollection(int assetId) { m_pendingCollection = assetId; }
    // Once per frame, before the music is chosen: the first music's instruments, asked for by
    // PlaySegment in an earlier update, are read and loaded in the background, and the music
    // asked for plays (unless it was stopped or paused meanwhile).
    void Update();
    bool PlaySegment(int musicId);
    bool StopSegment();
    void SetTempo(int bpm);
    void SetPaused(bool pause);
    void SetVolume(int volume);
    int GetVolume() const { return m_volume; }
    bool IsPaused() const { return m_paused; }
    int GetCurrentMusicId() const { return m_currentMusicId; }
    // Forgets the current music, so that a later resume plays nothing.
    void ForgetCurrent();
    // Hundredths of a decibel of a volume 0..100: 100 gives -250, 50 gives -2125, 0 -4000.
    static int VolumeToCentibels(int volume);
    int GetMasterVolume() const;
    int GetTempo() const { return m_tempo; }
    pf::midi::Synth* GetSynth() const { return m_synth.get(); }

private:
    // Makes the synthesizer on the mixer taken at start, once; false when that cannot be done.
    bool EnsureSynth();
    // The asset's instruments into the synthesizer; in the background (see PlaySegment) or not.
    bool LoadInstruments(int assetId, bool background);
    // There is a synthesizer, and it was not made in the background by a set-up that failed
    // (said in the log once, and the synthesizer dropped).
    bool SynthUsable();

    std::shared_ptr<pf::snd::Mixer> m_mixer;
    std::unique_ptr<pf::midi::Synth> m_synth;
    int m_pendingCollection = -1;
    bool m_playWhenLoaded = false;  // music was asked for before the instruments were read
    pf::midi::Segment* m_currentSegment = nullptr;  // the current CMusic's, not owned
    int m_volume = 100;
    int m_currentMusicId = -1;
    bool m_paused = false;
    int m_tempo = kNoTempo;
};

class CMusicManager : public CManagerInterface {
public:
    enum EKind { KIND_NONE = -1, KIND_FRONTEND = 0, KIND_RACE = 1, KIND_CONSTRUCTION = 2 };
    static constexpr int kCollectionId = 49938;

    CMusicManager() = default;
    ~CMusicManager() override;

    int StartManager() override;
    int StopManager() override;
    void Update(int frameMs);
    void SetVolume(int volume);
    void SetEnabled(bool on);
    void SetPaused(bool pause);
    void Duck(float factor, int ms);

    static int KindForState(int state);
    // Segment and tempo of a kind for a theme index 0..4; -1 when there is none.
    static int SegmentFor(int kind, int themeIndex, bool finalLap);
    static int TempoFor(int kind, int themeIndex, bool finalLap);

    CMusicWrapper* GetWrapper() const { return m_pWrapper.get(); }
    int GetCurrentKind() const { return m_currentKind; }
    int GetThemeIndex() const { return m_themeIndex; }
    bool IsEnabled() const { return m_enabled; }
    bool IsDucking() const { return m_ducking; }
    bool GetFinalLap() const { return m_finalLap; }

private:
    void PlayMusicKind(int kind);
    int CurrentThemeIndex(int kind) const;

    int m_currentKind = KIND_NONE;
    int m_themeIndex = 0;
    bool m_finalLap = false;
    bool m_enabled = false;
    bool m_ducking = false;
    int m_duckTimeLeft = -1;
    int m_volumeBeforeDucking = 0;
    std::unique_ptr<CMusicWrapper> m_pWrapper;
};
