#pragma once
// The desktop's clipboard, for the one thing the game puts there: a picture (the print
// manager's page). SDL's clipboard carries text only, so the picture goes its own way: on X11 a
// connection of our own owns the CLIPBOARD selection and hands the picture, as a PNG, to every
// program that asks for it while the game owns the selection. Chosen once, at the first need:
// X11 when windows are seen and the X display opens, otherwise none (headless: every copy
// fails, as a copy to a clipboard that cannot be opened does).

#include <memory>

#include "platform/window.h"

namespace pf {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Puts the picture on the clipboard in place of what was there; false when it could not
    // (the clipboard is then as it was).
    virtual bool PutImage(const Image& image) = 0;
    // Answers what other programs asked of the clipboard since the last call. The window
    // module's message pump calls it, so a paste is served while the game runs its frames.
    virtual void Pump() {}
};

class NoClipboard : public Clipboard {
public:
    bool PutImage(const Image&) override { return false; }
};

// The X11 clipboard on the display of that name (null: $DISPLAY); null when it cannot be opened.
std::unique_ptr<Clipboard> MakeX11Clipboard(const char* displayName = nullptr);

// The installed clipboard; the system's own until SetClipboard. SetClipboard(nullptr) restores
// it; the caller keeps ownership of the clipboard it installs.
Clipboard& GetClipboard();
void SetClipboard(Clipboard* clipboard);
// Pumps the installed clipboard; nothing when none was ever asked for (no connection is made
// just to pump it).
void PumpClipboard();

}  // namespace pf
