#pragma once
// The main dialog's behaviour without its toolkit: the buttons' captions and enabling, the main
// action, Reinstall, the 50 ms poll and the start-up rules. The dialog (LauncherDlg) draws it.

#include "launcher/ProductInfo.h"

#include <memory>
#include <string>

namespace porvex {

// Control ids of the dialog.
enum Control { kExit = 2, kMainAction = 1000, kReadme = 1001, kReinstall = 1002, kWebPage = 1003 };

// What the controller asks of the dialog's window.
class CLauncherView {
public:
    virtual ~CLauncherView() = default;
    virtual void SetCaption(int control, const std::string& text) = 0;
    virtual void Enable(int control, bool enabled) = 0;
    virtual void SetWaitCursor(bool wait) = 0;
    virtual void Close() = 0;
};

class CLauncherController {
public:
    CLauncherController(CLauncherView& view, LauncherServices& services, CRuntimeSetup& setup);

    // The dialog's start: false when it must close at once (the game already runs). commandLine
    // holding "/P" (any case) performs the main action.
    bool Start(const std::string& commandLine);
    void OnMainAction();
    void OnReinstall();
    void OnReadme() { m_product.ViewReadme(); }
    void OnWebPage() { m_product.OpenWebPage(); }
    // The 50 ms timer.
    void OnTimer();
    void UpdateButtons();
    void DisableButtons();

    bool Busy() const { return m_busy; }
    CGameProductInfo& Product() { return m_product; }

private:
    CLauncherView& m_view;
    LauncherServices& m_services;
    CGameProductInfo m_product;
    bool m_busy = false;
};

// "/P" in a command line, compared in upper case.
bool HasPlaySwitch(const std::string& commandLine);

}  // namespace porvex
