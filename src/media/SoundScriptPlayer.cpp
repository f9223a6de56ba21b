/*
 * Turns a sound definition's play flags into one of seven modes and works out which sample comes
 * first and which would follow. Setup has to succeed before the rest is used; the first
 * PlaySoundScript call then runs SetupSoundScript, picks a sample and marks the player finished.
 * ProcessSoundFinished chooses a further sample from the marks in m_played, and Update runs the
 * countdown of the forever modes. Both go back to PlaySoundScript, which returns at once when
 * m_finished is set.
 */
#include "media/SoundScriptPlayer.h"

#include "media/MediaHost.h"

#include <algorithm>
#include <cstdio>

namespace {

struct ModeName {
    std::uint32_t flags;
    int mode;
    const char* log;
};
// The flags are compared whole, after the stop bit is taken out, and not bit by bit: 24 is the
// stop bit plus 8 and gives MODE_RANDOM_SINGLE, while 12 matches no row and makes Setup fail.
constexpr ModeName kModes[] = {
    {8, CSoundScriptPlayer::MODE_RANDOM_SINGLE, "Sound Script PlayFlag = RandomSingleSample \n"},
    {2, CSoundScriptPlayer::MODE_NEXT_SINGLE, "Sound Script PlayFlag = NextSingleSample \n"},
    {9, CSoundScriptPlayer::MODE_RANDOM_ALL, "Sound Script PlayFlag = RandomAllSamples \n"},
    {3, CSoundScriptPlayer::MODE_SEQUENCE_ALL, "Sound Script PlayFlag = SequenceAllSamples \n"},
    {4, CSoundScriptPlayer::MODE_SINGLE_LOOP, "Sound Script PlayFlag = SingleLoopSample \n"},
    {13, CSoundScriptPlayer::MODE_RANDOM_ALL_FOREVER, "Sound Script PlayFlag = RandomAllSamplesForever \n"},
    {7, CSoundScriptPlayer::MODE_SEQUENCE_ALL_FOREVER,
     "Sound Script PlayFlag = SequenceAllSamplesForever \n"},
};

// The draws below use Rand() % count directly as an index, so they rely on the host returning no
// negative numbers.
int Rand() { return MediaHost().Rand(); }
void Log(const char* text) { MediaHost().Log(text); }

}  // namespace

// Changes the caller's definition as well: the stop bit is removed there and remembered only in
// m_stopFlag, so a second Setup from the same definition finds it clear unless it has been set
// again.
bool CSoundScriptPlayer::Setup(CSoundScript& definition, int ownerValue, int secondValue,
                               const QUVector* position) {
    m_stopFlag = (definition.playFlags & kStopFlag) != 0;
    definition.playFlags &= ~kStopFlag;
    m_mode = MODE_NONE;
    for (const ModeName& m : kModes) {
        if (m.flags == definition.playFlags) {
            m_mode = m.mode;
            Log(m.log);
        }
    }
    if (m_mode == MODE_NONE) {
        Log("Sound Script PlayFlag = NOT OK \n");
        return false;
    }
    // Every mode draws an index modulo the sample count: a script without samples has nothing
    // to play and is finished before it starts.
    if (definition.samples.empty()) {
        m_finished = true;
        return false;
    }
    m_ownerValue = ownerValue;
    m_secondValue = secondValue;
    m_script = definition;
    // The copy points back to the caller's definition. Its address is what GetInstance returns,
    // and SetupSoundScript writes through it in MODE_NEXT_SINGLE, so the definition must still
    // exist then.
    m_script.source = &definition;
    if (position) {
        m_position = *position;
        m_hasPosition = true;
    }
    m_countdown = 0;
    m_played.assign(m_script.samples.size(), 0);
    m_currentIndex = 0;
    m_volume = m_script.volumeLow;
    if (m_script.volumeHigh != m_script.volumeLow) {
        const int span = m_script.volumeHigh - m_script.volumeLow;
        // Both ends are included: a range of 10 to 14 has a span of 4, and the remainder by 5 adds
        // 0 to 4.
        m_volume = m_script.volumeLow + Rand() % (span + 1);
    }
    return true;
}

