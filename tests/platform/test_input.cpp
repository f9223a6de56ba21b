// Input devices of the platform layer on the virtual backend: the axis arithmetic, buffering,
// acquisition with the window focus, unplugging, and scripted devices.
#include "platform/input.h"
#include "platform/window.h"

#include "../support/VirtualInputFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// ScaleAxis needs only a raw position and the axis settings, so these rows run without the fixture
// or any device. They go in mirrored pairs where possible, because rounding and the lopsided
// signed range would show up first as a difference between the two sides.
TEST(InputAxis, RangeDeadZoneAndSaturation) {
    // Dead zone and saturation count in ten-thousandths of the travel from the centre. Of 32767
    // steps, 1500 gives 4915 and 9900 gives 32439. A raw 18677 lies midway between those, so it
    // reads half of 127, which is 63.5 and becomes 64; the negative side gives -64.
    const pf::AxisProperties game{-127, 127, 1500, 9900};  // what the game sets on joysticks
    const pf::AxisProperties plain{};                      // 0..65535, no dead zone
    // A range that does not straddle zero has its centre at its middle, here -63.5, so a resting
    // stick reads -64 and not 0.
    const pf::AxisProperties shared{-127, 0, 1500, 9900};
    struct Case {
        std::int32_t raw;
        pf::AxisProperties props;
        std::int32_t expected;
    } cases[] = {
        {0, game, 0},
        {4915, game, 0},  // 15 % of the travel: still centred
        {-4915, game, 0},
        {32767, game, 127},
        {-32768, game, -127},  // the extra negative step reads as the end too
        {32439, game, 127},    // 99 %: saturated
        {-32439, game, -127},
        {18677, game, 64},  // halfway between dead zone and saturation
        {-18677, game, -64},
        {0, plain, 32768},  // centre of 0..65535 rounds up
        {32767, plain, 65535},
        {-32767, plain, 0},
        {0, shared, -64},  // centre of -127..0, rounded away from zero
        {32767, shared, 0},
        {-32767, shared, -127},
        {1000, pf::AxisProperties{-127, 127, 5000, 4000}, 0},  // saturation below dead zone
        {20000, pf::AxisProperties{-127, 127, 5000, 4000}, 127},
    };
    // In the last two rows the dead zone of 5000 reaches to about 16383, past the saturation
    // point. A raw 1000 is inside it and reads the centre; 20000 is outside and goes straight to
    // the end, with no slope between.
    for (const Case& c : cases)
        EXPECT_EQ(pf::ScaleAxis(c.raw, c.props), c.expected)
            << c.raw << " in " << c.props.min << ".." << c.props.max << " dz " << c.props.deadZone;
}

// The shared virtual input set-up, with helpers to open devices and read their buffers.
class InputFixture : public VirtualInputFixture {
protected:
    // The index follows the enumeration order: 0 is the mouse, 1 the keyboard, and joysticks start
    // at 2. Returns null if there is no such device. The steps use EXPECT because gtest's ASSERT
    // macros need a function returning void, so a failed step is reported but the device still
    // comes back.
    std::unique_ptr<pf::InputDevice> Open(std::size_t index, pf::InputFormat format, int buffer = 16) {
        auto list = m_system->EnumDevices();
        if (index >= list.size()) return nullptr;
        auto device = m_system->CreateDevice(list[index].guid);
        if (!device) return nullptr;
        EXPECT_EQ(device->SetDataFormat(format), pf::InputResult::Ok);
        EXPECT_EQ(device->SetCooperativeLevel(m_window, pf::kCoopNonExclusive | pf::kCoopForeground),
                  pf::InputResult::Ok);
        // This has to come before Acquire, since an acquired device refuses a new buffer size.
        EXPECT_EQ(device->SetProperty(pf::InputProperty::BufferSize, pf::kWholeDevice, buffer),
                  pf::InputResult::Ok);
        EXPECT_EQ(device->Acquire(), pf::InputResult::Ok);
        return device;
    }
    std::vector<pf::InputEvent> Events(pf::InputDevice& device,
                                       pf::InputResult expected = pf::InputResult::Ok) {
        pf::InputEvent buf[64];
        // The count goes in as the capacity and comes back as the number of events written. 64 is
        // more than any buffer size the tests here set, so one call empties the buffer.
        int count = 64;
        EXPECT_EQ(device.GetDeviceData(buf, count), expected);
        // When the read fails, this relies on the count coming back as 0; otherwise unfilled
        // entries of buf would be returned as events.
        return std::vector<pf::InputEvent>(buf, buf + count);
    }
};

