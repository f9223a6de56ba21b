// Players' controllers on virtual devices: the controls record each kind and key set fills,
// scaling, ranges, mapping checks, force feedback, focus and unplugging, and the recording and
// playback of the records.
#include "app/App.h"
#include "app/ErrorMan.h"
#include "app/EventMan.h"
#include "app/Message.h"
#include "input/IODevice.h"
#include "input/IOManager.h"
#include "platform/fs.h"
#include "platform/window.h"

#include "../platform/TempDir.h"
#include "../support/VirtualInputFixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

using Hw = pf::VirtualInputHardware;
using Mapping = CIODevice::Mapping;

// The human driver's three key sets.
const Mapping kKeySet1 = {28, 54, 205, 0, 203, 0, 200, 0, 208, 0};
// The slots run as in the first set: 33 and 17 are the action and second button, 32 steers right,
// 31 left, 16 is the throttle and 30 the brake.
const Mapping kKeySet2 = {33, 17, 32, 0, 31, 0, 16, 0, 30, 0};
// The steering and pedal codes 77, 75, 72 and 80 are those of the first set less 128. They are
// different keys, so both sets can be used at the same time.
const Mapping kKeySet3 = {78, 156, 77, 0, 75, 0, 72, 0, 80, 0};

// Fields in record order. At rest steering is 0 but throttle and brake are -127, the low end of
// their range. On the keyboard the action sets bit 0 and the second button bit 8, so both give
// 0x0101.
CControlState Record(int buttons, int steering, int throttle, int brake) {
    return CControlState{buttons, steering, throttle, brake};
}

class DeviceFixture : public VirtualInputFixture {
protected:
    // The device listed at index, made for player 1 and acquired.
    std::unique_ptr<CIODevice> Make(std::size_t index) {
        // The index is a place in this list: 0 is the mouse, 1 the keyboard, and joysticks follow
        // from 2. A test must therefore add its joysticks before it asks for them.
        auto list = m_system->EnumDevices();
        // An index past the list gives null, which is why the tests assert on the result before
        // using it.
        if (index >= list.size()) return nullptr;
        auto device = CIODevice::CreateDevice(list[index].guid, m_system.get(), 1);
        if (device) {
            // EXPECT and not ASSERT, because the fatal macros return without a value and cannot be
            // used in a function that returns one.
            EXPECT_TRUE(device->SetAcquired(true));
        }
        return device;
    }
};

// A value is clamped to its range, spread linearly over -127..127 and then negated if inverted.
// For example, -64 in -127..0 lies 63 of 127 steps up, and 63 * 2 - 127 = -1. A range of no width
// (5..5) gives -127 instead of a division by zero.
TEST(IODevice, ScaleClampsSpreadsAndInverts) {
    struct Case {
        int value, minimum, maximum;
        bool invert;
        int expected;
    } cases[] = {
        {-127, -127, 0, false, -127}, {0, -127, 0, false, 127},     {50, -127, 0, false, 127},
        {64, 0, 127, true, -1},       {127, -127, 127, false, 127}, {-300, -127, 127, false, -127},
        {100, -127, 127, true, -100}, {-64, -127, 0, false, -1},    {5, 5, 5, false, -127},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CIODevice::Scale(c.value, c.minimum, c.maximum, c.invert), c.expected)
            << c.value << " in " << c.minimum << ".." << c.maximum;
}

