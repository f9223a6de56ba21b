/*
 * Puts the launcher on screen with FLTK: one window of buttons beside a painted picture, and modal
 * boxes that run their own event loop until answered. Run starts the controller, shows the window
 * and arms a 50 ms timer; button clicks then go to the controller, which answers through
 * SetCaption, Enable and the other view calls. A tick polls the controller, plays at most one
 * script line and takes a second launcher's request. m_boxesOpen and m_closed are shared by these
 * paths and hold them back while a box waits or once the window is closed.
 */
#include "launcher/LauncherDlg.h"

#include "launcher/ToolkitOptions.h"
#include "platform/window.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Menu_Button.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Return_Button.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace porvex {

namespace {

// Layout: the buttons in a column at the left, the picture in the area beside them.
constexpr int kWidth = 540, kHeight = 300;
constexpr int kMargin = 16, kButtonWidth = 170, kButtonHeight = 32, kButtonGap = 12;
constexpr int kPictureX = kMargin * 2 + kButtonWidth, kPictureY = kMargin;
constexpr int kPictureW = kWidth - kPictureX - kMargin, kPictureH = kHeight - 2 * kMargin;
// Same order as m_buttons: Button and OnButton go between id and widget by the shared index.
const int kControls[5] = {kMainAction, kReadme, kReinstall, kWebPage, kExit};

// The picture box: the program's own bitmap with the game's name over it.
class CPictureBox : public Fl_Box {
public:
    CPictureBox(int x, int y, int w, int h)
        : Fl_Box(x, y, w, h), m_pixels(LauncherPicture(w, h)), m_image(m_pixels.data(), w, h, 3) {}
    void draw() override {
        m_image.draw(x(), y());
        fl_font(FL_HELVETICA_BOLD, 34);
        fl_color(fl_rgb_color(40, 20, 10));
        fl_draw("SKARVEL", x() + 22, y() + 52);
        fl_color(fl_rgb_color(255, 214, 64));
        fl_draw("SKARVEL", x() + 20, y() + 50);
        fl_font(FL_HELVETICA_ITALIC, 14);
        fl_color(FL_WHITE);
        fl_draw("Build it. Race it.", x() + 22, y() + 72);
    }

private:
    // Declared before m_image because members are built in this order and Fl_RGB_Image keeps a
    // pointer to the bytes without copying them.
    std::vector<unsigned char> m_pixels;
    Fl_RGB_Image m_image;
};

// The box's icon: a coloured disc with its sign.
class CIconBox : public Fl_Box {
public:
    CIconBox(int x, int y, pf::MbIcon icon) : Fl_Box(x, y, 40, 40), m_icon(icon) {}
    void draw() override {
        const char* sign = "";
        Fl_Color colour = FL_DARK_BLUE;
        switch (m_icon) {
        case pf::MbIcon::Question:
            sign = "?";
            colour = fl_rgb_color(40, 90, 200);
            break;
        case pf::MbIcon::Information:
            sign = "i";
            colour = fl_rgb_color(40, 90, 200);
            break;
        case pf::MbIcon::Warning:
            sign = "!";
            colour = fl_rgb_color(220, 160, 0);
            break;
        case pf::MbIcon::Error:
            sign = "x";
            colour = fl_rgb_color(200, 30, 30);
            break;
        default: return;  // no icon
        }
        fl_color(colour);
        fl_pie(x(), y(), w(), h(), 0, 360);
        fl_color(FL_WHITE);
        fl_font(FL_HELVETICA_BOLD, 26);
        fl_draw(sign, x(), y(), w(), h(), FL_ALIGN_CENTER);
    }

private:
    pf::MbIcon m_icon;
};

struct BoxState {
    pf::MbAnswer answer;
    bool done = false;
};

struct ButtonChoice {
    BoxState* state;
    pf::MbAnswer answer;
};

void OnBoxButton(Fl_Widget*, void* data) {
    auto* choice = static_cast<ButtonChoice*>(data);
    choice->state->answer = choice->answer;
    choice->state->done = true;
}

// Leaves answer alone, so the value ShowBox stored beforehand becomes the result.
void OnBoxClose(Fl_Widget*, void* data) {
    auto* state = static_cast<BoxState*>(data);
    state->done = true;
}

std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// Computes each pixel from its position, later layers painting over earlier ones. Rows run from
// the top, three bytes a pixel: pixel (x, y) starts at (y * width + x) * 3, and 322 by 268 takes
// 258888 bytes.
std::vector<unsigned char> LauncherPicture(int width, int height) {
    std::vector<unsigned char> rgb(std::size_t(width) * std::size_t(height) * 3);
    const int horizon = height * 11 / 20;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
            double r, g, b;
            if (y < horizon) {  // evening sky
                const double t = double(y) / horizon;
                r = 60 + 180 * t;
                g = 90 + 90 * t;
                b = 170 - 60 * t;
                // the sun
                const double dx = x - width * 0.72, dy = y - horizon * 0.78;
                if (dx * dx + dy * dy < 26.0 * 26.0) r = 255, g = 220, b = 120;
            } else {
                // jungle ground with a road running to the horizon
                const double t = double(y - horizon) / (height - horizon);
                // t runs from 0 at the horizon towards 1 at the bottom; the factor (1 - t) fades
                // the bend out, so the road reaches the lower edge in the middle.
                const double centre = width * 0.5 + std::sin(t * 3.0) * width * 0.12 * (1 - t);
                const double half = 6 + t * width * 0.33;
                const double off = std::abs(x - centre);
                if (off < half) {
                    r = g = b = 80 + 40 * t;
                    // Dashes of the centre line: the number falls from 40 towards 8 down the road,
                    // and rows where its whole part is even are painted.
                    if (off < 2 + t * 4 && int((1 - t) * 40 + t * 8) % 2 == 0) r = g = 235, b = 200;
                    if (off > half - 2 - t * 8) r = 200, g = 40, b = 30;
                } else {
                    r = 30 + 40 * t;
                    g = 110 + 60 * t + 10 * std::sin(x * 0.3 + y * 0.7);
                    b = 40;
                }
            }
            // hills on the horizon
            const double hill = horizon - 18 - 14 * std::sin(x * 0.025) - 8 * std::sin(x * 0.07 + 1);
            if (y < horizon && y > hill) r = 40, g = 90 + (y - hill) * 2, b = 60;
            p[0] = (unsigned char)std::clamp(r, 0.0, 255.0);
            p[1] = (unsigned char)std::clamp(g, 0.0, 255.0);
            p[2] = (unsigned char)std::clamp(b, 0.0, 255.0);
        }
    }
    // A car on the road: body, cabin and wheels.
    const int cx = width / 2 - 34, cy = height - 70;
    // Clips to the picture on all sides: cy is negative below a height of 70, and nothing may be
    // written outside rgb.
    auto fill = [&](int x0, int y0, int w, int h, unsigned char r, unsigned char g, unsigned char b) {
        for (int y = std::max(0, y0); y < std::min(height, y0 + h); ++y)
            for (int x = std::max(0, x0); x < std::min(width, x0 + w); ++x) {
                unsigned char* p = &rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
                p[0] = r, p[1] = g, p[2] = b;
            }
    };
    // Painted back to front: the body covers the cabin's last two rows, the wheels the body's last
    // two.
    fill(cx + 12, cy - 16, 44, 18, 250, 200, 40);
    fill(cx + 18, cy - 12, 32, 10, 120, 190, 240);
    fill(cx, cy, 68, 22, 230, 60, 30);
    fill(cx + 4, cy + 20, 14, 12, 20, 20, 20);
    fill(cx + 50, cy + 20, 14, 12, 20, 20, 20);
    return rgb;
}

