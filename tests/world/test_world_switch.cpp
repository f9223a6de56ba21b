// The world switch: which manager serves a type, what a switch clears, refuses, deactivates and
// activates, and how races keep their seed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WorldFixture.h"
#include "world/WorldMan.h"

namespace {

// One list shared by the worlds and the host, so the order between a host call and a world call
// can be checked as well.
struct Log {
    std::vector<std::string> lines;
};

// Stands in for every manager and writes down what the switch asks of it. Activate, Deactivate and
// StartRace only log; StartManager goes on to the base unless it is told to fail.
struct RecordingWorld : CWorldMan {
    RecordingWorld(CWorldContent& c, Log& log, std::string name)
        : CWorldMan(c), log(log), name(std::move(name)) {}
    int StartManager() override {
        log.lines.push_back("init " + name);
        // Any value but 0 would mean failure to the caller; 1 is returned without starting the
        // base manager.
        return failInit ? 1 : CWorldMan::StartManager();
    }
    void Activate() override { log.lines.push_back("activate " + name); }
    void Deactivate() override { log.lines.push_back("deactivate " + name); }
    // Writes nothing to the log, so a refused switch shows only the lines of the steps that really
    // ran.
    bool CanActivate() override { return canActivate; }
    void StartRace(const CRaceSetup& s, bool lap) override {
        log.lines.push_back(std::string(lap ? "lap " : "race ") + name + " " + s.trackFile);
    }
    Log& log;
    std::string name;
    bool canActivate = true;
    bool failInit = false;
};

struct RecordingHost : CWorldSwitchHost {
    Log& log;
    int state = 15;
    uint32_t nextSeed = 100;
    explicit RecordingHost(Log& l) : log(l) {}
    void ClearMessages() override { log.lines.push_back("clear"); }
    int GetGameState() override { return state; }
    void GetRaceSetup(CRaceSetup* out) override {
        InitRaceSetup(out);
        // The track is named after the next seed, which shows in the log when the setup was
        // fetched: after seed 100 is drawn the name is track101.
        SetRaceSetupTrack(out, ("track" + std::to_string(nextSeed)).c_str());
    }
    // Returns the current number and then raises it, so the first race gets 100 and the next 101.
    uint32_t DrawSeed() override { return nextSeed++; }
    void Seed(uint32_t seed) override { log.lines.push_back("seed " + std::to_string(seed)); }
    void StopInputPlayback() override { log.lines.push_back("stop playback"); }
    void StartInputRecording() override { log.lines.push_back("record"); }
};

struct SwitchTest : ::testing::Test {
    // Declared first because the host and the worlds write into it and hold references; members
    // are destroyed in reverse order, so it goes last.
    Log log;
    TableWorldServices services;
    CWorldContent content{services};
    RecordingHost host{log};
    CWorldManagers worlds{content, host};
    // Borrowed pointers, one for each class, null until the factory runs. The managers belong to
    // the CWorldManagers above.
    RecordingWorld* byClass[int(EWorldClass::Count)] = {};

