// Input devices: the parts every backend shares (formats, properties, acquisition, buffering, the
// axis arithmetic), the choice of backend and the scan-code tables.
#include "platform/input.h"

#include "platform/display.h"
#include "platform/window.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pf {

InputBackend& SdlInputBackendInstance();  // input_sdl.cpp

namespace {

// Set only through SetInputBackend and held as a bare pointer: whoever installs a backend keeps it
// alive for as long as it is installed.
InputBackend* g_installed = nullptr;
// The backend picked at the first call that finds none installed. It is never reset, so the choice
// between virtual and real devices holds for the rest of the run.
InputBackend* g_chosen = nullptr;

// Raw events a device keeps from its source before they are read; more are dropped oldest first.
constexpr std::size_t kMaxBufferSize = 1024;

}  // namespace

// The switch has no default, so a compiler can warn when a new result lacks its text; a value
// outside the enum falls through to "unknown".
const char* InputResultText(InputResult result) {
    switch (result) {
    case InputResult::Ok: return "ok";
    case InputResult::Failed: return "failed";
    case InputResult::InvalidParam: return "invalid parameter";
    case InputResult::Acquired: return "device is acquired";
    case InputResult::InputLost: return "input lost";
    case InputResult::NotAcquired: return "not acquired";
    case InputResult::OtherHasFocus: return "window has no focus";
    case InputResult::Unplugged: return "device unplugged";
    }
    return "unknown";
}

// Maps a raw position to the range set for the axis. Dead zone and saturation are in
// ten-thousandths of the travel: with 1000 and 9000 they become 3276 and 29490, so raw 16383 gives
// (16383 - 3276) / (29490 - 3276) = 0.5, which in a range of -100 to 100 reads 50.
std::int32_t ScaleAxis(std::int32_t raw, const AxisProperties& p) {
    // Symmetric travel: -32768 reads as far as 32767.
    const std::int64_t r = std::clamp<std::int32_t>(raw, -32767, 32767);
    const std::int64_t mag = r < 0 ? -r : r;
    const std::int64_t dz = std::clamp(p.deadZone, 0, 10000) * std::int64_t{32767} / 10000;
    const std::int64_t sat = std::clamp(p.saturation, 0, 10000) * std::int64_t{32767} / 10000;
    double frac;
    // The dead zone is tested first and includes its edge. A saturation at or below it turns the
    // axis into a switch, centre or full travel, and keeps the division below from meeting a zero
    // or negative span.
    if (mag <= dz)
        frac = 0.0;
    else if (mag >= sat || sat <= dz)
        frac = 1.0;
    else
        frac = static_cast<double>(mag - dz) / static_cast<double>(sat - dz);
    // Added as doubles, since the sum of two large limits could overflow 32 bits. An odd range has
    // a half centre: 0 to 65535 gives 32767.5, which lround turns into 32768 at rest.
    const double centre = (static_cast<double>(p.min) + static_cast<double>(p.max)) / 2.0;
    // Each side is stretched from the centre to its own limit, so full travel lands exactly on min
    // or max.
    const double end = r < 0 ? p.min : p.max;
    return static_cast<std::int32_t>(std::lround(centre + (end - centre) * frac));
}

InputBackend& GetInputBackend() {
    // An installed backend wins at every call, even after one was chosen; installing null brings
    // back the chosen one, or makes the choice if there was none yet.
    if (g_installed) return *g_installed;
    if (!g_chosen) {
        // A script stands in for the person at the devices, and without a display there is
        // nobody: both read the virtual devices.
        if (HasEventScript() || !GetDisplay().ShowsWindows()) {
            static VirtualInputBackend scripted(ScriptedInputHardware());
            g_chosen = &scripted;
        } else {
            g_chosen = &SdlInputBackendInstance();
        }
    }
    return *g_chosen;
}

void SetInputBackend(InputBackend* backend) { g_installed = backend; }

// ---------------------------------------------------------------------------------------------

InputDevice::InputDevice(std::unique_ptr<InputSource> source, std::uint32_t type, InputBackend& backend)
    : m_source(std::move(source)), m_type(type), m_backend(backend) {}

