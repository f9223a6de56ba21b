/*
 * Builds, starts, stops and deletes the game's subsystems through one table of captureless lambda
 * pairs. An entry leaves what it makes in the shared context: the owning pointer goes into the
 * owned managers, and for many of them a plain pointer goes to the application or the program,
 * through which other layers find it. Later rows lean on earlier ones, such as the parsed command
 * line, the settings and the asset manager, so a row cannot be moved freely. A start that returns
 * false ends start-up, and a stop may run for a row that was never started, hence the null checks
 * and flags.
 */
#include "program/Managers.h"

#include "app/ScreenMode.h"
#include "base/BrevanReport.h"
#include "base/BrevanResourceConfig.h"
#include "platform/process.h"
#include "platform/window.h"
#include "program/AIDriverWiring.h"
#include "program/DriverPanelWiring.h"
#include "program/EditorWiring.h"
#include "program/GameManagers.h"
#include "program/GameProgram.h"
#include "program/Hosts.h"
#include "program/MediaWiring.h"
#include "program/RacePanelWiring.h"
#include "program/RaceWiring.h"
#include "program/StartChecks.h"
#include "program/Trace.h"
#include "program/TrackFileWiring.h"
#include "program/UiWiring.h"
#include "render/FirstScreen.h"
#include "render/ParticleSystem.h"
#include "script/ScriptParser.h"

#include <unistd.h>

