// The resource table: file format, lookups, the user list and log beside it, and the editing
// operations that move resources between the working, local, test, release and archive copies.
#include <gtest/gtest.h>

#include "../platform/TempDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/BrevanReport.h"
#include "platform/fs.h"
#include "restable/PovConfig.h"
#include "restable/PovConfigEditor.h"
#include "restable/PovTableReader.h"
#include "restable/PovTableWriter.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Exercises the resource table classes on real files in a temporary folder. Tests build a table
// through the writer, at times change its raw bytes, and load it again through a reader, config or
// editor object, then check the returned values and the files left on disk. RestableTest fixes the
// folder, the table name and the computer name, on which the log's name and the local user's id
// depend; EditorTest adds working, local and archive folders with one resource. Error texts arrive
// through free functions that append to global lists, so a list must be cleared before a test can
// expect silence.
std::vector<std::string> g_reports;
// Handed to SetErrorCallback. It stores a copy of the text, so a report stays readable whatever
// the caller does with its buffer afterwards.
void Collect(const char* text) { g_reports.emplace_back(text); }

// GoogleTest builds a new fixture object for each test, so each test has its own folder and user
// list, and the first computer registered there gets id 0.
class RestableTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With an empty path m_dir would become "/" and the tests would write into the root
        // folder, so nothing may go on without a temporary folder.
        ASSERT_FALSE(m_tmp.Path().empty());
        m_dir = m_tmp.Path() + "/";
        m_table = m_dir + "ZANK.rtb";
        // The name ends up in the user list and in the log's file name, ZANK[PC1].log. Tests that
        // play a second computer change this variable in mid-run.
        setenv("SKARVEL_COMPUTER_NAME", "PC1", 1);
        g_reports.clear();
        BrevanSetDebugSink([](const char*) {});
    }
    // The sink and the variable belong to the whole process, not to the fixture, so they are
    // undone here before the next test runs.
    void TearDown() override {
        BrevanSetDebugSink(nullptr);
        unsetenv("SKARVEL_COMPUTER_NAME");
    }
    // The result of ReadWholeFile is dropped: a failed read is not reported here, and the caller's
    // check on size or content has to catch it.
    static Bytes Read(const std::string& path) {
        Bytes b;
        pf::ReadWholeFile(path, b);
        return b;
    }
    // Keeps zero bytes, since the string is built from the whole range and not from a C string.
    // Comparisons with lists and files that contain terminators rely on that.
    static std::string ReadText(const std::string& path) {
        Bytes b = Read(path);
        return std::string(b.begin(), b.end());
    }
    static void Write(const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        // Check-out, check-in and promotion can leave read-only copies behind. Without the added
        // permission the stream would fail to open and the old text would quietly stay.
        if (fs::exists(path)) fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the next line of a test already sees the complete file.
        std::ofstream(path, std::ios::binary) << text;
    }
    // A table with the given entries and directories, saved at m_table.
    void MakeTable(const std::vector<std::pair<int, const char*>>& entries,
                   const std::vector<std::string>& dirs = {}, int holder = -1) {
        // The position in dirs is the directory number: 0 working, 1 test, 2 release, 3 archive.
        // All entries get the same holder, where -1 means not checked out. A failed ASSERT leaves
        // only this helper, not the test that called it.
        CPovTableWriter w;
        w.NewTable();
        for (std::size_t n = 0; n < dirs.size(); ++n) w.SetDirectory(int(n), dirs[n].c_str());
        for (auto& [id, path] : entries) ASSERT_TRUE(w.AddEntry(std::uint32_t(id), holder, path));
        ASSERT_TRUE(w.Save(m_table.c_str(), nullptr));
    }
    // Compares the whole text, not a part of it, and looks at everything since the last clear, so
    // an earlier identical report also counts.
    bool Reported(const char* text) const {
        for (const auto& s : g_reports)
            if (s == text) return true;
        return false;
    }
    TempDir m_tmp;
    std::string m_dir, m_table;
};

// ---- Table file --------------------------------------------------------------------------------

TEST_F(RestableTest, NewTableLoadsEmpty) {
    MakeTable({});
    // The header alone: a 12-byte signature, a 4-byte count and four directory fields of 260
    // bytes, 16 + 4 * 260 = 1056.
    EXPECT_EQ(Read(m_table).size(), 1056u);
    CPovTableReader r;
    ASSERT_TRUE(r.ReadFile(m_table.c_str(), nullptr));
    EXPECT_EQ(r.GetCount(), 0);
    // Starts with a non-empty value to prove that an unset directory clears the string. Numbers 0
    // to 3 exist, so 4 is refused.
    std::string dir = "x";
    EXPECT_TRUE(r.GetDirectory(dir, 3));
    EXPECT_EQ(dir, "");
    EXPECT_FALSE(r.GetDirectory(dir, 4));
}

