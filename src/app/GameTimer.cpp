#include "app/GameTimer.h"

#include <atomic>

#include "platform/mmtimer.h"

namespace {

// Shared with the timer's thread: the count and the window it posts to.
std::atomic<int> g_pendingTicks{0};
std::atomic<pf::Window*> g_targetWindow{nullptr};

}  // namespace

CGameTimer::~CGameTimer() { Stop(); }

bool CGameTimer::Start(pf::Window* window, uint32_t periodMs) {
    Stop();
    pf::MultimediaTimer& timer = pf::GetMultimediaTimer();
    m_resolution = timer.LeastPeriod();
    m_period = periodMs;
    g_targetWindow = window;
    g_pendingTicks = 0;
    m_timerId = timer.SetEvent(periodMs, &CGameTimer::OnTick, nullptr);
    m_bStarted = m_timerId != 0;
    if (!m_bStarted) g_targetWindow = nullptr;
    return m_bStarted;
}

void CGameTimer::Stop() {
    if (!m_bStarted) return;
    // After KillEvent the callback runs no more, so nothing posts to a window about to go.
    pf::GetMultimediaTimer().KillEvent(m_timerId);
    m_timerId = 0;
    m_bStarted = false;
    g_targetWindow = nullptr;
    g_pendingTicks = 0;
}

int CGameTimer::GetPendingTicks() { return g_pendingTicks.load(); }

void CGameTimer::ClearPendingTicks() { g_pendingTicks = 0; }

void CGameTimer::OnTick(void*) {
    if (g_pendingTicks.fetch_add(1) == 0)
        pf::PostMessageFromAnyThread(g_targetWindow.load(), kGameTimerMessage, 0, 0);
}
