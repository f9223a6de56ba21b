// The disc folder the build makes (cmake/MakeDisc.cmake) takes the content set by the list its
// maker wrote. The content folder is also where the game is played, and an install copies every
// file of the disc's list: a saved track, the user list or a screenshot lying there must never
// reach a disc.
#include "LauncherFakes.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace launchertest;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct MakeDisc : LauncherFolder {
    void SetUp() override {
        LauncherFolder::SetUp();
        content = root / "content";
        fs::create_directories(content / "lib");
        fs::create_directories(content / "GameTracks");
        fs::create_directories(root / "discfiles");
        std::ofstream(root / "discfiles" / "ReadmeUS.txt") << "read me\n";
        std::ofstream(root / "_kvr") << "the game\n";
        for (const char* made : {"resource.cfg", "ZANK.rtb", "lib/main0001.RFH", "GameTracks/city ring.trk",
                                 "GameTracks/café.trk"})
            std::ofstream(content / made) << made;
    }
    // Runs the script as the build does; its exit status.
    int Run() {
        const std::string command = std::string("'") + SKARVEL_CMAKE_COMMAND + "' -DDISC='" + (root / "out").string() +
                                    "' -DCONTENT='" + content.string() + "' -DDISC_FILES='" +
                                    (root / "discfiles").string() + "' -DPROGRAMS='" + (root / "_kvr").string() +
                                    "' -DKVR=/bin/true -DRUNTIME_LIBS= -P '" + SKARVEL_SOURCE_DIR +
                                    "/cmake/MakeDisc.cmake' >'" + (root / "log").string() + "' 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void List(const std::string& text) { std::ofstream(content / "content.lst") << text; }
    std::set<std::string> DiscList() {
        std::set<std::string> lines;
        std::ifstream in(root / "out" / "Disc.lst");
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line[0] != '#') lines.insert(line);
        return lines;
    }
    std::string Log() { return ReadFile(root / "log"); }
    fs::path content;
};

TEST_F(MakeDisc, TakesTheListedContentAndNothingElseThatLiesInItsFolder) {
    // A name beyond ASCII is one name (read byte by byte, "é" was split and the disc build stopped).
    List("GameTracks/city ring.trk\nGameTracks/café.trk\nZANK.rtb\nlib/main0001.RFH\nresource.cfg\n");
    // What a player's game leaves in the folder it is played in.
    fs::create_directories(content / "SavedTracks" / "Images");
    for (const char* left : {"SavedTracks/AutoSaved.trk", "SavedTracks/Images/AutoSaved.bmp", "ZANK.usr",
                             "quorlo.log", "screenshot-1.png", "GameTracks/mine.trk", "lib/extra.RFD"})
        std::ofstream(content / left) << "the player's";
    ASSERT_EQ(Run(), 0) << Log();
    EXPECT_EQ(DiscList(), (std::set<std::string>{"GameTracks/city ring.trk", "GameTracks/café.trk", "ReadmeUS.txt",
                                                 "ZANK.rtb", "_kvr", "lib/main0001.RFH", "resource.cfg"}));
    for (const char* left : {"SavedTracks", "ZANK.usr", "quorlo.log", "screenshot-1.png", "GameTracks/mine.trk",
                             "lib/extra.RFD", "content.lst"})
        EXPECT_FALSE(fs::exists(root / "out" / left)) << left << " reached the disc";
    EXPECT_EQ(ReadFile(root / "out" / "GameTracks" / "city ring.trk"), "GameTracks/city ring.trk");
}

TEST_F(MakeDisc, RefusesAListThatIsMissingOrNamesNoFileOfTheSet) {
    fs::create_symlink("/etc/hostname", content / "linked");
    const struct {
        const char* what;
        const char* list;  // nullptr: no list at all
    } cases[] = {
        {"no list", nullptr},
        {"a file the set lacks", "resource.cfg\nGameTracks/gone.trk\n"},
        {"a path that climbs out", "resource.cfg\n../_kvr\n"},
        {"an absolute path", "/etc/hostname\n"},
        {"a folder", "lib\n"},
        {"a link", "linked\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(content / "content.lst");
        if (c.list) List(c.list);
        EXPECT_NE(Run(), 0) << Log();
        EXPECT_FALSE(fs::exists(root / "out" / "Disc.lst"));
    }
}

}  // namespace
