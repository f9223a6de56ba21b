/*
 * Counts the ticks of a periodic timer and posts a window message only when the count leaves 0, so
 * the receiver has to clear the count to be called again.
 */
#include "app/GameTimer.h"

#include "platform/mmtimer.h"

CGameTimer::~CGameTimer() { Stop(); }

bool CGameTimer::Start(pf::Window* window, uint32_t periodMs) {
    Stop();
    pf::MultimediaTimer& timer = pf::GetMultimediaTimer();
    m_resolution = timer.LeastPeriod();
    m_period = periodMs;
    m_targetWindow = window;
    // Window and count must be ready before SetEvent, as a tick may arrive on the timer's thread
    // at once.
    m_pendingTicks = 0;
    m_timerId = timer.SetEvent(periodMs, &CGameTimer::OnTick, this);
    m_bStarted = m_timerId != 0;
    if (!m_bStarted) m_targetWindow = nullptr;
    return m_bStarted;
}

void CGameTimer::Stop() {
    if (!m_bStarted) return;
    // After KillEvent the callback runs no more, so nothing posts to a window about to go.
    pf::GetMultimediaTimer().KillEvent(m_timerId);
    m_timerId = 0;
    m_bStarted = false;
    m_targetWindow = nullptr;
    m_pendingTicks = 0;
}

void CGameTimer::OnTick(void* user) {
    auto* self = static_cast<CGameTimer*>(user);
    if (self->m_pendingTicks.fetch_add(1) == 0)
        pf::PostMessageFromAnyThread(self->m_targetWindow.load(), kGameTimerMessage, 0, 0);
}
