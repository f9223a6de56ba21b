#include "app/PerformanceMonitor.h"

#include "platform/clock.h"

CPerformanceMonitor::CPerformanceMonitor(pf::Clock* clock) : m_pClock(clock) {}

CPerformanceMonitor::~CPerformanceMonitor() = default;

pf::Clock& CPerformanceMonitor::Clock() const { return m_pClock ? *m_pClock : pf::GetClock(); }

void CPerformanceMonitor::Start(bool singleFrame) {
    m_iFrequency = Clock().Frequency();
    if (m_iFrequency <= 0) m_iFrequency = 1;
    m_iLastCounter = Clock().Counter();
    m_iHistoryLength = singleFrame ? 1 : 10;
    m_history.clear();
    m_iStepMs = 0;
    m_iCarry = 0;
}

void CPerformanceMonitor::Tick() {
    ++m_uTicks;
    int64_t now = Clock().Counter();
    const int64_t ticks = now - m_iLastCounter;
    float d = static_cast<float>(ticks) / static_cast<float>(m_iFrequency);
    m_fFps = 1.0f / d;  // a zero duration gives an infinite rate: the panel shows it as it is
    m_iLastCounter = now;
    m_iLastFrameMs = static_cast<int64_t>(d * 1000.0f);

    int mean = GetFrameMs();
    if (mean != 0) {
        float meanRate = 1.0f / (static_cast<float>(mean) * 0.001f);
        if (meanRate + 20.0f < m_fFps) {
            // Wait out one more frame of this length; the wait falls into the next frame.
            int64_t start = Clock().Counter();
            int64_t waitTicks = m_iLastFrameMs * m_iFrequency / 1000;
            while (Clock().Counter() - start < waitTicks) Clock().YieldThread();
        }
    }

    if (m_iLastFrameMs < 200) {
        m_history.push_back(ticks);
        while (static_cast<int>(m_history.size()) > m_iHistoryLength) m_history.pop_front();
    }

    // This update's step: the mean with what earlier cuts left over. Cutting the mean alone to
    // whole milliseconds lost up to a millisecond every update: frames of 6.9 ms ran the game
    // 13% slow, and frames under a millisecond stopped its clock.
    if (m_history.empty()) {
        m_iStepMs = 0;
        return;
    }
    int64_t sum = 0;
    for (int64_t t : m_history) sum += t;
    const int64_t available = sum / static_cast<int64_t>(m_history.size()) * 1000 + m_iCarry;
    m_iStepMs = static_cast<int>(available / m_iFrequency);
    m_iCarry = available % m_iFrequency;
}

int CPerformanceMonitor::GetFrameMs() const {
    if (m_history.empty()) return 0;
    int64_t sum = 0;
    for (int64_t t : m_history) sum += t;
    return static_cast<int>(sum * 1000 / m_iFrequency / static_cast<int64_t>(m_history.size()));
}

void CUpdateTimingHistogram::Clear() {
    for (int i = 0; i < kBuckets; ++i) {
        m_counts[i] = 0;
        m_bounds[i] = static_cast<float>(2 * i);
    }
}

void CUpdateTimingHistogram::Record(int frameMs) {
    float rate = frameMs != 0 ? 1000.0f / static_cast<float>(frameMs) : 0.0f;
    for (int i = 0; i + 1 < kBuckets; ++i)
        if (m_bounds[i] < rate && rate < m_bounds[i + 1]) ++m_counts[i];
}

int CUpdateTimingHistogram::GetCount(int bucket) const {
    return (bucket >= 0 && bucket < kBuckets) ? m_counts[bucket] : 0;
}

float CUpdateTimingHistogram::GetLowerBound(int bucket) const {
    return (bucket >= 0 && bucket < kBuckets) ? m_bounds[bucket] : 0.0f;
}
