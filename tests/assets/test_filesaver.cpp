// The file store: numbered locations, whole-file save and load, copies, listings and the
// check that a location can be read.
#include <gtest/gtest.h>

#include "../platform/TempDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/FileSaver.h"
#include "platform/fs.h"

namespace fs = std::filesystem;

namespace {

class FileSaverTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_tmp.Path().empty());
        m_root = m_tmp.Path() + "/";
        // As the game sets them: the folder it runs in, a backslash, the location's own names.
        m_game = m_tmp.Path() + "\\";
        m_store.SetDirectory(m_game.c_str(), 0);
        m_store.SetDirectory((m_game + "SavedTracks").c_str(), 1);
        m_store.SetDirectory("a:\\", 2);
        m_store.SetDirectory((m_game + "SavedTracks\\Images").c_str(), 3);
    }
    TempDir m_tmp;
    std::string m_root;  // for looking at the files
    std::string m_game;  // for the store
    CFileSaver m_store;
};

TEST_F(FileSaverTest, PathsOfLocations) {
    CFileSaver store;
    store.SetDirectory("SavedTracks", 1);
    EXPECT_EQ(store.GetDirectory(1), "SavedTracks\\");
    EXPECT_EQ(store.BuildPath("a.trk", 1), "SavedTracks\\a.trk");
    store.SetDirectory("GameTracks\\", 5);
    EXPECT_EQ(store.BuildPath("b.trk", 5), "GameTracks\\b.trk");
    EXPECT_EQ(store.BuildPath("c", 9), "c");
}

TEST_F(FileSaverTest, SaveCreatesDirectoriesAndLoadsBack) {
    const std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5};
    ASSERT_TRUE(m_store.SaveFile("t.tga", 3, bytes.data(), 5));
    EXPECT_TRUE(fs::is_regular_file(m_root + "SavedTracks/Images/t.tga"));
    std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    ASSERT_TRUE(m_store.LoadFile(3, "T.TGA", data, size));
    ASSERT_EQ(size, 5u);
    EXPECT_EQ(std::vector<std::uint8_t>(data, data + size), bytes);
    delete[] data;
    // Saving again replaces the file whole and leaves nothing else beside it.
    const std::vector<std::uint8_t> other = {9, 9};
    ASSERT_TRUE(m_store.SaveFile("t.tga", 3, other.data(), 2));
    std::vector<std::uint8_t> back;
    ASSERT_TRUE(m_store.LoadFile(3, "t.tga", back));
    EXPECT_EQ(back, other);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_root + "SavedTracks/Images"), fs::directory_iterator()),
              1);
}

TEST_F(FileSaverTest, MissingFiles) {
    std::uint8_t* data = reinterpret_cast<std::uint8_t*>(this);
    std::uint32_t size = 77;
    EXPECT_FALSE(m_store.LoadFile(1, "none.trk", data, size));
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_FALSE(m_store.DeleteFile(1, "none.trk"));
    EXPECT_FALSE(m_store.CopyFile(1, "none.trk", 0, "copy.trk"));
    EXPECT_FALSE(fs::exists(m_root + "copy.trk"));
}

TEST_F(FileSaverTest, CopyOfReadOnlyFileIsWritable) {
    ASSERT_TRUE(m_store.SaveFile("a.trk", 1, "track", 5));
    pf::SetReadOnly(m_root + "SavedTracks/a.trk", true);
    ASSERT_TRUE(m_store.CopyFile(1, "a.trk", 0, "b.trk"));
    EXPECT_FALSE(pf::IsReadOnly(m_root + "b.trk"));
    // A read-only target is replaced as well.
    pf::SetReadOnly(m_root + "b.trk", true);
    ASSERT_TRUE(m_store.SaveFile("c.trk", 1, "other", 5));
    ASSERT_TRUE(m_store.CopyFile(1, "c.trk", 0, "b.trk"));
    std::vector<std::uint8_t> back;
    ASSERT_TRUE(m_store.LoadFile(0, "b.trk", back));
    EXPECT_EQ(std::string(back.begin(), back.end()), "other");
    EXPECT_TRUE(m_store.DeleteFile(0, "b.trk"));
}

// A save under the working copy's own name copies a file onto itself: it must stay whole.
TEST_F(FileSaverTest, CopyOntoItselfKeepsTheFile) {
    ASSERT_TRUE(m_store.SaveFile("AutoSaved.trk", 1, "working", 7));
    EXPECT_TRUE(m_store.CopyFile(1, "AutoSaved.trk", 1, "AutoSaved.trk"));
    std::vector<std::uint8_t> back;
    ASSERT_TRUE(m_store.LoadFile(1, "AutoSaved.trk", back));
    EXPECT_EQ(std::string(back.begin(), back.end()), "working");
}

