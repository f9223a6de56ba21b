// The terrain of a generated game track, built from the meshes its pieces load through the asset
// manager, as the race world builds it: road and ground at 0, raised tiles' tops and the wall
// beyond the world's edge.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>

#include "../support/ContentAssets.h"
#include "PhysicsFixture.h"
#include "assets/AssetMan.h"
#include "engine/Frame.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "world/AssetWorldServices.h"
#include "world/TrackObject.h"
#include "world/WorldGrid.h"

namespace fs = std::filesystem;

namespace {

struct SceneServices : CAssetWorldServices {
    using CAssetWorldServices::CAssetWorldServices;
    CFrame root;
    CEntity* GetSceneRoot() override { return &root; }
};

TEST(GeneratedTerrain, HeightsOnTheJungleRing) {
    ContentAssets content;
    ASSERT_TRUE(content.Ready()) << "no content set: the build makes it in build*/content";
    CAssetMan& am = content.Assets();
    SceneServices services(&am, nullptr);
    CWorldContent world(services);
    world.SetGridSize(0);
    ASSERT_TRUE(world.CreateWorld());
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(pf::ReadWholeFile("GameTracks/jungle ring.trk", bytes));
    std::string error;
    ASSERT_TRUE(world.LoadTrackBytes(bytes.data(), bytes.size(), &error)) << error;
    // Every cell holds a piece or a ground tile: flat ground, or raised ground whose top is at
    // 8, 16 or 24 by its level.
    const std::map<int, float> tileTops = {{15270, 0.0f}, {15292, 8.0f}, {15294, 16.0f}, {15295, 24.0f}};
    int sx = -1, sz = -1;
    std::map<int, CVector> tiles;  // one cell of each kind of tile found
    for (int z = 0; z < 8; ++z) {
        for (int x = 0; x < 8; ++x) {
            CTrackObject* p = world.GetWorldGrid()->GetPiece(x, z);
            if (p && p->GetAssetId() == 15201 && sx < 0) sx = x, sz = z;
            CWorldObject* g = world.GetWorldGrid()->GetCell(x, z).ground;
            if (!p && g && tileTops.count(g->GetAssetId()))
                tiles.emplace(g->GetAssetId(), CWorldGrid::CellToWorld(CVector(float(x), 0, float(z))));
        }
    }
    ASSERT_GE(sx, 0) << "the ring has a straight";
    ASSERT_FALSE(tiles.empty());

    CWorldTopography terrain;
    ASSERT_TRUE(
        terrain.CreateFromWorld(world, [&am](const CTexture* t) { return am.GetTextureFlag(t, 0) == 0; }));
    const CVector straight = CWorldGrid::CellToWorld(CVector(float(sx), 0, float(sz)));
    CVector n;
    EXPECT_NEAR(terrain.GetHeightAt(straight.x + 3, straight.z - 5, nullptr, &n), 0.0f, 1e-4f) << "the road";
    EXPECT_NEAR(n.y, 1.0f, 1e-6f);
    EXPECT_NEAR(terrain.GetHeightAt(straight.x + 14, straight.z + 9, nullptr, nullptr), 0.0f, 1e-4f)
        << "the ground beside it";
    for (const auto& [id, at] : tiles) {
        EXPECT_NEAR(terrain.GetHeightAt(at.x + 5, at.z - 7, nullptr, &n), tileTops.at(id), 1e-4f) << id;
        EXPECT_NEAR(n.y, 1.0f, 1e-6f) << id;
    }

    FakeRaceHost race;
    race.topography = &terrain;
    SetRaceHost(&race);
    CTopographyFollower f;
    EXPECT_NEAR(f.GetGroundHeight(straight.x, straight.z), 0.0f, 1e-4f);
    EXPECT_EQ(f.GetGroundHeight(-117, 0), 1000000.0f) << "beyond the world's edge";
    EXPECT_EQ(f.GetGroundHeight(0, 140), 1000000.0f);
    SetRaceHost(nullptr);
    world.DestroyWorld();
}

}  // namespace