TEST_F(DeviceFixture, KeyboardRecordForEveryKeySet) {
    // Right reads -127 and left 127, and the two together cancel to 0. The set 2 case with 205 and
    // 200 held shows that keys of another set have no effect.
    struct Case {
        const char* name;
        const Mapping& keys;
        std::vector<int> down;
        CControlState expected;
    } cases[] = {
        {"set 1 idle", kKeySet1, {}, Record(0, 0, -127, -127)},
        {"set 1 right", kKeySet1, {205}, Record(0, -127, -127, -127)},
        {"set 1 left", kKeySet1, {203}, Record(0, 127, -127, -127)},
        {"set 1 both", kKeySet1, {203, 205}, Record(0, 0, -127, -127)},
        {"set 1 throttle", kKeySet1, {200}, Record(0, 0, 127, -127)},
        {"set 1 brake", kKeySet1, {208}, Record(0, 0, -127, 127)},
        {"set 1 buttons", kKeySet1, {28, 54}, Record(0x0101, 0, -127, -127)},
        {"set 2 right+gas+action", kKeySet2, {32, 16, 33}, Record(1, -127, 127, -127)},
        {"set 2 left+brake+second", kKeySet2, {31, 30, 17}, Record(0x0100, 127, -127, 127)},
        {"set 2 ignores arrows", kKeySet2, {205, 200}, Record(0, 0, -127, -127)},
        {"set 3 right+gas", kKeySet3, {77, 72}, Record(0, -127, 127, -127)},
        {"set 3 left+brake+both buttons", kKeySet3, {75, 80, 78, 156}, Record(0x0101, 127, -127, 127)},
    };
    auto keyboard = Make(1);
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(keyboard->GetKind(), CIODevice::KIND_KEYBOARD);
    EXPECT_EQ(keyboard->GetMapping(), kKeySet1);  // its own default is the first set
    for (const Case& c : cases) {
        // One device goes through all the sets, so each case also checks that a new mapping fully
        // replaces the one before it.
        ASSERT_TRUE(keyboard->SetMapping(c.keys)) << c.name;
        for (int k : c.down) m_hw.SetKey(k, true);
        keyboard->Poll(33);
        EXPECT_EQ(keyboard->GetState(), c.expected) << c.name;
        // Keys stay down on the virtual hardware until released, so without this they would still
        // be held in the next case.
        for (int k : c.down) m_hw.SetKey(k, false);
    }

    // Inverted steering swaps the signs.
    Mapping inverted = kKeySet1;
    inverted[CIODevice::MAP_STEERING_INVERT] = 1;
    ASSERT_TRUE(keyboard->SetMapping(inverted));
    m_hw.SetKey(205, true);
    keyboard->Poll(33);
    // The same key, 205, gave -127 in the table above.
    EXPECT_EQ(keyboard->GetState().iSteering, 127);
}

TEST_F(DeviceFixture, MouseRecord) {
    auto mouse = Make(0);
    ASSERT_NE(mouse, nullptr);
    EXPECT_EQ(mouse->GetKind(), CIODevice::KIND_MOUSE);
    struct Case {
        const char* name;
        // Only the direction counts: a move of 3 already gives full lock, just as one of -40 does
        // the other way.
        int dx;
        int buttons[3];  // left, right, middle
        CControlState expected;
    } cases[] = {
        {"still", 0, {0, 0, 0}, Record(0, 0, -127, -127)},
        {"right a little", 3, {0, 0, 0}, Record(0, -127, -127, -127)},
        {"left", -40, {0, 0, 0}, Record(0, 127, -127, -127)},
        {"left button throttles", 0, {1, 0, 0}, Record(0, 0, 127, -127)},
        {"middle button brakes", 0, {0, 0, 1}, Record(0, 0, -127, 127)},
        {"right button is the action, never the second", 0, {0, 1, 0}, Record(1, 0, -127, -127)},
    };
    for (const Case& c : cases) {
        // Movement is relative and lasts for one poll: after the -40 case, the next one moves by 0
        // and steering is back at 0.
        m_hw.MoveMouse(c.dx, 0);
        for (int b = 0; b < 3; ++b) m_hw.SetMouseButton(b, c.buttons[b] != 0);
        mouse->Poll(33);
        EXPECT_EQ(mouse->GetState(), c.expected) << c.name;
    }
}