    void SetUp() override {
        ASSERT_TRUE(worlds.CreateWorldManagers([this](EWorldClass c, CWorldContent& w) {
            auto m = std::make_unique<RecordingWorld>(w, log, std::to_string(int(c)));
            byClass[int(c)] = m.get();
            return m;
        }));
        // Removes the "init" lines of the creation, so each test starts with an empty log.
        log.lines.clear();
    }
    std::string Name(EWorldClass c) { return std::to_string(int(c)); }
};

TEST_F(SwitchTest, TypesReachTheirManagers) {
    EXPECT_EQ(worlds.GetCurrentWorld(), nullptr);
    struct Case {
        int type;
        EWorldClass c;
    } cases[] = {{0, EWorldClass::Workshop},   {2, EWorldClass::Construct},     {4, EWorldClass::MainScreen},
                 {7, EWorldClass::Map},        {8, EWorldClass::TrackSelector}, {10, EWorldClass::DriverInfo},
                 {13, EWorldClass::VideoPlay}, {14, EWorldClass::Gen}};
    for (Case c : cases) {
        ASSERT_TRUE(worlds.SetWorldType(c.type)) << c.type;
        EXPECT_EQ(worlds.GetCurrentWorld(), byClass[int(c.c)]) << c.type;
    }
    // Types 1 and 3 share a manager, so type 3 is tried straight after 1: the type changes while
    // the current world stays the same object.
    ASSERT_TRUE(worlds.SetWorldType(1));
    EXPECT_EQ(worlds.GetCurrentWorld(), byClass[int(EWorldClass::Race)]);
    ASSERT_TRUE(worlds.SetWorldType(3));
    EXPECT_EQ(worlds.GetCurrentWorld(), byClass[int(EWorldClass::Race)])
        << "the lap of honour is the race world";
}

// A switch to the type already shown returns true before anything is done. Other switches clear
// the messages first, then check the type and the new world, and only then deactivate the old one.
TEST_F(SwitchTest, SwitchesClearMessagesDeactivateThenActivate) {
    ASSERT_TRUE(worlds.SetWorldType(4));
    log.lines.clear();
    EXPECT_TRUE(worlds.SetWorldType(4));
    EXPECT_TRUE(log.lines.empty()) << "the same type changes nothing";
    EXPECT_TRUE(worlds.SetWorldType(11));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"clear", "deactivate " + Name(EWorldClass::MainScreen),
                                                   "activate " + Name(EWorldClass::Options)}));
    log.lines.clear();
    EXPECT_FALSE(worlds.SetWorldType(15));
    EXPECT_FALSE(worlds.SetWorldType(-1));
    // One "clear" for each type out of range, and no "deactivate": the refusal comes before the
    // old world is touched.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"clear", "clear"}));
    byClass[int(EWorldClass::Gen)]->canActivate = false;
    log.lines.clear();
    EXPECT_FALSE(worlds.SetWorldType(14));
    EXPECT_EQ(log.lines, std::vector<std::string>{"clear"});
    EXPECT_EQ(worlds.GetCurrentWorldType(), 11) << "a refused switch keeps the old world";
}

// Starting from no world there is nothing to deactivate. The race draws 100, seeds with it, starts
// through StartRace in place of Activate, and then begins recording.
TEST_F(SwitchTest, RacesDrawSeedsAndTheLapOfHonourReusesOne) {
    ASSERT_TRUE(worlds.SetWorldType(1));
    EXPECT_EQ(worlds.GetRaceSeed(), 100u);
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"clear", "seed 100", "race " + Name(EWorldClass::Race) + " track101",
                                        "record"}));
    // Leaves the race in between, because asking for type 1 again at once would change nothing and
    // draw no seed.
    ASSERT_TRUE(worlds.SetWorldType(4));
    ASSERT_TRUE(worlds.SetWorldType(1));
    EXPECT_EQ(worlds.GetRaceSeed(), 101u) << "another race, another seed";
    log.lines.clear();
    host.state = 18;
    ASSERT_TRUE(worlds.SetWorldType(3));
    // The seed is 101 again and the track is still track102, so no new seed was drawn. The race
    // world is deactivated although it also serves the new type, and nothing is recorded.
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"clear", "seed 101", "deactivate " + Name(EWorldClass::Race),
                                        "lap " + Name(EWorldClass::Race) + " track102"}));
    log.lines.clear();
    ASSERT_TRUE(worlds.SetWorldType(2));
    EXPECT_EQ(log.lines.at(1), "stop playback")
        << "leaving the lap of honour for the editor stops playback first";
}

// One manager fails to start, so the whole creation returns false and the others are dropped too:
// the race manager is asked for afterwards and is null.
TEST(WorldManagers, AFailingStartUndoesTheCreation) {
    Log log;
    TableWorldServices services;
    CWorldContent content(services);
    RecordingHost host(log);
    CWorldManagers worlds(content, host);
    EXPECT_FALSE(worlds.CreateWorldManagers([&](EWorldClass c, CWorldContent& w) {
        auto m = std::make_unique<RecordingWorld>(w, log, std::to_string(int(c)));
        // Set inside the factory, before the manager is handed over, so that it is in place when
        // StartManager is called.
        m->failInit = c == EWorldClass::Options;
        return m;
    }));
    EXPECT_EQ(worlds.GetManager(EWorldClass::Race), nullptr);
    // The log still holds the "init" lines after the managers are gone, so the order of starting
    // can be read from it.
    EXPECT_EQ(log.lines.front(), "init " + std::to_string(int(EWorldClass::Construct)))
        << "the editor world starts first";
}

}  // namespace
