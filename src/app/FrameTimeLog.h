// A log of how long the main loop's updates take in real time, for long unattended runs: with
// SKARVEL_FRAME_TIMES=<file> the loop appends one line per ten seconds of real time, "<median
// update ms> <updates>", the median of those updates (their work, not the game's time step, which
// SKARVEL_FRAME_MS may fix), and one for the updates left over when the loop ends (a restart runs
// the program again and carries on in the same file). Without the variable nothing is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pf {
class Clock;
}

class CFrameTimeLog {
public:
    // path empty: logs nothing. The clock measures real time whatever clock the game runs on.
    CFrameTimeLog(std::string path, pf::Clock& clock);
    // Around each update.
    void BeginUpdate();
    void EndUpdate();
    // When the loop ends: the updates since the last line.
    void Finish();

    static constexpr int kPeriodSeconds = 10;

private:
    void WritePeriod();

    std::string m_path;
    pf::Clock& m_clock;
    int64_t m_periodStart = 0;
    int64_t m_updateStart = 0;
    std::vector<int64_t> m_updates;  // this period's update times, in clock ticks
};
