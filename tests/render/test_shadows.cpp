// Drop shadows and skid marks on the terrain, the skid-mark pool per effects level, and sprite
// sets read from their asset.
#include <gtest/gtest.h>

#include <map>

#include "../platform/TempDir.h"
#include "FakeObjectData.h"
#include "app/App.h"
#include "app/AppSettings.h"
#include "app/GameOptions.h"
#include "engine/Frame.h"
#include "engine/Mesh.h"
#include "render/AdaptiveSfxMan.h"
#include "render/EffectOwner.h"
#include "render/ParticleSystem.h"
#include "render/RaceWorldHost.h"
#include "render/ShadowMan.h"
#include "render/Sprite.h"
#include "render/ZankMesh.h"

namespace {

// Terrain heights by the sign of x and z; counts the requests.
struct FakeRace : CRaceWorldHost {
    bool shown = true;
    float heights[4] = {0, 0, 0, 0};  // (-x,-z), (+x,-z), (+x,+z), (-x,+z)
    CFrame root;
    bool highDetail = false;
    bool IsRaceWorldShown() override { return shown; }
    float GetTerrainHeight(float x, float z, int&) override {
        if (x < 0) return z < 0 ? heights[0] : heights[3];
        return z < 0 ? heights[1] : heights[2];
    }
    CEntity* GetWorldRoot() override { return &root; }
    void SetHighDetail(bool on) override { highDetail = on; }
};

struct Object : CEffectOwner {
    int asset = 500;
    float x = 0, z = 0;
    int GetAssetId() const override { return asset; }
    void GetWorldMatrix(QUMatrix* out) const override {
        MatIdentity(out);
        out->m[12] = x;
        out->m[14] = z;
    }
};

struct Shadows : ::testing::Test {
    FakeObjectData data;
    FakeRace race;
    void SetUp() override {
        SetRaceWorldHost(&race);
        data.Int(500, 364, {6000});
        data.Vector(500, 366, {{4, 0, 6}});
        data.Vector(500, 365, {{0, 0, 0}});
    }
    void TearDown() override {
        SetRaceWorldHost(nullptr);
        CParticleSystem::SetParticlesEnabled(true);
    }
};

float VertexY(const CShadowMan::CShadow& s, int k) { return s.GetMesh()->GetVertices()[k].y; }

}  // namespace

TEST_F(Shadows, ShadowsFollowTheTerrainAndLieFlatOverSteps) {
    CShadowMan man;
    Object object;
    ASSERT_TRUE(man.AddShadow(&object));
    const CShadowMan::CShadow& s = *man.GetShadows().front();
    ASSERT_TRUE(s.HasMesh());
    EXPECT_EQ(s.GetMesh()->GetParent(), &race.root);
    struct Case {
        float h[4];
        float expect[4];
        bool shown;
    } cases[] = {
        {{0, 0, 0, 6}, {0.5f, 0.5f, 0.5f, 0.5f}, true},
        {{0, 0, 0, 4}, {0.5f, 0.5f, 0.5f, 4.5f}, true},
        {{3, 3, 3, 3}, {0.5f, 0.5f, 0.5f, 0.5f}, false},
    };
    for (const Case& c : cases) {
        std::copy(c.h, c.h + 4, race.heights);
        race.shown = c.shown;
        man.UpdateAll();
        for (int k = 0; k < 4; ++k) EXPECT_EQ(VertexY(s, k), c.expect[k]) << k;
    }
    // The quad spans the described width and length around the object.
    object.x = 10;
    man.UpdateAll();
    EXPECT_EQ(s.GetMesh()->GetVertices()[0].x, 8.0f);
    EXPECT_EQ(s.GetMesh()->GetVertices()[2].z, 3.0f);
    EXPECT_TRUE(man.RemoveShadow(&object));
    EXPECT_FALSE(man.RemoveShadow(&object));
}

TEST_F(Shadows, MissingDescriptionsGiveNoShadowAndStayCached) {
    CShadowMan man;
    Object bare;
    bare.asset = 501;
    data.Int(501, 364, {6000});  // no size (366)
    EXPECT_FALSE(man.AddShadow(&bare));
    EXPECT_FALSE(man.AddShadow(&bare));
    EXPECT_EQ(man.GetDescriptionCount(), 1u);
    EXPECT_EQ(man.GetShadowCount(), 0u);
    // Disabled: success without doing anything.
    man.SetShadowsDisabled(true);
    EXPECT_TRUE(man.AddShadow(&bare));
    EXPECT_TRUE(man.RemoveShadow(&bare));
}

TEST_F(Shadows, SkidMarkPoolCyclesOldestFirst) {
    CShadowMan man;
    Object car;
    for (int budget : {0, 2}) {
        man.SetSkidMarkBudget(budget);
        EXPECT_TRUE(man.AddSkidMarks(&car));
        for (const auto& mark : man.GetSkidMarks()) EXPECT_TRUE(mark->GetMesh()->IsHidden());
    }
    man.SetSkidMarkBudget(70);
    ASSERT_EQ(man.GetSkidMarks().size(), 70u);
    const CShadowMan::CCarSkidMark* first = man.GetSkidMarks().front().get();
    for (int i = 0; i < 35; ++i) man.AddSkidMarks(&car);
    for (const auto& mark : man.GetSkidMarks()) EXPECT_FALSE(mark->GetMesh()->IsHidden());
    EXPECT_EQ(man.GetSkidMarks().front().get(), first);
    man.AddSkidMarks(&car);
    // The 36th pair reuses the first pair laid: the first mark is now next to last.
    EXPECT_EQ(std::next(man.GetSkidMarks().rbegin())->get(), first);
    EXPECT_EQ(first->GetOffset().x, 1.5f);
}

