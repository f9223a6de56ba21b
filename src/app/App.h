// The application object: one for the whole run, reached through g_pApp. It hands out every
// manager of its own layer through an accessor. Creating, driving and deleting the managers (StartManager,
// StopManager, Update, Run, StartEngine) is the game program's own code, since it has to see
// every subsystem: the program installs its CAppProgram before it makes the application object
// and removes it after deleting it, and it owns the managers; the application object only
// refers to them. Without a program the application starts nothing and its loop never runs.
#pragma once

#include "app/ManagerInterface.h"

#include <string>

class CEventMan;
class CErrorMan;
class CWin;
class CPrintManager;
class CAppSettings;
class CCommandLineParser;
class CGameStateMan;
class CPerformanceMonitor;
class CGameOptions;
class CGameTimer;

class CApp;

// What the application object needs of the program above it; the defaults start nothing.
class CAppProgram {
public:
    virtual ~CAppProgram() = default;
    virtual int StartManager(CApp& app);
    virtual int StopManager(CApp& app) {
        (void)app;
        return 0;
    }
    virtual bool Run(CApp& app, bool loop);
    virtual void Update(CApp& app) { (void)app; }
    virtual bool StartEngine(CApp& app) {
        (void)app;
        return false;
    }
};

class CApp : public CManagerInterface {
public:
    // The caller keeps ownership; null restores the do-nothing program.
    static void SetProgram(CAppProgram* program);

    // The shell's own managers, each owned by the game program, which fills these references as
    // it creates them and clears each as it deletes it (null while a manager does not exist).
    // The managers of the layers above are the program's to refer to (program/GameManagers.h):
    // this header names no class of a layer above the shell.
    struct SManagers {
        CEventMan* eventMan = nullptr;
        CErrorMan* errorMan = nullptr;
        CWin* win = nullptr;
        CPrintManager* printManager = nullptr;
        CAppSettings* appSettings = nullptr;
        CCommandLineParser* commandLineParser = nullptr;
        CGameStateMan* gameStateMan = nullptr;
        CPerformanceMonitor* performanceMonitor = nullptr;
        CGameOptions* gameOptions = nullptr;
        CGameTimer* gameTimer = nullptr;
    };
    SManagers& Managers() { return m_managers; }

    explicit CApp(const std::string& commandLine);
    ~CApp() override;

    // Creates and starts every manager; 1 when start-up had to end early (quit flag set).
    int StartManager() override;
    // Stops and deletes every manager; safe to call again.
    int StopManager() override;
    // The main loop; returns the restart flag. With loop false it returns at once.
    bool Run(bool loop);
    // One frame.
    void Update();
    bool StartEngine();

    // 0: 640x480, 1: 800x600, 2: 1024x768; any other index changes only the index (and the
    // depth, always 16).
    void SetResolution(int index);
    void RequestQuit() { m_bQuit = true; }
    bool IsQuitting() const { return m_bQuit; }
    void ClearQuit() { m_bQuit = false; }
    void RequestRestart() {
        m_bQuit = true;
        m_bRestart = true;
    }
    bool IsRestartRequested() const { return m_bRestart; }
    void ClearRestart() { m_bRestart = false; }
    bool IsRunning() const { return m_bRunning; }
    void SetRunning(bool running) { m_bRunning = running; }
    // Input devices enumerated again (the input manager stopped and started).
    void RestartInput();

    // An update begins: the clock's frame tick, the performance monitor's tick and the time
    // scale of animations. Returns the update's length in ms, the step every manager is given.
    // Needs the performance monitor. The game's loop and the tools that run it call this one.
    int BeginUpdate();

    float GetTimeScale() const { return m_fTimeScale; }
    void SetTimeScale(float scale) { m_fTimeScale = scale; }
    int GetResolution() const { return m_iResolution; }
    int GetScreenWidth() const { return m_iScreenWidth; }
    int GetScreenHeight() const { return m_iScreenHeight; }
    int GetScreenDepth() const { return m_iScreenDepth; }
    bool GetResolutionFallback() const { return m_bResolutionFallback; }
    void SetResolutionFallback() { m_bResolutionFallback = true; }
    const std::string& GetCommandLine() const { return m_commandLine; }

    CEventMan* GetEventMan() const { return m_managers.eventMan; }
    CErrorMan* GetErrorMan() const { return m_managers.errorMan; }
    CWin* GetWin() const { return m_managers.win; }
    CPrintManager* GetPrintManager() const { return m_managers.printManager; }
    CAppSettings* GetAppSettings() const { return m_managers.appSettings; }
    CCommandLineParser* GetCommandLineParser() const { return m_managers.commandLineParser; }
    CGameStateMan* GetGameStateMan() const { return m_managers.gameStateMan; }
    CPerformanceMonitor* GetPerformanceMonitor() const { return m_managers.performanceMonitor; }
    CGameOptions* GetGameOptions() const { return m_managers.gameOptions; }
    CGameTimer* GetGameTimer() const { return m_managers.gameTimer; }

private:
    SManagers m_managers;
    std::string m_commandLine;
    bool m_bQuit = false;
    bool m_bRestart = false;
    bool m_bRunning = false;
    bool m_bResolutionFallback = false;
    float m_fTimeScale = 1.0f;
    // Unset resolutions are not left to chance: 640x480 until the options say otherwise.
    int m_iResolution = 0;
    int m_iScreenWidth = 640;
    int m_iScreenHeight = 480;
    int m_iScreenDepth = 16;
};

extern CApp* g_pApp;
