// Resource configuration and resource libraries: round trips through AddData/AddFile and
// Extract, the selection rules between copies, and damaged files refused without crashing.
#include <gtest/gtest.h>

#include "../platform/TempDir.h"
#include "../support/PlantedNodes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/BrevanCompress.h"
#include "base/BrevanFile.h"
#include "base/BrevanReport.h"
#include "base/BrevanResourceConfig.h"
#include "base/BrevanResourceLibrary.h"
#include "platform/fs.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Declared ahead of its definition because the fixture's Extract uses it.
Bytes Text(const char* s);

std::vector<std::string> g_debug;
std::vector<std::string> g_output;

// Gives each test a temporary folder of its own and records debug and output messages while it
// runs. Library pairs and loose files both hang on Base(): the pairs are lib0001.RFH and
// lib0001.RFD beside the folder lib, and the loose files lie inside that folder.
class ResLib : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_tmp.Path().empty());
        m_dir = m_tmp.Path();
        g_debug.clear();
        g_output.clear();
        BrevanSetDebugSink([](const char* t) { g_debug.emplace_back(t); });
        // The default output handler ends the process on a formatted message; recording it instead
        // lets a test go on and inspect the text.
        BrevanSetOutputHandler([](int, const char* t) { g_output.emplace_back(t); });
    }
    void TearDown() override {
        BrevanSetDebugSink(nullptr);
        BrevanSetOutputHandler(nullptr);
    }
    std::string Base() const { return m_dir + "/lib"; }
    void WriteFile(const std::string& path, const Bytes& bytes) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    Bytes ReadFile(const std::string& path) {
        std::vector<std::uint8_t> b;
        pf::ReadWholeFile(path, b);
        return b;
    }
    // Adds name to a new pair of the set (the pair after the last one that exists).
    bool AddToNewPair(const std::string& name, const Bytes& bytes, std::int32_t time, int method = 0) {
        // The library lives only for this call, so its files are closed before a test reads,
        // renames or damages them. A second call opens the set afresh and therefore starts the
        // next pair.
        CBrevanResourceLibrary lib;
        lib.Init(Base().c_str(), false, false);
        return lib.AddData(name.c_str(), bytes.data(), std::uint32_t(bytes.size()), time, method, 6);
    }
    // Both ways out of a library, which must agree: a new malloc block (Extract) and the
    // caller's vector (ExtractInto, the asset manager's), given one already holding bytes.
    Bytes Extract(CBrevanResourceLibrary& lib, const char* name, bool* found = nullptr) {
        // Starting from a filled vector shows whether old bytes survive: on success the vector
        // must equal the extracted block exactly, and on failure it must be empty.
        Bytes into = Text("bytes of an earlier asset");
        const bool intoFound = lib.ExtractInto(name, into);
        std::uint32_t size = 0;
        void* p = lib.Extract(name, size);
        EXPECT_EQ(intoFound, p != nullptr) << name;
        if (found) *found = p != nullptr;
        if (!p) {
            EXPECT_TRUE(into.empty()) << name;
            return {};
        }
        Bytes b(static_cast<std::uint8_t*>(p), static_cast<std::uint8_t*>(p) + size);
        // The block from Extract belongs to the caller and is released with free.
        std::free(p);
        EXPECT_EQ(into, b) << name;
        return b;
    }
    // Looks for the text inside single messages, so a text split over two debug calls would not be
    // found.
    bool DebugSaid(const char* text) const {
        for (const auto& s : g_debug)
            if (s.find(text) != std::string::npos) return true;
        return false;
    }
    TempDir m_tmp;
    std::string m_dir;
};

Bytes Text(const char* s) { return Bytes(s, s + std::strlen(s)); }

// Every seventh byte is random and the rest follow a repeating pattern: a random byte, then
// "bcabab", then a random byte again. That compresses well without being trivial. The generator is
// seeded, so calling it again with the same arguments gives the same bytes, and tests compare
// against a second call.
Bytes Mixed(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = std::uint8_t(i % 7 == 0 ? rng() : "abcab"[i % 5]);
    return b;
}