bool SaveWindowPng(Fl_Window& window, const std::string& path) {
    Fl::flush();
    window.make_current();
    const int w = window.w(), h = window.h();
    // Reads from the window made current above. Given no buffer, FLTK allocates one with new[],
    // hence the delete[]; alpha 0 asks for three bytes a pixel.
    unsigned char* pixels = fl_read_image(nullptr, 0, 0, w, h);
    if (!pixels) return false;
    pf::Image image;
    image.width = w;
    image.height = h;
    image.rgb.assign(pixels, pixels + std::size_t(w) * std::size_t(h) * 3);
    delete[] pixels;
    return pf::WritePng(path, image);
}

// m_window is still null while the controller is built with this dialog as its view, so the
// controller must not touch the window from its constructor. Widgets made between begin and end
// belong to the window and are deleted with it; m_buttons owns nothing.
CLauncherDlg::CLauncherDlg(LauncherServices& services, CRuntimeSetup& setup, CSingleInstance& instance)
    : m_instance(instance), m_controller(*this, services, setup) {
    KeepToolkitOptionsInMemory();
    Fl::scheme("gtk+");
    m_window = std::make_unique<Fl_Double_Window>(kWidth, kHeight, LoadString(101));
    m_window->begin();
    for (int i = 0; i < 5; ++i) {
        const int y = kMargin + 24 + i * (kButtonHeight + kButtonGap);
        m_buttons[i] = new Fl_Button(kMargin, y, kButtonWidth, kButtonHeight);
        m_buttons[i]->callback(&CLauncherDlg::OnButton, this);
    }
    new CPictureBox(kPictureX, kPictureY, kPictureW, kPictureH);
    // The About entry, on the window's context menu (right button) in place of a system menu.
    auto* menu = new Fl_Menu_Button(0, 0, kWidth, kHeight);
    // POPUP3 answers the right button only, so a menu button as large as the window still lets
    // left clicks through to the buttons under it.
    menu->type(Fl_Menu_Button::POPUP3);
    menu->add(
        LoadString(108), 0, [](Fl_Widget*, void* self) { static_cast<CLauncherDlg*>(self)->ShowAbout(); },
        this);
    m_window->end();
    // Replaces FLTK's default of hiding the window: a close request is ignored while an action
    // runs and otherwise goes through Close, which also sets m_closed.
    m_window->callback(
        [](Fl_Widget*, void* self) {
            auto* dlg = static_cast<CLauncherDlg*>(self);
            if (!dlg->m_controller.Busy()) dlg->Close();
        },
        this);
    if (const char* shots = std::getenv("SKARVEL_LAUNCHER_SHOTS"); shots && *shots) m_shotFolder = shots;
}

