// The X11 clipboard. X keeps no clipboard contents itself: the program that owns the CLIPBOARD
// selection is asked for them by every program that pastes, in the format that program names.
// A connection of our own (not SDL's, whose events the window module reads) owns the selection
// with a small window that is never shown, and answers TARGETS, TIMESTAMP and image/png from
// the main loop's pump for as long as no other program takes the selection over.
#include "platform/clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <vector>

namespace pf {

namespace {

// Errors on our connection (a requestor whose window went away before its answer) are no
// reason to end the game, as Xlib's default handler would; those of other connections (SDL's)
// go on to the handler that was there before.
::Display* g_ownConnection = nullptr;
XErrorHandler g_previousHandler = nullptr;
int OnXError(::Display* display, XErrorEvent* error) {
    if (display == g_ownConnection) return 0;
    return g_previousHandler ? g_previousHandler(display, error) : 0;
}

class X11Clipboard : public Clipboard {
public:
    explicit X11Clipboard(::Display* display) : m_display(display) {
        m_window = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, CopyFromParent, InputOnly,
                                 CopyFromParent, 0, nullptr);
        XSelectInput(display, m_window, PropertyChangeMask);
        m_clipboard = XInternAtom(display, "CLIPBOARD", False);
        m_targets = XInternAtom(display, "TARGETS", False);
        m_timestamp = XInternAtom(display, "TIMESTAMP", False);
        m_png = XInternAtom(display, "image/png", False);
        m_stamp = XInternAtom(display, "SKARVEL_CLIPBOARD_TIME", False);
        g_ownConnection = display;
        g_previousHandler = XSetErrorHandler(&OnXError);
    }
    ~X11Clipboard() override {
        XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
        // Ours goes only when it is still the one installed: a handler set after it stays (it
        // may pass errors on to ours, which then passes them on to the one before).
        const XErrorHandler found = XSetErrorHandler(g_previousHandler);
        if (found != &OnXError) XSetErrorHandler(found);
        g_ownConnection = nullptr;
    }

    bool PutImage(const Image& image) override {
        std::vector<uint8_t> png;
        if (!EncodePng(image, png)) return false;
        // The largest property one request can set; larger pictures would need the
        // incremental transfer, which a page (600 x 800) never comes near.
        const long maxRequest = XExtendedMaxRequestSize(m_display) > 0 ? XExtendedMaxRequestSize(m_display)
                                                                       : XMaxRequestSize(m_display);
        if (png.size() + 1024 > static_cast<std::size_t>(maxRequest) * 4) return false;
        const Time when = ServerTime();
        XSetSelectionOwner(m_display, m_clipboard, m_window, when);
        if (XGetSelectionOwner(m_display, m_clipboard) != m_window) return false;
        m_picture = std::move(png);
        m_ownedSince = when;
        XFlush(m_display);
        return true;
    }

    void Pump() override {
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == SelectionRequest)
                Answer(event.xselectionrequest);
            else if (event.type == SelectionClear && event.xselectionclear.selection == m_clipboard)
                m_picture.clear();  // another program's contents replace ours
        }
    }

private:
    // The selection is taken with the server's time of now (not CurrentTime, which would let an
    // older request win a race against a newer owner): a property change on our own window
    // brings it back with the event it causes.
    Time ServerTime() {
        const unsigned char nothing = 0;
        XChangeProperty(m_display, m_window, m_stamp, XA_INTEGER, 8, PropModeAppend, &nothing, 0);
        XEvent event;
        XWindowEvent(m_display, m_window, PropertyChangeMask, &event);
        return event.xproperty.time;
    }

    void Answer(const XSelectionRequestEvent& request) {
        // Old clients name no property: the answer goes into the one named like the target.
        const Atom property = request.property != None ? request.property : request.target;
        bool given = false;
        const bool ours = request.selection == m_clipboard && !m_picture.empty() &&
                          (request.time == CurrentTime || request.time >= m_ownedSince);
        if (ours && request.target == m_targets) {
            const Atom targets[] = {m_targets, m_timestamp, m_png};
            XChangeProperty(m_display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(targets), 3);
            given = true;
        } else if (ours && request.target == m_timestamp) {
            const long since = static_cast<long>(m_ownedSince);
            XChangeProperty(m_display, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&since), 1);
            given = true;
        } else if (ours && request.target == m_png) {
            XChangeProperty(m_display, request.requestor, property, m_png, 8, PropModeReplace, m_picture.data(),
                            static_cast<int>(m_picture.size()));
            given = true;
        }
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = m_display;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.property = given ? property : None;
        reply.xselection.time = request.time;
        XSendEvent(m_display, request.requestor, False, NoEventMask, &reply);
        XFlush(m_display);
    }

    ::Display* m_display;
    ::Window m_window = 0;
    Atom m_clipboard = None, m_targets = None, m_timestamp = None, m_png = None, m_stamp = None;
    std::vector<uint8_t> m_picture;  // the PNG while the selection is ours; empty otherwise
    Time m_ownedSince = CurrentTime;
};

}  // namespace

std::unique_ptr<Clipboard> MakeX11Clipboard(const char* displayName) {
    // One clipboard connection at a time: the error handler knows it by its pointer.
    if (g_ownConnection) return nullptr;
    ::Display* display = XOpenDisplay(displayName);
    if (!display) return nullptr;
    return std::make_unique<X11Clipboard>(display);
}

}  // namespace pf
