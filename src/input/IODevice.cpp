/*
 * Reads keyboards, mice and joysticks into one control state of buttons, steering, throttle and
 * brake, the last three on a scale of -127 to 127. CreateDevice picks the class and runs its Init;
 * after that Poll is called once an update. Poll either replays a record from the player's log
 * channel or calls the class's ReadLive, which fetches events and state through ReadDevice and
 * translates them by the mapping. A failed read leaves the previous state standing, except that an
 * unplugged device releases the controls. Acquiring a force feedback joystick also builds its
 * effects.
 */
#include "input/IODevice.h"

#include "app/App.h"
#include "app/ErrorMan.h"
#include "app/EventMan.h"
#include "app/Win.h"

#include <algorithm>
#include <cstring>

namespace {

// A read re-acquires a lost device and tries again; this many times at most, so that a device
// that keeps reporting itself lost cannot hold the frame.
constexpr int kMaxReacquire = 4;

// Falls back to the platform's main window while the application, its window or the handle does
// not exist yet.
pf::Window* GameWindow() {
    if (g_pApp && g_pApp->GetWin() && g_pApp->GetWin()->GetHandle()) return g_pApp->GetWin()->GetHandle();
    return pf::MainWindow();
}

CErrorMan* ErrorMan() { return g_pApp ? g_pApp->GetErrorMan() : nullptr; }

// The top bit of a key's byte means pressed. A code outside the array reads as not pressed instead
// of reading past its end.
bool Down(const std::uint8_t* bytes, int size, int code) {
    return code >= 0 && code < size && (bytes[code] & 0x80) != 0;
}

}  // namespace

// Return, right Shift, Right, Left, Up, Down.
const CIODevice::Mapping CIODevice::kKeyboardDefault = {28, 54, 205, 0, 203, 0, 200, 0, 208, 0};
// Button 2, button 4, X axis (inverted), button 1, button 3.
const CIODevice::Mapping CIODevice::kJoystickDefault = {49, 51, 0, 1, 0, 0, 48, 0, 50, 0};
const CIODevice::Mapping CIODevice::kMouseDefault = {13, 14, 0, 0, 0, 0, 12, 0, 15, 0};

// Closes the log channel and gives the device up before the member pointer destroys it.
CIODevice::~CIODevice() {
    StopRecordOrPlayback();
    if (m_pDevice) m_pDevice->Unacquire();
}

// Returns null for an unknown kind of device or a failed Init, and the device is destroyed with
// the half-made object. The player number is set before Init; it also chooses the log channel for
// recording and playback.
std::unique_ptr<CIODevice> CIODevice::CreateDevice(const pf::InputGuid& guid, pf::InputSystem* input,
                                                   int player) {
    if (!input) return nullptr;
    std::unique_ptr<pf::InputDevice> device = input->CreateDevice(guid);
    if (!device) return nullptr;
    const std::uint32_t type = device->GetDeviceType();
    std::unique_ptr<CIODevice> made;
    bool setXRange = false;
    switch (pf::DeviceKindOf(type)) {
    case pf::kDevTypeMouse: made = std::make_unique<CIOMouse>(); break;
    case pf::kDevTypeKeyboard: made = std::make_unique<CIOKeyboard>(); break;
    case pf::kDevTypeJoystick:
        made = std::make_unique<CIOJoyStick>();
        if (pf::DeviceSubTypeOf(type) == pf::kJoystickGamepad)
            made->SetMapping(kJoystickDefault);
        else
            setXRange = true;
        break;
    default: return nullptr;
    }
    made->m_cPlayer = static_cast<signed char>(player);
    if (!made->Init(std::move(device))) return nullptr;
    // Wheels and sticks may report their X axis in units of their own.
    if (setXRange && made->m_pDevice) made->m_pDevice->SetProperty(pf::InputProperty::Range, 0, -127, 127);
    return made;
}

