// The human driver: every kind of device gives the car the same record, the grid and the finish
// hold the car, and the steering assist keeps to a lane beside the route.
#include <gtest/gtest.h>

#include <memory>

#include "../support/VirtualInputFixture.h"
#include "RaceFixtures.h"
#include "app/App.h"
#include "app/ErrorMan.h"
#include "input/IOManager.h"
#include "race/AIDriver.h"
#include "race/HumanDriver.h"
#include "world/RouteNodeMan.h"

namespace {

using Hw = pf::VirtualInputHardware;

// An application with an error manager and a started input manager over the virtual devices:
// a pad (joystick 0) and a wheel (joystick 1) besides the mouse and the keyboard.
class HumanDriverFixture : public VirtualInputFixture {
protected:
    void SetUp() override {
        VirtualInputFixture::SetUp();
        m_hw.AddJoystick(0, Hw::JoyKind::Pad);
        m_hw.AddJoystick(1, Hw::JoyKind::Wheel);
        g_pApp = new CApp("");
        g_pApp->Managers().errorMan = &m_errors;
        ASSERT_EQ(m_io.StartManager(), 0);
    }
    void TearDown() override {
        m_io.StopManager();
        g_pApp->Managers().errorMan = nullptr;
        delete g_pApp;
        g_pApp = nullptr;
        VirtualInputFixture::TearDown();
    }

    CErrorMan m_errors;
    CIOManager m_io;
};

TEST_F(HumanDriverFixture, EveryDeviceGivesTheSameRecord) {
    // Right, full throttle and the first button on each device, then all released.
    struct Case {
        const char* name;
        int assignment;
        void (*press)(Hw&, bool);
    } cases[] = {
        {"mouse", 0,
         [](Hw& hw, bool on) {
             hw.MoveMouse(on ? 40 : 0, 0);
             hw.SetMouseButton(0, on);
             hw.SetMouseButton(1, on);
         }},
        {"keys, arrows", 1,
         [](Hw& hw, bool on) {
             for (int k : {205, 200, 28}) hw.SetKey(k, on);
         }},
        {"keys, letters", 2,
         [](Hw& hw, bool on) {
             for (int k : {32, 16, 33}) hw.SetKey(k, on);
         }},
        {"keys, keypad", 3,
         [](Hw& hw, bool on) {
             for (int k : {77, 72, 78}) hw.SetKey(k, on);
         }},
        {"pad", 4,
         [](Hw& hw, bool on) {
             hw.SetAxis(0, 0, on ? 32767 : 0);
             hw.SetButton(0, 0, on);
             hw.SetButton(0, 1, on);
         }},
        {"wheel", 5,
         [](Hw& hw, bool on) {
             hw.SetAxis(1, 0, on ? 32767 : 0);
             hw.SetButton(1, 0, on);
             hw.SetButton(1, 1, on);
         }},
    };
    for (const Case& c : cases) {
        m_io.SetControllerAssignment(0, c.assignment);
        CHumanDriver driver(9, 0, &m_io, 1);
        ASSERT_TRUE(driver.IsReady()) << c.name;
        EXPECT_FALSE(driver.IsAssisted());
        driver.Start();
        SDriverControls record;
        c.press(m_hw, true);
        m_io.PollAll(33);
        driver.GetControls(record);
        EXPECT_EQ(record.steering, -127) << c.name;
        EXPECT_EQ(record.throttle, 127) << c.name;
        EXPECT_EQ(record.brake, -127) << c.name;
        EXPECT_EQ(record.button0, 1) << c.name;
        c.press(m_hw, false);
        m_io.PollAll(33);
        driver.GetControls(record);
        EXPECT_EQ(record.steering, 0) << c.name;
        EXPECT_EQ(record.throttle, -127) << c.name;
        EXPECT_EQ(record.button0, 0) << c.name;
    }
}

TEST_F(HumanDriverFixture, TheGridAndTheFinishHoldTheCar) {
    m_io.SetControllerAssignment(0, 1);
    CHumanDriver driver(9, 0, &m_io, 1);
    FakeCar car;
    driver.SetCar(&car);
    for (int k : {205, 200, 28}) m_hw.SetKey(k, true);
    m_io.PollAll(33);
    SDriverControls record;
    driver.GetControls(record);  // on the grid: the buttons work, nothing else
    EXPECT_EQ(record.steering, 0);
    EXPECT_EQ(record.throttle, -127);
    EXPECT_EQ(record.brake, -127);
    EXPECT_EQ(record.button0, 1);
    driver.MarkFinished(true);  // finished and stopped: braked to a halt
    car.velocity = CVector(0, 0, 1);
    driver.GetControls(record);
    EXPECT_EQ(record.brake, 127);
    car.velocity = CVector(0, 0, -1);
    driver.GetControls(record);
    EXPECT_EQ(record.brake, -127);
    driver.SetCar(nullptr);
}

TEST_F(HumanDriverFixture, ForceFeedbackReachesTheWheelNegated) {
    m_io.SetControllerAssignment(0, 5);
    CHumanDriver driver(9, 0, &m_io, 1);
    ASSERT_TRUE(driver.IsReady());
    driver.ApplyForceFeedback(-2, 0, -7, 3000);  // the car's hit direction, pushed back
    const auto& push = m_hw.Effects(1)[2];
    EXPECT_TRUE(push.playing);
    EXPECT_EQ(push.params.direction[0], 7);  // (z, x)
    EXPECT_EQ(push.params.direction[1], 2);
    EXPECT_EQ(push.params.gain, 3000u);
}

// The assist on a ring of nodes: the car sits on the line at node 2 heading along the route.
class AssistFixture : public HumanDriverFixture {
protected:
    void SetUp() override {
        HumanDriverFixture::SetUp();
        SetRouteView(&m_route);
        m_io.SetControllerAssignment(0, 1);
        m_driver = std::make_unique<CHumanDriver>(9, 0, &m_io, 0);
        m_car.position = m_route.Centre(2);
        m_car.velocity = CVector(0, 0, 1);
        m_car.forward = CVector(0, 0, 1);
        m_driver->SetCar(&m_car);
        m_driver->Start();
        Step();  // the first update with a car: progress goes to node 1
    }
    void TearDown() override {
        m_driver->SetCar(nullptr);
        m_driver.reset();
        SetRouteView(nullptr);
        HumanDriverFixture::TearDown();
    }
    void Step(int keyDown = -1) {
        if (keyDown >= 0) m_hw.SetKey(keyDown, true);
        m_io.PollAll(50);
        if (keyDown >= 0) m_hw.SetKey(keyDown, false);
        m_driver->UpdateNearestNode();
        m_driver->Update(50);
    }

