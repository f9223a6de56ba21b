#include "app/FrameTimeLog.h"

#include "platform/clock.h"

#include <algorithm>
#include <cstdio>
#include <utility>

CFrameTimeLog::CFrameTimeLog(std::string path, pf::Clock& clock) : m_path(std::move(path)), m_clock(clock) {
    if (!m_path.empty()) m_periodStart = m_clock.Counter();
}

void CFrameTimeLog::BeginUpdate() {
    if (!m_path.empty()) m_updateStart = m_clock.Counter();
}

void CFrameTimeLog::EndUpdate() {
    if (m_path.empty()) return;
    const int64_t now = m_clock.Counter();
    m_updates.push_back(now - m_updateStart);
    if (now - m_periodStart >= kPeriodSeconds * m_clock.Frequency()) {
        WritePeriod();
        m_periodStart = now;
    }
}

void CFrameTimeLog::Finish() {
    if (!m_path.empty() && !m_updates.empty()) WritePeriod();
}

void CFrameTimeLog::WritePeriod() {
    // The upper median: an even count has no middle update, and the slower of the two is the
    // one a regression shows in first.
    auto middle = m_updates.begin() + static_cast<std::ptrdiff_t>(m_updates.size() / 2);
    std::nth_element(m_updates.begin(), middle, m_updates.end());
    const double ms = static_cast<double>(*middle) * 1000.0 / static_cast<double>(m_clock.Frequency());
    // Appended and closed each time, so that a reader sees whole lines while the game runs and
    // a restarted copy carries on after them.
    if (std::FILE* f = std::fopen(m_path.c_str(), "a")) {
        std::fprintf(f, "%.3f %zu\n", ms, m_updates.size());
        std::fclose(f);
    }
    m_updates.clear();
}
