// A car driven by a scripted controls record on a game track in the real program: the race
// world's passes move it over the terrain the race builds from the track. SKARVEL_CAR_VIEW_DIR=<folder> keeps the
// pictures along the way ("car_<n>.tga") to look at.
#include "app/App.h"
#include "app/GameStateMan.h"
#include "assets/AssetMan.h"
#include "assets/ObjectAssets.h"
#include "assets/PieceTables.h"
#include "engine/RenderDevice.h"
#include "platform/fs.h"
#include "program/GameProgram.h"
#include "race/DriverEntrants.h"
#include "render/CameraController.h"
#include "render/EngineMan.h"
#include "vehicle/CarObject.h"
#include "world/CollisionRecorder.h"
#include "world/RaceHost.h"
#include "world/Terrain.h"
#include "world/TrackFile.h"
#include "world/TrackObject.h"
#include "world/WorldContent.h"
#include "world/WorldGrid.h"

#include "CameraShot.h"
#include "ProgramFixture.h"
#include "TrackDrive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct ScriptedDriver : CCarDriver {
    SDriverControls record;
    CDrivenCar* car = nullptr;
    int resets = 0;
    ~ScriptedDriver() override {
        if (car) car->ForgetDriver(this);
    }
    void GetControls(SDriverControls& out) override { out = record; }
    int GetSlot() const override { return 0; }
    void OnCarReset() override { ++resets; }
    void SetCar(CDrivenCar* c) override { car = c; }
};

class CarDriveRun : public WorldProgramFixture {
protected:
    void Tick(int frames) {
        for (int i = 0; i < frames; ++i) WorldProgramFixture::Tick();
    }
    // The camera behind the car (or, for an overview, high up to one side of it with the ground
    // below in view), then a picture.
    void Picture(CCarObject& car, int n, bool overview = false) {
        CVector f = car.GetForward();
        f.y = 0;
        f.Normalise();
        const CVector eye = overview
                                ? CVector(car.GetPosition().x + 50.0f, 45.0f, car.GetPosition().z - 50.0f)
                                : car.GetPosition() - f * 45.0f + CVector(0, 28, 0);
        const CVector at = overview ? car.GetPosition() : car.GetPosition() + f * 20.0f;
        ShootFrom(eye, at, "SKARVEL_CAR_VIEW_DIR", "car", n);
    }
};

// The track's cells in driving order: from the start cell along the start's heading, each
// next cell the unvisited track cell beside the last, straight on where there is one.
std::vector<CVector> RingWaypoints(CWorldGrid& grid, int sx, int sz) {
    static const int kDx[4] = {0, 1, 0, -1}, kDz[4] = {1, 0, -1, 0};
    std::vector<CVector> out;
    std::vector<bool> seen(grid.GetWidth() * grid.GetDepth(), false);
    int x = sx, z = sz, dir = 0;
    for (;;) {
        out.push_back(CVector(CWorldGrid::CellToWorldX(x), 0, CWorldGrid::CellToWorldZ(z)));
        seen[size_t(z) * grid.GetWidth() + size_t(x)] = true;
        bool moved = false;
        for (int turn : {0, 1, 3}) {
            const int d = (dir + turn) % 4, nx = x + kDx[d], nz = z + kDz[d];
            if (nx < 0 || nz < 0 || nx >= int(grid.GetWidth()) || nz >= int(grid.GetDepth())) continue;
            const CTrackObject* piece = grid.GetPiece(nx, nz);
            if (!piece || piece->GetAssetId() == CPieceTables::GetGroundPieceId(0) ||
                seen[size_t(nz) * grid.GetWidth() + size_t(nx)])
                continue;
            x = nx, z = nz, dir = d, moved = true;
            break;
        }
        if (!moved) return out;
    }
}

