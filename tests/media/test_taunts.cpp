// Taunts: which race events become which taunt kinds, the queue's rules for choosing one each
// frame, the taunt text format and sound table, and a clip played through the monitor into its
// overlay.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../support/ContentCopy.h"
#include "MediaFixtures.h"
#include "assets/AssetMan.h"
#include "base/GameRandom.h"
#include "media/TauntEventQueue.h"
#include "media/TauntHost.h"
#include "media/TauntMonitor.h"
#include "media/VideoPlayer.h"

namespace {

// Cars are only addresses to the queue; the host answers for them.
struct FakeCar {
    int slot = 0;
    int character = 10;
    STauntPoint position;
    bool human = false;
};
const CCarObject* AsCar(const FakeCar& car) { return reinterpret_cast<const CCarObject*>(&car); }
// Valid only for pointers made by AsCar. It dereferences them, so the queue has to turn a null car
// away before it asks the host anything.
const FakeCar& Of(const CCarObject* car) { return *reinterpret_cast<const FakeCar*>(car); }

class FakeHost : public CTauntHost {
public:
    // Registers itself as the one global taunt host and clears that entry when destroyed. Two of
    // these must not be alive together, because the first to go would unregister the other.
    FakeHost() { SetTauntHost(this); }
    ~FakeHost() override { SetTauntHost(nullptr); }
    int GetDriverSlot(const CCarObject* car) override { return Of(car).slot; }
    int GetDriverCharacter(const CCarObject* car) override { return Of(car).character; }
    bool IsHumanDriver(const CCarObject* car) override { return Of(car).human; }
    bool GetCarPosition(const CCarObject* car, STauntPoint& out) override {
        out = Of(car).position;
        return true;
    }
    const CCarObject* GetFirstPlayerCar() override { return first ? AsCar(*first) : nullptr; }
    bool IsMultiplayerRace() override { return multiplayer; }
    bool IsLapOfHonour() override { return lapOfHonour; }
    void PlayUISound(int id) override { sounds.push_back(id); }

    const FakeCar* first = nullptr;
    bool multiplayer = false;
    bool lapOfHonour = false;
    std::vector<int> sounds;
};

struct Shown {
    int kind, character;
    bool loop, hold;
};

// Records what the queue asks for and accepts every request. It has no clock, so a taunt stays on
// show until a test resets playing or the queue calls ClearPlaying.
class FakeDisplay : public ITauntDisplay {
public:
    bool PlayTaunt(int kind, int character, bool loop, bool hold) override {
        shown.push_back({kind, character, loop, hold});
        playing = true;
        currentKind = kind;
        holding = hold;
        return true;
    }
    bool IsPlaying() const override { return playing; }
    int GetCurrentKind() const override { return currentKind; }
    bool IsHolding() const override { return holding; }
    void ClearPlaying() override { playing = false; }

    std::vector<Shown> shown;
    bool playing = false;
    // Kinds run from 0 to 27, so 28 matches none of them before the first taunt.
    int currentKind = 28;
    bool holding = false;
};

struct SeedScope {
    // This initializer runs before the constructor body, so the old state is saved before the
    // fixed seed replaces it. The destructor puts it back for whatever runs next.
    uint32_t saved = GameRandState();
    SeedScope() { GameSeed(12345); }
    ~SeedScope() { GameSeed(saved); }
};

// The members are built in this order: the seed first, then the host, then the display that the
// queue keeps using. The queue has to be enabled because a disabled one stores nothing.
struct QueueFixture {
    SeedScope seed;
    FakeHost host;
    FakeDisplay display;
    CTauntEventQueue queue{display};
    FakeCar player;  // slot 0 at the origin
    QueueFixture() {
        host.first = &player;
        queue.Enable();
    }
};

}  // namespace

