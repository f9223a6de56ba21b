// Where the game writes: beside its content when it may, else in the player's own folder.
#include "platform/writefolder.h"

#include "TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {

// Restores XDG_DATA_HOME and the chosen folder.
struct DataHome {
    explicit DataHome(const std::string& value) {
        // The value is copied into a string before setenv, which may invalidate the pointer getenv
        // returned.
        if (const char* old = std::getenv("XDG_DATA_HOME")) saved = old, had = true;
        ::setenv("XDG_DATA_HOME", value.c_str(), 1);
    }
    ~DataHome() {
        // A variable that was unset before is unset again, not left as an empty string; had tells
        // the two cases apart.
        had ? ::setenv("XDG_DATA_HOME", saved.c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
        pf::SetWriteFolder("");
    }
    std::string saved;
    bool had = false;
};

TEST(WriteFolder, ContentFolderWhenWritableElseThePlayersOwn) {
    TempDir dir;
    DataHome home(dir / "data");
    const std::string content = dir.Write("content/resource.cfg", "x");
    const std::string folder = dir / "content";
    pf::WriteFolderChoice choice = pf::ChooseWriteFolder(folder);
    EXPECT_EQ(choice.folder, folder);
    EXPECT_FALSE(choice.own);
    EXPECT_EQ(pf::PlayerDataFolder(), dir / "data/skarvel");

    // Root writes every folder: the mode bits decide only for other users.
    if (::geteuid() != 0) {
        ::chmod(folder.c_str(), 0555);
        // The folder is read-only (0555) just for this call; the mode goes back before the checks,
        // so a failing check can't leave it locked.
        choice = pf::ChooseWriteFolder(folder);
        ::chmod(folder.c_str(), 0755);
        EXPECT_EQ(choice.folder, dir / "data/skarvel");
        EXPECT_TRUE(choice.own);
        // The test never makes data/skarvel itself, so the calls under test must have created it.
        EXPECT_TRUE(std::filesystem::is_directory(choice.folder));
    }
    // Run as root, choice is still the content folder from the first call, so the next check
    // builds its path from choice.folder.
    pf::SetWriteFolder(choice.folder);
    EXPECT_EQ(pf::InWriteFolder("quorlo.log"), choice.folder + "/quorlo.log");
    // With no folder set, the name comes back unchanged, without a leading slash.
    pf::SetWriteFolder("");
    EXPECT_EQ(pf::InWriteFolder("quorlo.log"), "quorlo.log");
}

TEST(WriteFolder, NeitherWritableIsAnErrorNamingBoth) {
    if (::geteuid() == 0) GTEST_SKIP() << "root can write every folder";
    TempDir dir;
    dir.Write("content/resource.cfg", "x");
    dir.Write("blocked/file", "x");
    ::chmod((dir / "content").c_str(), 0555);
    ::chmod((dir / "blocked").c_str(), 0555);
    // data doesn't exist yet, and blocked at 0555 refuses new entries, so the player's folder
    // can't be created.
    DataHome home(dir / "blocked/data");
    const pf::WriteFolderChoice choice = pf::ChooseWriteFolder(dir / "content");
    ::chmod((dir / "content").c_str(), 0755);
    ::chmod((dir / "blocked").c_str(), 0755);
    // Failure shows as an empty folder, with both paths tried in the error text.
    EXPECT_EQ(choice.folder, "");
    EXPECT_NE(choice.error.find(dir / "content"), std::string::npos) << choice.error;
    EXPECT_NE(choice.error.find(dir / "blocked/data/skarvel"), std::string::npos) << choice.error;
}

}  // namespace