TEST_F(InputFixture, DevicesAreListedMouseKeyboardThenJoysticks) {
    // Number 3 is plugged in before number 1 so that the list order can only come from the
    // joystick number, not from the order of plugging in. Adding a number that is already present
    // is refused.
    ASSERT_TRUE(m_hw.AddJoystick(3, pf::VirtualInputHardware::JoyKind::Wheel));
    ASSERT_TRUE(m_hw.AddJoystick(1, pf::VirtualInputHardware::JoyKind::Pad));
    EXPECT_FALSE(m_hw.AddJoystick(1, pf::VirtualInputHardware::JoyKind::Pad));
    auto list = m_system->EnumDevices();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].type, pf::kDevTypeMouse);
    EXPECT_EQ(list[1].type, pf::kDevTypeKeyboard);
    EXPECT_EQ(pf::DeviceKindOf(list[2].type), pf::kDevTypeJoystick);
    EXPECT_EQ(pf::DeviceSubTypeOf(list[2].type), pf::kJoystickGamepad);  // joystick 1 before 3
    EXPECT_EQ(pf::DeviceSubTypeOf(list[3].type), pf::kJoystickWheel);

    // Plugged in again, a joystick is another device: the old id opens nothing.
    const pf::InputGuid old = list[2].guid;
    m_hw.RemoveJoystick(1);
    m_hw.AddJoystick(1, pf::VirtualInputHardware::JoyKind::Pad);
    EXPECT_EQ(m_system->CreateDevice(old), nullptr);
    EXPECT_NE(m_system->EnumDevices()[2].guid, old);
}

TEST_F(InputFixture, PropertiesAreCheckedAndApplyPerAxis) {
    m_hw.AddJoystick(0, pf::VirtualInputHardware::JoyKind::Pad);
    auto joy = m_system->CreateDevice(m_system->EnumDevices()[2].guid);
    ASSERT_NE(joy, nullptr);
    using P = pf::InputProperty;
    using R = pf::InputResult;
    // An empty range, with both ends equal, is refused, and so is a dead zone above the full
    // 10000.
    EXPECT_EQ(joy->SetProperty(P::Range, pf::kWholeDevice, 5, 5), R::InvalidParam);
    EXPECT_EQ(joy->SetProperty(P::DeadZone, pf::kWholeDevice, 10001), R::InvalidParam);
    // The object argument is a byte offset into JoyState. Axes are four bytes each, X at 0 and Y
    // at 4, so 2 falls inside X.
    EXPECT_EQ(joy->SetProperty(P::Range, 2, -1, 1), R::InvalidParam);   // not an axis offset
    EXPECT_EQ(joy->SetProperty(P::Range, 32, -1, 1), R::InvalidParam);  // a point of view
    EXPECT_EQ(joy->SetProperty(P::Range, pf::kWholeDevice, -10, 10), R::Ok);
    // Set after the whole-device range, this overrides it for one axis: at full travel X then
    // reads 10 and Y reads 100.
    EXPECT_EQ(joy->SetProperty(P::Range, 4, 0, 100), R::Ok);                     // Y only
    EXPECT_EQ(joy->SetProperty(P::AutoCenter, pf::kWholeDevice, 0), R::Failed);  // a pad has no force
    EXPECT_EQ(joy->SetDataFormat(pf::InputFormat::Keyboard), R::InvalidParam);
    ASSERT_EQ(joy->SetDataFormat(pf::InputFormat::Joystick), R::Ok);
    ASSERT_EQ(joy->SetCooperativeLevel(m_window, pf::kCoopExclusive | pf::kCoopForeground), R::Ok);
    // The two flags contradict each other. The refusal does not spoil the level set just before,
    // as Acquire still succeeds.
    EXPECT_EQ(joy->SetCooperativeLevel(m_window, pf::kCoopExclusive | pf::kCoopNonExclusive),
              R::InvalidParam);
    ASSERT_EQ(joy->Acquire(), R::Ok);
    EXPECT_EQ(joy->SetProperty(P::BufferSize, pf::kWholeDevice, 8), R::Acquired);

    m_hw.SetAxis(0, 0, 32767);
    m_hw.SetAxis(0, 1, 32767);
    m_hw.SetButton(0, 31, true);
    pf::JoyState s;
    // The size passed must fit the chosen data format; one byte short is refused.
    EXPECT_EQ(joy->GetDeviceState(&s, sizeof(s) - 1), R::InvalidParam);
    ASSERT_EQ(joy->GetDeviceState(&s, sizeof(s)), R::Ok);
    EXPECT_EQ(s.x, 10);
    EXPECT_EQ(s.y, 100);
    EXPECT_EQ(s.buttons[31], 0x80);
    EXPECT_EQ(s.pov[0], 0xFFFFFFFFu);
}