// Codes are byte offsets into the device's state structure. CIOJoyStick::ReadLive indexes with the
// steering code unchecked, so this test is what keeps that read inside the structure. Among axis
// offsets 8 passes and 6 does not.
bool CIODevice::IsValidCode(int code) const {
    switch (m_iKind) {
    case KIND_KEYBOARD: return code >= 0 && code < static_cast<int>(pf::kKeyboardStateSize);
    case KIND_MOUSE: return code >= 0 && code < static_cast<int>(sizeof(pf::MouseState));
    case KIND_JOYSTICK:
        // Axes are 32-bit values at multiples of 4 below the buttons; buttons are single bytes.
        if (code >= pf::kJoyFirstButtonOffset) return code < static_cast<int>(sizeof(pf::JoyState));
        return code >= 0 && code % 4 == 0;
    default: return true;
    }
}

// All six codes are checked before anything is stored, so a refused mapping leaves the old one in
// force. The ranges are reset after the assignment because they depend on the new throttle and
// brake codes; steering, throttle and brake go back to rest as well.
bool CIODevice::SetMapping(const Mapping& mapping) {
    for (int index : {MAP_ACTION, MAP_SECOND, MAP_STEERING, MAP_STEERING2, MAP_THROTTLE, MAP_BRAKE})
        if (!IsValidCode(mapping[index])) return false;
    m_mapping = mapping;
    ResetRanges();
    return true;
}

// On a shared axis, a value of -64 lies in the throttle half, and Scale turns it into (-64 + 127)
// * 254 / 127 - 127 = -1, the middle of the throttle's travel. The brake clamps the same value to
// 0 and gets -127.
void CIODevice::ResetRanges() {
    m_rangeMin[ENTRY_STEERING] = -127;
    m_rangeMax[ENTRY_STEERING] = 127;
    if (m_mapping[MAP_THROTTLE] < pf::kJoyFirstButtonOffset &&
        m_mapping[MAP_THROTTLE] == m_mapping[MAP_BRAKE]) {
        // Throttle and brake on one axis: each takes its half.
        m_rangeMin[ENTRY_THROTTLE] = -127;
        m_rangeMax[ENTRY_THROTTLE] = 0;
        m_rangeMin[ENTRY_BRAKE] = 0;
        m_rangeMax[ENTRY_BRAKE] = 127;
    } else {
        m_rangeMin[ENTRY_THROTTLE] = m_rangeMin[ENTRY_BRAKE] = -127;
        m_rangeMax[ENTRY_THROTTLE] = m_rangeMax[ENTRY_BRAKE] = 127;
    }
    m_state.iSteering = 0;
    // Rest for throttle and brake is the bottom of the scale, not 0, which would be half pressed.
    m_state.iThrottle = -127;
    m_state.iBrake = -127;
}

// Spreads minimum..maximum over -127..127 and clamps values outside. In a range of 0 to 1000, 250
// gives 250 * 254 / 1000 = 63 after truncation, then 63 - 127 = -64, or 64 when inverted.
int CIODevice::Scale(int value, int minimum, int maximum, bool invert) {
    // Also keeps std::clamp from getting bounds in the wrong order and the division below from
    // dividing by zero.
    if (maximum <= minimum) return invert ? 127 : -127;  // no range to spread over: the bottom of the scale
    // 64 bits, because the distance times 254 can overflow an int when a device reports a very
    // wide range.
    std::int64_t v = std::clamp(value, minimum, maximum);
    if (minimum != -127 || maximum != 127)
        v = (v - minimum) * 254 / (static_cast<std::int64_t>(maximum) - minimum) - 127;
    return static_cast<int>(invert ? -v : v);
}

// Force feedback effects are rebuilt on each successful acquire. If CreateEffects fails, the flag
// is cleared and later acquires no longer try.
bool CIODevice::SetAcquired(bool on) {
    if (!m_pDevice) return false;
    if (!on) return m_pDevice->Unacquire() == pf::InputResult::Ok;
    const bool ok = m_pDevice->Acquire() == pf::InputResult::Ok;
    if (ok && m_bForceFeedback) m_bForceFeedback = CreateEffects();
    return ok;
}

