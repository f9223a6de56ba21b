// The soak's samples and its rules: memory may grow by at most 2 MiB after the first ten
// minutes, and the frame median by at most 10%.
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
    double frameLimitMs = 0;            // 110% of the frame baseline; 0 when there is none
    int64_t memoryLimitKiB = 0;         // minute 10's size and 2 MiB; 0 when not judged
};

constexpr int64_t kMemoryGrowthLimitKiB = 2048;
constexpr int kSettleMinutes = 10;
constexpr double kFrameGrowthLimit = 1.10;

SVerdict Judge(const std::vector<SSample>& samples);

}  // namespace soak