TEST_F(InputFixture, ButtonEventsAreBufferedInOrder) {
    m_hw.AddJoystick(0, pf::VirtualInputHardware::JoyKind::Pad);
    m_hw.SetButton(0, 2, true);  // before acquisition: not the game's
    auto joy = Open(2, pf::InputFormat::Joystick, 4);
    ASSERT_NE(joy, nullptr);
    // Unlike the buffer size, the range may be changed while the device is acquired; the 127 read
    // further down depends on it.
    joy->SetProperty(pf::InputProperty::Range, pf::kWholeDevice, -127, 127);
    EXPECT_TRUE(Events(*joy).empty());

    // A press and release within one frame both arrive.
    m_hw.SetButton(0, 0, true);
    m_hw.SetButton(0, 0, false);
    m_hw.SetAxis(0, 0, 32767);
    auto e = Events(*joy);
    ASSERT_EQ(e.size(), 3u);
    // Buttons start at offset 48 and take one byte each, so button 5 is at 53 and button 6 at 54.
    EXPECT_EQ(e[0].offset, 48u);
    EXPECT_EQ(e[0].data, 0x80);
    EXPECT_EQ(e[1].offset, 48u);
    EXPECT_EQ(e[1].data, 0);
    EXPECT_EQ(e[2].offset, 0u);
    EXPECT_EQ(e[2].data, 127);

    // A moving stick keeps one event; a full buffer drops its oldest.
    m_hw.SetButton(0, 1, true);
    // Thirty moves end up as one event holding the last value, 29000. With the presses of buttons
    // 1, 3, 4 and 5 that makes five events for four places, so the oldest goes. The loss is not
    // reported: Events still expects Ok.
    for (int v = 0; v < 30000; v += 1000) m_hw.SetAxis(0, 0, v);
    m_hw.SetButton(0, 3, true);
    m_hw.SetButton(0, 4, true);
    m_hw.SetButton(0, 5, true);
    e = Events(*joy);
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].offset, 0u);  // the press of button 1 went
    EXPECT_EQ(e[0].data, pf::ScaleAxis(29000, {-127, 127, 0, 10000}));
    EXPECT_EQ(e[3].offset, 53u);

    // Asked in two helpings.
    m_hw.SetButton(0, 6, true);
    m_hw.SetButton(0, 7, true);
    pf::InputEvent one[1];
    int count = 1;
    // Reading takes events out of the buffer, oldest first, and leaves those that did not fit for
    // the next call.
    ASSERT_EQ(joy->GetDeviceData(one, count), pf::InputResult::Ok);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(one[0].offset, 54u);
    EXPECT_EQ(Events(*joy).size(), 1u);
}