// Pins the bytes of an entry: 4 for the id, 4 for the holder, the path, its terminator and 3 pad
// bytes, which makes 12 plus the path length. The lookups then run on the same file.
TEST_F(RestableTest, EntryLayoutAndLookups) {
    MakeTable({{7, "textures\\a.tga"}, {3, "old.txt"}, {3, "new.txt"}});
    Bytes b = Read(m_table);
    // 12 + 14 bytes for the 14 characters of textures\a.tga.
    ASSERT_EQ(b.size(), 1056u + 26u + 19u + 19u);
    // The id 7 is stored low byte first, and the holder -1 appears as four 0xFF bytes. The path
    // follows at 1056 + 8 = 1064.
    const Bytes entry7 = {7, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_TRUE(std::equal(entry7.begin(), entry7.end(), b.begin() + 1056));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[1064])), "textures\\a.tga");
    // The count covers stored entries, not distinct ids: id 3 occurs twice and both are counted.
    // On lookup the later one wins, hence new.txt below.
    EXPECT_EQ(b[12], 3);
    CPovTableReader r;
    ASSERT_TRUE(r.ReadFile(m_table.c_str(), nullptr));
    CPovTableReader::Entry e;
    ASSERT_TRUE(r.GetEntry(3, e));
    EXPECT_EQ(e.path, "new.txt");
    // Case does not matter, nor does the kind of slash. With false the file name alone is enough;
    // with true the whole stored path must match. The third argument is the lowest id looked at,
    // so a search from 8 misses id 7.
    EXPECT_EQ(r.FindPath("A.TGA", false, 0, 65536), 7);
    EXPECT_EQ(r.FindPath("A.TGA", true, 0, 65536), -1);
    EXPECT_EQ(r.FindPath("TEXTURES/A.TGA", true, 0, 65536), 7);
    EXPECT_EQ(r.FindPath("a.tga", false, 8, 65536), -1);
}

TEST_F(RestableTest, WriterEdits) {
    CPovTableWriter w;
    w.NewTable();
    // The writer adds the closing backslash itself, as the loop over the directories below shows.
    EXPECT_TRUE(w.SetDirectory(1, "d:\\test"));
    EXPECT_FALSE(w.SetDirectory(4, "x"));
    // Ids run from 1 to 65535, and a path may have at most 259 characters so that it fits 260
    // bytes with its terminator.
    EXPECT_FALSE(w.AddEntry(0, -1, "zero"));
    EXPECT_FALSE(w.AddEntry(65536, -1, "big"));
    EXPECT_FALSE(w.AddEntry(5, -1, std::string(260, 'p').c_str()));
    EXPECT_TRUE(w.AddEntry(5, -1, "five"));
    EXPECT_TRUE(w.AddEntry(6, 2, "six"));
    EXPECT_TRUE(w.RemoveEntry(5));
    EXPECT_FALSE(w.RemoveEntry(5));
    EXPECT_EQ(w.GetCount(), 1);
    std::string dir;
    for (int n = 0; n < 4; ++n) {
        w.GetDirectory(dir, n);
        EXPECT_EQ(dir, n == 1 ? "d:\\test\\" : "") << n;
    }
    ASSERT_TRUE(w.Save(m_table.c_str(), nullptr));
    CPovTableReader r;
    ASSERT_TRUE(r.ReadFile(m_table.c_str(), nullptr));
    CPovTableReader::Entry e;
    EXPECT_FALSE(r.GetEntry(5, e));
    ASSERT_TRUE(r.GetEntry(6, e));
    EXPECT_EQ(e.holder, 2);
    EXPECT_EQ(e.path, "six");
    // Saving replaces the file through a temporary name: nothing else is left beside it.
    ASSERT_TRUE(w.Save(m_table.c_str(), nullptr));
    // Counts regular files only. A temporary file left over from either save would raise the
    // number above 1.
    int files = 0;
    for (auto& f : fs::directory_iterator(m_dir)) files += f.is_regular_file();
    EXPECT_EQ(files, 1);
    std::string error;
    EXPECT_FALSE(w.Save((m_dir + "missing/ZANK.rtb").c_str(), &error));
    EXPECT_EQ(error, "CreateFile failure");
}

