#include "SoakJudge.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace soak {

namespace {

std::string Format(const char* format, double a, double b = 0, double c = 0) {
    char text[256];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool ParseLine(const std::string& line, SSample& s) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string f; std::getline(in, f, ',');) fields.push_back(f);
    if (!line.empty() && line.back() == ',') fields.emplace_back();
    if (fields.size() != 5) return false;
    try {
        size_t used = 0;
        s.minute = std::stoi(fields[0], &used);
        if (used != fields[0].size() || s.minute < 0) return false;
        s.rssKiB = std::stoll(fields[1], &used);
        // A petabyte is no process's size; the bound keeps the sums below from overflowing.
        if (used != fields[1].size() || s.rssKiB < 0 || s.rssKiB > (int64_t(1) << 40)) return false;
        s.frameMs = -1;
        if (!fields[2].empty()) {
            s.frameMs = std::stod(fields[2], &used);
            if (used != fields[2].size() || !std::isfinite(s.frameMs) || s.frameMs < 0) return false;
        }
        s.races = std::stoi(fields[3], &used);
        if (used != fields[3].size() || s.races < 0) return false;
        s.worldSwitches = std::stoi(fields[4], &used);
        if (used != fields[4].size() || s.worldSwitches < 0) return false;
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

}  // namespace

std::vector<SSample> ReadCsv(std::istream& in, std::string* error) {
    std::vector<SSample> samples;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (number == 1) continue;  // the header
        SSample s;
        if (!ParseLine(line, s) || (!samples.empty() && s.minute <= samples.back().minute)) {
            if (error) *error = "line " + std::to_string(number) + " is not a sample: '" + line + "'";
            return samples;
        }
        samples.push_back(s);
    }
    return samples;
}

SVerdict Judge(const std::vector<SSample>& samples) {
    SVerdict v;

    // Memory: the start-up and the first races fill caches and pools; after ten minutes the
    // resident size must stay within 2 MiB of the highest it reached in them (minute 1, the
    // start-up, left out). Each minute's sample is that minute's peak, which moves with what the
    // game was doing (a race, a menu, a restart; on the sanitizer build the allocator's
    // quarantine): minute ten's own sample alone would take that churn for growth.
    const auto settled = std::find_if(samples.begin(), samples.end(),
                                      [](const SSample& s) { return s.minute >= kSettleMinutes; });
    if (settled == samples.end() || settled + 1 == samples.end()) {
        v.findings.push_back("memory: the run did not go past minute " + std::to_string(kSettleMinutes) +
                             ", growth not judged");
    } else {
        const auto peak =
            std::max_element(settled + 1, samples.end(),
                             [](const SSample& a, const SSample& b) { return a.rssKiB < b.rssKiB; });
        int64_t level = settled->rssKiB;
        for (auto it = samples.begin(); it != settled; ++it)
            if (it->minute >= 2) level = std::max(level, it->rssKiB);
        const int64_t growth = peak->rssKiB - level;
        v.memoryLimitKiB = level + kMemoryGrowthLimitKiB;
        v.findings.push_back(Format("memory: at most %.0f KiB up to minute %.0f, at most %.0f KiB after it",
                                    double(level), settled->minute, double(peak->rssKiB)));
        if (growth > kMemoryGrowthLimitKiB)
            v.failures.push_back(Format("memory grew by %.0f KiB after minute %.0f (limit %.0f KiB)",
                                        double(growth), settled->minute, double(kMemoryGrowthLimitKiB)));
    }

    // Frame time: the first minute (start-up, first loads) is left out; the baseline is the
    // median of the minutes' medians up to minute ten (the first half of a shorter run), the
    // end the median of at most the last three minutes after it.
    std::vector<const SSample*> timed;
    for (const SSample& s : samples)
        if (s.minute > 1 && s.frameMs >= 0) timed.push_back(&s);
    size_t baseCount = 0;
    while (baseCount < timed.size() && timed[baseCount]->minute <= kSettleMinutes) ++baseCount;
    if (baseCount == timed.size()) baseCount = (timed.size() + 1) / 2;
    const size_t endCount = std::min<size_t>(3, timed.size() - baseCount);
    if (baseCount == 0 || endCount == 0) {
        v.findings.push_back("frame time: too few timed minutes to compare");
        return v;
    }
    std::vector<double> base, end;
    for (size_t i = 0; i < baseCount; ++i) base.push_back(timed[i]->frameMs);
    for (size_t i = timed.size() - endCount; i < timed.size(); ++i) end.push_back(timed[i]->frameMs);
    const double baseMs = Median(base), endMs = Median(end);
    v.frameLimitMs = baseMs * kFrameGrowthLimit;
    v.findings.push_back(Format("frame time: median %.3f ms up to minute %.0f, %.3f ms at the end", baseMs,
                                timed[baseCount - 1]->minute, endMs));
    if (endMs > v.frameLimitMs)
        v.failures.push_back(Format("the frame median grew by %.1f%% (%.3f ms to %.3f ms, limit 10%%)",
                                    (endMs / baseMs - 1) * 100, baseMs, endMs));
    return v;
}

}  // namespace soak