TEST_F(DeviceFixture, JoystickRecordFromEventsAndTheStick) {
    m_hw.AddJoystick(0, Hw::JoyKind::Pad);
    auto pad = Make(2);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->GetKind(), CIODevice::KIND_JOYSTICK);
    EXPECT_EQ(pad->GetMapping(), CIODevice::kJoystickDefault);
    EXPECT_FALSE(pad->HasForceFeedback());

    // The steps build on each other, as a button stays down until a step releases it. The brake
    // and the 0x80 of the action therefore remain in every later record, while the throttle goes
    // at its release step.
    struct Step {
        const char* name;
        int axisX;   // raw; steering is X inverted
        // The index counts from 0 while the step names count from 1, so "button 3" is index 2.
        int button;  // -1 none
        bool down;
        CControlState expected;
    } steps[] = {
        {"idle", 0, -1, false, Record(0, 0, -127, -127)},
        {"button 1 throttles", 0, 0, true, Record(0, 0, 127, -127)},
        {"button 3 brakes", 0, 2, true, Record(0, 0, 127, 127)},
        {"button 2 is the action (0x80)", 0, 1, true, Record(0x80, 0, 127, 127)},
        {"button 4 never sets the second byte", 0, 3, true, Record(0x80, 0, 127, 127)},
        {"throttle released", 0, 0, false, Record(0x80, 0, -127, 127)},
        {"stick right", 32767, -1, false, Record(0x80, -127, -127, 127)},
        {"stick left passes straight first", -32767, -1, false, Record(0x80, 0, -127, 127)},
        {"then reads left", -32767, -1, false, Record(0x80, 127, -127, 127)},
        {"inside the dead zone", 4000, -1, false, Record(0x80, 0, -127, 127)},
    };
    for (const Step& s : steps) {
        // The axis is set in every step, so a step with 0 also centres the stick. The full swing
        // from 32767 to -32767 is given twice because its first poll reads 0 and only the second
        // reads 127.
        m_hw.SetAxis(0, 0, s.axisX);
        if (s.button >= 0) m_hw.SetButton(0, s.button, s.down);
        pad->Poll(33);
        EXPECT_EQ(pad->GetState(), s.expected) << s.name;
    }
}

TEST_F(DeviceFixture, JoystickSteeringReversalTakesOneStraightUpdate) {
    m_hw.AddJoystick(0, Hw::JoyKind::Wheel);
    auto wheel = Make(2);
    ASSERT_NE(wheel, nullptr);
    Mapping plain = CIODevice::kJoystickDefault;
    // Without the inversion the sign of the record follows the sign of the axis, so the expected
    // values can be compared directly with the readings.
    plain[CIODevice::MAP_STEERING_INVERT] = 0;
    ASSERT_TRUE(wheel->SetMapping(plain));
    // Raw positions reading 100 and -80 through the dead zone and saturation.
    auto raw = [](int reading) {
        // Searches upwards for the smallest raw position that scales to the wanted magnitude, then
        // mirrors it for a negative reading. This relies on the scaling being symmetric about the
        // centre.
        for (int r = 0; r <= 32767; ++r)
            if (pf::ScaleAxis(r, {-127, 127, 1500, 9900}) == std::abs(reading)) return reading < 0 ? -r : r;
        // If no position matches, the axis is left at the centre, and the comparison with 100 or
        // -80 then fails.
        return 0;
    };
    // Going from 100 to -80 changes sign, so one update reads 0. The next starts from that 0 and
    // may take -80 at once, and holding the stick there changes nothing more.
    const int expected[] = {100, 0, -80, -80};
    const int readings[] = {100, -80, -80, -80};
    for (int i = 0; i < 4; ++i) {
        m_hw.SetAxis(0, 0, raw(readings[i]));
        wheel->Poll(33);
        EXPECT_EQ(wheel->GetState().iSteering, expected[i]) << i;
    }
}

