#include "race/WorldRaceMan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "app/GameStateMan.h"
#include "app/Message.h"
#include "assets/AssetMan.h"
#include "assets/ObjectAssets.h"
#include "assets/PieceTables.h"
#include "engine/Mesh.h"
#include "race/Driver.h"
#include "race/RaceFrontEnd.h"
#include "race/RaceShell.h"
#include "render/CameraController.h"
#include "render/EngineMan.h"
#include "render/FirstScreen.h"
#include "render/MathHelpers.h"
#include "vehicle/CarObject.h"
#include "vehicle/JamTruck.h"
#include "vehicle/SplodgeWO.h"
#include "world/SpawningMan.h"
#include "world/TrackObject.h"
#include "world/WorldContent.h"
#include "world/WorldGrid.h"
#include "world/WorldServices.h"

namespace {

// The box of a track that cannot be loaded, and the campaign's of a track driven alone.
constexpr int kTextTrackFailed = 7426, kTextTrackFailedHint = 7428;
constexpr int kTextOpenRoute = 7420, kTextOpenRouteHint = 7421;

constexpr int kWinnerVideos[13] = {5111, 5101, 5104, 5100, 5105, 5110, 5103,
                                   5107, 5106, 5102, 5109, 5108, 5112};

// What a campaign race's end plays and what the world map says next: an opponent's win, or a
// player character's at one of the campaign's milestone nodes.
struct SCampaignEnding {
    int video, mapSpeechKind, speech;
};

SCampaignEnding CampaignEnding(int winnerCharacter, int node) {
    const int own = kWinnerVideos[winnerCharacter];
    if (winnerCharacter < 9) return {own, 6, -1};
    switch (node) {
    case 4: return {5116, 1, -1};
    case 9: return {5117, 0, -1};
    case 14: return {5119, 3, -1};
    case 19: return {5118, 2, -1};
    case 20: return {5120, 4, 57005};
    default: return {own, 5, -1};
    }
}

std::string Tab(std::initializer_list<std::string> fields) {
    std::string line;
    for (const std::string& f : fields) {
        if (!line.empty()) line += '\t';
        line += f;
    }
    return line;
}

// A float as the trace writes it: enough digits to tell any two floats apart.
std::string Exact(float f) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", double(f));
    return text;
}

// How far a car's drawn meshes reach along its heading (ahead and behind) and across it (the
// wider side), measured from its position on the ground plane.
struct SFootprint {
    float front = 0.0f, rear = 0.0f, side = 0.0f;
};

void AddToFootprint(CEntity& e, const CVector& at, const CVector& ahead, const CVector& across,
                    SFootprint& f) {
    if (auto* mesh = dynamic_cast<CMesh*>(&e); mesh && !mesh->IsHidden() && mesh->GetVertices()) {
        std::vector<float> world(std::size_t(mesh->GetVertexCount()) * 3);
        mesh->GetPositionsRelative(nullptr, mesh->GetVertices(), world.data(), mesh->GetVertexCount());
        for (std::size_t i = 0; i < world.size(); i += 3) {
            const CVector d(world[i] - at.x, 0.0f, world[i + 2] - at.z);
            f.front = std::max(f.front, d.Dot(ahead));
            f.rear = std::max(f.rear, -d.Dot(ahead));
            f.side = std::max(f.side, std::abs(d.Dot(across)));
        }
    }
    for (CEntity* c = e.GetFirstChild(); c; c = c->GetNextSibling()) AddToFootprint(*c, at, ahead, across, f);
}

}  // namespace

CWorldRaceMan::CWorldRaceMan(CWorldContent& content, CEngineMan* engine)
    : CWorldMan(content), m_engine(engine) {
    m_results = std::make_unique<CRaceResultsMan>(m_ownRoute, *this);
    CCameraController* controller = m_engine ? m_engine->GetCameraController() : nullptr;
    if (!controller) {
        m_ownController = std::make_unique<CCameraController>(nullptr);
        controller = m_ownController.get();
    }
    m_cameras = std::make_unique<CRaceCamMan>(*controller, *this);
    m_ownRoute.StartManager();
}

CWorldRaceMan::~CWorldRaceMan() {
    if (m_routeView && &RouteView() == m_routeView.get()) SetRouteView(nullptr);
    if (m_created) StopManager();
}

CRouteNodeMan& CWorldRaceMan::Route() {
    CRouteNodeMan* route = RaceShell().GetRouteNodeMan();
    return route ? *route : m_ownRoute;
}

bool CWorldRaceMan::IsLapOfHonour() { return RaceShell().GetGameState() == STATE_LAP_OF_HONOUR; }

bool CWorldRaceMan::IsFreeFormTest() { return RaceShell().IsFreeForm() && RaceShell().IsQFTest(); }

