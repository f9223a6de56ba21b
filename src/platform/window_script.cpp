// Scripted input (SKARVEL_EVENTS), the presented picture and the PNG writer of the window module.
#include "platform/fs.h"
#include "platform/input.h"
#include "platform/window.h"

#include <zlib.h>

#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace pf {

namespace detail {
// EncodePng and WritePng hand the reason of a failure to this, and their callers read it back
// through LastError().
void SetWindowError(const std::string& text);
}

namespace {

// What a script line asks for. Apply carries out every kind but WaitPanel, which EndOfUpdate
// handles itself because it can hold back the lines that follow.
enum class EventKind {
    Key,
    Char,
    Move,
    Press,
    Release,
    Wheel,
    Close,
    Focus,
    Screenshot,
    Restart,
    JoyAdd,
    JoyRemove,
    JoyAxis,
    JoyButton,
    WaitPanel
};

// One accepted line of the script. What a, b and c mean depends on kind, so a new kind needs its
// fields filled in its parser and read in the same order in Apply.
struct ScriptEvent {
    uint64_t frame = 0;
    EventKind kind = EventKind::Close;
    // key: vk, down; char: code; move/press/release: x, y, button; wheel: delta;
    // joy: joystick, then add: 1 for a wheel; axis: axis, value; button: button, down;
    // wait: panel, the updates it may wait
    int a = 0, b = 0, c = 0;
    std::string path;
    int line = 0;  // wait: where it stands in the script, for the message when it gives up
};

std::vector<ScriptEvent> g_events;
// Index of the first event not yet carried out. It equals g_events.size() when the script has run
// out or a wait has given up.
size_t g_nextEvent = 0;
// Calls of EndOfUpdate since the last script was accepted or cleared. Its value before the
// increment is the number of the frame just ended.
uint64_t g_updates = 0;
bool g_haveScript = false;
// Where the script last put the pointer. The start value lies outside the coordinates a script can
// write (-32768 to 32767), so the first press or release sends a move first.
int g_pointerX = -100000, g_pointerY = -100000;
PresentedImageSource* g_imageSource = nullptr;
std::string g_scriptError;
// A wait holds the script: the frames after it count from the update at which it ended.
int64_t g_frameShift = 0;
// Updates at which the wait now holding the script was answered with no; set back to 0 when that
// wait ends, so each wait has its own full allowance.
uint64_t g_waitedUpdates = 0;
bool g_scriptFailed = false;
bool g_shiftDown = false;  // a scripted Shift held: letters type their capitals
constexpr int kShiftKey = 16;
// While this is null every wait counts as unanswered and runs to its limit, which fails the
// script.
ScriptWaitQuery g_waitQuery = nullptr;
constexpr int kDefaultWaitUpdates = 600;
// A whole race on the largest grid fits well inside this; more would hide a stuck run for hours.
constexpr int kLongestWaitUpdates = 100000;

// Takes a decimal number only when the whole string is used up and it lies in lo to hi; "12x"
// stops at the x and is refused. errno is cleared first because strtol sets it on overflow but
// does not reset it on success. The range test precedes the narrowing to int, and out keeps its
// old value on failure.
bool ParseInt(const std::string& s, long lo, long hi, int& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(s.c_str(), &end, 10);
    if (errno || *end || v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
}

// Which virtual joysticks a script has plugged in by the line being read, so that a line that
// moves a joystick not plugged in (or plugs one in twice) is refused with the script.
using JoyPresence = std::vector<bool>;

// Checks a joystick line against what the earlier lines plugged in and records its own add or
// remove in present. This works only because the lines are parsed in file order with one
// JoyPresence for the whole script.
bool ParseJoy(const std::vector<std::string>& w, ScriptEvent& ev, JoyPresence& present, std::string& why) {
    if (w.size() < 4) {
        why = "'joy' takes a joystick number and an action";
        return false;
    }
    // This range check has to come before present is indexed with ev.a below.
    if (!ParseInt(w[2], 0, VirtualInputHardware::kMaxJoysticks - 1, ev.a)) {
        why = "joystick number must be 0 to " + std::to_string(VirtualInputHardware::kMaxJoysticks - 1);
        return false;
    }
    const std::string& action = w[3];
    const bool attached = present[static_cast<size_t>(ev.a)];
    if (action == "add") {
        ev.kind = EventKind::JoyAdd;
        if (w.size() > 5 || (w.size() == 5 && w[4] != "pad" && w[4] != "wheel")) {
            why = "'joy <n> add' takes pad or wheel";
            return false;
        }
        // A bare "add" plugs in a pad; only the word wheel gives 1, which Apply turns into
        // JoyKind::Wheel.
        ev.b = (w.size() == 5 && w[4] == "wheel") ? 1 : 0;
        if (attached) {
            why = "joystick " + w[2] + " is already plugged in";
            return false;
        }
        present[static_cast<size_t>(ev.a)] = true;
        return true;
    }
    if (action != "remove" && action != "axis" && action != "button") {
        why = "joystick action must be add, remove, axis or button";
        return false;
    }
    // Past this point the action is remove, axis or button, and all three need the joystick to be
    // there.
    if (!attached) {
        why = "joystick " + w[2] + " is not plugged in";
        return false;
    }
    if (action == "remove") {
        ev.kind = EventKind::JoyRemove;
        if (w.size() != 4) {
            why = "'joy <n> remove' takes nothing more";
            return false;
        }
        present[static_cast<size_t>(ev.a)] = false;
        return true;
    }
    if (w.size() != 6) {
        why = "'joy <n> " + action + "' takes two arguments";
        return false;
    }
    if (action == "axis") {
        ev.kind = EventKind::JoyAxis;
        if (!ParseInt(w[4], 0, kJoyAxisCount - 1, ev.b)) {
            why = "axis must be 0 to " + std::to_string(kJoyAxisCount - 1);
            return false;
        }
        if (!ParseInt(w[5], -32768, 32767, ev.c)) {
            why = "axis value must be -32768 to 32767";
            return false;
        }
        return true;
    }
    ev.kind = EventKind::JoyButton;
    if (!ParseInt(w[4], 0, kJoyButtonCount - 1, ev.b)) {
        why = "button must be 0 to " + std::to_string(kJoyButtonCount - 1);
        return false;
    }
    if (w[5] == "down")
        ev.c = 1;
    else if (w[5] == "up")
        ev.c = 0;
    else {
        why = "button state must be down or up";
        return false;
    }
    return true;
}

// The words of a line: its frame, its event and the event's arguments.
using Words = std::vector<std::string>;

// A frame beyond this would take years of updates; refusing it keeps the frame arithmetic of
// EndOfUpdate (a frame plus the shift of the waits) far inside its integers.
constexpr unsigned long long kLastFrame = 2147483647;

// strtoull accepts a minus sign and wraps the value: "-18446744073709551615" would come out as 1
// and pass the limit. The test of the first character refuses such words; the word is never empty,
// since it comes from the word splitter.
bool ParseFrame(const std::string& word, ScriptEvent& ev, std::string& why) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long frame = std::strtoull(word.c_str(), &end, 10);
    if (errno || *end || word[0] == '-' || frame > kLastFrame) {
        why = "frame must be a number from 0 to " + std::to_string(kLastFrame);
        return false;
    }
    ev.frame = frame;
    return true;
}

// The event takes exactly n arguments.
bool Takes(const Words& w, size_t n, std::string& why) {
    // The frame and the event name are words too, so "key A down" after its frame, with two
    // arguments, makes four words.
    if (w.size() != n + 2) {
        why = "'" + w[1] + "' takes " + std::to_string(n) + " argument" + (n == 1 ? "" : "s");
        return false;
    }
    return true;
}

// The limits are those of the signed 16-bit halves MakePoint packs, so an accepted coordinate fits
// the mouse message unchanged.
bool ParseCoordinate(const std::string& s, int& v, std::string& why) {
    if (!ParseInt(s, -32768, 32767, v)) {
        why = "bad coordinate '" + s + "'";
        return false;
    }
    return true;
}

// Left becomes 0 and right becomes 2. Apply only asks whether the code is 0 and uses its own
// number for the mouse device.
bool ParseButton(const std::string& s, int& v, std::string& why) {
    if (s == "left")
        v = 0;
    else if (s == "right")
        v = 2;
    else {
        why = "button must be left or right";
        return false;
    }
    return true;
}

bool ParseKey(const Words& w, ScriptEvent& ev, std::string& why) {
    if (!Takes(w, 2, why)) return false;
    ev.kind = EventKind::Key;
    ev.a = VirtualKeyFromName(w[2]);
    // VirtualKeyFromName answers -1 for an unknown name; 0 is refused as well, being the value
    // that stands for no key.
    if (ev.a <= 0) {
        why = "unknown key '" + w[2] + "'";
        return false;
    }
    if (w[3] == "down")
        ev.b = 1;
    else if (w[3] == "up")
        ev.b = 0;
    else {
        why = "key state must be down or up";
        return false;
    }
    return true;
}

bool ParseChar(const Words& w, ScriptEvent& ev, std::string& why) {
    if (!Takes(w, 1, why)) return false;
    ev.kind = EventKind::Char;
    // MSG_CHAR carries one byte, hence the limit of 255.
    if (!ParseInt(w[2], 0, 255, ev.a)) {
        why = "character code must be 0 to 255";
        return false;
    }
    return true;
}

// move, press and release.
bool ParsePointer(const Words& w, ScriptEvent& ev, std::string& why) {
    if (w[1] == "move") {
        ev.kind = EventKind::Move;
        // The chain stops at its first failure: Takes must come first because it guarantees that
        // w[2] and w[3] exist, and why keeps the message of the part that failed.
        return Takes(w, 2, why) && ParseCoordinate(w[2], ev.a, why) && ParseCoordinate(w[3], ev.b, why);
    }
    ev.kind = w[1] == "press" ? EventKind::Press : EventKind::Release;
    return Takes(w, 3, why) && ParseCoordinate(w[2], ev.a, why) && ParseCoordinate(w[3], ev.b, why) &&
           ParseButton(w[4], ev.c, why);
}

bool ParseWheel(const Words& w, ScriptEvent& ev, std::string& why) {
    ev.kind = EventKind::Wheel;
    if (!Takes(w, 1, why)) return false;
    if (!ParseInt(w[2], -32768, 32767, ev.a)) {
        why = "wheel delta must be -32768 to 32767";
        return false;
    }
    return true;
}

// The window loses or regains the keyboard focus (another program in front, then back).
bool ParseFocus(const Words& w, ScriptEvent& ev, std::string& why) {
    ev.kind = EventKind::Focus;
    if (!Takes(w, 1, why)) return false;
    if (w[2] == "lost")
        ev.a = 0;
    else if (w[2] == "gained")
        ev.a = 1;
    else {
        why = "focus must be lost or gained";
        return false;
    }
    return true;
}

// "120 wait panel 5 900" waits up to 900 updates for panel 5; without the last word the limit is
// 600.
bool ParseWait(const Words& w, ScriptEvent& ev, std::string& why) {
    ev.kind = EventKind::WaitPanel;
    // The count is tested first, so w[2] is read only when the line has that many words.
    if ((w.size() != 4 && w.size() != 5) || w[2] != "panel") {
        why = "'wait' takes 'panel', a panel index and at most a number of updates";
        return false;
    }
    if (!ParseInt(w[3], 0, kScriptPanelCount - 1, ev.a)) {
        why = "panel index must be 0 to " + std::to_string(kScriptPanelCount - 1);
        return false;
    }
    ev.b = kDefaultWaitUpdates;
    // ParseInt runs only when a fifth word exists; otherwise ev.b keeps the default set above.
    if (w.size() == 5 && !ParseInt(w[4], 1, kLongestWaitUpdates, ev.b)) {
        why = "updates to wait must be 1 to " + std::to_string(kLongestWaitUpdates);
        return false;
    }
    return true;
}

// The rest of the line is the path, so it may hold blanks.
bool ParseScreenshot(const std::string& line, ScriptEvent& ev, std::string& why) {
    ev.kind = EventKind::Screenshot;
    // The first match is the event word itself, since only a number can stand before it. "30
    // screenshot my screenshot.png" therefore gives the path "my screenshot.png". The caller has
    // already cut the comment off, so a path ends before any '#'.
    size_t pos = line.find("screenshot");
    std::string rest = line.substr(pos + std::strlen("screenshot"));
    size_t b = rest.find_first_not_of(" \t");
    // The carriage return is trimmed too: in a file with CR LF line ends, getline leaves it at the
    // end of the line.
    size_t t = rest.find_last_not_of(" \t\r");
    if (b == std::string::npos) {
        why = "'screenshot' takes a file name";
        return false;
    }
    ev.path = rest.substr(b, t - b + 1);
    return true;
}

// Splits the line at white space, checks the frame and hands the words to the parser of the event.
// On failure why holds the reason without a line number, which ParseEventScript puts in front.
// Only joystick lines touch present; a screenshot needs the unsplit line for its path.
bool ParseLine(const std::string& line, ScriptEvent& ev, JoyPresence& present, std::string& why) {
    std::istringstream in(line);
    Words w;
    for (std::string t; in >> t;) w.push_back(t);
    if (w.empty()) {
        why = "missing frame";
        return false;
    }
    if (!ParseFrame(w[0], ev, why)) return false;
    if (w.size() < 2) {
        why = "missing event";
        return false;
    }
    const std::string& e = w[1];
    if (e == "key") return ParseKey(w, ev, why);
    if (e == "char") return ParseChar(w, ev, why);
    if (e == "move" || e == "press" || e == "release") return ParsePointer(w, ev, why);
    if (e == "wheel") return ParseWheel(w, ev, why);
    if (e == "joy") return ParseJoy(w, ev, present, why);
    if (e == "focus") return ParseFocus(w, ev, why);
    if (e == "wait") return ParseWait(w, ev, why);
    if (e == "screenshot") return ParseScreenshot(line, ev, why);
    if (e == "close" || e == "restart") {
        ev.kind = e == "close" ? EventKind::Close : EventKind::Restart;
        return Takes(w, 0, why);
    }
    why = "unknown event '" + e + "'";
    return false;
}

// Scripted messages go to the main window; while there is none they are dropped, though Apply
// still changes the scripted devices.
void Post(uint32_t id, uint64_t wParam, int64_t lParam) {
    if (MainWindow()) PostMessage(MainWindow(), id, wParam, lParam);
}

// Moves the pointer in both places the game can look, the message queue and the mouse device, and
// remembers the spot so that a press there sends no second move.
void MoveTo(int x, int y) {
    Post(MSG_MOUSEMOVE, 0, MakePoint(x, y));
    ScriptedInputHardware().MoveMouseTo(x, y);
    g_pointerX = x;
    g_pointerY = y;
}

// The character a key types in a window (the desktop's text input): letters, digits and the
// space bar; 0 for a key that types nothing there. Backspace, Tab, Return and Escape type theirs
// through TranslateMessage, for a window and a script alike.
int TypedCharacter(int vk) {
    // The codes of the letter keys are the ASCII capitals, so without Shift 'B' gives 66 - 65 + 97
    // = 98, which is 'b'.
    if (vk >= 'A' && vk <= 'Z') return g_shiftDown ? vk : vk - 'A' + 'a';
    if ((vk >= '0' && vk <= '9') || vk == ' ') return vk;
    return 0;
}

// A failure is only printed: the script goes on and ScriptFailed() stays false. GetPresentedImage
// falls back to a black frame, so a run without a picture still writes a file.
void TakeScreenshot(const std::string& path) {
    Image img;
    if (!GetPresentedImage(img) || !WritePng(path, img))
        std::fprintf(stderr, "SKARVEL_EVENTS: screenshot %s failed: %s\n", path.c_str(), LastError().c_str());
}

// Carries out one event at once. Keys, pointer, wheel and focus take two routes, a queued message
// for the window procedure and a change of the scripted device, and both must be kept in step.
// Joystick events reach the device only; char, close and restart are messages only.
void Apply(const ScriptEvent& ev) {
    switch (ev.kind) {
    case EventKind::Key:
        Post(ev.b ? MSG_KEYDOWN : MSG_KEYUP, static_cast<uint64_t>(ev.a), 0);
        // Both the press and the release of Shift are followed here, so "key A down" types 'A'
        // while it is held and 'a' after its release.
        if (ev.a == kShiftKey) g_shiftDown = ev.b != 0;
        // As in a window, a key that types a character sends it after its key-down.
        if (const int typed = ev.b ? TypedCharacter(ev.a) : 0)
            Post(MSG_CHAR, static_cast<uint64_t>(typed), 0);
        // The same key on the keyboard device the drivers read.
        ScriptedInputHardware().SetKey(ScanCodeFromVirtualKey(ev.a), ev.b != 0);
        break;
    case EventKind::Char: Post(MSG_CHAR, static_cast<uint64_t>(ev.a), 0); break;
    case EventKind::Move: MoveTo(ev.a, ev.b); break;
    case EventKind::Press:
    case EventKind::Release: {
        // A real pointer has to travel to where it clicks.
        if (ev.a != g_pointerX || ev.b != g_pointerY) MoveTo(ev.a, ev.b);
        uint32_t id;
        if (ev.kind == EventKind::Press)
            id = ev.c == 0 ? MSG_LBUTTONDOWN : MSG_RBUTTONDOWN;
        else
            id = ev.c == 0 ? MSG_LBUTTONUP : MSG_RBUTTONUP;
        Post(id, 0, MakePoint(ev.a, ev.b));
        // The device numbers its right button 1, where the script event holds 2.
        ScriptedInputHardware().SetMouseButton(ev.c == 0 ? 0 : 1, ev.kind == EventKind::Press);
        break;
    }
    case EventKind::Wheel:
        Post(MSG_MOUSEWHEEL, MakeWheel(ev.a), 0);
        ScriptedInputHardware().MoveMouse(0, 0, ev.a);
        break;
    case EventKind::JoyAdd:
        ScriptedInputHardware().AddJoystick(
            ev.a, ev.b ? VirtualInputHardware::JoyKind::Wheel : VirtualInputHardware::JoyKind::Pad);
        break;
    case EventKind::JoyRemove: ScriptedInputHardware().RemoveJoystick(ev.a); break;
    case EventKind::JoyAxis: ScriptedInputHardware().SetAxis(ev.a, ev.b, ev.c); break;
    case EventKind::JoyButton: ScriptedInputHardware().SetButton(ev.a, ev.b, ev.c != 0); break;
    case EventKind::Close: Post(MSG_CLOSE, 0, 0); break;
    case EventKind::Focus:
        // The device changes at once while the message waits in the queue, so the device has
        // already been told when the window procedure hears of the focus.
        ScriptedInputHardware().SetFocus(ev.a != 0);
        Post(MSG_ACTIVATEAPP, static_cast<uint64_t>(ev.a), 0);
        break;
    case EventKind::Restart: Post(MSG_RESTART_REQUEST, 0, 0); break;
    case EventKind::Screenshot: TakeScreenshot(ev.path); break;
    case EventKind::WaitPanel: break;  // EndOfUpdate holds the script on it
    }
}

// The checksum of a PNG chunk covers the four type bytes and the data, but not the length in front
// of them.
uint32_t Crc(const char* type, const std::vector<unsigned char>& data) {
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(type), 4);
    // An empty vector may give a null pointer, for which crc32 returns its start value and so
    // would discard the sum of the type. IEND has no data and depends on this test.
    if (!data.empty()) crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    return static_cast<uint32_t>(crc);
}

