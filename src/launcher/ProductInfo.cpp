#include "launcher/ProductInfo.h"

#include "launcher/InstallFiles.h"
#include "platform/fs.h"

#include <cstdio>

namespace porvex {

namespace {

constexpr const char* kCaption = "Skarvel Launcher";  // string 101

// The most of a web page shortcut that is read: a real one is a few lines.
constexpr std::size_t kShortcutLimit = 64 * 1024;

}  // namespace

void MoveOldUninstallEntry(const std::string& settingsPath) {
    pf::Settings old(settingsPath, kOldUninstallKey);
    std::string command, current;
    if (!old.ReadString(kUninstallValue, command)) return;
    pf::Settings now(settingsPath, kUninstallKey);
    if (now.ReadString(kUninstallValue, current) || now.WriteString(kUninstallValue, command))
        old.DeleteValue(kUninstallValue);
}

// ---- CProductInfo ----------------------------------------------------------------------------

CProductInfo::CProductInfo(LauncherServices& services) : m_services(services) {}
CProductInfo::~CProductInfo() = default;

std::string CProductInfo::InstallFolder() const {
    std::string folder;
    if (m_key.empty()) return folder;
    pf::Settings(m_services.settingsPath, m_key).ReadString(m_pathValue, folder);
    return folder;
}

std::string CProductInfo::FolderOrCurrent() const {
    std::string folder = InstallFolder();
    return folder.empty() ? m_services.currentFolder : folder;
}

bool CProductInfo::IsInstalled(std::uint32_t minimumMs, std::uint32_t minimumLs) {
    const std::string folder = InstallFolder();
    if (folder.empty() || m_program.empty()) return false;
    const std::string program = JoinPath(folder, m_program);
    if (!pf::IsRegularFile(program)) return false;
    const auto version = GetFileVersion(program);
    return version && VersionAtLeast(*version, FileVersion{minimumMs, minimumLs});
}

bool CProductInfo::Install() { return InstallFromCurrentDir(); }

bool CProductInfo::InstallFromCurrentDir() {
    return RunProgram({JoinPath(m_services.currentFolder, m_setupProgram)}, true);
}

bool CProductInfo::Uninstall() {
    std::string command;
    MoveOldUninstallEntry(m_services.settingsPath);
    if (m_productName.empty() ||
        !pf::Settings(m_services.settingsPath, kUninstallKey).ReadString(kUninstallValue, command))
        return false;
    // The command was stored argv-quoted; one that cannot be split runs nothing.
    const auto argv = SplitCommand(command);
    if (!argv) return false;
    return RunProgram(*argv, true);
}

bool CProductInfo::CheckRunning() {
    if (!m_services.runner.IsChildRunning() && !m_waiting.empty()) {
        m_services.ui.BringToFront();
        m_services.ui.RefreshWaitCursor();
        // A waiting program that cannot be started ends at once: the next one starts in its
        // place, so the dialog is never idle while programs still wait.
        while (!m_waiting.empty() && !m_services.runner.IsChildRunning()) {
            std::vector<std::string> next = std::move(m_waiting.front());
            m_waiting.pop_front();
            RunProgram(next, true);
        }
    }
    return m_services.runner.IsChildRunning();
}

bool CProductInfo::ViewReadme() {
    // The path goes to the opener as an argument of its own: blanks in it stay in it.
    return OpenOrSay(JoinPath(FolderOrCurrent(), m_readme));
}

bool CProductInfo::OpenOrSay(const std::string& what) {
    const CProgramRunner::Result result = m_services.runner.Open(what);
    if (result != CProgramRunner::Result::Started) TellNotOpened(what, result);
    return result == CProgramRunner::Result::Started;
}

void CProductInfo::TellNotOpened(const std::string& what, CProgramRunner::Result why) {
    const std::string opener = "the desktop's opener \"" + m_services.runner.OpenerName() + "\"";
    const std::string reason = why == CProgramRunner::Result::NotFound ? opener + " is not installed"
                               : why == CProgramRunner::Result::Failed ? opener + " could not be started"
                                                                       : opener + " could not open it";
    m_services.ui.Ask("\"" + what + "\" could not be opened: " + reason + ".", kCaption, pf::MbIcon::Warning,
                      pf::MbButtons::Ok);
}

void CProductInfo::CheckOpeners() {
    // The opener hands the file on and ends: only its failure is heard of, after the click.
    for (const std::string& what : m_services.runner.TakeFailedOpens())
        TellNotOpened(what, CProgramRunner::Result::Started);
}

bool CProductInfo::OpenWebPage() {
    const std::string folder = FolderOrCurrent();
    const std::string file = JoinPath(folder, m_webPage);
    // Only the bound is read, and only from a plain file: a huge file, a FIFO or a device named
    // like the shortcut must not stall the launcher; the file itself is handed on instead.
    std::string text, error;
    const UniqueFd folderFd = OpenFolder(folder);
    if (!folderFd.Valid() || !ReadBounded(folderFd.Get(), m_webPage, kShortcutLimit, text, error))
        text.clear();
    const std::string url = ShortcutUrl(text);
    return OpenOrSay(url.empty() ? file : url);
}

bool CProductInfo::RunProgram(const std::vector<std::string>& argv, bool queued) {
    if (argv.empty()) return false;
    if (queued && m_services.runner.IsChildRunning()) {
        m_waiting.push_back(argv);
        return true;
    }
    const CProgramRunner::Result result = m_services.runner.Start(argv, queued);
    if (result == CProgramRunner::Result::NotFound)
        m_services.ui.Ask(argv.front(), "File Not Found", pf::MbIcon::Warning, pf::MbButtons::Ok);
    return result == CProgramRunner::Result::Started;
}

bool CProductInfo::FindProcessByName() {
    return !m_program.empty() && m_services.runner.IsProgramRunning(m_program);
}

// ---- CDirectXProductInfo ---------------------------------------------------------------------

std::string RuntimeVersionName(std::uint32_t version, std::int32_t revision) {
    if (version == CGameProductInfo::kRequiredVersion && revision == CGameProductInfo::kRequiredRevision)
        return "SDL 2, FreeType, FluidSynth, FFmpeg, zlib and CUPS";
    return GetDirectXVersionName(version, revision);
}

const char* GetDirectXVersionName(std::uint32_t version, std::int32_t revision) {
    if (version == 0x00040006 && revision == 131508) return "6.1";
    if (version == 0x00040006 && revision == -1) return "6";
    if (version == 0x00040007 && revision == 716) return "7.0a";
    if (version == 0x00040007 && revision == -1) return "7";
    return "(Unknown)";
}

CDirectXProductInfo::CDirectXProductInfo(LauncherServices& services, CRuntimeSetup& setup,
                                         std::uint32_t requiredVersion, std::int32_t requiredRevision)
    : CProductInfo(services), m_setup(setup), m_requiredVersion(requiredVersion),
      m_requiredRevision(requiredRevision) {}

bool CDirectXProductInfo::IsInstalled(std::uint32_t requiredVersion, std::int32_t requiredRevision,
                                      std::uint32_t& version, std::uint32_t& revision) {
    version = revision = 0;
    if (!m_setup.GetVersion(version, revision)) {
        version = revision = 0;
        return false;
    }
    if (version < requiredVersion) return false;
    const std::uint32_t required = std::uint32_t(requiredRevision);
    return revision == 0xFFFFFFFFu || version != requiredVersion ||
           ((revision >> 16) >= (required >> 16) && (revision & 0xFFFF) >= (required & 0xFFFF));
}

bool CDirectXProductInfo::IsInstalled(std::uint32_t, std::uint32_t) {
    std::uint32_t version, revision;
    return IsInstalled(m_requiredVersion, m_requiredRevision, version, revision);
}

bool CDirectXProductInfo::Install() {
    m_busy = true;
    // Waits for the game's set-up (and whatever it started); the poll tries again.
    if (m_services.runner.IsChildRunning()) return false;
    m_busy = false;
    std::uint32_t version = 0, revision = 0;
    // Every run-time library loads: there is nothing to reinstall here (a damaged library would
    // not load and count as missing), and a later one of the system's must not be covered by the
    // disc's. So no question, which only a player who knows the libraries could answer.
    if (IsInstalled(m_requiredVersion, m_requiredRevision, version, revision)) return true;
    m_dialogOpen = true;
    const std::string caption = LoadString(120);
    const std::string name = RuntimeVersionName(m_requiredVersion, m_requiredRevision);
    const int question = version != 0 ? 122 : 121;
    const pf::MbAnswer answer =
        m_services.ui.Ask(FormatString(question, name), caption, pf::MbIcon::Question, pf::MbButtons::YesNo);
    if (answer == pf::MbAnswer::Yes) {
        const int result = m_setup.Setup(m_services.currentFolder);
        if (result == 0) {
            m_services.ui.Ask(FormatString(113, kCaption), kCaption, pf::MbIcon::Information,
                              pf::MbButtons::Ok);
        } else if (result == 1) {
            // The library here never asks for a restart; the question stays for one that does,
            // but nothing restarts the machine and no autostart entry is written.
            m_services.ui.Ask(LoadString(112), kCaption, pf::MbIcon::Question, pf::MbButtons::YesNo);
        } else if (result >= -9 && result <= -1) {
            char text[64];
            std::snprintf(text, sizeof text, "Error number %d.", result);
            m_services.ui.Ask(text, caption, pf::MbIcon::Question, pf::MbButtons::Ok);
        }
    }
    m_dialogOpen = false;
    return true;
}

bool CDirectXProductInfo::CheckRunning() {
    if (m_busy) return !Install();
    return m_dialogOpen;
}

// ---- CGameProductInfo ------------------------------------------------------------------------

CGameProductInfo::CGameProductInfo(LauncherServices& services, CRuntimeSetup& setup)
    : CProductInfo(services), m_directX(services, setup, kRequiredVersion, kRequiredRevision) {
    m_key = pf::kSettingsKey;
    m_productName = "Zibo Skarvel";
    m_program = "_kvr";
    m_setupProgram = "_isetup";
    m_readme = LoadString(110);
    m_webPage = "Web_Page.url";
}

std::string CGameProductInfo::FindInstallDisc() {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0) m_services.runner.Sleep(500);
        for (const std::string& folder : m_services.discCandidates) {
            if (!folder.empty() && pf::IsDirectory(folder) &&
                pf::IsRegularFile(JoinPath(folder, "resource.cfg"))) {
                m_discFolder = folder;
                return folder;
            }
        }
    }
    return std::string();
}