// The working copy is a file of the store: a pipe at its name (nobody reading it) is replaced
// by the track, by a save and by a copy, never written into nor left standing in its way.
TEST_F(FileSaverTest, AFileOfTheStoreReplacesAPipeAtItsName) {
    ASSERT_TRUE(m_store.SaveFile("mine.trk", 1, "mine", 4));
    const std::string pipe = m_root + "SavedTracks/AutoSaved.trk";
    for (const bool copy : {false, true}) {
        fs::remove(pipe);
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        EXPECT_TRUE(copy ? m_store.CopyFile(1, "mine.trk", 1, "AutoSaved.trk")
                         : m_store.SaveFile("AutoSaved.trk", 1, "mine", 4))
            << copy;
        std::vector<std::uint8_t> back;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(pipe))) << copy;
        EXPECT_TRUE(m_store.LoadFile(1, "AutoSaved.trk", back)) << copy;
        EXPECT_EQ(std::string(back.begin(), back.end()), "mine") << copy;
    }
}

// A stick prepared with links at "CityRing1.trk.tmp.<pid>" for every process id, all to one file
// of the player's outside it: saving the editor's track to the stick overwrote that file with the
// track and left the stick's track a link to it. Here the links stand at the names this process
// takes, for a track saved and copied to the stick, to the saved tracks and to their pictures:
// each file is written whole under another name, and the player's file keeps its bytes.
TEST_F(FileSaverTest, LinksAtTheTemporaryNamesOfASaveAreNeverWrittenThrough) {
    const std::string players = m_root + "elsewhere/player.txt";
    fs::create_directories(m_root + "elsewhere");
    std::ofstream(players) << "the player's";
    m_store.SetMediaLocation(2, {m_root + "media"});
    fs::create_directories(m_root + "media/STICK");
    ASSERT_TRUE(m_store.LocationExists(2, nullptr)) << "the stick is not seen";
    fs::create_directories(m_root + "SavedTracks/Images");
    const std::vector<std::uint8_t> track(65576, 5);
    ASSERT_TRUE(m_store.SaveFile("AutoSaved.trk", 1, track.data(), std::uint32_t(track.size())));
    const struct {
        const char* name;
        int location;
        const char* file;
        const char* folder;  // where the file lies, under the test's folder
        bool copy;           // copied from the working copy, else saved
    } cases[] = {
        {"a track saved to the stick", 2, "CityRing1.trk", "media/STICK", false},
        {"a track copied to the stick", 2, "CityRing2.trk", "media/STICK", true},
        {"a track copied to the saved tracks", 1, "CityRing1.trk", "SavedTracks", true},
        {"its picture", 3, "CityRing1.tga", "SavedTracks/Images", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = m_root + c.folder + "/" + c.file;
        const std::string link = file + ".tmp." + std::to_string(::getpid());
        ASSERT_EQ(::symlink(players.c_str(), link.c_str()), 0);
        EXPECT_TRUE(c.copy ? m_store.CopyFile(1, "AutoSaved.trk", c.location, c.file, true)
                           : m_store.SaveFile(c.file, c.location, track.data(), std::uint32_t(track.size())));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
        EXPECT_EQ(fs::file_size(file), track.size());
        EXPECT_TRUE(fs::is_symlink(link));
        std::vector<std::uint8_t> back;
        ASSERT_TRUE(pf::ReadWholeFile(players, back));
        EXPECT_EQ(std::string(back.begin(), back.end()), "the player's");
    }
}

TEST_F(FileSaverTest, ScanDirectory) {
    std::vector<std::string> list;
    EXPECT_FALSE(m_store.ScanDirectory(list, 1, nullptr));  // the folder does not exist yet
    EXPECT_TRUE(list.empty());
    ASSERT_TRUE(m_store.SaveFile("b.trk", 1, "b", 1));
    ASSERT_TRUE(m_store.SaveFile("a.trk", 1, "a", 1));
    ASSERT_TRUE(m_store.SaveFile("notes.txt", 1, "n", 1));
    EXPECT_FALSE(m_store.ScanDirectory(list, 1, "*.bmp"));
    EXPECT_TRUE(list.empty());
    ASSERT_TRUE(m_store.ScanDirectory(list, 1, nullptr));
    EXPECT_EQ(list, (std::vector<std::string>{".", "..", "a.trk", "b.trk", "notes.txt"}));
    list = {"kept"};
    ASSERT_TRUE(m_store.ScanDirectory(list, 1, "*.trk"));
    EXPECT_EQ(list, (std::vector<std::string>{"kept", "a.trk", "b.trk"}));
}

// A link among the saved tracks that leads out of their folder (to a game track, or to a file
// outside not made yet) is a name that is a path: not listed, and never saved or copied through.
// A link that stays in the folder is a file of it.
TEST_F(FileSaverTest, ALinkOutOfItsFolderIsNeitherListedNorWrittenThrough) {
    m_store.SetDirectory((m_game + "GameTracks").c_str(), 5);
    const std::vector<std::uint8_t> ring = {1, 2, 3};
    ASSERT_TRUE(m_store.SaveFile("ring.trk", 5, ring.data(), 3));
    ASSERT_TRUE(m_store.SaveFile("mine.trk", 1, ring.data(), 3));
    fs::create_symlink("../GameTracks/ring.trk", m_root + "SavedTracks/evil.trk");
    fs::create_symlink(m_root + "outside/created.trk", m_root + "SavedTracks/dang.trk");
    fs::create_symlink("mine.trk", m_root + "SavedTracks/alias.trk");
    fs::create_symlink("../GameTracks", m_root + "SavedTracks/up");
    std::vector<std::string> names;
    ASSERT_TRUE(m_store.ScanDirectory(names, 1, "*.trk"));
    EXPECT_EQ(names, (std::vector<std::string>{"alias.trk", "mine.trk"}));

    const std::vector<std::uint8_t> other = {9};
    for (const char* name : {"evil.trk", "dang.trk", "up\\made\\x.trk"}) {
        EXPECT_FALSE(m_store.SaveFile(name, 1, other.data(), 1, true)) << name;
        EXPECT_FALSE(m_store.CopyFile(1, "mine.trk", 1, name, true)) << name;
    }
    EXPECT_TRUE(fs::is_symlink(m_root + "SavedTracks/evil.trk"));
    EXPECT_TRUE(fs::is_symlink(m_root + "SavedTracks/dang.trk"));
    // The name was refused before any of its folders was made (through the link, out of the folder).
    EXPECT_FALSE(fs::exists(m_root + "GameTracks/made"));
    std::vector<std::uint8_t> back;
    ASSERT_TRUE(m_store.LoadFile(5, "ring.trk", back));
    EXPECT_EQ(back, ring);
    EXPECT_FALSE(fs::exists(m_root + "outside"));
    EXPECT_TRUE(m_store.SaveFile("alias.trk", 1, other.data(), 1, true));
    ASSERT_TRUE(m_store.LoadFile(1, "mine.trk", back));
    EXPECT_EQ(back, other);
}

// Two spellings of one name, each a link that leads nowhere yet: "CityRing1.trk" out of the
// folder, "CITYRING1.TRK" to a file inside. A save under exactly the first name judged the name
// looked up ignoring case (the second, which stays inside), then wrote the first through its
// link: the file outside was made. The name judged is the name written.
TEST_F(FileSaverTest, ANameIsJudgedExactlyAsItIsWritten) {
    const std::vector<std::uint8_t> track = {7, 7, 7};
    ASSERT_TRUE(m_store.SaveFile("AutoSaved.trk", 1, track.data(), 3));
    fs::create_directories(m_root + "outside");
    fs::create_directories(m_root + "SavedTracks/Images");
    for (const char* folder : {"SavedTracks/", "SavedTracks/Images/"}) {
        fs::create_symlink(m_root + "outside/made", m_root + folder + "CityRing1.trk");
        fs::create_symlink("inside.trk", m_root + folder + "CITYRING1.TRK");
    }
    // The track and its picture, each saved or copied.
    for (int location : {1, 3}) {
        for (bool copy : {false, true}) {
            SCOPED_TRACE(std::string(copy ? "copied" : "saved") + " in location " + std::to_string(location));
            const bool written = copy ? m_store.CopyFile(1, "AutoSaved.trk", location, "CityRing1.trk", true)
                                      : m_store.SaveFile("CityRing1.trk", location, track.data(), 3, true);
            EXPECT_FALSE(written);
            EXPECT_FALSE(fs::exists(m_root + "outside/made")) << "written through the link out";
        }
    }
    // The other spelling leads to a file of the folder, which is written.
    EXPECT_TRUE(m_store.SaveFile("CITYRING1.TRK", 1, track.data(), 3, true));
    EXPECT_TRUE(m_store.CopyFile(1, "AutoSaved.trk", 3, "CITYRING1.TRK", true));
    EXPECT_TRUE(fs::is_regular_file(m_root + "SavedTracks/inside.trk"));
    EXPECT_TRUE(fs::is_regular_file(m_root + "SavedTracks/Images/inside.trk"));
    EXPECT_TRUE(fs::is_empty(m_root + "outside"));
}

TEST_F(FileSaverTest, LocationExists) {
    int error = -1;
    EXPECT_FALSE(m_store.LocationExists(2, &error));
    EXPECT_EQ(error, CFileSaver::kErrorNotReady);
    EXPECT_TRUE(m_store.LocationExists(0, &error));
    EXPECT_EQ(error, 0);
    EXPECT_FALSE(m_store.LocationExists(1, nullptr));
}

// The removable medium's location follows what is mounted under its roots: nothing (not ready,
// and no file of it is read or written anywhere), a stick plugged in (its folder, the first by
// name), the stick pulled out again, and pulled out between its choice and the save (the save
// fails: no folder is made in the stick's place, which would then count as a medium). A medium
// whose name climbs out of the roots is not offered.
TEST_F(FileSaverTest, TheMediaLocationIsTheMountedStickOrNothing) {
    const std::string roots[2] = {m_root + "run-media", m_root + "media"};
    m_store.SetMediaLocation(2, {roots[0], roots[1]});
    fs::create_directories(m_root + "escaped");
    const char bytes[3] = {1, 2, 3};
    struct Case {
        const char* name;
        const char* mounted;  // a medium's folder under the second root, or none
        bool ready;
        bool pulledBeforeSave;
    };
    for (const Case& c :
         {Case{"nothing mounted", nullptr, false, false}, Case{"a stick plugged in", "STICK", true, false},
          Case{"the stick pulled out", nullptr, false, false},
          Case{"pulled out after it was chosen", "STICK", true, true},
          Case{"a name that climbs", "..\\escaped", false, false}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(roots[1]);
        if (c.mounted) fs::create_directories(roots[1] + "/" + c.mounted);
        int error = -1;
        EXPECT_EQ(m_store.LocationExists(2, &error), c.ready);
        EXPECT_EQ(error, c.ready ? 0 : CFileSaver::kErrorNotReady);
        if (c.pulledBeforeSave) fs::remove_all(roots[1] + "/" + c.mounted);
        const bool saved = c.ready && !c.pulledBeforeSave;
        EXPECT_EQ(m_store.SaveFile("t.trk", 2, bytes, 3), saved);
        std::vector<std::string> names;
        EXPECT_EQ(m_store.ScanDirectory(names, 2, "*.trk"), saved);
        EXPECT_FALSE(fs::exists(m_root + "t.trk")) << "written beside the game instead";
        EXPECT_FALSE(fs::exists("t.trk"));
        EXPECT_FALSE(fs::exists(m_root + "escaped/t.trk")) << "written outside the media";
        EXPECT_EQ(fs::exists(roots[1] + "/STICK"), saved) << "the stick's folder made anew";
        if (saved) {
            EXPECT_TRUE(fs::exists(roots[1] + "/STICK/t.trk"));
        }
    }
    EXPECT_EQ(pf::FirstRemovableMedium({}), "");
}

}  // namespace

namespace {

TEST_F(FileSaverTest, ARecordIsReadFromTheStartOfAHugeSparseFile) {
    // A track record at the start of a file that claims a terabyte: reading it whole would ask
    // for a terabyte of memory.
    std::vector<uint8_t> record(65576, 7);
    ASSERT_TRUE(m_store.SaveFile("huge.trk", 1, record.data(), uint32_t(record.size())));
    fs::resize_file(m_root + "SavedTracks/huge.trk", uint64_t(1) << 40);
    std::vector<uint8_t> back;
    ASSERT_TRUE(m_store.LoadFile(1, "huge.trk", back, record.size()));
    EXPECT_EQ(back, record);
    // A short file is read whole.
    ASSERT_TRUE(m_store.SaveFile("short.trk", 1, record.data(), 100));
    ASSERT_TRUE(m_store.LoadFile(1, "short.trk", back, record.size()));
    EXPECT_EQ(back.size(), 100u);
}

}  // namespace