// Steering towards a point: full lock beyond about 30 degrees, less below.
int SteerTowards(const CCarObject& car, const CVector& target) {
    CVector f = car.GetForward(), d = target - car.GetPosition();
    f.y = d.y = 0;
    if (!f.NormaliseIfNonZero() || !d.NormaliseIfNonZero()) return 0;
    const float angle = std::acos(std::clamp(f.Dot(d), -1.0f, 1.0f));
    const int amount = int(std::min(1.0f, angle / 0.5f) * 127.0f);
    return f.CrossProduct(d).y > 0 ? -amount : amount;
}

TEST_F(CarDriveRun, ACarDrivesRoundTheJungleRing) {
    EnterJungleRace("jungle ring.trk");
    if (HasFatalFailure()) return;
    // The race world's own ground, built from the track's meshes.
    ASSERT_NE(RaceHost().GetTopography(), nullptr);
    CWorldGrid* grid = Content().GetWorldGrid();
    ASSERT_NE(grid, nullptr);
    const std::vector<CVector> ring = RingWaypoints(*grid, 1, 3);
    ASSERT_GE(ring.size(), 12u);

    // The race's own car on its grid place at the start, heading along the route (+z); the
    // test's record drives it in place of its player.
    CCarObject* car = m_program.Managers().worlds->entrants.GetCarObject(0);
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(CWorldGrid::WorldToCellX(car->GetPosition().x), 1);
    EXPECT_EQ(CWorldGrid::WorldToCellZ(car->GetPosition().z), 3);
    EXPECT_GT(car->GetForward().z, 0.99f);
    ScriptedDriver driver;
    car->SetDriver(&driver);
    // Alone on the ring, on the start's centre line: the others leave.
    CDriverEntrants& entrants = m_program.Managers().worlds->entrants;
    for (int slot = 1; slot < CDriverEntrants::kSlots; ++slot)
        if (CCarObject* other = entrants.GetCarObject(slot)) other->SetDestroyed();
    car->SetPosition(CVector(ring[0].x, 0.0f, ring[0].z));
    Tick(10);
    EXPECT_TRUE(car->IsOnGround());
    EXPECT_NEAR(car->GetPosition().y, 0.0f, 0.5f);
    Picture(*car, 0);

    // Round the ring at half throttle, steering for the next cell's centre and lifting off in
    // the turns: every cell is passed, the car never leaves the track's cells, the ground's
    // level, nor needs putting back.
    driver.record.throttle = 64;
    size_t next = 1;
    int frames = 0, pictures = 1, onRoad = 0;
    float fastest = 0.0f;
    while (next <= ring.size() && frames < 2000) {
        const CVector& target = ring[next % ring.size()];
        driver.record.steering = SteerTowards(*car, target);
        // Off the throttle while the turn for the next cell is more than half done.
        driver.record.throttle = std::abs(driver.record.steering) > 60 ? -127 : 64;
        Tick(1);
        ++frames;
        fastest = std::max(fastest, car->GetVelocity().Length());
        EXPECT_NEAR(car->GetPosition().y, 0.0f, 1.0f) << frames;
        const CVector at = car->GetPosition();
        const CTrackObject* under =
            grid->GetPiece(CWorldGrid::WorldToCellX(at.x), CWorldGrid::WorldToCellZ(at.z));
        if (under && under->GetAssetId() != CPieceTables::GetGroundPieceId(0)) ++onRoad;
        CVector gap = target - at;
        gap.y = 0;
        if (gap.Length() < 12.0f) {
            ++next;
            if (next % 5 == 0) Picture(*car, pictures++);
        }
    }
    EXPECT_GT(next, ring.size()) << "stuck before cell " << next << " after " << frames << " updates";
    EXPECT_EQ(driver.resets, 0);
    EXPECT_GT(fastest, 1.0f);
    EXPECT_EQ(onRoad, frames) << "updates on a track piece's cell";

    // A hard turn at speed skids.
    driver.record.throttle = 127;
    driver.record.steering = 0;
    bool skidded = false;
    for (int i = 0; i < 60 && !skidded; ++i) {
        driver.record.steering = i < 20 ? SteerTowards(*car, ring[1]) : 127;
        Tick(1);
        skidded = car->IsSkidding();
    }
    EXPECT_TRUE(skidded);
    Picture(*car, pictures++, true);

    // Fallen through the world: put back on the track above where it was, and it lands.
    driver.record = SDriverControls{};
    Tick(10);
    car->SetPosition(CVector(ring[2].x, -25.0f, ring[2].z));
    Tick(1);
    EXPECT_EQ(driver.resets, 1);
    EXPECT_GT(car->GetPosition().y, 10.0f);
    Picture(*car, pictures++, true);
    Tick(40);
    EXPECT_TRUE(car->IsOnGround());
    EXPECT_NEAR(car->GetPosition().y, 0.0f, 1.0f);
    Picture(*car, pictures++);
    car->SetDriver(nullptr);
}

