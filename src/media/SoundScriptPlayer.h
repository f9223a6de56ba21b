#pragma once
// The sound definition a world object's sound effect holds, and the run-time player that would
// play one on a channel of the sound manager. The game makes no player itself: the manager's
// per-frame script pass has its counterpart here, and a player's start selects a sample and
// then marks itself finished without putting it on a channel.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/QUMaths.h"

class CSoundScript {
public:
    CSoundScript() = default;
    ~CSoundScript() = default;

    std::int32_t currentIndex = 0;
    std::uint32_t playFlags = 0;  // 8, 2, 9, 3, 4, 13 or 7, plus the stop bit 16
    std::uint32_t interval = 0;   // frames between the samples of the forever modes
    std::int32_t volumeLow = 0;
    std::int32_t volumeHigh = 0;
    std::int32_t other[4] = {};  // copied, never read
    std::vector<std::int32_t> samples;
    CSoundScript* source = nullptr;  // in a copy: the definition it came from
};

class CSoundScriptPlayer {
public:
    enum EMode {
        MODE_NONE = -1,
        MODE_RANDOM_SINGLE = 0,
        MODE_NEXT_SINGLE = 1,
        MODE_RANDOM_ALL = 2,
        MODE_SEQUENCE_ALL = 3,
        MODE_SINGLE_LOOP = 4,
        MODE_RANDOM_ALL_FOREVER = 5,
        MODE_SEQUENCE_ALL_FOREVER = 6,
    };
    static constexpr std::uint32_t kStopFlag = 16;

    CSoundScriptPlayer() = default;

    // Copies the definition (and clears its stop bit); false when its play flags name no mode
    // or it has no samples.
    bool Setup(CSoundScript& definition, int ownerValue, int secondValue, const QUVector* position);
    void SetupSoundScript();
    void PlaySoundScript();
    void ProcessSoundFinished();
    // The manager's per-frame pass.
    void Update();
    // Picks an unplayed sample into the current index; false when none is left and no new pass
    // is allowed.
    bool PickRandom(bool newPass);
    bool PickSequence(bool newPass);

    // Which definition it plays: the identity of that definition.
    std::intptr_t GetInstance() const { return reinterpret_cast<std::intptr_t>(m_script.source); }
    bool GetKeep() const { return m_keep; }
    void SetKeep(bool keep) { m_keep = keep; }
    bool IsFinished() const { return m_finished; }
    bool IsStarted() const { return m_started; }
    bool IsWaiting() const { return m_waiting; }
    int GetMode() const { return m_mode; }
    int GetCurrentIndex() const { return m_currentIndex; }
    int GetNextIndex() const { return m_nextIndex; }
    int GetCurrentSound() const { return m_currentSound; }
    int GetVolume() const { return m_volume; }
    int GetCountdown() const { return m_countdown; }
    bool GetStopFlag() const { return m_stopFlag; }
    bool IsPlayed(int index) const { return m_played[static_cast<std::size_t>(index)] != 0; }

private:
    int SampleCount() const { return static_cast<int>(m_script.samples.size()); }

    int m_ownerValue = 0, m_secondValue = 0;
    CSoundScript m_script;
    QUVector m_position{0, 0, 0};
    bool m_hasPosition = false;
    int m_countdown = 0;
    std::vector<std::uint8_t> m_played;
    int m_currentIndex = 0, m_nextIndex = 0;
    int m_mode = MODE_NONE;
    bool m_started = false, m_finished = false, m_waiting = false;
    bool m_stopFlag = false;
    bool m_keep = true;
    int m_currentSound = 0;
    int m_volume = -1;
};
