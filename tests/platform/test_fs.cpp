#include "platform/fs.h"

#include "../support/PlantedNodes.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <thread>

namespace {

using planted::Node;
using planted::Plant;
using planted::TypeAt;
using planted::WithoutWaiting;

struct ResolveCase {
    const char* dataPath;
    const char* expected;  // relative to the temporary folder
};

class FsTree : public ::testing::Test {
protected:
    void SetUp() override {
        dir.Write("worlds/jungle/a.tga", "TGA");
        dir.Write("worlds/jungle/readme", "no dot");
        dir.Write("worlds/Desert/b.TGA", "desert");
        dir.Write("Dup/x", "upper");
        dir.Write("dup/x", "lower");
    }
    TempDir dir;
};

TEST_F(FsTree, ResolvesDataPathsCaseInsensitively) {
    const ResolveCase cases[] = {
        {"Worlds\\Jungle\\A.TGA", "worlds/jungle/a.tga"},
        {"WORLDS/jungle/A.tga", "worlds/jungle/a.tga"},
        {"worlds\\desert\\B.tga", "worlds/Desert/b.TGA"},
        // A missing last component keeps its spelling: that is where a new file goes.
        {"Worlds\\Jungle\\New.TGA", "worlds/jungle/New.TGA"},
        {"Worlds\\Swamp\\c.tga", "worlds/Swamp/c.tga"},
        // An exact match wins; among case variants the first in byte order.
        {"dup\\X", "dup/x"},
        {"DUP\\X", "Dup/x"},
    };
    for (const ResolveCase& c : cases) {
        EXPECT_EQ(pf::Resolve(dir.Path() + "\\" + c.dataPath), dir / c.expected) << c.dataPath;
    }
}

TEST_F(FsTree, OpensAndMeasuresThroughDataPaths) {
    std::string path = dir.Path() + "\\Worlds\\Jungle\\A.TGA";
    std::FILE* f = pf::OpenFile(path, "rb");
    ASSERT_NE(f, nullptr);
    char buf[8] = {};
    EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 3u);
    EXPECT_STREQ(buf, "TGA");
    std::fclose(f);
    EXPECT_EQ(pf::FileSize(path), 3);
    EXPECT_EQ(pf::FileSize(dir.Path() + "\\worlds"), -1);
    EXPECT_TRUE(pf::IsDirectory(dir.Path() + "\\WORLDS\\JUNGLE"));
    EXPECT_FALSE(pf::Exists(dir.Path() + "\\worlds\\nothing.tga"));
}

TEST_F(FsTree, FindFilesMatchesLikeTheOldWildcards) {
    auto names = [](const std::vector<pf::FindEntry>& entries) {
        std::string all;
        for (const auto& e : entries) all += e.name + (e.isDirectory ? "/" : "") + ";";
        return all;
    };
    // "*.*" also lists names without a dot; "." and ".." never appear; order is by name.
    EXPECT_EQ(names(pf::FindFiles(dir.Path() + "\\Worlds\\Jungle\\*.*")), "a.tga;readme;");
    EXPECT_EQ(names(pf::FindFiles(dir.Path() + "\\worlds\\*.*")), "Desert/;jungle/;");
    EXPECT_EQ(names(pf::FindFiles(dir.Path() + "\\worlds\\desert\\*.tga")), "b.TGA;");
    EXPECT_EQ(names(pf::FindFiles(dir.Path() + "\\missing\\*.*")), "");
    auto entries = pf::FindFiles(dir.Path() + "/worlds/jungle/a.*");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].size, 3);
}