TEST_F(Shadows, EffectsLevelSetsParticlesDetailAndTheSkidMarkBudget) {
    CShadowMan man;
    SetGlobalShadowMan(&man);
    CAdaptiveSfxMan sfx;
    sfx.StartManager();
    struct Case {
        int level;
        bool particles, detail;
        size_t marks;
    } cases[] = {{2, true, true, 170}, {1, true, false, 70}, {0, false, false, 0}, {3, false, false, 0}};
    Object car;
    for (const Case& c : cases) {
        man.AddSkidMarks(&car);
        sfx.ApplyEffectsLevel(c.level);
        EXPECT_EQ(CParticleSystem::GetParticlesEnabled(), c.particles) << c.level;
        EXPECT_EQ(race.highDetail, c.detail) << c.level;
        EXPECT_EQ(man.GetSkidMarks().size(), c.marks) << c.level;
        // A new pool holds only hidden marks: the laid ones are gone.
        for (const auto& mark : man.GetSkidMarks()) EXPECT_TRUE(mark->GetMesh()->IsHidden());
    }
    // Level 0 keeps drop shadows.
    Object object;
    EXPECT_TRUE(man.AddShadow(&object));
    EXPECT_EQ(sfx.GetLevel(), 0);
    SetGlobalShadowMan(nullptr);
}

// The stored option as the game starts with it: a level other than 0, 1 or 2 changes nothing,
// so the particles, the detail and the pool stay as they were (here: as the last level left
// them); text that is no number is no choice, and the default level 0 holds.
TEST_F(Shadows, StoredEffectsLevelOutsideTheLevelsChangesNothing) {
    TempDir dir;
    CAppSettings settings(dir / "settings.ini");
    CGameOptions options(&settings);
    CApp app("");
    CApp* const savedApp = g_pApp;
    g_pApp = &app;
    app.Managers().gameOptions = &options;
    CShadowMan man;
    SetGlobalShadowMan(&man);
    struct Case {
        const char* stored;  // nullptr: none
        int level;
        bool particles, detail;
        int budget;
    } cases[] = {
        // clang-format off
        {"1",           1, true,  false, 70},
        {"3",           1, true,  false, 70},
        {"-1",          1, true,  false, 70},
        {"2",           2, true,  true,  170},
        {"99999999999", 2, true,  true,  170},
        {"abc",         0, false, false, 0},
        {"2",           2, true,  true,  170},
        {nullptr,       0, false, false, 0},
        // clang-format on
    };
    CAdaptiveSfxMan sfx;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "none");
        if (c.stored)
            ASSERT_TRUE(settings.SetValue("EffectsLevel", c.stored));
        else
            ASSERT_TRUE(pf::Settings(settings.GetPath()).DeleteValue("EffectsLevel"));
        sfx.StartManager();
        EXPECT_EQ(sfx.GetLevel(), c.level);
        EXPECT_EQ(CParticleSystem::GetParticlesEnabled(), c.particles);
        EXPECT_EQ(race.highDetail, c.detail);
        EXPECT_EQ(man.GetSkidMarkBudget(), c.budget);
        sfx.StopManager();
    }
    SetGlobalShadowMan(nullptr);
    app.Managers() = CApp::SManagers{};
    g_pApp = savedApp;
}

TEST_F(Shadows, SpriteSetsComeWholeOrNotAtAll) {
    CZankMesh mesh;
    data.Int(700, 230, {2});
    data.Int(700, 231, {80, 81});
    data.Float(700, 232, {1, 2});
    data.Vector(700, 233, {{1, 0, 0}, {0, 1, 0}});
    data.Vector(700, 234, {{1, 0.5f, 0}, {0, 0, 1}});
    auto set = CSpriteSet::Create(700, &mesh);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->GetSprite(0)->GetColour(), 0xFFFF7F00u);
    EXPECT_EQ(set->GetSprite(1)->GetSize(), 2.0f);
    // The mesh moves: the sprite follows only with UpdatePositions.
    mesh.SetPositionXYZ(0, 0, 5);
    EXPECT_EQ(set->GetSprite(0)->GetPosition(), CVector(1, 0, 0));
    set->UpdatePositions();
    EXPECT_EQ(set->GetSprite(0)->GetPosition(), CVector(1, 0, 5));
    set->RemoveSprite(set->GetSprite(0));
    EXPECT_EQ(set->GetCount(), 1u);

    EXPECT_FALSE(CSpriteSet::Create(701, &mesh));  // no count
    data.missingTextures = {81};
    EXPECT_FALSE(CSpriteSet::Create(700, &mesh));  // second texture missing
    data.missingTextures.clear();
    data.Int(702, 230, {1000000});
    EXPECT_FALSE(CSpriteSet::Create(702, &mesh));  // damaged count
}
