// The game's window, its message procedure and the message queue, over SDL2.
//
// The game sees one thread-affine queue of small messages, like the message loop it was
// written for: the platform turns SDL events into messages (key codes, characters, mouse,
// wheel, activation, close), the game drains the queue once per frame and dispatches each
// message to the procedure of its window. Without a display (CI, SDL_VIDEODRIVER=dummy) SDL's
// dummy driver stands in; a scripted input source (SKARVEL_EVENTS) can feed the queue.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;

namespace pf {

// Message ids. Our own numbering; only the user range start is fixed because the game timer
// posts user message 1025.
enum : uint32_t {
    MSG_NULL = 0,
    MSG_DESTROY = 1,
    MSG_CLOSE = 2,
    MSG_QUIT = 3,
    MSG_ACTIVATEAPP = 4,  // wParam: 1 when the game becomes active, 0 when it loses focus
    MSG_KEYDOWN = 10,     // wParam: virtual-key code
    MSG_KEYUP = 11,       // wParam: virtual-key code
    MSG_CHAR = 12,        // wParam: character byte (control characters included)
    MSG_MOUSEMOVE = 20,   // lParam: point (PointX/PointY)
    MSG_LBUTTONDOWN = 21,
    MSG_LBUTTONUP = 22,
    MSG_LBUTTONDBLCLK = 23,  // second press of a double click
    MSG_RBUTTONDOWN = 24,
    MSG_RBUTTONUP = 25,
    MSG_RBUTTONDBLCLK = 26,
    MSG_MOUSEWHEEL = 27,        // wParam: signed high word = delta (120 per notch)
    MSG_RESTART_REQUEST = 100,  // scripted: ask the game to restart itself
    MSG_USER = 1024,
};

class Window;

struct Message {
    Window* window = nullptr;
    uint32_t id = MSG_NULL;
    uint64_t wParam = 0;
    int64_t lParam = 0;
};

using WindowProc = int64_t (*)(Window* window, uint32_t id, uint64_t wParam, int64_t lParam);

// Point packing of mouse messages: signed 16-bit x in the low word, y in the high word.
int64_t MakePoint(int x, int y);
int PointX(int64_t lParam);
int PointY(int64_t lParam);
// Wheel delta packing: signed 16-bit delta in the high word of wParam.
uint64_t MakeWheel(int delta);
int WheelDelta(uint64_t wParam);

struct WindowDesc {
    std::string title;
    int width = 640;
    int height = 480;
    bool fullscreen = true;  // borderless, scaled over the desktop; false: a plain window
    WindowProc proc = nullptr;
    void* userData = nullptr;
};

class Window {
public:
    // Opens the window (initialising SDL video when needed, on the driver the installed display
    // names). Returns null on failure, with the reason in LastError().
    static Window* Create(const WindowDesc& desc);
    ~Window();

    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    SDL_Window* GetSDLWindow() const { return m_sdl; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    const std::string& GetTitle() const { return m_title; }
    WindowProc GetProc() const { return m_proc; }
    void* GetUserData() const { return m_userData; }
    void SetUserData(void* data) { m_userData = data; }

    void Show();
    void Raise();  // bring to the front and give it the keyboard focus
    void HideCursor();
    void CaptureMouse();
    bool IsMinimised() const;
    void ShowMaximised();

    // Where the presentation put the game's picture: its size in game pixels and the rectangle
    // it fills in window pixels. Real mouse positions are mapped back through it, so the game
    // sees its own pixels however the picture is scaled.
    void SetPresentedArea(int gameWidth, int gameHeight, int x, int y, int w, int h);
    void ToGamePixels(int& x, int& y) const;

private:
    Window() = default;
    SDL_Window* m_sdl = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_gameW = 0, m_gameH = 0;  // 0: the picture is shown unscaled at (0, 0)
    int m_areaX = 0, m_areaY = 0, m_areaW = 0, m_areaH = 0;
    std::string m_title;
    WindowProc m_proc = nullptr;
    void* m_userData = nullptr;
};

// Ends SDL altogether (every subsystem, whoever started it); the program's last act, after every
// window, device and audio stream is gone.
void ShutdownSDL();

// The text of the last failure of this module.
const std::string& LastError();

// The window that receives close requests and scripted input: the first window created.
Window* MainWindow();
// The pf::Window of an SDL window, or null.
Window* FromSDLWindow(SDL_Window* window);

// The queue. PeekMessage first moves pending SDL events into it. GetMessage waits for a message
// and returns false for MSG_QUIT (the message is still returned in out).
bool PeekMessage(Message& out, bool remove);
bool GetMessage(Message& out);
// Key-down of Backspace, Tab, Return or Escape adds the matching character message (SDL's text
// input never carries control characters, the game's text boxes rely on them).
void TranslateMessage(const Message& msg);
int64_t DispatchMessage(const Message& msg);
void PostMessage(Window* window, uint32_t id, uint64_t wParam, int64_t lParam);
// The one post another thread may make (the game timer's); the message joins the queue at the
// next PeekMessage or GetMessage.
void PostMessageFromAnyThread(Window* window, uint32_t id, uint64_t wParam, int64_t lParam);
void PostQuitMessage(int exitCode);
int64_t DefWindowProc(Window* window, uint32_t id, uint64_t wParam, int64_t lParam);
// Drops every queued message (tests).
void ClearMessageQueue();

// Virtual-key codes: of an SDL key (0 when the game has no code for it) and of a key name as
// written in event scripts ("A", "F1", "Escape", "Left", ... or a decimal code; -1 unknown).
int VirtualKeyFromSDL(int sdlKeycode);
int VirtualKeyFromName(const std::string& name);

// A splash window centred on the desktop (nothing without a display). Close with CloseSplash.
void OpenSplash(const std::string& title, int width, int height);
void RepaintSplash();
void CloseSplash();

// The picture the window shows. The presentation layer above installs a source of its presented
// image (the game program, at start; removed at stop); without one, or while it has no picture,
// the picture is a black frame of the window's size.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3 bytes, rows top to bottom
};
class PresentedImageSource {
public:
    virtual ~PresentedImageSource() = default;
    // False when there is no picture to show.
    virtual bool Read(Image& out) {
        (void)out;
        return false;
    }
};
// The caller keeps ownership; null removes it.
void SetPresentedImageSource(PresentedImageSource* source);
bool GetPresentedImage(Image& out);
// Writes an 8-bit RGB PNG (through a temporary name, then renamed). False with LastError() set.
bool WritePng(const std::string& path, const Image& image);
// The same PNG file's bytes, in memory (the clipboard's picture).
bool EncodePng(const Image& image, std::vector<uint8_t>& png);

// Scripted input. A script is lines of "<frame> <event> [args]" (see README.md); '#' starts a
// comment. LoadEventScript returns false with a message naming the line when it cannot be used.
// While a script drives the run, the real keyboard and mouse and the desktop's focus changes do
// not reach the game, so that a run replays the same whatever the person at the display does.
bool LoadEventScript(const std::string& path, std::string& error);
bool ParseEventScript(const std::string& text, std::string& error);
bool HasEventScript();
void ClearEventScript();
// Called by the main loop after each frame update: the events of that frame (counted from 0)
// enter the queue in file order, and its screenshots are written.
void EndOfUpdate();
// Frames ended so far.
uint64_t UpdateCount();
// "<frame> wait panel <index> [<updates>]" holds the script until the game answers that the panel
// is current and still; the game installs the question (null: never). After 600 updates of
// waiting (or the number given, up to 100000) the script gives up: a message, a close request, and ScriptFailed() is true for the exit status.
constexpr int kScriptPanelCount = 19;
using ScriptWaitQuery = bool (*)(int panel);
void SetScriptWaitQuery(ScriptWaitQuery query);
bool ScriptFailed();

}  // namespace pf