TEST(FsWildcard, Matches) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "noext", true},     {"*.trk", "A.TRK", true}, {"*.trk", "a.trk.bak", false},
        {"a?c", "abc", true},       {"a?c", "ac", false},     {"*a*b", "xxaYYb", true},
        {"*a*b", "xxaYYbc", false}, {"", "", true},           {"x*", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pf::WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(FsFiles, TimesAndMissingFileCodes) {
    TempDir dir;
    std::string file = dir.Write("Sub/f.bin", "x");
    std::int64_t t = 0;
    ASSERT_TRUE(pf::SetFileTime(dir.Path() + "\\SUB\\F.BIN", 946684800));
    ASSERT_TRUE(pf::GetFileTime(file, t));
    EXPECT_EQ(t, 946684800);
    EXPECT_FALSE(pf::GetFileTime(dir / "none", t));
    EXPECT_EQ(pf::MissingFileError(dir.Path() + "\\sub\\none.bin"), pf::kErrorFileNotFound);
    EXPECT_EQ(pf::MissingFileError(dir.Path() + "\\nodir\\none.bin"), pf::kErrorPathNotFound);
}

TEST(FsFiles, AtomicWriteReplacesOrLeavesTheOldFile) {
    TempDir dir;
    std::string file = dir.Write("data.bin", "old");
    ASSERT_TRUE(pf::WriteFileAtomic(file, "new!", 4));
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(pf::ReadWholeFile(file, bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "new!");
    // A target in a missing folder fails and leaves no temporary file behind.
    EXPECT_FALSE(pf::WriteFileAtomic(dir / "nodir/data.bin", "x", 1));
    EXPECT_EQ(pf::FindFiles(dir / "*").size(), 1u);
}

// A save killed halfway leaves its temporary; the next save of the file clears what writers that
// are gone left, never a temporary of a writer still running, nor other files.
TEST(FsFiles, AtomicWriteClearsTheTemporariesOfKilledSaves) {
    TempDir dir;
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    int status = 0;
    ::waitpid(gone, &status, 0);
    const std::string file = dir.Write("Track.trk", "old");
    const std::string killed = dir.Write("Track.trk.tmp." + std::to_string(gone), "half");
    // A fresh name, taken when something stood at the first.
    const std::string killedFresh = dir.Write("Track.trk.tmp." + std::to_string(gone) + ".0a1b2c3d", "half");
    const std::string running = dir.Write("Track.trk.tmp." + std::to_string(::getppid()), "half");
    const std::string runningFresh =
        dir.Write("Track.trk.tmp." + std::to_string(::getppid()) + ".9e8f7a6b", "half");
    const std::string other = dir.Write("Other.trk.tmp." + std::to_string(gone), "half");
    const std::string notPid = dir.Write("Track.trk.tmp.notes", "kept");
    const std::string notFresh = dir.Write("Track.trk.tmp." + std::to_string(gone) + ".notes", "kept");
    ASSERT_TRUE(pf::WriteFileAtomic(file, "new!", 4));
    EXPECT_FALSE(pf::IsRegularFile(killed));
    EXPECT_FALSE(pf::IsRegularFile(killedFresh));
    for (const std::string& kept : {running, runningFresh, other, notPid, notFresh})
        EXPECT_TRUE(pf::IsRegularFile(kept)) << kept;
}

// Dotfiles kept in a repository are symbolic links: a save writes the file they name and the
// links stay links, relative or absolute, one hop or several.
TEST(FsFiles, AtomicWriteFollowsSymbolicLinks) {
    TempDir dir;
    const std::string real = dir.Write("repo/settings.ini", "old");
    ASSERT_EQ(::symlink("repo/settings.ini", (dir / "relative.ini").c_str()), 0);
    ASSERT_EQ(::symlink(real.c_str(), (dir / "absolute.ini").c_str()), 0);
    ASSERT_EQ(::symlink("relative.ini", (dir / "chain.ini").c_str()), 0);
    for (const char* link : {"relative.ini", "absolute.ini", "chain.ini"}) {
        const std::string text = std::string("via ") + link;
        ASSERT_TRUE(pf::WriteFileAtomic(dir / link, text.data(), text.size())) << link;
        struct stat st;
        ASSERT_EQ(::lstat((dir / link).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << link << " was replaced";
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(pf::ReadWholeFile(real, bytes));
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text);
    }
    // A link to a file not made yet makes it where the link points.
    ASSERT_EQ(::symlink("repo/new.ini", (dir / "dangling.ini").c_str()), 0);
    ASSERT_TRUE(pf::WriteFileAtomic(dir / "dangling.ini", "n", 1));
    EXPECT_TRUE(pf::IsRegularFile(dir / "repo/new.ini"));
}

// The game's own files replace a link at their name, even one that leads nowhere yet: the file
// it names (or would make) is never written.
TEST(FsFiles, OwnFilesReplaceALinkInsteadOfWritingThroughIt) {
    TempDir dir;
    const std::string elsewhere = dir.Write("elsewhere/real.bin", "real");
    ASSERT_TRUE(pf::CreateDirectories(dir / "game"));
    ASSERT_EQ(::symlink(elsewhere.c_str(), (dir / "game/font.ttf").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "elsewhere/new.bin").c_str(), (dir / "game/list.usr").c_str()), 0);
    const std::string device = dir / "game/null.log";
    ASSERT_EQ(::symlink("/dev/null", device.c_str()), 0);
    for (const char* name : {"font.ttf", "list.usr", "null.log"}) {
        for (const pf::Sync sync : {pf::Sync::Durable, pf::Sync::NoWait}) {
            ASSERT_TRUE(pf::WriteOwnFileAtomic(dir / (std::string("game/") + name), "own", 3, sync)) << name;
            struct stat st;
            ASSERT_EQ(::lstat((dir / (std::string("game/") + name)).c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode)) << name << " is still a link";
        }
    }
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(pf::ReadWholeFile(elsewhere, bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "real");
    EXPECT_FALSE(pf::Exists(dir / "elsewhere/new.bin"));
}

// A file of the track store written at path: its folder (the store's root) and its name.
bool StoreWrite(const std::string& path, const char* text, bool exactName) {
    const std::filesystem::path p(path);
    return pf::WriteStoreFileAtomic({p.parent_path(), ""}, p.filename().string(), text, std::strlen(text),
                                    exactName);
}

// The game's own files (the font, the user list, the logs) and the files of its track store (the
// working copy) take the place of whatever stands at their name that is no regular file: nothing is
// written into a pipe, a socket or a device, which would take the bytes (a disk's device takes
// them for good) or refuse them and leave the game without its file.
TEST(FsFiles, OwnAndStoreFilesReplaceWhatIsNoFileAtTheirName) {
    TempDir dir;
    const struct {
        const char* name;
        Node kind;
    } nodes[] = {{"pipe", Node::Fifo}, {"socket", Node::Socket}, {"device", Node::Device}};
    const struct {
        const char* name;
        std::function<bool(const std::string&)> write;
    } writers[] = {
        {"own file", [](const std::string& p) { return pf::WriteOwnFileAtomic(p, "own", 3); }},
        {"own file, no wait",
         [](const std::string& p) { return pf::WriteOwnFileAtomic(p, "own", 3, pf::Sync::NoWait); }},
        {"store file", [](const std::string& p) { return StoreWrite(p, "own", false); }},
        {"store file, exact name", [](const std::string& p) { return StoreWrite(p, "own", true); }},
        {"temporary put in place",
         [](const std::string& p) {
             pf::TemporaryFile file;
             return file.Create(p) && std::fputs("own", file.Stream()) >= 0 &&
                    file.PutInPlace(pf::Sync::NoWait);
         }},
    };
    for (const auto& node : nodes) {
        for (const auto& writer : writers) {
            SCOPED_TRACE(std::string(writer.name) + " at a " + node.name);
            const std::string path = dir / (std::string(node.name) + ".bin");
            std::filesystem::remove(path);
            if (!Plant(node.kind, path)) {
                EXPECT_EQ(node.kind, Node::Device) << "could not make the node";
                continue;  // no devices without root
            }
            EXPECT_TRUE(writer.write(path));
            struct stat st;
            ASSERT_EQ(::lstat(path.c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode)) << "still what it was";
            std::vector<std::uint8_t> bytes;
            EXPECT_TRUE(pf::ReadWholeFile(path, bytes));
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "own");
        }
    }
    std::filesystem::create_directory(dir / "folder");
    EXPECT_FALSE(StoreWrite(dir / "folder", "x", false)) << "a folder is never replaced";
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
}

std::string TextOf(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    return pf::ReadWholeFile(path, bytes) ? std::string(bytes.begin(), bytes.end()) : "(none)";
}

// The names in a folder, sorted, each followed by ";" (links that lead nowhere too).
std::string NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& n : names) out += n + ";";
    return out;
}