TEST_F(DeviceFixture, SharedThrottleBrakeAxisSplitsTheRanges) {
    m_hw.AddJoystick(0, Hw::JoyKind::Pad);
    auto pad = Make(2);
    ASSERT_NE(pad, nullptr);
    Mapping shared = CIODevice::kJoystickDefault;
    shared[CIODevice::MAP_THROTTLE] = shared[CIODevice::MAP_BRAKE] = 4;  // the Y axis
    ASSERT_TRUE(pad->SetMapping(shared));
    // With one axis for both, the throttle owns the lower half and the brake the upper half,
    // meeting at 0, so one stick position cannot drive both.
    EXPECT_EQ(pad->GetRangeMin(CIODevice::ENTRY_THROTTLE), -127);
    EXPECT_EQ(pad->GetRangeMax(CIODevice::ENTRY_THROTTLE), 0);
    EXPECT_EQ(pad->GetRangeMin(CIODevice::ENTRY_BRAKE), 0);
    EXPECT_EQ(pad->GetRangeMax(CIODevice::ENTRY_BRAKE), 127);
    // Separate controls must get the full -127..127 back; a half range left over from the shared
    // mapping would cut their travel.
    ASSERT_TRUE(pad->SetMapping(CIODevice::kJoystickDefault));
    EXPECT_EQ(pad->GetRangeMax(CIODevice::ENTRY_THROTTLE), 127);
    EXPECT_EQ(pad->GetRangeMin(CIODevice::ENTRY_BRAKE), -127);
}

TEST_F(DeviceFixture, GamepadKeepsItsMappingAWheelGetsItsXRange) {
    m_hw.AddJoystick(0, Hw::JoyKind::Pad);
    m_hw.AddJoystick(1, Hw::JoyKind::Wheel);
    auto pad = Make(2);
    auto wheel = Make(3);
    ASSERT_NE(pad, nullptr);
    ASSERT_NE(wheel, nullptr);
    EXPECT_EQ(pad->GetMapping(), CIODevice::kJoystickDefault);
    EXPECT_EQ(wheel->GetMapping(), CIODevice::kJoystickDefault);
    std::int32_t a = 0, b = 0;
    // Range is asked for one control, the axis at offset 0, while dead zone and saturation below
    // are asked for the whole device. The result is asserted each time because a and b are reused
    // and a failed read could leave the previous values in them.
    ASSERT_EQ(wheel->GetInputDevice()->GetProperty(pf::InputProperty::Range, 0, a, b), pf::InputResult::Ok);
    EXPECT_EQ(a, -127);
    EXPECT_EQ(b, 127);
    ASSERT_EQ(wheel->GetInputDevice()->GetProperty(pf::InputProperty::DeadZone, pf::kWholeDevice, a, b),
              pf::InputResult::Ok);
    EXPECT_EQ(a, 1500);
    ASSERT_EQ(wheel->GetInputDevice()->GetProperty(pf::InputProperty::Saturation, pf::kWholeDevice, a, b),
              pf::InputResult::Ok);
    EXPECT_EQ(a, 9900);
}

TEST_F(DeviceFixture, CodesOutsideTheirTableAreRefused) {
    m_hw.AddJoystick(0, Hw::JoyKind::Pad);
    auto keyboard = Make(1);
    auto pad = Make(2);
    auto mouse = Make(0);
    // The table below takes raw pointers from all three devices, so a missing one has to end the
    // test here.
    ASSERT_TRUE(keyboard && pad && mouse);
    // The accepted codes end at 255 for the keyboard, 79 for the joystick and 15 for the mouse,
    // and the cases sit on both sides of each end. Being in range is not enough: 6 falls between
    // the axes at 4 and 8.
    struct Case {
        CIODevice* device;
        int index;
        int code;
        bool accepted;
    } cases[] = {
        {keyboard.get(), CIODevice::MAP_ACTION, 255, true},
        {keyboard.get(), CIODevice::MAP_ACTION, 256, false},
        {keyboard.get(), CIODevice::MAP_STEERING2, -1, false},
        {keyboard.get(), CIODevice::MAP_BRAKE, 100000, false},
        {pad.get(), CIODevice::MAP_THROTTLE, 79, true},   // button 32
        {pad.get(), CIODevice::MAP_THROTTLE, 80, false},  // past the last button
        {pad.get(), CIODevice::MAP_STEERING, 44, true},   // a point of view, read whole
        {pad.get(), CIODevice::MAP_STEERING, 6, false},   // inside an axis
        {pad.get(), CIODevice::MAP_ACTION, -4, false},
        {mouse.get(), CIODevice::MAP_ACTION, 15, true},
        {mouse.get(), CIODevice::MAP_ACTION, 16, false},
    };
    for (const Case& c : cases) {
        // Only one slot of a mapping already in use is changed, so a refusal can come only from
        // that code.
        const Mapping before = c.device->GetMapping();
        Mapping m = before;
        m[c.index] = c.code;
        EXPECT_EQ(c.device->SetMapping(m), c.accepted) << c.device->GetKind() << " " << c.code;
        // A refused mapping must leave the old one untouched as a whole, with no slots half
        // applied.
        EXPECT_EQ(c.device->GetMapping(), c.accepted ? m : before);
        c.device->SetMapping(before);
    }
    // Invert flags are flags: any value is taken.
    Mapping flags = CIODevice::kKeyboardDefault;
    flags[CIODevice::MAP_UNUSED] = -99999;
    flags[CIODevice::MAP_BRAKE_INVERT] = 7;
    EXPECT_TRUE(keyboard->SetMapping(flags));
}

