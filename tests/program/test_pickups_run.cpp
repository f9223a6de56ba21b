// Pickups in the real program racing headless on the loop tracks, whose last row carries a
// spawner of every pickup kind: a player holding the throttle and pressing the action button
// collects each kind's pickup and uses it (the trace's pickup lines, the splat its dropper
// leaves); computer cars on their own collect and use pickups too. Both under the test command's
// build, so that pickups, splats and cars that go mid-race leave nothing behind.
#include "../support/ContentCopy.h"
#include "ScenarioRun.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The trace's lines as tab-separated fields, up to the race's end.
std::vector<std::vector<std::string>> Fields(const std::string& trace) {
    std::vector<std::vector<std::string>> out;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
        if (!fields.empty() && fields[0] == "end") break;
        out.push_back(fields);
    }
    return out;
}

struct SlotPickups {
    std::multiset<int> collected, used, ended;
};

// Pickup lines by driver slot: pickup, pickup-used and pickup-ended, each with type, slot, time.
std::map<int, SlotPickups> PickupsBySlot(const std::vector<std::vector<std::string>>& lines) {
    std::map<int, SlotPickups> out;
    for (const auto& f : lines) {
        if (f.size() != 4 || f[0].rfind("pickup", 0) != 0) continue;
        SlotPickups& p = out[std::stoi(f[2])];
        const int type = std::stoi(f[1]);
        if (f[0] == "pickup") p.collected.insert(type);
        if (f[0] == "pickup-used") p.used.insert(type);
        if (f[0] == "pickup-ended") p.ended.insert(type);
    }
    return out;
}

class PickupsRun : public ::testing::Test {
protected:
    TempDir m_dir;
    void SetUp() override {
        if (!CopyContentSet(m_dir.Path())) GTEST_SKIP() << "no content set built";
    }
    std::string Run(const std::string& scenario, const std::string& track) {
        kvrtest::Env env = kvrtest::HeadlessEnv(m_dir, kvrtest::kScenarios + scenario);
        env["SKARVEL_TRACE_RACE"] = m_dir / "trace.txt";
        env["SKARVEL_RACE_TRACK"] = track;
        EXPECT_EQ(kvrtest::RunKvr(m_dir.Path(), {"/NOINTROVIDEO"}, env), 0);
        return kvrtest::ReadText(m_dir / "trace.txt");
    }
};

TEST_F(PickupsRun, APlayerCollectsAndUsesAPickupOfEveryKindOnTheJungleLoop) {
    const std::string trace = Run("pickups.events", "jungle loop.trk");
    const auto lines = Fields(trace);
    const SlotPickups player = PickupsBySlot(lines)[0];
    // Boost, spinner, jammer, spin and the jungle's mud dropper from their own spawners; the
    // surprise becomes one of the eight, never a 7.
    for (int type : {1, 0, 6, 9, 10}) {
        SCOPED_TRACE(type);
        EXPECT_GE(player.collected.count(type), 1u) << trace.substr(0, 4000);
        EXPECT_GE(player.used.count(type), 1u);
        EXPECT_GE(player.ended.count(type), 1u);
    }
    EXPECT_EQ(player.collected.count(7), 0u);
    EXPECT_GE(player.collected.size(), 6u) << "the surprise too";
    // Every use has its end (the splat dropper's in the same frame), in the order of use.
    int open = -1;
    for (const auto& f : lines) {
        if (f.size() != 4 || f[2] != "0") continue;
        if (f[0] == "pickup-used") {
            EXPECT_EQ(open, -1) << "a use before the last one ended";
            open = std::stoi(f[1]);
        } else if (f[0] == "pickup-ended") {
            EXPECT_EQ(std::stoi(f[1]), open);
            open = -1;
        }
    }
    // The mud dropper's splat lay on the road.
    bool mud = false;
    for (const auto& f : lines) mud = mud || (f.size() > 1 && f[0] == "splat" && f[1] == "12203");
    EXPECT_TRUE(mud);
}

TEST_F(PickupsRun, ComputerCarsCollectAndUsePickupsOnTheirOwn) {
    const std::string trace = Run("computer-race-jungle.events", "jungle loop.trk");
    int used = 0, collected = 0;
    for (const auto& [slot, p] : PickupsBySlot(Fields(trace))) {
        collected += int(p.collected.size());
        used += int(p.used.size());
    }
    EXPECT_GE(collected, 3) << trace.substr(0, 4000);
    EXPECT_GE(used, 1);
}

}  // namespace