std::string OwnTemporary(const std::string& target) { return target + ".tmp." + std::to_string(::getpid()); }

// Every writer makes its temporary afresh: whatever stands at the name it would take is never
// opened, so a link there writes no file elsewhere (a stick prepared with such links overwrote the
// player's file with a saved track and put the link in the track's place), a FIFO holds nothing
// up, and a device neither takes the bytes nor is renamed into the file's place. The write takes
// another name and succeeds; what was planted stays as it was, and nothing else is left behind.
TEST(FsFiles, WritersMakeTheirTemporaryAfreshWhateverStandsAtItsName) {
    const struct {
        const char* name;
        Node kind;
        mode_t type;
    } plants[] = {{"a link to a file elsewhere", Node::LinkToFile, S_IFLNK},
                  {"a link that leads nowhere yet", Node::DanglingLink, S_IFLNK},
                  {"a FIFO", Node::Fifo, S_IFIFO},
                  {"a device", Node::Device, S_IFCHR}};
    const struct {
        const char* name;
        const char* before;  // what stands at the target first: "" nothing, "old" a file, "fifo"
        std::function<bool(const std::string&)> write;
    } writers[] = {
        {"a new file", "", [](const std::string& p) { return pf::WriteFileAtomic(p, "new", 3); }},
        {"a file replaced", "old", [](const std::string& p) { return pf::WriteFileAtomic(p, "new", 3); }},
        {"a store file, exact name", "old", [](const std::string& p) { return StoreWrite(p, "new", true); }},
        {"a store file in place of a FIFO", "fifo",
         [](const std::string& p) { return StoreWrite(p, "new", false); }},
        {"an own file", "old", [](const std::string& p) { return pf::WriteOwnFileAtomic(p, "new", 3); }},
        {"an own file, no wait", "",
         [](const std::string& p) { return pf::WriteOwnFileAtomic(p, "new", 3, pf::Sync::NoWait); }},
        {"an own file in place of a FIFO", "fifo",
         [](const std::string& p) { return pf::WriteOwnFileAtomic(p, "new", 3); }},
        {"a temporary put in place", "old",
         [](const std::string& p) {
             pf::TemporaryFile file;
             return file.Create(p) && std::fputs("new", file.Stream()) >= 0 &&
                    file.PutInPlace(pf::Sync::Durable);
         }},
    };
    for (const auto& plant : plants) {
        for (const auto& writer : writers) {
            SCOPED_TRACE(std::string(writer.name) + ", " + plant.name + " at its temporary name");
            TempDir dir;
            const std::string elsewhere = dir.Write("elsewhere/player.txt", "the player's");
            const std::string target = dir / "game/Track.trk";
            pf::CreateDirectories(dir / "game");
            if (std::string(writer.before) == "old") dir.Write("game/Track.trk", "old");
            if (std::string(writer.before) == "fifo") {
                ASSERT_TRUE(Plant(Node::Fifo, target));
            }
            const std::string plantedAt = OwnTemporary(target);
            if (!Plant(plant.kind, plantedAt, elsewhere)) {
                EXPECT_EQ(plant.kind, Node::Device) << "could not plant it";
                break;  // no devices without root
            }
            EXPECT_TRUE(WithoutWaiting([&] { return writer.write(target); }, plantedAt, writer.name));
            EXPECT_EQ(TypeAt(target), S_IFREG);
            EXPECT_EQ(TextOf(target), "new");
            EXPECT_EQ(TextOf(elsewhere), "the player's");
            EXPECT_EQ(TypeAt(elsewhere + ".made"), 0u) << "a file was made where the link leads";
            EXPECT_EQ(TypeAt(plantedAt), plant.type) << "what was plantedAt changed";
            EXPECT_EQ(NamesIn(dir / "game"), "Track.trk;" + std::string(pf::FileNamePart(plantedAt)) + ";");
        }
    }
}

