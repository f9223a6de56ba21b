// The jam truck in the real program, with the content set's truck, its jungle look and its mud:
// released onto a race by the spawner of the jungle ring (the scenario "jam-truck.events"), it
// drives the route, tips over after a hit, dumps its mud, which slows the next car, and goes;
// the race's results count only the racers. On the jungle loop track a truck made by hand is seen
// driving and lying on its side beside its splat, and a truck of each world theme wears that
// theme's paint and load. SKARVEL_JAMTRUCK_VIEW_DIR=<folder> keeps the pictures ("jamtruck_<n>.tga").
#include "app/App.h"
#include "assets/AssetMan.h"
#include "assets/ObjectData.h"
#include "assets/PieceTables.h"
#include "engine/Mesh.h"
#include "vehicle/JamTruck.h"
#include "vehicle/SplodgeWO.h"
#include "world/RaceHost.h"
#include "world/Terrain.h"
#include "world/WorldContent.h"
#include "world/WorldGrid.h"

#include "../support/ContentCopy.h"
#include "CameraShot.h"
#include "ProgramFixture.h"
#include "ScenarioRun.h"
#include "TrackDrive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The textures the faces of a mesh tree show.
void CollectFaceTextures(const CEntity* node, std::set<const CTexture*>& out) {
    if (!node) return;
    if (node->GetType() == CEntity::kTypeMesh) {
        const auto* mesh = static_cast<const CMesh*>(node);
        const QUMeshFace* faces = mesh->GetFaces(0);
        for (uint32_t i = 0; faces && i < mesh->GetFaceCount(0); ++i) out.insert(faces[i].texture);
    }
    for (const CEntity* c = node->GetFirstChild(); c; c = c->GetNextSibling()) CollectFaceTextures(c, out);
}

TEST(JamTruckScenario, ATruckIsReleasedTipsOverAfterAHitAndItsSplatCatchesTheNextCar) {
    TempDir dir;
    ASSERT_TRUE(CopyContentSet(dir.Path())) << "no content set: the build makes it in build*/content";
    kvrtest::Env env = kvrtest::HeadlessEnv(dir, kvrtest::kScenarios + "jam-truck.events");
    env["SKARVEL_TRACE_RACE"] = dir / "trace.txt";
    env["SKARVEL_RACE_TRACK"] = "jungle ring.trk";
    ASSERT_EQ(kvrtest::RunKvr(dir.Path(), {"/NOINTROVIDEO"}, env), 0);
    const std::string trace = kvrtest::ReadText(dir / "trace.txt");
    // The race itself, up to its end (the lap of honour that follows has a truck of its own).
    std::vector<std::vector<std::string>> race;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> f = kvrtest::TraceFields(line);
        if (!f.empty() && f[0] == "cars") continue;
        if (!f.empty() && f[0] == "start" && !race.empty()) break;
        race.push_back(f);
    }
    ASSERT_FALSE(race.empty()) << trace;
    ASSERT_EQ(race[0].size(), 5u);
    EXPECT_EQ(race[0][4], "4") << "four racers on the grid";

    // The first truck's life in order: released, tipped over (by a hit, long before its 244 s),
    // its mud dumped where it lies, the mud acting on a car, the truck gone.
    std::vector<std::string> life;
    std::string dumpedAt;
    bool caught = false;
    int results = 0;
    for (const auto& f : race) {
        if (f[0] == "result") {
            ++results;
            EXPECT_LT(std::stoi(f[1]), 4) << "only racers have results";
        }
        if (life.size() >= 5) continue;
        if (f[0] == "truck" || f[0] == "truck-tip" || f[0] == "truck-dump" || f[0] == "truck-removed") {
            EXPECT_EQ(f[1], "60015");
            life.push_back(f[0]);
            if (f[0] == "truck-tip") {
                EXPECT_LT(std::stoi(f[5]), 60000) << "tipped by a hit";
            }
            if (f[0] == "truck-dump") dumpedAt = f[2] + " " + f[3] + " " + f[4];
        }
        if (f[0] == "splat" && !dumpedAt.empty() && life.back() == "truck-dump") {
            EXPECT_EQ(f[1], "12203") << "mud on the jungle";
            EXPECT_EQ(f[2] + " " + f[4], dumpedAt.substr(0, dumpedAt.find(' ')) + " " +
                                             dumpedAt.substr(dumpedAt.rfind(' ') + 1));
            life.push_back("splat");
        }
        if (f[0] == "splat-car" && f[1] == "12203" && life.size() >= 4 && !caught) {
            caught = true;
            life.push_back("splat-car");
        }
    }
    EXPECT_EQ(life, (std::vector<std::string>{"truck", "truck-tip", "truck-dump", "splat", "splat-car"}))
        << trace;
    EXPECT_NE(trace.find("truck-removed"), std::string::npos);
    EXPECT_EQ(results, 4) << trace;
    for (const char* shot : {"jam-truck-lying.png", "jam-truck-driving.png"})
        EXPECT_TRUE(std::filesystem::exists(dir / shot)) << shot;
}

class JamTruckRun : public WorldProgramFixture {
protected:
    TrackRaceHost m_race;
    CWorldTopography m_terrain;
};