void CSoundScriptPlayer::SetupSoundScript() {
    m_countdown = 0;
    std::fill(m_played.begin(), m_played.end(), 0);
    m_currentIndex = 0;
    const int count = SampleCount();
    if (count == 0) {
        m_finished = true;
        return;
    }
    switch (m_mode) {
    case MODE_RANDOM_SINGLE:
    case MODE_RANDOM_ALL:
    case MODE_SINGLE_LOOP: m_currentIndex = Rand() % count; break;
    case MODE_NEXT_SINGLE:
        m_script.currentIndex = m_script.currentIndex < count - 1 ? m_script.currentIndex + 1 : 0;
        m_currentIndex = m_script.currentIndex;
        // The position goes into the shared definition because this player's copy is lost with it;
        // a player set up later from the same definition starts from the stored value.
        if (m_script.source) m_script.source->currentIndex = m_currentIndex + 1;
        break;
    case MODE_SEQUENCE_ALL: m_currentIndex = 0; break;
    case MODE_RANDOM_ALL_FOREVER:
        // An interval of 0 would divide by zero, so the countdown then stays 0, which Update reads
        // as no timer running. An interval of 60 gives 0 to 59 frames.
        if (m_script.interval != 0)
            m_countdown = static_cast<int>(static_cast<std::uint32_t>(Rand()) % m_script.interval);
        m_currentIndex = Rand() % count;
        break;
    case MODE_SEQUENCE_ALL_FOREVER:
        if (m_script.interval != 0)
            m_countdown = static_cast<int>(static_cast<std::uint32_t>(Rand()) % m_script.interval);
        m_currentIndex = 0;
        break;
    default: {
        char text[96];
        std::snprintf(text, sizeof text, "Sound Script Abort flag (SetupSoundScript) (%ld)\n", long(m_mode));
        Log(text);
        m_finished = true;
        break;
    }
    }
}

void CSoundScriptPlayer::PlaySoundScript() {
    if (m_finished) return;
    // Becomes true only on the first start of a mode that goes on after one sample; later starts
    // leave the choice of the next sample to ProcessSoundFinished.
    bool following = false;
    if (!m_started) {
        SetupSoundScript();
        if (m_finished) return;
        following = m_mode != MODE_RANDOM_SINGLE && m_mode != MODE_NEXT_SINGLE;
    }
    const int count = SampleCount();
    // The range test has to come first, because the same condition goes on to index the sample
    // list. An abort here leaves m_started false.
    if (m_currentIndex < 0 || m_currentIndex >= count ||
        !MediaHost().GetSound(m_script.samples[std::size_t(m_currentIndex)])) {
        Log("Sound Script Abort flag (PlaySoundScript)\n");
        m_finished = true;
        return;
    }
    m_currentSound = m_script.samples[std::size_t(m_currentIndex)];
    // The play parameters would be prepared here; no sample is put on a channel.
    Log("Sound Script Abort flag (PlaySoundScript-2)\n");
    // From here on the early return at the top ends every further call, whether it comes from
    // Update or from ProcessSoundFinished.
    m_finished = true;
    m_started = true;
    // Freezes the countdown in Update until ProcessSoundFinished clears the flag.
    m_waiting = true;
    m_played[std::size_t(m_currentIndex)] = 1;
    if (!following) return;
    int next;
    if (m_mode == MODE_SINGLE_LOOP) {
        next = m_currentIndex;
    } else if ((m_mode == MODE_RANDOM_ALL || m_mode == MODE_RANDOM_ALL_FOREVER) && count > 1) {
        // With a single sample this loop could never find a different index, hence the test for
        // count > 1 above; a lone sample takes the last branch, which gives index 0 again.
        next = 0;
        while (next == m_currentIndex) next = Rand() % count;
    } else {
        next = m_currentIndex + 1 < count ? m_currentIndex + 1 : 0;
    }
    m_nextIndex = next;
    if (!MediaHost().GetSound(m_script.samples[std::size_t(next)])) return;
    // Marking the follower too makes later picks pass over it: with four samples in sequence the
    // start marks 0 and 1, and PickSequence then gives 2.
    m_played[std::size_t(next)] = 1;
}