TEST_F(ResLib, RoundTripThroughEveryMethod) {
    const Bytes plain = Mixed(50000, 1), huff = Mixed(30000, 2), zlib = Mixed(70000, 3);
    {
        // The inner scope closes the writer, so the library opened below works only from what
        // reached the disk.
        CBrevanResourceLibrary lib;
        lib.Init(Base().c_str(), false, false);
        ASSERT_TRUE(lib.AddData("data\\plain.bin", plain.data(), 50000, 10, 0, 0));
        ASSERT_TRUE(lib.AddData("data/huff.bin", huff.data(), 30000, 11, 1, 0));
        ASSERT_TRUE(lib.AddData("zlib.bin", zlib.data(), 70000, 12, 2, 9));
    }
    CBrevanResourceLibrary lib;
    EXPECT_TRUE(lib.Init(Base().c_str(), false, false));
    // Three adds through one open library share a single pair, so the next free number is 2.
    EXPECT_EQ(lib.GetNextLibraryNumber(), 2u);
    ASSERT_EQ(lib.Entries().size(), 3u);
    // Descending byte order; "/" became "\".
    EXPECT_EQ(lib.Entries()[0].name, "zlib.bin");
    EXPECT_EQ(lib.Entries()[1].name, "data\\plain.bin");
    EXPECT_EQ(lib.Entries()[2].name, "data\\huff.bin");
    EXPECT_EQ(lib.Entries()[2].method, 1u);
    EXPECT_EQ(lib.Entries()[0].method, 2u);
    // Proves that the data really was packed and did not fall back to being stored plain.
    EXPECT_LT(lib.Entries()[0].storedSize, 70000u);
    EXPECT_EQ(Extract(lib, "data\\plain.bin"), plain);
    // Lookups ignore case, although the entry keeps the spelling it was added with.
    EXPECT_EQ(Extract(lib, "DATA\\HUFF.BIN"), huff);
    EXPECT_EQ(Extract(lib, "Zlib.Bin"), zlib);
    bool found = true;
    Extract(lib, "missing.bin", &found);
    EXPECT_FALSE(found);
    // The same entries through the preloaded path.
    CBrevanResourceLibrary pre;
    // The last argument of Init turns preloading on.
    EXPECT_TRUE(pre.Init(Base().c_str(), false, true));
    EXPECT_EQ(Extract(pre, "data\\huff.bin"), huff);
}

TEST_F(ResLib, StoredFileLayout) {
    ASSERT_TRUE(AddToNewPair("a.txt", Text("0123456789"), 1234));
    Bytes header = ReadFile(Base() + "0001.RFH");
    Bytes data = ReadFile(Base() + "0001.RFD");
    EXPECT_EQ(data, Text("0123456789"));
    // A record has 20 fixed bytes followed by the name; "a.txt" takes 6 bytes with its terminator.
    ASSERT_EQ(header.size(), 20u + 6u);
    // The words are little-endian: 6 is the name length, the bytes D2 04 are the time (210 + 4 *
    // 256 = 1234), and 10 is the size of the data.
    const Bytes expected = {6, 0, 0, 0, 0xD2, 4, 0, 0,   0,   0,   0,   0,   10,
                            0, 0, 0, 0, 0,    0, 0, 'a', '.', 't', 'x', 't', 0};
    EXPECT_EQ(header, expected);
}

TEST_F(ResLib, AddFileFromDisk) {
    // AddFile takes a path under the base folder and stores the part after it as the entry's name,
    // with "/" turned into "\".
    const std::string file = Base() + "/textures/a.tga";
    WriteFile(file, Mixed(4000, 4));
    WriteFile(Base() + "/empty.bin", {});
    {
        CBrevanResourceLibrary lib;
        lib.Init(Base().c_str(), false, false);
        EXPECT_TRUE(lib.AddFile(file.c_str(), 1, 0));
        EXPECT_FALSE(lib.AddFile((Base() + "/empty.bin").c_str(), 0, 0));
        EXPECT_TRUE(DebugSaid("File Has zero size\n"));
        EXPECT_FALSE(lib.AddFile((Base() + "/none.bin").c_str(), 0, 0));
        EXPECT_TRUE(DebugSaid("Could not access target file!\n"));
        // A path outside the base folder has no name within the library, so it is refused.
        EXPECT_FALSE(lib.AddFile((m_dir + "/elsewhere.bin").c_str(), 0, 0));
    }
    // Only the one good file was written.
    EXPECT_EQ(ReadFile(Base() + "0001.RFH").size(), 20u + 15u);
    CBrevanResourceLibrary lib;
    lib.Init(Base().c_str(), false, false);
    const CBrevanResourceLibrary::Entry* e = lib.FindEntry("TEXTURES\\A.TGA");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->name, "textures\\a.tga");
    // The loose file still lies on disk, but it has not changed since it was packed, so the copy
    // in pair 1 serves the name.
    EXPECT_EQ(e->library, 1u);
    EXPECT_EQ(Extract(lib, "textures\\a.tga"), Mixed(4000, 4));
    // Adding the same file again is refused: the packed copy is not older.
    EXPECT_FALSE(lib.AddFile(file.c_str(), 0, 0));
    EXPECT_TRUE(DebugSaid("File is not more recent than the existing library\n"));
    // ExtractToFile writes the entry back under the path it was given.
    fs::remove(file);
    EXPECT_TRUE(lib.ExtractToFile(file.c_str()));
    EXPECT_EQ(ReadFile(file), Mixed(4000, 4));
}

TEST_F(ResLib, EmptyFileWritesNothing) {
    CBrevanResourceLibrary lib;
    lib.Init(Base().c_str(), false, false);
    Bytes none;
    // Data of size zero is refused before either file of the pair is made.
    EXPECT_FALSE(lib.AddData("x", none.data(), 0, 1, 0, 0));
    EXPECT_FALSE(fs::exists(Base() + "0001.RFH"));
    EXPECT_FALSE(fs::exists(Base() + "0001.RFD"));
}