TEST_F(DeviceFixture, FocusLostKeepsTheLastStateThenReadsResume) {
    auto keyboard = Make(1);
    ASSERT_NE(keyboard, nullptr);
    m_hw.SetKey(pf::dik::Up, true);
    m_hw.SetKey(pf::dik::Left, true);
    keyboard->Poll(33);
    const CControlState held = Record(0, 127, 127, -127);
    ASSERT_EQ(keyboard->GetState(), held);

    m_hw.SetFocus(false);
    // Released while the window has no focus. The device cannot see this, so the throttle in the
    // held record must stay at 127.
    m_hw.SetKey(pf::dik::Up, false);
    for (int i = 0; i < 3; ++i) {
        // ReadLive reports that it got no new data. It is repeated to show that the last state
        // does not fade over several updates.
        EXPECT_FALSE(keyboard->ReadLive(33));
        EXPECT_EQ(keyboard->GetState(), held);
    }
    m_hw.SetFocus(true);
    keyboard->Poll(33);  // acquires again
    keyboard->Poll(33);
    // The throttle has dropped because Up was let go in the meantime, while Left is still down and
    // still reads 127.
    EXPECT_EQ(keyboard->GetState(), Record(0, 127, -127, -127));
}

TEST_F(DeviceFixture, UnpluggedJoystickReleasesItsControls) {
    m_hw.AddJoystick(0, Hw::JoyKind::Pad);
    auto pad = Make(2);
    ASSERT_NE(pad, nullptr);
    m_hw.SetButton(0, 0, true);  // throttle
    m_hw.SetButton(0, 1, true);  // action
    m_hw.SetAxis(0, 0, -32767);
    pad->Poll(33);
    ASSERT_EQ(pad->GetState(), Record(0x80, 127, 127, -127));
    m_hw.RemoveJoystick(0);
    pad->Poll(33);
    // Unlike a loss of focus, unplugging puts everything back to rest, so a car does not drive on
    // with the throttle held by a device that is gone.
    EXPECT_EQ(pad->GetState(), Record(0, 0, -127, -127));
    // Plugged in again, it is a new device: the old one stays released.
    m_hw.AddJoystick(0, Hw::JoyKind::Pad);
    // The new stick has the same slot, 0, so pressing its throttle shows that the old device does
    // not pick it up.
    m_hw.SetButton(0, 0, true);
    pad->Poll(33);
    EXPECT_EQ(pad->GetState(), Record(0, 0, -127, -127));
}

