#include "app/FrameTimeLog.h"

#include "platform/clock.h"

#include "../platform/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> out;
    std::ifstream f(path);
    for (std::string l; std::getline(f, l);) out.push_back(l);
    return out;
}

// Updates of the given lengths (ms), each followed by `gapMs` of the loop's other work, on a
// hand-driven clock.
void Updates(CFrameTimeLog& log, pf::ManualClock& clock, const std::vector<double>& updatesMs, double gapMs) {
    for (double ms : updatesMs) {
        log.BeginUpdate();
        clock.AdvanceMs(ms);
        log.EndUpdate();
        clock.AdvanceMs(gapMs);
    }
}

TEST(FrameTimeLog, WritesTheMedianUpdateOfEachTenSecondsOfRealTimeAndTheRestAtTheEnd) {
    TempDir dir;
    const std::string path = dir / "frames.txt";
    pf::ManualClock clock(5'000'000'000);
    CFrameTimeLog log(path, clock);
    // 9.89 s of 10 ms updates with one 900 ms stall among them: no line yet, and the stall must
    // not move the median.
    std::vector<double> first(900, 10.0);
    first[100] = 900.0;
    Updates(log, clock, first, 0.0);
    EXPECT_TRUE(Lines(path).empty());
    Updates(log, clock, {110.0}, 0.0);  // the period ends with this one
    // The next period: shorter updates, with time between them that is not theirs.
    Updates(log, clock, std::vector<double>(501, 4.0), 16.0);
    // What is left when the loop ends.
    Updates(log, clock, {7.0, 7.0, 9.0}, 0.0);
    log.Finish();
    log.Finish();
    EXPECT_EQ(Lines(path), (std::vector<std::string>{"10.000 901", "4.000 501", "7.000 3"}));
}

TEST(FrameTimeLog, RestartedLogAppendsAndNoPathWritesNothing) {
    TempDir dir;
    const std::string path = dir / "frames.txt";
    pf::ManualClock clock;
    for (int copy = 0; copy < 2; ++copy) {
        CFrameTimeLog log(path, clock);
        Updates(log, clock, std::vector<double>(10, 1000.0), 0.0);
        log.Finish();
    }
    EXPECT_EQ(Lines(path), (std::vector<std::string>{"1000.000 10", "1000.000 10"}));

    CFrameTimeLog off("", clock);
    Updates(off, clock, std::vector<double>(20, 1000.0), 0.0);
    off.Finish();
    EXPECT_EQ(Lines(path).size(), 2u);
}

}  // namespace