// Appends the highest byte first, as PNG wants its numbers: 640 becomes 0, 0, 2, 128.
void Put32(std::vector<unsigned char>& out, uint32_t v) {
    out.push_back(static_cast<unsigned char>(v >> 24));
    out.push_back(static_cast<unsigned char>(v >> 16));
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v));
}

// Writes length, type, data and checksum. The length counts the data alone, so an empty chunk such
// as IEND has length 0 and takes 12 bytes.
void Chunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& data) {
    Put32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    Put32(out, Crc(type, data));
}

}  // namespace

// Builds the events in a local list and replaces the running script only once every line is
// accepted. On failure the old script, its counters and the devices stay as they were, and error
// names the first bad line, counted from 1 with blank and comment lines included.
bool ParseEventScript(const std::string& text, std::string& error) {
    std::vector<ScriptEvent> events;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    JoyPresence present(VirtualInputHardware::kMaxJoysticks, false);
    while (std::getline(in, line)) {
        ++lineNo;
        size_t hash = line.find('#');
        std::string body = hash == std::string::npos ? line : line.substr(0, hash);
        // Blank is what the word splitter below skips (a stream's white space, vertical tab and
        // form feed included): a line it finds no word in must never reach ParseLine.
        if (body.find_first_not_of(" \t\r\n\v\f") == std::string::npos) continue;
        ScriptEvent ev;
        ev.line = lineNo;
        std::string why;
        if (!ParseLine(body, ev, present, why)) {
            error = "line " + std::to_string(lineNo) + ": " + why;
            return false;
        }
        // EndOfUpdate looks only at the next event, so one with an earlier frame would be stuck
        // behind a later one. Equal frames are allowed and run in file order.
        if (!events.empty() && ev.frame < events.back().frame) {
            error = "line " + std::to_string(lineNo) + ": frames must not go backwards";
            return false;
        }
        events.push_back(std::move(ev));
    }
    g_events = std::move(events);
    g_nextEvent = 0;
    // Counting starts again here, so frame 0 is the first EndOfUpdate after the script was
    // accepted, however many updates ran before.
    g_updates = 0;
    g_frameShift = 0;
    g_waitedUpdates = 0;
    g_scriptFailed = false;
    g_shiftDown = false;
    g_haveScript = true;
    g_pointerX = g_pointerY = -100000;
    ScriptedInputHardware().Reset();
    return true;
}