// A car braked to rest on a slope of the road, facing up it, then the throttle held: it stays
// where it stopped and climbs over the top. A car that has come to a stop takes the throttle
// only after 400 ms of standstill, so while it waits the slope must not set it rolling back:
// once it rolls back at a standstill's speed (0.1) the throttle pushes again, slows it below
// that, and the wait starts over, and so on down the slope. A slope pull stronger than the
// friction on a car rolling slowly backwards did that at frame times of 33 ms and more; where
// it held depended on the update in which the car came to rest. Every theme's ramps and
// kickers, the weakest car at rest at points from each one's foot to its top, at the frame
// times of a fast, a slow and a very slow machine.
struct SSlope {
    const char* name;
    int cellX, cellZ;  // the piece's origin cell on the track LayClimbs makes
    CVector uphill;
    float foot, lip;  // along `uphill` from the cell's centre: the slope's foot and its top edge
    bool drop;        // the ground drops away at the lip: a car rests with its front wheels short of it
};

const SSlope kSlopes[] = {
    {"ramp up to a raised straight", 6, 4, CVector(0, 0, 1), -16.0f, 16.0f, false},
    {"ramp up to a raised corner", 1, 2, CVector(0, 0, -1), -16.0f, 16.0f, false},
    {"one-way ramp", 4, 1, CVector(-1, 0, 0), -16.0f, 16.0f, false},
    {"jump ramp", 2, 6, CVector(1, 0, 0), -16.0f, 16.0f, false},
    {"jump ramp's kicker", 2, 6, CVector(1, 0, 0), 38.0f, 48.0f, true},
    {"jump's kicker", 6, 3, CVector(0, 0, -1), -8.0f, 8.0f, true},
};

// The theme's ring with every climb of the road on it: the jump ramp along the far row up to a
// raised corner, a ramp down the right column from it and the jump after that, the one-way ramp
// along the first row up to another raised corner and a ramp down the left column from there.
void LayClimbs(trackfile::STrackLayout& t) {
    const int base = CPieceTables::GetThemeBase(t.theme);
    auto put = [&](int x, int z, int piece, int rotation, float height = -1.0f) {
        t.At(x, z) = {height, base + piece, rotation, 0};
    };
    put(2, 6, 229, 1);
    t.At(3, 6) = {};
    for (int x : {4, 5}) put(x, 6, 201, 1, 8.0f);
    put(6, 6, 203, 2, 8.0f);
    put(6, 5, 201, 0, 8.0f);
    put(6, 4, 212, 0);
    put(6, 3, 221, 2);
    t.At(6, 2) = {};
    put(4, 1, 222, 3);
    for (int x : {3, 2}) put(x, 1, 201, 1, 8.0f);
    put(1, 1, 203, 0, 8.0f);
    put(1, 2, 212, 2);
}

struct SSlopeRun {
    int theme;
    uint32_t frameMs;
};

void PrintTo(const SSlopeRun& run, std::ostream* os) {
    *os << CPieceTables::GetThemeName(run.theme) << " at " << run.frameMs << " ms";
}

class CarAtRestOnASlope : public CarDriveRun, public ::testing::WithParamInterface<SSlopeRun> {
protected:
    CarAtRestOnASlope() { m_tickMs = GetParam().frameMs; }
};

