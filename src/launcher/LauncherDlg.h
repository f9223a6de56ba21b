#pragma once
// The launcher's dialog on FLTK: the picture beside a column of five buttons, the question and
// message boxes, the About box on the window's context menu, the 50 ms poll and the requests of
// a second launcher. The behaviour lives in CLauncherController; this draws it.
//
// Scripted runs (tests, screenshots): SKARVEL_LAUNCHER_SCRIPT names a file of lines run in order,
// each once the dialog is idle (no action running, no box open): "click <control id>",
// "screenshot <file.png>", "close"; "answer yes|no|ok|cancel" lines answer the boxes in the
// order they open. SKARVEL_LAUNCHER_SHOTS names a folder where every box is saved as
// "box-<n>.png" before its scripted answer.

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

}  // namespace porvex
