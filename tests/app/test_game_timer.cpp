// The game timer: ticks counted from the timer's thread, at most one message waiting, and
// nothing after Stop. Driven by a timer whose events fire only when the test says.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include "app/GameTimer.h"
#include "platform/mmtimer.h"
#include "platform/window.h"

namespace {

class StepTimer : public pf::MultimediaTimer {
public:
    uint32_t LeastPeriod() override { return 2; }
    uint32_t SetEvent(uint32_t periodMs, pf::TimerCallback callback, void* user) override {
        if (periodMs == 0) return 0;
        period = periodMs;
        m_events[++m_lastId] = {callback, user};
        return m_lastId;
    }
    void KillEvent(uint32_t id) override {
        m_events.erase(id);
        killed.push_back(id);
    }
    // The event set last, or the one of that id, fires that many times.
    void Fire(int times) { FireEvent(m_lastId, times); }
    void FireEvent(uint32_t id, int times) {
        for (int i = 0; i < times; ++i)
            if (auto it = m_events.find(id); it != m_events.end()) it->second.callback(it->second.user);
    }
    uint32_t LastId() const { return m_lastId; }
    uint32_t period = 0;
    std::vector<uint32_t> killed;

private:
    struct Event {
        pf::TimerCallback callback;
        void* user;
    };
    std::map<uint32_t, Event> m_events;
    uint32_t m_lastId = 0;
};

class GameTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        pf::ClearMessageQueue();
        pf::SetMultimediaTimer(&m_steps);
    }
    void TearDown() override {
        pf::SetMultimediaTimer(nullptr);
        pf::ClearMessageQueue();
    }
    int QueuedTimerMessages() {
        int n = 0;
        pf::Message m;
        while (pf::PeekMessage(m, true))
            if (m.id == kGameTimerMessage) ++n;
        return n;
    }
    StepTimer m_steps;
};

TEST_F(GameTimerTest, TicksCountWhileAtMostOneMessageWaits) {
    CGameTimer timer;
    ASSERT_TRUE(timer.Start(nullptr, 4));
    EXPECT_TRUE(timer.IsStarted());
    EXPECT_EQ(timer.GetPeriod(), 4u);
    EXPECT_EQ(timer.GetResolution(), 2u);
    EXPECT_EQ(m_steps.period, 4u);

    m_steps.Fire(3);
    EXPECT_EQ(timer.GetPendingTicks(), 3);
    EXPECT_EQ(QueuedTimerMessages(), 1);

    // Until the count is cleared no further message is posted, however many ticks pass.
    m_steps.Fire(2);
    EXPECT_EQ(timer.GetPendingTicks(), 5);
    EXPECT_EQ(QueuedTimerMessages(), 0);
    EXPECT_EQ(timer.ClearPendingTicks(), 5);
    m_steps.Fire(1);
    EXPECT_EQ(QueuedTimerMessages(), 1);
}

// Each timer counts its own ticks and posts for its own: one timer's count never holds back
// another's message.
TEST_F(GameTimerTest, TwoTimersKeepTheirOwnCounts) {
    CGameTimer first, second;
    ASSERT_TRUE(first.Start(nullptr, 4));
    const uint32_t firstId = m_steps.LastId();
    ASSERT_TRUE(second.Start(nullptr, 4));
    const uint32_t secondId = m_steps.LastId();
    m_steps.FireEvent(firstId, 3);
    EXPECT_EQ(first.GetPendingTicks(), 3);
    EXPECT_EQ(second.GetPendingTicks(), 0);
    EXPECT_EQ(QueuedTimerMessages(), 1);
    m_steps.FireEvent(secondId, 1);
    EXPECT_EQ(second.GetPendingTicks(), 1);
    EXPECT_EQ(QueuedTimerMessages(), 1);
    second.Stop();
    EXPECT_EQ(first.GetPendingTicks(), 3) << "stopping one timer cleared the other's count";
}

TEST_F(GameTimerTest, StopKillsTheTimerAndClearsTheCount) {
    {
        CGameTimer timer;
        ASSERT_TRUE(timer.Start(nullptr, 4));
        m_steps.Fire(2);
        timer.Stop();
        EXPECT_FALSE(timer.IsStarted());
        EXPECT_EQ(m_steps.killed.size(), 1u);
        EXPECT_EQ(timer.GetPendingTicks(), 0);
        timer.Stop();  // once only
        EXPECT_EQ(m_steps.killed.size(), 1u);
        ASSERT_TRUE(timer.Start(nullptr, 8));
    }
    // Deleting a running timer stops it as well.
    EXPECT_EQ(m_steps.killed.size(), 2u);
    pf::ClearMessageQueue();
    m_steps.Fire(1);
    EXPECT_EQ(QueuedTimerMessages(), 0);
}

TEST_F(GameTimerTest, APeriodTheTimerRefusesLeavesItStopped) {
    CGameTimer timer;
    EXPECT_FALSE(timer.Start(nullptr, 0));
    EXPECT_FALSE(timer.IsStarted());
}

// The real timer calls back on its own thread; its message reaches the game's queue there.
TEST(GameTimerThread, MessagesPostedFromTheTimersThreadReachTheQueue) {
    pf::ClearMessageQueue();
    CGameTimer timer;
    ASSERT_TRUE(timer.Start(nullptr, 1));
    pf::Message m;
    bool seen = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!seen && std::chrono::steady_clock::now() < deadline) {
        while (pf::PeekMessage(m, true)) seen = seen || m.id == kGameTimerMessage;
        if (!seen) std::this_thread::yield();
    }
    timer.Stop();
    EXPECT_TRUE(seen);
    EXPECT_EQ(timer.GetPendingTicks(), 0);
    pf::ClearMessageQueue();
}

}  // namespace