// A temporary's name is its file's name and ".tmp.<pid>" (a fresh one 9 bytes more): a name with
// no room left for it cannot be saved. The save fails cleanly: the old file is kept, nothing is
// left beside it.
TEST(FsFiles, ANameWithNoRoomForItsTemporaryFailsCleanly) {
    TempDir dir;
    const long most = ::pathconf(dir.Path().c_str(), _PC_NAME_MAX);
    ASSERT_GT(most, 40);
    const std::size_t room = std::size_t(most) - (".tmp." + std::to_string(::getpid())).size();
    const struct {
        const char* name;
        std::size_t length;
        bool planted;  // something stands at the first temporary name: a fresh one is needed
        bool saved;
    } cases[] = {
        {"a name that leaves room", room, false, true},
        {"a name one byte too long", room + 1, false, false},
        {"room for the temporary but not for a fresh one", room, true, false},
        {"room for a fresh one", room - 9, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        const std::string target = folder.Write(std::string(c.length - 4, 'n') + ".trk", "old");
        if (c.planted) {
            ASSERT_TRUE(Plant(Node::DanglingLink, OwnTemporary(target), folder / "elsewhere"));
        }
        EXPECT_EQ(pf::WriteFileAtomic(target, "new", 3), c.saved);
        EXPECT_EQ(TextOf(target), c.saved ? "new" : "old");
        std::string left = std::string(pf::FileNamePart(target)) + ";";
        if (c.planted) left += std::string(pf::FileNamePart(OwnTemporary(target))) + ";";
        EXPECT_EQ(NamesIn(folder.Path()), left) << "something left behind";
    }
}

// A file of the game's own that grows in place (the engine's log, a resource library's new pair)
// is appended to only when it is a regular file with no other name: a link (even one that leads
// nowhere yet), a second name of a file elsewhere, a FIFO or a device at its name is refused at
// once and takes nothing. A file that must be new is refused when anything stands at its name.
TEST(FsFiles, AppendingToAnOwnFileRefusesWhatIsNoFileOfItsOwn) {
    const struct {
        const char* name;
        std::function<bool(const TempDir&, const std::string& at)> make;  // false: cannot be made here
        bool newOnly;
        const char* after;  // what the file reads after the append; null: refused
    } cases[] = {
        {"nothing", [](const TempDir&, const std::string&) { return true; }, false, "+"},
        {"nothing, new", [](const TempDir&, const std::string&) { return true; }, true, "+"},
        {"a file", [](const TempDir& d, const std::string&) { return !d.Write("log", "old").empty(); }, false,
         "old+"},
        {"a file, new", [](const TempDir& d, const std::string&) { return !d.Write("log", "old").empty(); },
         true, nullptr},
        {"a link to a file",
         [](const TempDir& d, const std::string& at) {
             return ::symlink((d / "elsewhere").c_str(), at.c_str()) == 0;
         },
         false, nullptr},
        {"a link that leads nowhere yet",
         [](const TempDir& d, const std::string& at) {
             return ::symlink((d / "made").c_str(), at.c_str()) == 0;
         },
         false, nullptr},
        {"a second name of a file",
         [](const TempDir& d, const std::string& at) {
             return ::link((d / "elsewhere").c_str(), at.c_str()) == 0;
         },
         false, nullptr},
        {"a FIFO", [](const TempDir&, const std::string& at) { return Plant(Node::Fifo, at); }, false,
         nullptr},
        {"a device", [](const TempDir&, const std::string& at) { return Plant(Node::Device, at); }, false,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.Write("elsewhere", "the player's");
        const std::string at = dir / "log";
        if (!c.make(dir, at)) {
            EXPECT_STREQ(c.name, "a device") << "could not make it";
            continue;
        }
        const mode_t type = TypeAt(at);
        std::FILE* f = nullptr;
        WithoutWaiting(
            [&] {
                f = pf::OpenOwnFileToAppend(at, c.newOnly);
                return f != nullptr;
            },
            at, c.name);
        EXPECT_EQ(f != nullptr, c.after != nullptr);
        if (f) {
            std::fputs("+", f);
            std::fclose(f);
            EXPECT_EQ(TextOf(at), c.after);
        } else {
            EXPECT_EQ(TypeAt(at), type) << "what stood there changed";
        }
        EXPECT_EQ(TextOf(dir / "elsewhere"), "the player's");
        EXPECT_EQ(TypeAt(dir / "made"), 0u);
    }
}

// What a file of a folder names, links followed: inside the folder, or out of it.
TEST(FsFiles, StaysInFolderFollowsLinksOutOfTheFolder) {
    TempDir dir;
    dir.Write("saved/mine.trk", "");
    dir.Write("game/ring.trk", "");
    pf::CreateDirectories(dir / "saved/sub");
    ASSERT_EQ(::symlink("mine.trk", (dir / "saved/alias.trk").c_str()), 0);
    ASSERT_EQ(::symlink("../game/ring.trk", (dir / "saved/out.trk").c_str()), 0);
    ASSERT_EQ(::symlink("/nowhere/made.trk", (dir / "saved/dangling.trk").c_str()), 0);
    ASSERT_EQ(::symlink("sub/later.trk", (dir / "saved/later.trk").c_str()), 0);
    ASSERT_EQ(::symlink(dir.Path().c_str(), (dir / "saved/up").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "saved").c_str(), (dir / "linked").c_str()), 0);
    const struct {
        const char* folder;
        const char* name;
        bool inside;
    } cases[] = {
        {"saved", "mine.trk", true},          {"saved", "new.trk", true},
        {"saved", "alias.trk", true},         {"saved", "later.trk", true},
        {"saved", "sub/new.trk", true},       {"saved", "new/deeper.trk", true},
        {"saved", "out.trk", false},          {"saved", "dangling.trk", false},
        {"saved", "../game/ring.trk", false}, {"saved", "up/game/ring.trk", false},
        {"saved", "new/../../x.trk", false},  {"linked", "mine.trk", true},
        {"linked", "out.trk", false},         {"missing", "mine.trk", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pf::StaysInFolder(dir / c.folder, dir / (std::string(c.folder) + "/" + c.name)), c.inside)
            << c.folder << "/" << c.name;
}

// Two spellings of one name, each a link leading nowhere yet: "Ring.trk" out of the folder,
// "RING.TRK" into it. The name is judged as it is written: exactly, where the write takes it
// exactly; and a store write told its folder judges it itself, writing nothing outside.
TEST(FsFiles, ANameIsJudgedAsItIsWritten) {
    TempDir dir;
    pf::CreateDirectories(dir / "saved");
    pf::CreateDirectories(dir / "outside");
    ASSERT_EQ(::symlink((dir / "outside/made").c_str(), (dir / "saved/Ring.trk").c_str()), 0);
    ASSERT_EQ(::symlink("inside.trk", (dir / "saved/RING.TRK").c_str()), 0);
    const struct {
        const char* name;
        bool exactName;
        bool inside;
    } cases[] = {
        {"Ring.trk", true, false},
        {"RING.TRK", true, true},
        {"ring.trk", false, true},  // looked up ignoring case: the first spelling in byte order
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.exactName ? ", exactly" : ", any case"));
        EXPECT_EQ(pf::StaysInFolder(dir / "saved", dir / "saved/" + c.name, c.exactName), c.inside);
        EXPECT_EQ(pf::WriteStoreFileAtomic({dir.Path(), "saved"}, c.name, "new", 3, c.exactName), c.inside);
        EXPECT_EQ(TypeAt(dir / "outside/made"), 0u) << "written through the link out";
    }
    EXPECT_EQ(TextOf(dir / "saved/inside.trk"), "new");
    EXPECT_EQ(TypeAt(dir / "saved/Ring.trk"), S_IFLNK);
    EXPECT_EQ(TypeAt(dir / "saved/RING.TRK"), S_IFLNK);
}