bool LoadEventScript(const std::string& path, std::string& error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    std::ostringstream s;
    s << f.rdbuf();
    std::string why;
    if (!ParseEventScript(s.str(), why)) {
        error = path + ": " + why;
        return false;
    }
    return true;
}

bool HasEventScript() { return g_haveScript; }

// Returns to the state before any script, with UpdateCount() at 0 and ScriptFailed() false. The
// wait query and the image source belong to the game and stay installed.
void ClearEventScript() {
    g_events.clear();
    g_nextEvent = 0;
    g_updates = 0;
    g_frameShift = 0;
    g_waitedUpdates = 0;
    g_scriptFailed = false;
    g_shiftDown = false;
    g_haveScript = false;
    g_pointerX = g_pointerY = -100000;
    ScriptedInputHardware().Reset();
}

// Runs every event that is due, in file order, until one lies in the future or a wait is not yet
// answered. The count goes up first, so a wait query that asks UpdateCount() finds this update
// already included.
void EndOfUpdate() {
    const uint64_t frame = g_updates++;
    // The test is "due by now" rather than an exact match. The sum is signed and cannot overflow,
    // as ParseFrame limits the script's frames.
    while (g_nextEvent < g_events.size() &&
           static_cast<int64_t>(g_events[g_nextEvent].frame) + g_frameShift <= static_cast<int64_t>(frame)) {
        const ScriptEvent& ev = g_events[g_nextEvent];
        if (ev.kind != EventKind::WaitPanel) {
            Apply(g_events[g_nextEvent++]);
            continue;
        }
        // A wait at frame 100 that ends at update 250 makes the shift 150, so a line of frame 130
        // runs at update 280. The shift is set, not added to, because the difference already
        // contains the earlier waits. Going on with the loop lets later lines of frame 100 run in
        // this same update.
        if (g_waitQuery && g_waitQuery(ev.a)) {
            // The lines after it count their frames from this update on.
            g_frameShift = static_cast<int64_t>(frame) - static_cast<int64_t>(ev.frame);
            g_waitedUpdates = 0;
            ++g_nextEvent;
            continue;
        }
        // With a limit of 600 the first 600 refusals are borne and the 601st gives up. The break
        // below ends the loop after each refusal, so the count rises once per update.
        if (++g_waitedUpdates > static_cast<uint64_t>(ev.b)) {
            std::fprintf(stderr,
                         "SKARVEL_EVENTS: line %d: panel %d was not shown and still within %d updates\n",
                         ev.line, ev.a, ev.b);
            g_scriptFailed = true;
            // Skips the rest of the script, so nothing more is fed to a game that is being asked
            // to close.
            g_nextEvent = g_events.size();
            Post(MSG_CLOSE, 0, 0);
        }
        // An unanswered wait also holds back lines that are already due.
        break;
    }
}

