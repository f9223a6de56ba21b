// Pickups in the real program racing headless on the jungle loop, whose last row carries a
// spawner of every pickup kind: in a quick race the player, holding the throttle, keeping to the
// spawners' lane along their row and pressing the action button, and the computer cars collect
// them and use them (the trace's pickup lines); in a race of computer cars alone they collect and
// use pickups on their own. Both under the test command's build, so that pickups, splats and cars
// that go mid-race leave nothing behind.
#include "../support/ContentCopy.h"
#include "ScenarioRun.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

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
        ASSERT_TRUE(CopyContentSet(m_dir.Path())) << "no content set: the build makes it in build*/content";
    }
    std::string Run(const std::string& scenario, const std::string& track) {
        kvrtest::Env env = kvrtest::HeadlessEnv(m_dir, kvrtest::kScenarios + scenario);
        env["SKARVEL_TRACE_RACE"] = m_dir / "trace.txt";
        env["SKARVEL_RACE_TRACK"] = track;
        EXPECT_EQ(kvrtest::RunKvr(m_dir.Path(), {"/NOINTROVIDEO"}, env), 0);
        return kvrtest::ReadText(m_dir / "trace.txt");
    }
};

TEST_F(PickupsRun, PickupsOfEveryKindAreCollectedAndUsedInAQuickRaceOnTheJungleLoop) {
    const std::string trace = Run("pickups.events", "jungle loop.trk");
    const auto lines = kvrtest::RaceLines(trace);
    std::map<int, SlotPickups> slots = PickupsBySlot(lines);
    // The computer cars race for the same pickups; the player, pressing its action button, gets
    // some of them and uses each one it holds.
    const SlotPickups& player = slots[0];
    EXPECT_GE(player.collected.size(), 1u) << trace.substr(0, 4000);
    EXPECT_GE(player.used.size(), 1u);
    EXPECT_GE(player.ended.size(), 1u);
    // Every kind of the row's spawners (the jungle's mud dropper for the splat kind) went to some
    // car; the surprise became one of the eight, never a 7.
    std::multiset<int> collected;
    for (const auto& [slot, p] : slots) collected.insert(p.collected.begin(), p.collected.end());
    for (int type : {1, 0, 6, 9, 10}) EXPECT_GE(collected.count(type), 1u) << type;
    EXPECT_EQ(collected.count(7), 0u);
    // The computer cars dodge the splats the truck and the droppers leave on the road, not off
    // it: none is put back more than twice in the race (a car that left the road beside a splat
    // was put back as off the road until the splat had gone, four times).
    std::map<int, int> putBack;
    for (const auto& f : lines)
        if (f.size() == 3 && f[0] == "respawn") ++putBack[std::stoi(f[1])];
    for (const auto& [car, times] : putBack) EXPECT_LE(times, 2) << "car " << car;
    // Each car's uses and ends alternate: a use ends the one running first, the splat dropper's
    // in its own frame.
    for (const auto& [slot, p] : slots) {
        SCOPED_TRACE(slot);
        int open = -1;
        for (const auto& f : lines) {
            if (f.size() != 4 || f[2] != std::to_string(slot)) continue;
            if (f[0] == "pickup-used") {
                EXPECT_EQ(open, -1) << "a use before the last one ended";
                open = std::stoi(f[1]);
            } else if (f[0] == "pickup-ended") {
                EXPECT_EQ(std::stoi(f[1]), open);
                open = -1;
            }
        }
    }
}

TEST_F(PickupsRun, ComputerCarsCollectAndUsePickupsOnTheirOwn) {
    const std::string trace = Run("pickups-computer.events", "jungle loop.trk");
    int used = 0, collected = 0;
    for (const auto& [slot, p] : PickupsBySlot(kvrtest::RaceLines(trace))) {
        collected += int(p.collected.size());
        used += int(p.used.size());
    }
    EXPECT_GE(collected, 3) << trace.substr(0, 4000);
    EXPECT_GE(used, 1);
}

}  // namespace