// The timer and the socket handler hold a bare pointer to this dialog, so they must not outlive
// it. Removing a timeout that was never added does nothing.
CLauncherDlg::~CLauncherDlg() {
    Fl::remove_timeout(&CLauncherDlg::OnTimer, this);
    if (m_instance.SocketFd() >= 0) Fl::remove_fd(m_instance.SocketFd());
}

// Null for an id outside kControls; LoadScript uses that to refuse a click on an unknown control.
Fl_Button* CLauncherDlg::Button(int control) {
    for (int i = 0; i < 5; ++i)
        if (kControls[i] == control) return m_buttons[i];
    return nullptr;
}

void CLauncherDlg::SetCaption(int control, const std::string& text) {
    if (Fl_Button* b = Button(control)) b->copy_label(text.c_str());
}

void CLauncherDlg::Enable(int control, bool enabled) {
    if (Fl_Button* b = Button(control)) enabled ? b->activate() : b->deactivate();
    // Deactivating a widget makes FLTK take the focus from it, so the main button is given it
    // again when enabled.
    if (control == kMainAction && enabled)
        if (Fl_Button* b = Button(control)) b->take_focus();
}

void CLauncherDlg::SetWaitCursor(bool wait) {
    m_wait = wait;
    if (m_window->shown()) m_window->cursor(wait ? FL_CURSOR_WAIT : FL_CURSOR_DEFAULT);
}

void CLauncherDlg::RefreshWaitCursor() { SetWaitCursor(m_wait); }

void CLauncherDlg::BringToFront() {
    if (!m_window->shown()) return;
    m_window->show();  // an FLTK window already shown is raised and activated by show()
}

void CLauncherDlg::Close() {
    m_closed = true;
    m_window->hide();
}

void CLauncherDlg::ShowAbout() {
    Ask("Porvex Version 1.1", "About Porvex", pf::MbIcon::Information, pf::MbButtons::Ok, false);
}

// Counts and scripts a box, then leaves the showing to ShowBox. Without a queued answer it passes
// a null script and the box waits for a person.
pf::MbAnswer CLauncherDlg::Ask(const std::string& text, const std::string& caption, pf::MbIcon icon,
                               pf::MbButtons buttons, bool defaultNo) {
    // A scripted run saves the box and takes its answer from the script.
    BoxScript script;
    const int number = ++m_boxCount;
    if (!m_answers.empty()) {
        script.answer = m_answers.front();
        m_answers.pop_front();
        if (!m_shotFolder.empty()) script.shot = m_shotFolder + "/box-" + std::to_string(number) + ".png";
    }
    // ShowBox runs an event loop, so socket and timer callbacks can arrive during the call; the
    // raised count keeps them from starting another action.
    ++m_boxesOpen;
    const pf::MbAnswer answer =
        ShowBox(text, caption, icon, buttons, defaultNo, script.answer.empty() ? nullptr : &script);
    --m_boxesOpen;
    return answer;
}

