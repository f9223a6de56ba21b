/*
 * Chooses a display from environment variables, keeps the installed one behind a shared pointer,
 * and answers message boxes through SDL or on stderr. InstallDisplayFromEnvironment takes the
 * choice from DisplayChoiceFromEnvironment, then builds the display and passes it to SetDisplay.
 * The desktop box hands over to the headless one when SDL gives no answer, and both reduce their
 * result to a button the box offers. GetDisplay works before any installation, since the pointer
 * starts at a built-in headless display.
 */
#include "platform/display.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pf {

namespace {

HeadlessDisplay g_headless;
// Never null, because SetDisplay turns null into g_headless; GetDisplay relies on that. It does
// not own its target, so SetDisplay(nullptr) must come before an installed display is destroyed.
Display* g_display = &g_headless;

// An empty variable counts as unset: SKARVEL_HEADLESS= with nothing after it falls through to the
// next check instead of being an error.
const char* Env(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

MbAnswer FirstButton(MbButtons buttons) { return buttons == MbButtons::YesNo ? MbAnswer::Yes : MbAnswer::Ok; }

}  // namespace

MbAnswer FitAnswer(MbAnswer wanted, MbButtons buttons) {
    switch (buttons) {
    case MbButtons::Ok: return MbAnswer::Ok;
    case MbButtons::OkCancel:
        return (wanted == MbAnswer::Cancel || wanted == MbAnswer::No) ? MbAnswer::Cancel : MbAnswer::Ok;
    case MbButtons::YesNo:
        return (wanted == MbAnswer::No || wanted == MbAnswer::Cancel) ? MbAnswer::No : MbAnswer::Yes;
    }
    return MbAnswer::Ok;
}

// The outputs are set before anything is parsed, so a false return still leaves Ok and named
// false. Only the whole word matches: "YES" is lowered to "yes" and accepted, "y" is refused.
bool MessageBoxAnswerFromEnvironment(MbAnswer& answer, bool& named) {
    named = false;
    answer = MbAnswer::Ok;
    const char* text = Env("SKARVEL_MSGBOX_ANSWER");
    if (!text) return true;
    std::string a(text);
    for (char& c : a)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    static const struct {
        const char* word;
        MbAnswer answer;
    } kWords[] = {
        {"ok", MbAnswer::Ok}, {"cancel", MbAnswer::Cancel}, {"yes", MbAnswer::Yes}, {"no", MbAnswer::No}};
    for (const auto& w : kWords) {
        if (a == w.word) {
            answer = w.answer;
            named = true;
            return true;
        }
    }
    return false;
}

MbAnswer HeadlessDisplay::MessageBox(std::string_view text, std::string_view caption, MbIcon,
                                     MbButtons buttons) {
    // A string_view need not end in a null, so the lengths are passed as precisions.
    std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
    MbAnswer wanted = MbAnswer::Ok;
    bool named = false;
    // An invalid answer was refused at start; here it stands for the first button.
    if (!MessageBoxAnswerFromEnvironment(wanted, named) || !named) return FirstButton(buttons);
    return FitAnswer(wanted, buttons);
}

MbAnswer DesktopDisplay::MessageBox(std::string_view text, std::string_view caption, MbIcon icon,
                                    MbButtons buttons) {
    // SDL wants null-terminated text, and box only points at these copies, so they must outlive
    // the SDL_ShowMessageBox call.
    std::string textZ(text);
    std::string captionZ(caption);
    SDL_MessageBoxButtonData data[2];
    int count = 0;
    switch (buttons) {
    case MbButtons::Ok:
        // The button ids are MbAnswer values, which lets the pressed id be cast straight back. A
        // lone OK takes Escape as well as Return.
        data[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                         static_cast<int>(MbAnswer::Ok), "OK"};
        break;
    case MbButtons::OkCancel:
        data[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, static_cast<int>(MbAnswer::Ok), "OK"};
        data[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, static_cast<int>(MbAnswer::Cancel),
                         "Cancel"};
        break;
    case MbButtons::YesNo:
        data[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, static_cast<int>(MbAnswer::Yes), "Yes"};
        data[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, static_cast<int>(MbAnswer::No), "No"};
        break;
    }
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    if (icon == MbIcon::Warning || icon == MbIcon::Question)
        flags = SDL_MESSAGEBOX_WARNING;
    else if (icon == MbIcon::Error)
        flags = SDL_MESSAGEBOX_ERROR;
    SDL_MessageBoxData box = {};
    box.flags = flags;
    box.window = nullptr;
    box.title = captionZ.c_str();
    box.message = textZ.c_str();
    box.numbuttons = count;
    box.buttons = data;
    // Stays negative if SDL succeeds without naming a button; that case takes the headless answer
    // too.
    int pressed = -1;
    if (SDL_ShowMessageBox(&box, &pressed) != 0 || pressed < 0)
        return g_headless.MessageBox(text, caption, icon, buttons);  // shown nowhere: say it on stderr
    return FitAnswer(static_cast<MbAnswer>(pressed), buttons);
}

Display& GetDisplay() { return *g_display; }

void SetDisplay(Display* display) { g_display = display ? display : &g_headless; }

// The order decides conflicts: SKARVEL_HEADLESS=1 wins over a set DISPLAY, while 0 only passes to
// the next check, so 0 with SDL_VIDEODRIVER=dummy is still Headless.
DisplayChoice DisplayChoiceFromEnvironment(std::string& error) {
    error.clear();
    MbAnswer answer;
    bool named = false;
    if (!MessageBoxAnswerFromEnvironment(answer, named)) {
        // Env cannot return null here: the parse fails only for a non-empty value.
        error = std::string("SKARVEL_MSGBOX_ANSWER=") + Env("SKARVEL_MSGBOX_ANSWER") +
                " is not an answer: use ok, cancel, yes or no";
        return DisplayChoice::None;
    }
    const char* headless = Env("SKARVEL_HEADLESS");
    if (headless && std::strcmp(headless, "0") != 0 && std::strcmp(headless, "1") != 0) {
        error = std::string("SKARVEL_HEADLESS=") + headless +
                " is not valid: use 1 to run without a display, 0 (or unset) to use one";
        return DisplayChoice::None;
    }
    if (headless && std::strcmp(headless, "1") == 0) return DisplayChoice::Headless;
    const char* driver = Env("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0))
        return DisplayChoice::Headless;
    if (Env("DISPLAY") || Env("WAYLAND_DISPLAY")) return DisplayChoice::Desktop;
    error =
        "no display: neither DISPLAY nor WAYLAND_DISPLAY is set; start the game on a desktop, "
        "or set SKARVEL_HEADLESS=1 to run it without one";
    return DisplayChoice::None;
}

std::unique_ptr<Display> InstallDisplayFromEnvironment(std::string& error) {
    std::unique_ptr<Display> display;
    switch (DisplayChoiceFromEnvironment(error)) {
    case DisplayChoice::Desktop: display = std::make_unique<DesktopDisplay>(); break;
    case DisplayChoice::Headless: display = std::make_unique<HeadlessDisplay>(); break;
    case DisplayChoice::None: return nullptr;
    }
    // Only the raw pointer is installed, so the caller must keep the returned object alive while
    // it is in use. The None case returned earlier and leaves the previous display in place.
    SetDisplay(display.get());
    return display;
}

}  // namespace pf
