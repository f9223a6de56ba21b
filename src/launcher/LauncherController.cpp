/*
 * Drives the launcher window: button handlers start the game or an install through m_product, and
 * a timer notices when the work has ended. DisableButtons sets m_busy before an install begins;
 * OnTimer calls UpdateButtons once CheckRunning reports nothing running, which clears it again.
 * Start must run first, as it sets the captions and the initial m_busy.
 */
#include "launcher/LauncherController.h"

#include "launcher/Installer.h"

#include <cctype>

namespace porvex {

bool HasPlaySwitch(const std::string& commandLine) {
    std::string upper = commandLine;
    // The cast matters because toupper is undefined for negative char values. With both cases
    // folded, "/play" becomes "/PLAY" and matches "/P".
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    return upper.find("/P") != std::string::npos;
}

CLauncherController::CLauncherController(CLauncherView& view, LauncherServices& services,
                                         CRuntimeSetup& setup)
    : m_view(view), m_services(services), m_product(services, setup) {}

bool CLauncherController::Start(const std::string& commandLine) {
    if (m_product.FindProcessByName()) {
        m_view.Close();
        return false;
    }
    // An uninstall stopped after its program went left nothing in its folder that can finish it.
    FinishStoppedUninstall(m_services.settingsPath);
    UpdateButtons();
    m_busy = false;
    // Must follow the m_busy reset: OnMainAction may begin an install, and clearing the flag
    // afterwards would stop OnTimer from enabling the buttons again.
    if (HasPlaySwitch(commandLine)) OnMainAction();
    return true;
}

void CLauncherController::UpdateButtons() {
    const bool installed = m_product.IsInstalled(CGameProductInfo::kMinimumMs, CGameProductInfo::kMinimumLs);
    m_view.SetCaption(kMainAction, LoadString(installed ? 102 : 103));
    m_view.SetCaption(kReadme, LoadString(105));
    m_view.SetCaption(kReinstall, LoadString(107));
    m_view.SetCaption(kWebPage, LoadString(140));
    m_view.SetCaption(kExit, LoadString(104));
    for (int control : {kMainAction, kReadme, kWebPage, kExit}) m_view.Enable(control, true);
    m_view.Enable(kReinstall, installed);
    m_busy = false;
    m_view.SetWaitCursor(false);
}

void CLauncherController::DisableButtons() {
    m_busy = true;
    m_view.SetWaitCursor(true);
    for (int control : {kMainAction, kReadme, kReinstall, kWebPage, kExit}) m_view.Enable(control, false);
}

void CLauncherController::OnMainAction() {
    // Asks again at each click, so the action follows the present state, not the caption.
    if (m_product.IsInstalled(CGameProductInfo::kMinimumMs, CGameProductInfo::kMinimumLs)) {
        m_product.Play();
        return;
    }
    DisableButtons();
    m_product.Install();
}

void CLauncherController::OnReinstall() {
    if (m_services.ui.Ask(LoadString(117), LoadString(101), pf::MbIcon::Question, pf::MbButtons::YesNo) !=
        pf::MbAnswer::Yes)
        return;
    DisableButtons();
    m_product.Install();
}

void CLauncherController::OnTimer() {
    m_product.CheckOpeners();
    // UpdateButtons clears m_busy, so later idle ticks skip the refresh.
    if (!m_product.CheckRunning() && m_busy) UpdateButtons();
}

}  // namespace porvex