TEST_F(InputFixture, FocusLostThenRegained) {
    auto keyboard = Open(1, pf::InputFormat::Keyboard);
    ASSERT_NE(keyboard, nullptr);
    std::uint8_t keys[256];
    m_hw.SetKey(pf::dik::Up, true);
    ASSERT_EQ(keyboard->GetDeviceState(keys, sizeof(keys)), pf::InputResult::Ok);
    EXPECT_EQ(keys[pf::dik::Up], 0x80);

    // The loss of focus is reported once, as InputLost. After that the device is simply not
    // acquired, and Acquire is refused until the window has the focus again.
    m_hw.SetFocus(false);
    EXPECT_EQ(keyboard->GetDeviceState(keys, sizeof(keys)), pf::InputResult::InputLost);
    EXPECT_EQ(keyboard->GetDeviceState(keys, sizeof(keys)), pf::InputResult::NotAcquired);
    EXPECT_EQ(keyboard->Acquire(), pf::InputResult::OtherHasFocus);

    m_hw.SetFocus(true);
    // The key is let go while the device is not acquired. The state read after Acquire must show
    // it up, not the press remembered from before.
    m_hw.SetKey(pf::dik::Up, false);
    ASSERT_EQ(keyboard->Acquire(), pf::InputResult::Ok);
    ASSERT_EQ(keyboard->GetDeviceState(keys, sizeof(keys)), pf::InputResult::Ok);
    EXPECT_EQ(keys[pf::dik::Up], 0);
}

TEST_F(InputFixture, MouseReadsMovementSinceTheLastRead) {
    auto mouse = Open(0, pf::InputFormat::Mouse);
    ASSERT_NE(mouse, nullptr);
    m_hw.MoveMouseTo(100, 100);  // the first position is no movement
    m_hw.MoveMouseTo(90, 130);
    m_hw.SetMouseButton(1, true);
    pf::MouseState m;
    ASSERT_EQ(mouse->GetDeviceState(&m, sizeof(m)), pf::InputResult::Ok);
    EXPECT_EQ(m.x, -10);
    EXPECT_EQ(m.y, 30);
    EXPECT_EQ(m.buttons[1], 0x80);
    // The first read used up the movement, so with no further move the second gives 0 for x.
    ASSERT_EQ(mouse->GetDeviceState(&m, sizeof(m)), pf::InputResult::Ok);
    EXPECT_EQ(m.x, 0);
}

TEST_F(InputFixture, UnpluggedDeviceAnswersUnplugged) {
    // A wheel is used because the test needs an effect, and a pad has no force.
    m_hw.AddJoystick(0, pf::VirtualInputHardware::JoyKind::Wheel);
    auto joy = Open(2, pf::InputFormat::Joystick);
    ASSERT_NE(joy, nullptr);
    std::unique_ptr<pf::InputEffect> effect;
    ASSERT_EQ(joy->CreateEffect(pf::EffectParams{}, effect), pf::InputResult::Ok);
    m_hw.RemoveJoystick(0);
    pf::JoyState s;
    EXPECT_EQ(joy->GetDeviceState(&s, sizeof(s)), pf::InputResult::Unplugged);
    EXPECT_EQ(Events(*joy, pf::InputResult::Unplugged).size(), 0u);
    EXPECT_EQ(joy->Acquire(), pf::InputResult::Unplugged);
    EXPECT_EQ(effect->Start(), pf::InputResult::Unplugged);
    // Released here, while joy still exists but its hardware is gone, so that destroying an effect
    // after unplugging is exercised too.
    effect.reset();
}