TEST_F(DeviceFixture, ForceFeedbackOfAWheel) {
    m_hw.AddJoystick(0, Hw::JoyKind::Wheel);
    auto wheel = Make(2);
    ASSERT_NE(wheel, nullptr);
    ASSERT_TRUE(wheel->HasForceFeedback());
    EXPECT_FALSE(m_hw.AutoCenter(0));
    // Made at acquisition: vibration, steady force (stopped), directional push.
    const auto& fx = m_hw.Effects(0);
    ASSERT_EQ(fx.size(), 3u);
    const auto& vibration = fx[0];
    const auto& steady = fx[1];
    const auto& push = fx[2];
    EXPECT_EQ(vibration.params.kind, pf::EffectKind::Sine);
    EXPECT_EQ(vibration.params.periodUs, 50000u);
    EXPECT_EQ(vibration.params.durationUs, 200000);
    EXPECT_EQ(steady.params.magnitude, -5000);
    EXPECT_EQ(steady.params.axisCount, 1);
    EXPECT_FALSE(steady.playing);
    EXPECT_EQ(push.params.triggerButton, 49);
    EXPECT_EQ(push.params.durationUs, 100000);

    // The third argument is 5, yet with the first two at 0 the push does not start.
    wheel->PlayDirectionalForce(0, 0, 5, 3000);  // no direction: nothing starts
    EXPECT_FALSE(fx[2].playing);
    wheel->PlayDirectionalForce(2, 0, 7, 3000);
    EXPECT_TRUE(fx[2].playing);
    EXPECT_FALSE(fx[2].params.polar);
    // The order is swapped on the way: the third argument becomes direction[0] and the first
    // becomes direction[1].
    EXPECT_EQ(fx[2].params.direction[0], 7);  // (z, x)
    EXPECT_EQ(fx[2].params.direction[1], 2);
    EXPECT_EQ(fx[2].params.gain, 3000u);
    // The direction is valid here, so it is the gain of 0 alone that stops the effect.
    wheel->PlayDirectionalForce(1, 1, 1, 0);  // gain 0 stops it
    EXPECT_FALSE(fx[2].playing);

    wheel->Vibrate(0);
    EXPECT_FALSE(fx[0].playing);
    // The argument is the length of the vibration and replaces the 200000 set when the effect was
    // made; the call with 0 above starts nothing.
    wheel->Vibrate(120000);
    EXPECT_TRUE(fx[0].playing);
    EXPECT_EQ(fx[0].params.durationUs, 120000);

    // The strength goes into the gain, and 0 stops the effect instead of playing it at no
    // strength.
    wheel->SetConstantForce(4000);
    EXPECT_TRUE(fx[1].playing);
    EXPECT_EQ(fx[1].params.gain, 4000u);
    wheel->SetConstantForce(0);
    EXPECT_FALSE(fx[1].playing);

    // A pad has none, and the calls do nothing.
    m_hw.AddJoystick(1, Hw::JoyKind::Pad);
    // The wheel is still listed at 2, so the pad added after it is at 3.
    auto pad = Make(3);
    ASSERT_NE(pad, nullptr);
    EXPECT_FALSE(pad->HasForceFeedback());
    // Callers may use these on any device without asking HasForceFeedback first: no effect is
    // created.
    pad->Vibrate(1000);
    pad->PlayDirectionalForce(1, 1, 1, 100);
    EXPECT_TRUE(m_hw.Effects(1).empty());

    wheel.reset();  // effects go with the device
    EXPECT_FALSE(fx[0].alive);
}

// An application with an error manager (its channels in a folder of the test's own, the current
// one while the test runs) and an event manager, and a started input manager over the virtual
// devices: the keyboard for player 1, a pad for player 2.
class RecordingFixture : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        m_oldDir = pf::CurrentDirectory();
        // The folder changes before the error manager is made, so its channels and the later
        // recordings land in the test's own folder.
        ASSERT_TRUE(pf::SetCurrentDirectory(m_dir.Path()));
        m_errors = std::make_unique<CErrorMan>();
        // The pad is plugged in before the manager starts, so that it is there to be opened as
        // device 2 below.
        m_hw.AddJoystick(0, Hw::JoyKind::Pad);
        g_pApp = new CApp("");
        g_pApp->Managers().errorMan = m_errors.get();
        g_pApp->Managers().eventMan = &m_events;
        ASSERT_EQ(m_io.StartManager(), 0);
        // The first argument is the player's slot, from 0, and the second the place in the device
        // list, so GetDevice(0) is the keyboard and GetDevice(1) the pad.
        ASSERT_NE(m_io.OpenDevice(0, 1), nullptr);
        ASSERT_NE(m_io.OpenDevice(1, 2), nullptr);
    }
    // Undoes SetUp in reverse: the input manager stops while the application and its managers
    // still exist. The manager pointers are cleared before the application is deleted, because the
    // objects behind them belong to this fixture.
    void TearDown() override {
        m_io.StopManager();
        g_pApp->Managers() = {};
        delete g_pApp;
        g_pApp = nullptr;
        m_errors.reset();
        EXPECT_TRUE(pf::SetCurrentDirectory(m_oldDir));
        DeviceFixture::TearDown();
    }
    // Runs one update for both devices and returns copies of their records, player 1 first, so
    // that later updates cannot change what a test has kept.
    std::vector<CControlState> Poll() {
        m_io.PollAll(33);
        return {m_io.GetDevice(0)->GetState(), m_io.GetDevice(1)->GetState()};
    }

    // Declared first and so destroyed last, after the managers that worked in this folder.
    TempDir m_dir;
    std::string m_oldDir;
    std::unique_ptr<CErrorMan> m_errors;
    CEventMan m_events;
    CIOManager m_io;
};

