#pragma once
// Product descriptors: where a product is installed (a value of the settings store), which
// programs belong to it, and the launcher's actions on it: install, uninstall, play, the read-me
// and the web page, and whether a program started for it still runs. Programs started for any
// descriptor run one after another through one queue.

#include "launcher/LauncherServices.h"
#include "launcher/LauncherStrings.h"
#include "platform/settings.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace porvex {

// The settings section of the game's uninstall entry, and the value the launcher reads there.
inline constexpr const char* kUninstallKey = "Software\\Zibo Media\\Zibo Skarvel\\Uninstall";
inline constexpr const char* kUninstallValue = "UninstallString";
// Where earlier builds kept it (named after another system's uninstall registry key): read once
// and moved to kUninstallKey (MoveOldUninstallEntry).
inline constexpr const char* kOldUninstallKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zibo Skarvel";
// Moves the uninstall entry an earlier build wrote in the settings file at settingsPath to
// kUninstallKey, unless that already holds one; the old value goes either way.
void MoveOldUninstallEntry(const std::string& settingsPath);

// What every descriptor reaches; one of each for the whole launcher.
struct LauncherServices {
    CLauncherUi& ui;
    CProgramRunner& runner;
    std::string settingsPath;  // the settings store's file ("" = pf::Settings::DefaultPath())
    // The folder the launcher works from, its own (where the read-me and the web page are looked
    // for without "Path", the run-time check's source); Install moves it to the disc it finds.
    std::string currentFolder;
    // Where the disc is looked for, in order; a folder counts when it holds "resource.cfg".
    std::vector<std::string> discCandidates;
};

class CProductInfo {
public:
    explicit CProductInfo(LauncherServices& services);
    virtual ~CProductInfo();

    virtual bool IsInstalled(std::uint32_t minimumMs, std::uint32_t minimumLs);
    virtual bool Install();  // InstallFromCurrentDir
    virtual bool Uninstall();
    virtual bool Play() { return false; }
    virtual bool CheckRunning();
    virtual bool ViewReadme();
    virtual bool OpenWebPage();

    // Openers that have ended in failure since the last call are said, each in a box naming
    // what it was handed (the dialog's poll).
    void CheckOpeners();

    bool InstallFromCurrentDir();
    // queued: waits behind a running tracked program and becomes the tracked program itself.
    bool RunProgram(const std::vector<std::string>& argv, bool queued);
    // A running program whose name contains the product's program name.
    bool FindProcessByName();

    bool Busy() const { return m_busy; }
    bool DialogOpen() const { return m_dialogOpen; }
    std::size_t WaitingCount() const { return m_waiting.size(); }
    // The path value of the product key; "" when missing.
    std::string InstallFolder() const;
    // The install folder, or the current folder when the key holds none.
    std::string FolderOrCurrent() const;

protected:
    // Hands what (a file or an address) to the opener; a box names it when that fails at once.
    bool OpenOrSay(const std::string& what);
    // The box saying what could not be opened; why is how the opener's start went (Started: it
    // started and ended in failure).
    void TellNotOpened(const std::string& what, CProgramRunner::Result why);

    LauncherServices& m_services;
    std::string m_key;
    std::string m_pathValue = "Path";
    std::string m_productName;
    std::string m_setupProgram = "Setup";
    std::string m_program;
    std::string m_readme = "Readme.txt";
    std::string m_webPage = "Web_Page.url";
    std::deque<std::vector<std::string>> m_waiting;
    bool m_busy = false;
    bool m_dialogOpen = false;
};

// The run-time the game needs, checked and installed through the run-time check library.
class CDirectXProductInfo : public CProductInfo {
public:
    CDirectXProductInfo(LauncherServices& services, CRuntimeSetup& setup, std::uint32_t requiredVersion,
                        std::int32_t requiredRevision);

    bool IsInstalled(std::uint32_t requiredVersion, std::int32_t requiredRevision, std::uint32_t& version,
                     std::uint32_t& revision);
    bool IsInstalled(std::uint32_t minimumMs, std::uint32_t minimumLs) override;
    bool Install() override;
    bool CheckRunning() override;
    void GetRequiredVersion(std::uint32_t& version, std::int32_t& revision) const {
        version = m_requiredVersion;
        revision = m_requiredRevision;
    }

private:
    CRuntimeSetup& m_setup;
    std::uint32_t m_requiredVersion;
    std::int32_t m_requiredRevision;
};

// "6.1", "6", "7.0a", "7" or "(Unknown)".
const char* GetDirectXVersionName(std::uint32_t version, std::int32_t revision);
// What the questions of the run-time check name (%s of strings 121 to 124): for the version the
// game requires, its run-time libraries; otherwise GetDirectXVersionName.
std::string RuntimeVersionName(std::uint32_t version, std::int32_t revision);

class CGameProductInfo : public CProductInfo {
public:
    // The game counts as installed from this file version on (0.1.4.5).
    static constexpr std::uint32_t kMinimumMs = 0x00000001, kMinimumLs = 0x00040005;
    static constexpr std::uint32_t kRequiredVersion = 0x00040007;
    static constexpr std::int32_t kRequiredRevision = 716;

    CGameProductInfo(LauncherServices& services, CRuntimeSetup& setup);

    bool Install() override;
    bool Play() override;
    bool CheckRunning() override;

    // The first candidate folder holding "resource.cfg" (two tries, 500 ms apart); "" if none.
    std::string FindInstallDisc();
    const std::string& DiscFolder() const { return m_discFolder; }
    CDirectXProductInfo& DirectX() { return m_directX; }

private:
    CDirectXProductInfo m_directX;
    std::string m_discFolder;
    // The set-up from the disc was started: when it ends, the player is told how it went.
    bool m_setupStarted = false;
};

}  // namespace porvex