// Five bytes cannot gain from packing, since the tables of the Huffman format alone outweigh them:
// 5000 equal bytes still take 2060. Such an entry is stored plain, and its record must then say
// method 0 and size 5, or extraction would try to unpack raw bytes.
TEST_F(ResLib, PackedLargerThanPlainIsStored) {
    ASSERT_TRUE(AddToNewPair("small.bin", Text("xyzzy"), 5, 1));
    ASSERT_TRUE(AddToNewPair("small2.bin", Text("xyzzy"), 5, 2));
    CBrevanResourceLibrary lib;
    lib.Init(Base().c_str(), false, false);
    for (const char* name : {"small.bin", "small2.bin"}) {
        const auto* e = lib.FindEntry(name);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->method, 0u);
        EXPECT_EQ(e->storedSize, 5u);
        EXPECT_EQ(Extract(lib, name), Text("xyzzy"));
    }
}

TEST_F(ResLib, NewestCopyWins) {
    struct Case {
        const char* name;
        std::int32_t first, second;  // times of the copies in pairs 1 and 2
        const char* expect;
    };
    const Case cases[] = {
        {"equal times keep the lower pair", 100, 100, "one"},
        {"a newer later pair wins", 100, 101, "two"},
        {"an older later pair loses", 101, 100, "one"},
    };
    for (const Case& c : cases) {
        // Each case needs an empty folder, or pairs of the case before would join the set.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        // Pair 2 is written first (as pair 1, then renamed): adding an older copy after a
        // newer one is refused.
        ASSERT_TRUE(AddToNewPair("f.txt", Text("two"), c.second));
        fs::rename(Base() + "0001.RFH", Base() + "0002.RFH");
        fs::rename(Base() + "0001.RFD", Base() + "0002.RFD");
        // With no lib0001.RFH present, the numbering ends at once. The copy in pair 2 is not seen,
        // so this add is accepted and becomes pair 1.
        ASSERT_TRUE(AddToNewPair("f.txt", Text("one"), c.first)) << c.name;
        CBrevanResourceLibrary lib;
        lib.Init(Base().c_str(), false, false);
        EXPECT_EQ(Extract(lib, "F.TXT"), Text(c.expect)) << c.name;
    }
}

TEST_F(ResLib, LooseFilesAgainstPackedCopies) {
    // Time 100 lies just after the start of 1970 and 2000000000 falls in 2033. The loose files,
    // written now, are newer than the first packed copy and older than the second, which holds for
    // as long as the clock stands between the two.
    ASSERT_TRUE(AddToNewPair("newer.txt", Text("packed"), 100));
    ASSERT_TRUE(AddToNewPair("older.txt", Text("packed"), 2000000000));
    WriteFile(Base() + "/newer.txt", Text("loose"));
    WriteFile(Base() + "/older.txt", Text("loose"));
    WriteFile(Base() + "/only.txt", Text("loose only"));
    fs::create_directories(Base() + "/subdir");
    CBrevanResourceLibrary lib;
    lib.Init(Base().c_str(), false, false);
    EXPECT_EQ(Extract(lib, "newer.txt"), Text("loose"));
    EXPECT_EQ(Extract(lib, "older.txt"), Text("packed"));
    EXPECT_EQ(Extract(lib, "ONLY.TXT"), Text("loose only"));
    // Folders found while scanning for loose files do not become entries.
    EXPECT_FALSE(lib.FindEntry("subdir"));
    // A loose file that vanished after the scan is a failure, not a crash.
    fs::remove(Base() + "/only.txt");
    bool found = true;
    Extract(lib, "only.txt", &found);
    EXPECT_FALSE(found);
}

TEST_F(ResLib, NamesThatDifferOnlyInCase) {
    ASSERT_TRUE(AddToNewPair("TEXTURES\\A.TGA", Text("upper"), 1));
    ASSERT_TRUE(AddToNewPair("textures\\a.tga", Text("lower"), 1));
    CBrevanResourceLibrary lib;
    lib.Init(Base().c_str(), false, false);
    // Entries are told apart by their exact spelling, so the second add does not replace the
    // first.
    EXPECT_EQ(lib.Entries().size(), 2u);
    // Both are kept; the one that sorts higher (lower case) is found.
    EXPECT_EQ(Extract(lib, "Textures\\A.tga"), Text("lower"));
}

TEST_F(ResLib, GapInHeaderNumbersEndsTheSet) {
    ASSERT_TRUE(AddToNewPair("one.txt", Text("1"), 1));
    ASSERT_TRUE(AddToNewPair("two.txt", Text("2"), 1));
    ASSERT_TRUE(AddToNewPair("three.txt", Text("3"), 1));
    fs::remove(Base() + "0002.RFH");
    fs::remove(Base() + "0002.RFD");
    CBrevanResourceLibrary lib;
    EXPECT_TRUE(lib.Init(Base().c_str(), false, false));
    // Pair numbers are read upwards until a header is missing. Pair 3 is still on disk but out of
    // reach, and the next add would fill number 2.
    EXPECT_EQ(lib.GetNextLibraryNumber(), 2u);
    EXPECT_TRUE(lib.FindEntry("one.txt"));
    EXPECT_FALSE(lib.FindEntry("three.txt"));
}

