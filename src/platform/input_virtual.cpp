// The virtual input devices that event scripts and tests drive, and the backend that reads them.
#include "platform/input.h"

#include <algorithm>

namespace pf {

namespace {

// Changes a joystick remembers for its readers; a reader that falls further behind loses the
// oldest.
constexpr std::size_t kJoyLogSize = 256;

// Byte 0 holds the device tag, byte 1 the slot, bytes 2 to 5 the generation with its low byte
// first, and byte 15 the mark that OpenSource looks for. Generation 258 (0x102) is stored as 2, 1,
// 0, 0.
InputGuid MakeGuid(std::uint8_t tag, int n, std::uint32_t generation) {
    InputGuid g{};
    g[0] = tag;
    g[1] = static_cast<std::uint8_t>(n);
    for (int i = 0; i < 4; ++i) g[2 + i] = static_cast<std::uint8_t>(generation >> (8 * i));
    g[15] = 'v';
    return g;
}

// The inverse of MakeGuid's packing: bytes 2, 1, 0, 0 give 2 + 256 = 258. Each byte is widened
// before the shift so that a high top byte is not shifted as a signed int.
std::uint32_t GuidGeneration(const InputGuid& g) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(g[2 + i]) << (8 * i);
    return v;
}

class KeyboardSource : public InputSource {
public:
    explicit KeyboardSource(VirtualInputHardware& hw) : m_hw(hw) {}
    bool Attached() override { return true; }
    void ReadKeyboard(std::uint8_t keys[kKeyboardStateSize]) override {
        std::copy(m_hw.Keys(), m_hw.Keys() + kKeyboardStateSize, keys);
    }

private:
    VirtualInputHardware& m_hw;
};

class MouseSource : public InputSource {
public:
    explicit MouseSource(VirtualInputHardware& hw) : m_hw(hw) {
        // Starting from the present totals keeps movement made before the device was opened out of
        // the first read.
        for (int i = 0; i < 3; ++i) m_seen[i] = hw.MouseTotal(i);
    }
    bool Attached() override { return true; }
    void ReadMouse(MouseState& out) override {
        std::int32_t* axes[3] = {&out.x, &out.y, &out.z};
        for (int i = 0; i < 3; ++i) {
            // The hardware only adds up movement, and each source subtracts what it has already
            // reported, so several readers each get the full motion. With 100 seen and a total of
            // 130, this read gives 30 and the next gives 0 if nothing moved.
            const std::int64_t total = m_hw.MouseTotal(i);
            *axes[i] =
                static_cast<std::int32_t>(std::clamp<std::int64_t>(total - m_seen[i], INT32_MIN, INT32_MAX));
            m_seen[i] = total;
        }
        for (int b = 0; b < 4; ++b) out.buttons[b] = m_hw.MouseButton(b);
    }

private:
    VirtualInputHardware& m_hw;
    std::int64_t m_seen[3];
};

// A handle on one effect record of a joystick. It keeps the slot, generation and index rather than
// a pointer, because CreateEffect appends to the vector and may move its records.
class VirtualEffect : public InputEffect {
public:
    VirtualEffect(VirtualInputHardware& hw, int n, std::uint32_t generation, std::size_t index)
        : m_hw(hw), m_n(n), m_generation(generation), m_index(index) {}
    ~VirtualEffect() override {
        if (auto* r = Record()) {
            // The record is marked dead but not erased: erasing it would shift the indexes held by
            // later effects.
            r->alive = false;
            r->playing = false;
        }
    }
    InputResult SetParameters(const EffectParams& params, unsigned flags) override {
        auto* r = Record();
        if (!r) return InputResult::Unplugged;
        // Only the parameters named in flags are copied; the others keep their earlier values.
        if (flags & kEffectDuration) r->params.durationUs = params.durationUs;
        if (flags & kEffectGain) r->params.gain = params.gain;
        if (flags & kEffectDirection) {
            r->params.polar = params.polar;
            r->params.direction[0] = params.direction[0];
            r->params.direction[1] = params.direction[1];
        }
        // Starting comes last, so the effect is already playing with its new parameters.
        return (flags & kEffectStart) ? Start() : InputResult::Ok;
    }
    InputResult Start() override {
        auto* r = Record();
        if (!r) return InputResult::Unplugged;
        r->playing = true;
        // Counts restarts too, which the playing flag alone cannot show.
        ++r->starts;
        return InputResult::Ok;
    }
    InputResult Stop() override {
        auto* r = Record();
        if (!r) return InputResult::Unplugged;
        r->playing = false;
        return InputResult::Ok;
    }

private:
    // Looked up afresh on each call. Once the joystick is unplugged, or another is plugged into
    // the same slot with a new generation, this gives null, so an old effect cannot alter the new
    // joystick's records.
    VirtualInputHardware::EffectRecord* Record() {
        auto* j = m_hw.GetJoystick(m_n);
        if (!j || !j->attached || j->generation != m_generation || m_index >= j->effects.size())
            return nullptr;
        return &j->effects[m_index];
    }
    VirtualInputHardware& m_hw;
    int m_n;
    std::uint32_t m_generation;
    std::size_t m_index;
};

class JoystickSource : public InputSource {
public:
    JoystickSource(VirtualInputHardware& hw, int n, std::uint32_t generation)
        : m_hw(hw), m_n(n), m_generation(generation) {
        // m_next is the sequence number of the next event to deliver. Starting past the end of the
        // log means that changes made before opening are not reported.
        if (auto* j = Joy()) m_next = j->logStart + j->log.size();
    }
    bool Attached() override { return Joy() != nullptr; }
    void ReadJoystick(std::int32_t axes[kJoyAxisCount], std::uint8_t buttons[kJoyButtonCount],
                      std::uint32_t pov[4]) override {
        (void)pov;  // virtual joysticks have no hat: every point of view stays centred
        // With the joystick gone, the caller's arrays are left as they were.
        if (auto* j = Joy()) {
            std::copy(j->axes, j->axes + kJoyAxisCount, axes);
            std::copy(j->buttons, j->buttons + kJoyButtonCount, buttons);
        }
    }
    void TakeEvents(std::vector<RawJoyEvent>& out) override {
        auto* j = Joy();
        if (!j) return;
        // Skips events already dropped from the log. With m_next at 10 and logStart at 14, events
        // 10 to 13 are lost and reading resumes at log[0], which is number 14.
        m_next = std::max(m_next, j->logStart);
        for (std::uint64_t s = m_next; s < j->logStart + j->log.size(); ++s)
            out.push_back(j->log[static_cast<std::size_t>(s - j->logStart)]);
        m_next = j->logStart + j->log.size();
    }
    InputCaps Caps() override {
        auto* j = Joy();
        InputCaps c;
        c.axes = kJoyAxisCount;
        c.buttons = kJoyButtonCount;
        c.forceFeedback = j && j->kind == VirtualInputHardware::JoyKind::Wheel;
        return c;
    }
    bool SetAutoCenter(bool on) override {
        auto* j = Joy();
        if (!j || j->kind != VirtualInputHardware::JoyKind::Wheel) return false;
        j->autoCenter = on;
        return true;
    }
    std::unique_ptr<InputEffect> CreateEffect(const EffectParams& params) override {
        auto* j = Joy();
        if (!j || j->kind != VirtualInputHardware::JoyKind::Wheel) return nullptr;
        VirtualInputHardware::EffectRecord r;
        r.params = params;
        // The new record goes at the end, so its index is the size less one and existing effects
        // keep theirs.
        j->effects.push_back(r);
        return std::make_unique<VirtualEffect>(m_hw, m_n, m_generation, j->effects.size() - 1);
    }

private:
    // Null unless the slot still holds the very joystick this source was opened on; the generation
    // tells it from a later one in the same slot.
    VirtualInputHardware::Joystick* Joy() {
        auto* j = m_hw.GetJoystick(m_n);
        return (j && j->attached && j->generation == m_generation) ? j : nullptr;
    }
    VirtualInputHardware& m_hw;
    int m_n;
    std::uint32_t m_generation;
    std::uint64_t m_next = 0;
};

}  // namespace