TEST(TauntEvents, EventsMapToTheirKindAndPriority) {
    SeedScope seed;
    // Events with no taunt of their own, and numbers outside the table such as -1 and 1000, give
    // -1 for both kind and priority.
    struct Case {
        int event, kind, priority;
    } fixed[] = {{3, 3, 7},    {4, 4, 6},     {5, 5, 6},    {6, 6, 7},    {7, 7, 8},        {8, 8, 7},
                 {9, 9, 8},    {10, 10, 11},  {11, 11, 11}, {12, 12, 12}, {13, 12 + 1, 12}, {15, 15, 12},
                 {16, 16, 11}, {19, 19, 4},   {20, 20, 13}, {21, 21, 14}, {22, 22, 11},     {23, 23, 12},
                 {24, 24, 9},  {25, 25, 12},  {26, 26, 11}, {27, 27, 8},  {0, -1, -1},      {1, -1, -1},
                 {2, -1, -1},  {14, -1, -1},  {17, -1, -1}, {18, -1, -1}, {28, -1, -1},     {34, -1, -1},
                 {-1, -1, -1}, {1000, -1, -1}};
    for (const Case& c : fixed) {
        // Starts at 0, so the -1 expected for unmapped events must have been written by MapEvent.
        int priority = 0;
        EXPECT_EQ(CTauntEventQueue::MapEvent(10, c.event, priority), c.kind) << c.event;
        EXPECT_EQ(priority, c.priority) << c.event;
    }
    // The random events: their kinds come from a fixed set, their priority never changes.
    const std::map<int, std::pair<std::vector<int>, int>> random = {{29, {{1, 2, 0}, 5}},
                                                                    {30, {{17, 18, 19}, 4}},
                                                                    {31, {{1, 2, 0, 14, 13}, 14}},
                                                                    {32, {{1, 2, 0, 15}, 14}},
                                                                    {33, {{26, 23}, 12}}};
    for (const auto& [event, expect] : random) {
        std::vector<int> seen;
        // 400 draws are plenty to bring up each of at most five kinds, and the fixed seed makes
        // the run repeatable.
        for (int i = 0; i < 400; ++i) {
            int priority = 0;
            const int kind = CTauntEventQueue::MapEvent(9, event, priority);
            EXPECT_EQ(priority, expect.second) << event;
            if (std::find(seen.begin(), seen.end(), kind) == seen.end()) seen.push_back(kind);
        }
        std::sort(seen.begin(), seen.end());
        std::vector<int> want = expect.first;
        std::sort(want.begin(), want.end());
        // Sorted lists are compared whole, so the test fails for a kind that never came up as well
        // as for one that does not belong.
        EXPECT_EQ(seen, want) << event;
    }
    // Characters outside 9..12 have clips for kinds 23 to 26 only.
    int priority = 0;
    EXPECT_EQ(CTauntEventQueue::MapEvent(3, 9, priority), -1);
    EXPECT_EQ(priority, -1);
    EXPECT_EQ(CTauntEventQueue::MapEvent(3, 24, priority), 24);
    EXPECT_EQ(priority, 9);
    for (int kind = 0; kind < 28; ++kind)
        EXPECT_EQ(CTauntEventQueue::IsHoldKind(kind),
                  kind == 4 || kind == 5 || kind == 8 || kind == 16 || kind == 20);
}

// Covers the checks made when an event is posted: its number, the driver's slot, the character's
// clips, the queue's capacity and whether the queue is enabled.
TEST(TauntQueue, WhatIsStoredAndWhatIsDropped) {
    QueueFixture f;
    FakeCar other{1, 3, {5, 0, 0}};
    // Character 10 has a clip for event 3, as the first case shows for the player, so the slot
    // number 4 is what gets this car refused.
    FakeCar fifth{4, 10, {1, 0, 0}};
    struct Case {
        const FakeCar* car;
        int event;
        bool stored;
        const char* what;
    } cases[] = {
        {&f.player, 3, true, "a brake of the first player"},
        {&f.player, 0, false, "event 0 is never shown"},
        {&f.player, 14, false, "event 14"},
        {&f.player, 28, false, "event 28"},
        {&f.player, 34, false, "past the table"},
        {&f.player, -5, false, "negative"},
        {&other, 9, false, "Impact of a character without that clip"},
        {&other, 24, true, "ImpactTaunt of the same character"},
        {&fifth, 3, false, "a driver in slot 4"},
        {nullptr, 3, false, "no car"},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that the count tells about this event alone.
        f.queue.Clear();
        f.queue.PostEvent(c.car ? AsCar(*c.car) : nullptr, c.event);
        EXPECT_EQ(f.queue.GetCount(), c.stored ? 1 : 0) << c.what;
    }
    f.queue.Clear();
    for (int i = 0; i < 41; ++i) f.queue.PostEvent(AsCar(f.player), 3);
    EXPECT_EQ(f.queue.GetCount(), 40) << "the 41st event of a frame is dropped";
    // The queue held 40 events before this, so the count of 0 below also shows that disabling
    // discards what was stored.
    f.queue.Disable();
    f.queue.PostEvent(AsCar(f.player), 3);
    EXPECT_EQ(f.queue.GetCount(), 0) << "a disabled queue takes nothing";
    f.queue.Enable();
    f.queue.PostImpact(AsCar(f.player), false);
    EXPECT_EQ(f.queue.GetCount(), 0) << "impacts only of human players";
    // At one event per call, the final count of 2 means that an impact flagged true is stored even
    // for a car that is not human, while one flagged false is stored only once the car is.
    f.queue.PostImpact(AsCar(f.player), true);
    f.player.human = true;
    f.queue.PostImpact(AsCar(f.player), false);
    EXPECT_EQ(f.queue.GetCount(), 2);
}