TEST_F(ResLib, MissingDataFileStillServesLooseFiles) {
    ASSERT_TRUE(AddToNewPair("packed.txt", Text("p"), 1));
    WriteFile(Base() + "/loose.txt", Text("l"));
    fs::remove(Base() + "0001.RFD");
    CBrevanResourceLibrary lib;
    // The header is still read and its entry listed, but there is no data file behind it.
    // Extracting that entry fails with a note, while a loose file is read from its own path and
    // still works.
    EXPECT_FALSE(lib.Init(Base().c_str(), false, false));
    bool found = true;
    Extract(lib, "packed.txt", &found);
    EXPECT_FALSE(found);
    EXPECT_TRUE(DebugSaid("Error - trying to extract data when the library is not open\n"));
    EXPECT_EQ(Extract(lib, "loose.txt"), Text("l"));
}

TEST_F(ResLib, RefusesAPairPastTheLast) {
    // Empty files are enough to occupy the numbers 1 to 199, the highest a pair may have. The next
    // number then reads 200, and an add must fail without making that file.
    for (int n = 1; n <= 199; ++n) WriteFile(CBrevanResourceLibrary::HeaderName(Base(), n), {});
    for (int n = 1; n <= 199; ++n) WriteFile(CBrevanResourceLibrary::DataName(Base(), n), {});
    CBrevanResourceLibrary lib;
    EXPECT_TRUE(lib.Init(Base().c_str(), false, false));
    EXPECT_EQ(lib.GetNextLibraryNumber(), 200u);
    EXPECT_FALSE(lib.AddData("x", "abc", 3, 1, 0, 0));
    EXPECT_FALSE(fs::exists(Base() + "0200.RFH"));
}

// The new pair's files are the library's own, made or grown in place: what stands at their names
// and is no file of the library's own is refused, never written through. Dangling links at
// BASE0001.RFH/.RFD made files outside the library's folder, a link at the .RFD appended the blob
// to a file elsewhere, a FIFO held the add up and a device took the blob. The add fails with its
// note, leaves nothing of its own behind and what stood there as it was. A data file that an add
// stopped before its record left behind is a file of the library's: it is appended to.
TEST_F(ResLib, TheNewPairIsNeverWrittenThroughWhatStandsAtItsNames) {
    // Stands for a file that is none of the library's. The same path with ".made" added must stay
    // absent; it would appear if the add wrote through a dangling link.
    const std::string players = m_dir + "/elsewhere/player.txt";
    const std::string header = CBrevanResourceLibrary::HeaderName(Base(), 1);
    const std::string data = CBrevanResourceLibrary::DataName(Base(), 1);
    using planted::Node;
    const struct {
        const char* name;
        std::optional<Node> node;  // what stands there; none: a data file of the library's
        bool atHeader;
        const char* note;  // null: added
    } cases[] = {
        {"a dangling link at the header", Node::DanglingLink, true, "Could not open header file!\n"},
        {"a FIFO at the header", Node::Fifo, true, "Could not open header file!\n"},
        {"a device at the header", Node::Device, true, "Could not open header file!\n"},
        {"a dangling link at the data file", Node::DanglingLink, false, "Could not open data file!\n"},
        {"a link to a file at the data file", Node::LinkToFile, false, "Could not open data file!\n"},
        {"a FIFO at the data file", Node::Fifo, false, "Could not open data file!\n"},
        {"a device at the data file", Node::Device, false, "Could not open data file!\n"},
        {"a data file left by an add stopped halfway", std::nullopt, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Base());
        fs::remove(header);
        fs::remove(data);
        fs::remove(players + ".made");
        WriteFile(players, Text("the player's"));
        fs::create_directories(Base());
        const std::string at = c.atHeader ? header : data;
        // Without a node to plant, an ordinary data file holding "orphan" takes its place.
        const bool made = c.node ? planted::Plant(*c.node, at, players)
                                 : bool(std::ofstream(at, std::ios::binary) << "orphan");
        if (!made) {
            // A failed planting is accepted only for a node this system cannot make; otherwise the
            // case would be skipped unnoticed.
            EXPECT_TRUE(c.node && !planted::CanPlant(*c.node)) << "could not plant it";
            continue;  // devices need root
        }
        struct stat before;
        // lstat looks at the link itself; stat would follow it and fail on a dangling one.
        ASSERT_EQ(::lstat(at.c_str(), &before), 0);
        g_debug.clear();
        // Opening a FIFO can block until the other end is opened, so the add runs under a guard
        // that keeps the test from hanging.
        const bool added =
            planted::WithoutWaiting([&] { return AddToNewPair("a.txt", Text("packed"), 1); }, at, "the add");
        EXPECT_EQ(added, c.note == nullptr);
        EXPECT_EQ(ReadFile(players), Text("the player's"));
        EXPECT_FALSE(fs::exists(players + ".made"));
        if (c.note) {
            EXPECT_TRUE(DebugSaid(c.note));
            struct stat after;
            ASSERT_EQ(::lstat(at.c_str(), &after), 0);
            EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT) << "what stood there changed";
            // symlink_status does not follow links, so even a dangling link left at the other name
            // of the pair would count as a leftover.
            EXPECT_FALSE(fs::exists(fs::symlink_status(c.atHeader ? data : header)))
                << "a file of the add was left";
        } else {
            CBrevanResourceLibrary lib;
            ASSERT_TRUE(lib.Init(Base().c_str(), false, false));
            EXPECT_EQ(Extract(lib, "a.txt"), Text("packed"));
            // The six bytes of "orphan" stay in front and the new data follows at offset 6. The
            // extraction above shows that the record points past them.
            EXPECT_EQ(ReadFile(data), Text("orphanpacked"));
        }
    }
}

