// SDL2 backend of the window module: windows, event translation and the message queue.
#include "platform/window.h"
#include "platform/clipboard.h"
#include "platform/display.h"
#include "platform/fs.h"
#include "platform/process.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

namespace pf {

namespace {

std::string g_lastError;
std::deque<Message> g_queue;
// Messages posted from other threads (the game timer's): they join the queue at the next look.
std::mutex g_inboxMutex;
std::deque<Message> g_inbox;
Window* g_mainWindow = nullptr;
bool g_weInitVideo = false;
SDL_Window* g_splash = nullptr;

bool InitVideo() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    // Window surfaces straight on the display's own frame buffer: the picture is scaled by our
    // presentation already, and an OpenGL renderer behind the surface would only load the GL
    // driver (whose allocations are never freed) for a copy.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The display chosen at start names the driver (headless: the dummy one, over whatever
    // SDL_VIDEODRIVER says); a desktop that cannot be reached is an error, never a silent run
    // on the dummy driver that nobody sees.
    if (const char* driver = GetDisplay().VideoDriver())
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver, SDL_HINT_OVERRIDE);
    std::string why;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0) {
        // SDL falls back to its invisible drivers on its own when the display cannot be
        // reached; on a desktop that would be a game nobody sees.
        const char* got = SDL_GetCurrentVideoDriver();
        const bool invisible = got && (std::strcmp(got, "offscreen") == 0 || std::strcmp(got, "dummy") == 0);
        if (!GetDisplay().ShowsWindows() || !invisible) {
            g_weInitVideo = true;
            return true;
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        why = "no display driver could reach it";
    } else {
        why = SDL_GetError();
    }
    const char* display = std::getenv("WAYLAND_DISPLAY");
    if (!display || !*display) display = std::getenv("DISPLAY");
    g_lastError = std::string("cannot open the display") +
                  (display && *display ? std::string(" ") + display : std::string()) + ": " + why;
    return false;
}

Window* WindowFromId(uint32_t sdlId);

struct KeyName {
    const char* name;
    int vk;
};

// Names accepted by event scripts, with their virtual-key codes.
const KeyName kKeyNames[] = {
    {"Backspace", 8},  {"Tab", 9},       {"Return", 13},   {"Enter", 13},     {"Shift", 16},
    {"Ctrl", 17},      {"Control", 17},  {"Alt", 18},      {"Pause", 19},     {"CapsLock", 20},
    {"Escape", 27},    {"Esc", 27},      {"Space", 32},    {"PageUp", 33},    {"PageDown", 34},
    {"End", 35},       {"Home", 36},     {"Left", 37},     {"Up", 38},        {"Right", 39},
    {"Down", 40},      {"Insert", 45},   {"Delete", 46},   {"Numpad0", 96},   {"Numpad1", 97},
    {"Numpad2", 98},   {"Numpad3", 99},  {"Numpad4", 100}, {"Numpad5", 101},  {"Numpad6", 102},
    {"Numpad7", 103},  {"Numpad8", 104}, {"Numpad9", 105}, {"Multiply", 106}, {"Add", 107},
    {"Subtract", 109}, {"Decimal", 110}, {"Divide", 111},
};

}  // namespace

int64_t MakePoint(int x, int y) {
    return static_cast<int64_t>(static_cast<uint32_t>(static_cast<uint16_t>(x)) |
                                (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16));
}

int PointX(int64_t lParam) { return static_cast<int16_t>(lParam & 0xFFFF); }
int PointY(int64_t lParam) { return static_cast<int16_t>((lParam >> 16) & 0xFFFF); }

uint64_t MakeWheel(int delta) { return static_cast<uint64_t>(static_cast<uint16_t>(delta)) << 16; }

int WheelDelta(uint64_t wParam) { return static_cast<int16_t>((wParam >> 16) & 0xFFFF); }

const std::string& LastError() { return g_lastError; }

namespace detail {
void SetWindowError(const std::string& text) { g_lastError = text; }
}  // namespace detail