TEST(TauntQueue, TheNearestMostImportantEventIsShownAndTheQueueEmptied) {
    QueueFixture f;
    // The first player stands at the origin, so the cars are 35 and 29.9 units away. The limit for
    // being near lies between the two.
    FakeCar far{1, 11, {35, 0, 0}};
    FakeCar near{2, 12, {0, 0, 29.9f}};
    // A far car's event is ignored...
    f.queue.PostEvent(AsCar(far), 21);  // Respawn, 14
    f.queue.PostEvent(AsCar(near), 3);  // Brake, 7
    f.queue.Update();
    ASSERT_EQ(f.display.shown.size(), 1u);
    EXPECT_EQ(f.display.shown[0].kind, 3);
    EXPECT_EQ(f.display.shown[0].character, 12);
    EXPECT_FALSE(f.display.shown[0].loop);
    EXPECT_EQ(f.queue.GetShowingPriority(), 7);
    EXPECT_EQ(f.queue.GetCount(), 0) << "emptied every frame";

    // ...unless a near event has the same priority: then either may be picked.
    f.display.playing = false;
    std::map<int, int> picked;
    // Distance decides which priority wins, not which of its events is drawn: the player's own
    // event brings 14 into range, and the far car's event then takes part in the draw.
    for (int i = 0; i < 60; ++i) {
        f.queue.PostEvent(AsCar(far), 21);
        f.queue.PostEvent(AsCar(f.player), 21);
        // The taunt shown in the round before has priority 14 too, and an equal one cannot replace
        // it. Without this reset, nothing new would be shown.
        f.display.playing = false;
        f.queue.Update();
        ++picked[f.display.shown.back().character];
    }
    EXPECT_GT(picked[11], 0);
    EXPECT_GT(picked[10], 0);
}

TEST(TauntQueue, AMoreImportantTauntReplacesTheOneOnShowAndAnEqualOneDoesNot) {
    QueueFixture f;
    f.queue.PostEvent(AsCar(f.player), 3);  // Brake, 7
    f.queue.Update();
    ASSERT_EQ(f.display.shown.size(), 1u);
    // The refused event is not kept for later, because each update empties the queue.
    f.queue.PostEvent(AsCar(f.player), 6);  // Bumps, 7: not above 7
    f.queue.Update();
    EXPECT_EQ(f.display.shown.size(), 1u);
    f.queue.PostEvent(AsCar(f.player), 21);  // Respawn, 14
    f.queue.Update();
    ASSERT_EQ(f.display.shown.size(), 2u);
    EXPECT_EQ(f.display.shown[1].kind, 21);
    // Once the clip is over, any taunt may follow.
    f.display.playing = false;
    // Priority 4 is below the 14 shown last, so this passes only if that priority stops counting
    // once the display is no longer playing.
    f.queue.PostEvent(AsCar(f.player), 19);  // Waiting, 4
    f.queue.Update();
    EXPECT_EQ(f.display.shown.back().kind, 19);
}

// A hold has to be renewed by posting its kind again before each update. The first update without
// it ends the taunt.
TEST(TauntQueue, AHoldLastsWhileItsKindIsReported) {
    QueueFixture f;
    f.queue.PostEvent(AsCar(f.player), 4);  // TurnLeft: a hold kind
    f.queue.Update();
    ASSERT_EQ(f.display.shown.size(), 1u);
    EXPECT_TRUE(f.display.shown[0].hold);
    f.queue.PostEvent(AsCar(f.player), 4);
    f.queue.Update();
    EXPECT_TRUE(f.display.playing) << "still reported: held";
    // Nothing was posted since the last update. The fake display never stops by itself, so playing
    // can turn false here only through the queue's ClearPlaying.
    f.queue.Update();
    EXPECT_FALSE(f.display.playing) << "no longer reported: the hold ends";
}