// Damaged headers: the records before the damage stay usable, nothing is read past the file.
TEST_F(ResLib, DamagedHeaderRecords) {
    // The first two records take 20 + 10 and 20 + 12 bytes, so the third starts at 30 + 32 = 62.
    // Changing the names added below moves this offset.
    static constexpr std::size_t kLast = 62;  // offset of the record the cases damage
    struct Case {
        const char* name;
        void (*damage)(Bytes& header);
    };
    // The cases cover a file that ends too early, lengths that cannot be right and names that
    // break the terminator rule. The huge length is the bytes FF FF FF 7F, read as 2147483647. The
    // zero written five bytes from the end replaces the "t" after the dot, so the name would end
    // at "last-one.".
    const Case cases[] = {
        {"cut inside the fixed fields", [](Bytes& h) { h.resize(kLast + 10); }},
        {"cut inside the name", [](Bytes& h) { h.erase(h.end() - 3, h.end()); }},
        {"cut after the length word", [](Bytes& h) { h.resize(kLast + 4); }},
        {"huge name length",
         [](Bytes& h) { h[kLast] = h[kLast + 1] = h[kLast + 2] = 0xFF, h[kLast + 3] = 0x7F; }},
        {"zero name length", [](Bytes& h) { std::memset(&h[kLast], 0, 4); }},
        {"name without its terminator", [](Bytes& h) { h.back() = 'x'; }},
        {"two zero bytes in the name", [](Bytes& h) { h[h.size() - 5] = 0; }},
    };
    for (const Case& c : cases) {
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        CBrevanResourceLibrary writer;
        writer.Init(Base().c_str(), false, false);
        ASSERT_TRUE(writer.AddData("first.txt", "11", 2, 1, 0, 0));
        ASSERT_TRUE(writer.AddData("second.txtx", "22", 2, 1, 0, 0));  // 20 + 12 bytes
        ASSERT_TRUE(writer.AddData("third.txt", "33", 2, 1, 0, 0));    // 20 + 10 bytes
        Bytes header = ReadFile(Base() + "0001.RFH");
        ASSERT_EQ(header.size(), 30u + 32u + 30u);
        // The last record is replaced by one that the cases damage.
        header.resize(kLast);
        const char* name = "last-one.txtx";
        Bytes rec(20, 0);
        // The name length counts the terminator: 13 characters and one zero byte make 14. The size
        // is 2, and the 4 equals the bytes that the first two blobs take up.
        rec[0] = 14;
        rec[12] = 2;
        rec[16] = 4;
        header.insert(header.end(), rec.begin(), rec.end());
        // Copying 14 bytes from the literal brings its terminator along. Undamaged, this record
        // would be well formed, so what fails below is due to the case's own change.
        header.insert(header.end(), name, name + 14);
        ASSERT_EQ(header.size(), 62u + 34u);
        c.damage(header);
        WriteFile(Base() + "0001.RFH", header);
        CBrevanResourceLibrary lib;
        lib.Init(Base().c_str(), false, false);
        EXPECT_EQ(Extract(lib, "first.txt"), Text("11")) << c.name;
        EXPECT_EQ(Extract(lib, "second.txtx"), Text("22")) << c.name;
        // Serving the good records is not enough; the library must also remember that a header was
        // cut off by damage.
        EXPECT_TRUE(lib.HeadersDamaged()) << c.name;
    }
}

// One to three bytes after the last record are no record (a record needs its first four
// bytes): every record is read and the header is not damaged.
TEST_F(ResLib, StrayBytesAfterTheLastRecord) {
    for (std::size_t stray = 1; stray <= 3; ++stray) {
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        CBrevanResourceLibrary writer;
        writer.Init(Base().c_str(), false, false);
        ASSERT_TRUE(writer.AddData("first.txt", "11", 2, 1, 0, 0));
        ASSERT_TRUE(writer.AddData("second.txt", "22", 2, 1, 0, 0));
        Bytes header = ReadFile(Base() + "0001.RFH");
        // Appends one, two or three bytes, each fewer than the four of a name length, so no
        // further record can begin.
        header.insert(header.end(), stray, 0x41);
        WriteFile(Base() + "0001.RFH", header);
        CBrevanResourceLibrary lib;
        EXPECT_TRUE(lib.Init(Base().c_str(), false, false));
        EXPECT_FALSE(lib.HeadersDamaged()) << stray;
        EXPECT_EQ(Extract(lib, "first.txt"), Text("11")) << stray;
        EXPECT_EQ(Extract(lib, "second.txt"), Text("22")) << stray;
    }
}