pf::MbAnswer ShowBox(const std::string& text, const std::string& caption, pf::MbIcon icon,
                     pf::MbButtons buttons, bool defaultNo, const BoxScript* script) {
    KeepToolkitOptionsInMemory();
    fl_font(FL_HELVETICA, 14);
    // fl_measure reads tw as the width to wrap at and overwrites it with the width used.
    int tw = 330, th = 0;
    fl_measure(text.c_str(), tw, th);
    // The text wraps at spaces only: a word wider than the usual box (a file's path, an address)
    // widens the box to hold it, as far as the screen allows, rather than running past its edge.
    const int boxW = std::clamp(tw + 90, 420, std::max(420, Fl::w() - 40)), textH = std::max(40, th + 8);
    const int boxH = 16 + textH + 16 + 30 + 14;
    Fl_Window box(boxW, boxH);
    box.copy_label(caption.c_str());
    BoxState state;
    state.answer = buttons == pf::MbButtons::YesNo      ? pf::MbAnswer::No
                   : buttons == pf::MbButtons::OkCancel ? pf::MbAnswer::Cancel
                                                        : pf::MbAnswer::Ok;
    box.begin();
    new CIconBox(16, 16, icon);
    auto* label = new Fl_Box(70, 16, boxW - 86, textH);
    label->copy_label(text.c_str());
    label->labelfont(FL_HELVETICA);
    label->labelsize(14);
    label->align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
    std::vector<std::pair<const char*, pf::MbAnswer>> choices;
    if (buttons == pf::MbButtons::YesNo) choices = {{"Yes", pf::MbAnswer::Yes}, {"No", pf::MbAnswer::No}};
    if (buttons == pf::MbButtons::OkCancel)
        choices = {{"OK", pf::MbAnswer::Ok}, {"Cancel", pf::MbAnswer::Cancel}};
    if (buttons == pf::MbButtons::Ok) choices = {{"OK", pf::MbAnswer::Ok}};
    // Sized once, before any address is taken: each button keeps &data[i], and growing the vector
    // later would leave those pointers dangling.
    std::vector<ButtonChoice> data(choices.size());
    const int buttonsY = boxH - 14 - 30;
    // Right-aligned in steps of 96, a button of 88 and a gap of 8; the + 8 drops the last gap. In
    // a box 420 wide two buttons start at 220 and 316, and the second ends at 404.
    int x = boxW - 16 - int(choices.size()) * 96 + 8;
    Fl_Button* focus = nullptr;
    for (std::size_t i = 0; i < choices.size(); ++i, x += 96) {
        data[i] = {&state, choices[i].second};
        // The first button is the default unless defaultNo moves it to the second; a lone button
        // is the default either way. With Yes, No and defaultNo set, i = 0 gives true != true, so
        // false, and i = 1 gives false != true, so true.
        const bool isDefault = (i == 0) != defaultNo || choices.size() == 1;
        Fl_Button* b =
            isDefault ? new Fl_Return_Button(x, buttonsY, 88, 30) : new Fl_Button(x, buttonsY, 88, 30);
        b->copy_label(choices[i].first);
        b->callback(&OnBoxButton, &data[i]);
        if (isDefault) focus = b;
    }
    box.end();
    box.callback(&OnBoxClose, &state);
    // Has to come before show; it keeps input from the launcher's window while the box is up.
    box.set_modal();
    box.show();
    if (focus) focus->take_focus();
    if (script) {
        for (int i = 0; i < 20 && !state.done; ++i) Fl::wait(0.02);
        if (!script->shot.empty() && !SaveWindowPng(box, script->shot))
            std::fprintf(stderr, "cannot save %s\n", script->shot.c_str());
        bool answered = false;
        // An answer counts only if it names one of this box's buttons: "ok" finds nothing in a
        // Yes/No box, done stays false and the loop below waits for a person.
        for (const auto& [name, answer] : choices)
            if (Lower(name) == script->answer) state.answer = answer, answered = true;
        state.done = answered;
    }
    while (!state.done && box.shown()) Fl::wait();
    box.hide();
    return state.answer;
}

bool TellInBox(const std::string& helper, const std::string& text, const std::string& caption,
               pf::MbIcon icon) {
    // Looked at first: the toolkit ends the program when it cannot open the display it is given
    // (an empty DISPLAY, or a server gone).
    if (!CanOpenDisplay()) return false;
    Fl::scheme("gtk+");  // as the launcher's own boxes
    BoxScript script;
    const char* scripted = std::getenv("SKARVEL_LAUNCHER_SCRIPT");
    if (scripted && *scripted) {
        // The box has a single OK button, so this answer matches and closes it.
        script.answer = "ok";
        if (const char* shots = std::getenv("SKARVEL_LAUNCHER_SHOTS"); shots && *shots)
            script.shot = std::string(shots) + "/" + helper + "-box.png";
    }
    ShowBox(text, caption, icon, pf::MbButtons::Ok, false, script.answer.empty() ? nullptr : &script);
    return true;
}

