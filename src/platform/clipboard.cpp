#include "platform/clipboard.h"

#include "platform/display.h"

namespace pf {

namespace {

Clipboard* g_clipboard = nullptr;
std::unique_ptr<Clipboard> g_systemClipboard;

}  // namespace

Clipboard& GetClipboard() {
    if (g_clipboard) return *g_clipboard;
    if (!g_systemClipboard) {
        // Headless there is no desktop to paste on, even when an X display happens to be set.
        if (GetDisplay().ShowsWindows()) g_systemClipboard = MakeX11Clipboard();
        if (!g_systemClipboard) g_systemClipboard = std::make_unique<NoClipboard>();
    }
    return *g_systemClipboard;
}

void SetClipboard(Clipboard* clipboard) { g_clipboard = clipboard; }

void PumpClipboard() {
    if (g_clipboard)
        g_clipboard->Pump();
    else if (g_systemClipboard)
        g_systemClipboard->Pump();
}

}  // namespace pf
