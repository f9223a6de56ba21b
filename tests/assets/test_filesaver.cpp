// The file store: numbered locations, whole-file save and load, copies, listings and the
// check that a location can be read.
#include <gtest/gtest.h>

#include "../platform/TempDir.h"
#include "../support/TracedSteps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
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

namespace {

// A FIFO that another user put outside the game, read all the while: what a writer puts into it
// is counted, and never holds the writer up.
class ReadFifo {
public:
    explicit ReadFifo(const std::string& path) : m_path(path) {
        if (::mkfifo(path.c_str(), 0666) == 0) m_fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        m_thread = std::thread([this] {
            char buffer[4096];
            while (!m_stop) {
                const ssize_t got = m_fd < 0 ? -1 : ::read(m_fd, buffer, sizeof buffer);
                if (got > 0)
                    m_bytes += std::size_t(got);
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~ReadFifo() {
        m_stop = true;
        m_thread.join();
        if (m_fd >= 0) ::close(m_fd);
    }
    ReadFifo(const ReadFifo&) = delete;
    ReadFifo& operator=(const ReadFifo&) = delete;
    bool Open() const { return m_fd >= 0; }
    // Every byte written so far, once the reader has caught up.
    std::size_t Bytes() {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return m_bytes;
    }

private:
    std::string m_path;
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<std::size_t> m_bytes{0};
    std::thread m_thread;
};

// The names below folder, each with what it is ("/" a folder, "@" a link), sorted.
std::string Tree(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::file_status st = it->symlink_status();
        names.push_back(fs::relative(it->path(), folder).string() + (fs::is_symlink(st)     ? "@"
                                                                     : fs::is_directory(st) ? "/"
                                                                                            : ""));
    }
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& n : names) out += n + " ";
    return out;
}

// Another user who may write the folders of the saved tracks changes them while a save runs: the
// save is stopped as it enters each system call that names the file or its folder, in turn, the
// change made there, and the save let go on. Planted between the save's looks at the name (a link
// at the track's name to a FIFO outside, its reader waiting), a save wrote all of a track into the
// FIFO and said it succeeded; a link in place of the saved tracks' folder made the track and its
// temporaries outside. Whatever the moment, each save, copy or own file written here ends
// refused or done, and writes nothing outside.
TEST_F(FileSaverTest, AChangeToTheNameOrItsFolderWhileASaveRunsTakesNothingOutside) {
    const std::vector<std::uint8_t> track(65576, 5);
    const auto size = std::uint32_t(track.size());
    struct Write {
        const char* what;
        const char* folder;  // the file's folder, below the test's
        const char* file;
        std::function<bool(CFileSaver&)> write;
    };
    const Write writes[] = {
        {"a track saved", "SavedTracks", "CityRing1.trk",
         [&](CFileSaver& s) { return s.SaveFile("CityRing1.trk", 1, track.data(), size, true); }},
        {"the working copy saved", "SavedTracks", "AutoSaved.trk",
         [&](CFileSaver& s) { return s.SaveFile("AutoSaved.trk", 1, track.data(), size); }},
        {"its picture saved", "SavedTracks/Images", "CityRing1.tga",
         [&](CFileSaver& s) { return s.SaveFile("CityRing1.tga", 3, track.data(), size, true); }},
        {"a track copied from the working copy", "SavedTracks", "CityRing1.trk",
         [&](CFileSaver& s) { return s.CopyFile(1, "Working.trk", 1, "CityRing1.trk", true); }},
        // A file of the game's own: its folder is the game's, chosen at start, and followed as it
        // is then; only its name is changed.
        {"the user list", "SavedTracks", "ZANK.usr",
         [&](CFileSaver&) {
             return pf::WriteOwnFileAtomic(m_root + "SavedTracks/ZANK.usr", track.data(), track.size());
         }},
    };
    enum class Change { NameToFifo, FolderOut };
    for (const Write& w : writes) {
        for (const Change change : {Change::NameToFifo, Change::FolderOut}) {
            if (change == Change::FolderOut && std::string(w.file) == "ZANK.usr") continue;
            const std::string folderName = fs::path(w.folder).filename();
            bool usable = true;
            for (int stop = 1;; ++stop) {
                SCOPED_TRACE(std::string(w.what) +
                             (change == Change::NameToFifo ? ", the name" : ", the folder") +
                             " changed at the save's call " + std::to_string(stop) + " that names either");
                fs::remove_all(m_root + "SavedTracks");
                fs::remove_all(m_root + "moved");
                TempDir outside;  // beside the game's folder, not in it
                fs::create_directories(m_root + "SavedTracks/Images");
                std::ofstream(m_root + "SavedTracks/Working.trk", std::ios::binary)
                    .write(reinterpret_cast<const char*>(track.data()), std::streamsize(track.size()));
                std::ofstream(m_root + w.folder + "/" + w.file) << "the old one";
                ReadFifo fifo(outside / "fifo");
                ASSERT_TRUE(fifo.Open());
                const std::string before = Tree(outside.Path());
                int named = 0;
                bool changed = false;
                const traced::Traced run = traced::Trace(
                    [&] { return w.write(m_store) ? 0 : 1; },
                    [&](pid_t child, const __ptrace_syscall_info& call) {
                        if (changed ||
                            !(traced::Names(child, call, w.file) || traced::Names(child, call, folderName)))
                            return true;
                        if (++named != stop) return true;
                        changed = true;
                        const std::string at = m_root + w.folder;
                        if (change == Change::NameToFifo) {
                            fs::remove(at + "/" + w.file);
                            fs::create_symlink(outside / "fifo", at + "/" + w.file);
                        } else {
                            fs::rename(at, m_root + "moved");
                            fs::create_directory_symlink(outside.Path(), at);
                        }
                        return true;
                    });
                usable = run.traced && run.read;
                if (!usable || !changed) break;
                EXPECT_TRUE(run.status == 0 || run.status == 1) << "the save ended with " << run.status;
                EXPECT_EQ(fifo.Bytes(), 0u) << "written into the FIFO outside";
                EXPECT_EQ(Tree(outside.Path()), before) << "made outside";
            }
            if (!usable) GTEST_SKIP() << "this system lets no process trace another";
        }
    }
}

// A link put at a working copy (the track or its picture) before a save, to a file outside only its
// owner may read: the save copied that file into the saved tracks, a new file any user may read.
// A working copy is read as the game's own file, and the save fails.
TEST_F(FileSaverTest, ALinkAtAWorkingCopyIsNeverCopied) {
    fs::create_directories(m_root + "SavedTracks/Images");
    TempDir outside;
    const std::string secret = outside / "secret";
    std::ofstream(secret) << "only its owner reads this";
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    const struct {
        const char* workingCopy;  // below the saved tracks
        int location;
        const char* saved;
    } cases[] = {{"AutoSaved.trk", 1, "CityRing1.trk"}, {"Images/AutoSaved.tga", 3, "CityRing1.tga"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.workingCopy);
        fs::create_symlink(secret, m_root + "SavedTracks/" + c.workingCopy);
        const std::string workingCopy = fs::path(c.workingCopy).filename();
        EXPECT_FALSE(m_store.CopyFile(c.location, workingCopy.c_str(), c.location, c.saved, true));
        const std::string copy = m_root + "SavedTracks/" + (c.location == 3 ? "Images/" : "") + c.saved;
        EXPECT_FALSE(fs::exists(fs::symlink_status(copy))) << "the file outside was copied";
    }
}

}  // namespace
