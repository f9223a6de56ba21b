/*
 * Runs periodic callbacks, each event on a thread of its own that sleeps until its next due time
 * or until it is told to stop. The map's mutex guards the ids and events, while each event has its
 * own mutex and condition variable for stopping. Stopping joins the thread, so a callback under
 * way finishes first.
 */
#include "platform/mmtimer.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace pf {
namespace {

// One thread per event, woken at fixed steps of the period from its start (not from the end of
// the last callback), so a slow callback does not make the period drift.
class ThreadTimer : public MultimediaTimer {
public:
    ~ThreadTimer() override {
        std::map<uint32_t, std::unique_ptr<Event>> events;
        {
            std::lock_guard lock(m_mutex);
            // Taken out under the lock but stopped outside it: a callback still running may need
            // m_mutex for SetEvent, and joining it with the lock held would deadlock.
            events.swap(m_events);
        }
        for (auto& [id, e] : events) e->Stop();
    }
    uint32_t LeastPeriod() override { return 1; }
    uint32_t SetEvent(uint32_t periodMs, TimerCallback callback, void* user) override {
        if (periodMs == 0 || !callback) return 0;
        std::lock_guard lock(m_mutex);
        // 0 means failure, so when the counter wraps from 4294967295 to 0 it steps once more, to
        // 1.
        const uint32_t id = ++m_lastId == 0 ? ++m_lastId : m_lastId;
        m_events[id] = std::make_unique<Event>(periodMs, callback, user);
        return id;
    }
    void KillEvent(uint32_t id) override {
        std::unique_ptr<Event> event;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_events.find(id);
            if (it == m_events.end()) return;
            event = std::move(it->second);
            m_events.erase(it);
        }
        event->Stop();
    }

private:
    struct Event {
        Event(uint32_t periodMs, TimerCallback callback, void* user)
            : thread([this, periodMs, callback, user] { Run(periodMs, callback, user); }) {}
        void Run(uint32_t periodMs, TimerCallback callback, void* user) {
            auto next = std::chrono::steady_clock::now();
            std::unique_lock lock(mutex);
            for (;;) {
                // With a period of 10 ms and a first callback lasting 25, the calls due at 20 and
                // 30 follow at once at 35, and the next keeps to 40.
                next += std::chrono::milliseconds(periodMs);
                if (wake.wait_until(lock, next, [this] { return stopping; })) return;
                // Unlocked so that Stop can set the flag during a callback; the next wait sees it
                // and returns.
                lock.unlock();
                callback(user);
                lock.lock();
            }
        }
        void Stop() {
            {
                std::lock_guard lock(mutex);
                stopping = true;
            }
            wake.notify_all();
            if (thread.joinable()) thread.join();
        }
        std::mutex mutex;
        std::condition_variable wake;
        bool stopping = false;
        std::thread thread;  // last: it starts once the members above exist
    };
    std::mutex m_mutex;
    std::map<uint32_t, std::unique_ptr<Event>> m_events;
    uint32_t m_lastId = 0;
};

MultimediaTimer* g_installed = nullptr;

}  // namespace

MultimediaTimer& GetMultimediaTimer() {
    static ThreadTimer system;
    return g_installed ? *g_installed : system;
}

void SetMultimediaTimer(MultimediaTimer* timer) { g_installed = timer; }

}  // namespace pf
