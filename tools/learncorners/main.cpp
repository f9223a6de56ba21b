// learncorners: the content build's learning runs. The real game, headless, races computer cars
// on each world theme's small generated ring with "/LEARN_CORNERS": every corner a driver takes on
// its racing line teaches its theme's cornering table (a skid or running wide marks the entry
// speed too high, a clean passage one that holds), and each driver saves its table when its
// race ends, the ".dat" and ".txt" under AIData/CorneringData as the game's own learning runs
// do. The next race starts from what the last one saved. Finally the learned tables go into the
// set's main library as newer copies of the cornering assets, which is what the game loads, and
// over the loose ".dat" and ".txt" beside them.
//
//   learncorners <content folder>
//
// The game runs in a scratch copy of the set (it writes its settings, logs and user table where
// it runs), so the set itself changes only by the learned tables. Every update lasts a fixed 33 ms of game time and the random numbers are seeded per race, so
// the same build learns the same tables.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../mkcontent/ContentList.h"
#include "app/App.h"
#include "app/EventMan.h"
#include "app/GameStateMan.h"
#include "app/PerformanceMonitor.h"
#include "assets/AssetMan.h"
#include "base/BrevanResourceLibrary.h"
#include "base/GameRandom.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/fs.h"
#include "platform/window.h"
#include "program/GameManagers.h"
#include "program/GameProgram.h"
#include "race/AIDriverData.h"
#include "race/Driver.h"
#include "race/DriverManager.h"
#include "render/CameraController.h"
#include "render/EngineMan.h"
#include "ui/SlideOutMan.h"
#include "world/RaceHost.h"
#include "world/SpawningMan.h"
#include "world/WorldContent.h"
#include "world/WorldMan.h"