void SetScriptWaitQuery(ScriptWaitQuery query) { g_waitQuery = query; }

// Stays true after a wait gave up until another script is accepted or the script is cleared.
bool ScriptFailed() { return g_scriptFailed; }

uint64_t UpdateCount() { return g_updates; }

// Only the pointer is kept, so the owner must pass null before the source is destroyed.
void SetPresentedImageSource(PresentedImageSource* source) { g_imageSource = source; }

// Returns true on every path. A source that has no picture, or whose byte count does not match its
// size, is replaced by black; without a window that is 640 by 480, or 921600 zero bytes.
bool GetPresentedImage(Image& out) {
    if (g_imageSource && g_imageSource->Read(out) && out.width > 0 && out.height > 0 &&
        out.rgb.size() == static_cast<size_t>(out.width) * out.height * 3)
        return true;
    Window* w = MainWindow();
    out.width = w ? w->GetWidth() : 640;
    out.height = w ? w->GetHeight() : 480;
    out.rgb.assign(static_cast<size_t>(out.width) * out.height * 3, 0);
    return true;
}

// png is emptied before the checks, so after a failure it holds nothing from an earlier call.
bool EncodePng(const Image& image, std::vector<uint8_t>& png) {
    png.clear();
    // Later steps copy whole rows straight out of rgb, so its size must match exactly. The width
    // is widened before the multiplication to keep the product out of int.
    if (image.width <= 0 || image.height <= 0 ||
        image.rgb.size() != static_cast<size_t>(image.width) * image.height * 3) {
        detail::SetWindowError("image has no pixels");
        return false;
    }
    const size_t rowBytes = static_cast<size_t>(image.width) * 3;
    // PNG compresses each row with a filter byte in front: a picture 640 wide gives rows of 1 +
    // 1920 bytes.
    std::vector<unsigned char> raw;
    raw.reserve((rowBytes + 1) * image.height);
    for (int y = 0; y < image.height; ++y) {
        raw.push_back(0);  // filter: none
        const uint8_t* row = image.rgb.data() + rowBytes * y;
        raw.insert(raw.end(), row, row + rowBytes);
    }
    // compressBound gives the largest size the result can have. compress2 then overwrites
    // packedSize with the size really used, and the resize below cuts the buffer to it.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) {
        detail::SetWindowError("compression failed");
        return false;
    }
    packed.resize(packedSize);

    // This assignment starts the file and each Chunk call appends to it, so their order is the
    // order in the file: IHDR has to come first and IEND last.
    png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<unsigned char> ihdr;
    Put32(ihdr, static_cast<uint32_t>(image.width));
    Put32(ihdr, static_cast<uint32_t>(image.height));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter set, no interlace
    Chunk(png, "IHDR", ihdr);
    Chunk(png, "IDAT", packed);
    Chunk(png, "IEND", {});
    return true;
}

// The picture is encoded in memory before the file is touched, so one that cannot be encoded
// leaves an existing file alone.
bool WritePng(const std::string& path, const Image& image) {
    std::vector<uint8_t> png;
    if (!EncodePng(image, png)) return false;
    if (!WriteFileAtomic(path, png.data(), png.size())) {
        detail::SetWindowError("cannot write " + path + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

}  // namespace pf
