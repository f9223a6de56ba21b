#pragma once
// The launcher's dialog on FLTK: the picture beside a column of five buttons, the question and
// message boxes, the About box on the window's context menu, the 50 ms poll and the requests of
// a second launcher. The behaviour lives in CLauncherController; this draws it.
//
// Scripted runs (tests, screenshots): SKARVEL_LAUNCHER_SCRIPT names a file of lines run in order,
// each once the dialog is idle (no action running, no box open): "click <control id>",
// "screenshot <file.png>", "close"; "answer yes|no|ok|cancel" lines answer the boxes in the
// order they open. SKARVEL_LAUNCHER_SHOTS names a folder where every box is saved as
// "box-<n>.png" before its scripted answer (a helper's box as "<helper>-box.png": TellInBox).

#include "launcher/LauncherController.h"
#include "launcher/SystemServices.h"

#include <deque>
#include <memory>
#include <string>

class Fl_Double_Window;
class Fl_Button;
class Fl_Window;
class Fl_Widget;

namespace porvex {

class CLauncherDlg : public CLauncherView, public CLauncherUi {
public:
    CLauncherDlg(LauncherServices& services, CRuntimeSetup& setup, CSingleInstance& instance);
    ~CLauncherDlg() override;

    // Shows the dialog and runs it until it closes; the exit status.
    int Run(const std::string& commandLine);

    // CLauncherView
    void SetCaption(int control, const std::string& text) override;
    void Enable(int control, bool enabled) override;
    void SetWaitCursor(bool wait) override;
    void Close() override;

    // CLauncherUi
    pf::MbAnswer Ask(const std::string& text, const std::string& caption, pf::MbIcon icon,
                     pf::MbButtons buttons, bool defaultNo) override;
    void BringToFront() override;
    void RefreshWaitCursor() override;

    bool LoadScript(const std::string& path, std::string& error);

private:
    static void OnTimer(void* self);
    static void OnButton(Fl_Widget* widget, void* self);
    static void OnSocket(int fd, void* self);
    // Answers the whole requests of second launchers taken in one bounded pass (see
    // CSingleInstance::TakeTick); the rest, and the peers still sending, at the next tick.
    void TakeRequests();
    void RunScriptStep();
    Fl_Button* Button(int control);
    void ShowAbout();

    CSingleInstance& m_instance;
    std::unique_ptr<Fl_Double_Window> m_window;
    Fl_Button* m_buttons[5] = {};
    CLauncherController m_controller;
    int m_boxesOpen = 0;
    bool m_closed = false;
    bool m_wait = false;
    std::deque<std::string> m_script;
    std::deque<std::string> m_answers;
    std::string m_shotFolder;
    int m_boxCount = 0;
};

// The window's picture as RGB rows (the dialog's bitmap, drawn by the program itself).
std::vector<unsigned char> LauncherPicture(int width, int height);

// Saves what window shows as a PNG; false when it could not be read or written.
bool SaveWindowPng(Fl_Window& window, const std::string& path);

// A scripted box's answer ("yes", "no", "ok", "cancel"), given once the box is drawn, and where
// to save it first as a PNG ("": not saved).
struct BoxScript {
    std::string answer, shot;
};

// A modal box in the launcher's look: the icon, the text (wrapped at spaces; a word wider than
// the box widens it as far as the screen allows) and the buttons, defaultNo putting the focus on
// the second; the answer chosen (closing the box answers No, Cancel or OK). The display must be
// there: the toolkit opens it.
pf::MbAnswer ShowBox(const std::string& text, const std::string& caption, pf::MbIcon icon,
                     pf::MbButtons buttons, bool defaultNo = false, const BoxScript* script = nullptr);

// Whether the X display that DISPLAY names can be opened (XDisplay.cpp: X's own header, kept out
// of the toolkit's code, defines names such as None).
bool CanOpenDisplay();

// What a helper the launcher starts (the set-up, the uninstall) has to say, in a box in the
// launcher's look, when an X display can be opened: started from the desktop, nobody reads its
// terminal. False, showing nothing, when none can. Under a launcher script (SKARVEL_LAUNCHER_SCRIPT)
// the box closes as soon as it is drawn, saved first as "<SKARVEL_LAUNCHER_SHOTS>/<helper>-box.png"
// when that folder is named.
bool TellInBox(const std::string& helper, const std::string& text, const std::string& caption,
               pf::MbIcon icon);

}  // namespace porvex