namespace {

// The owner and the application's reference are set together and cleared together.
template <typename T, typename... Args>
T& Create(std::unique_ptr<T>& owner, T*& reference, Args&&... args) {
    // The constructor runs before either pointer is set, so a manager cannot find itself through
    // the application while it is being constructed. StartManager, called on the returned
    // reference, can.
    owner = std::make_unique<T>(std::forward<Args>(args)...);
    reference = owner.get();
    return *owner;
}

// For managers with a StopManager method. StopManager runs while the owner and the reference both
// still point at the object, so code it calls back into can still reach the manager. An empty
// owner returns at once and leaves no trace line.
template <typename T>
void StopAndDelete(std::unique_ptr<T>& owner, T*& reference, const char* name) {
    if (!owner) return;
    owner->StopManager();
    // The owner becomes null before the destructor runs, but the plain reference is cleared only
    // after it, so code called from the destructor still sees the old address there.
    owner.reset();
    reference = nullptr;
    TraceManagers(std::string("stop ") + name);
}

// For managers that need no StopManager call here, or whose stop function has already made its own
// closing call. Whatever else is left to undo falls to the destructor.
template <typename T>
void DeleteOnly(std::unique_ptr<T>& owner, T*& reference, const char* name) {
    if (!owner) return;
    owner.reset();
    reference = nullptr;
    TraceManagers(std::string("stop ") + name);
}

// The game timer's period (ms): asset 3, data id 402.
constexpr int kGameTimerPeriodAsset = 3;
constexpr int kGameTimerPeriodDataId = 402;

void Log(SManagerContext& c, const char* text) { CErrorMan::Log(c.app.GetErrorMan(), 16, text); }

// Dereferences the owner without a check, so it may be used only once the first entry has started.
// That entry has the highest stop order, 240, so the parser also outlives the other managers
// during stop.
CCommandLineParser& CommandLine(SManagerContext& c) { return *c.owned.commandLineParser; }

// In start order.
const SManagerEntry kManagers[] = {
    {"CCommandLineParser", 240,
     [](SManagerContext& c) {
         // Parsed in the first entry because later ones read its switches: windowed mode, audio,
         // printing, the asset options and the game timer.
         Create(c.owned.commandLineParser, c.app.Managers().commandLineParser)
             .Parse(CDStr(c.app.GetCommandLine().c_str()));
         TraceManagers("create CCommandLineParser");
         // An unknown switch is reported and start-up goes on. The error manager is made only by
         // the next entry, so the report does not go through it.
         for (const std::string& word : CommandLine(c).GetUnknownSwitches())
             BrevanReportProblem(("unknown switch \"" + word + "\" ignored; the switches (upper case) are " +
                                  CCommandLineParser::SwitchList())
                                     .c_str());
         // On a restart no splash is opened, yet the later entries still call RepaintSplash and
         // CloseSplash, so those calls must not rely on one being there.
         c.restarting = CommandLine(c).IsRestart();
         if (!c.restarting) pf::OpenSplash("Zibo Skarvel", 525, 321);
         c.app.SetRunning(false);
         return true;
     },
     [](SManagerContext& c) {
         // Needs its own null check, since the one inside DeleteOnly comes too late for this call.
         if (c.owned.commandLineParser) c.owned.commandLineParser->ClearParsed();
         DeleteOnly(c.owned.commandLineParser, c.app.Managers().commandLineParser, "CCommandLineParser");
     }},
    {"CErrorMan", 230,
     [](SManagerContext& c) {
         // Created this early so that the entries below can log. Stop order 230 leaves only the
         // command line parser to go after it.
         Create(c.owned.errorMan, c.app.Managers().errorMan);
         TraceManagers("create CErrorMan");
         Log(c, "Created CErrorMan ..\n");
         return true;
     },
     [](SManagerContext& c) { DeleteOnly(c.owned.errorMan, c.app.Managers().errorMan, "CErrorMan"); }},
    {"CAppSettings", 210,
     [](SManagerContext& c) {
         Log(c, "Creating CAppSettings ..");
         CAppSettings& settings = Create(c.owned.appSettings, c.app.Managers().appSettings);
         TraceManagers("create CAppSettings");
         // Read once: the asset manager takes the same folder for its font file below. A "Path"
         // without the game's content is passed over (the entry has found the content
         // elsewhere and said so), so that neither the folder nor the font file goes there.
         if (settings.GetValue(kSettingPath, c.installFolder) && !c.installFolder.empty()) {
             // The folder is entered only if it holds the content, as the || skips chdir
             // otherwise. When either test fails the name is cleared, so the asset manager is
             // given an empty install folder and the process stays in the directory it was in.
             if (!IsContentFolder(c.installFolder) || ::chdir(c.installFolder.c_str()) != 0)
                 c.installFolder.clear();
         }
         Log(c, "Created CAppSettings ..\n");
         pf::RepaintSplash();
         return true;
     },
     [](SManagerContext& c) {
         DeleteOnly(c.owned.appSettings, c.app.Managers().appSettings, "CAppSettings");
     }},
    {"CGameOptions", 220,
     [](SManagerContext& c) {
         // The options are built on the settings object, so CAppSettings has to come earlier in
         // the table.
         CGameOptions& options =
             Create(c.owned.gameOptions, c.app.Managers().gameOptions, c.owned.appSettings.get());
         TraceManagers("create CGameOptions");
         // Any stored value other than 1 counts as 0, so a stray 7 gives resolution 0. This is set
         // before the CWin entry, which takes the application's screen width and height.
         c.app.SetResolution(options.Get(CGameOptions::OPTION_RESOLUTION) == 1 ? 1 : 0);
         return true;
     },
     [](SManagerContext& c) {
         DeleteOnly(c.owned.gameOptions, c.app.Managers().gameOptions, "CGameOptions");
     }},
    {"CPerformanceMonitor", 150,
     [](SManagerContext& c) {
         Create(c.owned.performanceMonitor, c.app.Managers().performanceMonitor)
             .Start(CommandLine(c).IsSingleFrameTiming());
         TraceManagers("create CPerformanceMonitor");
         Log(c, "Created CPerformanceMonitor ..\n");
         return true;
     },
     [](SManagerContext& c) {
         DeleteOnly(c.owned.performanceMonitor, c.app.Managers().performanceMonitor, "CPerformanceMonitor");
     }},
    {"CGameStateMan", 60,
     [](SManagerContext& c) {
         Create(c.owned.gameStateMan, c.app.Managers().gameStateMan, c.owned.appSettings.get())
             .StartManager();
         TraceManagers("create CGameStateMan");
         Log(c, "Created CGameStateMan ..\n");
         pf::RepaintSplash();
         return true;
     },
     [](SManagerContext& c) {
         StopAndDelete(c.owned.gameStateMan, c.app.Managers().gameStateMan, "CGameStateMan");
     }},
    {"CWin", 20,
     [](SManagerContext& c) {
         Log(c, "Creating CWin ..");
         Create(c.owned.win, c.app.Managers().win, c.app.GetScreenWidth(), c.app.GetScreenHeight(),
                CommandLine(c).IsWindowed());
         TraceManagers("create CWin");
         Log(c, "Created CWin ..\n");
         pf::RepaintSplash();
         return true;
     },
     [](SManagerContext& c) { DeleteOnly(c.owned.win, c.app.Managers().win, "CWin"); }},
    {"CAssetMan", 90,
     [](SManagerContext& c) {
         Log(c, "Creating CAssetMan ..");
         CAssetMan& assets = Create(c.owned.assetMan, ProgramManagers().assetMan);
         TraceManagers("create CAssetMan");
         CAssetMan::SOptions options;
         options.files = CommandLine(c).GetFilesFlag();
         options.libraryMode = CommandLine(c).GetResFilesFlag();
         options.binaryMesh = CommandLine(c).GetBinaryMeshFlag();
         options.qafToQbf = CommandLine(c).GetQafToQbfFlag();
         options.resolution = c.app.GetResolution();
         options.installFolder = c.installFolder;
         // The -1 only initialises the variable: the option is assigned when the setting is found,
         // and otherwise SOptions keeps its own default.
         int avis = -1;
         if (c.owned.appSettings->GetInt(kSettingAvisInstalled, avis)) options.avisInstalled = avis;
         assets.SetOptions(options);
         // A resource configuration already opened by the content check changes owner here, before
         // the manager starts. A null result means there is none to adopt.
         if (std::unique_ptr<CBrevanResourceConfig> checked = TakeCheckedContent())
             assets.AdoptResourceConfig(std::move(checked));
         // The host and the read trace are in place before StartManager, so they already serve the
         // start itself. The stop function removes them only after the manager has gone.
         InstallAssetHost();
         InstallDataReadTrace();
         // Without its resources nothing can be shown: a failed asset start ends start-up
         // (after its own message), rather than running on with every asset missing.
         if (assets.StartManager() == 1) {
             // The splash is closed here because the \"Quorlo\" entry, which closes it in a normal
             // start, will not be reached.
             pf::CloseSplash();
             return false;
         }
         pf::RepaintSplash();
         return true;
     },
     [](SManagerContext& c) {
         StopAndDelete(c.owned.assetMan, ProgramManagers().assetMan, "CAssetMan");
         RemoveDataReadTrace();
         RemoveAssetHost();
     }},
    {"CEventMan", 160,
     [](SManagerContext& c) {
         Log(c, "Creating CEventMan ..");
         // The stop function deletes this manager without a StopManager call, so anything
         // StartManager sets up has to be released by the destructor.
         Create(c.owned.eventMan, c.app.Managers().eventMan).StartManager();
         TraceManagers("create CEventMan");
         Log(c, "Created CEventMan ..\n");
         pf::RepaintSplash();
         return true;
     },
     [](SManagerContext& c) { DeleteOnly(c.owned.eventMan, c.app.Managers().eventMan, "CEventMan"); }},
    {"CEngineMan", 140,
     [](SManagerContext& c) {
         Log(c, "Creating CEngineMan ..");
         CEngineMan& engine = Create(c.owned.engineMan, ProgramManagers().engineMan);
         TraceManagers("create CEngineMan");
         engine.StartManager();
         TraceManagers("start CEngineMan");
         // Unlike the asset host, this one is installed after its manager has started, so
         // StartManager runs without it. At stop it is removed last and still answers during
         // StopManager.
         InstallEngineHost();
         pf::RepaintSplash();
         return true;
     },
     [](SManagerContext& c) {
         // Hiding the first screen takes a live engine, so it comes before the engine is stopped
         // and needs its own null check.
         if (c.owned.engineMan) GetFirstScreen().Hide(*c.owned.engineMan);
         StopAndDelete(c.owned.engineMan, ProgramManagers().engineMan, "CEngineMan");
         RemoveEngineHost();
     }},
    {"CParticleSystem definitions", 10,
     [](SManagerContext& c) {
         // Nothing is created in this row. The flag records that start-up got this far, and the
         // stop function clears it before freeing, so a second stop does not free the definitions
         // again. Stop order 10 is the lowest above zero, which puts this row first.
         c.owned.particleDefinitions = true;
         return true;
     },
     [](SManagerContext& c) {
         if (c.owned.particleDefinitions) {
             c.owned.particleDefinitions = false;
             CParticleSystem::FreeDefinitions();
             TraceManagers("stop CParticleSystem::FreeDefinitions");
         }
     }},
    {"CIOManager", 180,
     [](SManagerContext& c) {
         Log(c, "Creating CIOMan..");
         // Zero means the manager may start. With any other answer the owner stays null and
         // start-up still goes on, so users of the I/O manager have to accept a null pointer.
         if (CIOManager::CanStart(nullptr) == 0) {
             CIOManager& io = Create(c.owned.ioManager, ProgramManagers().ioManager);
             TraceManagers("create CIOManager");
             // A failed start keeps the manager in place: it then opens no device and polls
             // nothing.
             if (io.StartManager() == 0) TraceManagers("start CIOManager");
             Log(c, "Created CIOMan..\n");
         }
         pf::RepaintSplash();
         return true;
     },
     [](SManagerContext& c) { StopAndDelete(c.owned.ioManager, ProgramManagers().ioManager, "CIOManager"); }},
    {"CDriverManager", 170,
     [](SManagerContext& c) {
         Log(c, "Creating CDriverMan ..");
         // Receives a plain pointer to the I/O manager, null when CanStart refused it above. The
         // stop orders keep that pointer good for the driver manager's whole life: drivers stop at
         // 170, input at 180.
         CDriverManager& drivers = Create(c.owned.driverManager, ProgramManagers().driverManager,
                                          c.owned.ioManager.get(), CommandLine(c).IsFreeForm());
         TraceManagers("create CDriverManager");
         if (drivers.StartManager() == 0) TraceManagers("start CDriverManager");
         InstallAIDrivers(drivers, c.app, c.owned);
         pf::RepaintSplash();
         return true;
     },
     [](SManagerContext& c) {
         // The computer drivers save their cornering tables as they go: the host stays till then.
         StopAndDelete(c.owned.driverManager, ProgramManagers().driverManager, "CDriverManager");
         RemoveAIDrivers();
     }},
    {"CGameSoundController", 100,
     [](SManagerContext& c) {
         Log(c, "Creating CSoundManager..");
         // Installed before the sound controller exists and shared with the music manager. Sound
         // stops at 100 and music at 110, so the music entry is the one to remove it; in between,
         // the host finds no controller and answers null for the sound session.
         InstallMediaHost(c.owned);
         CGameSoundController& sound =
             Create(c.owned.gameSoundController, ProgramManagers().gameSoundController);
         TraceManagers("create CGameSoundController");
         // With audio disabled the controller is still created, only not started, so code holding
         // the pointer finds an object. The music entry does the same.
         if (!CommandLine(c).IsAudioDisabled()) {
             // Without a sound device the game runs as with one, silent (the sound library keeps
             // its channels in the game's time), so that it draws the same random numbers.
             sound.StartSoundManager();
             TraceManagers("start CGameSoundController");
         }
         pf::RepaintSplash();
         return true;
     },
     [](SManagerContext& c) {
         // The closing method has another name here, so StopAndDelete cannot be used. It is called
         // even when the audio switch kept the sound from starting, and must therefore work on a
         // controller that was never started.
         if (c.owned.gameSoundController) c.owned.gameSoundController->StopSoundManager();
         DeleteOnly(c.owned.gameSoundController, ProgramManagers().gameSoundController,
                    "CGameSoundController");
     }},
    {"CMusicManager", 110,
     [](SManagerContext& c) {
         Log(c, "Creating CMusicMan..");
         CMusicManager& music = Create(c.owned.musicManager, ProgramManagers().musicManager);
         TraceManagers("create CMusicManager");
         if (!CommandLine(c).IsAudioDisabled()) {
             music.StartManager();
             TraceManagers("start CMusicManager");
         }
         pf::RepaintSplash();
         return true;
     },
     [](SManagerContext& c) {
         StopAndDelete(c.owned.musicManager, ProgramManagers().musicManager, "CMusicManager");
         RemoveMediaHost();
     }},
    {"Quorlo", 0,
     [](SManagerContext& c) {
         // Ends the splash before the window is checked and the engine started. This row is a
         // start-up step, not a manager, hence stop order 0 and no stop function.
         pf::CloseSplash();
         // A missing window is logged and reported but does not end start-up by itself; the result
         // of StartEngine below decides that.
         if (!c.app.GetWin()->GetHandle()) {
             CErrorMan::LogFormatted(c.app.GetErrorMan(), -1, "CApp", "window setup failed");
             BrevanReportProblem(("cannot open the game's window: " + pf::LastError() +
                                  " (check DISPLAY, or set SKARVEL_HEADLESS=1 to run without one)")
                                     .c_str());
         }
         Log(c, "Starting Quorlo..");
         if (!c.program.StartEngine(c.app)) return false;
         // Written back after the engine has started, so that the option agrees with the
         // resolution the application holds by then. Anything other than kScreen800 is stored as
         // kScreen640.
         c.owned.gameOptions->Set(CGameOptions::OPTION_RESOLUTION,
                                  c.app.GetResolution() == kScreen800 ? kScreen800 : kScreen640);
         return true;
     },
     nullptr},
    {"CWorldMan worlds", 70,
     [](SManagerContext& c) {
         Log(c, "Creating CWorldMan..");
         // The editor host must be there before the worlds are built and stay until they are
         // destroyed.
         InstallEditorHost(c.owned);
         c.owned.worlds = CreateProgramWorlds(c.app);
         if (!c.owned.worlds) {
             // The host has to be removed here: worldsCreated is still false, so the stop function
             // would skip its whole body, RemoveEditorHost included.
             RemoveEditorHost();
             return false;
         }
         c.owned.worldsCreated = true;
         // Hands out a plain pointer into the worlds object. The stop function sets it back to
         // null before that object is deleted.
         SetScriptWorld(&c.owned.worlds->content);
         TraceManagers("create CWorldMan::CreateWorldManagers");
         // Owned here and published through the global pointer instead of an application
         // reference, so Create is not used. At stop the global is cleared before the object goes.
         c.owned.shadowMan = std::make_unique<CShadowMan>();
         c.owned.shadowMan->StartManager();
         SetGlobalShadowMan(c.owned.shadowMan.get());
         return true;
     },
     [](SManagerContext& c) {
         if (c.owned.worldsCreated) {
             c.owned.worldsCreated = false;
             // The worlds go while the program can still reach them: the editor's stores its
             // working copy as it goes, and asks for itself through the editor host.
             c.owned.worlds->managers.DestroyWorldManagers();
             SetScriptWorld(nullptr);
             c.owned.worlds.reset();
             RemoveEditorHost();
             c.owned.currentWorldType = -1;
             SetGlobalShadowMan(nullptr);
             c.owned.shadowMan.reset();
             TraceManagers("stop CWorldMan::DestroyWorldManagers");
         }
     }},
    {"CSlideOutMan", 80,
     [](SManagerContext& c) {
         Log(c, "Creating CSlideOutMan ..");
         CSlideOutMan& man = Create(c.owned.slideOutMan, ProgramManagers().slideOutMan);
         TraceManagers("create CSlideOutMan");
         // The hosts and the panel factory are set up before StartManager, so panels can already
         // be made during the start. The stop function removes the hosts in reverse order once the
         // manager is gone.
         InstallUiHost();
         InstallDriverPanelHost(c.owned);
         InstallTrackFileHost(c.owned);
         InstallRacePanelHost(c.owned);
         c.owned.screenPanels = std::make_unique<CScreenPanels>();
         // The race display comes from the race layer, every other panel from the screens.
         CWorldManagers* worlds = c.owned.worlds ? &c.owned.worlds->managers : nullptr;
         CScreenPanels* panels = c.owned.screenPanels.get();
         // Each maker is asked in turn, and a null result passes the request on: race panels
         // first, then the editor's, then the front end's. The lambda keeps plain pointers to the
         // world managers and the screen panels, so it owns neither, and a panel may be requested
         // only while both exist.
         man.SetPanelFactory([worlds, panels](int index, int dataId, CSlideOutMan* m, bool help) {
             std::unique_ptr<CSlideOut> race = MakeRacePanel(index, dataId, m, help, worlds);
             if (race) return race;
             std::unique_ptr<CSlideOut> editor = MakeEditorPanel(index, dataId, m, help);
             return editor ? std::move(editor) : panels->Make(index, dataId, m, help);
         });
         c.owned.screenPanels->SetTrace(&TraceManagers);
         man.StartManager();
         TraceManagers("start CSlideOutMan");
         return true;
     },
     [](SManagerContext& c) {
         StopAndDelete(c.owned.slideOutMan, ProgramManagers().slideOutMan, "CSlideOutMan");
         // Freed after the slide-out manager, whose factory holds a plain pointer to it.
         c.owned.screenPanels.reset();
         RemoveRacePanelHost();
         RemoveTrackFileHost();
         RemoveDriverPanelHost();
         RemoveUiHost();
         // Back to the initial value of -1, so that no index of a deleted panel is left behind.
         c.owned.currentSlideOut = -1;
     }},
    {"CCampaignMan", 200,
     [](SManagerContext& c) {
         Log(c, "Creating CCampaignMan ..");
         // No campaign asset leaves the campaign without nodes: the map shows every race locked.
         Create(c.owned.campaignMan, ProgramManagers().campaignMan, c.owned.appSettings.get(),
                c.owned.gameStateMan.get());
         TraceManagers("create CCampaignMan");
         c.owned.campaignMan->StartManager();
         TraceManagers("start CCampaignMan");
         return true;
     },
     [](SManagerContext& c) {
         StopAndDelete(c.owned.campaignMan, ProgramManagers().campaignMan, "CCampaignMan");
     }},
    {"CRouteNodeMan", 190,
     [](SManagerContext& c) {
         Log(c, "Creating CRouteNodeMan ..");
         CRouteNodeMan& route = Create(c.owned.routeNodeMan, ProgramManagers().routeNodeMan);
         TraceManagers("create CRouteNodeMan");
         route.StartManager();
         TraceManagers("start CRouteNodeMan");
         return true;
     },
     [](SManagerContext& c) {
         StopAndDelete(c.owned.routeNodeMan, ProgramManagers().routeNodeMan, "CRouteNodeMan");
     }},
    {"CHelpManager", 130,
     [](SManagerContext& c) {
         Log(c, "Creating CHelpManager ..");
         Create(c.owned.helpManager, ProgramManagers().helpManager, c.owned.appSettings.get());
         TraceManagers("create CHelpManager");
         c.owned.helpManager->StartManager();
         TraceManagers("start CHelpManager");
         return true;
     },
     [](SManagerContext& c) {
         StopAndDelete(c.owned.helpManager, ProgramManagers().helpManager, "CHelpManager");
     }},
    {"CPrintManager", 120,
     [](SManagerContext& c) {
         Log(c, "Creating CPrintManager ..");
         CPrintManager& print = Create(c.owned.printManager, c.app.Managers().printManager);
         TraceManagers("create CPrintManager");
         // The switch keeps the print system out of the run altogether: not even asked at start.
         if (CommandLine(c).IsPrintingDisabled()) {
             // The early return skips StartManager, but the object stays in place and the stop
             // function still calls StopManager on it.
             print.DisablePrinting();
             return true;
         }
         // Printing is no reason to end the game's start: a print manager that failed to start
         // has no page to print on, and every print request is refused.
         print.StartManager();
         TraceManagers("start CPrintManager");
         return true;
     },
     [](SManagerContext& c) {
         StopAndDelete(c.owned.printManager, c.app.Managers().printManager, "CPrintManager");
     }},
    {"CAdaptiveSfxMan", 40,
     [](SManagerContext& c) {
         Log(c, "Creating CAdaptiveSfxMan ..");
         // The application has no reference to this manager, so the row does without Create and
         // StopAndDelete and spells out the same null check and order.
         c.owned.adaptiveSfxMan = std::make_unique<CAdaptiveSfxMan>();
         TraceManagers("create CAdaptiveSfxMan");
         c.owned.adaptiveSfxMan->StartManager();
         TraceManagers("start CAdaptiveSfxMan");
         return true;
     },
     [](SManagerContext& c) {
         if (!c.owned.adaptiveSfxMan) return;
         c.owned.adaptiveSfxMan->StopManager();
         c.owned.adaptiveSfxMan.reset();
         TraceManagers("stop CAdaptiveSfxMan");
     }},
    {"CScriptParser tables", 50,
     [](SManagerContext& c) {
         // Works like the particle definitions row: only a flag is set here, and the stop function
         // frees the parser's tables once if start-up reached this point.
         c.owned.scriptTables = true;
         return true;
     },
     [](SManagerContext& c) {
         if (c.owned.scriptTables) {
             c.owned.scriptTables = false;
             CScriptParser::FreeTables();
             TraceManagers("stop CScriptParser::FreeTables");
         }
     }},
    // Stopped before the window (stop order 20) rather than after it: a timer still running
    // could post its message to a window already gone.
    {"GameTimer", 15,
     [](SManagerContext& c) {
         Log(c, "Creating GameTimer ..");
         // Only under the game-timer switch, which no option sets; otherwise it stays null.
         if (!CommandLine(c).IsGameTimerEnabled()) return true;
         // The default goes in first, so the timer has a period even when there is no asset
         // manager to ask.
         int32_t period = kGameTimerDefaultPeriodMs;
         if (c.owned.assetMan)
             c.owned.assetMan->GetDataInt(kGameTimerPeriodAsset, kGameTimerPeriodDataId, period);
         CGameTimer& timer = Create(c.owned.gameTimer, c.app.Managers().gameTimer);
         TraceManagers("create CGameTimer");
         pf::Window* window = c.owned.win ? c.owned.win->GetHandle() : nullptr;
         // The sign is tested before the cast because -1 would turn into 4294967295 ms. With a
         // period of zero or less, or without a window handle, the timer object exists but is not
         // running, and the stop function still calls Stop on it.
         if (period > 0 && window) timer.Start(window, static_cast<uint32_t>(period));
         return true;
     },
     [](SManagerContext& c) {
         if (!c.owned.gameTimer) return;
         c.owned.gameTimer->Stop();
         c.owned.gameTimer.reset();
         c.app.Managers().gameTimer = nullptr;
         TraceManagers("stop CGameTimer");
     }},
};

}  // namespace

// The span views a table with static storage, so it stays valid for the whole run. The rows come
// in start order; whoever stops them has to order them by stopOrder and pass over \"Quorlo\",
// whose stop pointer is null.
std::span<const SManagerEntry> GameManagers() { return kManagers; }
