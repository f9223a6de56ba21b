// The real input devices through SDL2: the system keyboard and mouse, and every joystick SDL
// sees. Pads that SDL knows as game controllers are read through its controller layout (buttons
// A, B, X, Y ... as buttons 0, 1, 2, 3 ...; left stick, left trigger, right stick, right trigger as
// axes 0 to 5) and report as game pads; the others are read raw. Force feedback goes through SDL's
// haptic effects where a joystick has them.
#include "platform/input.h"

#include "platform/window.h"

#include <SDL.h>

#include <algorithm>
#include <map>

namespace pf {

namespace {

// The backend keeps one shared state: running mouse totals, and change logs per joystick that an
// SDL event watch fills as events are pumped. Each opened source remembers how far it has read in
// those totals or logs, so several sources can read the same device without taking each other's
// data. Immediate states come straight from SDL at the moment of the read. Joysticks and force
// feedback work only between Open and the matching last Close, while the mouse and the keyboard
// can be listed and opened without it. A source reports raw readings; ranges, dead zones and
// acquisition are applied by its user.
constexpr std::size_t kLogSize = 256;

// Bounded history of one joystick's changes. Readers hold sequence numbers rather than indexes, so
// dropping old events does not shift their place: after 300 additions start is 44 and the 256
// events kept have sequences 44 to 299.
struct EventLog {
    std::vector<RawJoyEvent> events;  // events[i] has sequence start + i
    std::uint64_t start = 0;
    void Add(const RawJoyEvent& e) {
        events.push_back(e);
        if (events.size() > kLogSize) {
            events.erase(events.begin());
            // Must move with the erase above, or each reader's sequence would point one event too
            // far.
            ++start;
        }
    }
};

// Packs the kind tag into byte 0 and the instance id into bytes 1 to 4, low byte first: instance
// 258 gives 2, 1, 0, 0. Byte 15 marks the guid as this backend's, and OpenSource refuses one
// without it.
InputGuid MakeGuid(std::uint8_t tag, std::int32_t instance) {
    InputGuid g{};
    g[0] = tag;
    for (int i = 0; i < 4; ++i)
        g[1 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(instance) >> (8 * i));
    g[15] = 's';
    return g;
}

// The inverse of MakeGuid's packing: bytes 2, 1, 0, 0 give 2 + 1 * 256 = 258. Going through
// unsigned keeps the shift into the top bit well defined.
std::int32_t GuidInstance(const InputGuid& g) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(g[1 + i]) << (8 * i);
    return static_cast<std::int32_t>(v);
}

// Controller axes in the order the joystick state keeps them.
const SDL_GameControllerAxis kPadAxes[6] = {
    SDL_CONTROLLER_AXIS_LEFTX,  SDL_CONTROLLER_AXIS_LEFTY,  SDL_CONTROLLER_AXIS_TRIGGERLEFT,
    SDL_CONTROLLER_AXIS_RIGHTX, SDL_CONTROLLER_AXIS_RIGHTY, SDL_CONTROLLER_AXIS_TRIGGERRIGHT,
};

// Turns SDL's axis number into the position in kPadAxes, so that logged events use the same axis
// indexes as ReadJoystick. SDL's right stick X, for example, becomes 3. An axis outside the table
// gives -1, and Watch drops it.
int PadAxisIndex(int sdlAxis) {
    for (int i = 0; i < 6; ++i)
        if (kPadAxes[i] == sdlAxis) return i;
    return -1;
}

class SdlBackend : public InputBackend {
public:
    // Counts its callers: only the first successful call starts SDL's subsystems and the watch,
    // and each success needs one Close. After a failure the count is still 0, so a later call
    // tries again.
    bool Open(std::string& error) override {
        if (m_opens > 0) {
            ++m_opens;
            return true;
        }
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) {
            error = std::string("joystick initialisation failed: ") + SDL_GetError();
            return false;
        }
        // Force feedback is optional: when it cannot start, the joysticks still work and report
        // none. The result is kept so that Close quits only what was started.
        m_haptic = SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0;
        SDL_AddEventWatch(&SdlBackend::Watch, this);
        m_opens = 1;
        return true;
    }
    void Close() override {
        // A Close without an Open is ignored, and while other users remain only the count goes
        // down.
        if (m_opens == 0 || --m_opens > 0) return;
        // The watch goes first, so that no event can refill the logs while the subsystems shut
        // down.
        SDL_DelEventWatch(&SdlBackend::Watch, this);
        if (m_haptic) SDL_QuitSubSystem(SDL_INIT_HAPTIC);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
        m_haptic = false;
        m_joyLogs.clear();
        m_padLogs.clear();
    }
    std::vector<AttachedDevice> ListDevices() override {
        std::vector<AttachedDevice> out;
        out.push_back({MakeGuid('M', 0), kDevTypeMouse, "Mouse"});
        out.push_back({MakeGuid('K', 0), kDevTypeKeyboard, "Keyboard"});
        if (m_opens == 0) return out;
        const int n = SDL_NumJoysticks();
        for (int i = 0; i < n; ++i) {
            const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
            // A negative id means the index no longer names a device, so there is nothing a guid
            // could refer to.
            if (id < 0) continue;
            std::uint32_t sub = kJoystickStick;
            // Asked before the wheel test, so a wheel that SDL has a controller mapping for is
            // listed as a game pad. OpenSource makes the same test, which keeps the listed type
            // and the layout read in step.
            if (SDL_IsGameController(i))
                sub = kJoystickGamepad;
            else if (SDL_JoystickGetDeviceType(i) == SDL_JOYSTICK_TYPE_WHEEL)
                sub = kJoystickWheel;
            const char* name = SDL_JoystickNameForIndex(i);
            // The kind sits in the low byte and the sub-type above it: a wheel is 4 | (6 << 8) =
            // 0x604.
            out.push_back({MakeGuid('J', id), kDevTypeJoystick | (sub << 8), name ? name : "Joystick"});
        }
        return out;
    }
    std::unique_ptr<InputSource> OpenSource(const InputGuid& guid) override;
    bool HasFocus(Window* window) override {
        // The null checks matter: SDL reports a null focus window when none of the program's
        // windows has the focus, and that must not match a missing window.
        return window && window->GetSDLWindow() && SDL_GetKeyboardFocus() == window->GetSDLWindow();
    }