// A pipe (or a device) is written through and stays what it is.
TEST(FsFiles, AtomicWriteWritesThroughAPipe) {
    TempDir dir;
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A pipe nobody reads fails at once; one with a reader gets the bytes.
    EXPECT_FALSE(pf::WriteFileAtomic(fifo, "nobody", 6));
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const bool written = pf::WriteFileAtomic(fifo, "through", 7);
    char got[16] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 7);
    ::close(reader);
    EXPECT_TRUE(written);
    EXPECT_STREQ(got, "through");
    struct stat st;
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_FALSE(pf::WriteFileAtomic(dir.Path(), "x", 1)) << "a folder is never written";
}

// Every way the game opens a file to read it refuses what is not a regular file: a FIFO with no
// writer (a thumbnail, a recording, the working copy or the settings replaced by one) must not
// hang the game in open(2) or in the read, and a device is no file of the game's either.
TEST(FsFiles, ReadersRefuseFifosAndDevicesWithoutWaiting) {
    TempDir dir;
    const std::string fifo = dir / "Thumb.tga";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    dir.Write("plain.trk", "track");
    struct Case {
        const char* name;
        std::function<bool(const std::string&)> read;  // true: the file was opened
    };
    const Case cases[] = {
        {"OpenFile rb",
         [](const std::string& p) {
             std::FILE* f = pf::OpenFile(p, "rb");
             if (f) std::fclose(f);
             return f != nullptr;
         }},
        {"OpenFile r+b",
         [](const std::string& p) {
             std::FILE* f = pf::OpenFile(p, "r+b");
             if (f) std::fclose(f);
             return f != nullptr;
         }},
        {"ReadWholeFile",
         [](const std::string& p) {
             std::vector<std::uint8_t> bytes;
             return pf::ReadWholeFile(p, bytes);
         }},
        {"ReadFileStart exact name",
         [](const std::string& p) {
             std::vector<std::uint8_t> bytes;
             return pf::ReadFileStart(p, bytes, 16, true);
         }},
        {"ReadOwnFile",
         [](const std::string& p) {
             std::vector<std::uint8_t> bytes;
             return pf::ReadOwnFile(p, bytes, SIZE_MAX);
         }},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.read(dir / "plain.trk")) << c.name << ": a regular file opens";
        EXPECT_FALSE(c.read("/dev/zero")) << c.name << ": a device";
        EXPECT_FALSE(WithoutWaiting([&] { return c.read(fifo); }, fifo, c.name)) << c.name << ": a FIFO";
    }
    // Writing still opens what is not a regular file, but never waits for a reader that is not
    // there (it fails at once instead).
    std::FILE* sink = pf::OpenFile("/dev/null", "wb");
    EXPECT_NE(sink, nullptr);
    if (sink) std::fclose(sink);
    std::FILE* f = WithoutWaiting([&] { return pf::OpenFile(fifo, "wb"); }, fifo, "OpenFile wb");
    EXPECT_EQ(f, nullptr);
    if (f) std::fclose(f);
}