void CIODevice::ReleaseControls() { m_state = CControlState{}; }

// Fetches either buffered events or the state. On entry count is the room in events, on return the
// number fetched. False means that m_state should not be updated from this read.
bool CIODevice::Read(bool buffered, pf::InputEvent* events, int& count, void* state, std::size_t size) {
    const int room = count;
    for (int attempt = 0;; ++attempt) {
        // The device call overwrites count, so the room must be restored before each attempt.
        count = room;
        const pf::InputResult r =
            buffered ? m_pDevice->GetDeviceData(events, count) : m_pDevice->GetDeviceState(state, size);
        if (r == pf::InputResult::Ok) return true;
        count = 0;
        if (r == pf::InputResult::Unplugged) {
            // A controller pulled out mid-race must not leave its car at full throttle.
            ReleaseControls();
            return false;
        }
        // A failed event read still returns true with no events, so ReadDevice goes on to fetch
        // the state; a failed state read returns false.
        if (r != pf::InputResult::InputLost && r != pf::InputResult::NotAcquired)
            return buffered;  // no events this time, and the state decides
        SetAcquired(true);
        // After NotAcquired the device is acquired but not read again until the next poll. A
        // device that keeps answering InputLost is read four times, on attempts 0 to 3, before
        // this gives up.
        if (r == pf::InputResult::NotAcquired || attempt + 1 >= kMaxReacquire) return false;
    }
}

// The events come first and then the state, both in one call, so a class can use whichever suits
// it. Results of Poll other than Unplugged are ignored here, because Read deals with a lost
// device.
bool CIODevice::ReadDevice(pf::InputEvent* events, int& count, void* state, std::size_t size) {
    if (!m_pDevice) {
        count = 0;
        return false;
    }
    if (m_pDevice->Poll() == pf::InputResult::Unplugged) {
        count = 0;
        ReleaseControls();
        return false;
    }
    if (!Read(true, events, count, state, size)) return false;
    // Read writes to its count argument, so the state read gets one of its own and the event count
    // stays intact.
    int none = 0;
    return Read(false, nullptr, none, state, size);
}

// Writes the four values as 32-bit little-endian numbers, lowest byte first on any machine. A
// steering of -127 is 0xFFFFFF81 and is stored as 81 FF FF FF from byte 4 on. The order must match
// DecodeRecord.
void CIODevice::EncodeRecord(const CControlState& state, std::uint8_t out[kRecordSize]) {
    const std::int32_t values[4] = {state.iButtons, state.iSteering, state.iThrottle, state.iBrake};
    for (int i = 0; i < 4; ++i) {
        const auto v = static_cast<std::uint32_t>(values[i]);
        for (int b = 0; b < 4; ++b) out[4 * i + b] = static_cast<std::uint8_t>(v >> (8 * b));
    }
}

CControlState CIODevice::DecodeRecord(const std::uint8_t in[kRecordSize]) {
    std::int32_t values[4];
    for (int i = 0; i < 4; ++i) {
        std::uint32_t v = 0;
        for (int b = 0; b < 4; ++b) v |= static_cast<std::uint32_t>(in[4 * i + b]) << (8 * b);
        values[i] = static_cast<std::int32_t>(v);
    }
    CControlState state;
    // A log may hold any bytes, so the values are forced into the ranges that live input has: a
    // recorded steering of 300 comes out as 127. The mask keeps the two button bytes.
    state.iButtons = values[0] & 0xFFFF;
    state.iSteering = std::clamp(values[1], -127, 127);
    state.iThrottle = std::clamp(values[2], -127, 127);
    state.iBrake = std::clamp(values[3], -127, 127);
    return state;
}