// Scripts are checked while parsing, including whether a joystick is plugged in at that point,
// which depends on the lines before. Each parse starts with nothing plugged in, so several cases
// can add joystick 0 afresh. Line numbers in errors count from 1.
TEST(InputScript, JoystickEventsAreParsedAndChecked) {
    struct Case {
        const char* script;
        const char* error;  // empty: accepted
    } cases[] = {
        {"0 joy 0 add\n1 joy 0 axis 0 -32768\n1 joy 0 button 31 down\n2 joy 0 remove\n", ""},
        {"0 joy 2 add wheel\n0 joy 3 add pad\n", ""},
        {"0 joy 0 add\n0 joy 0 add\n", "line 2: joystick 0 is already plugged in"},
        {"0 joy 1 axis 0 5\n", "line 1: joystick 1 is not plugged in"},
        {"0 joy 0 add\n1 joy 0 remove\n2 joy 0 button 1 up\n", "line 3: joystick 0 is not plugged in"},
        {"0 joy 16 add\n", "line 1: joystick number must be 0 to 15"},
        {"0 joy 0 add stick\n", "line 1: 'joy <n> add' takes pad or wheel"},
        {"0 joy 0 add\n0 joy 0 axis 8 0\n", "line 2: axis must be 0 to 7"},
        {"0 joy 0 add\n0 joy 0 axis 0 32768\n", "line 2: axis value must be -32768 to 32767"},
        {"0 joy 0 add\n0 joy 0 button 32 down\n", "line 2: button must be 0 to 31"},
        {"0 joy 0 add\n0 joy 0 button 1 pressed\n", "line 2: button state must be down or up"},
        {"0 joy 0 shake\n", "line 1: joystick action must be add, remove, axis or button"},
        {"0 joy\n", "line 1: 'joy' takes a joystick number and an action"},
    };
    for (const Case& c : cases) {
        std::string error;
        const bool ok = pf::ParseEventScript(c.script, error);
        EXPECT_EQ(ok, *c.error == 0) << c.script;
        if (!ok) {
            EXPECT_EQ(error, c.error) << c.script;
        }
    }
    // A script that was accepted would otherwise stay loaded for the tests that follow.
    pf::ClearEventScript();
}

TEST(InputScript, ScriptDrivesTheVirtualDevices) {
    std::string error;
    ASSERT_TRUE(
        pf::ParseEventScript("0 joy 0 add wheel\n0 joy 0 axis 1 -200\n0 key Up down\n"
                             "0 press 10 10 right\n1 joy 0 button 4 down\n2 joy 0 remove\n",
                             error))
        << error;
    pf::VirtualInputHardware& hw = pf::ScriptedInputHardware();
    // Each EndOfUpdate plays the script lines of one frame, so three calls cover frames 0, 1 and
    // 2, and the checks between them see the state after each frame.
    pf::EndOfUpdate();  // frame 0
    ASSERT_NE(hw.GetJoystick(0), nullptr);
    EXPECT_TRUE(hw.IsAttached(0));
    EXPECT_EQ(hw.GetJoystick(0)->axes[1], -200);
    EXPECT_TRUE(hw.KeyDown(pf::dik::Up));
    EXPECT_EQ(hw.MouseButton(1), 0x80);
    pf::EndOfUpdate();
    // The hardware keeps a pressed joystick button as 1; 0x80 is the form seen in JoyState.
    EXPECT_EQ(hw.GetJoystick(0)->buttons[4], 1);
    pf::EndOfUpdate();
    EXPECT_FALSE(hw.IsAttached(0));
    pf::ClearEventScript();
    // The script never releases the key, so clearing it has to.
    EXPECT_FALSE(hw.KeyDown(pf::dik::Up));
    pf::ClearMessageQueue();
}

// The arrow keys share their codes with the numeric pad plus 128: Right is 205 and Numpad6 is 77.
// Shift has two physical keys but one name, and gives 54, the right one.
TEST(InputKeys, ScanCodesOfScriptKeys) {
    struct Case {
        const char* name;
        int scanCode;
    } cases[] = {{"Return", 28},  {"Shift", 54},   {"Right", 205}, {"Left", 203},   {"Up", 200},
                 {"Down", 208},   {"F", 33},       {"W", 17},      {"D", 32},       {"S", 31},
                 {"Q", 16},       {"A", 30},       {"Add", 78},    {"Numpad6", 77}, {"Numpad4", 75},
                 {"Numpad8", 72}, {"Numpad2", 80}, {"1", 2},       {"0", 11},       {"F12", 88}};
    for (const Case& c : cases)
        EXPECT_EQ(pf::ScanCodeFromVirtualKey(pf::VirtualKeyFromName(c.name)), c.scanCode) << c.name;
    // A virtual key without a scan code gives 0.
    EXPECT_EQ(pf::ScanCodeFromVirtualKey(255), 0);
}

}  // namespace