Window* MainWindow() { return g_mainWindow; }

void ShutdownSDL() {
    CloseSplash();
    g_queue.clear();
    g_mainWindow = nullptr;
    g_weInitVideo = false;
    SDL_Quit();
}

Window* Window::Create(const WindowDesc& desc) {
    if (desc.width <= 0 || desc.height <= 0) {
        g_lastError = "window size must be positive";
        return nullptr;
    }
    if (!InitVideo()) return nullptr;
    Uint32 flags = SDL_WINDOW_HIDDEN;
    int x = SDL_WINDOWPOS_UNDEFINED, y = SDL_WINDOWPOS_UNDEFINED;
    int width = desc.width, height = desc.height;
    if (desc.fullscreen && GetDisplay().ShowsWindows()) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
        // Made with the desktop's own size and place too: the full-screen state is only a
        // request to the window manager, and without one (a bare X server) the window would
        // stay at the game's size in the middle of the screen while SDL reports the desktop's
        // size, and the presented picture would land off the window.
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(0, &bounds) == 0 && bounds.w > 0 && bounds.h > 0) {
            x = bounds.x;
            y = bounds.y;
            width = bounds.w;
            height = bounds.h;
        }
    }
    SDL_Window* sdl = SDL_CreateWindow(desc.title.c_str(), x, y, width, height, flags);
    if (!sdl) {
        g_lastError = std::string("window creation failed: ") + SDL_GetError();
        return nullptr;
    }
    auto* w = new Window;
    w->m_sdl = sdl;
    w->m_width = desc.width;
    w->m_height = desc.height;
    w->m_title = desc.title;
    w->m_proc = desc.proc;
    w->m_userData = desc.userData;
    SDL_SetWindowData(sdl, "pf::Window", w);
    if (!g_mainWindow) g_mainWindow = w;
    return w;
}

Window::~Window() {
    // Messages still queued for this window must not reach a dead object.
    g_queue.erase(
        std::remove_if(g_queue.begin(), g_queue.end(), [this](const Message& m) { return m.window == this; }),
        g_queue.end());
    {
        std::lock_guard lock(g_inboxMutex);
        std::erase_if(g_inbox, [this](const Message& m) { return m.window == this; });
    }
    if (m_proc) m_proc(this, MSG_DESTROY, 0, 0);
    if (m_sdl) SDL_DestroyWindow(m_sdl);
    if (g_mainWindow == this) g_mainWindow = nullptr;
}

void Window::Show() { SDL_ShowWindow(m_sdl); }

void Window::Raise() { SDL_RaiseWindow(m_sdl); }

void Window::HideCursor() { SDL_ShowCursor(SDL_DISABLE); }

void Window::CaptureMouse() {
    // Capture only matters while a button is held outside the window; harmless when refused.
    if (GetDisplay().ShowsWindows() && (SDL_GetMouseState(nullptr, nullptr) != 0)) SDL_CaptureMouse(SDL_TRUE);
}

bool Window::IsMinimised() const { return (SDL_GetWindowFlags(m_sdl) & SDL_WINDOW_MINIMIZED) != 0; }

void Window::ShowMaximised() {
    SDL_RestoreWindow(m_sdl);
    SDL_MaximizeWindow(m_sdl);
}

void Window::SetPresentedArea(int gameWidth, int gameHeight, int x, int y, int w, int h) {
    m_gameW = gameWidth;
    m_gameH = gameHeight;
    m_areaX = x;
    m_areaY = y;
    m_areaW = w;
    m_areaH = h;
}

void Window::ToGamePixels(int& x, int& y) const {
    if (m_gameW <= 0 || m_gameH <= 0 || m_areaW <= 0 || m_areaH <= 0) return;
    // Floor division, so the black band left or above the picture gives negative positions
    // rather than folding onto the first column.
    auto map = [](int v, int origin, int span, int game) {
        const int64_t n = static_cast<int64_t>(v - origin) * game;
        return static_cast<int>(n >= 0 ? n / span : -((-n + span - 1) / span));
    };
    x = map(x, m_areaX, m_areaW, m_gameW);
    y = map(y, m_areaY, m_areaH, m_gameH);
}

