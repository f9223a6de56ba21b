#pragma once
// The second frame driver: a periodic timer that counts ticks and asks the main window, with
// message kGameTimerMessage, to run the current screen world's update for the ticks that
// passed. The program makes it only under the command line parser's game-timer switch, which
// no option sets; the main loop drives the game without it.
#include <atomic>
#include <cstdint>

#include "platform/window.h"

// WM_USER + 1: at most one waits in the queue, however many ticks pass before it is taken.
constexpr uint32_t kGameTimerMessage = pf::MSG_USER + 1;
// Period when asset 3 holds none (data id 402).
constexpr uint32_t kGameTimerDefaultPeriodMs = 4;

class CGameTimer {
public:
    CGameTimer() = default;
    virtual ~CGameTimer();
    CGameTimer(const CGameTimer&) = delete;
    CGameTimer& operator=(const CGameTimer&) = delete;

    // Starts a periodic timer of that period at the timer's finest resolution, posting to the
    // window. False when the timer could not be started (it stays stopped).
    bool Start(pf::Window* window, uint32_t periodMs);
    // Kills the timer and clears the pending ticks; nothing when not started.
    void Stop();
    bool IsStarted() const { return m_bStarted; }
    // Ticks since the pending count was last cleared (read from the timer's thread too).
    int GetPendingTicks() const { return m_pendingTicks.load(); }
    // Clears the count and answers the ticks it held, in one step: a tick that comes after it
    // counts from 0 again and so posts the next message.
    int ClearPendingTicks() { return m_pendingTicks.exchange(0); }
    uint32_t GetPeriod() const { return m_period; }
    uint32_t GetResolution() const { return m_resolution; }

    // The timer's callback (user: the timer): one more pending tick, and the message when none
    // was pending.
    static void OnTick(void* user);

private:
    bool m_bStarted = false;
    uint32_t m_timerId = 0;
    uint32_t m_resolution = 0;
    uint32_t m_period = 0;
    // Shared with the timer's thread: the count and the window it posts to.
    std::atomic<int> m_pendingTicks{0};
    std::atomic<pf::Window*> m_targetWindow{nullptr};
};