TEST_P(CarAtRestOnASlope, ClimbsItWithTheThrottleHeld) {
    const int theme = GetParam().theme;
    const std::string ring = CPieceTables::GetThemeName(theme) + std::string(" ring.trk");
    const std::string climbs = CPieceTables::GetThemeName(theme) + std::string(" climbs.trk");
    {
        CPieceTables tables;
        tables.Build({}, {});
        std::vector<uint8_t> bytes;
        trackfile::STrackLayout t;
        ASSERT_TRUE(pf::ReadWholeFile(m_dir / ("GameTracks/" + ring), bytes));
        ASSERT_TRUE(trackfile::ParseTrackRecord(bytes.data(), bytes.size(), theme, tables, t, nullptr));
        LayClimbs(t);
        bytes = trackfile::WriteTrackRecord(t);
        ASSERT_TRUE(pf::WriteFileAtomic(m_dir / ("GameTracks/" + climbs), bytes.data(), bytes.size()));
    }
    EnterThemeRace(theme, climbs.c_str());
    if (HasFatalFailure()) return;
    CWorldTopography* ground = RaceHost().GetTopography();
    ASSERT_NE(ground, nullptr);
    CDriverEntrants& entrants = m_program.Managers().worlds->entrants;
    CCarObject* car = nullptr;
    for (int slot = 0; slot < CDriverEntrants::kSlots; ++slot) {
        CCarObject* c = entrants.GetCarObject(slot);
        if (c && (!car || c->GetCarAsset()->GetDriveForce() < car->GetCarAsset()->GetDriveForce())) car = c;
    }
    ASSERT_NE(car, nullptr);
    for (int slot = 0; slot < CDriverEntrants::kSlots; ++slot)
        if (CCarObject* other = entrants.GetCarObject(slot); other && other != car) other->SetDestroyed();
    ScriptedDriver driver;
    car->SetDriver(&driver);
    Tick(10);

    const int updatesIn1s = int(1000 / m_tickMs);
    int pictures = 20;
    for (const SSlope& slope : kSlopes) {
        SCOPED_TRACE(slope.name);
        const CVector centre(CWorldGrid::CellToWorldX(slope.cellX), 0.0f,
                             CWorldGrid::CellToWorldZ(slope.cellZ));
        // From the foot, where the rear wheels still stand below it, to the top, where the front
        // ones stand on the road beyond it.
        const float first = slope.foot + 1.0f, last = slope.lip - (slope.drop ? 5.0f : 1.0f);
        for (float part : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
            // Put down creeping up the slope with every wheel on it, and braked until it goes up
            // no more.
            const CVector at = centre + slope.uphill * (first + part * (last - first));
            car->SetAxes(slope.uphill, CVector(0, 1, 0));
            car->SetPosition(at);
            car->SetVelocity(slope.uphill * 0.3f);
            for (uint32_t i = 0; i < car->GetContactCount(); ++i) {
                CContactPoint* wheel = car->GetContactPoint(i);
                CVector p = wheel->GetPosition();
                p.y = ground->GetHeightAt(p.x, p.z, nullptr, nullptr);
                wheel->MoveTo(p);
            }
            driver.record = SDriverControls{};
            driver.record.brake = 127;
            for (int i = 0; i < updatesIn1s && car->IsMovingForward(); ++i) Tick(1);
            ASSERT_FALSE(car->IsMovingForward());
            const float rest = (car->GetPosition() - centre).Dot(slope.uphill);
            if (part == 0.0f && std::getenv("SKARVEL_CAR_VIEW_DIR")) Picture(*car, pictures++, true);

            driver.record = SDriverControls{};
            driver.record.throttle = 127;
            float along = rest, lowest = rest;
            int frames = 0;
            for (; frames < 8 * updatesIn1s && along <= slope.lip + 4.0f; ++frames) {
                Tick(1);
                along = (car->GetPosition() - centre).Dot(slope.uphill);
                lowest = std::min(lowest, along);
            }
            EXPECT_GT(along, slope.lip + 4.0f) << "from rest at " << rest << ": not over the top in 8 s";
            EXPECT_GT(lowest, rest - 1.0f) << "from rest at " << rest << ": slid back first";
        }
    }
    EXPECT_EQ(driver.resets, 0);
    car->SetDriver(nullptr);
}