// Checks the lines before any of them runs and sorts them into two queues: answers for Ask, the
// others for RunScriptStep. An answer may therefore stand anywhere; only its order among the
// answers counts. A bad line stops the reading, and lines already accepted stay queued.
bool CLauncherDlg::LoadScript(const std::string& path, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = path + " cannot be read";
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string verb, arg;
        words >> verb;
        std::getline(words >> std::ws, arg);
        // atoi turns a word that is not a number into 0, which is no control's id, so "click play"
        // is refused while "click 1002" passes.
        if (verb == "answer" && (arg == "yes" || arg == "no" || arg == "ok" || arg == "cancel"))
            m_answers.push_back(arg);
        else if ((verb == "click" && Button(std::atoi(arg.c_str()))) ||
                 (verb == "screenshot" && !arg.empty()) || verb == "close")
            m_script.push_back(line);
        else {
            error = path + ":" + std::to_string(number) + ": not understood: " + line;
            return false;
        }
    }
    return true;
}

void CLauncherDlg::RunScriptStep() {
    if (m_script.empty() || m_controller.Busy() || m_boxesOpen > 0 || m_closed) return;
    const std::string line = m_script.front();
    // Removed before it runs, as a click may not return until a whole action with its boxes is
    // over.
    m_script.pop_front();
    std::istringstream words(line);
    std::string verb, arg;
    words >> verb;
    std::getline(words >> std::ws, arg);
    if (verb == "click") {
        if (Fl_Button* b = Button(std::atoi(arg.c_str())); b && b->active()) b->do_callback();
    } else if (verb == "screenshot") {
        if (!SaveWindowPng(*m_window, arg)) std::fprintf(stderr, "Porvex: cannot save %s\n", arg.c_str());
    } else if (verb == "close") {
        Close();
    }
}

void CLauncherDlg::OnButton(Fl_Widget* widget, void* self) {
    auto* dlg = static_cast<CLauncherDlg*>(self);
    int control = 0;
    for (int i = 0; i < 5; ++i)
        if (dlg->m_buttons[i] == widget) control = kControls[i];
    switch (control) {
    case kMainAction: dlg->m_controller.OnMainAction(); break;
    case kReadme: dlg->m_controller.OnReadme(); break;
    case kReinstall: dlg->m_controller.OnReinstall(); break;
    case kWebPage: dlg->m_controller.OnWebPage(); break;
    case kExit: dlg->Close(); break;
    }
}

void CLauncherDlg::OnTimer(void* self) {
    auto* dlg = static_cast<CLauncherDlg*>(self);
    // While a box asks, the action that opened it is still running: the poll waits for it.
    if (dlg->m_boxesOpen == 0 && !dlg->m_closed) {
        dlg->m_controller.OnTimer();
        dlg->RunScriptStep();
    }
    // Outside the check above, so a second launcher still brings the window forward while a box is
    // open.
    dlg->TakeRequests();
    // An FLTK timeout fires once and has to be armed again. Doing it last keeps ticks from
    // nesting: a box opened by this tick delays the next one until it is answered.
    Fl::repeat_timeout(0.05, &CLauncherDlg::OnTimer, self);
}

void CLauncherDlg::OnSocket(int, void* self) { static_cast<CLauncherDlg*>(self)->TakeRequests(); }

// Reached from both the timer and the socket. A play request that finds an action or a box in
// progress only raises the window and is not kept for later.
void CLauncherDlg::TakeRequests() {
    using ERequest = CSingleInstance::ERequest;
    if (m_closed) return;
    // A bounded share a call: the rest waits for the next tick, and the window is drawn between.
    const ERequest request = m_instance.TakeTick();
    if (request == ERequest::Nothing) return;
    BringToFront();
    // A second launcher's "/P": the main action, unless one runs already.
    if (request == ERequest::Play && !m_controller.Busy() && m_boxesOpen == 0) m_controller.OnMainAction();
}

int CLauncherDlg::Run(const std::string& commandLine) {
    // Start gets an empty command line because it would act on "/P" before the window is shown;
    // the switch is handled below, once the window is up and the timer armed.
    if (!m_controller.Start(std::string())) return 0;  // the game runs: close at once
    m_window->show();
    Fl::add_timeout(0.05, &CLauncherDlg::OnTimer, this);
    if (m_instance.SocketFd() >= 0) Fl::add_fd(m_instance.SocketFd(), FL_READ, &CLauncherDlg::OnSocket, this);
    Fl::flush();
    if (HasPlaySwitch(commandLine)) m_controller.OnMainAction();
    while (!m_closed && m_window->shown()) Fl::wait(0.05);
    return 0;
}

}  // namespace porvex