bool CGameProductInfo::Install() {
    m_busy = true;
    if (CProductInfo::IsInstalled(0, 0) && m_services.ui.Ask(LoadString(115), kCaption, pf::MbIcon::Question,
                                                             pf::MbButtons::YesNo) == pf::MbAnswer::Yes)
        CProductInfo::Uninstall();  // queued: it runs before the set-up
    for (;;) {
        const std::string disc = FindInstallDisc();
        if (!disc.empty()) {
            m_services.currentFolder = disc;
            m_setupStarted = InstallFromCurrentDir();
            m_directX.Install();
            m_busy = false;
            // No autostart entry: nothing here needs the launcher to run again at the next start.
            break;
        }
        if (m_services.ui.Ask(FormatString(141, kCaption), kCaption, pf::MbIcon::Question,
                              pf::MbButtons::OkCancel) != pf::MbAnswer::Ok) {
            m_busy = false;
            break;
        }
    }
    return true;
}

bool CGameProductInfo::Play() {
    std::uint32_t version, revision;
    if (m_directX.IsInstalled(kRequiredVersion, kRequiredRevision, version, revision)) {
        const std::string program = JoinPath(FolderOrCurrent(), m_program);
        m_services.runner.Replace(program);
        // Still here: the game could not be started.
        m_services.ui.Ask(program, "File Not Found", pf::MbIcon::Warning, pf::MbButtons::Ok);
        return false;
    }
    if (m_services.ui.Ask(LoadString(116), kCaption, pf::MbIcon::Question, pf::MbButtons::YesNo) ==
        pf::MbAnswer::Yes)
        m_directX.Install();
    return true;
}

bool CGameProductInfo::CheckRunning() {
    if (CProductInfo::CheckRunning() || m_busy) return true;
    if (m_setupStarted) {
        // The set-up (and whatever ran before it) has ended: it says nothing itself, so the
        // launcher tells how it went before the run-time question comes.
        m_setupStarted = false;
        if (m_services.runner.TrackedExitStatus() == 0 && CProductInfo::IsInstalled(0, 0))
            m_services.ui.Ask(FormatString(113, m_productName), kCaption, pf::MbIcon::Information,
                              pf::MbButtons::Ok);
        else
            m_services.ui.Ask(LoadString(114), kCaption, pf::MbIcon::Warning, pf::MbButtons::Ok);
    }
    return m_directX.CheckRunning();
}

}  // namespace porvex
