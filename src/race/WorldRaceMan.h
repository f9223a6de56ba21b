#pragma once
// The race world (types 1 and 3, the race and its lap of honour). A race's start turns the race
// set-up into a loaded track, a route, cars on the starting grid and their drivers; its tick runs
// the start camera, the countdown to the start lights, the world passes while racing, the
// results, pausing into the race options, the decision of the race, the lap of honour and the
// hand-over to the next game state. It owns the results and the race cameras; the cars and
// drivers come through CRaceEntrants, the application through CRaceShell, the race display
// through RaceFrontEnd().
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "media/TauntEventQueue.h"
#include "media/TauntMonitor.h"
#include "race/RaceCamMan.h"
#include "race/RaceEntrants.h"
#include "race/RaceResultsMan.h"
#include "race/RouteNodeView.h"
#include "render/RaceWorldHost.h"
#include "world/RaceHost.h"
#include "world/RouteNodeMan.h"
#include "world/Terrain.h"
#include "world/WorldMan.h"

class CCameraController;
class CEngineMan;

class CWorldRaceMan : public CWorldMan, public CRaceResultsHost, public CRaceCamCars, public CRaceHost {
public:
    using SWinner = CRaceResultsMan::SWinner;
    enum { kGrid = -1, kRacing = 0, kLapOfHonour = 1, kPaused = 2 };
    enum { kNoChoice = -1, kRestart = 0, kLeave = 1 };
    static constexpr int kCountdownMs = 5000;
    static constexpr int kRaceDataAsset = 59080;
    static constexpr int kJamTruckCar = 60015;

    CWorldRaceMan(CWorldContent& content, CEngineMan* engine);
    ~CWorldRaceMan() override;

    int StartManager() override;
    int StopManager() override;
    void Deactivate() override;
    bool CanActivate() override;
    void Tick(uint32_t dtMs) override;
    void Update(uint32_t dtMs) override;
    void StartRace(const CRaceSetup& setup, bool lapOfHonour) override;

    // The drivers and cars; null: none (the default makes no car). The caller keeps ownership.
    void SetEntrants(CRaceEntrants* entrants) { m_entrants = entrants ? entrants : &m_noEntrants; }
    CRaceEntrants& Entrants() { return *m_entrants; }

    bool PlaceCars(CRaceSetup& setup);
    void ReleaseCars();
    void SetPaused(bool on);
    void RequestPause();
    void RequestRaceExit(int choice);
    void OnPlayerFinished() override;
    void EndRace();
    void RestartRace();

    int GetRaceState() const { return m_raceState; }
    bool IsPaused() override { return m_raceState == kPaused; }
    bool IsRaceRunning() override { return m_raceState == kRacing || m_raceState == kLapOfHonour; }
    bool IsLapOfHonour() const { return m_raceState == kLapOfHonour; }
    bool IsRaceActive() override { return m_raceActive; }
    bool IsLapOfHonour() override;
    bool IsFreeFormTest() override;
    // The ground of the race's track: the upward faces of its meshes whose texture is ground,
    // built when the track is loaded, before any car stands on it.
    CWorldTopography* GetTopography() override {
        return m_raceActive && m_trackLoaded ? &m_topography : nullptr;
    }
    bool IsTrackLoaded() const { return m_trackLoaded; }
    bool IsStartLightsRequested() const { return m_startLightsRequest; }
    int GetExitChoice() const { return m_exitChoice; }
    int GetCarCount() const { return m_carCount; }
    int GetHumanCount() const { return m_humanCount; }
    int GetRaceTime() const { return m_raceTime; }
    int GetFrameCount() const { return m_frameCount; }
    int GetLaps() const { return m_setup.raceFlags; }
    const CRaceSetup& GetSetup() const { return m_setup; }
    SWinner GetWinnerRecord() const { return m_winner; }
    CRaceResultsMan* GetRaceResultsMan() const { return m_results.get(); }
    CRaceCamMan* GetRaceCamMan() const { return m_cameras.get(); }
    CRouteNodeMan& Route();
    CWorldObject* FindStartPiece();
    CVector GetPieceCentreAt(float x, float z);

    // CRaceHost: the race data of the theme, read by the cars' physics.
    float GetThemeSideGrip(int x, int z) override;
    float GetThemeWheelGrip(int x, int z) override;
    float GetThemeSkidThreshold(int x, int z) override;
    float GetThemeSpringFactor(int x, int z) override;

