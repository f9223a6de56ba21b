#pragma once
// Where the game shows itself, chosen once at start like the clock: on a desktop (SDL's video
// on the real display, SDL's message boxes) or headless (SDL's dummy video driver, whatever the
// environment names; message boxes written to stderr and answered from SKARVEL_MSGBOX_ANSWER).
// The window module and the message box ask the installed display; nothing else decides.

#include <memory>
#include <string>
#include <string_view>

namespace pf {

enum class MbIcon { None, Information, Warning, Error, Question };
enum class MbButtons { Ok, OkCancel, YesNo };
enum class MbAnswer { Ok, Cancel, Yes, No };

class Display {
public:
    virtual ~Display() = default;
    // False for the headless display: no window is ever visible, so nothing may wait on one
    // (full screen, a splash, mouse capture).
    virtual bool ShowsWindows() const = 0;
    // The SDL video driver that must be used, or null for SDL's own choice.
    virtual const char* VideoDriver() const = 0;
    // A modal box; the answer is one of the buttons offered.
    virtual MbAnswer MessageBox(std::string_view text, std::string_view caption, MbIcon icon,
                                MbButtons buttons) = 0;
};

// SDL's boxes; a box that cannot be shown answers as the headless one does.
class DesktopDisplay : public Display {
public:
    bool ShowsWindows() const override { return true; }
    const char* VideoDriver() const override { return nullptr; }
    MbAnswer MessageBox(std::string_view text, std::string_view caption, MbIcon icon,
                        MbButtons buttons) override;
};

// "[caption] text" on stderr; the answer named by SKARVEL_MSGBOX_ANSWER (ok, cancel, yes, no;
// any case), else the first button. An answer the box does not offer becomes its nearest one
// (yes<->ok, no<->cancel).
class HeadlessDisplay : public Display {
public:
    bool ShowsWindows() const override { return false; }
    const char* VideoDriver() const override { return "dummy"; }
    MbAnswer MessageBox(std::string_view text, std::string_view caption, MbIcon icon,
                        MbButtons buttons) override;
};

// The installed display; the headless one until SetDisplay, so that tests and tools never
// open a window or a box on someone's desktop. SetDisplay(nullptr) restores it; the caller
// keeps ownership of the display it installs.
Display& GetDisplay();
void SetDisplay(Display* display);

// The choice the environment makes: headless when SKARVEL_HEADLESS=1 or SDL_VIDEODRIVER is
// "dummy" or "offscreen"; the desktop when DISPLAY or WAYLAND_DISPLAY is set; otherwise none
// (the game cannot be seen: it says so rather than run invisibly). Invalid values
// (SKARVEL_HEADLESS other than 0 or 1, an unknown SKARVEL_MSGBOX_ANSWER) choose None too.
// error then holds one line saying what is wrong and what to do.
enum class DisplayChoice { Desktop, Headless, None };
DisplayChoice DisplayChoiceFromEnvironment(std::string& error);
// Makes and installs the display the environment chooses; null (with error set) for None.
std::unique_ptr<Display> InstallDisplayFromEnvironment(std::string& error);

// The answer SKARVEL_MSGBOX_ANSWER names (named true); unset or empty names none (named false,
// the box's first button counts). False when it is set to anything else.
bool MessageBoxAnswerFromEnvironment(MbAnswer& answer, bool& named);

// The answer fitted to the buttons offered.
MbAnswer FitAnswer(MbAnswer wanted, MbButtons buttons);

}  // namespace pf