TEST(FsFiles, AtomicWriteOfTheSameBytesLeavesTheFileAlone) {
    TempDir dir;
    const std::string file = dir.Write("table.rtb", "same");
    ASSERT_TRUE(pf::SetFileTime(file, 946684800));
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0500), 0);  // even an unwritable folder is no obstacle
    EXPECT_TRUE(pf::WriteFileAtomic(file, "same", 4));
    ::chmod(dir.Path().c_str(), 0700);
    std::int64_t t = 0;
    ASSERT_TRUE(pf::GetFileTime(file, t));
    EXPECT_EQ(t, 946684800);
    ASSERT_TRUE(pf::WriteFileAtomic(file, "diff", 4));
    ASSERT_TRUE(pf::GetFileTime(file, t));
    EXPECT_NE(t, 946684800);
}

TEST(FsFiles, DeleteCopyMoveAndReadOnly) {
    TempDir dir;
    std::string a = dir.Write("A.txt", "aaa");
    EXPECT_TRUE(pf::CopyFile(dir / "a.TXT", dir / "b.txt", false));
    EXPECT_FALSE(pf::CopyFile(a, dir / "b.txt", false));  // no overwrite asked
    EXPECT_TRUE(pf::SetReadOnly(dir / "b.txt", true));
    EXPECT_TRUE(pf::IsReadOnly(dir / "B.TXT"));
    EXPECT_FALSE(pf::CopyFile(a, dir / "b.txt", true));  // read-only even for root
    EXPECT_TRUE(pf::SetReadOnly(dir / "b.txt", false));
    EXPECT_TRUE(pf::CopyFile(a, dir / "b.txt", true));
    EXPECT_FALSE(pf::MoveFile(a, dir / "b.txt"));  // target exists
    EXPECT_TRUE(pf::MoveFile(a, dir / "c.txt"));
    EXPECT_TRUE(pf::DeleteFile(dir / "C.TXT"));
    EXPECT_FALSE(pf::DeleteFile(dir / "c.txt"));
    EXPECT_TRUE(pf::CreateDirectories(dir.Path() + "\\x\\y\\z"));
    EXPECT_TRUE(pf::CreateDirectory(dir.Path() + "\\X\\Y"));
    EXPECT_TRUE(pf::IsDirectory(dir / "x/y/z"));
}