// Playback wins over live input: while it runs, the device is not read and nothing is recorded.
void CIODevice::Poll(int ms) {
    CErrorMan* errors = ErrorMan();
    const int channel = kRecordChannelBase + m_cPlayer;
    if (m_bPlayback) {
        std::uint8_t record[kRecordSize];
        if (errors && errors->ReadLog(channel, record, sizeof(record))) {
            m_state = DecodeRecord(record);
            return;
        }
        // The log is at its end or unreadable. The last replayed state stands for this update, and
        // live reading begins with the next Poll.
        StopRecordOrPlayback();
        if (g_pApp && g_pApp->GetEventMan()) g_pApp->GetEventMan()->Post(ZANKMSG_INPUT_PLAYBACK_ENDED);
        return;
    }
    ReadLive(ms);
    if (m_bRecording) {
        // Every poll, read or not: the record kept is what the driver sees this update, and a
        // playback reads one record an update.
        std::uint8_t record[kRecordSize];
        EncodeRecord(m_state, record);
        // A failed write ends the recording, since a gap would shift later records against the
        // updates they belong to.
        if (!errors || !errors->WriteLog(channel, record, sizeof(record))) m_bRecording = false;
    }
}

// Recording and playback use the same channel for a player, so StartPlayback replays what that
// player recorded.
bool CIODevice::StartRecording() {
    CErrorMan* errors = ErrorMan();
    if (errors && errors->OpenLog(kRecordChannelBase + m_cPlayer, true)) m_bRecording = true;
    return m_bRecording;
}

bool CIODevice::StartPlayback() {
    CErrorMan* errors = ErrorMan();
    if (errors && errors->OpenLog(kRecordChannelBase + m_cPlayer, false)) m_bPlayback = true;
    return m_bPlayback;
}

// The keyboard and the mouse are shared with the rest of the desktop: non-exclusive, buffered,
// and without force feedback.
bool CIODevice::InitShared(std::unique_ptr<pf::InputDevice> device, pf::InputFormat format) {
    m_pDevice = std::move(device);
    // DirectInput needs the data format before the device can be acquired; it fixes the layout
    // that mapping codes refer to.
    if (!m_pDevice || m_pDevice->SetDataFormat(format) != pf::InputResult::Ok) return false;
    if (m_pDevice->SetCooperativeLevel(GameWindow(), pf::kCoopNonExclusive | pf::kCoopForeground) !=
        pf::InputResult::Ok) {
        m_pDevice.reset();
        return false;
    }
    // DirectInput devices have no event buffer by default, and its size cannot change while the
    // device is acquired. The arrays in ReadLive have room for the same number of events.
    m_pDevice->SetProperty(pf::InputProperty::BufferSize, pf::kWholeDevice, kBufferSize);
    m_bForceFeedback = false;
    return true;
}

// The channel is closed whether or not a log was in use, so this may be called at any time, also
// without an application.
void CIODevice::StopRecordOrPlayback() {
    if (CErrorMan* errors = ErrorMan()) errors->CloseLog(kRecordChannelBase + m_cPlayer);
    m_bRecording = false;
    m_bPlayback = false;
}

// ---------------------------------------------------------------------------------------------

CIOKeyboard::CIOKeyboard() : CIODevice(KIND_KEYBOARD) { SetMapping(kKeyboardDefault); }

bool CIOKeyboard::Init(std::unique_ptr<pf::InputDevice> device) {
    return InitShared(std::move(device), pf::InputFormat::Keyboard);
}

// Works from the key state alone; the events are fetched but play no part in the result.
bool CIOKeyboard::ReadLive(int) {
    pf::InputEvent events[kBufferSize];
    int count = kBufferSize;
    std::uint8_t keys[pf::kKeyboardStateSize];
    if (!ReadDevice(events, count, keys, sizeof(keys))) return false;
    const int size = static_cast<int>(sizeof(keys));
    const bool right = Down(keys, size, m_mapping[MAP_STEERING]);
    const bool left = Down(keys, size, m_mapping[MAP_STEERING2]);
    // Positive steering is to the left before any inversion. Both keys held cancel out to 0, the
    // same as neither.
    m_state.iSteering =
        right != left ? ScaleEntry(right ? -127 : 127, ENTRY_STEERING, MAP_STEERING_INVERT) : 0;
    m_state.iThrottle = ScaleEntry(Down(keys, size, m_mapping[MAP_THROTTLE]) ? 127 : -127, ENTRY_THROTTLE,
                                   MAP_THROTTLE_INVERT);
    m_state.iBrake =
        ScaleEntry(Down(keys, size, m_mapping[MAP_BRAKE]) ? 127 : -127, ENTRY_BRAKE, MAP_BRAKE_INVERT);
    // The action key goes in bit 0 and the second key in bit 8, so both held give 0x0101.
    m_state.iButtons = (Down(keys, size, m_mapping[MAP_ACTION]) ? 1 : 0) |
                       ((Down(keys, size, m_mapping[MAP_SECOND]) ? 1 : 0) << 8);
    return true;
}