TEST_F(ResLib, DamagedBlobsGiveNoBlock) {
    const Bytes input = Mixed(20000, 5);
    struct Case {
        const char* name;
        int method;
        std::size_t at;       // offset in the blob to overwrite
        std::uint32_t value;  // u32 written there
    };
    // Going by the case names, a Huffman blob starts with its size word at 0 and its root at 4.
    // The claimed 20000 * 40 = 800000 bytes cannot come from a blob smaller than its 20000 plain
    // bytes: that is under 160000 bits, with at least one bit needed per byte. For zlib the size
    // must match exactly, so one more or one less than 20000 is already damage.
    const Case cases[] = {
        {"huffman root beyond the node table", 1, 4, 9999},
        {"huffman child beyond the node table", 1, 8 + 4 * 256, 0xFFFF},
        {"huffman size word larger than its data", 1, 0, 20000 * 40},
        {"zlib size word larger than the stream", 2, 0, 20001},
        {"zlib size word smaller than the stream", 2, 0, 19999},
        {"zlib damaged stream", 2, 40, 0xDEADBEEF},
    };
    // A one-value Huffman blob may claim any length; four gigabytes is damage.
    {
        ASSERT_TRUE(AddToNewPair("one.bin", Bytes(5000, 'x'), 1, 1));
        Bytes data = ReadFile(Base() + "0001.RFD");
        // Equal bytes leave almost nothing but the table, so the size stays at 2060 however long
        // the input was.
        ASSERT_EQ(data.size(), 2060u);
        // Sets the size word to 0xFFFFFFFF, that is 4294967295 bytes.
        std::memset(data.data(), 0xFF, 4);
        WriteFile(Base() + "0001.RFD", data);
        CBrevanResourceLibrary lib;
        lib.Init(Base().c_str(), false, false);
        bool found = true;
        Extract(lib, "one.bin", &found);
        EXPECT_FALSE(found);
    }
    for (const Case& c : cases) {
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        ASSERT_TRUE(AddToNewPair("blob.bin", input, 1, c.method));
        Bytes data = ReadFile(Base() + "0001.RFD");
        // Writes the value with its low byte first: 9999 is 0x270F and becomes 0F 27 00 00.
        for (int i = 0; i < 4; ++i) data[c.at + i] = std::uint8_t(c.value >> (8 * i));
        WriteFile(Base() + "0001.RFD", data);
        CBrevanResourceLibrary lib;
        lib.Init(Base().c_str(), false, false);
        bool found = true;
        Extract(lib, "blob.bin", &found);
        EXPECT_FALSE(found) << c.name;
    }
}

TEST_F(ResLib, TruncatedDataFileGivesNoBlock) {
    ASSERT_TRUE(AddToNewPair("a.bin", Mixed(1000, 6), 1));
    Bytes data = ReadFile(Base() + "0001.RFD");
    // The entry is stored plain with 1000 bytes, so one missing byte is enough to make its range
    // end past the file. A shortened block must not be returned.
    data.resize(999);
    WriteFile(Base() + "0001.RFD", data);
    CBrevanResourceLibrary lib;
    lib.Init(Base().c_str(), false, false);
    bool found = true;
    Extract(lib, "a.bin", &found);
    EXPECT_FALSE(found);
}