    RingRoute m_route;
    FakeCar m_car;
    std::unique_ptr<CHumanDriver> m_driver;
};

TEST_F(AssistFixture, ATapChoosesALaneThatFadesBackToTheLine) {
    Step();
    EXPECT_EQ(m_driver->GetAimTarget(), 0);
    Step(205);  // right arrow: negative steering, lane -8 at once
    EXPECT_EQ(m_driver->GetAimTarget(), -8);
    EXPECT_EQ(m_driver->GetAim(), -6);  // 4 an update of 33 ms towards it: 6 in one of 50
    Step();
    EXPECT_EQ(m_driver->GetAim(), -8);
    Step(203);  // left arrow: +8
    EXPECT_EQ(m_driver->GetAimTarget(), 8);
    EXPECT_EQ(m_driver->GetAim(), -2);
    for (int t = 50; t <= 500; t += 50) Step();
    EXPECT_EQ(m_driver->GetAimTarget(), 8);  // 500 ms without input keep it
    Step();
    EXPECT_EQ(m_driver->GetAimTarget(), 0);  // 501 ms and more bring it back
}

TEST_F(AssistFixture, TheAssistSteersTowardsTheAimPoint) {
    // At node 6 (90 degrees round) heading for node 7, which lies towards -x.
    m_car.position = m_route.Centre(6);
    m_driver->SetRouteNodeIndex(7);
    m_car.forward = m_car.velocity = CVector(1, 0, 0);  // facing away: full lock
    Step();
    EXPECT_EQ(std::abs(m_driver->GetDevice()->GetState().iSteering), 127);
    m_car.forward = m_car.velocity = CVector(-1, 0, 0);  // nearly on it: a few degrees' worth
    Step();
    const int steering = m_driver->GetDevice()->GetState().iSteering;
    EXPECT_GT(std::abs(steering), 0);
    EXPECT_LT(std::abs(steering), 10);
    m_car.velocity = CVector(0, 0, 0);  // standing: straight
    Step();
    EXPECT_EQ(m_driver->GetDevice()->GetState().iSteering, 0);
}

// Gone wide of node 0 (the line, where no other rule moves progress on) with the throttle held,
// already along node 1 and near: node 0 counts as reached, as for the computer drivers. Before,
// the assist kept steering back for it at full lock and the car circled by the line for the rest
// of the race.
TEST_F(AssistFixture, TheLineGoneWideOfCountsAsReached) {
    const struct {
        int node, offset;
        bool advances;
    } cases[] = {{1, 14, true}, {1, -14, true}, {2, 0, false}, {1, 40, false}};
    for (const auto& c : cases) {
        m_driver->SetRouteNodeIndex(0);
        SRouteNodeInfo node;
        ASSERT_TRUE(m_route.GetNode(c.node, node));
        m_car.position = node.centre + node.side * float(c.offset);
        Step();
        EXPECT_EQ(m_driver->GetProgressNode() == 1, c.advances) << c.node << " " << c.offset;
    }
}

TEST_F(AssistFixture, TheEndOfAnOpenRoutePutsTheCarBack) {
    m_route.broken = true;
    m_car.position = m_route.Centre(23);
    m_driver->SetRouteNodeIndex(23);
    Step();  // reached the last node: the countdown starts
    EXPECT_EQ(m_driver->GetEndCountdown(), 1600);
    EXPECT_EQ(m_driver->GetProgressNode(), 23);  // never past the last node
    int updates = 0;
    while (m_car.respawns.empty() && updates < 100) {
        Step(205);
        EXPECT_EQ(m_driver->GetDevice()->GetState().iSteering, 0);
        ++updates;
    }
    EXPECT_EQ(updates, 32);  // 1600 ms
    EXPECT_EQ(m_driver->GetEndCountdown(), 0);
}

// A restart in place after the end of an open route was reached: no countdown is left to put the
// car back once the lights release it, and the lane is held from the grid as at the start.
TEST_F(AssistFixture, ARestartForgetsTheOpenRoutesEndAndHoldsTheLaneAgain) {
    m_route.broken = true;
    m_car.position = m_route.Centre(23);
    m_driver->SetRouteNodeIndex(23);
    Step();
    ASSERT_EQ(m_driver->GetEndCountdown(), 1600);
    Step(205);  // steering lets the lane go
    EXPECT_FALSE(m_driver->IsHolding());
    m_car.position = m_route.Centre(0);
    m_driver->ResetForRestart();
    EXPECT_EQ(m_driver->GetEndCountdown(), 0);
    EXPECT_TRUE(m_driver->IsHolding());
    m_driver->Start();
    for (int t = 0; t < 2000; t += 50) Step();
    EXPECT_TRUE(m_car.respawns.empty());
}

// A ring whose nodes 3 and 4 are a loop (route piece 2) driven the way its ride turns.
struct LoopRing : RingRoute {
    bool GetNode(int i, SRouteNodeInfo& out) override {
        if (!RingRoute::GetNode(i, out)) return false;
        if (i == 3 || i == 4) out.piece = 2, out.routeKind = CRouteNodeMan::kRouteSpecial, out.segment = 3;
        return true;
    }
};
struct LoopSegments : CAIDriverHost {
    int GetSegmentCount() override { return 23; }
    bool GetSegment(int i, SAISegment& out) override {
        out.piece = i == 3 ? 2 : 0;
        out.firstNode = i;
        out.lastNode = i == 3 ? 4 : i;
        out.direction = out.rotation = 1;
        return true;
    }
};

// The loop takes cars on the negative side of the route. The lane the player holds stands into
// it and through it, as everywhere: on the negative lane the car rides the loop, on the positive
// one it passes the loop at ground level (the computer drivers' host, which tells the loop's
// way, is there as in a race).
TEST_F(AssistFixture, TheChosenLaneStandsIntoTheLoop) {
    LoopRing ring;
    LoopSegments segments;
    SetRouteView(&ring);
    SetAIDriverHost(&segments);
    const struct {
        const char* what;
        int at;
    } places[] = {
        {"the loop's entry is the next node", 2},
        {"in the loop's entry cell", 3},
        {"in its exit cell", 4},
        {"elsewhere", 8},
    };
    const struct { int key, lane; } lanes[] = {{203, 8}, {205, -8}};  // left arrow, right arrow
    for (const auto& lane : lanes)
        for (const auto& c : places) {
            m_car.position = ring.Centre(c.at);
            m_driver->SetRouteNodeIndex(c.at + 1);
            Step(lane.key);
            EXPECT_EQ(m_driver->GetAimTarget(), lane.lane) << c.what;
        }
    SetAIDriverHost(nullptr);
    SetRouteView(&m_route);
}

}  // namespace