// ---------------------------------------------------------------------------------------------

CIOMouse::CIOMouse() : CIODevice(KIND_MOUSE) { SetMapping(kMouseDefault); }

bool CIOMouse::Init(std::unique_ptr<pf::InputDevice> device) {
    return InitShared(std::move(device), pf::InputFormat::Mouse);
}

// Positive x is movement to the right and steers with -127, the same sign as the keyboard's right
// key. A mouse that has not moved sideways since the last read straightens the wheel.
bool CIOMouse::ReadLive(int) {
    pf::InputEvent events[kBufferSize];
    int count = kBufferSize;
    pf::MouseState mouse;
    if (!ReadDevice(events, count, &mouse, sizeof(mouse))) return false;
    // Any sideways movement is full lock: the mouse steers like keys.
    if (mouse.x > 0)
        m_state.iSteering = ScaleEntry(-127, ENTRY_STEERING, MAP_STEERING_INVERT);
    else if (mouse.x < 0)
        m_state.iSteering = ScaleEntry(127, ENTRY_STEERING, MAP_STEERING_INVERT);
    else
        m_state.iSteering = 0;
    m_state.iThrottle =
        ScaleEntry((mouse.buttons[0] & 0x80) ? 127 : -127, ENTRY_THROTTLE, MAP_THROTTLE_INVERT);
    m_state.iBrake = ScaleEntry((mouse.buttons[2] & 0x80) ? 127 : -127, ENTRY_BRAKE, MAP_BRAKE_INVERT);
    // Replaces the low byte and leaves the second button's byte as it was.
    m_state.iButtons = (m_state.iButtons & ~0xFF) | ((mouse.buttons[1] & 0x80) ? 1 : 0);
    return true;
}

// ---------------------------------------------------------------------------------------------

CIOJoyStick::CIOJoyStick() : CIODevice(KIND_JOYSTICK) { SetMapping(kJoystickDefault); }

// The effects belong to the device, so they must go before the base destructor gives it up.
CIOJoyStick::~CIOJoyStick() { ReleaseEffects(); }

void CIOJoyStick::ReleaseEffects() {
    m_pPush.reset();
    m_pSteady.reset();
    m_pVibration.reset();
}