void VirtualInputHardware::Reset() {
    // Generations go on counting, so a device opened before the reset never takes a new one.
    const std::uint32_t generation = m_nextGeneration;
    *this = VirtualInputHardware();
    // Must follow the assignment, which overwrites the counter along with everything else.
    m_nextGeneration = generation;
}

// Scan code 0 and codes outside the table are ignored. Down is stored as 0x80, the bit KeyDown
// tests.
void VirtualInputHardware::SetKey(int scanCode, bool down) {
    if (scanCode > 0 && scanCode < static_cast<int>(kKeyboardStateSize)) m_keys[scanCode] = down ? 0x80 : 0;
}

bool VirtualInputHardware::KeyDown(int scanCode) const {
    return scanCode >= 0 && scanCode < static_cast<int>(kKeyboardStateSize) && (m_keys[scanCode] & 0x80);
}

void VirtualInputHardware::MoveMouseTo(int x, int y) {
    // The first position only sets the reference point and moves nothing. Going to (100, 50) and
    // then (110, 45) yields one movement of 10, -5.
    if (m_havePointer) MoveMouse(x - m_pointerX, y - m_pointerY);
    m_havePointer = true;
    m_pointerX = x;
    m_pointerY = y;
}

void VirtualInputHardware::MoveMouse(int dx, int dy, int dz) {
    m_mouse[0] += dx;
    m_mouse[1] += dy;
    m_mouse[2] += dz;
}

void VirtualInputHardware::SetMouseButton(int button, bool down) {
    if (button >= 0 && button < 4) m_buttons[button] = down ? 0x80 : 0;
}

