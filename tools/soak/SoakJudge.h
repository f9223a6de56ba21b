// The soak's samples and its rules: after minute ten the resident size may rise at most 2 MiB
// above the highest it reached from minute 2 to minute 10, and the frame median of the last
// minutes may be at most 10% above that of the minutes up to ten (minute 1 left out of both).
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace soak {

struct SSample {
    int minute = 0;
    int64_t rssKiB = 0;   // the highest resident size seen during the minute
    double frameMs = -1;  // the median update time of the minute; -1: none measured
    int races = 0;        // since the start, as are the world switches
    int worldSwitches = 0;
};

// The CSV's header line, then one line per sample; an empty frame column means none measured.
// On a malformed line *error names it and the samples read before it are returned.
std::vector<SSample> ReadCsv(std::istream& in, std::string* error);

struct SVerdict {
    std::vector<std::string> findings;  // what was measured and compared
    std::vector<std::string> failures;  // one line per broken rule
    // 110% of the baseline (the median of the timed minutes 2 to 10, or of the first half of a
    // shorter run); 0 when there is none.
    double frameLimitMs = 0;
    // The highest size of minutes 2 to 10 and 2 MiB; 0 when the run did not go past minute 10.
    int64_t memoryLimitKiB = 0;
};

constexpr int64_t kMemoryGrowthLimitKiB = 2048;
constexpr int kSettleMinutes = 10;
constexpr double kFrameGrowthLimit = 1.10;

SVerdict Judge(const std::vector<SSample>& samples);

}  // namespace soak