// Only the data format and the cooperative level can make this fail. Force feedback is merely
// detected here; the effects are created when SetAcquired first succeeds.
bool CIOJoyStick::Init(std::unique_ptr<pf::InputDevice> device) {
    using pf::InputProperty;
    using pf::InputResult;
    m_pDevice = std::move(device);
    if (!m_pDevice || m_pDevice->SetDataFormat(pf::InputFormat::Joystick) != InputResult::Ok) return false;
    // DirectInput plays force feedback only for a device held exclusively, unlike the shared mode
    // of keyboard and mouse.
    if (m_pDevice->SetCooperativeLevel(GameWindow(), pf::kCoopExclusive | pf::kCoopForeground) !=
        InputResult::Ok) {
        m_pDevice.reset();
        return false;
    }
    // Property failures are noted and the joystick is used all the same.
    auto note = [](const char* text, InputResult r) {
        if (r != InputResult::Ok) CErrorMan::LogDXError(CErrorMan::kNoChannel, text, static_cast<int>(r));
    };
    std::int32_t a = 0, b = 0;
    note("Joystick SetProperty DIPROP_BUFFERSIZE returned ",
         m_pDevice->SetProperty(InputProperty::BufferSize, pf::kWholeDevice, kBufferSize));
    note("Joystick GetProperty DIPROP_BUFFERSIZE returned ",
         m_pDevice->GetProperty(InputProperty::BufferSize, pf::kWholeDevice, a, b));
    note("Joystick GetProperty Range returned ",
         m_pDevice->GetProperty(InputProperty::Range, pf::kWholeDevice, a, b));
    note("Joystick SetProperty Range returned ",
         m_pDevice->SetProperty(InputProperty::Range, pf::kWholeDevice, -127, 127));
    note("Joystick GetProperty Range returned ",
         m_pDevice->GetProperty(InputProperty::Range, pf::kWholeDevice, a, b));
    note("Joystick GetProperty DeadZone returned ",
         m_pDevice->GetProperty(InputProperty::DeadZone, pf::kWholeDevice, a, b));
    // 15 % of the travel from the centre reads as centred, the last 1 % as the end.
    note("Joystick SetProperty DeadZone returned ",
         m_pDevice->SetProperty(InputProperty::DeadZone, pf::kWholeDevice, 1500));
    note("Joystick GetProperty DeadZone returned ",
         m_pDevice->GetProperty(InputProperty::DeadZone, pf::kWholeDevice, a, b));
    // Dead zone and saturation count in ten-thousandths of the travel from the centre. Over 127
    // units, 1500 is about 19 and 9900 about 126.
    note("Joystick SetProperty Saturation returned ",
         m_pDevice->SetProperty(InputProperty::Saturation, pf::kWholeDevice, 9900));
    pf::InputCaps caps;
    const InputResult capsResult = m_pDevice->GetCapabilities(caps);
    note("Joystick GetCapabilties returned ", capsResult);
    m_bForceFeedback = capsResult == InputResult::Ok && caps.forceFeedback;
    // Switches off the device's own centring spring, which would otherwise pull against the
    // effects.
    if (m_bForceFeedback) m_pDevice->SetProperty(InputProperty::AutoCenter, pf::kWholeDevice, 0);
    return true;
}

// Steering comes from the state, buttons and pedals from the events. With no event a held button
// keeps its value, and of several events for one button in a single read the last one counts.
bool CIOJoyStick::ReadLive(int) {
    pf::InputEvent events[kBufferSize];
    int count = kBufferSize;
    pf::JoyState joy;
    if (!ReadDevice(events, count, &joy, sizeof(joy))) return false;
    // Buttons, throttle and brake change only as the device reports a press or a release.
    for (int i = 0; i < count; ++i) {
        const pf::InputEvent& e = events[i];
        const int offset = static_cast<int>(e.offset);
        // A press sets 0x80 here, but 1 on keyboard and mouse, so the low byte should be tested
        // for non-zero and not compared with 1.
        if (offset == m_mapping[MAP_ACTION]) m_state.iButtons = (m_state.iButtons & ~0xFF) | (e.data & 0x80);
        if (offset == m_mapping[MAP_THROTTLE]) m_state.iThrottle = (e.data & 0x80) ? 127 : -127;
        if (offset == m_mapping[MAP_BRAKE]) m_state.iBrake = (e.data & 0x80) ? 127 : -127;
    }
    // The mapping's codes were checked against the state's layout when they were set.
    const int code = m_mapping[MAP_STEERING];
    // The state is copied to bytes so that a mapping code can be used directly as an offset, and
    // an axis is then copied out without alignment or aliasing trouble.
    unsigned char bytes[sizeof(joy)];
    std::memcpy(bytes, &joy, sizeof(joy));
    int input;
    if (code < pf::kJoyFirstButtonOffset) {
        std::int32_t axis;
        std::memcpy(&axis, bytes + code, sizeof(axis));
        input = axis;
    } else {
        input = bytes[code] ? 127 : -127;
    }
    const int steering = ScaleEntry(input, ENTRY_STEERING, MAP_STEERING_INVERT);
    // A stick thrown from one side to the other passes through straight for one update.
    const bool reversed = (steering > 0 && m_state.iSteering < 0) || (steering < 0 && m_state.iSteering > 0);
    // With 100 stored and -80 read, this update gets 0. The next one compares -80 with the stored
    // 0, finds no reversal and lets it through.
    m_state.iSteering = reversed ? 0 : steering;
    return true;
}