InputDevice::~InputDevice() = default;

// The format must match the kind of device and can't change while the device is acquired. Acquire
// refuses a device whose format was never set.
InputResult InputDevice::SetDataFormat(InputFormat format) {
    if (m_acquired) return InputResult::Acquired;
    const std::uint32_t kind = DeviceKindOf(m_type);
    const bool fits = (format == InputFormat::Keyboard && kind == kDevTypeKeyboard) ||
                      (format == InputFormat::Mouse && kind == kDevTypeMouse) ||
                      (format == InputFormat::Joystick && kind == kDevTypeJoystick);
    if (!fits) return InputResult::InvalidParam;
    m_format = format;
    return InputResult::Ok;
}

InputResult InputDevice::SetCooperativeLevel(Window* window, unsigned flags) {
    // Exactly one flag of each pair is needed: exclusive with foreground passes, while exclusive
    // alone, or foreground together with background, is an invalid parameter.
    const bool oneShare = ((flags & kCoopExclusive) != 0) != ((flags & kCoopNonExclusive) != 0);
    const bool oneGround = ((flags & kCoopForeground) != 0) != ((flags & kCoopBackground) != 0);
    if (!window || !oneShare || !oneGround) return InputResult::InvalidParam;
    if (m_acquired) return InputResult::Acquired;
    m_window = window;
    m_coop = flags;
    return InputResult::Ok;
}

// Turns the byte offset of an axis into its index, four bytes to an axis: 8 gives 2, while 6, a
// negative offset or one past the last axis gives -1.
int InputDevice::AxisIndex(int object) {
    if (object < 0 || object % 4 != 0 || object / 4 >= kJoyAxisCount) return -1;
    return object / 4;
}

InputResult InputDevice::SetProperty(InputProperty property, int object, std::int32_t a, std::int32_t b) {
    const bool joystick = DeviceKindOf(m_type) == kDevTypeJoystick;
    switch (property) {
    // A size of 0 turns buffering off, as PushEvent then drops what it is given. The size is fixed
    // while the device is acquired, unlike the axis properties below.
    case InputProperty::BufferSize:
        if (object != kWholeDevice || a < 0 || static_cast<std::size_t>(a) > kMaxBufferSize)
            return InputResult::InvalidParam;
        if (m_acquired) return InputResult::Acquired;
        m_bufferSize = a;
        return InputResult::Ok;
    case InputProperty::Range:
    case InputProperty::DeadZone:
    case InputProperty::Saturation: {
        if (!joystick) return InputResult::Failed;
        // A range needs min strictly below max; the other two take one value from 0 to 10000 and
        // ignore b.
        if (property == InputProperty::Range ? a >= b : (a < 0 || a > 10000))
            return InputResult::InvalidParam;
        const int axis = AxisIndex(object);
        if (object != kWholeDevice && axis < 0) return InputResult::InvalidParam;
        // The whole device means every axis gets the value. Events already buffered were scaled
        // when they were collected and keep their old values.
        for (int i = 0; i < kJoyAxisCount; ++i) {
            if (object != kWholeDevice && i != axis) continue;
            AxisProperties& ax = m_axes[i];
            if (property == InputProperty::Range) {
                ax.min = a;
                ax.max = b;
            } else if (property == InputProperty::DeadZone) {
                ax.deadZone = a;
            } else {
                ax.saturation = a;
            }
        }
        return InputResult::Ok;
    }
    case InputProperty::AutoCenter:
        if (!joystick || object != kWholeDevice) return InputResult::InvalidParam;
        // The source is asked first, so m_autoCenter, which GetProperty reports, changes only when
        // the device took the setting.
        if (!m_source->SetAutoCenter(a != 0)) return InputResult::Failed;
        m_autoCenter = a != 0;
        return InputResult::Ok;
    }
    return InputResult::InvalidParam;
}

