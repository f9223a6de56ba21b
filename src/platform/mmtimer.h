#pragma once
// Stands in for the system's multimedia timer: its finest period and periodic events whose
// callback runs on a thread of the timer's own, as the game timer expects. A backend chosen
// once, like the clock: the real one runs a thread per event; tests install one whose events
// fire only when told to.
#include <cstdint>

namespace pf {

using TimerCallback = void (*)(void* user);

class MultimediaTimer {
public:
    virtual ~MultimediaTimer() = default;
    // The finest period the timer offers, in milliseconds.
    virtual uint32_t LeastPeriod() = 0;
    // Starts a periodic event; its id, or 0 when it could not be started (a period of 0).
    virtual uint32_t SetEvent(uint32_t periodMs, TimerCallback callback, void* user) = 0;
    // Stops the event; when this returns its callback runs no more. Unknown ids do nothing.
    virtual void KillEvent(uint32_t id) = 0;
};

// The installed timer; the thread timer until SetMultimediaTimer. Null restores it. The caller
// keeps ownership of the timer it installs.
MultimediaTimer& GetMultimediaTimer();
void SetMultimediaTimer(MultimediaTimer* timer);

}  // namespace pf