// Builds the three effects afresh. Vibration and steady force are optional and are left null on
// failure, which their callers test for; the result depends on the push effect alone.
bool CIOJoyStick::CreateEffects() {
    ReleaseEffects();
    if (!m_pDevice) return false;
    pf::EffectParams vibration;
    vibration.kind = pf::EffectKind::Sine;
    vibration.polar = true;
    vibration.magnitude = 10000;
    // Times are in microseconds: a period of 50000 is 20 swings a second, so the 200000 duration
    // holds four of them.
    vibration.periodUs = 50000;
    vibration.durationUs = 200000;
    if (m_pDevice->CreateEffect(vibration, m_pVibration) != pf::InputResult::Ok) m_pVibration.reset();

    pf::EffectParams steady;
    steady.kind = pf::EffectKind::Constant;
    steady.axisCount = 1;
    steady.magnitude = -5000;
    steady.durationUs = pf::kEffectInfinite;
    // The steady force has no end of its own, so it is kept stopped until SetConstantForce starts
    // it.
    if (m_pDevice->CreateEffect(steady, m_pSteady) == pf::InputResult::Ok)
        m_pSteady->Stop();
    else
        m_pSteady.reset();

    pf::EffectParams push;
    push.kind = pf::EffectKind::Constant;
    push.polar = true;
    push.magnitude = 5000;
    push.durationUs = 100000;
    // The device plays the push itself when the action button goes down. The code is copied at
    // this moment, so a changed mapping reaches the effect when the effects are next created.
    push.triggerButton = m_mapping[MAP_ACTION];
    if (m_pDevice->CreateEffect(push, m_pPush) != pf::InputResult::Ok) m_pPush.reset();
    return m_pPush != nullptr;
}

// The flags limit the update to the duration and a restart, so the other fields of p, still at
// their defaults, do not disturb the effect. A duration of 500000 gives ten swings.
void CIOJoyStick::Vibrate(int durationUs) {
    if (!m_pVibration || durationUs == 0) return;
    pf::EffectParams p;
    p.durationUs = durationUs;
    m_pVibration->SetParameters(p, pf::kEffectDuration | pf::kEffectStart);
}

// Gain scales the effect's own magnitude in ten-thousandths: 5000 halves the 5000 set at creation.
// Values above 10000 are cut to 10000, while 0 stops the force outright.
void CIOJoyStick::SetConstantForce(int gain) {
    if (!m_pSteady) return;
    if (gain == 0) {
        m_pSteady->Stop();
        return;
    }
    pf::EffectParams p;
    p.gain = static_cast<std::uint32_t>(std::clamp(gain, 0, 10000));
    m_pSteady->SetParameters(p, pf::kEffectGain | pf::kEffectStart);
}

void CIOJoyStick::PlayDirectionalForce(int x, int y, int z, int gain) {
    if (!m_pPush) return;
    // Tested before the direction, so a gain of 0 stops the push even when no direction is given.
    if (gain == 0) {
        m_pPush->Stop();
        return;
    }
    if (x == 0 && y == 0) return;
    pf::EffectParams p;
    // The push was created with a polar direction; this update gives a Cartesian one, so the
    // switch has to go with it.
    p.polar = false;
    p.direction[0] = z;
    p.direction[1] = x;
    p.gain = static_cast<std::uint32_t>(std::clamp(gain, 0, 10000));
    m_pPush->SetParameters(p, pf::kEffectDirection | pf::kEffectGain | pf::kEffectStart);
}