TEST_F(RecordingFixture, ARecordedRunPlaysBackRecordForRecordThenLiveInputResumes) {
    // Each update's hardware: keys (scan codes) held on the keyboard, the pad's button 0 and
    // its stick's X axis.
    struct Update {
        std::vector<int> keys;
        bool button;
        int stick;
    } updates[] = {
        {{}, false, 0},        {{200}, true, 0}, {{200, 205}, true, -20000}, {{200, 28}, false, 30000},
        {{208, 54}, false, 0}, {{}, true, 0},
    };
    m_io.RecordAll(true);
    EXPECT_TRUE(m_io.GetDevice(0)->IsRecording());
    std::vector<std::vector<CControlState>> recorded;
    for (const Update& u : updates) {
        for (int k : u.keys) m_hw.SetKey(k, true);
        m_hw.SetButton(0, 0, u.button);
        m_hw.SetAxis(0, 0, u.stick);
        // The states are kept here as well as in the files, so playback is compared with what the
        // devices really gave and not with values worked out by hand.
        recorded.push_back(Poll());
        for (int k : u.keys) m_hw.SetKey(k, false);
    }
    EXPECT_FALSE(pf::Exists(m_dir / "IO1.log")) << "no recording stands until it is whole";
    m_io.RecordAll(false);
    // Six updates of 16 bytes each. The file names count from 1, so slot 0 writes IO1.log.
    ASSERT_EQ(pf::FileSize(m_dir / "IO1.log"), 16 * 6);
    ASSERT_EQ(pf::FileSize(m_dir / "IO2.log"), 16 * 6);
    // A record cut short at the end of a file is no record.
    std::ofstream(m_dir / "IO1.log", std::ios::app | std::ios::binary) << "junk";

    // Played back, the devices give the records whatever the hardware does meanwhile.
    m_hw.SetKey(208, true);  // brake held throughout
    m_io.PlaybackAll(true);
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        EXPECT_EQ(Poll(), recorded[i]) << "update " << i;
        // No message comes even after the sixth record: the end is noticed only when a seventh is
        // wanted and the four junk bytes do not make one.
        EXPECT_EQ(m_events.GetWaitingCount(ZANKMSG_INPUT_PLAYBACK_ENDED), 0u);
    }
    // The records run out: that update keeps the last, each device says so once, and the
    // hardware drives again from the next update.
    EXPECT_EQ(Poll(), recorded.back());
    EXPECT_EQ(m_events.GetWaitingCount(ZANKMSG_INPUT_PLAYBACK_ENDED), 2u);
    EXPECT_FALSE(m_io.GetDevice(0)->IsPlayingBack());
    // Key 208 is still held, so the brake at 127 shows that the hardware is being read again.
    EXPECT_EQ(Poll()[0], Record(0, 0, -127, 127));
    EXPECT_EQ(m_events.GetWaitingCount(ZANKMSG_INPUT_PLAYBACK_ENDED), 2u);
}

