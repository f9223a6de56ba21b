#include "app/AppSettings.h"
#include "app/GameOptions.h"
#include "base/BrevanReport.h"

#include "../platform/TempDir.h"
#include "FakeServices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

const std::vector<int> kDefaults = {0, 50, 50, 0, 4, 1, 2, 3, 0};

TEST(GameOptions, FreshStoreGivesTheDefaultsAndWritesNothing) {
    TempDir dir;
    CAppSettings settings(dir / "settings.ini");
    CGameOptions options(&settings);
    for (int i = 0; i < CGameOptions::OPTION_COUNT; ++i)
        EXPECT_EQ(options.Get(i), kDefaults[i]) << CGameOptions::GetName(i);
    EXPECT_FALSE(std::filesystem::exists(dir / "settings.ini"));
}

TEST(GameOptions, SetStoresTextAndAppliesVolumesAndEffects) {
    TempDir dir;
    CAppSettings settings(dir / "settings.ini");
    CGameOptions options(&settings);
    FakeServices fe;
    EXPECT_TRUE(options.Set(CGameOptions::OPTION_BALANCE, 60));
    std::string text;
    ASSERT_TRUE(settings.GetValue("Balance", text));
    EXPECT_EQ(text, "60");
    EXPECT_EQ(fe.musicVolumes, std::vector<int>{60});

    EXPECT_TRUE(options.Set(CGameOptions::OPTION_VOLUME, 300));  // brought into range
    EXPECT_EQ(options.Get(CGameOptions::OPTION_VOLUME), 100);
    EXPECT_EQ(fe.soundVolumes, std::vector<int>{100});
    EXPECT_TRUE(options.Set(CGameOptions::OPTION_EFFECTS_LEVEL, 2));
    EXPECT_EQ(fe.effectsLevels, std::vector<int>{2});

    // The resolution takes effect at the next start: nothing is applied.
    EXPECT_TRUE(options.Set(CGameOptions::OPTION_RESOLUTION, 1));
    EXPECT_EQ(options.Get(CGameOptions::OPTION_RESOLUTION), 1);
    EXPECT_EQ(fe.musicVolumes.size() + fe.soundVolumes.size() + fe.effectsLevels.size(), 3u);
}

TEST(GameOptions, StoredValuesAreReadAsNumbersAndBroughtIntoRange) {
    struct Case {
        int index;
        const char* stored;
        int expected;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {CGameOptions::OPTION_VOLUME, "12abc", 12},
        {CGameOptions::OPTION_BALANCE, " 77", 77},
        {CGameOptions::OPTION_BALANCE, "-40", 0},
        {CGameOptions::OPTION_VOLUME, "250", 100},
        {CGameOptions::OPTION_RESOLUTION, "7", 0},
        {CGameOptions::OPTION_RESOLUTION, "1", 1},
        {CGameOptions::OPTION_CONTROLLER2, "6", 6},
        // A value that is there but no number reads as 0, not as the default: only a missing
        // value gives that.
        {CGameOptions::OPTION_VOLUME, "abc", 0},
        {CGameOptions::OPTION_BALANCE, "abc", 0},
        {CGameOptions::OPTION_VOLUME, "", 0},
        {CGameOptions::OPTION_BALANCE, "-", 0},
        {CGameOptions::OPTION_EFFECTS_LEVEL, "x1", 0},
        {CGameOptions::OPTION_NUM_DEVICES, "many", 0},
        {CGameOptions::OPTION_CONTROLLER1, "abc", 0},
        {CGameOptions::OPTION_CONTROLLER3, "abc", 0},
        // A number past the range of int is held at its end, not wrapped round to another.
        {CGameOptions::OPTION_VOLUME, "4294967196", 100},
        {CGameOptions::OPTION_BALANCE, "99999999999999999999", 100},
        {CGameOptions::OPTION_VOLUME, "-4294967246", 0},
        // The effects level goes as stored to its manager, which ignores a level outside 0..2.
        {CGameOptions::OPTION_EFFECTS_LEVEL, "9", 9},
        {CGameOptions::OPTION_EFFECTS_LEVEL, "-1", -1},
        {CGameOptions::OPTION_EFFECTS_LEVEL, "2", 2},
    };
    // clang-format on
    TempDir dir;
    CAppSettings settings(dir / "settings.ini");
    CGameOptions options(&settings);
    for (const Case& c : cases) {
        ASSERT_TRUE(settings.SetValue(CGameOptions::GetName(c.index), c.stored));
        EXPECT_EQ(options.Get(c.index), c.expected) << c.stored;
    }
    // The start reads the sound volume and stores it back as it applies it: "abc" becomes 0.
    ASSERT_TRUE(settings.SetValue("Volume", "abc"));
    FakeServices fe;
    EXPECT_TRUE(options.Set(CGameOptions::OPTION_VOLUME, options.Get(CGameOptions::OPTION_VOLUME)));
    std::string text;
    ASSERT_TRUE(settings.GetValue("Volume", text));
    EXPECT_EQ(text, "0");
    EXPECT_EQ(fe.soundVolumes, std::vector<int>{0});
    EXPECT_EQ(options.Get(9), 0);
    EXPECT_EQ(options.Get(-1), 0);
    EXPECT_FALSE(options.Set(9, 1));
}