namespace {

constexpr int kThemes = 4;
const char* const kThemeNames[kThemes] = {"jungle", "ice", "desert", "city"};
// The rings' corners are the ones that hold the cars back, and the only ones learned on. The
// loops' long straights end in corners the cars take below their speed (a race there taught the
// tables nothing), and their crossing's tight knot of curves, taken between two crossings of
// traffic, would teach the small corners a speed the open road does not hold: the campaign's
// rivals learn their corners where they race them.
const char* const kTrack = "ring";
constexpr int kRounds = 3;
constexpr int kCarsPerRace = 4;
// Four of the nine computer characters a race, a different four each round, so that their
// makes of car all take the corners.
constexpr int kComputerCharacters = 9;
// A race ends after 30 s of game time (four laps of a ring): the test drive the
// learning races are never ends by itself.
constexpr int kMaxFrames = 900;
// The main library's packed copies carry the content set's time; the learned ones are newer.
constexpr std::int32_t kLearnedTime = 946684800 + 60;

int Fail(const std::string& what) {
    std::fprintf(stderr, "learncorners: %s\n", what.c_str());
    return 1;
}

bool AllFinished(CDriverManager& drivers) {
    bool any = false;
    for (int slot = 0; slot < 8; ++slot) {
        CDriver* d = drivers.GetDriver(slot);
        if (!d || !d->GetCar()) continue;
        if (!d->IsFinished()) return false;
        any = true;
    }
    return any;
}

// The program's update less what nobody watches here: no drawing (the overlays and the camera
// still run), no sound, no music, no help, no input devices. The race runs as it would: panels
// (its display gives the start), drivers, the race world, messages and game states, in the
// program's order.
void Step(CApp& app, SOwnedManagers& managers) {
    const int ms = app.BeginUpdate();
    if (ProgramManagers().slideOutMan) ProgramManagers().slideOutMan->Update(ms);
    if (ProgramManagers().engineMan)
        ProgramManagers().engineMan->UpdateOverlays();  // the start lights among them
    if (ProgramManagers().driverManager && !RaceHost().IsPaused())
        ProgramManagers().driverManager->UpdateAll(ms);
    // The drawing's first step: the cars wait on the grid while the camera still moves.
    if (CCameraController* camera =
            ProgramManagers().engineMan ? ProgramManagers().engineMan->GetCameraController() : nullptr)
        camera->Update(static_cast<std::uint32_t>(ms));
    if (managers.worlds) managers.worlds->managers.TickCurrentWorld(static_cast<std::uint32_t>(ms));
    if (app.GetEventMan()) app.GetEventMan()->Update();
    if (app.GetGameStateMan()) app.GetGameStateMan()->Update();
    pf::EndOfUpdate();
}

// One race of four computer cars on the track, as the editor's test drive (which never ends by
// itself); the drivers save what they learned when the race world goes. Returns the number of
// updates the race ran, -1 when it did not start.
int Race(CApp& app, SOwnedManagers& managers, int theme, const std::string& track, int round) {
    CGameStateMan* states = app.GetGameStateMan();
    ProgramManagers().assetMan->SetWorldTheme(theme, true);
    GameSeed(std::uint32_t(1000 + theme * 10 + round));
    states->SetRaceMode(1);
    for (int slot = 0; slot < kCarsPerRace; ++slot)
        states->SetPlayerDriver((round * kCarsPerRace + slot + theme) % kComputerCharacters, slot);
    states->SetTrackFile(track.c_str(), 5);
    if (!states->SetState(STATE_RACE)) return -1;
    // Corners are learned as a car takes them unaided: no spawner of the track makes a pickup
    // (a spin or a jammer's handling change would teach the table a skid of its own).
    if (managers.worlds && managers.worlds->content.GetSpawningMan())
        managers.worlds->content.GetSpawningMan()->ResetPickups();
    int frames = 0;
    while (frames < kMaxFrames && !AllFinished(*ProgramManagers().driverManager)) {
        Step(app, managers);
        ++frames;
    }
    states->SetState(STATE_MAIN_SCREEN);
    for (int i = 0; i < 2; ++i) Step(app, managers);
    return frames;
}

// The learned tables of the scratch copy into the set: the ".dat" of every theme into the main
// library over the packed cornering asset, and the loose ".dat" and ".txt" over the seed ones.
bool TakeLearnedTables(const std::string& work, const std::string& set) {
    CBrevanResourceLibrary library;
    library.Init((set + "/lib/main").c_str(), false, false);
    for (int theme = 0; theme < kThemes; ++theme) {
        const std::string learned = CorneringDatPath(work, theme);
        std::vector<std::uint8_t> bytes;
        if (!pf::ReadWholeFile(learned, bytes) || bytes.size() != 40) return false;
        // Newer than the packed copy, and than a learned one of an earlier run over the same set.
        const std::string name = CorneringAssetPath(theme);
        const CBrevanResourceLibrary::Entry* packed = library.FindEntry(name.c_str());
        const std::int32_t time = packed ? std::max(kLearnedTime, packed->time + 1) : kLearnedTime;
        if (!library.AddData(name.c_str(), bytes.data(), std::uint32_t(bytes.size()), time, 0, 0))
            return false;
        for (const std::string& from : {learned, CorneringTextPath(learned)}) {
            const std::string to = set + from.substr(work.size());
            if (!pf::CopyFile(from, to, true) || !pf::SetFileTime(to, kLearnedTime)) return false;
        }
        SCorneringTable table;
        table.CopySpeedsFrom(bytes.data(), bytes.size());
        std::string speeds;
        for (float v : table.target) speeds += " " + std::to_string(v).substr(0, 4);
        std::printf("learncorners: %s corner speeds%s\n", kThemeNames[theme], speeds.c_str());
    }
    return true;
}

// The library pair the learned tables went into is new: the set's list of its files (which the
// disc is made from) takes it too. The library folder holds only the set's files, made anew by
// mkcontent just before.
bool ListNewLibraryFiles(const std::string& set) {
    std::string error;
    if (mkcontent::WriteContentList(set, mkcontent::ReadContentList(set), error)) return true;
    std::fprintf(stderr, "learncorners: %s\n", error.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return Fail("usage: learncorners <content folder>");
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path given = fs::absolute(argv[1], error).lexically_normal();
    if (!given.has_filename()) given = given.parent_path();  // "content/" names "content"
    const std::string set = given.string();
    const std::string work = set + ".learning";
    fs::remove_all(work, error);
    fs::copy(set, work, fs::copy_options::recursive, error);
    if (error) return Fail("cannot copy " + set + " to " + work + ": " + error.message());
    if (chdir(work.c_str()) != 0) return Fail("cannot enter " + work);
    const std::string settings = work + "/settings.ini";
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SKARVEL_HEADLESS", "1", 1);
    setenv("SKARVEL_SETTINGS", settings.c_str(), 1);
    for (const char* v : {"SKARVEL_EVENTS", "SKARVEL_RACE_TRACK", "SKARVEL_TRACE_MANAGERS"}) unsetenv(v);

    std::string displayError;
    const std::unique_ptr<pf::Display> display = pf::InstallDisplayFromEnvironment(displayError);
    if (!display) return Fail(displayError);
    pf::FixedFrameClock clock(33);
    pf::SetClock(&clock);

    CGameProgram program;
    CApp::SetProgram(&program);
    g_pApp = new CApp("/NOINTROVIDEO /NOPRINT /LEARN_CORNERS");
    int result = 0;
    if (g_pApp->StartManager() != 0) {
        result = Fail("the game did not start");
    } else {
        for (int theme = 0; theme < kThemes && result == 0; ++theme)
            for (int round = 0; round < kRounds && result == 0; ++round) {
                const std::string file = std::string(kThemeNames[theme]) + " " + kTrack + ".trk";
                if (Race(*g_pApp, program.Managers(), theme, file, round) < 0)
                    result = Fail("no race on " + file);
            }
    }
    g_pApp->StopManager();
    delete g_pApp;
    g_pApp = nullptr;
    CApp::SetProgram(nullptr);
    pf::SetClock(nullptr);
    pf::SetDisplay(nullptr);
    if (chdir(set.c_str()) != 0) return Fail("cannot enter " + set);
    if (result == 0 && !TakeLearnedTables(work, set)) result = Fail("cannot take the learned tables");
    if (result == 0 && !ListNewLibraryFiles(set)) result = Fail("cannot list the learned tables' library");
    fs::remove_all(work, error);
    return result;
}