TEST_F(RecordingFixture, PlaybackWithoutARecordingReadsTheDevices) {
    m_hw.SetKey(200, true);
    // The folder is new and holds no recording, so the device is never switched to playback. With
    // nothing started there is nothing to end, hence no message below.
    m_io.PlaybackAll(true);
    EXPECT_FALSE(m_io.GetDevice(0)->IsPlayingBack());
    EXPECT_EQ(Poll()[0], Record(0, 0, 127, -127));
    EXPECT_EQ(m_events.GetWaitingCount(ZANKMSG_INPUT_PLAYBACK_ENDED), 0u);
}

TEST(IODevice, RecordsReadFromAFileDriveNoHarderThanADevice) {
    // After the round trip the buttons keep only their low 16 bits, so 0x12345678 comes back as
    // 0x5678 and -1 as 0xFFFF. The axes are clamped to -127..127, so even INT_MIN gives -127.
    // Values already in range pass unchanged.
    struct Case {
        CControlState written, read;
    } cases[] = {
        {Record(0x0101, -127, 127, -127), Record(0x0101, -127, 127, -127)},
        {Record(0x80, 5, -3, 0), Record(0x80, 5, -3, 0)},
        {Record(0x12345678, 1000, INT_MIN, 128), Record(0x5678, 127, -127, 127)},
        {Record(-1, INT_MAX, -128, -1000), Record(0xFFFF, 127, -127, -127)},
    };
    for (const Case& c : cases) {
        std::uint8_t bytes[CIODevice::kRecordSize];
        CIODevice::EncodeRecord(c.written, bytes);
        // The low byte comes first, so 0x12345678 starts with 0x78.
        EXPECT_EQ(bytes[0], static_cast<std::uint8_t>(c.written.iButtons)) << "little-endian";
        EXPECT_EQ(CIODevice::DecodeRecord(bytes), c.read) << c.written.iButtons << " " << c.written.iSteering;
    }
}

TEST(IOManager, AssignmentRepair) {
    // Each of four players stores a device number, valid from 0 to count - 1 and used once. The
    // result is the player who was changed, or -1 if none was. Of two players with the same number
    // the later one gives way: {2, 2, 3, 0} marks player 1, who gets the free 1. In {9, 9, 2, 3}
    // both 0 and 1 are free and 1 is taken. With no number left the player gets -1.
    struct Case {
        int stored[4];
        int count;
        int marked;
        int repaired[4];
    } cases[] = {
        {{1, 2, 3, 0}, 4, -1, {1, 2, 3, 0}},
        {{5, 2, 3, 0}, 4, 0, {1, 2, 3, 0}},
        {{2, 2, 3, 0}, 4, 1, {2, 1, 3, 0}},
        {{9, 9, 2, 3}, 4, 0, {1, 9, 2, 3}},  // one repair per start
        {{1, 2, 3, 1}, 4, 3, {1, 2, 3, 0}},
        {{1, 2, 3, -1}, 4, 3, {1, 2, 3, 0}},
        {{4, 2, 3, 0}, 4, 0, {1, 2, 3, 0}},  // a joystick that is not there
        {{4, 5, 3, 0}, 6, -1, {4, 5, 3, 0}},
        {{4, 4, 3, 0}, 6, 1, {4, 1, 3, 0}},
        {{1, 1, 0, 2}, 6, 1, {1, 3, 0, 2}},
        // Fewer values than players: no free value, and the search ends.
        {{0, 1, 1, 1}, 2, 2, {0, 1, -1, 1}},
        {{0, 1, 2, 2}, 3, 3, {0, 1, 2, -1}},
        {{1, 0, 1, 0}, 2, 2, {1, 0, -1, 0}},
    };
    for (const Case& c : cases) {
        // The repair works in place, so it is given a copy and the stored values remain for the
        // failure messages.
        int a[4] = {c.stored[0], c.stored[1], c.stored[2], c.stored[3]};
        EXPECT_EQ(CIOManager::RepairAssignments(a, c.count), c.marked)
            << c.stored[0] << c.stored[1] << c.stored[2] << c.stored[3];
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(a[i], c.repaired[i])
                << "player " << i << " of " << c.stored[0] << c.stored[1] << c.stored[2] << c.stored[3];
    }
}

}  // namespace
