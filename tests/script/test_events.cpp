// Events and their controller, and the triggers' timing, on fake objects. Time moves through
// the injected clock: every update's step is read off a manual clock as the main loop does.
#include <gtest/gtest.h>

#include <functional>

#include "ScriptFixture.h"
#include "platform/clock.h"

namespace {

// Steps of game time read off the game's clock, with a manual clock installed in its place:
// each update's step is the clock's advance since the last one, as the main loop measures it.
class ClockSteps {
public:
    ClockSteps() {
        pf::SetClock(&m_clock);
        m_previous = pf::GetClock().Counter();
    }
    ~ClockSteps() { pf::SetClock(nullptr); }
    unsigned Next(unsigned ms) {
        m_clock.AdvanceMs(ms);
        const int64_t now = pf::GetClock().Counter();
        const auto dt = unsigned((now - m_previous) * 1000 / pf::GetClock().Frequency());
        m_previous = now;
        return dt;
    }

private:
    pf::ManualClock m_clock;
    int64_t m_previous = 0;
};

using EventController = ScriptWorldTest;

TEST_F(EventController, AttachRunsTheScriptOfTheObjectsType) {
    CWorldObject& excluded = world.Add(16224);
    CWorldObject& scripted = world.Add(500);
    CWorldObject& bare = world.Add(501);
    const std::string force = Event("AlwaysTrigger<>", "ForceEffect<ForceType=3,ForceMag=2>");
    texts.objects[16224] = force;
    world.active.insert(&excluded);
    world.active.insert(&scripted);

    CEventController& none = Attach(excluded);
    EXPECT_FALSE(none.IsEnabled());
    EXPECT_EQ(none.GetEventCount(), 0);
    CEventController& runs = Attach(scripted, force);
    EXPECT_TRUE(runs.IsEnabled());
    EXPECT_EQ(runs.GetEventCount(), 1);
    CEventController& empty = Attach(bare);
    EXPECT_TRUE(empty.IsEnabled());
    EXPECT_EQ(empty.GetEventCount(), 0);

    for (int i = 0; i < 3; ++i) {
        none.Update(10);
        runs.Update(10);
        empty.Update(10);
    }
    // An AlwaysTrigger fires on every update of its object.
    EXPECT_EQ(TakeLog(), (std::vector<std::string>(3, "force 500 (2,0,0)")));
}

TEST_F(EventController, TriggersDecideInOrderAndHandOverTheirObjects) {
    struct SCase {
        const char* name;
        std::string triggers;
        int forcesPerUpdate;
    } cases[] = {
        {"performance alone never fires", "PerformanceTrigger<LowerLimit=1>", 0},
        {"performance beside always fires", "PerformanceTrigger<>[and]AlwaysTrigger<>", 1},
        {"two triggers hand the owner over twice", "AlwaysTrigger<>[and]AlwaysTrigger<>", 2},
        {"a trigger of no class is skipped", "ActionButtonTrigger<>[and]AlwaysTrigger<>", 1},
    };
    int asset = 600;
    for (const SCase& c : cases) {
        CWorldObject& owner = world.Add(asset, CVector(), true);
        CEventController& controller =
            Attach(owner, Event(c.triggers, "ForceEffect<ForceType=3,ForceMag=1>"));
        controller.Update(10);
        controller.Update(10);
        EXPECT_EQ(TakeLog().size(), std::size_t(2 * c.forcesPerUpdate)) << c.name;
        ++asset;
    }
}

TEST_F(EventController, AskingAPulseConsumesItEvenWhenALaterTriggerSaysNo) {
    // Pulses every 300 ms; the toggle is off for the first 1000 ms, then on for 1000 ms.
    const std::string pulse = "PulsedTimerTrigger<TimeVar=0,TimeLimit=300>";
    const std::string toggle = "ToggleTimerTrigger<OnTime=1000,OffTime=1000>";
    CWorldObject& pulseFirst = world.Add(700, CVector(), true);
    CWorldObject& toggleFirst = world.Add(701, CVector(), true);
    CEventController& a =
        Attach(pulseFirst, Event(pulse + "[and]" + toggle, "ForceEffect<ForceType=3,ForceMag=1>"));
    CEventController& b =
        Attach(toggleFirst, Event(toggle + "[and]" + pulse, "ForceEffect<ForceType=3,ForceMag=1>"));
    ClockSteps steps;
    std::vector<int> firedA, firedB;
    for (int t = 100; t <= 1500; t += 100) {
        const unsigned dt = steps.Next(100);
        a.Update(dt);
        b.Update(dt);
        // Both triggers hand over the owner: one firing pushes it twice.
        for (const std::string& line : TakeLog()) {
            std::vector<int>& fired = line.find("force 700") == 0 ? firedA : firedB;
            if (fired.empty() || fired.back() != t) fired.push_back(t);
        }
    }
    // Pulse first: the pulses at 100, 400 and 700 ms come while the toggle is off and are lost.
    EXPECT_EQ(firedA, (std::vector<int>{1300}));
    // Toggle first: the first pulse waits, unasked, until the toggle is on at 1100 ms; the time
    // it waited then comes out as one pulse per update until it is used up.
    EXPECT_EQ(firedB, (std::vector<int>{1100, 1200, 1300, 1400, 1500}));
}

TEST_F(EventController, AddedEventsStartNextUpdateAndEndAfterTheirLifetime) {
    texts.files[90001] = Event("AlwaysTrigger<>", "ForceEffect<ForceType=3,ForceMag=1>");
    CWorldObject& owner = world.Add(800, CVector(), true);
    CEventController& controller = Attach(owner);
    EXPECT_FALSE(controller.AddScriptEvents(90002, 1500));  // missing file
    ASSERT_TRUE(controller.AddScriptEvents(90001, 1500));
    EXPECT_EQ(controller.GetEventCount(), 1);
    EXPECT_TRUE(controller.GetEvents().empty());
    int updates = 0, fired = 0;
    while (controller.GetEventCount() > 0 && updates < 100) {
        controller.Update(100);
        ++updates;
        fired += int(TakeLog().size());
    }
    // Elapsed 1600 > 1500 in the 16th update, which still evaluates once.
    EXPECT_EQ(updates, 16);
    EXPECT_EQ(fired, 16);
    EXPECT_TRUE(controller.GetEvents().empty());
}

TEST_F(EventController, AScriptThatAddsItselfCannotGrowWithoutBound) {
    // Each update every event adds the whole file again to its owner: doubling without a cap.
    texts.files[90010] = Event("AlwaysTrigger<>", "EventCreateEffect<FileID=90010,Lifetime=0>");
    CWorldObject& owner = world.Add(810);
    CEventController& controller = Attach(owner);
    ASSERT_TRUE(controller.AddScriptEvents(90010, 0));
    for (int i = 0; i < 40; ++i) controller.Update(10);
    EXPECT_EQ(controller.GetEventCount(), CEventController::kMaxEvents);
    EXPECT_EQ(int(controller.GetEvents().size() + controller.GetPendingCount()),
              CEventController::kMaxEvents);
}

TEST_F(EventController, ClearEndsEveryEventAndDisables) {
    texts.files[90020] = Event("AlwaysTrigger<>", "SoundEffect<>");
    CWorldObject& owner = world.Add(820);
    CEventController& controller = Attach(owner, Event("AlwaysTrigger<>", "SoundEffect<>"));
    controller.AddScriptEvents(90020, 0);
    controller.Clear();
    EXPECT_FALSE(controller.IsEnabled());
    EXPECT_EQ(controller.GetEventCount(), 0);
    EXPECT_EQ(CEvent::LiveCount(), 0);
}

// ---- triggers -----------------------------------------------------------------------------

using Triggers = ScriptWorldTest;

// Which of a run of 100 ms updates the trigger holds in ('1') or not ('0').
std::string Holds(CEventController& controller, int updates, std::vector<std::string>& log,
                  FakeScriptWorld& world, const std::function<void(int)>& before = {}) {
    std::string out;
    ClockSteps steps;
    for (int i = 0; i < updates; ++i) {
        if (before) before(i);
        controller.Update(steps.Next(100));
        out += world.log.empty() ? '0' : '1';
        log.insert(log.end(), world.log.begin(), world.log.end());
        world.log.clear();
    }
    return out;
}

TEST_F(Triggers, TimersAndButtonsHoldOnTheirSchedule) {
    std::vector<std::string> log;
    const std::string effect = "ForceEffect<ForceType=3,ForceMag=1>";

    CWorldObject& toggled = world.Add(900, CVector(), true);
    CEventController& toggle = Attach(toggled, Event("ToggleTimerTrigger<OnTime=1000,OffTime=2000>", effect));
    // Off for a little more than 2000 ms, on for about 1000 ms, off again for about 2000 ms.
    EXPECT_EQ(Holds(toggle, 55, log, world),
              std::string(20, '0') + std::string(11, '1') + std::string(21, '0') + std::string(3, '1'));

    CWorldObject& pulsed = world.Add(901, CVector(), true);
    CEventController& pulse = Attach(pulsed, Event("PulsedTimerTrigger<TimeVar=0,TimeLimit=300>", effect));
    // The first pulse on the first update, then every 300 ms.
    EXPECT_EQ(Holds(pulse, 10, log, world), "1001001001");

    CWorldObject& car = world.Add(902, CVector(), true, true);
    CEventController& button = Attach(car, Event("ActionButtonTrigger<ActivationTimes=2>", effect));
    // Presses at 200 ms (too soon after creation), 700 (fires), 1000 (within 500 ms of the last
    // firing), 1300 (fires), 1400, 1500 and 2500 (the limit of two is reached).
    const std::set<int> pressedAt = {1, 6, 9, 12, 13, 14, 24};
    EXPECT_EQ(Holds(button, 26, log, world, [&](int i) { world.Car(car).pressed = pressedAt.count(i) != 0; }),
              std::string(6, '0') + "1" + std::string(5, '0') + "1" + std::string(13, '0'));

    CWorldObject& plain = world.Add(903, CVector(), true);
    CEventController& notACar = Attach(plain, Event("ActionButtonTrigger<>", effect));
    EXPECT_EQ(notACar.GetEvents()[0]->GetTriggers().size(), 0u);
}

TEST_F(Triggers, VelocityHoldsStrictlyBetweenItsLimits) {
    struct SCase {
        float speed;
        bool holds;
    } cases[] = {{10.0f, true}, {5.0f, false}, {20.0f, false}, {4.0f, false}, {19.99f, true}};
    CWorldObject& owner = world.Add(910, CVector(), true);
    CEventController& controller = Attach(
        owner, Event("VelocityTrigger<MinVelocity=5,MaxVelocity=20>", "ForceEffect<ForceType=3,ForceMag=1>"));
    for (const SCase& c : cases) {
        world.velocity[&owner] = CVector(0.0f, 0.0f, c.speed);
        controller.Update(10);
        EXPECT_EQ(!TakeLog().empty(), c.holds) << c.speed;
    }
    // Dropped on an object that does not move, and when the limits are the wrong way round.
    CWorldObject& still = world.Add(911);
    EXPECT_TRUE(
        Attach(still, Event("VelocityTrigger<>", "SoundEffect<>")).GetEvents()[0]->GetTriggers().empty());
    CWorldObject& swapped = world.Add(912, CVector(), true);
    EXPECT_TRUE(Attach(swapped, Event("VelocityTrigger<MinVelocity=9,MaxVelocity=2>", "SoundEffect<>"))
                    .GetEvents()[0]
                    ->GetTriggers()
                    .empty());
}

TEST_F(Triggers, ProximityHandsOverItsOwnerOrTheObjectsFound) {
    CWorldObject& car = world.Add(60001, CVector(3, 0, 0), true, true);
    CWorldObject& truck = world.Add(60015, CVector(4, 0, 0), true, true);
    const std::string owner = "particles 9 (0,0,0) -1", atCar = "particles 9 (3,0,0) -1",
                      atTruck = "particles 9 (4,0,0) -1";
    struct SCase {
        const char* trigger;
        bool withWorld;
        int volumeKind;
        std::vector<std::string> log;
    } cases[] = {
        {"ProximityTrigger<ProxType=0,Radius=10>", true, 0, {owner}},  // "Self" left out: the owner
        {"ProximityTrigger<ProxType=0,Radius=10,Self=0,Excluding={60015}>", true, 0, {atCar}},
        {"ProximityTrigger<ProxType=0,Radius=10,Self=0>", true, 0, {atCar, atTruck}},
        // A box ignores "Excluding"; "ProxType" left out is a box.
        {"ProximityTrigger<ProxType=1,XSize=5,Self=0,Excluding={60015}>", true, 1, {atCar, atTruck}},
        {"ProximityTrigger<Self=0>", true, 1, {atCar, atTruck}},
        {"ProximityTrigger<ProxType=0,Self=0>", false, 0, {}},
    };
    int asset = 920;
    for (const SCase& c : cases) {
        CWorldObject& self = world.Add(asset++, CVector(), true);
        world.inVolume = {&car, &truck, &self};
        world.hasWorld = c.withWorld;
        world.lastVolumeKind = -1;
        CEventController& controller =
            Attach(self, Event(c.trigger, "ParticlesEffects<FileID=9,Attached=0>"));
        controller.Update(10);
        EXPECT_EQ(TakeLog(), c.log) << c.trigger;
        EXPECT_EQ(world.lastVolumeKind, c.volumeKind) << c.trigger;
    }
}

}  // namespace