INSTANTIATE_TEST_SUITE_P(EveryTheme, CarAtRestOnASlope,
                         ::testing::Values(SSlopeRun{0, 17}, SSlopeRun{0, 33}, SSlopeRun{0, 50},
                                           SSlopeRun{1, 17}, SSlopeRun{1, 33}, SSlopeRun{1, 50},
                                           SSlopeRun{2, 17}, SSlopeRun{2, 33}, SSlopeRun{2, 50},
                                           SSlopeRun{3, 17}, SSlopeRun{3, 33}, SSlopeRun{3, 50}));

// The plate under the grid shows wherever no piece covers the ground (a gap in a stunt piece's
// floor, say). A wheel that runs onto it follows its face while the face lies under the wheel
// (the ground follows the surface it was on). A car driven from there up a ramp climbs it: with
// one face under the whole grid, its wheels stayed on the plate under every piece after, it
// stalled at a ramp's foot, and put back onto the ramp it hung above it until it was put back
// again, for good.
TEST_F(CarDriveRun, ACarOffThePlateClimbsTheRampBesideIt) {
    const std::string ring = "jungle ring.trk", plate = "jungle plate.trk";
    int x0 = -1, z0 = -1;
    {
        CPieceTables tables;
        tables.Build({}, {});
        std::vector<uint8_t> bytes;
        trackfile::STrackLayout t;
        ASSERT_TRUE(pf::ReadWholeFile(m_dir / ("GameTracks/" + ring), bytes));
        ASSERT_TRUE(trackfile::ParseTrackRecord(bytes.data(), bytes.size(), 0, tables, t, nullptr));
        // Three cells off the road in a row: the first's ground taken away below, then a ramp up
        // along +x to a raised straight.
        const int ground = CPieceTables::GetGroundPieceId(0), base = CPieceTables::GetThemeBase(0);
        const auto off = [&](int x, int z) { return t.At(x, z).piece == ground || t.At(x, z).piece == -1; };
        for (int z = 0; z < t.GridCells() && x0 < 0; ++z)
            for (int x = 0; x + 2 < t.GridCells() && x0 < 0; ++x)
                if (off(x, z) && off(x + 1, z) && off(x + 2, z)) x0 = x, z0 = z;
        ASSERT_GE(x0, 0) << "no three cells off the road in a row";
        t.At(x0 + 1, z0) = {-1.0f, base + 212, 1, 0};
        t.At(x0 + 2, z0) = {8.0f, base + 201, 1, 0};
        bytes = trackfile::WriteTrackRecord(t);
        ASSERT_TRUE(pf::WriteFileAtomic(m_dir / ("GameTracks/" + plate), bytes.data(), bytes.size()));
    }
    EnterThemeRace(0, plate.c_str());
    if (HasFatalFailure()) return;
    // The first cell's ground sunk out of reach: the plate is the ground there.
    CTrackObject* flat = Content().GetWorldGrid()->GetPiece(x0, z0);
    ASSERT_NE(flat, nullptr);
    flat->SetPosition(flat->GetPosition() + CVector(0, -200, 0));
    CWorldTopography terrain;
    CAssetMan* assets = ProgramManagers().assetMan;
    ASSERT_TRUE(terrain.CreateFromWorld(
        Content(), [assets](const CTexture* t) { return assets->GetTextureFlag(t, 0) == 0; }));
    TrackRaceHost race;
    race.topography = &terrain;
    SetRaceHost(&race);

    CDriverEntrants& entrants = m_program.Managers().worlds->entrants;
    CCarObject* car = entrants.GetCarObject(0);
    ASSERT_NE(car, nullptr);
    for (int slot = 1; slot < CDriverEntrants::kSlots; ++slot)
        if (CCarObject* other = entrants.GetCarObject(slot)) other->SetDestroyed();
    ScriptedDriver driver;
    car->SetDriver(&driver);
    // On the plate at the far side of that cell, heading for the ramp.
    const float x = CWorldGrid::CellToWorldX(x0), z = CWorldGrid::CellToWorldZ(z0);
    car->SetAxes(CVector(1, 0, 0), CVector(0, 1, 0));
    car->SetPosition(CVector(x - 8.0f, 0.0f, z));
    car->SetVelocity(CVector());
    for (uint32_t i = 0; i < car->GetContactCount(); ++i)
        car->GetContactPoint(i)->MoveTo(car->GetContactPoint(i)->GetPosition());
    Tick(20);
    ASSERT_NEAR(car->GetPosition().y, -0.25f, 0.2f) << "on the plate";
    driver.record.throttle = 127;
    const float top = x + 32.0f + 16.0f;  // past the ramp's top, on the raised straight
    for (int frames = 0; frames < 300 && car->GetPosition().x < top; ++frames) Tick(1);
    EXPECT_GE(car->GetPosition().x, top)
        << "stalled " << car->GetPosition().x - x << " from the cell's centre";
    EXPECT_NEAR(car->GetPosition().y, 8.0f, 1.0f);
    car->SetDriver(nullptr);
    SetRaceHost(nullptr);
}