int CWorldRaceMan::StartManager() {
    CWorldMan::StartManager();
    m_results->StartManager();
    SetRaceHost(this);
    SetRaceWorldHost(&m_detailHost);
    m_tauntMonitor = std::make_unique<CTauntMonitor>(RaceShell().GetAssetMan());
    m_tauntQueue = std::make_unique<CTauntEventQueue>(*m_tauntMonitor);
    m_created = true;
    return 0;
}

int CWorldRaceMan::StopManager() {
    if (!m_created) return CWorldMan::StopManager();
    if (&RaceHost() == this) SetRaceHost(nullptr);
    if (&RaceWorldHost() == &m_detailHost) SetRaceWorldHost(nullptr);
    m_tauntQueue.reset();
    m_tauntMonitor.reset();
    m_results->StopManager();
    m_raceState = kGrid;
    m_created = false;
    return CWorldMan::StopManager();
}

bool CWorldRaceMan::CanActivate() { return FindStartPiece() != nullptr && CWorldMan::CanActivate(); }

CWorldObject* CWorldRaceMan::FindStartPiece() {
    const int id = CPieceTables::GetStartPieceId(Content().Services().GetWorldTheme());
    for (const auto& o : Content().GetObjectList())
        if (o->GetAssetId() == id) return o.get();
    return nullptr;
}

CVector CWorldRaceMan::GetPieceCentreAt(float x, float z) {
    CWorldGrid* grid = Content().GetWorldGrid();
    if (!grid) return {};
    CTrackObject* piece = grid->GetPiece(CWorldGrid::WorldToCellX(x), CWorldGrid::WorldToCellZ(z));
    return piece ? piece->GetPosition() : CVector();
}

float CWorldRaceMan::ThemeFloat(int dataId) {
    const int theme = Content().Services().GetWorldTheme();
    float v = 1.0f;
    // A theme outside the four, or race data without the value, leaves the factor neutral.
    if (theme < 0 || theme > 3 || !Content().Services().GetDataFloat(kRaceDataAsset + theme, dataId, v))
        return 1.0f;
    return v;
}
float CWorldRaceMan::GetThemeSideGrip(int, int) { return ThemeFloat(371); }
float CWorldRaceMan::GetThemeWheelGrip(int, int) { return ThemeFloat(372); }
float CWorldRaceMan::GetThemeSkidThreshold(int, int) { return ThemeFloat(373); }
float CWorldRaceMan::GetThemeSpringFactor(int, int) { return ThemeFloat(374); }

void CWorldRaceMan::SetHighDetail(bool on) {
    m_highDetail = on;
    if (!on) DetachTaunts();
}

void CWorldRaceMan::DrawTaunts() {
    // Below the high effects level the queue takes no events at all: mapping one draws random
    // numbers, which would change how the computer drivers race.
    if (!m_tauntMonitor || !m_highDetail) return;
    m_tauntSurface = RaceFrontEnd().GetTauntSurface(m_lapOfHonourRace);
    int x = 0, y = 0;
    RaceFrontEnd().GetTauntPosition(m_lapOfHonourRace, x, y);
    m_tauntMonitor->SetPosition(x, y);
    m_tauntMonitor->Attach(m_engine ? m_engine->GetDirectDraw() : nullptr, m_tauntSurface);
    m_tauntQueue->Enable();
}

void CWorldRaceMan::DetachTaunts() {
    if (m_tauntMonitor) m_tauntMonitor->Detach();
    if (m_tauntQueue) m_tauntQueue->Disable();
    m_tauntSurface = nullptr;
}

void CWorldRaceMan::PostTauntEvent(CActiveWorldObject* object, int event) {
    if (m_tauntQueue) m_tauntQueue->PostEvent(dynamic_cast<const CCarObject*>(object), event);
}

namespace {
// A splat's line: its asset, where it lies (x, y, z to a tenth) and the race time.
std::string SplatLine(const char* what, const CWorldObject& splat, int raceTime) {
    const CVector p = splat.GetPosition();
    char at[96];
    std::snprintf(at, sizeof at, "%.1f\t%.1f\t%.1f", double(p.x), double(p.y), double(p.z));
    return Tab({what, std::to_string(splat.GetAssetId()), at, std::to_string(raceTime)});
}
}  // namespace

void CWorldRaceMan::OnSplatMade(const CWorldObject& splat) {
    RaceShell().TraceRace(SplatLine("splat", splat, m_raceTime));
}

void CWorldRaceMan::OnSplatExpired(const CWorldObject& splat) {
    RaceShell().TraceRace(SplatLine("splat-expired", splat, m_raceTime));
}

void CWorldRaceMan::OnSplatActed(const CWorldObject& splat, int driverSlot) {
    RaceShell().TraceRace(Tab({"splat-car", std::to_string(splat.GetAssetId()), std::to_string(driverSlot),
                               std::to_string(m_raceTime)}));
}