    // Movement since the program began watching, in x, y and wheel. It is not reset by a read or
    // by Close; each SdlMouse takes differences against its own copy.
    std::int64_t mouse[3] = {};
    // SDL sends a game controller's changes twice, as raw joystick events and in the controller
    // layout. Separate logs keep the two numberings apart, and a source reads just the one that
    // fits how it was opened.
    std::map<SDL_JoystickID, EventLog> m_joyLogs;
    std::map<SDL_JoystickID, EventLog> m_padLogs;
    bool m_haptic = false;

private:
    // Runs as SDL takes events in, on the thread that pumps them (the main loop's).
    static int SDLCALL Watch(void* self, SDL_Event* e) {
        auto* b = static_cast<SdlBackend*>(self);
        switch (e->type) {
        case SDL_MOUSEMOTION:
            b->mouse[0] += e->motion.xrel;
            b->mouse[1] += e->motion.yrel;
            break;
        case SDL_MOUSEWHEEL:
            // Each wheel step counts 120. A flipped wheel has its sign turned back, so y = 1 adds
            // 120 normally and -120 when flipped.
            b->mouse[2] += (e->wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e->wheel.y : e->wheel.y) * 120;
            break;
        case SDL_JOYAXISMOTION:
            b->m_joyLogs[e->jaxis.which].Add({true, e->jaxis.axis, e->jaxis.value});
            break;
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP:
            b->m_joyLogs[e->jbutton.which].Add({false, e->jbutton.button, e->jbutton.state == SDL_PRESSED});
            break;
        case SDL_CONTROLLERAXISMOTION: {
            const int axis = PadAxisIndex(e->caxis.axis);
            if (axis >= 0) b->m_padLogs[e->caxis.which].Add({true, axis, e->caxis.value});
            break;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            b->m_padLogs[e->cbutton.which].Add({false, e->cbutton.button, e->cbutton.state == SDL_PRESSED});
            break;
        case SDL_JOYDEVICEREMOVED:
            // Instance ids are not used again for a device plugged back in, so its logs would only
            // pile up. A source still open on it gets a fresh empty log from Log().
            b->m_joyLogs.erase(e->jdevice.which);
            b->m_padLogs.erase(e->jdevice.which);
            break;
        default: break;
        }
        // SDL ignores what an event watch returns, so the event reaches the queue either way.
        return 1;
    }

    int m_opens = 0;
};

// The single instance, made on first use. The sources reach the mouse totals and the logs through
// it, and its static lifetime keeps the pointer given to the event watch valid.
SdlBackend& Backend() {
    static SdlBackend backend;
    return backend;
}

class SdlKeyboard : public InputSource {
public:
    bool Attached() override { return true; }
    // Only writes 0x80 for keys that are down and leaves the other bytes alone, so the caller must
    // pass a cleared array or old presses would remain.
    void ReadKeyboard(std::uint8_t keys[kKeyboardStateSize]) override {
        int n = 0;
        const Uint8* state = SDL_GetKeyboardState(&n);
        for (int s = 0; state && s < n; ++s) {
            const int code = state[s] ? ScanCodeFromSDL(s) : 0;
            // Code 0 means the key has no scan code here and must not mark entry 0 as pressed.
            if (code > 0 && code < static_cast<int>(kKeyboardStateSize)) keys[code] = 0x80;
        }
    }
};

class SdlMouse : public InputSource {
public:
    // Starts from the present totals, so the first read does not report movement made before the
    // mouse was opened.
    SdlMouse() { std::copy(Backend().mouse, Backend().mouse + 3, m_seen); }
    bool Attached() override { return true; }
    // Movement is the total minus what this source last saw: a total of 500 after 480 reads 20,
    // and an immediate second read gives 0. The difference is limited to 32 bits. Buttons are the
    // current state, not changes.
    void ReadMouse(MouseState& out) override {
        std::int32_t* axes[3] = {&out.x, &out.y, &out.z};
        for (int i = 0; i < 3; ++i) {
            *axes[i] = static_cast<std::int32_t>(
                std::clamp<std::int64_t>(Backend().mouse[i] - m_seen[i], INT32_MIN, INT32_MAX));
            m_seen[i] = Backend().mouse[i];
        }
        const Uint32 b = SDL_GetMouseState(nullptr, nullptr);
        out.buttons[0] = (b & SDL_BUTTON(SDL_BUTTON_LEFT)) ? 0x80 : 0;
        out.buttons[1] = (b & SDL_BUTTON(SDL_BUTTON_RIGHT)) ? 0x80 : 0;
        out.buttons[2] = (b & SDL_BUTTON(SDL_BUTTON_MIDDLE)) ? 0x80 : 0;
        out.buttons[3] = (b & SDL_BUTTON(SDL_BUTTON_X1)) ? 0x80 : 0;
    }

private:
    std::int64_t m_seen[3];
};

// Owns an open haptic device, shared by the joystick source and its effects so that the last of
// them closes it. Keep it behind a shared_ptr: a plain copy would close the same device twice.
struct HapticHandle {
    SDL_Haptic* haptic = nullptr;
    ~HapticHandle() {
        if (haptic) SDL_HapticClose(haptic);
    }
};

// Translates the parameters into SDL's units. The result is used both to create an effect and to
// update one, so everything SDL needs must be set here.
SDL_HapticEffect BuildEffect(const EffectParams& p) {
    SDL_HapticEffect e;
    // Delay, envelope and the other fields not set below must be zero rather than leftover memory.
    SDL_memset(&e, 0, sizeof(e));
    // SDL has one gain for the whole device: an effect's own gain scales its strength.
    const std::int64_t level =
        std::clamp<std::int64_t>(static_cast<std::int64_t>(p.magnitude) *
                                     std::min<std::uint32_t>(p.gain, 10000) / 10000 * 32767 / 10000,
                                 -32767, 32767);
    // Microseconds become milliseconds, rounded up so that a very short effect does not become 0:
    // 1500 gives 2. The upper limit keeps a long finite duration from equalling SDL's infinity
    // value.
    const Uint32 length =
        p.durationUs == kEffectInfinite
            ? SDL_HAPTIC_INFINITY
            : static_cast<Uint32>(std::clamp<std::int64_t>((p.durationUs + 999) / 1000, 0, 0x7FFFFFFF));
    SDL_HapticDirection dir;
    SDL_memset(&dir, 0, sizeof(dir));
    if (p.polar) {
        dir.type = SDL_HAPTIC_POLAR;
        dir.dir[0] = p.direction[0];
    } else {
        dir.type = SDL_HAPTIC_CARTESIAN;
        dir.dir[0] = p.direction[0];
        // A one-axis effect ignores whatever stands in the second component.
        dir.dir[1] = p.axisCount > 1 ? p.direction[1] : 0;
    }
    // SDL's value 0 means no trigger, so buttons count from 1: offset 50 is button 2 and becomes
    // 3. Offsets below the first button, including -1, give 0.
    const Uint16 button = p.triggerButton >= kJoyFirstButtonOffset
                              ? static_cast<Uint16>(p.triggerButton - kJoyFirstButtonOffset + 1)
                              : 0;
    if (p.kind == EffectKind::Sine) {
        e.type = SDL_HAPTIC_SINE;
        e.periodic.direction = dir;
        e.periodic.length = length;
        // Whole milliseconds, at least 1: 20000 gives 20 and 500 gives 1, as a zero period would
        // describe no wave.
        e.periodic.period = static_cast<Uint16>(std::clamp<std::uint32_t>(p.periodUs / 1000, 1, 65535));
        // A sine swings both ways, so only its strength is passed on; the constant effect below
        // keeps the sign, which decides which way it pushes.
        e.periodic.magnitude = static_cast<Sint16>(level < 0 ? -level : level);
        e.periodic.button = button;
    } else {
        e.type = SDL_HAPTIC_CONSTANT;
        e.constant.direction = dir;
        e.constant.length = length;
        e.constant.level = static_cast<Sint16>(level);
        e.constant.button = button;
    }
    return e;
}

// One effect uploaded to the device. It keeps a full copy of its parameters because SDL replaces
// an effect as a whole, while callers may change only some members.
class SdlEffect : public InputEffect {
public:
    SdlEffect(std::shared_ptr<HapticHandle> haptic, int id, const EffectParams& params)
        : m_haptic(std::move(haptic)), m_id(id), m_params(params) {}
    // The handle is a member and is released after this body, so the device is still open when the
    // effect is removed.
    ~SdlEffect() override { SDL_HapticDestroyEffect(m_haptic->haptic, m_id); }
    // Merges the flagged members into the stored copy and uploads the whole effect again. Kind,
    // magnitude, period and trigger button stay as they were at creation, whatever params holds.
    InputResult SetParameters(const EffectParams& params, unsigned flags) override {
        if (flags & kEffectDuration) m_params.durationUs = params.durationUs;
        if (flags & kEffectGain) m_params.gain = params.gain;
        if (flags & kEffectDirection) {
            m_params.polar = params.polar;
            m_params.direction[0] = params.direction[0];
            m_params.direction[1] = params.direction[1];
        }
        SDL_HapticEffect e = BuildEffect(m_params);
        if (SDL_HapticUpdateEffect(m_haptic->haptic, m_id, &e) < 0) return InputResult::Failed;
        // Starts only after the update has succeeded, so the effect plays with the new values.
        return (flags & kEffectStart) ? Start() : InputResult::Ok;
    }
    InputResult Start() override {
        return SDL_HapticRunEffect(m_haptic->haptic, m_id, 1) == 0 ? InputResult::Ok : InputResult::Failed;
    }
    InputResult Stop() override {
        return SDL_HapticStopEffect(m_haptic->haptic, m_id) == 0 ? InputResult::Ok : InputResult::Failed;
    }

private:
    std::shared_ptr<HapticHandle> m_haptic;
    int m_id;
    EffectParams m_params;
};

class SdlJoystick : public InputSource {
public:
    // Takes ownership of the opened device. With a pad, joy is the pad's own joystick; without
    // one, pad is null and joy was opened directly.
    SdlJoystick(SDL_Joystick* joy, SDL_GameController* pad) : m_joy(joy), m_pad(pad) {
        m_id = SDL_JoystickInstanceID(m_joy);
        // Log() looks up by m_id and m_pad, so both must be set by now. Reading begins at the
        // log's end: changes from before the opening are not reported.
        EventLog& log = Log();
        m_next = log.start + log.events.size();
        if (Backend().m_haptic && SDL_JoystickIsHaptic(m_joy) == SDL_TRUE) {
            auto h = std::make_shared<HapticHandle>();
            h->haptic = SDL_HapticOpenFromJoystick(m_joy);
            const unsigned needed = SDL_HAPTIC_SINE | SDL_HAPTIC_CONSTANT;
            // Both effect kinds are required. If either is lacking, h closes the device on leaving
            // this block and the joystick reports no force feedback.
            if (h->haptic && (SDL_HapticQuery(h->haptic) & needed) == needed) m_haptic = std::move(h);
        }
    }
    ~SdlJoystick() override {
        // Gives up its share before the joystick closes, since the haptic device was opened from
        // it.
        m_haptic.reset();
        // Closing the pad also closes the joystick inside it, so exactly one of the two calls is
        // made.
        if (m_pad)
            SDL_GameControllerClose(m_pad);
        else
            SDL_JoystickClose(m_joy);
    }
    bool Attached() override { return SDL_JoystickGetAttached(m_joy) == SDL_TRUE; }
    // Fills only what the device has; the remaining entries keep the caller's values, so the
    // arrays must come in with their neutral values.
    void ReadJoystick(std::int32_t axes[kJoyAxisCount], std::uint8_t buttons[kJoyButtonCount],
                      std::uint32_t pov[4]) override {
        if (m_pad) {
            // SDL's triggers run from 0 to 32767, so a released one reads as the centre of the raw
            // range. Axes 6 and 7 and the hats are not written for a pad; its directional pad
            // arrives as buttons.
            for (int i = 0; i < 6; ++i) axes[i] = SDL_GameControllerGetAxis(m_pad, kPadAxes[i]);
            for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX && b < kJoyButtonCount; ++b)
                buttons[b] = SDL_GameControllerGetButton(m_pad, static_cast<SDL_GameControllerButton>(b));
            return;
        }
        const int na = std::min(SDL_JoystickNumAxes(m_joy), kJoyAxisCount);
        for (int i = 0; i < na; ++i) axes[i] = SDL_JoystickGetAxis(m_joy, i);
        const int nb = std::min(SDL_JoystickNumButtons(m_joy), kJoyButtonCount);
        for (int b = 0; b < nb; ++b) buttons[b] = SDL_JoystickGetButton(m_joy, b);
        // Hats as points of view: hundredths of a degree clockwise from up, centred 0xFFFFFFFF.
        const int nh = std::min(SDL_JoystickNumHats(m_joy), 4);
        for (int h = 0; h < nh; ++h) {
            switch (SDL_JoystickGetHat(m_joy, h)) {
            case SDL_HAT_UP: pov[h] = 0; break;
            case SDL_HAT_RIGHTUP: pov[h] = 4500; break;
            case SDL_HAT_RIGHT: pov[h] = 9000; break;
            case SDL_HAT_RIGHTDOWN: pov[h] = 13500; break;
            case SDL_HAT_DOWN: pov[h] = 18000; break;
            case SDL_HAT_LEFTDOWN: pov[h] = 22500; break;
            case SDL_HAT_LEFT: pov[h] = 27000; break;
            case SDL_HAT_LEFTUP: pov[h] = 31500; break;
            default: pov[h] = 0xFFFFFFFF; break;
            }
        }
    }
    void TakeEvents(std::vector<RawJoyEvent>& out) override {
        EventLog& log = Log();
        // Events dropped from a full log are skipped: a reader at 10 with the log starting at 44
        // goes on from 44. Without this, s - log.start would wrap to a huge index.
        m_next = std::max(m_next, log.start);
        for (std::uint64_t s = m_next; s < log.start + log.events.size(); ++s)
            out.push_back(log.events[static_cast<std::size_t>(s - log.start)]);
        // Also brings the position back to 0 when the log was erased and made anew.
        m_next = log.start + log.events.size();
    }
    InputCaps Caps() override {
        InputCaps c;
        c.forceFeedback = m_haptic != nullptr;
        c.axes = m_pad ? 6 : std::min(SDL_JoystickNumAxes(m_joy), kJoyAxisCount);
        c.buttons =
            m_pad ? SDL_CONTROLLER_BUTTON_MAX : std::min(SDL_JoystickNumButtons(m_joy), kJoyButtonCount);
        return c;
    }
    // Answers false without usable force feedback or when SDL refuses. SDL takes a strength in
    // percent, so on is full strength and off is 0.
    bool SetAutoCenter(bool on) override {
        if (!m_haptic) return false;
        if (!(SDL_HapticQuery(m_haptic->haptic) & SDL_HAPTIC_AUTOCENTER))
            return true;  // nothing centres it anyway
        return SDL_HapticSetAutocenter(m_haptic->haptic, on ? 100 : 0) == 0;
    }
    // Null when there is no force feedback or the device does not accept the effect, for example
    // because its effect slots are full. The new effect shares the haptic handle.
    std::unique_ptr<InputEffect> CreateEffect(const EffectParams& params) override {
        if (!m_haptic) return nullptr;
        SDL_HapticEffect e = BuildEffect(params);
        const int id = SDL_HapticNewEffect(m_haptic->haptic, &e);
        if (id < 0) return nullptr;
        return std::make_unique<SdlEffect>(m_haptic, id, params);
    }

private:
    // Picks the log in the layout this source reads. The lookup makes an empty log when there is
    // none, so it works before the first event and after a removal.
    EventLog& Log() { return m_pad ? Backend().m_padLogs[m_id] : Backend().m_joyLogs[m_id]; }

