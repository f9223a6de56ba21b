// Input devices: the keyboard, the mouse and the joysticks, in the shape the game's input code was
// written for. An input system lists the attached devices (always the mouse first, the keyboard
// second, then every joystick), opens one by its instance id, and each device is given a data
// format, a cooperative level and properties, is acquired, and is read as an immediate state
// and as buffered events.
//
// The arithmetic of the properties is ours, so that every backend answers alike:
// - an axis reads its raw position (-32768..32767) through its dead zone and saturation, both in
//   1/10000 of the travel from the centre: within the dead zone it reads the centre of its range,
//   beyond the saturation the end, and linearly in between (rounded to the nearest integer);
// - the default range is 0..65535, the default dead zone 0 and saturation 10000;
// - the buffer (default 0 events) keeps the newest events: when it is full the oldest goes, and
//   a new movement of the axis that made the newest event replaces that event, so a moving stick
//   cannot push a button press out;
// - a foreground device is acquired only while its window has the input focus. When the focus
//   goes, the next read answers InputLost and later ones NotAcquired until it is acquired again;
//   events that happen meanwhile are not kept.
// - a device that was unplugged answers Unplugged to every read and to Acquire.
//
// The backend (the real devices through SDL, or the virtual devices that scripts and tests drive)
// is chosen once, when the first input system is made, and may be replaced by tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pf {

class Window;

// Identifies one attached device for as long as it stays attached: a joystick plugged in again
// gets a new one.
using InputGuid = std::array<std::uint8_t, 16>;

// Device type: the kind in the low byte, the joystick's sub-type in the second.
enum : std::uint32_t { kDevTypeMouse = 2, kDevTypeKeyboard = 3, kDevTypeJoystick = 4 };
enum : std::uint32_t { kJoystickStick = 1, kJoystickGamepad = 4, kJoystickWheel = 6 };
inline std::uint32_t DeviceKindOf(std::uint32_t type) { return type & 0xFF; }
inline std::uint32_t DeviceSubTypeOf(std::uint32_t type) { return (type >> 8) & 0xFF; }

enum class InputResult {
    Ok,
    Failed,
    InvalidParam,
    Acquired,
    InputLost,
    NotAcquired,
    OtherHasFocus,
    Unplugged
};
const char* InputResultText(InputResult result);

enum class InputFormat { None, Keyboard, Mouse, Joystick };

enum : unsigned {
    kCoopExclusive = 1,
    kCoopNonExclusive = 2,
    kCoopForeground = 4,
    kCoopBackground = 8,
};

// Immediate states. A key or button is down when bit 7 of its byte is set.
constexpr std::size_t kKeyboardStateSize = 256;
struct MouseState {
    std::int32_t x = 0, y = 0, z = 0;  // movement since the last read
    std::uint8_t buttons[4] = {};      // 0 left, 1 right, 2 middle
};
static_assert(sizeof(MouseState) == 16);
struct JoyState {
    std::int32_t x = 0, y = 0, z = 0, rx = 0, ry = 0, rz = 0;                 // axes at offsets 0 to 20
    std::int32_t sliders[2] = {};                                             // offsets 24 and 28
    std::uint32_t pov[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};  // 32 to 44
    std::uint8_t buttons[32] = {};                                            // 48 to 79
};
static_assert(sizeof(JoyState) == 80);
constexpr int kJoyAxisCount = 8;  // x, y, z, rx, ry, rz and the two sliders
constexpr int kJoyButtonCount = 32;
constexpr int kJoyFirstButtonOffset = 48;  // offset of button 0 in JoyState
constexpr int kJoyPovOffset = 32;

// One buffered event: the state offset that changed and its new value (0x80 or 0 for a button,
// the axis value through its range for an axis).
struct InputEvent {
    std::uint32_t offset = 0;
    std::int32_t data = 0;
};

enum class InputProperty { BufferSize, Range, DeadZone, Saturation, AutoCenter };
constexpr int kWholeDevice = -1;  // a property of every axis rather than of one axis offset

struct AxisProperties {
    std::int32_t min = 0;
    std::int32_t max = 65535;
    std::int32_t deadZone = 0;        // 0..10000
    std::int32_t saturation = 10000;  // 0..10000
};
// The reading of a raw axis position (-32768..32767) under the properties.
std::int32_t ScaleAxis(std::int32_t raw, const AxisProperties& properties);

struct InputCaps {
    bool forceFeedback = false;
    int axes = 0;
    int buttons = 0;
};

// Force-feedback effects. Magnitudes run from -10000 to 10000 and gains from 0 to 10000;
// durations and periods are microseconds.
enum class EffectKind { Sine, Constant };
constexpr std::int64_t kEffectInfinite = -1;
enum : unsigned { kEffectDuration = 1, kEffectGain = 2, kEffectDirection = 4, kEffectStart = 8 };
struct EffectParams {
    EffectKind kind = EffectKind::Constant;
    bool polar = false;  // direction in 1/100 degree (polar) or as an x, y vector
    int axisCount = 2;   // 1: the X axis only
    std::int32_t direction[2] = {0, 0};
    std::int32_t magnitude = 0;
    std::uint32_t periodUs = 0;
    std::int64_t durationUs = kEffectInfinite;
    std::uint32_t gain = 10000;
    int triggerButton = -1;  // the JoyState offset of the button that fires it; -1 none
};