// A temporary is put in its file's place whole: a link there is replaced itself (the file it names
// keeps its bytes: the game's recording put in place of a link to a file elsewhere wrote that
// file). A temporary that is not put in place, or cannot be (a folder in the way), is removed,
// and nothing changes.
TEST(FsFiles, ATemporaryIsPutInPlaceWholeOrRemoved) {
    TempDir dir;
    dir.Write("old.bin", "old");
    dir.Write("real.bin", "real");
    ASSERT_EQ(::symlink("real.bin", (dir / "link.bin").c_str()), 0);
    dir.Write("sub/keep", "");
    const struct {
        const char* target;
        bool putInPlace;  // false: dropped before it is
        bool placed;
        const char* reads;  // what the target reads after
    } cases[] = {
        {"old.bin", true, true, "new"},          {"link.bin", true, true, "new"},
        {"sub", true, false, "(none)"},          {"new.bin", true, true, "new"},
        {"dropped.bin", false, false, "(none)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const std::string before = NamesIn(dir.Path());
        {
            pf::TemporaryFile file;
            ASSERT_TRUE(file.Create(dir / c.target));
            EXPECT_EQ(dir / file.Name(), OwnTemporary(dir / c.target));
            ASSERT_GE(std::fputs("new", file.Stream()), 0);
            if (c.putInPlace) {
                EXPECT_EQ(file.Target(), dir / c.target);
                EXPECT_EQ(file.PutInPlace(pf::Sync::Durable), c.placed);
                EXPECT_EQ(file.Target(), "");
                EXPECT_EQ(file.Stream(), nullptr);
            }
        }
        EXPECT_EQ(TextOf(dir / c.target), c.reads);
        EXPECT_FALSE(pf::Exists(OwnTemporary(dir / c.target))) << "the temporary was left";
        if (!c.placed) {
            EXPECT_EQ(NamesIn(dir.Path()), before);
        }
    }
    EXPECT_EQ(TypeAt(dir / "link.bin"), S_IFREG);
    EXPECT_EQ(TextOf(dir / "real.bin"), "real");
    EXPECT_EQ(TypeAt(dir / "sub"), S_IFDIR);
}

// A temporary moves with its target: the one moved to puts it in place, the one moved from holds
// nothing and removes nothing; one moved over is removed first.
TEST(FsFiles, ATemporaryMovesWithItsTarget) {
    TempDir dir;
    pf::TemporaryFile first;
    ASSERT_TRUE(first.Create(dir / "a.bin"));
    ASSERT_GE(std::fputs("a", first.Stream()), 0);
    const std::string firstName = dir / first.Name();
    pf::TemporaryFile moved(std::move(first));
    EXPECT_EQ(first.Stream(), nullptr);
    EXPECT_EQ(first.Target(), "");
    EXPECT_FALSE(first.PutInPlace(pf::Sync::NoWait)) << "nothing to put in place";
    first.Discard();
    EXPECT_TRUE(pf::Exists(firstName)) << "the moved-from temporary removed the file";

    pf::TemporaryFile other;
    ASSERT_TRUE(other.Create(dir / "b.bin"));
    const std::string otherName = dir / other.Name();
    other = std::move(moved);
    EXPECT_FALSE(pf::Exists(otherName)) << "the temporary moved over was left";
    EXPECT_EQ(other.Target(), dir / "a.bin");
    EXPECT_TRUE(other.PutInPlace(pf::Sync::NoWait));
    EXPECT_EQ(TextOf(dir / "a.bin"), "a");
    EXPECT_EQ(NamesIn(dir.Path()), "a.bin;");
}

// The media the desktop mounted: the first folder by name under the first root that has one. A
// folder whose name holds a backslash is never offered: the game's paths read it as folders, and
// "..\srv" would lead out of the media roots.
TEST(FsPaths, RemovableMediaAreFoldersTheGamesPathsCanName) {
    const struct {
        const char* what;
        std::vector<std::string> media;  // folders made under the root "user"
        const char* first;               // "" for none
    } cases[] = {
        {"none", {}, ""},
        {"one stick", {"STICK"}, "STICK"},
        {"the first by name", {"b", "a"}, "a"},
        {"a name that climbs", {"..\\srv\\out"}, ""},
        {"a name that names folders", {"a\\b", "c"}, "c"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        for (const std::string& m : c.media)
            std::filesystem::create_directories(std::filesystem::path(dir / "user") / m);
        std::filesystem::create_directories(dir / "srv/out");
        const std::string first = pf::FirstRemovableMedium({dir / "none", dir / "user"});
        EXPECT_EQ(first, *c.first ? dir / ("user/" + std::string(c.first)) : "") << c.what;
    }
}

TEST(FsPaths, CurrentDirectoryAndFullPath) {
    TempDir dir;
    dir.Write("Sub/f", "");
    std::string old = pf::CurrentDirectory();
    ASSERT_TRUE(pf::SetCurrentDirectory(dir.Path()));
    EXPECT_EQ(pf::FullPath(".\\SUB\\f"), std::filesystem::canonical(dir.Path()).string() + "/Sub/f");
    EXPECT_EQ(pf::FileNamePart("a\\b/c.txt"), "c.txt");
    ASSERT_TRUE(pf::SetCurrentDirectory(old));
}

}  // namespace