InputResult InputDevice::GetProperty(InputProperty property, int object, std::int32_t& a,
                                     std::int32_t& b) const {
    const bool joystick = DeviceKindOf(m_type) == kDevTypeJoystick;
    b = 0;
    if (property == InputProperty::BufferSize) {
        a = m_bufferSize;
        return InputResult::Ok;
    }
    if (!joystick) return InputResult::Failed;
    if (property == InputProperty::AutoCenter) {
        a = m_autoCenter ? 1 : 0;
        return InputResult::Ok;
    }
    // For the whole device axis 0 answers for all of them, which is not the full picture once
    // single axes have been set differently.
    const int axis = object == kWholeDevice ? 0 : AxisIndex(object);
    if (axis < 0) return InputResult::InvalidParam;
    const AxisProperties& ax = m_axes[axis];
    switch (property) {
    case InputProperty::Range:
        a = ax.min;
        b = ax.max;
        break;
    case InputProperty::DeadZone: a = ax.deadZone; break;
    default: a = ax.saturation; break;
    }
    return InputResult::Ok;
}

InputResult InputDevice::GetCapabilities(InputCaps& caps) {
    caps = m_source->Caps();
    return InputResult::Ok;
}

// Needs a data format and a cooperative level set before. The focus test precedes the test for an
// acquired device, so a foreground device reports OtherHasFocus whenever its window lacks focus; a
// second call on a device already held returns Ok and leaves its buffered events alone.
InputResult InputDevice::Acquire() {
    if (!m_source->Attached()) return InputResult::Unplugged;
    if (m_format == InputFormat::None || !m_window) return InputResult::InvalidParam;
    if ((m_coop & kCoopForeground) && !m_backend.HasFocus(m_window)) return InputResult::OtherHasFocus;
    if (m_acquired) return InputResult::Ok;
    // What happened while the device was not ours is not the game's input.
    m_acquired = true;
    m_buffer.clear();
    m_raw.clear();
    // The source's waiting events are taken only to be thrown away; otherwise the first
    // CollectEvents would deliver them as new. The mouse read below is dropped for the same
    // reason.
    m_source->TakeEvents(m_raw);
    m_raw.clear();
    MouseState motion;
    if (m_format == InputFormat::Mouse) m_source->ReadMouse(motion);
    return InputResult::Ok;
}

InputResult InputDevice::Unacquire() {
    // The buffer may keep events here, but they can't be read: GetDeviceData refuses a device that
    // is not acquired, and the next Acquire clears them.
    m_acquired = false;
    return InputResult::Ok;
}

// The gate for Poll, GetDeviceData and GetDeviceState, and the place where a device is lost.
// InputLost is returned once, by the call that notices the lost focus; later calls get NotAcquired
// until Acquire succeeds again. Focus coming back does not reacquire the device by itself.
InputResult InputDevice::CheckReadable() {
    if (!m_source->Attached()) {
        m_acquired = false;
        return InputResult::Unplugged;
    }
    if (m_acquired && (m_coop & kCoopForeground) && !m_backend.HasFocus(m_window)) {
        m_acquired = false;
        m_buffer.clear();
        return InputResult::InputLost;
    }
    return m_acquired ? InputResult::Ok : InputResult::NotAcquired;
}

// Only a directly preceding event of the same axis is replaced: X=10, X=20 leaves X=20, but X=10,
// Y=5, X=20 stays three events, so the order between axes is kept. The merge comes before the test
// for a full buffer and so costs no older event.
void InputDevice::PushEvent(const InputEvent& event) {
    if (m_bufferSize <= 0) return;
    // A stick in motion reports many positions: the newest replaces the one before it, so that
    // button changes keep their room.
    if (event.offset < static_cast<std::uint32_t>(kJoyPovOffset) && !m_buffer.empty() &&
        m_buffer.back().offset == event.offset) {
        m_buffer.back().data = event.data;
        return;
    }
    if (m_buffer.size() >= static_cast<std::size_t>(m_bufferSize)) m_buffer.erase(m_buffer.begin());
    m_buffer.push_back(event);
}