CWorldObject* CWorldRaceMan::SpawnJamTruck(int value, int slot) {
    (void)value;
    if (!m_raceActive) return nullptr;
    CVector at;
    at.y = RaceShell().GetTerrainHeight(0.0f, 0.0f);
    return m_entrants->CreateJamTruck(slot, kJamTruckCar, at, CVector(-1.0f, 0.0f, 0.0f));
}

void CWorldRaceMan::OnJamTruckChanged(const CWorldObject& truck, int state) {
    const char* what = state == CJamTruck::STATE_DRIVING   ? "truck"
                       : state == CJamTruck::STATE_TIPPING ? "truck-tip"
                       : state == CJamTruck::STATE_LYING   ? "truck-dump"
                                                           : "truck-removed";
    RaceShell().TraceRace(SplatLine(what, truck, m_raceTime));
}

// A pickup's line: what happened, its type, the car's driver slot and the race time.
void CWorldRaceMan::OnPickupEvent(EPickupEvent event, int slot, int type) {
    static const char* const kWhat[] = {"pickup", "pickup-used", "pickup-ended"};
    RaceShell().TraceRace(
        Tab({kWhat[event], std::to_string(type), std::to_string(slot), std::to_string(m_raceTime)}));
}

namespace {
// A stunt's line: the piece's factory type and asset, the car's race slot (-1 for a car outside
// the race's entrants, the jam truck) and the race time.
std::string StuntLine(const char* what, const CWorldObject& piece, int slot, int raceTime) {
    return Tab({what, std::to_string(piece.GetFactoryType()), std::to_string(piece.GetAssetId()),
                std::to_string(slot), std::to_string(raceTime)});
}
}  // namespace

int CWorldRaceMan::SlotOfCar(const CWorldObject& car) {
    for (int slot = 0; slot < m_carCount; ++slot)
        if (m_entrants->GetCarObject(slot) == &car) return slot;
    return -1;
}

void CWorldRaceMan::OnStuntEntered(const CWorldObject& piece, const CWorldObject& car) {
    RaceShell().TraceRace(StuntLine("stunt", piece, SlotOfCar(car), m_raceTime));
}

void CWorldRaceMan::OnStuntLeft(const CWorldObject& piece, const CWorldObject& car) {
    RaceShell().TraceRace(StuntLine("stunt-left", piece, SlotOfCar(car), m_raceTime));
}

void CWorldRaceMan::OnCarRespawned(const CWorldObject& car) {
    RaceShell().TraceRace(Tab({"respawn", std::to_string(SlotOfCar(car)), std::to_string(m_raceTime)}));
}

void CWorldRaceMan::RemoveCarFromDrivers(CActiveWorldObject* car) {
    m_entrants->ForgetCar(car);
    // A car deleted in the frame it posted an event: the queue's next update would read it.
    if (m_tauntQueue) m_tauntQueue->ForgetCar(dynamic_cast<const CCarObject*>(car));
}

int CWorldRaceMan::GetCharacterOfCar(const CCarObject* car) {
    if (!car) return -1;
    for (int slot = 0; slot < m_carCount; ++slot)
        if (m_entrants->GetCarObject(slot) == car) return m_entrants->GetCharacter(slot);
    return -1;
}

void CWorldRaceMan::Deactivate() {
    m_startCameraDone = false;
    if (m_raceActive) {
        RaceShell().ResetSkidMarks();
        RaceShell().StopRaceSounds();
        if (m_cameras) m_cameras->SetCamera(CRaceCamMan::kNone, true, 3000, false, 0);
        m_entrants->DestroyAll();
        // Cars that left their slots at the race's end go with the world's objects below, unseen
        // by the queue: none of their events may wait for a later frame.
        if (m_tauntQueue) m_tauntQueue->Clear();
        RaceShell().DestroyParticles();
        if (m_savedTheme >= 0) RaceShell().SetWorldTheme(m_savedTheme, true);
        m_savedTheme = -1;
        m_raceTime = 0;
    }
    CWorldMan::Deactivate();
    m_raceActive = false;
    if (m_routeView && &RouteView() == m_routeView.get()) SetRouteView(nullptr);
    m_routeView.reset();
}

void CWorldRaceMan::PlaceStartCamera() {
    CCameraController* controller = m_engine ? m_engine->GetCameraController() : m_ownController.get();
    if (!controller) return;
    const int mode = RaceShell().GetRaceMode();
    if (mode != RACE_MODE_TEST_DRIVE) {
        // The last start piece in the object list.
        CVector p;
        const int id = CPieceTables::GetStartPieceId(Content().Services().GetWorldTheme());
        for (const auto& o : Content().GetObjectList())
            if (o->GetAssetId() == id) p = o->GetPosition();
        CVector a(0.445615f, -0.738966f, -0.496330f), b(0.488826f, 0.673669f, -0.554273f);
        float distance = 575.0f;
        if (mode == RACE_MODE_MULTIPLAYER) {
            CVector turned;
            RotateAboutY(a, turned, 0.2617994f);
            a = turned;
            b = CVector(0.0f, 1.0f, 0.0f);
            distance = 375.0f;
        }
        controller->StopMove();
        controller->SetOrientationNow(a, b);
        controller->SetPosition(p - a * distance);
    }
    m_cameras->SaveOrientation();
}