TEST(GameOptions, DamagedOrUnusableStoreFallsBackToDefaults) {
    TempDir dir;
    {
        std::ofstream f(dir / "damaged.ini", std::ios::binary);
        f << "\x01\xff[Software\\Zibo Media\nResolution\x00=1\n[[[\n=\n" << std::string(5000, '\xee');
    }
    CAppSettings damaged(dir / "damaged.ini");
    CGameOptions fromDamaged(&damaged);
    for (int i = 0; i < CGameOptions::OPTION_COUNT; ++i) {
        int v = fromDamaged.Get(i);
        EXPECT_EQ(v, CGameOptions::Clamp(i, v));
    }

    // A folder where the file should be: nothing can be read or written.
    std::filesystem::create_directories(dir / "folder.ini");
    CAppSettings unusable(dir / "folder.ini");
    CGameOptions options(&unusable);
    FakeServices fe;
    EXPECT_FALSE(options.Set(CGameOptions::OPTION_BALANCE, 80));
    // The failed write applies what is really there: the default.
    EXPECT_EQ(fe.musicVolumes, std::vector<int>{50});
    for (int i = 0; i < CGameOptions::OPTION_COUNT; ++i) EXPECT_EQ(options.Get(i), kDefaults[i]);

    CGameOptions none(nullptr);
    EXPECT_EQ(none.Get(CGameOptions::OPTION_NUM_DEVICES), 4);
}

TEST(AppSettings, KeyIsOpenOnlyInsideACall) {
    TempDir dir;
    CAppSettings settings(dir / "settings.ini");
    EXPECT_FALSE(settings.WriteString("Path", "x"));  // no key open
    EXPECT_TRUE(settings.SetValue("AutoSave_Track_Name", "loop.trk"));
    EXPECT_FALSE(settings.IsKeyOpen());
    EXPECT_TRUE(settings.SetValue("AutoSave_Track_Name", "jump.trk"));
    std::string text;
    EXPECT_TRUE(settings.GetValue("AutoSave_Track_Name", text));
    EXPECT_EQ(text, "jump.trk");
    EXPECT_FALSE(settings.IsKeyOpen());

    int v = 42;
    EXPECT_FALSE(settings.GetInt("Campaign_Progress", v));
    EXPECT_EQ(v, 42);
    EXPECT_TRUE(settings.SetInt("Campaign_Progress", -7));
    EXPECT_TRUE(settings.GetInt("Campaign_Progress", v));
    EXPECT_EQ(v, -7);
}

// A file one short line below the bound: a setting that would grow it past is refused, the
// file kept as it was, and the player told (once) which setting was not saved; one that fits is
// saved without a word.
std::vector<std::string> g_problems;
void KeepProblem(const char* text) { g_problems.emplace_back(text); }

TEST(AppSettings, ASettingThatWouldGrowTheFilePastTheBoundIsRefusedAndSaid) {
    TempDir dir;
    std::string text = "[Software\\Zibo Media\\Zibo Skarvel]\nVolume=40\n";
    while (text.size() + 200 <= pf::Settings::kMaxFileBytes - 14) text += "; " + std::string(97, '#') + "\n";
    text += ";" + std::string(pf::Settings::kMaxFileBytes - 14 - text.size() - 2, '#') + "\n";
    const std::string path = dir / "settings.ini";
    std::ofstream(path, std::ios::binary) << text;

    g_problems.clear();
    BrevanSetProblemHandler(KeepProblem);
    CAppSettings settings(path);
    EXPECT_FALSE(settings.SetInt("NumDevices", 400));       // 15 bytes more
    EXPECT_FALSE(settings.SetInt("Campaign_Progress", 1));  // 20 bytes more
    EXPECT_TRUE(settings.SetInt("NumDevices", 4));          // 13 bytes more
    BrevanSetProblemHandler(nullptr);

    ASSERT_EQ(g_problems.size(), 1u);
    EXPECT_NE(g_problems[0].find(path), std::string::npos) << g_problems[0];
    EXPECT_NE(g_problems[0].find("\"NumDevices\" is not saved"), std::string::npos) << g_problems[0];
    EXPECT_EQ(std::filesystem::file_size(path), pf::Settings::kMaxFileBytes - 1);
    int v = 0;
    EXPECT_TRUE(settings.GetInt("NumDevices", v));
    EXPECT_EQ(v, 4);
}

TEST(AppSettings, IntegersReadLikeAtoiButNeverWrap) {
    struct Case {
        const char* stored;
        int asInt;
    } cases[] = {
        {"12abc", 12},
        {" \t+8", 8},
        {"-2147483648", INT32_MIN},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"4294967346", INT32_MAX},  // atoi would give 50
        {"-99999999999999999999999", INT32_MIN},
        {"abc", 0},
        {"", 0},
        {"+-1", 0},
        {"- 1", 0},
    };
    TempDir dir;
    CAppSettings settings(dir / "settings.ini");
    for (const Case& c : cases) {
        ASSERT_TRUE(settings.SetValue("Campaign_Progress", c.stored));
        int v = 42;
        EXPECT_TRUE(settings.GetInt("Campaign_Progress", v)) << c.stored;
        EXPECT_EQ(v, c.asInt) << c.stored;
    }
}

TEST(AppSettings, ValueIntoABufferIsCutAndTerminated) {
    TempDir dir;
    CAppSettings settings(dir / "settings.ini");
    ASSERT_TRUE(settings.SetValue("Path", std::string(600, 'p')));
    char buffer[8];
    std::memset(buffer, 'z', sizeof(buffer));
    ASSERT_TRUE(settings.GetValueToBuffer("Path", buffer, sizeof(buffer)));
    EXPECT_EQ(std::string(buffer), "ppppppp");
    char path[400];
    ASSERT_TRUE(settings.GetValueToBuffer("Path", path, sizeof(path)));
    EXPECT_EQ(std::strlen(path), 399u);
}

}  // namespace
