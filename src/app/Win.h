// The game's one window: a borderless window as large as the screen mode, which the 3D device
// takes over. Its procedure is where input enters the game: mouse and key messages become
// latched messages of the event manager for the next frame update, and presses, releases,
// characters and the wheel go straight to the slide-out panels. It also keeps the last mouse
// position, clamped to the screen, for everybody who draws or hit-tests the pointer.
#pragma once

#include "platform/window.h"

#include <cstdint>

class CWin {
public:
    static constexpr const char* kClassName = "Zibo Skarvel";
    static constexpr const char* kTitle = "Zibo Skarvel";

    // Opens the window at width x height (full screen unless windowed); on failure the handle
    // stays null.
    CWin(int width, int height, bool windowed);
    virtual ~CWin();

    bool CreateAndRegisterWindow(int width, int height, bool windowed);
    pf::Window* GetHandle() const { return m_hWnd; }

    int GetMouseX() const { return m_iMouseX; }
    int GetMouseY() const { return m_iMouseY; }
    int GetLastMoveX() const { return m_iLastMoveX; }
    int GetLastMoveY() const { return m_iLastMoveY; }
    void SetMousePosition(int x, int y) {
        m_iMouseX = x;
        m_iMouseY = y;
    }
    void SetLastMovePosition(int x, int y) {
        m_iLastMoveX = x;
        m_iLastMoveY = y;
    }

    static int GetMaxCursorX640() { return 620; }
    static int GetMaxCursorY640() { return 460; }
    static int GetMaxCursorX800() { return 770; }
    static int GetMaxCursorY800() { return 570; }

    static int64_t WindowProc(pf::Window* window, uint32_t message, uint64_t wParam, int64_t lParam);

    // Window ticks per update, counted by the game timer's message (never sent in this game).
    static int GetTickCount(int bucket);

private:
    pf::Window* m_hWnd = nullptr;
    int m_iMouseX = -1;
    int m_iMouseY = -1;
    int m_iLastMoveX = -1;
    int m_iLastMoveY = -1;
};