class InputEffect {
public:
    virtual ~InputEffect() = default;
    // Takes the members named by flags (kEffectDuration, kEffectGain, kEffectDirection) and
    // starts the effect when kEffectStart is among them.
    virtual InputResult SetParameters(const EffectParams& params, unsigned flags) = 0;
    virtual InputResult Start() = 0;
    virtual InputResult Stop() = 0;
};

// One raw joystick change as a backend reports it: an axis (index 0..7, raw value) or a
// button (index 0..31, down or up).
struct RawJoyEvent {
    bool axis = false;
    int index = 0;
    std::int32_t value = 0;
};

// What a backend knows of one attached device: raw readings, with nothing of formats,
// properties or acquisition.
class InputSource {
public:
    virtual ~InputSource() = default;
    virtual bool Attached() = 0;
    virtual void ReadKeyboard(std::uint8_t keys[kKeyboardStateSize]) { (void)keys; }
    // Movement since this source's last read.
    virtual void ReadMouse(MouseState& out) { out = MouseState{}; }
    // Raw axes (-32768..32767), buttons (non-zero down) and point-of-view hats.
    virtual void ReadJoystick(std::int32_t axes[kJoyAxisCount], std::uint8_t buttons[kJoyButtonCount],
                              std::uint32_t pov[4]) {
        (void)axes, (void)buttons, (void)pov;
    }
    // Joystick changes since the last call, oldest first.
    virtual void TakeEvents(std::vector<RawJoyEvent>& out) { (void)out; }
    virtual InputCaps Caps() { return {}; }
    virtual bool SetAutoCenter(bool on) {
        (void)on;
        return false;
    }
    virtual std::unique_ptr<InputEffect> CreateEffect(const EffectParams& params) {
        (void)params;
        return nullptr;
    }
};

struct AttachedDevice {
    InputGuid guid{};
    std::uint32_t type = 0;
    std::string name;
};

class InputBackend {
public:
    virtual ~InputBackend() = default;
    // Called as the first input system is made and after the last one is gone.
    virtual bool Open(std::string& error) {
        (void)error;
        return true;
    }
    virtual void Close() {}
    // The mouse, the keyboard, then every joystick attached now.
    virtual std::vector<AttachedDevice> ListDevices() = 0;
    // Null when no such device is attached.
    virtual std::unique_ptr<InputSource> OpenSource(const InputGuid& guid) = 0;
    virtual bool HasFocus(Window* window) = 0;
};

// The installed backend. Until SetInputBackend, the first use picks one for the run: the virtual
// devices when an event script drives the run or there is no display, else SDL's real devices.
// SetInputBackend(nullptr) goes back to that choice; the caller keeps ownership.
InputBackend& GetInputBackend();
void SetInputBackend(InputBackend* backend);

class InputDevice {
public:
    InputDevice(std::unique_ptr<InputSource> source, std::uint32_t type, InputBackend& backend);
    ~InputDevice();
    InputDevice(const InputDevice&) = delete;
    InputDevice& operator=(const InputDevice&) = delete;

    std::uint32_t GetDeviceType() const { return m_type; }
    InputResult SetDataFormat(InputFormat format);
    InputResult SetCooperativeLevel(Window* window, unsigned flags);
    // object: kWholeDevice or an axis offset (0, 4, ... 28). Range takes (a, b) = (min, max);
    // the others take a. Range, dead zone, saturation and auto-centre belong to joysticks only.
    InputResult SetProperty(InputProperty property, int object, std::int32_t a, std::int32_t b = 0);
    InputResult GetProperty(InputProperty property, int object, std::int32_t& a, std::int32_t& b) const;
    InputResult GetCapabilities(InputCaps& caps);
    InputResult Acquire();
    InputResult Unacquire();
    bool IsAcquired() const { return m_acquired; }
    InputResult Poll();
    // count: room in out on entry, events taken on return.
    InputResult GetDeviceData(InputEvent* out, int& count);
    // size must be that of the format's state: 256 bytes, MouseState or JoyState.
    InputResult GetDeviceState(void* out, std::size_t size);
    InputResult CreateEffect(const EffectParams& params, std::unique_ptr<InputEffect>& out);

private:
    InputResult CheckReadable();
    void CollectEvents();
    void PushEvent(const InputEvent& event);
    static int AxisIndex(int object);

    std::unique_ptr<InputSource> m_source;
    std::uint32_t m_type;
    InputBackend& m_backend;
    InputFormat m_format = InputFormat::None;
    Window* m_window = nullptr;
    unsigned m_coop = 0;
    bool m_acquired = false;
    int m_bufferSize = 0;
    bool m_autoCenter = true;
    AxisProperties m_axes[kJoyAxisCount];
    std::vector<InputEvent> m_buffer;
    std::vector<RawJoyEvent> m_raw;
};

