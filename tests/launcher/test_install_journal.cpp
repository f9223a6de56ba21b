// The journal of an install, read back after a stop: every state an install can be stopped in,
// made by hand, is finished or taken back, and a step that cannot be taken keeps the journal.
#include "launcher/InstallJournal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kFolder = "/";  // a folder, in a state's list of entries

std::string Line(const std::string& aside, const std::string& bytes, const std::string& path) {
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08lx",
                  ::crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
    return "place " + aside + " " + std::to_string(bytes.size()) + " " + crc + "\t" + path + "\n";
}

class InstallJournal : public ::testing::Test {
protected:
    void SetUp() override {
        char templ[] = "/tmp/journal-test-XXXXXX";
        base = ::mkdtemp(templ);
    }
    void TearDown() override { fs::remove_all(base); }

    void Make(const fs::path& root, const std::map<std::string, std::string>& entries) {
        fs::create_directories(root);
        for (const auto& [name, bytes] : entries) {
            if (bytes == kFolder) {
                fs::create_directories(root / name);
            } else {
                fs::create_directories((root / name).parent_path());
                std::ofstream(root / name, std::ios::binary) << bytes;
            }
        }
    }
    std::map<std::string, std::string> Entries(const fs::path& root) {
        std::map<std::string, std::string> out;
        for (auto& e : fs::recursive_directory_iterator(root)) {
            std::string& v = out[e.path().lexically_relative(root).string()];
            if (e.is_directory()) {
                v = kFolder;
            } else {
                std::ifstream in(e.path(), std::ios::binary);
                v.assign(std::istreambuf_iterator<char>(in), {});
            }
        }
        return out;
    }

    fs::path base;
};

