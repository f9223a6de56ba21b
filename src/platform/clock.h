#pragma once
// The game's time source: a performance counter, its frequency, sleeps and the millisecond
// clock. Everything reads time through the installed Clock, so tests can drive time by hand.

#include <cstdint>
#include <string>

namespace pf {

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int64_t Counter() = 0;    // ticks, monotonic
    virtual std::int64_t Frequency() = 0;  // ticks per second
    virtual void SleepMs(std::uint32_t ms) = 0;
    virtual void YieldThread() = 0;  // a Sleep(0)
    // Called by the main loop once at the start of every update. The system clock ignores it;
    // a fixed-frame clock advances by one frame.
    virtual void FrameTick() {}
};

// Real time from std::chrono::steady_clock, in nanoseconds.
class SystemClock : public Clock {
public:
    std::int64_t Counter() override;
    std::int64_t Frequency() override;
    void SleepMs(std::uint32_t ms) override;
    void YieldThread() override;
};

// Time that moves only when told to. Sleeps advance it by their length and a yield by
// yieldStepNs, so a busy wait on this clock still ends.
class ManualClock : public Clock {
public:
    explicit ManualClock(std::int64_t startNs = 0) : m_now(startNs) {}
    std::int64_t Counter() override { return m_now; }
    std::int64_t Frequency() override { return 1'000'000'000; }
    void SleepMs(std::uint32_t ms) override { m_now += static_cast<std::int64_t>(ms) * 1'000'000; }
    void YieldThread() override { m_now += m_yieldStepNs; }
    void AdvanceNs(std::int64_t ns) { m_now += ns; }
    void AdvanceMs(double ms) { m_now += static_cast<std::int64_t>(ms * 1'000'000.0); }
    void SetYieldStepNs(std::int64_t ns) { m_yieldStepNs = ns; }

private:
    std::int64_t m_now;
    std::int64_t m_yieldStepNs = 1'000'000;
};

// Game time in fixed steps: every FrameTick lasts exactly frameMs milliseconds, whatever the
// real time, which makes scripted runs reproducible.
class FixedFrameClock : public ManualClock {
public:
    explicit FixedFrameClock(std::uint32_t frameMs) : m_frameMs(frameMs) {}
    void FrameTick() override { AdvanceNs(static_cast<std::int64_t>(m_frameMs) * 1'000'000); }
    void SleepMs(std::uint32_t) override {}
    void YieldThread() override { AdvanceNs(1'000); }
    std::uint32_t FrameMs() const { return m_frameMs; }

private:
    std::uint32_t m_frameMs;
};

// The installed clock; the system clock until SetClock. SetClock(nullptr) restores it. The
// caller keeps ownership of the clock it installs.
Clock& GetClock();
void SetClock(Clock* clock);

// SKARVEL_FRAME_MS=N (1..1000) as N; 0 when unset or invalid (an invalid value also sets
// *error to a line naming it, so that the program can refuse it).
std::uint32_t FrameMsFromEnvironment(std::string* error = nullptr);
// Installs a FixedFrameClock when SKARVEL_FRAME_MS is set; true when it did.
bool InstallClockFromEnvironment();

// Shorthands for the installed clock.
std::int64_t PerfCounter();
std::int64_t PerfFrequency();
void SleepMs(std::uint32_t ms);
void YieldThread();
void FrameTick();
// Milliseconds since the first call, from the installed clock (wraps at 2^32).
std::uint32_t TimeGetTime();

}  // namespace pf