// A library that cannot serve its files says which file is at fault, before any blob is read.
TEST_F(ResLib, CheckNamesTheFileAtFault) {
    struct Case {
        const char* name;
        void (*damage)(const std::string& base);
        const char* file;  // the file the problem names; null: no problem
        const char* what;
    };
    // The text "garbage!" is read as a record whose name length is its first four bytes, a number
    // over 1.6 billion, which no file of eight bytes can hold. An empty header beside a data file
    // counts as damage, while a set with neither file is merely empty and passes.
    const Case cases[] = {
        {"sound", [](const std::string&) {}, nullptr, ""},
        {"header garbled",
         [](const std::string& b) { std::ofstream(b + "0001.RFH", std::ios::binary) << "garbage!"; },
         "0001.RFH", "is damaged"},
        {"header cut to nothing",
         [](const std::string& b) { std::ofstream(b + "0001.RFH", std::ios::binary); }, "0001.RFH",
         "is damaged"},
        {"data file missing", [](const std::string& b) { fs::remove(b + "0001.RFD"); }, "0001.RFD",
         "is missing"},
        {"data file cut short", [](const std::string& b) { fs::resize_file(b + "0001.RFD", 10); }, "0001.RFD",
         "is shorter than its header says"},
        // A folder opens like a file but measures as LONG_MAX bytes: the header's reading made room
        // for that many records and threw.
        {"a folder at the header",
         [](const std::string& b) {
             fs::remove(b + "0001.RFH");
             fs::create_directory(b + "0001.RFH");
         },
         "0001.RFH", "is no file"},
        {"a folder at the next pair's header",
         [](const std::string& b) { fs::create_directory(b + "0002.RFH"); }, "0002.RFH", "is no file"},
        {"a folder at the data file",
         [](const std::string& b) {
             fs::remove(b + "0001.RFD");
             fs::create_directory(b + "0001.RFD");
         },
         "0001.RFD", "is missing"},
        {"no pair at all: empty, not damaged",
         [](const std::string& b) {
             fs::remove(b + "0001.RFH");
             fs::remove(b + "0001.RFD");
         },
         nullptr, ""},
    };
    for (const Case& c : cases) {
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        ASSERT_TRUE(AddToNewPair("a.bin", Mixed(1000, 6), 1));
        c.damage(Base());
        // Preloading reads the data at another moment, so both ways of opening must lead to the
        // same verdict.
        for (bool preload : {false, true}) {
            CBrevanResourceLibrary lib;
            lib.Init(Base().c_str(), false, preload);
            std::string problem;
            EXPECT_EQ(lib.Check(problem), c.file == nullptr) << c.name;
            if (c.file) {
                // Searching backwards from position 0 can match only at the start, so the message
                // must begin with the full path of the file at fault.
                EXPECT_EQ(problem.rfind(pf::FullPath(Base() + c.file), 0), 0u) << c.name << ": " << problem;
                EXPECT_NE(problem.find(c.what), std::string::npos) << c.name << ": " << problem;
            }
        }
    }
}

TEST_F(ResLib, OpenStreamModes) {
    WriteFile(Base() + "/s.txt", Text("stream"));
    CBrevanResourceLibrary plain, streaming;
    plain.Init(Base().c_str(), false, false);
    streaming.Init(Base().c_str(), true, false);
    // Resources are read-only, so a write mode is refused.
    EXPECT_FALSE(plain.OpenStream("s.txt", "w", false));
    // The last argument asks for streaming, which this library was opened without; the second one
    // passes true to Init and grants the same request below.
    EXPECT_FALSE(plain.OpenStream("s.txt", "rb", true));
    EXPECT_FALSE(plain.OpenStream("none.txt", "rb", false));
    CBrevanNamedFile* f = streaming.OpenStream("S.TXT", "rb", true);
    ASSERT_TRUE(f);
    // The buffer is zeroed and two bytes longer than needed, so the six bytes read end in a
    // terminator.
    char buf[8] = {};
    EXPECT_EQ(f->Read(buf, 6), 6u);
    EXPECT_STREQ(buf, "stream");
    BrevanCloseResourceStream(f);
    // Closing a null stream is allowed.
    BrevanCloseResourceStream(nullptr);
}

// resource.cfg

TEST_F(ResLib, ConfigLookups) {
    // Mixes spaces, tabs and both kinds of line ending, since the reader takes tokens in pairs of
    // set and path and does not care about lines. A set given twice keeps its last path.
    WriteFile(m_dir + "/resource.cfg",
              Text("[Library] Data\\Lib\r\n[ResourcePath]\t.\n\n[Twice] first [Twice] second\n"));
    CBrevanResourceConfig cfg((m_dir + "/resource.cfg").c_str());
    EXPECT_TRUE(cfg.IsValid());
    ASSERT_TRUE(cfg.GetPath("[library]"));
    EXPECT_STREQ(cfg.GetPath("[library]"), "Data\\Lib");
    EXPECT_STREQ(cfg.GetPath("[ResourcePath]"), ".");
    EXPECT_STREQ(cfg.GetPath("[Twice]"), "second");
    EXPECT_FALSE(cfg.GetPath("[Library2]"));
    // GetPath ignores case, but OpenLibrary wants the set spelled as in the configuration.
    EXPECT_FALSE(cfg.OpenLibrary("[library]", nullptr, false));
    CBrevanResourceLibrary* lib = cfg.OpenLibrary("[Library]", nullptr, false);
    ASSERT_TRUE(lib);
    // Opening the same set again hands back the library already open, so two callers share one
    // pointer and a single close ends it for both. Another subfolder gives a separate library.
    EXPECT_EQ(cfg.OpenLibrary("[Library]", nullptr, false), lib);
    CBrevanResourceLibrary* other = cfg.OpenLibrary("[Library]", "sub", false);
    EXPECT_NE(other, lib);
    cfg.CloseLibrary(lib);
    cfg.CloseLibrary(lib);  // no longer listed: ignored
    // Closing does not use up the set; it can be opened again.
    EXPECT_NE(cfg.OpenLibrary("[Library]", nullptr, false), nullptr);
}