// Moves the source's waiting events into the buffer, already scaled and in the form GetDeviceState
// uses. Keyboards and mice return at once, so their buffer stays empty and GetDeviceData gives
// them a count of 0.
void InputDevice::CollectEvents() {
    if (DeviceKindOf(m_type) != kDevTypeJoystick) return;
    m_raw.clear();
    m_source->TakeEvents(m_raw);
    for (const RawJoyEvent& e : m_raw) {
        if (e.axis) {
            // The index comes from the source and is checked before it picks an entry of m_axes;
            // an event for an axis or button beyond the state's layout is dropped.
            if (e.index >= 0 && e.index < kJoyAxisCount)
                PushEvent({static_cast<std::uint32_t>(e.index * 4), ScaleAxis(e.value, m_axes[e.index])});
        } else if (e.index >= 0 && e.index < kJoyButtonCount) {
            PushEvent({static_cast<std::uint32_t>(kJoyFirstButtonOffset + e.index), e.value ? 0x80 : 0});
        }
    }
    m_raw.clear();
}

InputResult InputDevice::Poll() {
    InputResult r = CheckReadable();
    if (r == InputResult::Ok) CollectEvents();
    return r;
}

// count is the room in out on entry and the number of events copied on return, 0 on failure. The
// oldest go first and the rest wait: with five buffered and room for three, the next call finds
// two. No Poll is needed before it, as it collects for itself.
InputResult InputDevice::GetDeviceData(InputEvent* out, int& count) {
    InputResult r = CheckReadable();
    if (r != InputResult::Ok || count < 0 || (count > 0 && !out)) {
        count = 0;
        return r != InputResult::Ok ? r : InputResult::InvalidParam;
    }
    CollectEvents();
    const int n = std::min<int>(count, static_cast<int>(m_buffer.size()));
    std::copy(m_buffer.begin(), m_buffer.begin() + n, out);
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + n);
    count = n;
    return InputResult::Ok;
}

// size must be exactly that of the state for the format set. Each state is built in a local and
// copied out at the end, so a refused call leaves out untouched.
InputResult InputDevice::GetDeviceState(void* out, std::size_t size) {
    InputResult r = CheckReadable();
    if (r != InputResult::Ok) return r;
    if (!out) return InputResult::InvalidParam;
    switch (m_format) {
    case InputFormat::Keyboard: {
        if (size != kKeyboardStateSize) return InputResult::InvalidParam;
        std::uint8_t keys[kKeyboardStateSize] = {};
        m_source->ReadKeyboard(keys);
        std::memcpy(out, keys, sizeof(keys));
        return InputResult::Ok;
    }
    case InputFormat::Mouse: {
        if (size != sizeof(MouseState)) return InputResult::InvalidParam;
        MouseState m;
        m_source->ReadMouse(m);
        std::memcpy(out, &m, sizeof(m));
        return InputResult::Ok;
    }
    case InputFormat::Joystick: {
        if (size != sizeof(JoyState)) return InputResult::InvalidParam;
        std::int32_t axes[kJoyAxisCount] = {};
        std::uint8_t buttons[kJoyButtonCount] = {};
        JoyState s;
        m_source->ReadJoystick(axes, buttons, s.pov);
        // The order here is the axis index shared by m_axes, the raw events and the event offsets
        // (index times 4). Changing it would apply one axis's range and dead zone to another.
        std::int32_t* fields[kJoyAxisCount] = {&s.x,  &s.y,  &s.z,          &s.rx,
                                               &s.ry, &s.rz, &s.sliders[0], &s.sliders[1]};
        for (int i = 0; i < kJoyAxisCount; ++i) *fields[i] = ScaleAxis(axes[i], m_axes[i]);
        for (int i = 0; i < kJoyButtonCount; ++i) s.buttons[i] = buttons[i] ? 0x80 : 0;
        std::memcpy(out, &s, sizeof(s));
        return InputResult::Ok;
    }
    case InputFormat::None: break;
    }
    return InputResult::InvalidParam;
}

