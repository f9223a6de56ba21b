// The screen worlds in the real program: a race's start loads its track from the game tracks
// into the world grid and shows it from behind the start piece. Each theme's 8 x 8 game track
// is rendered headless; SKARVEL_RACE_VIEW_DIR=<folder> keeps the pictures ("race_<theme>.tga")
// to look at.
#include "app/App.h"
#include "app/GameStateMan.h"
#include "assets/AssetMan.h"
#include "assets/PieceTables.h"
#include "engine/RenderDevice.h"
#include "program/GameManagers.h"
#include "program/GameProgram.h"
#include "render/EngineMan.h"
#include "vehicle/CarObject.h"
#include "world/TrackObject.h"
#include "world/WorldGrid.h"

#include "../platform/TempDir.h"
#include "../support/ContentCopy.h"
#include "ProgramFixture.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <vector>

namespace {

class RaceWorldRun : public ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        if (HasFatalFailure()) return;
        g_pApp = new CApp("/NOINTROVIDEO");
        ASSERT_EQ(g_pApp->StartManager(), 0);
    }
};

TEST_F(RaceWorldRun, ARaceShowsItsGameTrack) {
    CGameStateMan* states = g_pApp->GetGameStateMan();
    CAssetMan* assets = ProgramManagers().assetMan;
    const char* keep = std::getenv("SKARVEL_RACE_VIEW_DIR");
    for (int t = 0; t < theme::kCount; ++t) {
        const std::string name = CPieceTables::GetThemeName(t);
        SCOPED_TRACE(name);
        // The editor's test drive races in the current theme on the track it names.
        assets->SetWorldTheme(t, true);
        states->SetRaceMode(1);
        states->SetTrackFile((name + " ring.trk").c_str(), 5);
        ASSERT_TRUE(states->SetState(STATE_RACE));
        ASSERT_EQ(m_program.Managers().worlds->managers.GetCurrentWorldType(), 1);
        for (int i = 0; i < 3; ++i) g_pApp->Update();

        // The track is in the grid: the start piece where the track put it, every cell covered.
        const SWorldGridCell* start = nullptr;
        std::set<int> pieces;
        CWorldGrid* grid = m_program.Managers().worlds->content.GetWorldGrid();
        ASSERT_NE(grid, nullptr);
        ASSERT_EQ(grid->GetWidth(), 8u);
        for (int z = 0; z < 8; ++z)
            for (int x = 0; x < 8; ++x) {
                SWorldGridCell& c = grid->GetCell(x, z);
                EXPECT_TRUE(grid->GetPiece(x, z) || c.ground) << x << "," << z;
                if (c.piece) pieces.insert(c.piece->GetAssetId());
                if (c.piece && c.piece->GetAssetId() == CPieceTables::GetStartPieceId(t)) start = &c;
            }
        EXPECT_EQ(start, &grid->GetCell(1, 3));
        EXPECT_TRUE(pieces.count(CPieceTables::GetThemeBase(t) + 203));
        ASSERT_NE(start->piece->GetMesh(), nullptr) << "pieces are drawn";

        CRenderDevice* device = ProgramManagers().engineMan->GetDevice();
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(device->ScreenShot());
        if (keep) {
            std::filesystem::copy_file("ScreenShot0.tga",
                                       std::filesystem::path(keep) / ("race_" + name + ".tga"),
                                       std::filesystem::copy_options::overwrite_existing);
        }
        std::filesystem::remove("ScreenShot0.tga");
        ASSERT_TRUE(states->SetState(STATE_MAIN_SCREEN));
    }
}