// Draws until it hits an unmarked sample, which ends because the search has just found at least
// one. The pick is not marked here; PlaySoundScript does that. A new pass clears all marks and may
// repeat the sample played last.
bool CSoundScriptPlayer::PickRandom(bool newPass) {
    const int count = SampleCount();
    if (count == 0) return false;
    if (std::find(m_played.begin(), m_played.end(), 0) != m_played.end()) {
        int index;
        do {
            index = Rand() % count;
        } while (m_played[std::size_t(index)]);
        m_currentIndex = index;
        return true;
    }
    if (!newPass) return false;
    std::fill(m_played.begin(), m_played.end(), 0);
    m_currentIndex = Rand() % count;
    return true;
}

// Searches upwards from the current index. If the only unmarked samples lie below it, the result
// is false even when a new pass is allowed, since the marks are cleared only once all are set.
bool CSoundScriptPlayer::PickSequence(bool newPass) {
    const int count = SampleCount();
    if (std::find(m_played.begin(), m_played.end(), 0) != m_played.end()) {
        for (int i = std::max(m_currentIndex, 0); i < count; ++i) {
            if (!m_played[std::size_t(i)]) {
                m_currentIndex = i;
                return true;
            }
        }
        return false;  // it does not wrap
    }
    if (!newPass) return false;
    std::fill(m_played.begin(), m_played.end(), 0);
    m_currentIndex = 0;
    return true;
}

void CSoundScriptPlayer::ProcessSoundFinished() {
    m_waiting = false;
    // Without an interval the next start is tried at once; with one, the current sound is cleared
    // and any further start is left to the countdown in Update.
    bool restart = m_script.interval == 0;
    switch (m_mode) {
    case MODE_RANDOM_SINGLE:
        Log("Sound Script Abort flag (ProcessSoundFinished-1)\n");
        m_finished = true;
        break;
    case MODE_NEXT_SINGLE:
        Log("Sound Script Abort flag (ProcessSoundFinished-2)\n");
        m_finished = true;
        break;
    case MODE_RANDOM_ALL:
        if (!PickRandom(false)) {
            Log("Sound Script Abort flag (ProcessSoundFinished-3)\n");
            m_finished = true;
            restart = false;
        }
        break;
    case MODE_SEQUENCE_ALL:
        if (!PickSequence(false)) {
            Log("Sound Script Abort flag (ProcessSoundFinished-4)\n");
            m_finished = true;
            restart = false;
        }
        break;
    // The loop ignores the interval and leaves the index alone, so the same sample is asked for
    // again.
    case MODE_SINGLE_LOOP: restart = true; break;
    case MODE_RANDOM_ALL_FOREVER: PickRandom(true); break;
    case MODE_SEQUENCE_ALL_FOREVER: PickSequence(true); break;
    default:
        Log("Sound Script Abort flag (ProcessSoundFinished-5)\n");
        m_finished = true;
        break;
    }
    if (restart)
        PlaySoundScript();
    else
        m_currentSound = 0;
}

void CSoundScriptPlayer::Update() {
    // Refreshed before the early return below, so that the keep flag follows the mode even while a
    // sample is awaited. MODE_NONE leaves it as it was.
    if (m_mode >= MODE_RANDOM_SINGLE && m_mode <= MODE_SEQUENCE_ALL)
        m_keep = true;
    else if (m_mode >= MODE_SINGLE_LOOP)
        m_keep = false;
    if (m_waiting || m_countdown == 0) return;
    --m_countdown;
    if (m_countdown == 0) {
        if (m_script.interval != 0)
            m_countdown = static_cast<int>(static_cast<std::uint32_t>(Rand()) % m_script.interval);
        PlaySoundScript();
    }
}