TEST(TauntQueue, NothingIsShownInMultiplayerOrWithoutTheFirstPlayersCar) {
    QueueFixture f;
    f.host.multiplayer = true;
    f.queue.PostEvent(AsCar(f.player), 21);
    EXPECT_EQ(f.queue.GetCount(), 1) << "stored...";
    f.queue.Update();
    EXPECT_TRUE(f.display.shown.empty()) << "...and discarded";
    EXPECT_EQ(f.queue.GetCount(), 0);
    f.host.multiplayer = false;
    f.host.first = nullptr;
    // The event comes from a valid car; only the host's answer for the first player's car is
    // missing, and that is the point distances are measured from.
    f.queue.PostEvent(AsCar(f.player), 21);
    f.queue.Update();
    EXPECT_TRUE(f.display.shown.empty()) << "no first player's car: nothing to be near";
}

// Entries have the form {Name=start-end}. Spaces and a trailing carriage return are ignored, and
// an entry without its equals sign, dash or closing brace leaves the record at -1.
TEST(TauntText, LinesSetFrameRangesAndSounds) {
    struct Case {
        const char* text;
        int kind, start, end;
    } cases[] = {
        {"{Brake=120-135}", 3, 120, 135},
        {" { Brake = 120 - 135 }\r", 3, 120, 135},
        {"{Happy=1-2}{Angry=3-4}", 13, 1, 2},
        {"{HappyTaunt=5-9}", 23, 5, 9},
        {"{Jump=x-7}", 8, 0, 7},
        {"{Jump=7}", 8, -1, -1},
        {"{Jump 7-9}", 8, -1, -1},
        {"{Landing=4-8", 27, -1, -1},
        {"{Brake=1-2}\n{Brake=3-4}", 3, 3, 4},
        {"{Invisible=99999999999-5}", 20, 2147483647, 5},
    };
    for (const Case& c : cases) {
        CTauntMonitor::TauntRecord r;
        CTauntMonitor::ParseTauntText(c.text, r);
        EXPECT_EQ(r.startFrame[c.kind], c.start) << c.text;
        EXPECT_EQ(r.endFrame[c.kind], c.end) << c.text;
    }
    CTauntMonitor::TauntRecord r;
    // SOUND entries give a frame and a sound id. Frames 0 and 1999 are the two ends of the table;
    // 2000 and -3 fall outside and must change nothing, which leaves 1998 of the 2000 entries at
    // -1.
    CTauntMonitor::ParseTauntText("{SOUND=2000-54001}\n{SOUND=1999-54001}\n{SOUND=-3-54002}\n{SOUND=0-54003}",
                                  r);
    EXPECT_EQ(r.soundByFrame[1999], 54001);
    EXPECT_EQ(r.soundByFrame[0], 54003);
    EXPECT_EQ(std::count(r.soundByFrame.begin(), r.soundByFrame.end(), -1), 1998);
}