Window* FromSDLWindow(SDL_Window* window) {
    return window ? static_cast<Window*>(SDL_GetWindowData(window, "pf::Window")) : nullptr;
}

namespace {

Window* WindowFromId(uint32_t sdlId) {
    SDL_Window* sdl = SDL_GetWindowFromID(sdlId);
    if (!sdl) return g_mainWindow;
    auto* w = static_cast<Window*>(SDL_GetWindowData(sdl, "pf::Window"));
    return w ? w : g_mainWindow;
}

void Push(Window* w, uint32_t id, uint64_t wParam, int64_t lParam) {
    g_queue.push_back(Message{w, id, wParam, lParam});
}

// Latin-1 bytes of UTF-8 text; characters beyond Latin-1 have no byte and are dropped.
void PushText(Window* w, const char* utf8) {
    const auto* s = reinterpret_cast<const unsigned char*>(utf8);
    while (*s) {
        unsigned c = *s;
        if (c < 0x80) {
            Push(w, MSG_CHAR, c, 0);
            ++s;
        } else if ((c & 0xE0) == 0xC0 && (s[1] & 0xC0) == 0x80) {
            unsigned cp = ((c & 0x1F) << 6) | (s[1] & 0x3F);
            if (cp < 0x100) Push(w, MSG_CHAR, cp, 0);
            s += 2;
        } else {
            ++s;
            while ((*s & 0xC0) == 0x80) ++s;
        }
    }
}

// What the person at the desktop does: the keys, the mouse, and the focus they give the window
// or take from it. (An X server also gives the focus when the window appears, a moment that
// depends on the server, not on the game.)
bool IsRealInput(const SDL_Event& e) {
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL: return true;
    case SDL_WINDOWEVENT:
        return e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || e.window.event == SDL_WINDOWEVENT_FOCUS_LOST;
    default: return false;
    }
}

void PushPoint(Window* w, uint32_t id, int x, int y) {
    if (w) w->ToGamePixels(x, y);
    Push(w, id, 0, MakePoint(x, y));
}

void TranslateSDL(const SDL_Event& e) {
    // A script stands in for the person (its focus lines too): what the real devices and the
    // desktop's focus do must not mix in.
    if (HasEventScript() && IsRealInput(e)) return;
    switch (e.type) {
    case SDL_QUIT:
        if (g_mainWindow) Push(g_mainWindow, MSG_CLOSE, 0, 0);
        break;
    case SDL_WINDOWEVENT: {
        Window* w = WindowFromId(e.window.windowID);
        if (!w) break;
        if (e.window.event == SDL_WINDOWEVENT_CLOSE)
            Push(w, MSG_CLOSE, 0, 0);
        else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
            Push(w, MSG_ACTIVATEAPP, 1, 0);
        else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            Push(w, MSG_ACTIVATEAPP, 0, 0);
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        int vk = VirtualKeyFromSDL(e.key.keysym.sym);
        if (vk > 0)
            Push(WindowFromId(e.key.windowID), e.type == SDL_KEYDOWN ? MSG_KEYDOWN : MSG_KEYUP,
                 static_cast<uint64_t>(vk), e.key.repeat ? 1 : 0);
        break;
    }
    case SDL_TEXTINPUT: PushText(WindowFromId(e.text.windowID), e.text.text); break;
    case SDL_MOUSEMOTION: {
        // Window pixels to game pixels: the picture may be scaled and letterboxed.
        Window* w = WindowFromId(e.motion.windowID);
        PushPoint(w, MSG_MOUSEMOVE, e.motion.x, e.motion.y);
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        bool dbl = down && e.button.clicks >= 2 && e.button.clicks % 2 == 0;
        uint32_t id;
        if (e.button.button == SDL_BUTTON_LEFT)
            id = down ? (dbl ? MSG_LBUTTONDBLCLK : MSG_LBUTTONDOWN) : MSG_LBUTTONUP;
        else if (e.button.button == SDL_BUTTON_RIGHT)
            id = down ? (dbl ? MSG_RBUTTONDBLCLK : MSG_RBUTTONDOWN) : MSG_RBUTTONUP;
        else
            break;
        Window* w = WindowFromId(e.button.windowID);
        PushPoint(w, id, e.button.x, e.button.y);
        break;
    }
    case SDL_MOUSEWHEEL: {
        int y = e.wheel.y;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
        if (y != 0) Push(WindowFromId(e.wheel.windowID), MSG_MOUSEWHEEL, MakeWheel(y * 120), 0);
        break;
    }
    default: break;
    }
}

