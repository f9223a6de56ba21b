// The effects over the generated scene, headless at 800 x 600: particles of every definition,
// a crate's drop shadow and a bend of skid marks, compared with the golden image
// tests/render/data/effects.png (looked at by eye when it was made). SKARVEL_UPDATE_GOLDEN=1
// rewrites it; the picture of each run is left as <build>/effects.png.
#include <gtest/gtest.h>

#include <filesystem>

#include "../support/EffectsScene.h"
#include "../support/Golden.h"
#include "render/Random.h"

TEST(EffectsPicture, ParticlesShadowAndSkidMarksOverTheScene) {
    const std::string content = std::string(SKARVEL_BUILD_DIR) + "/content";
    ASSERT_TRUE(std::filesystem::exists(content + "/ZANK.rtb")) << "no content set: the build makes it in build*/content";
    RandomSeed();
    // A private copy: the asset manager writes into its folder.
    const std::filesystem::path dir =
        std::filesystem::path(::testing::TempDir()) / ("effects-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::copy(content, dir, std::filesystem::copy_options::recursive);
    pf::Image got;
    {
        effectsscene::Scene scene(dir.string());
        ASSERT_TRUE(scene.Ok());
        for (int i = 0; i < 40; ++i) {
            scene.KeepParticles(true);
            scene.Step();
        }
        got = scene.Picture();
        ASSERT_EQ(scene.Shadows().GetShadowCount(), 1u);
        EXPECT_TRUE(scene.Shadows().GetShadows().front()->HasMesh());
        // One may have ended in the last update: every one runs again at once.
        scene.KeepParticles(true);
        EXPECT_EQ(scene.RunningSystems(), int(std::size(effectsscene::kEmitters)));
    }
    std::filesystem::remove_all(dir);
    ASSERT_EQ(got.width, 800);
    ASSERT_EQ(got.height, 600);
    golden::ExpectMatches(got, std::string(SKARVEL_TEST_DATA) + "/effects.png", {12, true, 800 * 600 / 200},
                          "effects.png");
}
