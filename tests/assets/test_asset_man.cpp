// The asset manager on small content folders: start and stop, the lookup order through the
// libraries, quiet failures, data values, fonts, themes and the race preload lists.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include "DataFixtures.h"
#include "assets/AssetIds.h"
#include "assets/AssetLog.h"
#include "assets/AssetMan.h"
#include "assets/DataReads.h"
#include "assets/TextureCache.h"
#include "base/BrevanResourceLibrary.h"
#include "engine/Mesh.h"
#include "platform/process.h"
#include "platform/text.h"
#include "restable/PovTableWriter.h"

namespace fs = std::filesystem;
using namespace fixtures;

namespace {

// The hooks are plain functions with no object behind them, so what they catch goes into globals,
// which SetUp empties before each test.
std::vector<std::string> g_boxes;
std::vector<std::string> g_log;

// Stands in for the message box: the text is kept as "caption: text" and Ok is answered at once,
// so no test waits for a user.
pf::MbAnswer CatchBox(std::string_view text, std::string_view caption, pf::MbIcon, pf::MbButtons) {
    g_boxes.push_back(std::string(caption) + ": " + std::string(text));
    return pf::MbAnswer::Ok;
}
void CatchLog(const std::string& line) { g_log.push_back(line); }

// Looks for the part anywhere in any line caught since the log was last cleared.
bool Logged(const std::string& part) {
    for (const auto& l : g_log)
        if (l.find(part) != std::string::npos) return true;
    return false;
}

constexpr int kObjectType = 9;
constexpr int kPieceType = 32;
constexpr int kPreloadType = 34;

// Adds the ids and file types the manager's own content needs to the small shared dictionary.
// preloadDefault is what a preload list answers past its stored values, which decides whether a
// reader ever meets a -1 there.
void MakeGameDictionary(CDataDictionary& dict, int32_t preloadDefault) {
    MakeDictionary(dict);
    dict.AddEntry(IntEntry(64, "script asset", 0));
    dict.AddEntry(IntEntry(87, "ground tile kind", -1));
    for (int id : {178, 179, 180, 185}) dict.AddEntry(IntEntry(id, "piece list", 0));
    for (int id : {396, 397, 398, 399}) dict.AddEntry(IntEntry(id, "preload", preloadDefault));
    // Registers one file type with the ids its files may hold. An id left out is refused on
    // reading even when the dictionary knows it, as with id 396 in an object file.
    auto type = [&](int fileType, const char* name, std::vector<int32_t> ids) {
        CDataDictionary::SFileEntry e;
        e.name = name;
        e.ids = std::move(ids);
        dict.SetFileEntry(fileType, e);
    };
    type(kObjectType, "object", {0, 1, 64, 87});
    type(kPieceType, "pieces", {0, 178, 179, 180, 185});
    type(kPreloadType, "preload", {0, 396, 397, 398, 399});
}

// A content folder in a temporary directory; the test runs inside it.
class ContentDir {
public:
    // The process id in the name keeps test runs at the same time apart, and remains of an earlier
    // run are removed first. The table must be new before Asset() adds to it.
    explicit ContentDir(const std::string& name) {
        m_dir = fs::path(::testing::TempDir()) / ("assetman-" + name + "-" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_table.NewTable();
    }
    // The working directory is put back before the folder is deleted, so the process is not left
    // in a directory that is gone. m_old is empty when Enter() never ran. The error code version
    // of remove_all keeps the destructor from throwing.
    ~ContentDir() {
        if (!m_old.empty()) {
            EXPECT_EQ(::chdir(m_old.c_str()), 0);
        }
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    const fs::path& Dir() const { return m_dir; }

    // Logical names use backslashes, so they are turned into slashes for the disk, and parent
    // folders are made as needed: "data\\dict.zdd" becomes data/dict.zdd. An existing file is
    // replaced.
    void File(const std::string& logical, const std::vector<uint8_t>& bytes) {
        std::string native = logical;
        for (char& c : native)
            if (c == '\\') {
                c = '/';
            }
        fs::path p = m_dir / native;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Lists the asset in the table and, unless onDisk is false, writes its file. Calls belong
    // before Enter(), which saves the table; an entry added later would not reach the manager.
    void Asset(int id, const std::string& logical, const std::vector<uint8_t>& bytes, bool onDisk = true) {
        ASSERT_TRUE(m_table.AddEntry(uint32_t(id), -1, logical.c_str()));
        if (onDisk) File(logical, bytes);
    }
    // Writes a file the table does not list, such as a script beside its object or the
    // configuration.
    void Text(const std::string& logical, const std::string& text) {
        File(logical, std::vector<uint8_t>(text.begin(), text.end()));
    }
    // Saves the table and moves into the folder, because the manager looks for its files relative
    // to the working directory. Passing false leaves the table out for the test of a missing one.
    void Enter(bool withTable = true) {
        if (withTable) {
            std::string error;
            ASSERT_TRUE(m_table.Save((m_dir / "ZANK.rtb").c_str(), &error)) << error;
        }
        m_old = fs::current_path().string();
        ASSERT_EQ(::chdir(m_dir.c_str()), 0);
    }

private:
    fs::path m_dir;
    std::string m_old;
    CPovTableWriter m_table;
};

// Builds a data file through the real writer, so its bytes fit the dictionary given. Each pair is
// a data id with its values, stored from index 0 up; an id not named stays unstored and is later
// answered by its default.
std::vector<uint8_t> DataFileBytes(const CDataDictionary& dict, int type,
                                   const std::vector<std::pair<int, std::vector<int32_t>>>& ints) {
    CDataFile f(&dict);
    f.SetInt(0, type);
    for (const auto& [id, values] : ints)
        for (size_t i = 0; i < values.size(); ++i) EXPECT_TRUE(f.SetInt(id, values[i], int(i))) << id;
    std::vector<uint8_t> out;
    f.SaveToMemory(out);
    return out;
}

// Zero bytes inside the string are kept, so a caller can embed them by giving the string its
// length.
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The common content: dictionaries, font, piece tables, preload lists, a few objects.
void FillContent(ContentDir& c, int32_t preloadDefault = -1,
                 std::vector<int32_t> scripts = {11, 12, -1, 13}) {
    CDataDictionary dict;
    MakeGameDictionary(dict, preloadDefault);
    std::vector<uint8_t> bytes;
    dict.SaveToMemory(bytes);
    c.Asset(assetid::kDataDictionary, "data\\dict.zdd", bytes);
    dict.SaveFileDictionaryToMemory(bytes);
    c.Asset(assetid::kFileDictionary, "data\\files.zfd", bytes);
    std::vector<uint8_t> font;
    // The font tests need a real typeface, so this one must be installed on the machine; without
    // it the content is incomplete and the test fails here.
    ASSERT_TRUE(datafmt::ReadWholeFile("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", font));
    c.Asset(assetid::kInterfaceFont, "fonts\\face.ttf", font);
    // The second value list puts piece 15246 into the palette, where the theme test finds it
    // again.
    c.Asset(assetid::kPieceTables, "data\\pieces.zdf",
            DataFileBytes(dict, kPieceType, {{178, {0}}, {185, {15246, 0}}}));
    // By default the list is 11, 12, -1, 13. The -1 ends it, so 13 is there to show up if a reader
    // runs past the end.
    c.Asset(assetid::kRacePreload, "data\\preload.zdf", DataFileBytes(dict, kPreloadType, {{396, scripts}}));
    // Object 500 names its script by data id 64, while 502 and 503 store no such value and depend
    // on a .msc file of the same name.
    c.Asset(500, "objects\\thing.zdf", DataFileBytes(dict, kObjectType, {{64, {501}}}));
    // The length of 13 keeps the zero byte and the four letters after it, so the reader has to end
    // the text at the zero.
    c.Asset(501, "scripts\\thing.txt", Bytes(std::string("ON START\0junk", 13)));
    c.Asset(502, "objects\\bare.zdf", DataFileBytes(dict, kObjectType, {}));
    c.Text("objects\\bare.msc", "ON");  // five bytes or fewer: no script
    c.Asset(503, "objects\\rich.zdf", DataFileBytes(dict, kObjectType, {}));
    c.Text("objects\\rich.msc", "WHEN NEAR PUSH");
    c.Asset(15300, "worlds\\jungle\\pieces\\p.zdf", DataFileBytes(dict, kObjectType, {{87, {2}}}));
    // Two ways to fail: 7000 is on disk with no bytes, and 7001 is listed but has no file.
    c.Asset(7000, "data\\empty.txt", {});
    c.Asset(7001, "data\\gone.txt", {}, false);
    c.Asset(7002, "texts\\hello.txt", Bytes("Hello there"));
    c.Text("resource.cfg", "[ResourcePath] .\n");
}

class AssetManTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_boxes.clear();
        g_log.clear();
        pf::SetMessageBoxHook(CatchBox);
        assetlog::SetSink(CatchLog);
    }
    // Hosts and observers are locals of the test bodies and are gone by now, so the global
    // pointers to them are cleared before another test can use them.
    void TearDown() override {
        pf::SetMessageBoxHook(nullptr);
        assetlog::SetSink(nullptr);
        SetAssetHost(nullptr);
        SetDataReadObserver(nullptr);
    }
};

}  // namespace

TEST_F(AssetManTest, StartsReadsValuesAndStopsCleanly) {
    // The folder is declared before the manager in these tests, so it outlives it: the manager
    // goes first, then the working directory is restored and the files are deleted.
    ContentDir c("start");
    FillContent(c);
    c.Enter();
    CAssetMan am;
    ASSERT_EQ(am.StartManager(), 0);
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_TRUE(am.IsStarted());

    // Data values through the cache, with defaults and types.
    int32_t i = 0;
    EXPECT_TRUE(am.GetDataInt(500, 64, i));
    EXPECT_EQ(i, 501);
    // 502 stores no value for id 64. The read still succeeds and gives the dictionary's default,
    // 0.
    EXPECT_TRUE(am.GetDataInt(502, 64, i));
    EXPECT_EQ(i, 0);
    float f = 0;
    // Id 64 is an integer in the dictionary, and a read of the wrong type is refused, not
    // converted.
    EXPECT_FALSE(am.GetDataFloat(500, 64, f));
    // The count covers all stored values, including the -1 and the 13 behind it.
    EXPECT_EQ(am.GetDataCount(40006, 396), 4);
    EXPECT_FALSE(am.GetDataInt(7001, 0, i));
    EXPECT_EQ(am.GetDataCount(7001, 0), 0);

    // Texts and scripts.
    CDStr text;
    EXPECT_TRUE(am.LoadAssetText(7002, text));
    EXPECT_EQ(text, "Hello there");
    EXPECT_FALSE(am.LoadAssetText(7000, text));
    EXPECT_TRUE(am.GetScriptText(500, text));  // by data id 64
    // The text ends at the zero byte, and "junk" behind it is dropped.
    EXPECT_EQ(text, "ON START");
    EXPECT_FALSE(am.GetScriptText(502, text));  // too short to be a script
    EXPECT_TRUE(am.GetScriptText(503, text));   // the .msc beside the object
    EXPECT_EQ(text, "WHEN NEAR PUSH");
    EXPECT_FALSE(am.GetScriptText(4242, text));
    EXPECT_TRUE(am.GetScriptPath(503, text));
    EXPECT_NE(text.find("rich.msc"), std::string::npos);

    // Paths.
    char small[8];
    EXPECT_FALSE(am.GetAssetPath(7002, small, sizeof small));  // does not fit: refused
    EXPECT_EQ(small[0], '\0');
    std::string path;
    EXPECT_TRUE(am.GetAssetPath(7002, path));
    EXPECT_EQ(am.GetResID("texts\\hello.txt", true), 7002);
    // With false the bare file name is enough and its case does not matter; with true the whole
    // logical path is given.
    EXPECT_EQ(am.GetResID("HELLO.TXT", false), 7002);
    EXPECT_EQ(am.GetResID("nothing", false), -1);
    std::string res = am.GetResourcePath();
    // The path keeps the backslash at its end, so callers can append a logical name directly.
    EXPECT_EQ(res.back(), '\\');

    // The file store's folders lie in the working directory.
    const uint8_t thumb[3] = {1, 2, 3};
    EXPECT_TRUE(am.SaveStoreFile("t.tga", 3, thumb, sizeof thumb));
    // Location 3 is SavedTracks/Images and location 6 is GameTracks/Images. Both are made below
    // the working directory without the test creating them.
    EXPECT_TRUE(fs::exists(c.Dir() / "SavedTracks" / "Images" / "t.tga"));
    EXPECT_TRUE(am.CopyStoreFile(3, "t.tga", 6, "u.tga"));
    std::vector<uint8_t> back;
    EXPECT_TRUE(am.LoadStoreFile(6, "u.tga", back));
    EXPECT_EQ(back.size(), 3u);
    EXPECT_TRUE(fs::exists(c.Dir() / "GameTracks" / "Images" / "u.tga"));
    EXPECT_TRUE(am.DeleteStoreFile(6, "u.tga"));
    EXPECT_FALSE(am.LoadStoreFile(6, "u.tga", back));
    int error = 0;
    EXPECT_FALSE(am.StoreLocationExists(2, error));  // no floppy drive here
    EXPECT_EQ(error, 31);

    // Fonts at the 640x480 heights, written beside the game and removed at stop.
    const int heights[] = {14, 38, 19, 78};
    for (int k = 0; k < 4; ++k) {
        ASSERT_NE(am.GetFont(k), nullptr);
        // The index picks the font, so the order of the heights matters. Four fonts exist, and
        // index 4 gives null.
        EXPECT_EQ(pf::text::GetCellHeight(am.GetFont(k)), heights[k]);
    }
    EXPECT_EQ(pf::text::GetWeight(am.GetFont(3)), 800);
    EXPECT_EQ(am.GetFont(4), nullptr);
    std::string fontFile = am.GetFontFilePath();
    EXPECT_TRUE(fs::exists(c.Dir() / "Balonxb.ttf"));

    EXPECT_EQ(am.StopManager(), 0);
    EXPECT_FALSE(am.IsStarted());
    EXPECT_FALSE(fs::exists(c.Dir() / "Balonxb.ttf"));
    // Stopping must let go of each data file the reads above put in the cache, or the live count
    // stays above 0.
    EXPECT_EQ(CDataFile::GetLiveCount(), 0);
    EXPECT_FALSE(am.GetDataInt(500, 64, i));  // stopped: nothing answers
}

// Every value read through the asset manager is reported with what answered it: the content
// tests list a run's reads from these reports and fail on values the set leaves to the dictionary
// without saying so.
TEST_F(AssetManTest, EveryDataReadIsReportedWithWhatAnsweredIt) {
    // Keeps only the latest report, which is enough because each case makes a single read.
    struct Reads : IDataReadObserver {
        void DataRead(int assetId, int dataId, int index, datareads::EAnswer answer) override {
            seen = {assetId, dataId, index, int(answer)};
        }
        std::array<int, 4> seen{};
    } reads;
    ContentDir c("reads");
    FillContent(c);
    c.Enter();
    CAssetMan am;
    ASSERT_EQ(am.StartManager(), 0);
    // Set after the start, so the reads made while starting do not reach this observer.
    SetDataReadObserver(&reads);
    using datareads::EAnswer;
    enum class Read { Int, Float, Count };
    const struct {
        const char* what;
        Read read;
        int asset, dataId, index;
        // kRecord means the file stored the value, kDefault that the dictionary supplied it, and
        // kNone that nothing could answer.
        EAnswer answer;
    } cases[] = {
        {"a stored value", Read::Int, 500, 64, 0, EAnswer::kRecord},
        {"an index past the stored values", Read::Int, 500, 64, 1, EAnswer::kDefault},
        {"a value the file does not store", Read::Int, 502, 64, 0, EAnswer::kDefault},
        {"a data id the file type does not list", Read::Int, 500, 396, 0, EAnswer::kNone},
        {"the wrong type", Read::Float, 500, 64, 0, EAnswer::kNone},
        {"an asset that cannot be loaded", Read::Int, 7001, 0, 0, EAnswer::kNone},
        {"a count of stored values", Read::Count, 40006, 396, datareads::kCountIndex, EAnswer::kRecord},
        {"a count of none", Read::Count, 502, 64, datareads::kCountIndex, EAnswer::kDefault},
        {"a count in a missing asset", Read::Count, 7001, 0, datareads::kCountIndex, EAnswer::kNone},
    };
    for (const auto& k : cases) {
        // Zeroed before each read: no case uses asset 0, so a read that reports nothing cannot
        // match by what the last one left.
        reads.seen = {};
        int32_t i = 0;
        float f = 0;
        if (k.read == Read::Int) am.GetDataInt(k.asset, k.dataId, i, k.index);
        if (k.read == Read::Float) am.GetDataFloat(k.asset, k.dataId, f, k.index);
        // A count has no index of its own and is reported with kCountIndex in that place.
        if (k.read == Read::Count) am.GetDataCount(k.asset, k.dataId);
        EXPECT_EQ(reads.seen, (std::array<int, 4>{k.asset, k.dataId, k.index, int(k.answer)})) << k.what;
    }
    EXPECT_EQ(am.StopManager(), 0);
}

// An asset whose bytes cannot be had is reported by its id, whether the table lists it or not: the
// content tests fail on one the set lists and has lost, which its table look-up does not show.
TEST_F(AssetManTest, EveryAssetThatFailsToLoadIsReported) {
    struct Failures : IDataReadObserver {
        void LoadFailed(int assetId) override { ids.push_back(assetId); }
        std::vector<int> ids;
    } failures;
    ContentDir c("failures");
    FillContent(c);
    c.Enter();
    CAssetMan am;
    ASSERT_EQ(am.StartManager(), 0);
    // Connected after the start, so only the loads made below are collected.
    SetDataReadObserver(&failures);
    const struct {
        const char* what;
        int asset;
        bool reported;
    } cases[] = {
        {"an asset on disk", 7002, false},
        {"an asset the table lists, not on disk", 7001, true},
        {"an asset the table lacks", 9999, true},
    };
    for (const auto& k : cases) {
        failures.ids.clear();
        std::vector<uint8_t> bytes;
        // Result and report go together: a load that fails reports its id exactly once, and one
        // that succeeds reports nothing.
        EXPECT_EQ(am.LoadAsset(k.asset, bytes), !k.reported) << k.what;
        EXPECT_EQ(failures.ids, k.reported ? std::vector<int>{k.asset} : std::vector<int>{}) << k.what;
    }
    EXPECT_EQ(am.StopManager(), 0);
}

// The font file at start: written when it is missing or holds other bytes, left alone (its
// time kept) when a run that never stopped left the same bytes. The fonts are made from the
// asset's bytes either way, so text shows even where the file cannot be written.
TEST_F(AssetManTest, FontFileIsWrittenOnlyWhenMissingOrDifferent) {
    std::vector<uint8_t> face;
    ASSERT_TRUE(datafmt::ReadWholeFile("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", face));
    enum class Before { Missing, Same, Different, Unwritable };
    struct Case {
        const char* what;
        Before before;
        // Not read for the folder case, where the file's bytes and time are not compared.
        bool rewritten;
    } cases[] = {
        {"missing", Before::Missing, true},
        {"the same bytes", Before::Same, false},
        {"other bytes", Before::Different, true},
        {"a folder in its place", Before::Unwritable, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ContentDir c("font");
        FillContent(c);
        const fs::path file = c.Dir() / "Balonxb.ttf";
        // An hour back is far more than the coarseness of file times, so a rewrite is sure to show
        // as a different time.
        const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
        if (k.before == Before::Same || k.before == Before::Different) {
            c.File("Balonxb.ttf", k.before == Before::Same ? face : Bytes("not the font"));
            // The time is set after the file is written, since writing moves it to the present.
            fs::last_write_time(file, old);
        }
        // The folder is given something inside, so a plain remove of the name fails and the font
        // cannot take its place.
        if (k.before == Before::Unwritable) fs::create_directories(file / "inside");
        c.Enter();
        CAssetMan am;
        ASSERT_EQ(am.StartManager(), 0);
        // All four fonts must exist in every case, also where the file cannot be written.
        for (int f = 0; f < 4; ++f) EXPECT_NE(am.GetFont(f), nullptr) << f;
        if (k.before == Before::Unwritable) {
            EXPECT_TRUE(fs::is_directory(file));
        } else {
            std::vector<uint8_t> now;
            ASSERT_TRUE(datafmt::ReadWholeFile(file.string(), now));
            EXPECT_EQ(now, face);
            // In the missing case nothing had the old time, so the fresh file differs from it and
            // counts as rewritten.
            EXPECT_EQ(fs::last_write_time(file) != old, k.rewritten);
        }
        EXPECT_EQ(am.StopManager(), 0);
        EXPECT_EQ(fs::exists(file), k.before == Before::Unwritable) << "removed at stop, a folder left alone";
    }
}

// A pipe (or, where this process may make one, a device) at the font file's name: the start puts
// the font in its place and writes nothing into it; the stop removes only a file of its own, so
// a node put at the name while the game ran stays.
TEST_F(AssetManTest, TheFontFileTakesThePlaceOfANodeAndTheStopRemovesOnlyAFile) {
    std::vector<uint8_t> face;
    ASSERT_TRUE(datafmt::ReadWholeFile("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", face));
    for (const bool device : {false, true}) {
        SCOPED_TRACE(device ? "a device" : "a pipe");
        ContentDir c("fontnode");
        FillContent(c);
        const fs::path file = c.Dir() / "Balonxb.ttf";
        // A device like /dev/null: what a write through it gives harms nothing.
        auto makeNode = [&] {
            return device ? ::mknod(file.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0
                          : ::mkfifo(file.c_str(), 0600) == 0;
        };
        // Making a device needs rights the test may not have, so that round is skipped. A pipe
        // needs none, so failing to make one is an error.
        if (!makeNode()) {
            EXPECT_TRUE(device) << "could not make the pipe";
            continue;  // no devices without root
        }
        c.Enter();
        CAssetMan am;
        ASSERT_EQ(am.StartManager(), 0);
        // symlink_status looks at the name itself and does not follow a link, so a link to a
        // regular file would not pass.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << "the node is still there";
        std::vector<uint8_t> now;
        EXPECT_TRUE(datafmt::ReadWholeFile(file.string(), now));
        EXPECT_EQ(now, face);
        // The font file is swapped for a new node behind the running manager's back, so the stop
        // finds something it did not write.
        fs::remove(file);
        ASSERT_TRUE(makeNode());
        EXPECT_EQ(am.StopManager(), 0);
        EXPECT_TRUE(fs::exists(fs::symlink_status(file)))
            << "the node put there while the game ran was removed";
    }
}

TEST_F(AssetManTest, MissingTableEndsTheStartWithOneMessage) {
    ContentDir c("notable");
    FillContent(c);
    c.Enter(false);
    CAssetMan am;
    // A non-zero result means the start failed. The stop below is still allowed after it and
    // returns 0.
    EXPECT_EQ(am.StartManager(), 1);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "Zibo Skarvel: Resource file missing!");
    EXPECT_EQ(am.StopManager(), 0);
}

TEST_F(AssetManTest, MissingAssetsFailQuietlyInTheLog) {
    ContentDir c("missing");
    FillContent(c);
    c.Enter();
    CAssetMan am;
    ASSERT_EQ(am.StartManager(), 0);
    // Lines from the start are dropped, so the messages searched for below come from these loads.
    g_log.clear();
    // The buffer starts with bytes in it, so the check after the loop shows that a failed load
    // empties it.
    std::vector<uint8_t> bytes{1, 2, 3};
    // Repeating the same failure many times must never bring up a message box, only log lines.
    for (int k = 0; k < 50; ++k) EXPECT_FALSE(am.LoadAsset(9999, bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(am.LoadAsset(7001, bytes));  // listed, not on disk
    EXPECT_FALSE(am.LoadAsset(7000, bytes));  // a zero-length file is a failure
    EXPECT_FALSE(am.LoadAsset(0, bytes));
    int32_t i;
    EXPECT_FALSE(am.GetDataInt(9999, 0, i));
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_TRUE(Logged("Failed to load asset file asset not found in resource table (asset 9999)"));
    EXPECT_TRUE(Logged("Failed to load asset file Error: file not found:"));
    EXPECT_TRUE(Logged("couldn't get file size"));
    EXPECT_TRUE(Logged("Unable to load asset 9999"));
}

TEST_F(AssetManTest, ThemesPieceTablesAndTheHost) {
    ContentDir c("theme");
    FillContent(c);
    c.Enter();
    // Records the theme changes the engine would hear and supplies the campaign node. It is
    // declared before the manager, so it is still alive when the manager is destroyed.
    struct Host : CAssetHost {
        void WorldThemeChanged(int theme) override { themes.push_back(theme); }
        int GetCampaignNode() override { return node; }
        std::vector<int> themes;
        int node = -1;
    } host;
    SetAssetHost(&host);
    const std::vector<int>& themes = host.themes;
    CAssetMan am;
    ASSERT_EQ(am.StartManager(), 0);
    EXPECT_EQ(am.GetWorldTheme(), theme::kJungle);
    EXPECT_EQ(am.GetGroundPieceId(3), 15270);  // the argument is not read
    am.SetWorldTheme(theme::kDesert);
    am.SetWorldTheme(theme::kIce, true);  // quiet: the engine hears nothing
    // Two themes were set but one is recorded: the quiet change takes effect in the manager
    // without a call to the host.
    EXPECT_EQ(themes, std::vector<int>{theme::kDesert});
    EXPECT_EQ(am.GetWorldTheme(), theme::kIce);
    EXPECT_EQ(am.GetStartPieceId(), 16200);
    EXPECT_EQ(am.GetBaseplateId(0, true), 16291);
    EXPECT_EQ(am.GetThemePieceId(4), 16230);
    EXPECT_EQ(am.GetThemeColourA(), 0x00FFEBE6u);
    // The node is asked of the host and not kept in the options, so changing it here takes effect
    // without a restart.
    host.node = 20;
    EXPECT_EQ(am.GetBaseplateId(2, false), 17296);

    // The extra set came from asset 40004; remapping still follows the theme rows.
    EXPECT_EQ(am.GetPaletteEntry(0, 4, 0), 15246);
    // The index in the theme's row is kept while the row changes, so a jungle piece, 15205,
    // becomes a city piece, 17200.
    EXPECT_EQ(am.RemapPieceToTheme(15205, theme::kCity), 17200);
    EXPECT_EQ(am.GetPaletteImageId(0, theme::kJungle, 0), 15401);
    EXPECT_EQ(am.GetThemePieceIndex(15300, 8.0f), 10);  // data value 87 = 2
    // Object 500 lists id 87 but stores no value for it, so its default of -1 marks it as no
    // ground tile.
    EXPECT_EQ(am.GetThemePieceIndex(500, 8.0f), -1);    // not a ground tile
    EXPECT_EQ(am.GetThemePieceIndex(-1, 10.6f), 2);
}

TEST_F(AssetManTest, PreloadListsEndEvenWithoutTheirTerminator) {
    struct Host : CAssetHost {
        // The manager only passes this pointer back to the host, so a small allocation can stand
        // for the cache. It has to be deleted as the int it really is.
        CScriptCache* CreateScriptCache() override { return reinterpret_cast<CScriptCache*>(new int(0)); }
        void DeleteScriptCache(CScriptCache* s) override { delete reinterpret_cast<int*>(s); }
        void ParseScript(CScriptCache*, int id) override { parsed.push_back(id); }
        std::vector<int> parsed;
    } host;
    SetAssetHost(&host);
    std::vector<int>& parsed = host.parsed;
    // With -1 the list holds 11, 12, -1, 13 and must end at the -1. With 7 it holds just 11 and
    // 12, and every index past them answers 7, so only the stored count can end it. Both must
    // parse 11 and 12.
    for (int32_t def : {-1, 7}) {
        parsed.clear();
        ContentDir c("preload" + std::to_string(def));
        // With a default of 7 the list never reads -1 past its stored values.
        FillContent(c, def, def == -1 ? std::vector<int32_t>{11, 12, -1, 13} : std::vector<int32_t>{11, 12});
        c.Enter();
        CAssetMan am;
        ASSERT_EQ(am.StartManager(), 0);
        am.PreloadRaceAssets();
        EXPECT_EQ(parsed, (std::vector<int>{11, 12})) << def;
        am.StopManager();
    }
}

TEST_F(AssetManTest, SoundAndMusicSlots) {
    ContentDir c("sounds");
    FillContent(c);
    // The contents need only the first four letters right, because the host below judges by those
    // and decodes nothing.
    c.Asset(40010, "sounds\\ok.wav", Bytes("RIFF...."));
    c.Asset(40011, "sounds\\bad.wav", Bytes("nonsense"));
    c.Asset(49922, "music\\a.mid", Bytes("MThd...."));
    c.Enter();
    struct Host : CAssetHost {
        bool OpensSounds() override { return true; }
        bool OpensMusic() override { return true; }
        // Counts attempts, not successes, so a failed open that is tried again shows in the total.
        // The length is tested before the compare to avoid reading past a short buffer.
        CSound* OpenSound(int, const uint8_t* d, size_t n) override {
            ++opened;
            return n >= 4 && std::memcmp(d, "RIFF", 4) == 0 ? reinterpret_cast<CSound*>(new int(1)) : nullptr;
        }
        void DeleteSound(CSound* s) override {
            ++deleted;
            delete reinterpret_cast<int*>(s);
        }
        CMusic* LoadMusic(int, const uint8_t*, size_t) override {
            return reinterpret_cast<CMusic*>(new int(2));
        }
        void DeleteMusic(CMusic* m) override { delete reinterpret_cast<int*>(m); }
        int opened = 0, deleted = 0;
    } host;
    SetAssetHost(&host);
    const int& opened = host.opened;
    const int& deleted = host.deleted;
    CAssetMan am;
    ASSERT_EQ(am.StartManager(), 0);
    // This id is turned away before the host is asked, as the count of 0 below shows.
    EXPECT_EQ(am.GetSound(39999), nullptr);
    EXPECT_EQ(opened, 0);
    CSound* s = am.GetSound(40010);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(am.GetSound(40010), s);  // kept
    EXPECT_EQ(am.GetSound(40011), nullptr);
    EXPECT_EQ(am.GetSound(40011), nullptr);  // not kept: tried again
    // One open for 40010, whose second request came from the cache, and two for 40011, since a
    // failure is not remembered.
    EXPECT_EQ(opened, 3);
    EXPECT_EQ(am.GetSound(90000), nullptr);
    EXPECT_NE(am.GetMusic(49922), nullptr);
    EXPECT_EQ(am.GetMusic(40010), nullptr);
    EXPECT_EQ(am.GetFrontEndSound(1, "SOMEWHERE"), nullptr);
    am.StopManager();
    // Only 40010 was kept, so one sound is deleted at the stop. The music goes through
    // DeleteMusic, which does not count.
    EXPECT_EQ(deleted, 1);
}

TEST_F(AssetManTest, LibrariesAreSearchedInTheirOrder) {
    ContentDir c("libs");
    FillContent(c);
    // One piece and one plain asset, each packed under the names the libraries are asked for.
    c.Asset(15400, "worlds\\jungle\\pieces\\x.qbf", {}, false);
    c.Asset(7100, "texts\\only2.txt", {}, false);
    c.Asset(7101, "texts\\both.txt", Bytes("from disk"));
    // Writes one library per folder. Each file's text tells which library or file answered, so the
    // checks below can compare plain words. The library object ends with the call, before any
    // manager opens the files.
    auto pack = [&](const char* set, std::vector<std::pair<std::string, std::string>> files) {
        fs::create_directories(c.Dir() / set);
        CBrevanResourceLibrary lib;
        std::string base = (c.Dir() / set / "lib").string();
        lib.Init(base.c_str(), false, false);
        for (auto& [name, text] : files)
            ASSERT_TRUE(lib.AddData(name.c_str(), text.data(), uint32_t(text.size()), 1000, 2, 6)) << name;
    };
    // The same piece is packed under three names, each shorter by the part its library leaves out:
    // the full path in main, without "worlds\\" in second and without "worlds\\jungle\\" in
    // jungle.
    pack("main", {{"worlds\\jungle\\pieces\\x.qbf", "main"}, {"texts\\both.txt", "library"}});
    pack("second", {{"jungle\\pieces\\x.qbf", "second"}, {"only2.txt", "second"}});
    pack("jungle", {{"pieces\\x.qbf", "jungle"}});
    // Replaces the configuration written by FillContent, which named no libraries.
    c.Text("resource.cfg",
           "[ResourcePath] .\n[Library] main/lib\n[Library2] second/lib\n"
           "[Library6] jungle/lib\n");
    c.Enter();
    CAssetMan am;
    ASSERT_EQ(am.StartManager(), 0);
    // The result of the load is not checked: a failure leaves the buffer empty, and the empty text
    // then fails the comparison.
    auto text = [&](int id) {
        std::vector<uint8_t> b;
        am.LoadAsset(id, b);
        return std::string(b.begin(), b.end());
    };
    // All three libraries hold this piece, so the answer shows the order and not just that it was
    // found.
    EXPECT_EQ(text(15400), "jungle");  // the theme's library first
    EXPECT_EQ(text(7100), "second");   // after the first backslash in [Library2]
    EXPECT_EQ(text(7101), "library");  // the libraries before the disk
    std::vector<uint8_t> b;
    // A request by path searches the libraries before the disk as well, just like one by id.
    EXPECT_TRUE(am.LoadAssetByPath("texts\\both.txt", b));
    EXPECT_EQ(std::string(b.begin(), b.end()), "library");
    am.StopManager();

    // Without library mode the table's files are read.
    CAssetMan plain;
    CAssetMan::SOptions o;
    // The options are set before the start. The same folder and table are used, so only this
    // switch explains the different answers.
    o.libraryMode = false;
    plain.SetOptions(o);
    ASSERT_EQ(plain.StartManager(), 0);
    plain.LoadAsset(7101, b);
    EXPECT_EQ(std::string(b.begin(), b.end()), "from disk");
    // Without the libraries nothing is left for this piece, as its file was never written.
    EXPECT_FALSE(plain.LoadAsset(15400, b));
    plain.StopManager();
}

TEST_F(AssetManTest, VideosFallBackToTheirSubstitutesWithoutADisc) {
    ContentDir c("videos");
    FillContent(c);
    for (int id : {5128, 5129, 5135, 5143}) c.Asset(id, "videos\\v" + std::to_string(id) + ".zv", Bytes("v"));
    c.Enter();
    char path[512];
    // Returns only the file name behind the last backslash, so the checks do not depend on the
    // folder in front.
    auto video = [&](CAssetMan& am, int id) {
        EXPECT_TRUE(am.GetVideoPath(id, path, sizeof path)) << id;
        std::string p = path;
        return p.substr(p.find_last_of('\\') + 1);
    };
    CAssetMan fromTable;
    ASSERT_EQ(fromTable.StartManager(), 0);  // "Avis_Installed" missing: the table's path
    EXPECT_EQ(video(fromTable, 5135), "v5135.zv");
    fromTable.StopManager();

    CAssetMan onDisc;
    CAssetMan::SOptions o;
    // Set in the options, so the answer does not depend on an installed setting. Each video then
    // gives way to its substitute: 5135 to 5143, and 5128 to 5129.
    o.avisInstalled = 0;  // the videos stayed on a disc that no drive holds
    onDisc.SetOptions(o);
    ASSERT_EQ(onDisc.StartManager(), 0);
    EXPECT_EQ(video(onDisc, 5135), "v5143.zv");
    EXPECT_EQ(video(onDisc, 5128), "v5129.zv");
    EXPECT_FALSE(onDisc.GetVideoPath(5128, path, 4));  // does not fit: refused, terminated
    EXPECT_EQ(path[0], '\0');
    onDisc.StopManager();
}

// A one-triangle text mesh.
const char* kTriangleQaf =
    "object \"tri\" { mesh { vertices { 0.0, 0.0, 0.0, 4.0, 0.0, 0.0, 0.0, 4.0, 0.0, } "
    "faces { 3, 0, 0, 1, 0, 2, 0, 0 } } }";
constexpr int kTriangleMesh = 7300;

// Text meshes are read as they are (the game reads their binary twins).
CAssetMan::SOptions TextMeshes() {
    CAssetMan::SOptions o;
    // The option has to be set before StartManager(); the mesh tests write their mesh as text,
    // which the binary reader is not meant for.
    o.binaryMesh = false;
    return o;
}

TEST_F(AssetManTest, ThemeReloadEmptiesTheCachesAndParsesTheNewThemesPieces) {
    ContentDir c("reload");
    FillContent(c);
    // The texture has no file on purpose: the request still returns a texture and fills one cache
    // slot, which is all the test needs.
    c.Asset(7200, "textures\\wall.tga", {}, false);  // library mode: the missing-image texture
    c.Asset(kTriangleMesh, "meshes\\tri.qaf", Bytes(kTriangleQaf));
    c.Enter();
    struct Host : CAssetHost {
        CScriptCache* CreateScriptCache() override { return reinterpret_cast<CScriptCache*>(new int(0)); }
        void DeleteScriptCache(CScriptCache* s) override { delete reinterpret_cast<int*>(s); }
        // Collects the ids the reload parses, in place of any real parsing, so they can be
        // compared with the theme's range.
        void ParseObjectScript(CScriptCache*, int id) override { parsed.push_back(id); }
        std::vector<int> parsed;
    } host;
    SetAssetHost(&host);
    CAssetMan am;
    am.SetOptions(TextMeshes());
    ASSERT_EQ(am.StartManager(), 0);
    // One texture and one mesh are loaded first, as emptying a cache that held nothing would prove
    // little.
    ASSERT_NE(am.GetTexture(7200), nullptr);
    ASSERT_EQ(am.GetTextureCache()->Count(), 1u);
    ASSERT_NE(am.GetMesh(kTriangleMesh), nullptr);

    struct Case {
        int theme;
        int firstPiece, endPiece;  // the theme's piece ids
    } const cases[] = {{theme::kIce, assetid::kIceBase, assetid::kIceBase + 1000},
                       {theme::kDesert, assetid::kDesertBase, assetid::kDesertBase + 1000}};
    for (const Case& t : cases) {
        host.parsed.clear();
        // The quiet form only changes the theme; the reload is then asked for on its own, so its
        // effects can be seen apart.
        am.SetWorldTheme(t.theme, true);
        EXPECT_TRUE(am.ReloadThemeAssets());
        EXPECT_EQ(am.GetTextureCache()->Count(), 0u) << t.theme;
        EXPECT_FALSE(am.IsMeshLoaded(kTriangleMesh)) << t.theme;
        // Every palette piece of the theme, in its three groups, and nothing of another theme.
        ASSERT_FALSE(host.parsed.empty()) << t.theme;
        for (int id : host.parsed) {
            // Each theme owns a block of 1000 ids starting at its base, and the end is exclusive.
            // An id outside it would belong to another theme.
            EXPECT_GE(id, t.firstPiece) << t.theme;
            EXPECT_LT(id, t.endPiece) << t.theme;
        }
        for (int group = 0; group < 3; ++group)
            for (int position : {0, 1}) {
                // An entry of -1 is an empty palette place, so there is nothing to look for.
                const int piece = am.GetPaletteEntry(position, t.theme, group);
                if (piece != -1) {
                    EXPECT_NE(std::find(host.parsed.begin(), host.parsed.end(), piece), host.parsed.end());
                }
            }
        EXPECT_NE(std::find(host.parsed.begin(), host.parsed.end(), am.GetThemeStartPieceId()),
                  host.parsed.end());
        // The next requests load the texture and the mesh again.
        ASSERT_NE(am.GetTexture(7200), nullptr);
        // The caches are full again here, so the next theme's round starts from the same state as
        // the first.
        EXPECT_EQ(am.GetTextureCache()->Count(), 1u);
        ASSERT_NE(am.GetMesh(kTriangleMesh), nullptr);
    }
    am.StopManager();
}

// An instance of a cached mesh points at the cached textures: while one lives the reload frees
// nothing, and says why.
TEST_F(AssetManTest, ThemeReloadWithAMeshInstanceAliveChangesNothing) {
    ContentDir c("reload-alive");
    FillContent(c);
    c.Asset(7200, "textures\\wall.tga", {}, false);
    c.Asset(kTriangleMesh, "meshes\\tri.qaf", Bytes(kTriangleQaf));
    c.Enter();
    CAssetMan am;
    am.SetOptions(TextMeshes());
    ASSERT_EQ(am.StartManager(), 0);
    ASSERT_NE(am.GetTexture(7200), nullptr);
    ASSERT_NE(am.GetMesh(kTriangleMesh), nullptr);
    // The caller owns the instance, unlike the cached mesh, so the test decides when it goes.
    // Being declared after the manager, it is also destroyed before it.
    std::unique_ptr<CMesh> instance(am.CreateMeshInstance(kTriangleMesh));
    ASSERT_NE(instance, nullptr);

    EXPECT_FALSE(am.ReloadThemeAssets());
    // The refusal is whole: neither the mesh nor the texture has been dropped, so the instance
    // keeps valid textures.
    EXPECT_TRUE(am.IsMeshLoaded(kTriangleMesh));
    EXPECT_EQ(am.GetTextureCache()->Count(), 1u);
    // The instance is a copy of the master's tree: the file's root and its one mesh.
    EXPECT_TRUE(
        Logged("The theme's assets are not reloaded while meshes besides the cached ones are alive (2)"))
        << (g_log.empty() ? "" : g_log.back());

    // Once the instance is gone the same call succeeds, so the refusal leaves nothing behind that
    // would block a later reload.
    instance.reset();
    EXPECT_TRUE(am.ReloadThemeAssets());
    EXPECT_FALSE(am.IsMeshLoaded(kTriangleMesh));
    am.StopManager();
}