// Into a wall and away again: from the start cell the car heads -x at full throttle into the end
// of the world, where the ground stands higher than any step. It bounces back each time it gets
// there and never passes it; then, steered away on the throttle, it leaves the wall by itself.
TEST_F(CarDriveRun, ACarDrivenIntoAWallNeitherSticksNorPassesThrough) {
    EnterJungleRace("jungle ring.trk");
    if (HasFatalFailure()) return;
    CDriverEntrants& entrants = m_program.Managers().worlds->entrants;
    CCarObject* car = entrants.GetCarObject(0);
    ASSERT_NE(car, nullptr);
    ScriptedDriver driver;
    car->SetDriver(&driver);
    for (int slot = 1; slot < CDriverEntrants::kSlots; ++slot)
        if (CCarObject* other = entrants.GetCarObject(slot)) other->SetDestroyed();
    CVector worldMin, worldMax;
    Content().GetWorldBounds(worldMin, worldMax);
    const float wall = worldMin.x;
    car->SetPosition(CVector(CWorldGrid::CellToWorldX(1), 0.0f, CWorldGrid::CellToWorldZ(3)));
    car->SetFacing(CVector(-1, 0, 0));
    Tick(10);
    ASSERT_TRUE(car->IsOnGround());

    driver.record.throttle = 127;
    float nearest = 1e9f;
    int hits = 0;
    for (int frame = 0; frame < 200; ++frame) {
        Tick(1);
        SCollisionEntry e;
        const bool hit = car->GetCollisionRecorder()->FindCurrentByKind(CWorldObject::kCollisionWall, e);
        hits += hit;
        nearest = std::min(nearest, car->GetPosition().x - wall);
        if (frame == 120) Picture(*car, 10, true);
    }
    EXPECT_GT(hits, 0) << "the wall was reached";
    EXPECT_GT(nearest, 0.0f) << "never beyond it";
    const CVector atWall = car->GetPosition();
    driver.record.steering = 127;
    float farthest = 0.0f;
    for (int frame = 0; frame < 120; ++frame) {
        Tick(1);
        farthest = std::max(farthest, car->GetPosition().x - wall);
        if (frame == 60) driver.record.steering = 0;
    }
    Picture(*car, 11, true);
    EXPECT_GT(farthest, atWall.x - wall + 20.0f) << "left the wall";
    EXPECT_EQ(driver.resets, 0) << "by itself, not put back on the track";
    car->SetDriver(nullptr);
}

}  // namespace