void CWorldRaceMan::StartRace(const CRaceSetup& setup, bool lapOfHonour) {
    CRaceShell& shell = RaceShell();
    m_raceActive = true;
    m_startLightsRequest = false;
    m_raceState = kGrid;
    m_exitChoice = kNoChoice;
    m_openRouteBox = false;
    m_lapOfHonourRace = lapOfHonour;
    Activate();
    // The first screen's stand-in scene is no part of a race.
    if (m_engine) GetFirstScreen().Hide(*m_engine);
    shell.PostMessage(ZANKMSG_HIDE_POINTER);
    DrawTaunts();
    m_stuntObject = nullptr;
    m_setup = setup;
    m_savedTheme = shell.GetWorldTheme();
    if (setup.worldTheme >= 0 && setup.worldTheme <= 3) shell.SetWorldTheme(setup.worldTheme, false);
    m_carCount = m_humanCount = 0;
    // The lap of honour keeps the winner it honours: leaving it plays that winner's video.
    if (!lapOfHonour) m_winner = SWinner{};

    CWorldContent& world = Content();
    world.CreateWorld();
    // Nothing to race on: the player is told, and Tick takes the game back to the menu.
    const auto refuseTrack = [&] {
        m_trackLoaded = false;
        shell.TraceRace(Tab({"track-failed", setup.trackFile}));
        RaceFrontEnd().ShowMessageBox(kTextTrackFailedHint, kTextTrackFailed, 0);
    };
    m_trackLoaded = setup.trackFile[0] != 0 && world.LoadTrack(setup.trackFile, setup.trackFolder);
    if (!m_trackLoaded) {
        refuseTrack();
        return;
    }
    // The terrain before the cars: their own meshes are no ground. A face whose texture the
    // asset manager flags (tunnel roofs, lamps and the like) is none either.
    m_topography.Clear();
    CAssetMan* assets = shell.GetAssetMan();
    m_topography.CreateFromWorld(
        world, [assets](const CTexture* t) { return !assets || assets->GetTextureFlag(t, 0) == 0; });

    shell.ResetSkidMarks();
    m_frameCount = 0;
    Route().BuildRoute(world, [](float x, float z) { return RaceShell().GetTerrainHeight(x, z); });
    m_routeView = std::make_unique<CRouteNodeView>(Route());
    SetRouteView(m_routeView.get());
    PlaceStartCamera();
    const int mode = shell.GetRaceMode();
    if (mode != RACE_MODE_TEST_DRIVE && world.GetWorldGrid()) {
        const uint32_t size = std::max(world.GetWorldGrid()->GetWidth(), world.GetWorldGrid()->GetDepth());
        m_setup.raceFlags = size == 16 ? 3 : 4;
    }
    const bool routeOpen = Route().IsRouteBroken();
    // A track read whole can still hold no race: no start piece to put the cars on. A route that
    // does not close (its header may say it does) is driven by one human car; the demo race has
    // nobody to drive it, and a race without laps is never decided, so the demo would stand on
    // the grid for good.
    if (!FindStartPiece() || (routeOpen && mode == RACE_MODE_ATTRACT)) {
        refuseTrack();
        return;
    }
    if (!routeOpen && lapOfHonour) m_raceState = kLapOfHonour;
    shell.StartRaceSounds(m_setup.carCount, mode == RACE_MODE_MULTIPLAYER);
    if (!PlaceCars(m_setup) || m_carCount == 0) {
        refuseTrack();
        return;
    }
    // The campaign says that its track is driven alone; the race waits for the answer.
    if (routeOpen && mode == RACE_MODE_CAMPAIGN) {
        RaceFrontEnd().ShowMessageBox(kTextOpenRoute, kTextOpenRouteHint, 0);
        m_openRouteBox = true;
    }
    m_startCountdown = kCountdownMs;
    StartResults();
    shell.PreloadRaceAssets();
    if (RaceFrontEnd().HasRaceDisplay() && m_raceState != kLapOfHonour) RaceFrontEnd().PrepareRace();
    shell.TraceRace(Tab({"start", setup.trackFile, std::to_string(world.Services().GetWorldTheme()),
                         std::to_string(shell.GetRaceSeed()), std::to_string(m_carCount)}));
    if (m_raceState != kLapOfHonour && shell.IsTracingRace()) TraceFootprints();
}

