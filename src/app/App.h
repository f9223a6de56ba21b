// The application object: one for the whole run, reached through g_pApp. It owns every manager
// and hands each out through an accessor. Creating, driving and deleting the managers
// (StartManager, StopManager, Update, Run, StartEngine) is the game program's own code, since it
// has to see every subsystem: the program installs it as a CAppProgram before it makes the
// application object. Without one the application starts nothing and its loop never runs.
#pragma once

#include "app/ManagerInterface.h"
#include "app/ScreenWorlds.h"

#include <string>

class CEventMan;
class CErrorMan;
class CWin;
class CEngineMan;
class CAssetMan;
class CSlideOutMan;
class CIOManager;
class CDriverManager;
class CGameSoundController;
class CMusicManager;
class CPrintManager;
class CHelpManager;
class CAppSettings;
class CCommandLineParser;
class CRouteNodeMan;
class CCampaignMan;
class CGameStateMan;
class CPerformanceMonitor;
class CAdaptiveSfxMan;
class CGameOptions;
class CGameTimer;

class CApp;

class CAppProgram {
public:
    virtual ~CAppProgram() = default;
    virtual int StartManager(CApp& app) = 0;
    virtual int StopManager(CApp& app) = 0;
    virtual bool Run(CApp& app, bool loop) = 0;
    virtual void Update(CApp& app) = 0;
    virtual bool StartEngine(CApp& app) = 0;
};

class CApp : public CManagerInterface {
public:
    // The caller keeps ownership; null removes it.
    static void SetProgram(CAppProgram* program);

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
    void RequestRestart()
    {
        m_bQuit = true;
        m_bRestart = true;
    }
    bool IsRestartRequested() const { return m_bRestart; }
    bool IsRunning() const { return m_bRunning; }
    // Input devices enumerated again (the input manager stopped and started).
    void RestartInput();

    float GetTimeScale() const { return m_fTimeScale; }
    int GetResolution() const { return m_iResolution; }
    int GetScreenWidth() const { return m_iScreenWidth; }
    int GetScreenHeight() const { return m_iScreenHeight; }
    int GetScreenDepth() const { return m_iScreenDepth; }
    bool GetResolutionFallback() const { return m_bResolutionFallback; }
    const std::string& GetCommandLine() const { return m_commandLine; }

    CEventMan* GetEventMan() const { return m_pEventMan; }
    CErrorMan* GetErrorMan() const { return m_pErrorMan; }
    CWin* GetWin() const { return m_pWin; }
    CEngineMan* GetEngineMan() const { return m_pEngineMan; }
    CAssetMan* GetAssetMan() const { return m_pAssetMan; }
    CSlideOutMan* GetSlideOutMan() const { return m_pSlideOutMan; }
    CIOManager* GetIOManager() const { return m_pIOManager; }
    CDriverManager* GetDriverManager() const { return m_pDriverManager; }
    CGameSoundController* GetGameSoundController() const { return m_pGameSoundController; }
    CMusicManager* GetMusicManager() const { return m_pMusicManager; }
    CPrintManager* GetPrintManager() const { return m_pPrintManager; }
    CHelpManager* GetHelpManager() const { return m_pHelpManager; }
    CAppSettings* GetAppSettings() const { return m_pAppSettings; }
    CCommandLineParser* GetCommandLineParser() const { return m_pCommandLineParser; }
    CRouteNodeMan* GetRouteNodeMan() const { return m_pRouteNodeMan; }
    CCampaignMan* GetCampaignMan() const { return m_pCampaignMan; }
    CGameStateMan* GetGameStateMan() const { return m_pGameStateMan; }
    CPerformanceMonitor* GetPerformanceMonitor() const { return m_pPerformanceMonitor; }
    CAdaptiveSfxMan* GetAdaptiveSfxMan() const { return m_pAdaptiveSfxMan; }
    CGameOptions* GetGameOptions() const { return m_pGameOptions; }
    CGameTimer* GetGameTimer() const { return m_pGameTimer; }

    // The screen worlds live in global pointers of their own (null when they do not exist).
    CWorldRaceMan* GetWorldRaceMan() const;
    CWorldConstructMan* GetWorldConstructMan() const;
    CWorldWorkshopMan* GetWorldWorkshopMan() const;
    CWorldMainScreenMan* GetWorldMainScreenMan() const;
    CWorldMainScreen2Man* GetWorldMainScreen2Man() const;
    CWorldPreRaceMan* GetWorldPreRaceMan() const;
    CWorldTrackSelectorMan* GetWorldTrackSelectorMan() const;
    CWorldMultiPlayerMan* GetWorldMultiPlayerMan() const;
    CWorldOptionsMan* GetWorldOptionsMan() const;
    CWorldControllerMan* GetWorldControllerMan() const;
    CWorldDriverInfoMan* GetWorldDriverInfoMan() const;
    CWorldMapMan* GetWorldMapMan() const;
    CWorldGenMan* GetWorldGenMan() const;

private:
    friend class CGameProgram;  // the game program's CAppProgram

    CEventMan* m_pEventMan = nullptr;
    CErrorMan* m_pErrorMan = nullptr;
    CWin* m_pWin = nullptr;
    CEngineMan* m_pEngineMan = nullptr;
    CAssetMan* m_pAssetMan = nullptr;
    CSlideOutMan* m_pSlideOutMan = nullptr;
    CIOManager* m_pIOManager = nullptr;
    CDriverManager* m_pDriverManager = nullptr;
    CGameSoundController* m_pGameSoundController = nullptr;
    CMusicManager* m_pMusicManager = nullptr;
    CPrintManager* m_pPrintManager = nullptr;
    CHelpManager* m_pHelpManager = nullptr;
    CAppSettings* m_pAppSettings = nullptr;
    CCommandLineParser* m_pCommandLineParser = nullptr;
    CRouteNodeMan* m_pRouteNodeMan = nullptr;
    CCampaignMan* m_pCampaignMan = nullptr;
    CGameStateMan* m_pGameStateMan = nullptr;
    CPerformanceMonitor* m_pPerformanceMonitor = nullptr;
    CAdaptiveSfxMan* m_pAdaptiveSfxMan = nullptr;
    CGameOptions* m_pGameOptions = nullptr;
    CGameTimer* m_pGameTimer = nullptr;
    bool m_bModuleTaken = false;  // set at start, cleared by StopManager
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
