/*
 * Creates the game window and turns its messages into events, shell service calls and world
 * updates. The window carries a pointer to its CWin as user data, by which WindowProc finds the
 * object again; without that link or a running application, messages get the default handling.
 * Mouse moves store a limited position that the button messages reuse. Timer messages turn the
 * ticks counted since the last one into a world update and, during a race, into a count per tick
 * number.
 */
#include "app/Win.h"

#include "app/App.h"
#include "app/ErrorMan.h"
#include "app/EventMan.h"
#include "app/GameStateMan.h"
#include "app/GameTimer.h"
#include "app/Message.h"
#include "app/ScreenMode.h"
#include "app/ShellServices.h"

#include <algorithm>

namespace {
// Shared by the whole file rather than kept per window; constructing a CWin resets them.
int g_tickCounts[50];
int g_tickBounds[50];
}  // namespace

CWin::CWin(int width, int height, bool windowed) {
    if (!CreateAndRegisterWindow(width, height, windowed))
        CErrorMan::LogError(CErrorMan::kFatalChannel, "CreateAndRegisterWindow failure: ");
    for (int i = 0; i < 50; ++i) {
        g_tickCounts[i] = 0;
        g_tickBounds[i] = i;
    }
}

CWin::~CWin() {
    if (m_hWnd) {
        pf::Window* w = m_hWnd;
        // Unlinked before the delete, so a destroy message raised by it gets the default handling
        // and posts no quit.
        w->SetUserData(nullptr);
        delete w;
        m_hWnd = nullptr;
    }
}

bool CWin::CreateAndRegisterWindow(int width, int height, bool windowed) {
    pf::WindowDesc desc;
    desc.title = kTitle;
    desc.width = width;
    desc.height = height;
    desc.fullscreen = !windowed;
    desc.proc = &CWin::WindowProc;
    pf::Window* w = pf::Window::Create(desc);
    if (!w) return false;
    w->Show();
    w->Raise();
    // Linked only after showing and raising, so messages sent during those two calls do not reach
    // the game's handling.
    w->SetUserData(this);
    m_hWnd = w;
    return true;
}

int CWin::GetTickCount(int bucket) { return (bucket >= 0 && bucket < 50) ? g_tickCounts[bucket] : 0; }

int64_t CWin::WindowProc(pf::Window* window, uint32_t message, uint64_t wParam, int64_t lParam) {
    auto* self = window ? static_cast<CWin*>(window->GetUserData()) : nullptr;
    if (!self || self->m_hWnd != window || !g_pApp || !g_pApp->IsRunning())
        return pf::DefWindowProc(window, message, wParam, lParam);

    CEventMan* events = g_pApp->GetEventMan();
    CShellServices& fe = ShellServices();
    switch (message) {
    case pf::MSG_DESTROY: pf::PostQuitMessage(0); return 0;
    case pf::MSG_CLOSE:
        // The window stays; the next frame update ends the game.
        if (events) events->Post(ZANKMSG_QUIT);
        return 0;
    case pf::MSG_ACTIVATEAPP:
        if (wParam) {
            fe.ReshowSlideOuts();
            fe.DrawTaunts();
            fe.RecreatePointer();
        }
        break;
    case pf::MSG_KEYDOWN:
        if (events) events->SetKeyPressed(static_cast<int>(wParam));
        return 0;
    case pf::MSG_CHAR: fe.OnChar(static_cast<unsigned char>(wParam & 0xFF)); return 0;
    case pf::MSG_MOUSEMOVE: {
        window->HideCursor();
        bool large = g_pApp->GetResolution() == kScreen800;
        int x = std::min(pf::PointX(lParam), large ? GetMaxCursorX800() : GetMaxCursorX640());
        int y = std::min(pf::PointY(lParam), large ? GetMaxCursorY800() : GetMaxCursorY640());
        self->SetMousePosition(x, y);
        window->CaptureMouse();
        self->SetLastMovePosition(x, y);
        if (events) {
            events->SetLatched2(x, y, ZANKMSG_MOUSE_MOVED);
            events->SetLatched2(x, y, ZANKMSG_UI_MOUSE_MOVED);
        }
        break;
    }
    case pf::MSG_LBUTTONDOWN:
    case pf::MSG_RBUTTONDOWN:
        // Uses the stored, limited position rather than the coordinates in this message.
        fe.OnMouseDown(self->GetMouseX(), self->GetMouseY(),
                       message == pf::MSG_LBUTTONDOWN ? MOUSE_BUTTON_LEFT : MOUSE_BUTTON_RIGHT);
        break;
    case pf::MSG_LBUTTONUP:
    case pf::MSG_RBUTTONUP: {
        const int button = message == pf::MSG_LBUTTONUP ? MOUSE_BUTTON_LEFT : MOUSE_BUTTON_RIGHT;
        // Read before OnMouseUp, so the events below keep these coordinates even if that call
        // moves the pointer. Of the three, only ZANKMSG_MOUSE_CLICKED carries the message's own,
        // unlimited point.
        int x = self->GetMouseX();
        int y = self->GetMouseY();
        fe.OnMouseUp(x, y, button);
        if (events) {
            events->SetLatched3(pf::PointX(lParam), pf::PointY(lParam), button, ZANKMSG_MOUSE_CLICKED);
            events->SetLatched3(x, y, button, ZANKMSG_EDITOR_MOUSE_CLICKED);
            events->SetLatched3(x, y, button, ZANKMSG_UI_MOUSE_CLICKED);
        }
        break;
    }
    case pf::MSG_MOUSEWHEEL: fe.OnMouseWheel(pf::WheelDelta(wParam)); break;
    case kGameTimerMessage:
        // The ticks since the last such message, as one world update of at most 66 ms. The
        // count is taken before anything else, whatever the world: the timer posts again only
        // when it counts up from 0, so a count left standing would stop the messages for good,
        // and the ticks that come during the update are the next message's.
        if (CGameTimer* timer = g_pApp->GetGameTimer()) {
            const int ticks = timer->ClearPendingTicks();
            if (fe.GetCurrentWorldType() != WORLD_TYPE_NONE) {
                CGameStateMan* states = g_pApp->GetGameStateMan();
                // Only updates during a race are counted, under their tick number. Counts of 50 or
                // more fit no bucket and are left out, though the world is still updated.
                if (states && states->GetState() == STATE_RACE && ticks >= 0 && ticks < 50)
                    ++g_tickCounts[ticks];
                // With a 10 ms period, 3 ticks would give 30 ms and 9 would give 66 instead of 90.
                // The cast comes first so that the product is made in 64 bits.
                const int64_t ms = std::min<int64_t>(static_cast<int64_t>(ticks) * timer->GetPeriod(), 66);
                fe.UpdateCurrentWorld(static_cast<uint32_t>(ms));
            }
        }
        break;
    case pf::MSG_RESTART_REQUEST:
        // A scripted run asks for what the options screen asks after a resolution change.
        g_pApp->RequestRestart();
        return 0;
    default: break;
    }
    // Messages that break out of the switch still get the default handling after the game's own;
    // those that return do not.
    return pf::DefWindowProc(window, message, wParam, lParam);
}