void CWorldRaceMan::TraceFootprints() {
    for (int slot = 0; slot < m_carCount; ++slot) {
        CCarObject* car = m_entrants->GetCarObject(slot);
        if (!car || !car->GetMesh()) continue;
        const CVector ahead = CVector(car->GetForward().x, 0.0f, car->GetForward().z).Normalised();
        const CVector across(-ahead.z, 0.0f, ahead.x);
        SFootprint f;
        AddToFootprint(*car->GetMesh(), car->GetPosition(), ahead, across, f);
        RaceShell().TraceRace(Tab({"footprint", std::to_string(slot), std::to_string(car->GetAssetId()),
                                   Exact(f.front), Exact(f.rear), Exact(f.side)}));
    }
}

void CWorldRaceMan::TraceCars() {
    std::string line = "cars\t" + std::to_string(m_raceTime) + "\t" + std::to_string(m_raceState);
    for (int slot = 0; slot < m_carCount; ++slot) {
        const CCarObject* car = m_entrants->GetCarObject(slot);
        if (!car) continue;
        const CVector p = car->GetPosition(), f = car->GetForward();
        // Appended piece by piece: a literal joined to a temporary string here drew a false
        // overlap warning from GCC 12 at -O3.
        char separator = '\t';
        for (const float value : {p.x, p.y, p.z, f.x, f.z}) {
            line += separator;
            line += Exact(value);
            separator = ' ';
        }
    }
    RaceShell().TraceRace(line);
}

std::optional<CWorldRaceMan::SGridFrame> CWorldRaceMan::GridFrame() {
    CWorldObject* start = FindStartPiece();
    if (!start) return std::nullopt;
    SGridFrame f;
    f.at = start->GetPosition();
    RotateAboutY(start->GetForward(), f.ahead, std::numbers::pi_v<float>);
    RotateAboutY(f.ahead, f.across, std::numbers::pi_v<float> / 2.0f);
    f.across.NormaliseIfNonZero();
    return f;
}

bool CWorldRaceMan::PlaceCars(CRaceSetup& setup) {
    const std::optional<SGridFrame> grid = GridFrame();
    if (!grid) return false;
    if (Route().IsRouteBroken()) {
        // An open route is a test of the track: one human car.
        setup.carCount = 1;
        for (int i = 1; i < 4; ++i) {
            setup.character[i] = -2;
            setup.driverKind[i] = -1;
            setup.carId[i] = -1;
            setup.skin[i] = -1;
        }
        setup.driverKind[0] = CDriver::KIND_HUMAN;
    }
    m_humanCount = 0;
    const int theme = Content().Services().GetWorldTheme();
    const int computerTyre = CCarAsset::TyreForTheme(theme);
    int made = 0;
    for (int i = 0; i < 4 && made < CWorldContent::kCarSlots; ++i) {
        const int kind = setup.driverKind[i];
        if (kind < CDriver::KIND_HUMAN || kind > CDriver::KIND_JAM_TRUCK) continue;
        const int tyre = kind == CDriver::KIND_COMPUTER ? computerTyre : setup.tyre[i];
        // A car that cannot be made is left out and takes no slot.
        if (!m_entrants->CreateEntrant(made, setup.character[i], kind, setup.carId[i], setup.skin[i], tyre,
                                       grid->at, grid->ahead))
            continue;
        m_topSpeed[std::size_t(made)] = m_entrants->GetTopSpeed(made);
        if (kind == CDriver::KIND_HUMAN) ++m_humanCount;
        ++made;
    }
    m_carCount = made;
    // Grid places: the fastest car in front, equal speeds in creation order.
    std::array<bool, 5> taken{};
    std::array<int, 5> place{};
    for (int c = 0; c < made; ++c) {
        int g = 0;
        for (int o = 0; o < made; ++o)
            if (o != c && m_topSpeed[std::size_t(o)] > m_topSpeed[std::size_t(c)]) ++g;
        while (g < 5 && taken[std::size_t(g)]) ++g;
        g = std::min(g, 4);
        taken[std::size_t(g)] = true;
        place[std::size_t(c)] = g;
    }
    for (int c = 0; c < made; ++c) {
        const int g = place[std::size_t(c)];
        CVector offset = grid->across * -5.0f + grid->across * (10.0f * float(g % 2)) +
                         grid->ahead * (10.0f - 14.0f * float(g / 2));
        if (m_lapOfHonourRace) offset = CVector();
        CVector at = grid->at + offset;
        at.y = RaceShell().GetTerrainHeight(at.x, at.z);
        m_gridOffset[std::size_t(c)] = offset;
        m_gridPlace[std::size_t(c)] = g + 1;
        m_entrants->PlaceOnGrid(c, at, offset, g + 1);
    }
    return true;
}

