#include "platform/settings.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cstdlib>

namespace {

std::string Read(const pf::Settings& s, const char* name, const std::string& fallback) {
    std::string value = fallback;
    s.ReadString(name, value);
    return value;
}

TEST(Settings, ValueWrittenInOneProcessIsReadInTheNext) {
    TempDir dir;
    std::string path = dir / "cfg/skarvel/settings.ini";
    // The child process writes and ends; this process reads the file afresh.
    EXPECT_EXIT(
        {
            pf::Settings s(path);
            bool ok = s.WriteString("Resolution", "1") && s.WriteString("Path", "C:\\Games\\X") &&
                      s.WriteString("Odd", " two\nlines\\ ");
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    pf::Settings s(path);
    EXPECT_EQ(Read(s, "Resolution", "?"), "1");
    EXPECT_EQ(Read(s, "resolution", "?"), "1");  // value names ignore case
    EXPECT_EQ(Read(s, "Path", "?"), "C:\\Games\\X");
    EXPECT_EQ(Read(s, "Odd", "?"), " two\nlines\\ ");
    EXPECT_EQ(Read(s, "Missing", "dflt"), "dflt");
}

TEST(Settings, RewritesKeepOtherKeysAndValues) {
    TempDir dir;
    std::string path = dir.Write("settings.ini",
                                 "; hand-made\n[Other]\nPath=/opt/x\n\n"
                                 "[Software\\Zibo Media\\Zibo Skarvel]\nVolume=40\n");
    pf::Settings game(path);
    pf::Settings other(path, "Other");
    EXPECT_TRUE(game.WriteString("Volume", "70"));
    EXPECT_TRUE(game.WriteString("Balance", "50"));
    EXPECT_TRUE(other.WriteString("Extra", "1"));
    EXPECT_EQ(Read(game, "Volume", "?"), "70");
    EXPECT_EQ(Read(game, "Balance", "?"), "50");
    EXPECT_EQ(Read(other, "Path", "?"), "/opt/x");
    EXPECT_EQ(Read(game, "Path", "none"), "none");  // keys do not share values
    EXPECT_EQ(game.ValueNames(), (std::vector<std::string>{"Volume", "Balance"}));
    EXPECT_TRUE(game.DeleteValue("VOLUME"));
    EXPECT_EQ(Read(game, "Volume", "gone"), "gone");
    EXPECT_FALSE(game.WriteString("Bad=Name", "x"));
    EXPECT_FALSE(game.WriteString("", "x"));
}

TEST(Settings, UnwritableStoreFailsWritesAndReadsDefaults) {
    TempDir dir;
    std::string blocker = dir.Write("notadir", "a file where a folder should be");
    pf::Settings underFile(blocker + "/settings.ini");
    EXPECT_FALSE(underFile.WriteString("Volume", "10"));
    EXPECT_EQ(Read(underFile, "Volume", "50"), "50");

    std::filesystem::create_directories(dir / "isdir.ini");
    pf::Settings isDir(dir / "isdir.ini");
    EXPECT_FALSE(isDir.WriteString("Volume", "10"));
    EXPECT_EQ(Read(isDir, "Volume", "50"), "50");

    // A read-only file keeps its content, even for a user who could write it anyway.
    std::string ro = dir.Write("ro.ini", "[Software\\Zibo Media\\Zibo Skarvel]\nVolume=20\n");
    ASSERT_EQ(::chmod(ro.c_str(), 0444), 0);
    pf::Settings readOnly(ro);
    EXPECT_FALSE(readOnly.WriteString("Volume", "10"));
    EXPECT_EQ(Read(readOnly, "Volume", "50"), "20");
}

TEST(Settings, DefaultPathFollowsTheEnvironment) {
    const char* saved = std::getenv("SKARVEL_SETTINGS");
    std::string keep = saved ? saved : "";
    ::unsetenv("SKARVEL_SETTINGS");
    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(pf::Settings::DefaultPath(), "/cfg/skarvel/settings.ini");
    ::setenv("XDG_CONFIG_HOME", "", 1);
    ::setenv("HOME", "/home/u", 1);
    EXPECT_EQ(pf::Settings::DefaultPath(), "/home/u/.config/skarvel/settings.ini");
    ::setenv("SKARVEL_SETTINGS", "/x/s.ini", 1);
    EXPECT_EQ(pf::Settings::DefaultPath(), "/x/s.ini");
    if (saved)
        ::setenv("SKARVEL_SETTINGS", keep.c_str(), 1);
    else
        ::unsetenv("SKARVEL_SETTINGS");
}

}  // namespace