TEST(TauntText, SoundsByCharacterAndKind) {
    struct Case {
        int character, kind, sound;
    } cases[] = {{3, 24, 54152},  {10, 3, 54000},  {10, 4, -1},    {0, 23, 54101},
                 {0, 25, 54100},  {8, 26, 54143},  {9, 21, 54341}, {12, 21, 54391},
                 {12, 10, 54093}, {11, 22, 54067}, {3, 3, -1},     {10, 23, -1},
                 {13, 3, -1},     {-2, 3, -1},     {9, 19, -1},    {5, 27, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(CTauntMonitor::GetTauntSound(c.character, c.kind), c.sound) << c.character << "/" << c.kind;
}

TEST(TauntMonitor, AClipPlaysIntoTheRaceOverlayFramedAndHeld) {
    namespace fs = std::filesystem;
    // A private copy, made the current folder: the asset manager starts beside its resources
    // and writes into that folder.
    ContentFolder folder;
    ASSERT_TRUE(folder.Ready()) << "no content set: the build makes it in build*/content";
    {
        // The host must exist before the monitor plays anything: it receives the taunt's sound and
        // answers whether this is a lap of honour. Everything in this block is destroyed while the
        // content folder still exists.
        FakeHost host;
        mediatest::Surfaces s;
        mediatest::TgaBitmapSurfaces bitmaps(s.dd);
        CAssetMan assets;
        ASSERT_EQ(assets.StartManager(), 0);
        pf::Surface* overlay = s.Make(640, 480);
        mediatest::Fill(overlay, 0xF81F);  // the race panel is magenta where nothing is drawn
        CTauntMonitor monitor(&assets);
        // A reference into the monitor's own table, filled from the character's taunt text. The
        // test takes its frame numbers from here instead of fixing them.
        const auto& record = monitor.GetRecord(10);
        ASSERT_GE(record.startFrame[TAUNT_BRAKE], 0) << "character 10's taunt text gives a Brake clip";
        monitor.SetPosition(20, 330);
        monitor.Attach(s.dd, overlay);
        ASSERT_NE(monitor.GetVideoSurface(), nullptr);
        EXPECT_EQ(monitor.GetVideoSurface()->Width(), 120u);
        ASSERT_TRUE(monitor.PlayTaunt(TAUNT_BRAKE, 10, false, false));
        // The sound goes out through the host as an interface sound, with the id that the table
        // gives for character 10 and kind 3.
        EXPECT_EQ(host.sounds, std::vector<int>{54000});
        // The end frame is not part of the clip. A range of 120-135 would be 15 frames, take 30
        // draws and finish on frame 134.
        const int length = record.endFrame[TAUNT_BRAKE] - record.startFrame[TAUNT_BRAKE];
        int draws = 0;
        // The limit of 1000 draws keeps a clip that never ends from hanging the test.
        while (monitor.IsPlaying() && draws < 1000) {
            monitor.Draw();
            if (++draws == length) mediatest::SavePicture(overlay, "taunt_monitor_brake.png");
        }
        EXPECT_EQ(draws, 2 * length) << "two race frames per clip frame at 30 frames per second";
        EXPECT_EQ(monitor.GetPlayer()->GetCurrentFrame(), record.endFrame[TAUNT_BRAKE] - 1);
        // The clip sits inside the frame: not magenta, not the frame's yellow key.
        int clipPixels = 0;
        // The monitor was placed at (20, 330). The clip area starts 12 pixels to the right and 7
        // down, at (32, 337), and measures 100 by 100.
        for (int y = 337; y < 437; ++y)
            for (int x = 32; x < 132; ++x) clipPixels += mediatest::At(overlay, x, y) != 0xF81F;
        EXPECT_EQ(clipPixels, 100 * 100);
        // One pixel up and to the left of the monitor's corner, so the background must still be
        // there.
        EXPECT_EQ(mediatest::At(overlay, 19, 329), 0xF81F) << "nothing outside the frame";
        // Starting the same character again reuses its video; a hold kind loops once its clip ends.
        ASSERT_GE(record.startFrame[TAUNT_TURN_LEFT], 0);
        ASSERT_TRUE(monitor.PlayTaunt(TAUNT_TURN_LEFT, 10, false, true));
        EXPECT_EQ(monitor.GetPlayer()->GetOpenFileCount(), 1);
        while (monitor.IsPlaying()) monitor.Draw();
        // The loop above leaves when the clip has ended. This further draw gives the monitor its
        // chance to start the held clip again, now looping.
        monitor.Draw();
        EXPECT_FALSE(monitor.PlayTaunt(TAUNT_TURN_LEFT, 10, false, true)) << "still held";
        EXPECT_TRUE(monitor.IsPlaying());
        EXPECT_TRUE(monitor.GetPlayer()->IsLooping());
        // The lap of honour's frame, and no clip for an unknown character.
        host.lapOfHonour = true;
        monitor.Draw();
        mediatest::SavePicture(overlay, "taunt_monitor_lap_of_honour.png");
        // Character 13 lies just past the last known one, 12. The call must fail instead of
        // reaching beyond the records.
        EXPECT_FALSE(monitor.PlayTaunt(TAUNT_BRAKE, 13, false, false));
        EXPECT_FALSE(monitor.PlayTaunt(TAUNT_BRAKE, 3, false, false)) << "character 3 has no Brake clip";
        monitor.Attach(s.dd, overlay);  // a new race: the old surface goes (ASan's leak check)
        assets.StopManager();
    }
}