// The stand-in of the system's input object: made once per start of the game's input manager.
class InputSystem {
public:
    // Null, with the reason in error, when the backend cannot start.
    static std::unique_ptr<InputSystem> Create(std::string& error);
    ~InputSystem();
    InputSystem(const InputSystem&) = delete;
    InputSystem& operator=(const InputSystem&) = delete;

    std::vector<AttachedDevice> EnumDevices();
    // Null when the device is not attached (any more).
    std::unique_ptr<InputDevice> CreateDevice(const InputGuid& guid);

private:
    explicit InputSystem(InputBackend& backend) : m_backend(backend) {}
    InputBackend& m_backend;
};

// Keyboard scan codes of the keys the game reads (the PC keyboard's own numbering; keys of the
// extended set carry 0x80).
namespace dik {
enum : int {
    Escape = 1,
    Q = 16,
    W = 17,
    Return = 28,
    LControl = 29,
    A = 30,
    S = 31,
    D = 32,
    F = 33,
    LShift = 42,
    RShift = 54,
    Space = 57,
    Numpad7 = 71,
    Numpad8 = 72,
    Numpad9 = 73,
    Subtract = 74,
    Numpad4 = 75,
    Numpad5 = 76,
    Numpad6 = 77,
    Add = 78,
    Numpad1 = 79,
    Numpad2 = 80,
    Numpad3 = 81,
    Numpad0 = 82,
    NumpadEnter = 156,
    Up = 200,
    Left = 203,
    Right = 205,
    Down = 208,
};
}
// The scan code of a virtual-key code as event scripts name keys; 0 when it has none.
int ScanCodeFromVirtualKey(int vk);
// The scan code of an SDL scancode; 0 when it has none.
int ScanCodeFromSDL(int sdlScancode);

// Virtual devices, for runs without a person: the keyboard, the mouse and up to 16 joysticks that
// scripts and tests press, move, plug in and pull out; and the window focus.
class VirtualInputHardware {
public:
    static constexpr int kMaxJoysticks = 16;
    enum class JoyKind { Pad, Wheel };

    void Reset();

    void SetFocus(bool focused) { m_focus = focused; }
    bool HasFocus() const { return m_focus; }

    void SetKey(int scanCode, bool down);
    bool KeyDown(int scanCode) const;
    // The pointer moved to (x, y): its first position is no movement.
    void MoveMouseTo(int x, int y);
    void MoveMouse(int dx, int dy, int dz = 0);
    void SetMouseButton(int button, bool down);

    // False when joystick n (0..15) is already attached, respectively not attached, or the axis
    // (0..7) or button (0..31) is outside its table.
    bool AddJoystick(int n, JoyKind kind);
    bool RemoveJoystick(int n);
    bool SetAxis(int n, int axis, std::int32_t value);
    bool SetButton(int n, int button, bool down);
    bool IsAttached(int n) const;

    // What the force feedback of a wheel was asked to do (wheels have it; pads do not).
    struct EffectRecord {
        EffectParams params;
        bool playing = false;
        bool alive = true;
        int starts = 0;
    };
    const std::vector<EffectRecord>& Effects(int n) const;
    bool AutoCenter(int n) const;

    // Backend side.
    struct Joystick {
        bool attached = false;
        JoyKind kind = JoyKind::Pad;
        std::uint32_t generation = 0;
        std::int32_t axes[kJoyAxisCount] = {};
        std::uint8_t buttons[kJoyButtonCount] = {};
        std::vector<RawJoyEvent> log;  // changes; log[i] has sequence logStart + i
        std::uint64_t logStart = 0;
        bool autoCenter = true;
        std::vector<EffectRecord> effects;
    };
    Joystick* GetJoystick(int n);
    const std::uint8_t* Keys() const { return m_keys; }
    std::int64_t MouseTotal(int axis) const { return m_mouse[axis]; }
    std::uint8_t MouseButton(int b) const { return m_buttons[b]; }

private:
    void Log(Joystick& j, const RawJoyEvent& e);

    bool m_focus = true;
    std::uint8_t m_keys[kKeyboardStateSize] = {};
    std::int64_t m_mouse[3] = {};
    std::uint8_t m_buttons[4] = {};
    bool m_havePointer = false;
    int m_pointerX = 0, m_pointerY = 0;
    Joystick m_joys[kMaxJoysticks];
    std::uint32_t m_nextGeneration = 1;
};

// The virtual devices that event scripts drive (and the default backend reads when it is the
// virtual one). ClearEventScript resets them.
VirtualInputHardware& ScriptedInputHardware();

class VirtualInputBackend : public InputBackend {
public:
    explicit VirtualInputBackend(VirtualInputHardware& hardware) : m_hw(hardware) {}
    std::vector<AttachedDevice> ListDevices() override;
    std::unique_ptr<InputSource> OpenSource(const InputGuid& guid) override;
    bool HasFocus(Window* window) override;

private:
    VirtualInputHardware& m_hw;
};

}  // namespace pf
