// Frame timing. Every update runs with one time step: the mean of the last ten recorded frame
// times, in whole milliseconds, with the fraction the cut leaves carried into the next update's
// step, so that the steps add up to the time that passed (frames of a fraction of a millisecond
// make a step of 1 ms every few updates, and 0 in between). Stalls of 200 ms or more are not
// recorded, so one long frame never becomes one huge simulation step, and a frame much faster
// than the mean is followed by a wait of its own length, so the frame rate does not jump when the
// load drops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace pf {
class Clock;
}

class CPerformanceMonitor {
public:
    // clock null: the installed platform clock.
    explicit CPerformanceMonitor(pf::Clock* clock = nullptr);
    virtual ~CPerformanceMonitor();

    // singleFrame: a history of one frame instead of ten.
    void Start(bool singleFrame = false);
    // Once per frame, first thing in the update.
    void Tick();
    // Frame rate of the last frame.
    float GetFps() const { return m_fFps; }
    // Whole-millisecond mean of the history; 0 while it is empty.
    int GetFrameMs() const;
    // The time step of this update in whole milliseconds: the mean with the carried fraction.
    int GetStepMs() const { return m_iStepMs; }
    int64_t GetLastFrameMs() const { return m_iLastFrameMs; }
    size_t GetHistorySize() const { return m_history.size(); }
    uint32_t GetTickCount() const { return m_uTicks; }

private:
    pf::Clock& Clock() const;

    pf::Clock* m_pClock;
    float m_fFps = 0.0f;
    int64_t m_iLastCounter = 0;
    int64_t m_iLastFrameMs = 0;
    int64_t m_iFrequency = 1;
    // Frame durations in counter ticks, exact.
    std::deque<int64_t> m_history;
    int m_iHistoryLength = 10;
    int m_iStepMs = 0;
    // What the whole-millisecond steps have not handed out yet, in ticks x 1000 (below one
    // millisecond's worth, the frequency).
    int64_t m_iCarry = 0;
    uint32_t m_uTicks = 0;
};

// Counts of race frames by frame rate: bucket i holds rates strictly between 2i and 2i + 2
// frames per second (the last bucket has no upper bound and is never counted).
class CUpdateTimingHistogram {
public:
    static constexpr int kBuckets = 50;

    CUpdateTimingHistogram() { Clear(); }
    void Clear();
    // Counts one frame of the given time step.
    void Record(int frameMs);
    int GetCount(int bucket) const;
    float GetLowerBound(int bucket) const;

private:
    int m_counts[kBuckets];
    float m_bounds[kBuckets];
};