InputResult InputDevice::CreateEffect(const EffectParams& params, std::unique_ptr<InputEffect>& out) {
    // Cleared first, so the caller holds no effect after any failure. An effect needs a joystick
    // with force feedback that is attached, but not one that is acquired.
    out.reset();
    if (DeviceKindOf(m_type) != kDevTypeJoystick || !m_source->Caps().forceFeedback)
        return InputResult::Failed;
    if (!m_source->Attached()) return InputResult::Unplugged;
    out = m_source->CreateEffect(params);
    return out ? InputResult::Ok : InputResult::Failed;
}

// ---------------------------------------------------------------------------------------------

std::unique_ptr<InputSystem> InputSystem::Create(std::string& error) {
    InputBackend& backend = GetInputBackend();
    // An InputSystem exists only after a successful Open, so the Close in its destructor always
    // has an Open to match.
    if (!backend.Open(error)) return nullptr;
    return std::unique_ptr<InputSystem>(new InputSystem(backend));
}

InputSystem::~InputSystem() { m_backend.Close(); }

std::vector<AttachedDevice> InputSystem::EnumDevices() { return m_backend.ListDevices(); }

std::unique_ptr<InputDevice> InputSystem::CreateDevice(const InputGuid& guid) {
    // The devices are listed afresh, so a guid kept from an earlier EnumDevices gives null once
    // its device is no longer listed. The list also supplies the type, which decides the formats
    // and properties the device accepts.
    for (const AttachedDevice& d : m_backend.ListDevices()) {
        if (d.guid != guid) continue;
        std::unique_ptr<InputSource> source = m_backend.OpenSource(guid);
        if (!source) return nullptr;
        return std::make_unique<InputDevice>(std::move(source), d.type, m_backend);
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------

int ScanCodeFromVirtualKey(int vk) {
    static const std::uint8_t kLetters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                              49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    if (vk >= 'A' && vk <= 'Z') return kLetters[vk - 'A'];
    // The digit row runs from 1 to 9 and then 0, so '1' gives 2, '9' gives 10 and '0' needs its
    // own case, 11.
    if (vk >= '1' && vk <= '9') return 2 + (vk - '1');
    if (vk == '0') return 11;
    if (vk >= 112 && vk <= 121)  // F1..F10
        return 59 + (vk - 112);
    // F11 and F12 don't continue the run that ends with F10 at 68, so they are given one by one.
    if (vk == 122 || vk == 123) return vk == 122 ? 87 : 88;
    // Indexed by digit, but the codes follow the keypad's rows from the top, which is why 7 has
    // the lowest (71) and 0 the highest (82).
    static const std::uint8_t kNumpad[10] = {82, 79, 80, 81, 75, 76, 77, 71, 72, 73};
    if (vk >= 96 && vk <= 105) return kNumpad[vk - 96];
    switch (vk) {
    case 8: return 14;
    case 9: return 15;
    case 13: return dik::Return;
    // Scripts have one Shift: the right one, the second button of the first key set.
    case 16: return dik::RShift;
    case 17: return dik::LControl;
    case 18: return 56;
    case 19: return 197;
    case 20: return 58;
    case 27: return dik::Escape;
    case 32: return dik::Space;
    // The separate navigation keys carry the code of the keypad key with the same function plus
    // 128: Page Up is 201, that is 73 (keypad 9) + 128.
    case 33: return 201;
    case 34: return 209;
    case 35: return 207;
    case 36: return 199;
    case 37: return dik::Left;
    case 38: return dik::Up;
    case 39: return dik::Right;
    case 40: return dik::Down;
    case 45: return 210;
    case 46: return 211;
    case 106: return 55;
    case 107: return dik::Add;
    case 109: return dik::Subtract;
    case 110: return 83;
    case 111: return 181;
    case 186: return 39;
    case 187: return 13;
    case 188: return 51;
    case 189: return 12;
    case 190: return 52;
    case 191: return 53;
    case 192: return 41;
    case 219: return 26;
    case 220: return 43;
    case 221: return 27;
    case 222: return 40;
    default: return 0;
    }
}

}  // namespace pf