void PumpSDL() {
    {
        std::lock_guard lock(g_inboxMutex);
        for (const Message& m : g_inbox) g_queue.push_back(m);
        g_inbox.clear();
    }
    // A hang-up waits for the main window: one that comes during start-up closes the game as
    // soon as there is a window to close.
    if (g_mainWindow && TakeHangUpRequest()) Push(g_mainWindow, MSG_CLOSE, 0, 0);
    // Other programs' pastes of what the game put on the clipboard are answered here.
    PumpClipboard();
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) TranslateSDL(e);
}

}  // namespace

bool PeekMessage(Message& out, bool remove) {
    PumpSDL();
    if (g_queue.empty()) return false;
    out = g_queue.front();
    if (remove) g_queue.pop_front();
    return true;
}

bool GetMessage(Message& out) {
    for (;;) {
        PumpSDL();
        if (!g_queue.empty()) break;
        if (!SDL_WasInit(SDL_INIT_EVENTS)) {
            // Nothing can ever arrive: report a quit rather than waiting for ever.
            out = Message{nullptr, MSG_QUIT, 0, 0};
            return false;
        }
        SDL_WaitEventTimeout(nullptr, 10);
    }
    out = g_queue.front();
    g_queue.pop_front();
    return out.id != MSG_QUIT;
}

void TranslateMessage(const Message& msg) {
    if (msg.id != MSG_KEYDOWN) return;
    switch (msg.wParam) {
    case 8:
    case 9:
    case 13:
    case 27:
        // Ahead of anything queued later, as the character follows its key at once.
        g_queue.push_front(Message{msg.window, MSG_CHAR, msg.wParam, 0});
        break;
    default: break;
    }
}

int64_t DispatchMessage(const Message& msg) {
    if (!msg.window || !msg.window->GetProc()) return 0;
    return msg.window->GetProc()(msg.window, msg.id, msg.wParam, msg.lParam);
}

void PostMessage(Window* window, uint32_t id, uint64_t wParam, int64_t lParam) {
    Push(window, id, wParam, lParam);
}

void PostMessageFromAnyThread(Window* window, uint32_t id, uint64_t wParam, int64_t lParam) {
    std::lock_guard lock(g_inboxMutex);
    g_inbox.push_back(Message{window, id, wParam, lParam});
}

void PostQuitMessage(int exitCode) {
    Push(nullptr, MSG_QUIT, static_cast<uint64_t>(static_cast<uint32_t>(exitCode)), 0);
}

int64_t DefWindowProc(Window*, uint32_t, uint64_t, int64_t) { return 0; }

void ClearMessageQueue() {
    g_queue.clear();
    std::lock_guard lock(g_inboxMutex);
    g_inbox.clear();
}