void CWorldRaceMan::StartResults() {
    CRaceResultsMan::SStartRecord r;
    if (CWorldObject* start = FindStartPiece()) r.startPosition = start->GetPosition();
    r.routeOpen = Route().IsRouteBroken() ? 1 : 0;
    r.laps = m_setup.raceFlags;
    r.carCount = m_carCount;
    r.humanCount = m_humanCount;
    if (m_lapOfHonourRace) {
        r.laps = -1;
        r.carCount = m_carCount = std::min(m_carCount, 1);
        r.humanCount = m_humanCount = 0;
    }
    for (int i = 0; i < 5; ++i) {
        m_lapStart[std::size_t(i)] = -1;
        m_bestLap[std::size_t(i)] = -1;
    }
    m_results->SetRoute(Route());
    m_results->StartRace(r);
}

void CWorldRaceMan::Tick(uint32_t dtMs) {
    const int dt = int(dtMs);
    CRaceShell& shell = RaceShell();
    CWorldMan::Tick(dtMs);
    // Between races (before the first start, after a deactivation) nothing runs.
    if (!m_raceActive) return;
    // Nor while the campaign's open-route box waits for its answer; a box that could not be
    // shown holds nothing back.
    if (m_openRouteBox) {
        if (RaceFrontEnd().PollMessageBox() == 0) return;
        m_openRouteBox = false;
    }
    const int mode = shell.GetRaceMode();
    if (!m_startCameraDone && m_cameras) {
        if (mode == RACE_MODE_TEST_DRIVE) {
            if (m_raceTime > 20) {
                m_cameras->SetCamera(m_humanCount != 1 ? CRaceCamMan::kMultiPlayer : CRaceCamMan::kLookAhead,
                                     true, 2300, false, 0);
                m_startCameraDone = true;
            }
        } else if (m_raceState == kLapOfHonour) {
            m_cameras->SetCamera(CRaceCamMan::kLapOfHonour, false, 0, false, 0);
            m_startCameraDone = true;
        } else if (m_raceTime > 2000) {
            const bool chase = m_humanCount == 1 || mode == RACE_MODE_ATTRACT;
            m_cameras->SetCamera(chase ? CRaceCamMan::kLookAhead : CRaceCamMan::kMultiPlayer, true, 2300,
                                 false, 0);
            m_startCameraDone = true;
        }
    }
    if (m_highDetail && m_tauntMonitor) {
        // A panel whose overlay went away (a new screen mode) leaves the monitor nothing to draw
        // on until the new overlay attaches it again.
        if (m_tauntMonitor->IsAttached() &&
            RaceFrontEnd().GetTauntSurface(m_lapOfHonourRace) != m_tauntSurface)
            DetachTaunts();
        m_tauntMonitor->Draw();
        m_tauntQueue->Update();
    }
    ++m_frameCount;
    m_raceTime += dt;
    if (m_startCountdown > 0) {
        m_startCountdown -= dt;
        if (m_startCountdown <= 0) {
            if (m_raceState == kLapOfHonour)
                ReleaseCars();
            else
                m_startLightsRequest = true;
        }
    }
    if (m_startLightsRequest && (!m_cameras->IsBlending() || m_raceTime > 10000) &&
        RaceFrontEnd().HasRaceDisplay() && RaceFrontEnd().StartTrafficLight())
        m_startLightsRequest = false;
    if (m_raceState == kGrid || m_raceState == kRacing || m_raceState == kLapOfHonour) {
        Update(dtMs);
        m_results->Update(dt);
        if ((m_raceState == kGrid || m_raceState == kRacing) && shell.IsTracingRace()) TraceCars();
    }
    if (!m_trackLoaded) {
        // The failed load's box answered (or none could be shown): back where the race came from.
        if (RaceFrontEnd().PollMessageBox() != 0) {
            m_exitChoice = kLeave;
            EndRace();
        }
        return;
    }
    ActOnExitChoice();
    int param = 0;
    if (m_raceState == kLapOfHonour && shell.TakeMessage(ZANKMSG_MOUSE_CLICKED, param) && m_raceTime > 5000)
        EndRace();
    HandleInput();
}

void CWorldRaceMan::Update(uint32_t dtMs) {
    if (m_raceState == kGrid || m_raceState == kRacing || m_raceState == kLapOfHonour) {
        CWorldContent& world = Content();
        world.UpdateObjects(dtMs);
        world.StepActiveObjects(dtMs);
        world.CollideObjects(dtMs);
        world.FinishActiveObjects(dtMs);
        // Without an engine nobody else moves the race's own camera.
        if (m_ownController) m_ownController->Update(dtMs);
        if (m_cameras) m_cameras->Update(int(dtMs));
    }
    RaceShell().UpdateShadows();
}