TEST_F(JamTruckRun, TheTruckDrivesInItsJungleLookThenLiesOnItsSideBesideItsMud) {
    StartJungleLoopRace(Content(), m_race, m_terrain);
    if (HasFatalFailure()) return;
    // Along the far row (+x), at full throttle.
    const float z = CWorldGrid::CellToWorldZ(13);
    auto* truck = dynamic_cast<CJamTruck*>(
        Content().CreateObjectAt(CJamTruck::kAssetId, CWorldGrid::CellToWorldX(5), 2.0f, z, -1));
    ASSERT_NE(truck, nullptr);
    ASSERT_NE(truck->GetBody(), nullptr);
    EXPECT_NE(truck->GetBody()->GetMesh(), nullptr);
    HeldThrottle driver(127);
    truck->SetDriver(&driver);
    truck->SetAxes(CVector(1, 0, 0), CVector(0, 1, 0));
    for (int i = 0; i < 40; ++i) Tick();
    EXPECT_GT(truck->GetVelocity().Length(), 0.2f) << "it drives";
    EXPECT_EQ(truck->GetState(), CJamTruck::STATE_DRIVING);
    const CVector at = truck->GetPosition();
    ShootFrom(at + CVector(-30.0f, 20.0f, -36.0f), at, "SKARVEL_JAMTRUCK_VIEW_DIR", "jamtruck", 0);

    truck->RecordCollision(CVector(0, 0, 1), 1.0f, CWorldObject::kCollisionActive, nullptr);
    for (int i = 0; i < 14 && truck->GetState() != CJamTruck::STATE_LYING; ++i) Tick();
    ASSERT_EQ(truck->GetState(), CJamTruck::STATE_LYING);
    CSplodgeWO* splat = nullptr;
    for (const auto& o : Content().GetObjectList())
        if (auto* s = dynamic_cast<CSplodgeWO*>(o.get())) splat = s;
    ASSERT_NE(splat, nullptr);
    EXPECT_EQ(splat->GetAssetId(), CSplodgeWO::kMud);
    for (int i = 0; i < 6; ++i) Tick();
    EXPECT_TRUE(truck->GetVelocity().IsZero());
    const CVector lying = truck->GetPosition();
    ShootFrom(lying + CVector(-22.0f, 16.0f, -26.0f), lying, "SKARVEL_JAMTRUCK_VIEW_DIR", "jamtruck", 1);
    ShootFrom(lying + CVector(0.0f, 45.0f, -12.0f), lying, "SKARVEL_JAMTRUCK_VIEW_DIR", "jamtruck", 2);
    truck->SetDriver(nullptr);
    driver.car = nullptr;
    // It goes after its 2.4 s on its side; the world frees it.
    for (int i = 0; i < 60 && truck->GetState() != CJamTruck::STATE_FINISHED; ++i) Tick();
    EXPECT_EQ(truck->GetState(), CJamTruck::STATE_FINISHED);
    Tick();
    for (const auto& o : Content().GetObjectList()) EXPECT_NE(o.get(), static_cast<CWorldObject*>(truck));
}

// The truck's body wears its world theme's paint and load in place of the ice look its mesh
// names: one truck after another in the same race world, so a look left behind in the shared
// mesh by an earlier truck shows too.
TEST_F(JamTruckRun, EachThemesTruckWearsThatThemesPaintAndLoad) {
    StartJungleLoopRace(Content(), m_race, m_terrain);
    if (HasFatalFailure()) return;
    CAssetMan* assets = ProgramManagers().assetMan;
    const auto texture = [](int id) {
        return static_cast<const CTexture*>(ObjectData().GetEngineTexture(id));
    };
    const CTexture* icePaint = texture(CJamTruck::kPaintTexture);
    const CTexture* iceLoad = texture(CJamTruck::kLoadTexture);
    ASSERT_NE(icePaint, nullptr);
    ASSERT_NE(iceLoad, nullptr);
    struct Case {
        int theme, paint, load;
    };
    const Case cases[] = {
        {theme::kJungle, 60558, 60559},
        {theme::kIce, 60515, 60555},
        {theme::kDesert, 60516, 60556},
        {theme::kCity, 60517, 60557},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CPieceTables::GetThemeName(c.theme));
        assets->SetWorldTheme(c.theme, true);
        auto* truck = dynamic_cast<CJamTruck*>(Content().CreateObjectAt(
            CJamTruck::kAssetId, CWorldGrid::CellToWorldX(5), 2.0f, CWorldGrid::CellToWorldZ(13), -1));
        ASSERT_NE(truck, nullptr);
        ASSERT_NE(truck->GetBody(), nullptr);
        std::set<const CTexture*> shown;
        CollectFaceTextures(truck->GetBody()->GetMesh(), shown);
        const CTexture* paint = texture(c.paint);
        const CTexture* load = texture(c.load);
        ASSERT_NE(paint, nullptr);
        ASSERT_NE(load, nullptr);
        EXPECT_TRUE(shown.count(paint)) << "its paint";
        EXPECT_TRUE(shown.count(load)) << "its load";
        if (c.theme != theme::kIce) {
            EXPECT_FALSE(shown.count(icePaint)) << "the ice paint left on some faces";
            EXPECT_FALSE(shown.count(iceLoad)) << "the ice load left on some faces";
        }
        EXPECT_TRUE(Content().DestroyObject(truck));
        Tick();
    }
    assets->SetWorldTheme(theme::kJungle, true);
}

}  // namespace