TEST_F(ResLib, ConfigOddFiles) {
    struct Case {
        const char* name;
        std::string text;
        bool valid;
        const char* set;
        const char* path;  // null: the set is not defined
    };
    // A token may have at most 399 characters. This one is a single character too long, and the
    // one below just fits.
    const std::string longToken(400, 'x');
    const std::string maxToken(399, 'y');
    // An over-long token ends the reading and marks the configuration invalid, but complete pairs
    // read before it stay usable. A last set without a path is still valid and uses its own name
    // as the path.
    const Case cases[] = {
        {"empty file", "", true, "[Library]", nullptr},
        {"blanks only", " \n\t\r\n", true, "[Library]", nullptr},
        {"set without a path takes its own name", "[A] a [Lone]", true, "[Lone]", "[Lone]"},
        {"over-long path", "[A] a [Library] " + longToken, false, "[Library]", nullptr},
        {"over-long token stops reading", "[A] " + longToken + " [B] b", false, "[B]", nullptr},
        {"pairs before an over-long token stay", "[A] a " + longToken, false, "[A]", "a"},
        {"a token of 399 characters is fine", "[A] " + maxToken, true, "[A]", maxToken.c_str()},
    };
    for (const Case& c : cases) {
        WriteFile(m_dir + "/resource.cfg", Bytes(c.text.begin(), c.text.end()));
        g_output.clear();
        CBrevanResourceConfig cfg((m_dir + "/resource.cfg").c_str());
        EXPECT_EQ(cfg.IsValid(), c.valid) << c.name;
        const char* got = cfg.GetPath(c.set);
        if (c.path) {
            ASSERT_TRUE(got) << c.name;
            EXPECT_STREQ(got, c.path) << c.name;
        } else {
            EXPECT_FALSE(got) << c.name;
            // A set that is not defined must give no library either, rather than one opened on an
            // empty path.
            EXPECT_FALSE(cfg.OpenLibrary(c.set, nullptr, false)) << c.name;
        }
    }
    WriteFile(m_dir + "/resource.cfg", Text("[A] a [Lone]"));
    g_output.clear();
    CBrevanResourceConfig lone((m_dir + "/resource.cfg").c_str());
    // The file holds one lone set, so exactly one message is expected, naming that set.
    ASSERT_EQ(g_output.size(), 1u);
    EXPECT_EQ(g_output[0], "Failed to find second line in RESOURCE.CFG\n[Lone]\n");
    CBrevanResourceConfig missing((m_dir + "/none.cfg").c_str());
    // A missing file leaves a configuration without sets.
    EXPECT_EQ(missing.GetSetCount(), 0u);
}

}  // namespace

namespace {

// Random damage to header and data files: whatever the bytes, opening the set and extracting
// every entry must end in a block or a null, never in a crash or a read outside a buffer.
TEST_F(ResLib, RandomDamageNeverCrashes) {
    {
        CBrevanResourceLibrary writer;
        writer.Init(Base().c_str(), false, false);
        // The temporary vector lives until the end of the full statement, so its data pointer
        // stays valid throughout the call.
        ASSERT_TRUE(writer.AddData("a\\stored.bin", Mixed(3000, 7).data(), 3000, 1, 0, 0));
        ASSERT_TRUE(writer.AddData("b\\huff.bin", Mixed(9000, 8).data(), 9000, 1, 1, 0));
        ASSERT_TRUE(writer.AddData("c\\zlib.bin", Mixed(9000, 9).data(), 9000, 1, 2, 6));
    }
    const Bytes header = ReadFile(Base() + "0001.RFH");
    const Bytes data = ReadFile(Base() + "0001.RFD");
    // A fixed seed repeats the same damage on each run, so a failing round can be reproduced.
    std::mt19937 rng(77);
    for (int round = 0; round < 150; ++round) {
        Bytes h = header, d = data;
        // Odd rounds damage the header, even rounds the data file; the other file stays whole.
        Bytes& target = round % 2 ? h : d;
        // Overwrites one to four bytes at random places; the count is drawn once, when the loop
        // starts.
        for (int n = 1 + int(rng() % 4); n > 0; --n) target[rng() % target.size()] = std::uint8_t(rng());
        // Every seventh round also cuts the file at a random length below its size, possibly down
        // to nothing.
        if (round % 7 == 0) target.resize(rng() % target.size());
        WriteFile(Base() + "0001.RFH", h);
        WriteFile(Base() + "0001.RFD", d);
        CBrevanResourceLibrary lib;
        // Every third round opens the set preloaded, so both ways of reading meet damaged bytes.
        lib.Init(Base().c_str(), false, round % 3 == 0);
        std::vector<std::string> names;
        // The names are copied first, so the loop below holds no references into the entry list
        // while it extracts.
        for (const auto& e : lib.Entries()) names.push_back(e.name);
        for (const std::string& name : names) {
            std::uint32_t size = 0;
            // Freeing null does nothing, so a block and a refusal are both accepted. The contents
            // are not compared, because changed bytes in a plain entry cannot be noticed.
            std::free(lib.Extract(name.c_str(), size));
        }
    }
}

}  // namespace