VirtualInputHardware::Joystick* VirtualInputHardware::GetJoystick(int n) {
    return (n >= 0 && n < kMaxJoysticks) ? &m_joys[n] : nullptr;
}

bool VirtualInputHardware::IsAttached(int n) const {
    return n >= 0 && n < kMaxJoysticks && m_joys[n].attached;
}

bool VirtualInputHardware::AddJoystick(int n, JoyKind kind) {
    Joystick* j = GetJoystick(n);
    // An occupied slot is refused, so a plugged joystick must be removed before another takes its
    // place.
    if (!j || j->attached) return false;
    *j = Joystick();
    j->attached = true;
    j->kind = kind;
    // A fresh number for each plugging-in is what makes older GUIDs, sources and effects for this
    // slot stop matching.
    j->generation = m_nextGeneration++;
    return true;
}

bool VirtualInputHardware::RemoveJoystick(int n) {
    Joystick* j = GetJoystick(n);
    if (!j || !j->attached) return false;
    const std::uint32_t generation = j->generation;
    *j = Joystick();
    j->generation = generation;
    return true;
}

void VirtualInputHardware::Log(Joystick& j, const RawJoyEvent& e) {
    j.log.push_back(e);
    if (j.log.size() > kJoyLogSize) {
        j.log.erase(j.log.begin());
        // Keeps the numbering steady: log[i] is event logStart + i. When the 257th event pushes
        // out number 0, logStart becomes 1 and readers' positions still hold.
        ++j.logStart;
    }
}

bool VirtualInputHardware::SetAxis(int n, int axis, std::int32_t value) {
    Joystick* j = GetJoystick(n);
    // Values outside the signed 16-bit range are refused, not clamped, and nothing is logged.
    if (!j || !j->attached || axis < 0 || axis >= kJoyAxisCount || value < -32768 || value > 32767)
        return false;
    j->axes[axis] = value;
    Log(*j, RawJoyEvent{true, axis, value});
    return true;
}

bool VirtualInputHardware::SetButton(int n, int button, bool down) {
    Joystick* j = GetJoystick(n);
    if (!j || !j->attached || button < 0 || button >= kJoyButtonCount) return false;
    j->buttons[button] = down ? 1 : 0;
    // Logged even when the state is unchanged, so a repeated press reaches readers as another
    // event.
    Log(*j, RawJoyEvent{false, button, down ? 1 : 0});
    return true;
}

const std::vector<VirtualInputHardware::EffectRecord>& VirtualInputHardware::Effects(int n) const {
    // Static, so that the reference returned for a bad slot stays valid after the call.
    static const std::vector<EffectRecord> kNone;
    return (n >= 0 && n < kMaxJoysticks) ? m_joys[n].effects : kNone;
}

bool VirtualInputHardware::AutoCenter(int n) const {
    return n >= 0 && n < kMaxJoysticks && m_joys[n].autoCenter;
}

VirtualInputHardware& ScriptedInputHardware() {
    // Made on the first call and shared by all callers afterwards.
    static VirtualInputHardware hw;
    return hw;
}

std::vector<AttachedDevice> VirtualInputBackend::ListDevices() {
    std::vector<AttachedDevice> out;
    out.push_back({MakeGuid('M', 0, 0), kDevTypeMouse, "Mouse"});
    out.push_back({MakeGuid('K', 0, 0), kDevTypeKeyboard, "Keyboard"});
    for (int n = 0; n < VirtualInputHardware::kMaxJoysticks; ++n) {
        auto* j = m_hw.GetJoystick(n);
        if (!j->attached) continue;
        const bool pad = j->kind == VirtualInputHardware::JoyKind::Pad;
        // The GUID carries the generation, so a joystick plugged in again is listed as a different
        // device. The pad or wheel subtype sits in the second byte of the type, above the device
        // type.
        out.push_back({MakeGuid('J', n, j->generation),
                       kDevTypeJoystick | ((pad ? kJoystickGamepad : kJoystickWheel) << 8),
                       std::string(pad ? "Virtual pad " : "Virtual wheel ") + std::to_string(n)});
    }
    return out;
}

std::unique_ptr<InputSource> VirtualInputBackend::OpenSource(const InputGuid& guid) {
    if (guid[15] != 'v') return nullptr;
    switch (guid[0]) {
    case 'M': return std::make_unique<MouseSource>(m_hw);
    case 'K': return std::make_unique<KeyboardSource>(m_hw);
    case 'J': {
        auto* j = m_hw.GetJoystick(guid[1]);
        // A GUID listed before the joystick was unplugged or replaced no longer opens anything.
        if (!j || !j->attached || j->generation != GuidGeneration(guid)) return nullptr;
        return std::make_unique<JoystickSource>(m_hw, guid[1], j->generation);
    }
    default: return nullptr;
    }
}

// Without a window there is no focus, whatever the hardware's own setting says.
bool VirtualInputBackend::HasFocus(Window* window) { return window != nullptr && m_hw.HasFocus(); }

}  // namespace pf
