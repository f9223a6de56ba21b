// Stunt pieces in the real program, with the content set's pieces on "jungle loop.trk": a car at
// full throttle is set on the road before each piece (above the pond for the water piece) and
// drives into it; the piece takes hold of it and lets it go again, and the piece's effect shows
// on the car (rolled, fired out of the cannon's mouth, swallowed or slowed in the pit, pushed,
// carried round the loop, put back after the water). SKARVEL_STUNT_VIEW_DIR=<folder> keeps the
// pictures ("stunt_<n>.tga") to look at.
#include "app/App.h"
#include "assets/AssetMan.h"
#include "program/GameManagers.h"
#include "vehicle/CarObject.h"
#include "vehicle/LoopTrackObject.h"
#include "vehicle/StuntTrackObjects.h"
#include "vehicle/WaterTrackObject.h"
#include "world/RaceHost.h"
#include "world/Terrain.h"
#include "world/WorldContent.h"

#include "CameraShot.h"
#include "ProgramFixture.h"
#include "TrackDrive.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The race as the world sees it, with the trace's stunt and respawn lines.
struct StuntTraceHost : TrackRaceHost {
    std::vector<std::string> lines;
    void OnStuntEntered(const CWorldObject& piece, const CWorldObject&) override {
        lines.push_back("stunt " + std::to_string(piece.GetFactoryType()));
    }
    void OnStuntLeft(const CWorldObject& piece, const CWorldObject&) override {
        lines.push_back("left " + std::to_string(piece.GetFactoryType()));
    }
    void OnCarRespawned(const CWorldObject&) override { lines.push_back("respawn"); }
    void PostTauntEvent(CActiveWorldObject*, int event) override {
        lines.push_back("taunt " + std::to_string(event));
    }
    bool Has(const std::string& line) const {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

class StuntRun : public WorldProgramFixture {
protected:
    StuntRun() { m_tickMs = 33; }
    CTrackObject* PieceOfType(int type) {
        for (const auto& o : Content().GetObjectList())
            if (o->GetFactoryType() == type) return dynamic_cast<CTrackObject*>(o.get());
        return nullptr;
    }

    StuntTraceHost m_race;
    CWorldTopography m_terrain;
};

TEST_F(StuntRun, ACarDrivenIntoEachPieceIsTakenHoldOfAndLetGo) {
    EnterJungleRace("jungle loop.trk");
    if (HasFatalFailure()) return;
    // The terrain as the race world builds it: decoration whose texture the content flags (the
    // hoops, the loop's band, the water's surface) is no ground.
    CAssetMan* assets = ProgramManagers().assetMan;
    ASSERT_TRUE(m_terrain.CreateFromWorld(
        Content(), [assets](const CTexture* t) { return assets->GetTextureFlag(t, 0) == 0; }));
    m_race.topography = &m_terrain;
    SetRaceHost(&m_race);
    auto* car = dynamic_cast<CCarObject*>(Content().CreateObjectAt(60003, 0.0f, 30.0f, 0.0f, -1));
    ASSERT_NE(car, nullptr);
    HeldThrottle driver(127);
    car->SetDriver(&driver);

    struct Case {
        int type;
        const char* name;
        CVector from;  // the car's start in the piece's own frame (the route runs +z)
        float speed;   // along the route
        CVector shot;  // the camera from the car, turned with the piece
        std::function<bool(CCarObject&, CTrackObject&)> effect;  // seen on some frame in the piece
    };
    const Case cases[] = {
        {stunt::kBarrelType,
         "the barrel rolls the car",
         {0, 1, -40},
         2.0f,
         {-40, 12, -15},
         [](CCarObject& c, CTrackObject&) { return c.IsSpinActive(); }},
        {stunt::kCannonType,
         "the cannon fires the car",
         {0, 1, -40},
         1.2f,
         {-60, 8, -25},
         [](CCarObject& c, CTrackObject& p) { return c.GetPosition().y > p.GetPosition().y + 20.0f; }},
        {stunt::kPitType,
         "the pit slows the car",
         {0, 1, -40},
         1.0f,
         {-30, 18, -30},
         [](CCarObject& c, CTrackObject&) { return c.GetStuntState() == CCarObject::STUNT_PIT; }},
        {stunt::kSideForceType,
         "the fans push the car",
         {0, 1, -20},
         0.6f,
         {30, 25, -35},
         [](CCarObject& c, CTrackObject& p) {
             return stunt::TurnWithPiece(p, CVector(1, 0, 0)).Dot(c.GetPosition() - p.GetPosition()) > 1.0f;
         }},
        {stunt::kLoopType,
         "the loop carries the car",
         {0, 1, -40},
         1.5f,
         {-75, 5, -10},
         [](CCarObject& c, CTrackObject&) { return c.GetStuntState() == CCarObject::STUNT_LOOP; }},
        {stunt::kTimedDeathType,
         "the crusher's sphere holds the car and warns its driver",
         {0, 1, -40},
         1.0f,
         {-35, 14, -30},
         [this](CCarObject&, CTrackObject&) { return m_race.Has("taunt 11"); }},
        {stunt::kWaterType,
         "the car falls into the pond",
         {25, 10, -25},
         0.0f,
         {-45, 25, 25},
         [](CCarObject& c, CTrackObject&) { return c.GetRespawnTimer() >= 0; }},
    };
    int picture = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CTrackObject* piece = PieceOfType(k.type);
        ASSERT_NE(piece, nullptr) << "no piece of type " << k.type << " on the track";
        // Away from every piece until each has let go of it.
        car->SetPosition(CVector(100, 30, 100));
        car->SetVelocity(CVector(0, 0, 0));
        for (int i = 0; i < 3; ++i) Tick();
        m_race.lines.clear();
        const CVector along = stunt::Backward(*piece);
        car->EndAllEffects();
        car->ClearStuntState();
        car->SetAxes(along, CVector(0, 1, 0));
        car->SetPosition(piece->GetPosition() + stunt::TurnWithPiece(*piece, k.from));
        car->SetVelocity(along * k.speed);
        const std::string entered = "stunt " + std::to_string(k.type),
                          left = "left " + std::to_string(k.type);
        bool effect = false, shot = false;
        // The picture a little after the effect shows: the loop's car high up, the cannon's in flight.
        int delay = k.type == stunt::kLoopType ? 18 : k.type == stunt::kCannonType ? 6 : 2;
        for (int frame = 0; frame < 400 && !m_race.Has(left); ++frame) {
            Tick();
            if (!m_race.Has(entered)) continue;
            effect = effect || k.effect(*car, *piece);
            if (!shot && effect && delay-- <= 0) {
                shot = true;
                const CVector at = car->GetVisualPosition();
                ShootFrom(at + stunt::TurnWithPiece(*piece, k.shot), at, "SKARVEL_STUNT_VIEW_DIR", "stunt",
                          picture++);
            }
        }
        EXPECT_TRUE(m_race.Has(entered));
        EXPECT_TRUE(effect);
        EXPECT_TRUE(m_race.Has(left));
        if (k.type == stunt::kWaterType) {
            // Put back once it has been out of the water for half a second.
            for (int frame = 0; frame < 40 && !m_race.Has("respawn"); ++frame) Tick();
            EXPECT_TRUE(m_race.Has("respawn"));
        }
    }
}

// The timed-death piece's crusher hangs over the road while the piece waits, and is down on the
// road in the frames of its animation in which the piece kills.
TEST_F(StuntRun, TheTimedDeathCrusherIsDownWhileThePieceKills) {
    EnterJungleRace("jungle loop.trk");
    if (HasFatalFailure()) return;
    CTrackObject* piece = PieceOfType(stunt::kTimedDeathType);
    ASSERT_NE(piece, nullptr);
    // The drop steps by the application's time scale: it must be the hand tick's own (30 frames
    // a second), not that of however long the last real update took, or the drop can leap over
    // its killing frames in one tick.
    ASSERT_NEAR(g_pApp->GetTimeScale(), float(m_tickMs) * 30.0f / 1000.0f, 1e-3f);
    const CVector eye = piece->GetPosition() + stunt::TurnWithPiece(*piece, CVector(0, 8, -40));
    const CVector at = piece->GetPosition() + CVector(0, 8, 0);
    const auto kills = [piece] { return piece->GetAnimFrame() > 6.5f && piece->GetAnimFrame() < 9.5f; };
    ASSERT_FALSE(kills());
    const std::vector<char> waiting = ShootFrom(eye, at, "SKARVEL_STUNT_VIEW_DIR", "crusher", 0);
    for (int frame = 0; frame < 400 && !kills(); ++frame) Tick();
    ASSERT_TRUE(kills()) << "the piece never came to its killing frames";
    const std::vector<char> down = ShootFrom(eye, at, "SKARVEL_STUNT_VIEW_DIR", "crusher", 1);
    ASSERT_EQ(waiting.size(), down.size());
    std::size_t changed = 0;
    for (std::size_t i = 18; i < down.size(); ++i) changed += waiting[i] != down[i];
    // The block (14 x 4 at 40 units) moved by 8: several thousand bytes of the picture.
    EXPECT_GT(changed, 3000u);
}

// Nothing over the timed-death gate's road is ground, in every theme: its posts, beam, crusher
// and the crusher's rod are decoration. The rod's top (29 up, over the route's line) was ground,
// and a car whose centre crossed from one road triangle into the next under it found that top
// the highest ground there, a wall it could not climb: it stood under the gate.
TEST_F(StuntRun, NothingOverTheTimedDeathGatesRoadIsGround) {
    CGameStateMan* states = g_pApp->GetGameStateMan();
    CAssetMan* assets = ProgramManagers().assetMan;
    const char* const themes[] = {"jungle", "ice", "desert", "city"};  // by theme index
    for (int theme = 0; theme < 4; ++theme) {
        SCOPED_TRACE(themes[theme]);
        assets->SetWorldTheme(theme, true);
        states->SetRaceMode(1);
        states->SetTrackFile((std::string(themes[theme]) + " loop.trk").c_str(), 5);
        ASSERT_TRUE(states->SetState(STATE_RACE));
        for (int i = 0; i < 3; ++i) g_pApp->Update();
        CWorldTopography terrain;
        ASSERT_TRUE(terrain.CreateFromWorld(
            Content(), [assets](const CTexture* t) { return assets->GetTextureFlag(t, 0) == 0; }));
        const CTrackObject* gate = PieceOfType(stunt::kTimedDeathType);
        ASSERT_NE(gate, nullptr);
        const CVector at = gate->GetPosition();
        float highest = -1.0e9f;
        CVector where;
        for (float x = -15.5f; x <= 15.5f; x += 0.25f)
            for (float z = -15.5f; z <= 15.5f; z += 0.25f)
                if (const float h = terrain.GetHeightAt(at.x + x, at.z + z, nullptr, nullptr); h > highest) {
                    highest = h;
                    where = CVector(x, h, z);
                }
        EXPECT_NEAR(highest, at.y, 0.01f)
            << "ground at " << where.x << ", " << where.y << ", " << where.z << " from the gate's centre";
        ASSERT_TRUE(states->SetState(STATE_MAIN_SCREEN));
        for (int i = 0; i < 3; ++i) g_pApp->Update();
    }
}

// The barrels that roll a car the other way round (ice and city) turn their hoop as they roll
// it: the piece plays one of its two roll animations, the hoop is seen turning, and it comes back
// to its still loop.
TEST_F(StuntRun, TheIceAndCityBarrelsTurnTheirHoopAsTheyRollACar) {
    struct Case {
        const char* track;
        int theme;
    };
    int picture = 0;
    for (const Case& c : {Case{"ice loop.trk", 1}, Case{"city loop.trk", 3}}) {
        SCOPED_TRACE(c.track);
        CGameStateMan* states = g_pApp->GetGameStateMan();
        ProgramManagers().assetMan->SetWorldTheme(c.theme, true);
        states->SetRaceMode(1);
        states->SetTrackFile(c.track, 5);
        ASSERT_TRUE(states->SetState(STATE_RACE));
        for (int i = 0; i < 3; ++i) g_pApp->Update();
        CAssetMan* assets = ProgramManagers().assetMan;
        CWorldTopography terrain;
        ASSERT_TRUE(terrain.CreateFromWorld(
            Content(), [assets](const CTexture* t) { return assets->GetTextureFlag(t, 0) == 0; }));
        m_race.topography = &terrain;
        SetRaceHost(&m_race);
        CTrackObject* barrel = PieceOfType(stunt::kBarrelType);
        ASSERT_NE(barrel, nullptr);
        ASSERT_EQ(barrel->GetCurrentAnimId(), 0);
        auto* car = dynamic_cast<CCarObject*>(Content().CreateObjectAt(60003, 0.0f, 30.0f, 0.0f, -1));
        ASSERT_NE(car, nullptr);
        HeldThrottle driver(127);
        car->SetDriver(&driver);
        const CVector along = stunt::Backward(*barrel);
        car->SetAxes(along, CVector(0, 1, 0));
        car->SetPosition(barrel->GetPosition() + stunt::TurnWithPiece(*barrel, CVector(0, 1, -40)));
        car->SetVelocity(along * 2.0f);
        const CVector hoop = barrel->GetPosition() + stunt::TurnWithPiece(*barrel, CVector(0, 10, 16));
        const CVector eye = hoop + stunt::TurnWithPiece(*barrel, CVector(0, 4, -45));
        const std::vector<char> still = ShootFrom(eye, hoop, "SKARVEL_STUNT_VIEW_DIR", "barrel", picture++);
        int frame = 0;
        while (frame < 200 && !car->IsSpinActive()) {
            Tick();
            ++frame;
        }
        ASSERT_TRUE(car->IsSpinActive()) << "the barrel never rolled the car";
        const int anim = barrel->GetCurrentAnimId();
        EXPECT_TRUE(anim == 1 || anim == 2) << anim;
        // A quarter of the roll later the hoop stands turned (the car, and its shadow, away).
        car->SetPosition(CVector(100, 30, 100));
        car->SetVelocity(CVector(0, 0, 0));
        for (int i = 0; i < 7; ++i) Tick();
        const std::vector<char> turning = ShootFrom(eye, hoop, "SKARVEL_STUNT_VIEW_DIR", "barrel", picture++);
        ASSERT_EQ(still.size(), turning.size());
        std::size_t changed = 0;
        for (std::size_t i = 18; i < turning.size(); ++i) changed += still[i] != turning[i];
        EXPECT_GT(changed, 2000u) << "the hoop did not turn";
        for (int i = 0; i < 60 && barrel->GetCurrentAnimId() != 0; ++i) Tick();
        EXPECT_EQ(barrel->GetCurrentAnimId(), 0) << "back to the still loop after the turn";
        SetRaceHost(nullptr);
        m_race.topography = nullptr;
        Content().DestroyObject(car);
        ASSERT_TRUE(states->SetState(STATE_MAIN_SCREEN));
        for (int i = 0; i < 3; ++i) g_pApp->Update();
    }
}

}  // namespace
