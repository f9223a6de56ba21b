/*
 * Sends time reads, sleeps and frame ticks through one borrowed clock pointer, which SetClock
 * swaps. TimeGetTime builds on it, taking the first counter value it sees as zero. A fixed-step
 * clock requested through the environment is owned here and installed the same way.
 */
#include "platform/clock.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace pf {

std::int64_t SystemClock::Counter() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t SystemClock::Frequency() { return 1'000'000'000; }

void SystemClock::SleepMs(std::uint32_t ms) {
    if (ms == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SystemClock::YieldThread() { std::this_thread::yield(); }

namespace {

SystemClock g_systemClock;
Clock* g_clock = &g_systemClock;
std::unique_ptr<FixedFrameClock> g_envClock;
bool g_epochSet = false;
std::int64_t g_epoch = 0;

}  // namespace

Clock& GetClock() { return *g_clock; }

void SetClock(Clock* clock) {
    g_clock = clock ? clock : &g_systemClock;
    // Two clocks need not count from the same origin, so the next TimeGetTime takes a new zero
    // from the new clock.
    g_epochSet = false;
}

std::uint32_t FrameMsFromEnvironment(std::string* error) {
    const char* text = std::getenv("SKARVEL_FRAME_MS");
    if (!text || !*text) return 0;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    // "16ms" leaves end at the m and is refused; a number too big for long is clamped by strtol
    // and fails the range test.
    if (*end != '\0' || value < 1 || value > 1000) {
        if (error)
            *error = std::string("SKARVEL_FRAME_MS=") + text +
                     " is not valid: give the length of one update in milliseconds, 1 to 1000";
        return 0;
    }
    return static_cast<std::uint32_t>(value);
}

bool InstallClockFromEnvironment() {
    std::uint32_t ms = FrameMsFromEnvironment();
    if (ms == 0) return false;
    g_envClock = std::make_unique<FixedFrameClock>(ms);
    SetClock(g_envClock.get());
    return true;
}

std::int64_t PerfCounter() { return g_clock->Counter(); }
std::int64_t PerfFrequency() { return g_clock->Frequency(); }
void SleepMs(std::uint32_t ms) { g_clock->SleepMs(ms); }
void YieldThread() { g_clock->YieldThread(); }
void FrameTick() { g_clock->FrameTick(); }

std::uint32_t TimeGetTime() {
    std::int64_t now = g_clock->Counter();
    if (!g_epochSet) {
        g_epoch = now;
        g_epochSet = true;
    }
    std::int64_t freq = g_clock->Frequency();
    // Multiplying before dividing keeps whole milliseconds: 2,500,000 ticks at 1,000,000,000 per
    // second give 2, where dividing first would give 0.
    std::int64_t ms = freq > 0 ? (now - g_epoch) * 1000 / freq : 0;
    return static_cast<std::uint32_t>(ms);
}

}  // namespace pf