    SDL_Joystick* m_joy;
    SDL_GameController* m_pad;
    SDL_JoystickID m_id = -1;
    std::uint64_t m_next = 0;
    std::shared_ptr<HapticHandle> m_haptic;
};

// Finds a device by its guid and hands back a source that owns what was opened, or null when the
// guid is foreign, the device is gone or SDL cannot open it.
std::unique_ptr<InputSource> SdlBackend::OpenSource(const InputGuid& guid) {
    if (guid[15] != 's') return nullptr;
    if (guid[0] == 'M') return std::make_unique<SdlMouse>();
    if (guid[0] == 'K') return std::make_unique<SdlKeyboard>();
    if (guid[0] != 'J' || m_opens == 0) return nullptr;
    const SDL_JoystickID wanted = GuidInstance(guid);
    const int n = SDL_NumJoysticks();
    for (int i = 0; i < n; ++i) {
        // Device indexes shift as joysticks come and go, so the instance id is searched for afresh
        // on each call.
        if (SDL_JoystickGetDeviceInstanceID(i) != wanted) continue;
        if (SDL_IsGameController(i)) {
            SDL_GameController* pad = SDL_GameControllerOpen(i);
            if (!pad) return nullptr;
            return std::make_unique<SdlJoystick>(SDL_GameControllerGetJoystick(pad), pad);
        }
        SDL_Joystick* joy = SDL_JoystickOpen(i);
        return joy ? std::make_unique<SdlJoystick>(joy, nullptr) : nullptr;
    }
    return nullptr;
}

}  // namespace