// A reinstall replaces "a" ("old" by "new") and adds "sub/b" in a folder it makes; the player's
// tracks lie beside them.
TEST_F(InstallJournal, EveryStateOfAStoppedInstallIsFinishedOrTakenBack) {
    const std::string header = std::string(porvex::kJournalHeader) + "\n";
    const std::string replaceA = "stage\ta\n" + Line("0", "new", "a");
    const std::string addB = "folder\tsub\nstage\tsub/b\n" + Line("-1", "new", "sub/b");
    struct Case {
        const char* what;
        std::string journal;
        std::map<std::string, std::string> before, after;  // after: the journal gone
    } cases[] = {
        {"begun", header, {{"a", "old"}}, {{"a", "old"}}},
        {"a folder made and a file staged",
         header + "folder\tsub\nstage\tsub/b\n",
         {{"a", "old"}, {"sub/.b.part", "ne"}},
         {{"a", "old"}}},
        {"placed, not yet renamed", header + replaceA, {{"a", "old"}, {".a.part", "new"}}, {{"a", "old"}}},
        {"moved aside, not yet in place",
         header + replaceA,
         {{".a.was", "old"}, {".a.part", "new"}},
         {{"a", "old"}}},
        {"in place", header + replaceA, {{"a", "new"}, {".a.was", "old"}}, {{"a", "old"}}},
        {"a file added in place", header + addB, {{"a", "old"}, {"sub/b", "new"}}, {{"a", "old"}}},
        {"a file added, then changed by somebody",
         header + addB,
         {{"sub/b", "somebody's"}},
         {{"sub", kFolder}, {"sub/b", "somebody's"}}},
        {"several in place, the last line cut short",
         header + addB + replaceA + "comm",
         {{"a", "new"}, {".a.was", "old"}, {"sub/b", "new"}},
         {{"a", "old"}}},
        {"committed",
         header + addB + replaceA + "commit\n",
         {{"a", "new"}, {".a.was", "old"}, {"sub/b", "new"}, {"sub/.b.part", "left"}},
         {{"a", "new"}, {"sub", kFolder}, {"sub/b", "new"}}},
        {"committed, then to be undone",
         header + replaceA + "commit\nundo\n",
         {{"a", "new"}, {".a.was", "old"}},
         {{"a", "old"}}},
        // No line of any kind touches the player's tracks, in any case of the folder's name.
        {"lines into the player's tracks",
         header + "folder\tSavedTracks\nfolder\tSavedTracks/Images\nstage\tSavedTracks/notes\n" +
             Line("-1", "mine", "SavedTracks/mine.trk") + Line("0", "mine", "savedtracks/old.trk"),
         {{"SavedTracks/Images", kFolder},
          {"SavedTracks/.notes.part", "the player's notes"},
          {"SavedTracks/mine.trk", "mine"},
          {"savedtracks/old.trk", "mine"},
          {"savedtracks/.old.trk.was", "the player's"}},
         {{"SavedTracks", kFolder},
          {"SavedTracks/Images", kFolder},
          {"SavedTracks/.notes.part", "the player's notes"},
          {"SavedTracks/mine.trk", "mine"},
          {"savedtracks", kFolder},
          {"savedtracks/old.trk", "mine"},
          {"savedtracks/.old.trk.was", "the player's"}}},
        // A name the file system cannot hold: a file staged under it (or a folder) was never made,
        // and is nothing to take back, however long the name.
        {"names too long to have been made",
         header + "stage\t" + std::string(250, 'n') + "\n" + Line("0", "new", std::string(250, 'n')) +
             "folder\t" + std::string(300, 'f') + "\nstage\t" + std::string(100000, 'x') + "\n",
         {{"a", "old"}},
         {{"a", "old"}}},
        {"names too long to have been made, committed",
         header + "stage\t" + std::string(250, 'n') + "\n" + Line("0", "new", std::string(250, 'n')) +
             "commit\n",
         {{"a", "old"}},
         {{"a", "old"}}},
        {"committed, into the player's tracks",
         header + Line("0", "mine", "SavedTracks/mine.trk") + "commit\n",
         {{"SavedTracks/mine.trk", "mine"}, {"SavedTracks/.mine.trk.was", "the player's"}},
         {{"SavedTracks", kFolder},
          {"SavedTracks/mine.trk", "mine"},
          {"SavedTracks/.mine.trk.was", "the player's"}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        const fs::path root = base / std::to_string(n++);
        Make(root, c.before);
        std::ofstream(root / porvex::kJournalName, std::ios::binary) << c.journal;
        const porvex::UniqueFd fd = porvex::OpenFolder(root.string());
        porvex::Journal journal;
        std::string message;
        EXPECT_TRUE(porvex::Recover(fd.Get(), root.string(), journal, message)) << c.what << ": " << message;
        EXPECT_EQ(Entries(root), c.after) << c.what;
    }
}

// A step that cannot be taken stops the recovery there: nothing after it in the take-back is
// done, the journal stays, and the message names the file.
TEST_F(InstallJournal, AStepThatCannotBeTakenKeepsTheJournalAndSaysWhichFile) {
    const std::string header = std::string(porvex::kJournalHeader) + "\n";
    struct Case {
        const char* what;
        std::string journal;
        std::map<std::string, std::string> before;
        const char* says;
    } cases[] = {
        // "a" went aside, then somebody made a folder of its name: it cannot come back. "b",
        // placed before it, is taken back only after it.
        {"a replaced file whose place is taken by a folder",
         header + Line("0", "new", "b") + Line("0", "new", "a"),
         {{".a.was", "old"}, {"a/x", "somebody's"}, {"b", "new"}, {".b.was", "old"}},
         "cannot be taken back: cannot put back a ("},
        {"a replaced file to remove after the commit is a folder",
         header + Line("0", "new", "a") + "commit\n",
         {{"a", "new"}, {".a.was/x", "somebody's"}},
         "cannot be finished: cannot remove .a.was ("},
    };
    int n = 0;
    for (const Case& c : cases) {
        const fs::path root = base / std::to_string(n++);
        Make(root, c.before);
        std::ofstream(root / porvex::kJournalName, std::ios::binary) << c.journal;
        auto before = Entries(root);
        const porvex::UniqueFd fd = porvex::OpenFolder(root.string());
        porvex::Journal journal;
        std::string message;
        EXPECT_FALSE(porvex::Recover(fd.Get(), root.string(), journal, message)) << c.what;
        EXPECT_NE(message.find(c.says), std::string::npos) << c.what << ": " << message;
        EXPECT_NE(message.find("its record " + (root / porvex::kJournalName).string() + " stays"),
                  std::string::npos)
            << message;
        EXPECT_EQ(Entries(root), before) << c.what;
    }
}

// What Stage gives stays valid while more files are staged: each file written through it after
// the others were staged is the one put in place.
TEST_F(InstallJournal, AStagedFileStaysWhereItWasGivenAsMoreAreStaged) {
    const fs::path root = base / "install";
    Make(root, {});
    porvex::InstallTransaction t(porvex::OpenFolder(root.string()), false);
    std::string error;
    ASSERT_TRUE(t.Begin(error)) << error;
    const std::vector<std::string> names = {"a", "b", "c", "d", "e"};
    std::vector<porvex::InstallTransaction::Staged*> given;
    for (const std::string& name : names) {
        given.push_back(t.Stage(name, t.Root(), 0644, error));
        ASSERT_NE(given.back(), nullptr) << error;
    }
    for (std::size_t i = 0; i < names.size(); ++i)
        ASSERT_TRUE(given[i]->file->Write(names[i].data(), names[i].size(), error) &&
                    given[i]->file->Close(error))
            << error;
    ASSERT_TRUE(t.PlaceAll(error) && t.Commit(error) && t.Done(error)) << error;
    EXPECT_EQ(Entries(root), (std::map<std::string, std::string>{
                                 {"a", "a"}, {"b", "b"}, {"c", "c"}, {"d", "d"}, {"e", "e"}}));
}

// A journal that cannot be removed once its steps are taken (here marked append-only) stays, and
// it is said: a run that took it for gone would meet it again with its steps taken twice, or be
// refused by it for no reason it was told.
TEST_F(InstallJournal, AJournalThatCannotBeRemovedStaysAndItIsSaid) {
    const auto appendOnly = [](const fs::path& path, bool on) {
        const porvex::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        int flags = 0;
        if (::ioctl(fd.Get(), FS_IOC_GETFLAGS, &flags) != 0) return false;
        flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
        return ::ioctl(fd.Get(), FS_IOC_SETFLAGS, &flags) == 0;
    };
    // An install's own run, begun, with "new" staged for the file a.
    const auto stageNew = [](porvex::InstallTransaction& t, std::string& error) {
        porvex::InstallTransaction::Staged* a = nullptr;
        return t.Begin(error) && (a = t.Stage("a", t.Root(), 0644, error)) && a->file->Write("new", 3, error);
    };
    // Each case marks the journal where it must stay, and gives whether its run said so.
    struct Case {
        const char* what;
        std::function<std::string(const fs::path& root, bool& marked)> run;  // what was said
        const char* says;
    } cases[] = {
        {"a stopped install's, finished",
         [&](const fs::path& root, bool& marked) {
             std::ofstream(root / porvex::kJournalName) << porvex::kJournalHeader << "\n"
                                                        << Line("-1", "new", "a") << "commit\n";
             marked = appendOnly(root / porvex::kJournalName, true);
             const porvex::UniqueFd fd = porvex::OpenFolder(root.string());
             porvex::Journal journal;
             std::string message;
             return porvex::Recover(fd.Get(), root.string(), journal, message) ? "" : message;
         },
         "is finished, but its record "},
        {"an install's own, done",
         [&](const fs::path& root, bool& marked) {
             porvex::InstallTransaction t(porvex::OpenFolder(root.string()), false);
             std::string error;
             if (!stageNew(t, error) || !t.PlaceAll(error) || !t.Commit(error)) return "no install: " + error;
             marked = appendOnly(root / porvex::kJournalName, true);
             return t.Done(error) ? "" : error;
         },
         ".Uninst.isu.journal cannot be removed (Operation not permitted)"},
        {"an install's own, taken back",
         [&](const fs::path& root, bool& marked) {
             porvex::InstallTransaction t(porvex::OpenFolder(root.string()), false);
             std::string error;
             if (!stageNew(t, error)) return "no install: " + error;
             marked = appendOnly(root / porvex::kJournalName, true);
             return t.RollBack(error) ? "" : error;
         },
         ".Uninst.isu.journal cannot be removed (Operation not permitted)"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const fs::path root = base / std::to_string(n++);
        Make(root, {{"a", "old"}});
        bool marked = false;
        const std::string said = c.run(root, marked);
        if (!marked) GTEST_SKIP() << "no file can be marked append-only here";
        EXPECT_NE(said.find(c.says), std::string::npos) << c.what << ": \"" << said << "\"";
        EXPECT_TRUE(fs::exists(root / porvex::kJournalName)) << c.what;
        appendOnly(root / porvex::kJournalName, false);
    }
}

// What stands at the lock's name and is no regular file is refused without being opened: the open
// of a device may act on it, and a FIFO's wakes whoever waits to read it.
TEST_F(InstallJournal, TheLockRefusesWhatIsNoFileWithoutOpeningIt) {
    struct Case {
        const char* what;
        std::function<bool(const fs::path&)> plant;  // false: cannot be made here
    } cases[] = {
        {"a FIFO", [](const fs::path& at) { return ::mkfifo(at.c_str(), 0600) == 0; }},
        {"a character device (as /dev/null)",
         [](const fs::path& at) { return ::mknod(at.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0; }},
    };
    int n = 0;
    for (const Case& c : cases) {
        const fs::path root = base / std::to_string(n++);
        Make(root, {});
        const fs::path at = root / porvex::kLockName;
        if (!c.plant(at)) {
            std::printf("[ SKIPPED  ] %s: cannot be made here\n", c.what);
            continue;
        }
        const porvex::UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        ASSERT_GE(::inotify_add_watch(watch.Get(), at.c_str(), IN_OPEN | IN_DONT_FOLLOW), 0) << c.what;
        const porvex::UniqueFd folder = porvex::OpenFolder(root.string());
        porvex::FolderLock lock;
        std::string error;
        EXPECT_EQ(lock.Take(folder.Get(), porvex::kLockName, error), porvex::FolderLock::State::Failed)
            << c.what;
        EXPECT_EQ(error, std::string(porvex::kLockName) + ": is a link or no file") << c.what;
        char events[4096];
        EXPECT_LT(::read(watch.Get(), events, sizeof events), 0) << c.what << " was opened";
        EXPECT_EQ(errno, EAGAIN) << c.what;
    }
}

}  // namespace