void CWorldRaceMan::HandleInput() {
    CRaceShell& shell = RaceShell();
    const int mode = shell.GetRaceMode();
    int param = 0;
    if (mode == RACE_MODE_ATTRACT &&
        (shell.TakeMessage(ZANKMSG_MOUSE_MOVED, param) || shell.TakeMessage(ZANKMSG_MOUSE_CLICKED, param))) {
        m_exitChoice = kLeave;
        return;
    }
    int key = 0;
    if (!shell.TakeMessage(ZANKMSG_KEY_DOWN, key)) return;
    if (mode == RACE_MODE_ATTRACT) {
        m_exitChoice = kLeave;
        return;
    }
    if (m_raceState == kLapOfHonour) {
        if (key == 27 || key == 32 || m_raceTime > 5000) EndRace();
        return;
    }
    if (key == 27 || key == 32) {
        if (!m_results->IsEndCountdownActive()) RequestPause();
        return;
    }
    if (key >= '1' && key <= '4') {
        if (shell.IsQFTest()) m_cameras->SetViewMode(key - '1');
        return;
    }
    if (key == 'p') return;
    shell.SetKeyPressed(key);
}

void CWorldRaceMan::RequestPause() {
    if (RaceShell().GetRaceMode() == RACE_MODE_TEST_DRIVE) {
        m_exitChoice = kLeave;
        return;
    }
    if ((m_raceState == kRacing || m_raceState == kGrid) && m_exitChoice == kNoChoice &&
        RaceFrontEnd().IsRaceOptionsHidden()) {
        SetPaused(true);
        RaceShell().SetGameState(STATE_RACE_OPTIONS);
    }
}

void CWorldRaceMan::SetPaused(bool on) {
    CRaceShell& shell = RaceShell();
    shell.SetSoundsPaused(on);
    if (on)
        shell.SetMusicPaused(true);
    else if (m_exitChoice == kNoChoice)
        shell.SetMusicPaused(false);
    if (on) {
        if (m_raceState != kPaused) m_savedState = m_raceState;
        m_raceState = kPaused;
    } else if (m_raceState == kPaused) {
        m_raceState = m_savedState;
    }
}

void CWorldRaceMan::RequestRaceExit(int choice) {
    if (m_exitChoice == kNoChoice) m_exitChoice = choice;
}

void CWorldRaceMan::ActOnExitChoice() {
    if (m_exitChoice == kNoChoice || !RaceFrontEnd().IsRaceDisplayShown()) return;
    // A leave keeps its choice until EndRace has read it: it picks the screen the player returns to.
    if (m_exitChoice == kLeave) {
        EndRace();
        return;
    }
    m_exitChoice = kNoChoice;
    RestartRace();
}

void CWorldRaceMan::ReleaseCars() {
    if (m_raceState != kLapOfHonour && m_frameCount < 4) return;
    if (RaceShell().GetGameState() == STATE_RACE_OPTIONS) return;
    if (m_cameras && m_cameras->IsBlending()) return;
    for (int slot = 0; slot < m_carCount; ++slot) m_entrants->StartDriver(slot);
    if (m_raceState == kGrid) m_raceState = kRacing;
    RaceShell().SetMusicPaused(false);
}

void CWorldRaceMan::OnLap(int slot, int lap) {
    if (slot < 0 || slot >= 5) return;
    int& start = m_lapStart[std::size_t(slot)];
    if (lap >= 1 && start >= 0) {
        const int time = m_raceTime - start;
        int& best = m_bestLap[std::size_t(slot)];
        if (best < 0 || time < best) best = time;
        RaceShell().TraceRace(
            Tab({"lap", std::to_string(slot), std::to_string(lap), std::to_string(m_raceTime)}));
    }
    start = m_raceTime;
}

void CWorldRaceMan::OnCarFinished(int slot, int place) {
    RaceShell().TraceRace(
        Tab({"finish", std::to_string(slot), std::to_string(place), std::to_string(m_raceTime)}));
}

void CWorldRaceMan::PlayUISound(int id) { RaceShell().PlayUISound(id); }
std::string CWorldRaceMan::LoadText(int id) { return RaceShell().LoadText(id); }
bool CWorldRaceMan::ShowsEveryPanel() { return RaceShell().IsDebugInfo(); }

bool CWorldRaceMan::GetCarVisualPosition(int slot, CVector& out) {
    if (slot < 0 || slot >= m_carCount || !m_entrants->HasCar(slot)) return false;
    out = m_entrants->GetVisualPosition(slot);
    return true;
}

CVector CWorldRaceMan::GetStuntObjectPosition() {
    return m_stuntObject ? m_stuntObject->GetPosition() : CVector();
}