// The one way in from outside, as the backend class itself is local to this file.
InputBackend& SdlInputBackendInstance() { return Backend(); }

// The runs that SDL numbers consecutively are handled by arithmetic or tables, the rest one by
// one. The results index the 256-byte keyboard state, so they must stay between 1 and 255, with 0
// kept for keys without a code.
int ScanCodeFromSDL(int s) {
    static const std::uint8_t kLetters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                              49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    // Indexed in alphabetical order because the codes follow the keyboard's rows instead: W is
    // entry 22 and gives 17, the same as dik::W.
    if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return kLetters[s - SDL_SCANCODE_A];
    // SDL places 0 after 9, as the codes do, so 1 gives 2 and 0 gives 11.
    if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_0)  // 1..9, then 0
        return 2 + (s - SDL_SCANCODE_1);
    // F1 to F10 give 59 to 68. F11 and F12 do not continue that run and are listed below.
    if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F10) return 59 + (s - SDL_SCANCODE_F1);
    static const std::uint8_t kPad[10] = {79, 80, 81, 75, 76, 77, 71, 72, 73, 82};  // keypad 1..9, 0
    if (s >= SDL_SCANCODE_KP_1 && s <= SDL_SCANCODE_KP_0) return kPad[s - SDL_SCANCODE_KP_1];
    // Extended keys are their counterpart's code plus 0x80: keypad Enter is 28 + 128 = 156 and
    // right Ctrl is 29 + 128 = 157, so each stays distinct from the main key.
    switch (s) {
    case SDL_SCANCODE_RETURN: return dik::Return;
    case SDL_SCANCODE_ESCAPE: return dik::Escape;
    case SDL_SCANCODE_BACKSPACE: return 14;
    case SDL_SCANCODE_TAB: return 15;
    case SDL_SCANCODE_SPACE: return dik::Space;
    case SDL_SCANCODE_MINUS: return 12;
    case SDL_SCANCODE_EQUALS: return 13;
    case SDL_SCANCODE_LEFTBRACKET: return 26;
    case SDL_SCANCODE_RIGHTBRACKET: return 27;
    case SDL_SCANCODE_BACKSLASH: return 43;
    case SDL_SCANCODE_SEMICOLON: return 39;
    case SDL_SCANCODE_APOSTROPHE: return 40;
    case SDL_SCANCODE_GRAVE: return 41;
    case SDL_SCANCODE_COMMA: return 51;
    case SDL_SCANCODE_PERIOD: return 52;
    case SDL_SCANCODE_SLASH: return 53;
    case SDL_SCANCODE_CAPSLOCK: return 58;
    case SDL_SCANCODE_F11: return 87;
    case SDL_SCANCODE_F12: return 88;
    case SDL_SCANCODE_SCROLLLOCK: return 70;
    case SDL_SCANCODE_PAUSE: return 197;
    case SDL_SCANCODE_INSERT: return 210;
    case SDL_SCANCODE_HOME: return 199;
    case SDL_SCANCODE_PAGEUP: return 201;
    case SDL_SCANCODE_DELETE: return 211;
    case SDL_SCANCODE_END: return 207;
    case SDL_SCANCODE_PAGEDOWN: return 209;
    case SDL_SCANCODE_RIGHT: return dik::Right;
    case SDL_SCANCODE_LEFT: return dik::Left;
    case SDL_SCANCODE_DOWN: return dik::Down;
    case SDL_SCANCODE_UP: return dik::Up;
    case SDL_SCANCODE_NUMLOCKCLEAR: return 69;
    case SDL_SCANCODE_KP_DIVIDE: return 181;
    case SDL_SCANCODE_KP_MULTIPLY: return 55;
    case SDL_SCANCODE_KP_MINUS: return dik::Subtract;
    case SDL_SCANCODE_KP_PLUS: return dik::Add;
    case SDL_SCANCODE_KP_ENTER: return dik::NumpadEnter;
    case SDL_SCANCODE_KP_PERIOD: return 83;
    case SDL_SCANCODE_LCTRL: return dik::LControl;
    case SDL_SCANCODE_LSHIFT: return dik::LShift;
    case SDL_SCANCODE_LALT: return 56;
    case SDL_SCANCODE_RCTRL: return 157;
    case SDL_SCANCODE_RSHIFT: return dik::RShift;
    case SDL_SCANCODE_RALT: return 184;
    default: return 0;
    }
}

}  // namespace pf
