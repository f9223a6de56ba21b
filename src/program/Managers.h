// The one list of the game's managers: each entry creates and starts one manager (or one
// start-up step that sits between them) and stops and deletes it again. Start-up runs the
// entries in their order; stop runs them by their stop order, which is not start-up's reversed.
// A new manager is one entry here plus its place in SOwnedManagers.
#pragma once

#include "app/App.h"
#include "app/AppSettings.h"
#include "app/CommandLineParser.h"
#include "app/ErrorMan.h"
#include "app/EventMan.h"
#include "app/GameOptions.h"
#include "app/GameStateMan.h"
#include "app/GameTimer.h"
#include "app/PerformanceMonitor.h"
#include "app/PrintManager.h"
#include "app/RaceSetup.h"
#include "app/Win.h"
#include "assets/AssetMan.h"
#include "input/IOManager.h"
#include "media/GameSoundController.h"
#include "media/Music.h"
#include "program/Worlds.h"
#include "race/DriverManager.h"
#include "render/AdaptiveSfxMan.h"
#include "render/EngineMan.h"
#include "render/ShadowMan.h"
#include "screens/CampaignMan.h"
#include "screens/ScreenPanels.h"
#include "ui/HelpManager.h"
#include "ui/SlideOutMan.h"
#include "world/RouteNodeMan.h"

#include <memory>
#include <span>
#include <string>

class CGameProgram;

// The game program's managers; the application object refers to them (CApp::Managers).
struct SOwnedManagers {
    std::unique_ptr<CCommandLineParser> commandLineParser;
    std::unique_ptr<CErrorMan> errorMan;
    std::unique_ptr<CAppSettings> appSettings;
    std::unique_ptr<CGameOptions> gameOptions;
    std::unique_ptr<CPerformanceMonitor> performanceMonitor;
    std::unique_ptr<CGameStateMan> gameStateMan;
    std::unique_ptr<CWin> win;
    std::unique_ptr<CAssetMan> assetMan;
    std::unique_ptr<CEventMan> eventMan;
    std::unique_ptr<CEngineMan> engineMan;
    std::unique_ptr<CIOManager> ioManager;
    std::unique_ptr<CGameSoundController> gameSoundController;
    std::unique_ptr<CMusicManager> musicManager;
    std::unique_ptr<CSlideOutMan> slideOutMan;
    std::unique_ptr<CDriverManager> driverManager;
    // The front end's panel classes, made for the slide-out manager.
    std::unique_ptr<CScreenPanels> screenPanels;
    std::unique_ptr<CHelpManager> helpManager;
    std::unique_ptr<CPrintManager> printManager;
    std::unique_ptr<CCampaignMan> campaignMan;
    // Only under the game-timer switch (null otherwise).
    std::unique_ptr<CGameTimer> gameTimer;
    // The screen worlds: their content and the fifteen world managers.
    std::unique_ptr<SProgramWorlds> worlds;

    std::unique_ptr<CRouteNodeMan> routeNodeMan;
    std::unique_ptr<CAdaptiveSfxMan> adaptiveSfxMan;
    // Made with the screen worlds, whose set-up makes it.
    std::unique_ptr<CShadowMan> shadowMan;
    // What the start and stop entries keep for each other and for the shell.
    bool worldsCreated = false;
    bool particleDefinitions = false;
    bool scriptTables = false;
    int currentWorldType = -1;
    int currentSlideOut = -1;
    CRaceSetup raceSetup{};  // what the race world took when it became current
};

// What the entries share during one start or stop.
struct SManagerContext {
    CApp& app;
    CGameProgram& program;
    SOwnedManagers& owned;
    bool restarting = false;    // the command line's restart word
    std::string installFolder;  // settings value "Path", read once
};

struct SManagerEntry {
    const char* name;
    // Stop runs the entries from the lowest stop order up; 0: nothing to stop.
    int stopOrder;
    // Creates and starts; false ends start-up at once (the program then quits).
    bool (*start)(SManagerContext& context);
    // Stops and deletes; does nothing when start-up never got this far.
    void (*stop)(SManagerContext& context);
};

std::span<const SManagerEntry> GameManagers();