void CWorldRaceMan::OnPlayerFinished() {
    if (m_raceState != kLapOfHonour) RaceFrontEnd().RemoveRaceOverlays();
    const int mode = RaceShell().GetRaceMode();
    if (mode == RACE_MODE_ATTRACT) {
        EndRace();
        return;
    }
    if (m_raceState != kRacing) return;
    // The race display normally took the standings when the end countdown began; a race
    // decided without one still names its winner.
    std::vector<CRaceResultsMan::SStanding> standings;
    m_results->GetStandings(standings);
    m_winner = m_results->GetWinner();
    for (const auto& s : standings) {
        const int best = s.slot >= 0 && s.slot < 5 ? m_bestLap[std::size_t(s.slot)] : -1;
        RaceShell().TraceRace(
            Tab({"result", std::to_string(s.slot), std::to_string(s.place), std::to_string(best)}));
    }
    if (mode == RACE_MODE_CAMPAIGN && m_results->IsRaceOver() && m_winner.kind == CDriver::KIND_HUMAN) {
        const int node = RaceShell().GetCampaignCurrentNode();
        if (node >= 0) RaceFrontEnd().SetCampaignNodeState(node, CCampaignNode::kWon);
    }
    if (mode == RACE_MODE_TEST_DRIVE) {
        EndRace();
        return;
    }
    RaceShell().SetGameState(STATE_LAP_OF_HONOUR);
    m_raceState = kLapOfHonour;
}

void CWorldRaceMan::EndRace() {
    const int previous = m_raceState;
    m_raceState = kGrid;
    RaceFrontEnd().RemoveRaceOverlays();
    // What is left of the race no longer reaches the cars through the car slots; the world's
    // deactivation removes the cars themselves.
    Content().EmptyCarSlots();
    RaceShell().TraceRace("end");
    const int mode = RaceShell().GetRaceMode();
    int next = STATE_RACE_END_OPTIONS;
    const bool winnerVideo =
        previous == kLapOfHonour && m_winner.character >= 0 && m_winner.character < 13 && m_winner.slot >= 0;
    if (mode == RACE_MODE_TEST_DRIVE) {
        next = STATE_CONSTRUCTION;
    } else if (mode == RACE_MODE_ATTRACT) {
        next = STATE_MAIN_SCREEN;
    } else if (m_exitChoice == kLeave) {
        next = STATE_MAIN_SCREEN2;
    } else if (winnerVideo && mode == RACE_MODE_CAMPAIGN) {
        const SCampaignEnding ending =
            CampaignEnding(m_winner.character, RaceFrontEnd().GetCurrentCampaignNode());
        RaceFrontEnd().SetWorldMapSpeech(ending.mapSpeechKind);
        RaceShell().SetNextVideo(ending.video, STATE_WORLD_MAP, ending.speech);
        next = STATE_VIDEO;
    } else if (winnerVideo) {
        RaceShell().SetNextVideo(kWinnerVideos[m_winner.character], STATE_RACE_END_OPTIONS, -1);
        next = STATE_VIDEO;
    }
    m_exitChoice = kNoChoice;
    RaceShell().SetGameState(next);
}

void CWorldRaceMan::PutBackRaceObjects() {
    CWorldContent& world = Content();
    std::vector<CWorldObject*> gone;
    for (const auto& o : world.GetObjectList())
        if (dynamic_cast<CJamTruck*>(o.get()) || dynamic_cast<CSplodgeWO*>(o.get())) gone.push_back(o.get());
    for (CWorldObject* o : gone) {
        if (auto* truck = dynamic_cast<CJamTruck*>(o)) {
            OnJamTruckChanged(*truck, CJamTruck::STATE_FINISHED);
            m_entrants->RemoveJamTruck(*truck);
        } else {
            RaceShell().TraceRace(SplatLine("splat-removed", *o, m_raceTime));
            world.DestroyObject(o);
        }
    }
    if (CSpawningMan* spawning = world.GetSpawningMan()) spawning->Restart();
    // The timed pieces and scripts start over with the new countdown; the cars start over on the
    // grid (RestartAt).
    for (const auto& o : world.GetObjectList())
        if (!o->IsCar() && !o->IsDestroyed()) o->RestartClock();
}

void CWorldRaceMan::RestartRace() {
    RaceShell().TraceRace(Tab({"restart", std::to_string(m_raceTime)}));
    PutBackRaceObjects();
    // Every car where the start put it, on the grid places it gave them (a car whose handling an
    // effect changed keeps the place its own top speed earned), facing down the grid.
    if (const std::optional<SGridFrame> grid = GridFrame()) {
        for (int slot = 0; slot < m_carCount; ++slot) {
            CVector at = grid->at + m_gridOffset[std::size_t(slot)];
            at.y = RaceShell().GetTerrainHeight(at.x, at.z);
            m_entrants->RestartOnGrid(slot, at, grid->ahead, m_gridOffset[std::size_t(slot)],
                                      m_gridPlace[std::size_t(slot)]);
        }
    }
    m_raceState = kGrid;
    m_startCountdown = kCountdownMs;
    m_startLightsRequest = false;
    StartResults();
    DrawTaunts();
    RaceFrontEnd().PrepareRace();
    RaceShell().SetMusicPaused(true);
}