    // Taunts: the cars post race events to the queue, which picks what the monitor shows on the
    // race display. Only at the high effects level (the high-detail flag) are they drawn.
    void SetHighDetail(bool on);
    bool IsHighDetail() const { return m_highDetail; }
    // Attaches the monitor to the race display's overlay (the lap of honour's panel in the lap
    // of honour) and enables the queue: at a race start, a restart, and whenever that overlay
    // is made anew; nothing below the high effects level.
    void DrawTaunts();
    // The overlay the monitor draws on is going away.
    void DetachTaunts();
    void PostTauntEvent(CActiveWorldObject* object, int event) override;
    // The trace's "splat" and "splat-expired" lines.
    void OnSplatMade(const CWorldObject& splat) override;
    void OnSplatExpired(const CWorldObject& splat) override;
    // The trace's "splat-car" line: the splat, the car's slot.
    void OnSplatActed(const CWorldObject& splat, int driverSlot) override;
    // The jam truck (car 60015) and its driver in the driver slot, at the world's origin on the
    // ground, facing -x; the spawner puts it in its place. The first argument is not used.
    CWorldObject* SpawnJamTruck(int value, int slot) override;
    // The trace's "truck", "truck-tip", "truck-dump" and "truck-removed" lines.
    void OnJamTruckChanged(const CWorldObject& truck, int state) override;
    void OnPickupEvent(EPickupEvent event, int slot, int type) override;
    // The trace's "stunt", "stunt-left" and "respawn" lines.
    void OnStuntEntered(const CWorldObject& piece, const CWorldObject& car) override;
    void OnStuntLeft(const CWorldObject& piece, const CWorldObject& car) override;
    void OnCarRespawned(const CWorldObject& car) override;
    CTauntEventQueue* GetTauntEventQueue() const { return m_tauntQueue.get(); }
    CTauntMonitor* GetTauntMonitor() const { return m_tauntMonitor.get(); }
    // The character driving the car, -1 for a car that is not in the race.
    int GetCharacterOfCar(const CCarObject* car);

private:
    // CRaceResultsHost
    CRaceCars& Cars() override { return *m_entrants; }
    void RemoveCarFromDrivers(CActiveWorldObject* car) override;
    void OnLap(int slot, int lap) override;
    void OnCarFinished(int slot, int place) override;
    void PlayUISound(int id) override;
    std::string LoadText(int id) override;
    bool ShowsEveryPanel() override;

    // CRaceCamCars
    bool GetCarVisualPosition(int slot, CVector& out) override;
    CVector GetStuntCameraPoint() override { return m_stuntPoint; }
    CVector GetStuntObjectPosition() override;

    void PlaceStartCamera();
    void StartResults();
    // The grid's frame at the start piece: where it stands, the heading of the cars on the grid
    // and the unit side across that heading.
    struct SGridFrame {
        CVector at, ahead, across;
    };
    // None without a start piece.
    std::optional<SGridFrame> GridFrame();
    // The race trace's view of the cars: each car's drawn footprint once the grid stands, and
    // every car's position and heading after each frame of the grid and the race.
    void TraceFootprints();
    // A restart in place puts the race's own moving objects back as the start had them: the jam
    // truck and its driver gone (its depot releases it again after the lights), no splat lying,
    // every spawner's clock full and no pickup out. The race time runs on.
    void PutBackRaceObjects();
    void TraceCars();
    void AssignGrid(bool lapOfHonour);
    void HandleInput();
    void ActOnExitChoice();
    float ThemeFloat(int dataId);
    // The race slot of a car; -1 for one that is not an entrant.
    int SlotOfCar(const CWorldObject& car);

    // What the effects level tells the race world.
    class CDetailHost : public CRaceWorldHost {
    public:
        explicit CDetailHost(CWorldRaceMan& race) : m_race(race) {}
        void SetHighDetail(bool on) override { m_race.SetHighDetail(on); }

    private:
        CWorldRaceMan& m_race;
    };

    CEngineMan* m_engine;
    std::unique_ptr<CCameraController> m_ownController;  // without an engine
    CRaceEntrants m_noEntrants;
    CRaceEntrants* m_entrants = &m_noEntrants;
    CRouteNodeMan m_ownRoute;
    // What the cars and drivers read of the route while a race runs.
    std::unique_ptr<CRouteNodeView> m_routeView;

    int m_raceState = kGrid;
    int m_savedState = kGrid;
    int m_exitChoice = kNoChoice;
    int m_frameCount = 0;
    int m_raceTime = 0;
    bool m_startCameraDone = false;
    int m_carCount = 0;
    std::unique_ptr<CRaceResultsMan> m_results;
    std::unique_ptr<CRaceCamMan> m_cameras;
    int m_humanCount = 0;
    int m_startCountdown = 0;
    int m_savedTheme = -1;
    CVector m_stuntPoint;
    CWorldObject* m_stuntObject = nullptr;
    SWinner m_winner;
    CRaceSetup m_setup{};
    bool m_raceActive = false;
    bool m_startLightsRequest = false;
    bool m_lapOfHonourRace = false;
    bool m_trackLoaded = false;
    bool m_openRouteBox = false;  // the campaign's open-route box is shown and not yet answered
    CWorldTopography m_topography;
    bool m_created = false;
    bool m_highDetail = false;
    CDetailHost m_detailHost{*this};
    // The queue refers to the monitor: made after it, gone before it.
    std::unique_ptr<CTauntMonitor> m_tauntMonitor;
    std::unique_ptr<CTauntEventQueue> m_tauntQueue;
    pf::Surface* m_tauntSurface = nullptr;  // what the monitor was attached to (not owned)
    // Per car slot: the race time of the last lap line crossing and the best lap (-1 none).
    std::array<int, 5> m_lapStart{};
    std::array<int, 5> m_bestLap{};
    std::array<CVector, 5> m_gridOffset{};
    std::array<int, 5> m_gridPlace{};
    std::array<float, 5> m_topSpeed{};
};