// A race draws every car in the theme's flat car colour, and the player's car carries its
// marker from the start.
TEST_F(RaceWorldRun, ARacesCarIsDrawnInTheCarTintAndThePlayersCarCarriesItsMarker) {
    CGameStateMan* states = g_pApp->GetGameStateMan();
    for (const int t : {0, 3}) {
        SCOPED_TRACE(t);
        ProgramManagers().assetMan->SetWorldTheme(t, true);
        states->SetRaceMode(1);
        states->SetTrackFile((CPieceTables::GetThemeName(t) + std::string(" ring.trk")).c_str(), 5);
        ASSERT_TRUE(states->SetState(STATE_RACE));
        for (int i = 0; i < 3; ++i) g_pApp->Update();
        auto* car = dynamic_cast<CCarObject*>(m_program.Managers().worlds->content.GetCar(0));
        ASSERT_NE(car, nullptr);
        EXPECT_TRUE(car->HasPlayerMarker());
        const CVector tint = ProgramManagers().engineMan->GetCarTintColour();
        const uint8_t want[3] = {uint8_t(tint.x * 255.0f), uint8_t(tint.y * 255.0f),
                                 uint8_t(tint.z * 255.0f)};
        int meshes = 0;
        std::vector<CEntity*> todo{car->GetMesh()};
        while (!todo.empty()) {
            CEntity* e = todo.back();
            todo.pop_back();
            for (CEntity* c = e->GetFirstChild(); c; c = c->GetNextSibling()) todo.push_back(c);
            auto* mesh = dynamic_cast<CMesh*>(e);
            if (!mesh || mesh->GetVertexCount() == 0) continue;
            ++meshes;
            ASSERT_NE(mesh->GetVertexColours(), nullptr) << mesh->GetName();
            EXPECT_TRUE(mesh->GetFlags() & CMesh::kFlagPreLit) << mesh->GetName();
            EXPECT_TRUE(std::equal(want, want + 3, mesh->GetVertexColours())) << mesh->GetName();
        }
        EXPECT_GT(meshes, 4) << "the body and the tyres";
        ASSERT_TRUE(states->SetState(STATE_MAIN_SCREEN));
    }
}

// Every texture on the faces of an object's mesh tree.
std::set<CTexture*> TexturesOf(CWorldObject& object) {
    std::set<CTexture*> out;
    std::vector<CEntity*> todo{object.GetMesh()};
    while (!todo.empty()) {
        CEntity* e = todo.back();
        todo.pop_back();
        if (!e) continue;
        for (CEntity* c = e->GetFirstChild(); c; c = c->GetNextSibling()) todo.push_back(c);
        if (auto* mesh = dynamic_cast<CMesh*>(e))
            for (int list = 0; list < 2; ++list)
                for (uint32_t i = 0; i < mesh->GetFaceCount(list); ++i) out.insert(mesh->GetFaces(list)[i].texture);
    }
    return out;
}

TEST_F(RaceWorldRun, TheRaceCarWearsTheSkinThePlayerChoseInTheWorkshop) {
    CGameStateMan* states = g_pApp->GetGameStateMan();
    CAssetMan* assets = ProgramManagers().assetMan;
    // The workshop paints its car with the paint and trim of the skin's slot (19280 + 2 slot);
    // the race must show the same colours on whichever car was chosen.
    struct Case {
        int car, skin, slot;
        const char* colour;
    };
    for (const Case& c : {Case{7, 9, 9, "white"}, Case{2, 6, 3, "teal"}, Case{11, 4, 10, "violet"},
                          Case{0, 0, 1, "red"}, Case{7, -2, 6, "its character's own, orange"}}) {
        SCOPED_TRACE(c.colour);
        assets->SetWorldTheme(3, true);
        states->SetRaceMode(1);
        states->SetTrackFile("city ring.trk", 5);
        int character = -2;
        states->GetPlayerSetup(0, &character, nullptr, nullptr, nullptr);
        ASSERT_TRUE(states->ApplyWorkshopChoice(character, 60000 + c.car, c.skin, 0));
        ASSERT_TRUE(states->SetState(STATE_RACE));
        for (int i = 0; i < 3; ++i) g_pApp->Update();
        auto* car = dynamic_cast<CCarObject*>(m_program.Managers().worlds->content.GetCar(0));
        ASSERT_NE(car, nullptr);
        ASSERT_NE(car->GetBody(), nullptr);
        EXPECT_EQ(car->GetAssetId(), 60000 + c.car);
        const std::set<CTexture*> body = TexturesOf(*car->GetBody());
        CTexture* paint = assets->GetEngineTexture(19280 + 2 * c.slot);
        CTexture* trim = assets->GetEngineTexture(19281 + 2 * c.slot);
        ASSERT_NE(paint, nullptr);
        EXPECT_TRUE(body.count(paint)) << "the skin's paint";
        EXPECT_TRUE(body.count(trim)) << "the skin's trim";
        EXPECT_FALSE(body.count(assets->GetEngineTexture(19230 + 2 * c.car))) << "the car's own paint";
        ASSERT_TRUE(states->SetState(STATE_MAIN_SCREEN));
    }
}

}  // namespace
