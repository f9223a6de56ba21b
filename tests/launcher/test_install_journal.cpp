// The journal of an install, read back after a stop: every state an install can be stopped in,
// made by hand, is finished or taken back, and a step that cannot be taken keeps the journal.
#include "launcher/InstallJournal.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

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

}  // namespace