int VirtualKeyFromSDL(int k) {
    if (k >= 'a' && k <= 'z') return k - 'a' + 'A';
    if (k >= '0' && k <= '9') return k;
    if (k >= SDLK_F1 && k <= SDLK_F12) return 112 + (k - SDLK_F1);
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return 97 + (k - SDLK_KP_1);
    switch (k) {
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    case SDLK_RETURN: return 13;
    case SDLK_KP_ENTER: return 13;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return 16;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return 17;
    case SDLK_LALT:
    case SDLK_RALT: return 18;
    case SDLK_PAUSE: return 19;
    case SDLK_CAPSLOCK: return 20;
    case SDLK_ESCAPE: return 27;
    case SDLK_SPACE: return 32;
    case SDLK_PAGEUP: return 33;
    case SDLK_PAGEDOWN: return 34;
    case SDLK_END: return 35;
    case SDLK_HOME: return 36;
    case SDLK_LEFT: return 37;
    case SDLK_UP: return 38;
    case SDLK_RIGHT: return 39;
    case SDLK_DOWN: return 40;
    case SDLK_INSERT: return 45;
    case SDLK_DELETE: return 46;
    case SDLK_KP_0: return 96;
    case SDLK_KP_MULTIPLY: return 106;
    case SDLK_KP_PLUS: return 107;
    case SDLK_KP_MINUS: return 109;
    case SDLK_KP_PERIOD: return 110;
    case SDLK_KP_DIVIDE: return 111;
    case SDLK_SEMICOLON: return 186;
    case SDLK_EQUALS: return 187;
    case SDLK_COMMA: return 188;
    case SDLK_MINUS: return 189;
    case SDLK_PERIOD: return 190;
    case SDLK_SLASH: return 191;
    case SDLK_BACKQUOTE: return 192;
    case SDLK_LEFTBRACKET: return 219;
    case SDLK_BACKSLASH: return 220;
    case SDLK_RIGHTBRACKET: return 221;
    case SDLK_QUOTE: return 222;
    default: return 0;
    }
}

int VirtualKeyFromName(const std::string& name) {
    if (name.empty()) return -1;
    if (std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isdigit(c); })) {
        if (name.size() == 1) return name[0];  // the digit key itself
        long v = std::strtol(name.c_str(), nullptr, 10);
        return (v > 0 && v < 256) ? static_cast<int>(v) : -1;
    }
    if (name.size() == 1 && std::isalpha(static_cast<unsigned char>(name[0])))
        return std::toupper(static_cast<unsigned char>(name[0]));
    if ((name[0] == 'F' || name[0] == 'f') && name.size() <= 3 &&
        std::isdigit(static_cast<unsigned char>(name[1]))) {
        int n = std::atoi(name.c_str() + 1);
        if (n >= 1 && n <= 12 &&
            std::all_of(name.begin() + 1, name.end(), [](unsigned char c) { return std::isdigit(c); }))
            return 111 + n;
        return -1;
    }
    for (const KeyName& k : kKeyNames)
        if (EqualNoCase(name, k.name)) return k.vk;
    return -1;
}

void OpenSplash(const std::string& title, int width, int height) {
    if (g_splash || !GetDisplay().ShowsWindows() || width <= 0 || height <= 0) return;
    // Through our own start of SDL's video, so that a display that cannot be reached is found
    // here too (SDL would otherwise start itself on an invisible driver).
    if (!InitVideo()) return;
    SDL_DisplayMode mode;
    int x = 0, y = 0;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        // Signed, so a desktop smaller than the splash puts it at the corner, not far away.
        x = std::max(0, (mode.w - width) / 2);
        y = std::max(0, (mode.h - height) / 2);
    }
    g_splash =
        SDL_CreateWindow(title.c_str(), x, y, width, height, SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR);
    RepaintSplash();
}

void RepaintSplash() {
    if (!g_splash) return;
    if (SDL_Surface* s = SDL_GetWindowSurface(g_splash)) {
        SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 24, 40, 72));
        SDL_Rect band{0, s->h - 24, s->w, 24};
        SDL_FillRect(s, &band, SDL_MapRGB(s->format, 230, 180, 40));
        SDL_UpdateWindowSurface(g_splash);
    }
}

void CloseSplash() {
    if (g_splash) SDL_DestroyWindow(g_splash);
    g_splash = nullptr;
}

}  // namespace pf