// Takes one good table and damages a copy for each case, so the cases can't influence each other.
// A refused file must give the right error text and leave the reader empty, without entries from a
// partly finished walk.
TEST_F(RestableTest, RefusedFiles) {
    MakeTable({{7, "textures\\a.tga"}, {8, "b.tga"}});
    const Bytes good = Read(m_table);
    struct Case {
        const char* name;
        void (*damage)(Bytes& b);
        const char* error;
    };
    const Case cases[] = {
        {"newer signature", [](Bytes& b) { b[9] = '1'; },
         "invalid file signature (file created with previous version?)"},
        {"shorter than a signature", [](Bytes& b) { b.resize(5); },
         "invalid file signature (file created with previous version?)"},
        {"negative count", [](Bytes& b) { b[12] = b[13] = b[14] = b[15] = 0xFF; },
         "damaged resource table file"},
        {"header cut short", [](Bytes& b) { b.resize(1000); }, "damaged resource table file"},
        {"directory without terminator", [](Bytes& b) { std::memset(&b[276], 'd', 260); },
         "damaged resource table file"},
        {"path without terminator",
         [](Bytes& b) {
             // Cuts the 3 pad bytes and overwrites the terminator, so the last path reads b.tgax
             // and runs up to the end of the file.
             b.erase(b.end() - 3, b.end());
             b.back() = 'x';
         },
         "damaged resource table file"},
        {"entry cut inside its fixed part", [](Bytes& b) { b.resize(1056 + 26 + 6); },
         "damaged resource table file"},
        {"pad bytes missing", [](Bytes& b) { b.erase(b.end() - 2, b.end()); }, "damaged resource table file"},
        {"over-long path",
         [](Bytes& b) {
             // Keeps only the header and appends one entry that is well formed, with terminator
             // and pad bytes, except for its 300 characters. The length alone must cause the
             // refusal.
             b.resize(1056);
             b[12] = 1;
             Bytes e = {9, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
             e.resize(8 + 300, 'p');
             e.insert(e.end(), 4, 0);
             b.insert(b.end(), e.begin(), e.end());
         },
         "damaged resource table file"},
        {"empty file", [](Bytes& b) { b.clear(); }, "couldn't get resource table file size"},
    };
    for (const Case& c : cases) {
        Bytes b = good;
        c.damage(b);
        Write(m_table, std::string(b.begin(), b.end()));
        CPovTableReader r;
        std::string error;
        EXPECT_FALSE(r.ReadFile(m_table.c_str(), &error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(r.GetCount(), 0) << c.name;
        EXPECT_EQ(r.FindPath("a", false, 0, 65536), -1) << c.name;
    }
    // A count that claims more entries than the file holds, or an id past 65535, ends the walk.
    Bytes more = good;
    // Claims 9 entries where 2 are stored. Running out of bytes exactly between two entries is
    // accepted, unlike a cut inside an entry.
    more[12] = 9;
    Write(m_table, std::string(more.begin(), more.end()));
    CPovTableReader r;
    ASSERT_TRUE(r.ReadFile(m_table.c_str(), nullptr));
    EXPECT_TRUE(r.HasEntry(8));
    // Byte 1056 + 26 + 2 is the third byte of the second entry's id. Setting it to 1 adds 65536,
    // so id 8 becomes 65544. The same reader is used again, which also shows that a new load drops
    // the old entries: id 8 was there a moment ago.
    Bytes stop = good;
    stop[1056 + 26 + 2] = 1;  // id 65544 + 8
    Write(m_table, std::string(stop.begin(), stop.end()));
    ASSERT_TRUE(r.ReadFile(m_table.c_str(), nullptr));
    EXPECT_TRUE(r.HasEntry(7));
    EXPECT_FALSE(r.HasEntry(8));

    std::string error;
    // A missing file in an existing folder and a missing folder give different messages, each
    // followed by the full path.
    EXPECT_FALSE(r.ReadFile((m_dir + "none.rtb").c_str(), &error));
    EXPECT_EQ(error, "file not found:" + m_dir + "none.rtb");
    EXPECT_FALSE(r.ReadFile((m_dir + "nodir/none.rtb").c_str(), &error));
    EXPECT_EQ(error, "path not found:" + m_dir + "nodir/none.rtb");
}

// An end marker (an id past 65535) whose path runs to the end of the file without a terminator:
// the table loads, and an entry added to it goes where the entries end, in place of the marker,
// without reading past the file's bytes.
TEST_F(RestableTest, AddingAfterAnEndMarkerWithoutTerminator) {
    MakeTable({{7, "textures\\a.tga"}});
    Bytes b = Read(m_table);
    // Raises the count to 2 so that the walk goes on to the appended marker. Its id bytes 70 11 01
    // 00 read as 0x11170 = 70000, which is past 65535.
    b[12] = 2;
    const Bytes marker = {0x70, 0x11, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 'm', 'a', 'r', 'k'};
    b.insert(b.end(), marker.begin(), marker.end());
    Write(m_table, std::string(b.begin(), b.end()));
    CPovTableWriter w;
    ASSERT_TRUE(w.ReadFile(m_table.c_str(), nullptr));
    ASSERT_TRUE(w.AddEntry(9, -1, "nine.txt"));
    ASSERT_TRUE(w.Save(m_table.c_str(), nullptr));
    // The header, the 26 bytes of entry 7 and 12 + 8 for nine.txt. The marker's 12 bytes are gone,
    // and the count stays 2 because the new entry took its place.
    EXPECT_EQ(Read(m_table).size(), 1056u + 26u + 20u);
    CPovTableReader r;
    ASSERT_TRUE(r.ReadFile(m_table.c_str(), nullptr));
    EXPECT_EQ(r.GetCount(), 2);
    CPovTableReader::Entry e;
    ASSERT_TRUE(r.GetEntry(7, e));
    EXPECT_EQ(e.path, "textures\\a.tga");
    ASSERT_TRUE(r.GetEntry(9, e));
    EXPECT_EQ(e.path, "nine.txt");
}

TEST_F(RestableTest, RandomDamageNeverCrashes) {
    MakeTable({{7, "textures\\a.tga"}, {8, "b.tga"}, {900, "c\\d\\e.qaf"}}, {"w", "t"});
    const Bytes good = Read(m_table);
    // The fixed seed gives the same damage in each run, so a failing round can be repeated.
    std::mt19937 rng(5);
    for (int round = 0; round < 200; ++round) {
        Bytes b = good;
        for (int n = 1 + int(rng() % 3); n > 0; --n) {
            // The file has 1120 bytes and only the last 64 are entries, so an even choice would
            // hit them about once in 17 times. Odd rounds therefore aim behind the header, while
            // even rounds may hit anything.
            std::size_t at = round % 2 ? 1056 + rng() % (b.size() - 1056) : rng() % b.size();
            b[at] = std::uint8_t(rng());
        }
        // Every fifth round also cuts the file to a random shorter length, possibly to nothing.
        if (round % 5 == 0) b.resize(rng() % b.size());
        Write(m_table, std::string(b.begin(), b.end()));
        CPovTableReader r;
        // A refusal is a good outcome. Only a table that loads has to stand the search and a
        // lookup of every id, with no path longer than 259 characters.
        if (!r.ReadFile(m_table.c_str(), nullptr)) continue;
        r.FindPath("a", false, 0, 65536);
        for (std::uint32_t id = 0; id <= 65535; ++id) {
            CPovTableReader::Entry e;
            if (r.GetEntry(id, e)) {
                EXPECT_LE(e.path.size(), 259u);
            }
        }
    }
}

// ---- Lookups -----------------------------------------------------------------------------------

TEST_F(RestableTest, LookupsAndValidation) {
    MakeTable({{7, "textures\\a.tga"}});
    CPovConfig cfg;
    cfg.SetErrorCallback(Collect);
    std::string out;
    EXPECT_FALSE(cfg.GetPath(7, out, false));
    EXPECT_TRUE(Reported("PovConfig Error: GetPath: Must set data file name first"));
    EXPECT_FALSE(cfg.SetDataFile(""));
    EXPECT_TRUE(Reported("PovConfig Error: SetDataFile: string invalid"));
    ASSERT_TRUE(cfg.SetDataFile(m_table.c_str()));
    // Cleared so that the check after the next four calls proves that id 0 and an unknown id fail
    // without a report.
    g_reports.clear();
    EXPECT_FALSE(cfg.GetPath(0, out, true));
    EXPECT_FALSE(cfg.GetPath(99, out, true));
    EXPECT_FALSE(cfg.ResourceExists(99));
    EXPECT_TRUE(cfg.ResourceExists(7));
    EXPECT_TRUE(g_reports.empty());
    // The same id that failed silently for being unknown now fails with a report: the entry
    // exists, but the local directory, which is selected at the start, has no path yet.
    EXPECT_FALSE(cfg.GetPath(7, out, true));
    EXPECT_TRUE(Reported("PovConfig Error: GetPath: Local directory not set"));
    ASSERT_TRUE(cfg.SetLocalDirectory("c:\\game"));
    ASSERT_TRUE(cfg.GetPath(7, out, true));
    EXPECT_EQ(out, "c:\\game\\textures\\a.tga");
    ASSERT_TRUE(cfg.GetRelativePath(7, out));
    EXPECT_EQ(out, "textures\\a.tga");
    EXPECT_EQ(cfg.GetResID("c:\\game\\textures\\a.tga", false), 7);
    EXPECT_EQ(cfg.GetResID("C:\\GAME\\TEXTURES\\A.TGA", true), 7);
    EXPECT_EQ(cfg.GetResID("c:\\game\\none.tga", true), -1);
    // An empty path gives 0, which is no usable id, while a path that is not found gives -1.
    // Callers must tell the two apart.
    EXPECT_EQ(cfg.GetResID("", true), 0);
    EXPECT_EQ(cfg.GetNumItems(), 1);
    EXPECT_FALSE(cfg.SelectDirectory(5));
    EXPECT_FALSE(cfg.SelectDirectory(-1));
    const char* invalid = ": PovConfig Error: invalid directory passed in\n\n";
    // The refusals of 5 and -1 leave no log entry, while 6 does. The search also gives npos when
    // the log does not exist yet.
    EXPECT_EQ(ReadText(m_dir + "ZANK[PC1].log").find(invalid), std::string::npos);
    EXPECT_FALSE(cfg.SelectDirectory(6));
    EXPECT_NE(ReadText(m_dir + "ZANK[PC1].log").find(invalid), std::string::npos);
    EXPECT_TRUE(cfg.SelectDirectory(0));
    EXPECT_FALSE(cfg.GetPath(7, out, true));
    EXPECT_TRUE(Reported("PovConfig Error: GetPath: Working directory not set"));
}

TEST_F(RestableTest, ResIdCutsOnlyATruePrefix) {
    MakeTable({{7, "textures\\a.tga"}}, {"/srv/work/"});
    CPovConfig cfg;
    cfg.SetErrorCallback(Collect);
    ASSERT_TRUE(cfg.SetDataFile(m_table.c_str()));
    // The working prefix has 10 characters. Cutting that many from the second path below would
    // leave /textures\a.tga, which matches no entry; the 11 characters of the local prefix leave
    // the stored path.
    cfg.SetLocalDirectory("/home/work/");
    EXPECT_EQ(cfg.GetResID("/SRV/WORK/textures/a.tga", true), 7);
    // "work/" occurs inside the local path too; only the local prefix may be cut.
    EXPECT_EQ(cfg.GetResID("/home/work/textures\\a.tga", true), 7);
}

TEST_F(RestableTest, UserListAndResourceData) {
    MakeTable({{9, "b.txt"}, {4, "a.txt"}, {4, "a2.txt"}});
    CPovConfig cfg(m_table.c_str());
    // Asking for the id registers the computer: names stand one after another, each with its
    // terminator, and the id is the position in that list.
    EXPECT_EQ(cfg.GetLocalUserID(), 0);
    EXPECT_EQ(Read(m_dir + "ZANK.usr"), Bytes({'P', 'C', '1', 0}));
    // The same object is asked again under another name, so the id must not be remembered from the
    // first call. PC2 is added once as 1, and asking again finds it there.
    setenv("SKARVEL_COMPUTER_NAME", "PC2", 1);
    EXPECT_EQ(cfg.GetLocalUserID(), 1);
    EXPECT_EQ(cfg.GetLocalUserID(), 1);
    std::string name;
    EXPECT_TRUE(cfg.GetUserName(name, 0));
    EXPECT_EQ(name, "PC1");
    // An id without a name is no failure: the call succeeds and gives an empty string.
    EXPECT_TRUE(cfg.GetUserName(name, 5));
    EXPECT_EQ(name, "");
    std::vector<CPovConfig::ResourceSlot> slots;
    ASSERT_TRUE(cfg.CreateBuffer(slots));
    ASSERT_TRUE(cfg.GetAllResourceData(slots));
    ASSERT_EQ(slots.size(), 2u);  // id 4 twice is one resource
    EXPECT_EQ(slots[0].id, 4u);
    EXPECT_STREQ(slots[0].path, "a2.txt");
    EXPECT_EQ(slots[1].id, 9u);
}

// The log is the table's own file, read as it is written: a link at its name to a file elsewhere
// (one only root may read, say, with root playing) is no log of its own, and is replaced.
TEST_F(RestableTest, TheLogIsNeverReadThroughALink) {
    MakeTable({});
    // The length 7 takes in the literal's terminator, so the file looks like a user list or log
    // with one complete string.
    const std::string secret = m_tmp.Write("elsewhere/secret", std::string("SECRET", 7));
    fs::create_symlink(secret, m_dir + "ZANK[PC1].log");
    CPovConfig cfg(m_table.c_str());
    cfg.WriteLog("an entry");
    EXPECT_EQ(ReadText(m_dir + "ZANK[PC1].log").find("SECRET"), std::string::npos);
    EXPECT_NE(ReadText(m_dir + "ZANK[PC1].log").find("an entry"), std::string::npos);
    // symlink_status looks at the name itself. A status that follows links would report a regular
    // file even if the link were still there.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(m_dir + "ZANK[PC1].log")));
    EXPECT_EQ(ReadText(secret), std::string("SECRET", 7));
}

// Kept apart from g_reports because problems come through their own process-wide handler, not
// through a config's error callback.
std::vector<std::string> g_problems;

// A user list that is there but cannot be read is no empty list: the names in it are the ids the
// table's entries hold. Read as missing, the next start rewrote it with the one computer's name
// (and a link at its name was read: a file only root may read came back as the list). Such a
// list is said, once, and kept as it is; the local user is then unknown (-1). Only a missing list
// is made anew.
TEST_F(RestableTest, AUserListThatCannotBeReadIsSaidAndKept) {
    BrevanSetProblemHandler([](const char* text) { g_problems.emplace_back(text); });
    const struct {
        const char* what;
        std::function<bool(const std::string& list, const std::string& elsewhere)> make;
    } cases[] = {
        {"a link to a file elsewhere",
         [](const std::string& list, const std::string& elsewhere) {
             return ::symlink(elsewhere.c_str(), list.c_str()) == 0;
         }},
        {"a FIFO",
         [](const std::string& list, const std::string&) { return ::mkfifo(list.c_str(), 0600) == 0; }},
        {"a folder", [](const std::string& list, const std::string&) { return fs::create_directory(list); }},
        {"a list past the bound",
         [](const std::string& list, const std::string&) {
             // The stream closes before the file is stretched to one byte past the bound; the
             // added bytes read as zeros.
             std::ofstream(list) << "PC0";
             fs::resize_file(list, CPovConfig::kMaxUserListBytes + 1);
             return true;
         }},
        {"a list its reader may not read",
         [](const std::string& list, const std::string&) {
             std::ofstream(list) << std::string("PC0\0", 4);
             return ::geteuid() != 0 && ::chmod(list.c_str(), 0) == 0;  // root reads it all the same
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // Points the fixture at the case's own folder, so MakeTable writes there and no user list
        // of an earlier case is found.
        m_table = dir / "ZANK.rtb";
        MakeTable({});
        const std::string list = dir / "ZANK.usr";
        const std::string elsewhere = dir.Write("elsewhere/secret", std::string("SECRET", 7));
        // Skips a case that can't be set up, such as the unreadable list when the test runs as
        // root.
        if (!c.make(list, elsewhere)) continue;
        struct stat before;
        // lstat describes the link and not its target. Together with the inode compared below, it
        // shows a list swapped for a new file even if the content looked the same.
        ASSERT_EQ(::lstat(list.c_str(), &before), 0);
        g_problems.clear();
        CPovConfig cfg(m_table.c_str());
        // The start value proves that GetUserName really wrote the empty name and did not just
        // leave the string alone.
        std::string user = "?";
        EXPECT_TRUE(cfg.GetUserName(user, 0));
        EXPECT_EQ(user, "") << "read as a list";
        EXPECT_EQ(cfg.GetLocalUserID(), -1);
        EXPECT_EQ(cfg.GetLocalUserID(), -1);
        struct stat after;
        ASSERT_EQ(::lstat(list.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the list was replaced";
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(ReadText(elsewhere), std::string("SECRET", 7));
        // The user name and the local id were asked for in three calls, yet only one problem may
        // have been raised.
        EXPECT_EQ(g_problems.size(), 1u) << "said once";
        // An EXPECT does not stop the test, so the first element may only be read if there is one.
        if (!g_problems.empty()) {
            EXPECT_NE(g_problems[0].find("the user list " + list + " cannot be read"), std::string::npos)
                << g_problems[0];
        }
    }
    BrevanSetProblemHandler(nullptr);
}

TEST_F(RestableTest, LogKeepsTheLast100000Bytes) {
    MakeTable({});
    CPovConfig cfg(m_table.c_str());
    const std::string log = m_dir + "ZANK[PC1].log";
    Write(log, std::string(99900, '.'));
    const std::string text(150, 'm');
    cfg.WriteLog(text.c_str());
    std::string after = ReadText(log);
    // 99900 + 154 = 100054 even before the time stamp is counted, so one entry may carry the log
    // past 100000. The next write brings it down to exactly 100000, with the newest entry whole at
    // the end.
    EXPECT_GT(after.size(), 100000u);
    EXPECT_EQ(after.substr(after.size() - 154), ": " + text + "\n\n");
    EXPECT_NE(after.find(" - "), std::string::npos);
    cfg.WriteLog("newest");
    after = ReadText(log);
    EXPECT_EQ(after.size(), 100000u);
    EXPECT_EQ(after.substr(after.size() - 10), ": newest\n\n");
}

// ---- Editing -----------------------------------------------------------------------------------

class EditorTest : public RestableTest {
protected:
    // The base SetUp must run first, since the folder names are built from m_dir. The release
    // directory stays empty on purpose for Promotion, and the local one is set as number 4 through
    // the editor, not in MakeTable.
    void SetUp() override {
        RestableTest::SetUp();
        m_work = m_dir + "work/";
        m_local = m_dir + "local/";
        m_archive = m_dir + "archive/";
        MakeTable({{7, "tex\\a.tga"}}, {m_work, m_dir + "test/", "", m_archive});
        Write(m_work + "tex/a.tga", "working");
        m_ed = std::make_unique<CPovConfigEditor>();
        m_ed->SetErrorCallback(Collect);
        ASSERT_TRUE(m_ed->SetDataFile(m_table.c_str()));
        ASSERT_TRUE(m_ed->SetDirectoryPath(4, m_local.c_str()));
    }
    std::string m_work, m_local, m_archive;
    std::unique_ptr<CPovConfigEditor> m_ed;
};

TEST_F(EditorTest, CheckOutAndBack) {
    // The local folder does not exist yet, so check-out has to create it along with the copy. The
    // copy must be writable, as it is about to be edited.
    ASSERT_TRUE(m_ed->CheckOut(7));
    EXPECT_EQ(m_ed->CheckedOutTo(7), 0);
    EXPECT_EQ(ReadText(m_local + "tex/a.tga"), "working");
    EXPECT_FALSE(pf::IsReadOnly(m_local + "tex/a.tga"));
    EXPECT_NE(ReadText(m_dir + "ZANK[PC1].log").find("CHECKING OUT:7"), std::string::npos);
    EXPECT_FALSE(m_ed->CheckOut(7));
    EXPECT_TRUE(Reported("CheckOut: failure because file's already checked out"));
    EXPECT_FALSE(m_ed->CheckOut(9));
    EXPECT_TRUE(Reported("PovConfig Error: CheckOut: Resource 9 is empty"));

    // Versions 0 and 1 exist: check-in archives the old working copy as 2.
    Write(m_archive + "tex/a.tga_0", "v0");
    Write(m_archive + "tex/a.tga_1", "v1");
    Write(m_local + "tex/a.tga", "edited");
    // Check-in saves the old working copy under the first free version number, puts the local copy
    // in its place, makes both read-only and releases the hold. The second attempt below fails
    // because the holder is then -1.
    ASSERT_TRUE(m_ed->CheckIn(7));
    EXPECT_EQ(ReadText(m_archive + "tex/a.tga_2"), "working");
    EXPECT_EQ(ReadText(m_work + "tex/a.tga"), "edited");
    EXPECT_TRUE(pf::IsReadOnly(m_work + "tex/a.tga"));
    EXPECT_TRUE(pf::IsReadOnly(m_local + "tex/a.tga"));
    EXPECT_EQ(m_ed->CheckedOutTo(7), -1);
    EXPECT_FALSE(m_ed->CheckIn(7));
    EXPECT_TRUE(Reported("CheckIn Error: tried to check in a file that's not checked out!"));
    EXPECT_FALSE(m_ed->UndoCheckOut(7, false));
    EXPECT_TRUE(
        Reported("PovConfig Error: tried to undo a checkout on a file that's not already checked out"));
}

TEST_F(EditorTest, OtherUsersHold) {
    // The environment alone decides who acts, so one editor object can play both computers: OTHER
    // takes the resource, then PC1 meets the hold.
    setenv("SKARVEL_COMPUTER_NAME", "OTHER", 1);
    ASSERT_TRUE(m_ed->CheckOut(7));
    setenv("SKARVEL_COMPUTER_NAME", "PC1", 1);
    EXPECT_FALSE(m_ed->CheckOut(7));
    EXPECT_TRUE(Reported("CheckOut: failure because file's already checked out to someone else"));
    EXPECT_FALSE(m_ed->CheckIn(7));
    EXPECT_TRUE(Reported("CheckIn Error: tried to check in a file that's checked out by someone else!"));
    EXPECT_FALSE(m_ed->DeleteResource(7));
    EXPECT_TRUE(Reported("PovConfig Error: attempt to remove a checked out resource\n"));
    // Any holder may be released.
    EXPECT_TRUE(m_ed->UndoCheckOut(7, true));
    EXPECT_TRUE(m_ed->DeleteResource(7));
    EXPECT_FALSE(m_ed->ResourceExists(7));
}

TEST_F(EditorTest, FlushArchiveKeepsTheNewest) {
    for (int v = 0; v < 4; ++v) Write(m_archive + "tex/a.tga_" + std::to_string(v), "v" + std::to_string(v));
    // Of v0 to v3 only v3 is kept, and it is renumbered to _0, so the numbers start from 0 again.
    // A negative amount is refused and logged.
    ASSERT_TRUE(m_ed->FlushArchive(1));
    EXPECT_EQ(ReadText(m_archive + "tex/a.tga_0"), "v3");
    EXPECT_FALSE(fs::exists(m_archive + "tex/a.tga_1"));
    EXPECT_FALSE(m_ed->FlushArchive(-1));
    EXPECT_NE(ReadText(m_dir + "ZANK[PC1].log").find("Invalid parameter"), std::string::npos);
}

TEST_F(EditorTest, Promotion) {
    ASSERT_TRUE(m_ed->PromoteToTest(7));
    EXPECT_EQ(ReadText(m_dir + "test/tex/a.tga"), "working");
    EXPECT_TRUE(pf::IsReadOnly(m_dir + "test/tex/a.tga"));
    EXPECT_FALSE(m_ed->PromoteToRelease(7));
    EXPECT_TRUE(
        Reported("PovConfig: tried to promote resources without setting the Release directory first"));
    g_reports.clear();
    // The release directory is still unset here, yet no report comes: id 0 is turned away before
    // the directory is looked at.
    EXPECT_FALSE(m_ed->PromoteToRelease(0));
    EXPECT_TRUE(g_reports.empty());
    ASSERT_TRUE(m_ed->SetDirectoryPath(2, (m_dir + "rel").c_str()));
    ASSERT_TRUE(m_ed->PromoteToRelease(7));
    EXPECT_EQ(ReadText(m_dir + "rel/tex/a.tga"), "working");
}

TEST_F(EditorTest, SetDirectoryPathAndSetPath) {
    // Swaps the table under the running editor for one without directories, so the calls below
    // have to work on the file as it is now.
    fs::remove(m_table);
    MakeTable({{7, "tex\\a.tga"}});
    // Setting up the editor already made a user list. It is removed so that the check further down
    // proves the new save wrote it.
    fs::remove(m_dir + "ZANK.usr");
    ASSERT_TRUE(m_ed->SetDirectoryPath(4, "c:\\game\\data\\"));
    EXPECT_EQ(m_ed->GetLocalDirectory(), "c:\\game\\data\\");
    EXPECT_TRUE(fs::exists(m_dir + "ZANK.usr"));  // the save registered this computer
    ASSERT_TRUE(m_ed->SetPath(12, "new\\b.txt"));
    std::string path;
    ASSERT_TRUE(m_ed->GetRelativePath(12, path));
    EXPECT_EQ(path, "new\\b.txt");
    // A resource added through SetPath is at once held by the computer that added it, here user 0.
    EXPECT_EQ(m_ed->CheckedOutTo(12), 0);
    ASSERT_TRUE(m_ed->CreateNewTable((m_dir + "other.rtb").c_str()));
    EXPECT_EQ(Read(m_dir + "other.rtb").size(), 1056u);
}

TEST_F(EditorTest, MostUpToDateFiles) {
    const std::string local = m_local + "tex/a.tga";
    ASSERT_TRUE(m_ed->SelectDirectory(0));
    // Missing local copy: copied, stamped now, read-only.
    ASSERT_TRUE(m_ed->GetMostUpToDateFiles(false, -1, 0));
    EXPECT_EQ(ReadText(local), "working");
    EXPECT_TRUE(pf::IsReadOnly(local));
    // A newer local copy stays.
    Write(local, "mine");
    // The local copy is dated 2000000000 and the working one 1000000000, so the local one stays.
    // Later it gets 900000000, is older, and is overwritten. Fixed times keep the result
    // independent of how fast the test runs.
    pf::SetFileTime(local, 2000000000);
    pf::SetFileTime(m_work + "tex/a.tga", 1000000000);
    ASSERT_TRUE(m_ed->GetMostUpToDateFiles(false, -1, 0));
    EXPECT_EQ(ReadText(local), "mine");
    // An older one is replaced.
    pf::SetFileTime(local, 900000000);
    ASSERT_TRUE(m_ed->GetMostUpToDateFiles(false, -1, 0));
    EXPECT_EQ(ReadText(local), "working");
}

}  // namespace
