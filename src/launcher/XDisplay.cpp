/*
 * Tests for a working X display by really opening the one DISPLAY names, then closing it.
 */
#include "launcher/LauncherDlg.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace porvex {

bool CanOpenDisplay() {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return false;
    Display* display = ::XOpenDisplay(name);
    if (!display) return false;
    ::XCloseDisplay(display);
    return true;
}

}  // namespace porvex
