// The computer driver's files: the personality block, its text file and ".bin", the cornering
// ".dat" and ".txt", where each is looked for, and what a damaged one leaves behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "../platform/TempDir.h"
#include "RaceFixtures.h"
#include "base/GameRandom.h"
#include "race/AIDriver.h"
#include "race/AIDriverData.h"

namespace {

// Checks the computer driver's data blocks first in memory and then through real files in a
// temporary folder. The personality and cornering types are fed text or raw bytes and compared
// through their byte form, so one comparison covers layout, limits and defaults together. The
// learning tests feed single corner passages into the cornering table and follow the speed it
// settles on. The last tests run a whole driver against a fake host that supplies assets, theme
// and the text switch; that host has to be installed before a driver loads and stay installed
// until the driver is destroyed.
std::vector<uint8_t> Bytes(std::initializer_list<int> v) { return std::vector<uint8_t>(v.begin(), v.end()); }

// A file that cannot be opened gives an empty vector, so the size checks below also catch a file
// that was never written.
std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

std::string FileText(const std::string& path) {
    const auto b = FileBytes(path);
    return std::string(b.begin(), b.end());
}

// Mixes spacing around "=", trailing words and values outside their limits. The last line names a
// key already set but has no "=", so it must not disturb the earlier value.
const char* const kExample =
    "; personality of car 60000 (this line has no key and is ignored)\n"
    "[RacingLine] = 80\n"
    "[Braking]=250\n"
    "[Overtaking] = 35 percent\n"
    "[Speed]=150\n"
    "[Reflex] = -5\n"
    "[Blocking] = 20\n"
    "[CutsCorners]=15\n"
    "[Intelligence]= 60\n"
    "[Craziness] =5\n"
    "[Speed] without equals 7\n";

TEST(AIPersonality, DefaultsAndTextGiveTheirBlocks) {
    const SAIPersonality defaults;
    // The block is 20 little-endian bytes: 16-bit racing line, braking, overtaking and speed at
    // offsets 4, 6, 8 and 10, a 32-bit reflex at 12 (0xfa is 250), then one byte each for
    // blocking, corner cutting, intelligence and craziness.
    const auto d = defaults.ToBytes();
    EXPECT_EQ(std::vector<uint8_t>(d.begin(), d.end()),
              Bytes({0, 0, 0, 0, 0x64, 0, 0x64, 0, 0x64, 0, 0x64, 0, 0xfa, 0, 0, 0, 0, 0, 0x64, 0}));
    SAIPersonality p;
    p.ParseText(kExample);
    // Values are limited on the way in: braking 250 comes out as 200 (0xc8), speed 150 as 100 and
    // reflex -5 as 0, while "35 percent" is read as 35 (0x23).
    const auto b = p.ToBytes();
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.end()),
              Bytes({0, 0, 0, 0, 0x50, 0, 0xc8, 0, 0x23, 0, 0x64, 0, 0, 0, 0, 0, 0x14, 0x0f, 0x3c, 0x05}));
}

TEST(AIPersonality, LinesAreReadByTheirKeys) {
    // All three values are checked for each text, so a line credited to the wrong key shows up as
    // well. Untouched ones keep their defaults: reflex 250, speed 100, braking 100.
    struct Case {
        const char* text;
        int reflex, speed, braking;
    } cases[] = {
        {"[Speed][Reflex]=50\n", 50, 100, 100},        // Reflex is tested first
        {"[Braking] 250\n", 250, 100, 100},            // no "=": ignored
        {"[Braking]=-3\n[Speed]=+40x\n", 250, 40, 0},  // sign, then digits only
        {"[Speed]=\n", 250, 0, 100},                   // no digits: 0
        {"[Reflex]=99999999999999999999\n", INT32_MAX, 100, 100},
        {"[Reflex]=7\r\n[Speed]=30\r\n", 7, 30, 100},
    };
    for (const Case& c : cases) {
        SAIPersonality p;
        p.ParseText(c.text);
        EXPECT_EQ(p.reflex, c.reflex) << c.text;
        EXPECT_EQ(p.speed, c.speed) << c.text;
        EXPECT_EQ(p.braking, c.braking) << c.text;
    }
    // A line longer than 255 characters goes on as a line of its own.
    SAIPersonality p;
    // The 255 blanks fill one piece exactly, so the key and its value start the next piece
    // together and are read.
    p.ParseText(std::string(255, ' ') + "[Speed]=20\n");
    EXPECT_EQ(p.speed, 20);
    SAIPersonality q;
    // Here the cut falls between key and value: seven characters of key and 250 blanks put the "="
    // past the 255th character. The first piece has no "=", the second no key, and the speed stays
    // 100.
    q.ParseText("[Speed]" + std::string(250, ' ') + "=20\n");
    EXPECT_EQ(q.speed, 100);
}

TEST(AIPersonality, AssetBytesAreCopiedNoFurtherThanTheBlock) {
    std::vector<uint8_t> longer(64, 0x07);
    SAIPersonality p;
    p.CopyFrom(longer.data(), longer.size());
    // All four bytes of the reflex come from the source, which shows it is read as a full 32-bit
    // number and without a limit being applied.
    EXPECT_EQ(p.reflex, 0x07070707);
    EXPECT_EQ(p.craziness, 7);
    SAIPersonality shortOne;
    // Six bytes reach only to the end of the racing line at offset 4, so the braking at offset 6
    // and all after it must keep their defaults.
    const uint8_t head[6] = {1, 0, 0, 0, 42, 0};
    shortOne.CopyFrom(head, sizeof head);
    EXPECT_EQ(shortOne.racingLine, 42);
    EXPECT_EQ(shortOne.braking, 100);
    EXPECT_EQ(shortOne.reflex, 250);
}

TEST(AIPersonality, PathsUseSlashesAndOnlyTheSuffixIsReplaced) {
    // Backslashes become slashes, and a folder without a closing slash gets one. Car ids run from
    // 60000 to 60012; an id outside them gives an empty path.
    EXPECT_EQ(PersonalityTextPath("res\\", 60000), "res/AIData/bugracer.txt");
    EXPECT_EQ(PersonalityTextPath("/r/", 60012), "/r/AIData/xcar.txt");
    EXPECT_EQ(PersonalityTextPath("/r", 60013), "");
    EXPECT_EQ(PersonalityTextPath("/r", 59999), "");
    // The folder name also contains ".txt", so replacing the first match instead of the ending
    // would give a wrong path.
    EXPECT_EQ(PersonalityBinPath("/a.txt/AIData/radium.txt"), "/a.txt/AIData/radium.bin");
    EXPECT_EQ(CorneringDatPath("/r", 4), "/r/AIData/CorneringData/City.dat");
    EXPECT_EQ(CorneringDatPath("/r", -1), "");
    EXPECT_EQ(CorneringDatPath("/r", 5), "");
    EXPECT_EQ(CorneringTextPath("/r/AIData/CorneringData/Ice.dat"), "/r/AIData/CorneringData/Ice.txt");
    EXPECT_EQ(CorneringAssetId(2), 4999);
    EXPECT_EQ(CorneringAssetId(-1), -1);
}

TEST(AICornering, SpeedsRoundTripThroughBothFiles) {
    SCorneringTable t;
    // Multiples of a quarter are exact both as floats and with six decimals, so the text round
    // trip can be compared byte for byte.
    const float speeds[10] = {3.0f, 4.5f, 2.5f, 2.0f, 4.0f, 3.0f, 3.25f, 3.5f, 2.75f, 2.25f};
    std::memcpy(t.target, speeds, sizeof speeds);
    const auto dat = t.SpeedBytes();
    EXPECT_EQ(std::vector<uint8_t>(dat.begin(), dat.begin() + 8),
              Bytes({0, 0, 0x40, 0x40, 0, 0, 0x90, 0x40}));
    const std::string text = t.SpeedsText();
    EXPECT_EQ(text.substr(0, 28), "Small=3.000000\nBig=4.500000\n");
    // The odd spelling of these keys is part of the written format; the reader goes by line
    // position and would not notice a change.
    EXPECT_NE(text.find("BigSamll_Same=3.250000\nSamllBig_Same=3.500000\n"), std::string::npos);
    SCorneringTable fromDat, fromText;
    fromDat.CopySpeedsFrom(dat.data(), dat.size());
    fromText.ParseSpeedsText(text);
    EXPECT_EQ(fromDat.SpeedBytes(), dat);
    EXPECT_EQ(fromText.SpeedBytes(), dat);
}

TEST(AICornering, TextIsReadByLineOrderAndDamageKeepsTheRest) {
    SCorneringTable t;
    t.Reset(5.0f);
    // Keys in another order: the position decides. Line 3 has no "=", line 4 is no number, line
    // 5 no finite one; lines past the tenth are not read.
    t.ParseSpeedsText("Big=1.5\nSmall= +2\nno equals\nx=abc\nx=nan\nx=1e60\n6=6\n7=7\n8=8\n9=9\n10=10\n");
    // A line without "=" still uses up its position: entry 2 keeps 5 and "x=abc" lands in entry 3
    // as 0. Entry 9 therefore gets the tenth line's 9, not the eleventh's 10.
    EXPECT_FLOAT_EQ(t.target[0], 1.5f);
    EXPECT_FLOAT_EQ(t.target[1], 2.0f);
    EXPECT_FLOAT_EQ(t.target[2], 5.0f);
    EXPECT_FLOAT_EQ(t.target[3], 0.0f);
    EXPECT_FLOAT_EQ(t.target[4], 5.0f);
    EXPECT_FLOAT_EQ(t.target[9], 9.0f);
    // A short ".dat" fills the leading speeds; a long one is cut at ten; no number is skipped.
    SCorneringTable s;
    s.Reset(5.0f);
    // The NaN is passed over and entry 1 keeps its 5, whereas the zeros in the long block below
    // are valid speeds and are taken.
    float two[2] = {1.0f, NAN};
    s.CopySpeedsFrom(reinterpret_cast<const uint8_t*>(two), sizeof two);
    EXPECT_FLOAT_EQ(s.target[0], 1.0f);
    EXPECT_FLOAT_EQ(s.target[1], 5.0f);
    std::vector<uint8_t> big(400, 0);
    s.CopySpeedsFrom(big.data(), big.size());
    EXPECT_FLOAT_EQ(s.target[9], 0.0f);
}

TEST(AICornering, SaveMergesTheDatOnDiskAndWritesBothFiles) {
    TempDir dir;
    const std::string dat = dir / "Jungle.dat";
    SCorneringTable t;
    t.Reset(4.0f);
    // The mark decides which entries survive the merge. It is set once here and still counts at
    // the second save, so saving does not clear it.
    t.changed[2] = 1;
    t.target[2] = 1.25f;
    // No ".dat" yet: the driver's own values go out.
    ASSERT_TRUE(SaveCorneringFiles(dat, t));
    EXPECT_EQ(FileBytes(dat).size(), 40u);
    // A ".dat" on disk wins except for the changed entries.
    SCorneringTable disk;
    disk.Reset(2.0f);
    const auto bytes = disk.SpeedBytes();
    std::ofstream(dat, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 40);
    t.target[2] = 1.75f;
    ASSERT_TRUE(SaveCorneringFiles(dat, t));
    // The merge also goes back into the caller's table: the unmarked entry 0 turns from 4 into the
    // disk's 2, while the marked entry 2 keeps 1.75.
    EXPECT_FLOAT_EQ(t.target[0], 2.0f);
    EXPECT_FLOAT_EQ(t.target[2], 1.75f);
    SCorneringTable back;
    // The reader is given the ".dat" path and finds the ".txt" beside it by itself.
    ASSERT_TRUE(ReadCorneringText(dat, back));
    EXPECT_EQ(back.SpeedBytes(), t.SpeedBytes());
    EXPECT_EQ(FileText(CorneringTextPath(dat)).substr(0, 15), "Small=2.000000\n");
    // A folder that does not exist: nothing written, false.
    EXPECT_FALSE(SaveCorneringFiles(dir / "none/Ice.dat", t));
}

// The adaptive adjustment of the learning runs, one passage at a time.
TEST(AICornering, LearningFromOnePassage) {
    struct Passage {
        float speed;  // 0: at the corner speed of the moment
        bool skid;
    };
    // From a table speed of 2.0: clean at 2.0 gives 2.0 * 1.01 = 2.02, a skid at 2.0 gives 2.0 *
    // 0.95 = 1.9, and a skid at 1.8 gives 1.8 * 0.95 = 1.71. Two hundred clean passages would
    // climb far past 3.0 and stop at that top speed.
    struct Case {
        const char* what;
        std::vector<Passage> passages;
        float expected;
        bool changed;
    } cases[] = {
        {"clean at the corner speed: a hundredth faster", {{0.0f, false}}, 2.02f, true},
        {"clean far below it: nothing learned", {{1.0f, false}}, 2.0f, false},
        {"a skid at the corner speed: a twentieth slower", {{0.0f, true}}, 1.9f, true},
        {"a skid below it: a twentieth under the skid", {{1.8f, true}}, 1.71f, true},
        {"a skid far above it: the brakes' fault, not the table's", {{2.4f, true}}, 2.0f, false},
        {"never above the car's top speed", std::vector<Passage>(200, {0.0f, false}), 3.0f, true},
        {"never below the lowest speed", {{0.5f, true}}, SCorneringTable::kLowestLearnedSpeed, true},
        {"no speed: nothing", {{std::nanf(""), true}, {-1.0f, false}}, 2.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SCorneringTable t;
        t.Reset(2.0f);
        // A speed of 0 is replaced by the table's present value in each round, so repeated clean
        // passages follow the rising speed instead of falling behind it.
        for (const Passage& p : c.passages) t.Learn(4, p.speed == 0.0f ? t.target[4] : p.speed, p.skid, 3.0f);
        EXPECT_NEAR(t.target[4], c.expected, 1e-4f);
        EXPECT_EQ(t.changed[4] != 0, c.changed);
        // The neighbouring class must not move when class 4 learns.
        EXPECT_FLOAT_EQ(t.target[3], 2.0f);
    }
    // The statistics: the fastest clean and the slowest skidding entry, whatever the table did.
    SCorneringTable t;
    t.Reset(2.0f);
    for (const Passage& p :
         {Passage{1.0f, false}, Passage{2.4f, true}, Passage{1.5f, false}, Passage{2.2f, true}})
        t.Learn(1, p.speed, p.skid, 3.0f);
    // The skid at 2.4 is too far above the table to teach it anything, yet it still enters the
    // statistics until the slower one at 2.2 replaces it.
    EXPECT_FLOAT_EQ(t.highest[1], 1.5f);
    EXPECT_FLOAT_EQ(t.skid[1], 2.2f);
    // A class outside the table is no entry.
    SCorneringTable none;
    none.Learn(-1, 2.0f, true, 3.0f);
    // The class count itself is the first index past the end.
    none.Learn(kCornerClasses, 2.0f, true, 3.0f);
    EXPECT_EQ(none.SpeedBytes(), SCorneringTable{}.SpeedBytes());
}

// A corner whose grip gives out above 2.5: a car that enters at whatever its table allows (up
// to its top speed of 3.2) settles just under the limit from either side, skidding now and then.
TEST(AICornering, LearningSettlesAtTheCornersLimit) {
    // From 1.2 about 74 clean passages of one percent lead up to 2.5; from 3.0 four skids lead
    // down to about 2.44.
    for (const float start : {1.2f, 3.0f}) {
        SCOPED_TRACE(start);
        SCorneringTable t;
        t.Reset(start);
        int skids = 0;
        for (int i = 0; i < 400; ++i) {
            const float entry = std::min(t.target[0], 3.2f);
            // Only passages from 300 on are counted, when either start has long settled.
            skids += i >= 300 && entry > 2.5f;
            t.Learn(0, entry, entry > 2.5f, 3.2f);
        }
        // The highest entry is just under 2.5 * 1.01 = 2.525, and a skid just above 2.5 drops to
        // about 2.375. Winning back five percent takes five or six clean passages, so a hundred
        // passages hold roughly sixteen skids.
        EXPECT_GT(t.target[0], 2.3f);
        EXPECT_LT(t.target[0], 2.53f);
        EXPECT_GE(skids, 5);  // of the last hundred passages
        EXPECT_LE(skids, 30);
    }
}

TEST(GameRandInt, CoversZeroToNAndNeverDividesByZero) {
    // The generator's state is shared by the whole program, so it is put back at the end to leave
    // other tests their sequence.
    const uint32_t saved = GameRandState();
    GameSeed(7);
    // Four places, because the upper bound itself can be drawn: GameRandInt(3) gives 0, 1, 2 or 3.
    bool seen[4] = {};
    for (int i = 0; i < 200; ++i) {
        const int v = GameRandInt(3);
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 3);
        seen[v] = true;
    }
    EXPECT_TRUE(seen[0] && seen[3]);
    EXPECT_EQ(GameRandInt(0), 0);
    EXPECT_EQ(GameRandInt(-5), 0);
    GameSeed(saved);
}

// The driver's loading: the asset first, else the text file and its ".bin"; "/LOAD_TEXT" takes
// the text files and converts all thirteen.
struct FileHost : CAIDriverHost {
    std::string dir;
    bool loadText = false;
    int theme = 0;
    std::vector<int> loaded;
    std::map<int, std::vector<uint8_t>> assets;
    bool IsLoadText() override { return loadText; }
    int GetWorldTheme() override { return theme; }
    // The closing backslash makes each load go through the path conversion as well.
    std::string GetResourcePath() override { return dir + "\\"; }
    bool LoadAsset(int id, std::vector<uint8_t>& out) override {
        loaded.push_back(id);
        const auto it = assets.find(id);
        // An id that is not in the map counts as a missing asset, which sends the driver on to its
        // text file or defaults.
        if (it == assets.end()) return false;
        out = it->second;
        return true;
    }
};

// Declare it after the host and before any driver: locals are destroyed in reverse, so drivers
// still find the host in their destructors, and the pointer is cleared before the host itself
// goes.
struct ScopedHost {
    explicit ScopedHost(CAIDriverHost& h) { SetAIDriverHost(&h); }
    ~ScopedHost() { SetAIDriverHost(nullptr); }
};

TEST(AIDriverFiles, PersonalityComesFromTheAssetElseTheTextFile) {
    TempDir dir;
    FileHost host;
    host.dir = dir.Path();
    ScopedHost scoped(host);
    dir.Write("AIData/radium.txt", "[Speed]=40\n");
    std::vector<uint8_t> asset(20, 0);
    // Offset 10 is the low byte of the speed; 70 differs from the text file's 40 and from the
    // default 100, so the result tells which source was used.
    asset[10] = 70;
    host.assets[67] = asset;

    CAIDriver withAsset(0, 0);
    EXPECT_TRUE(withAsset.LoadPersonality(60004, false));
    EXPECT_EQ(withAsset.Personality().speed, 70);
    // Loading from the asset leaves no ".bin" behind; only the text path writes one.
    EXPECT_FALSE(std::filesystem::exists(dir / "AIData/radium.bin"));

    host.assets.clear();
    CAIDriver fromText(0, 0);
    EXPECT_TRUE(fromText.LoadPersonality(60004, false));
    EXPECT_EQ(fromText.Personality().speed, 40);
    auto bin = FileBytes(dir / "AIData/radium.bin");
    ASSERT_EQ(bin.size(), 20u);
    EXPECT_EQ(bin[10], 40);

    // Without its text file the defaults stay, and they are still written as the ".bin".
    CAIDriver missing(0, 0);
    EXPECT_FALSE(missing.LoadPersonality(60005, false));
    EXPECT_EQ(missing.Personality(), SAIPersonality{});
    const auto defaults = SAIPersonality{}.ToBytes();
    EXPECT_EQ(FileBytes(dir / "AIData/f1speed.bin"), std::vector<uint8_t>(defaults.begin(), defaults.end()));
    // This id lies past the last car, so there is no file name to load from.
    EXPECT_FALSE(missing.LoadPersonality(60015, false));

    host.loadText = true;
    CAIDriver converter(0, 0);
    EXPECT_TRUE(converter.ConvertAllPersonalities());
    EXPECT_TRUE(std::filesystem::exists(dir / "AIData/radium.bin"));
    host.loadText = false;
    // Without the text switch the conversion refuses to run.
    EXPECT_FALSE(converter.ConvertAllPersonalities());
}

TEST(AIDriverFiles, CorneringTableFromAssetTextOrDefaultsAndSavedUnderLoadText) {
    TempDir dir;
    FileHost host;
    host.dir = dir.Path();
    host.theme = 1;
    ScopedHost scoped(host);
    SCorneringTable asset;
    asset.Reset(2.5f);
    const auto b = asset.SpeedBytes();
    // 2999 is the asset for theme 1, the same theme whose files are named "Ice" below.
    host.assets[2999] = std::vector<uint8_t>(b.begin(), b.end());
    {
        CAIDriver d(0, 0);
        // Id 0 is no car: the call fails and the table holds 3.0, not the 4.0 passed as top speed.
        EXPECT_FALSE(d.InitCorneringData(0, 4.0f));
        EXPECT_FLOAT_EQ(d.Cornering().target[0], 3.0f);
        EXPECT_TRUE(d.InitCorneringData(60001, 4.0f));
        EXPECT_FLOAT_EQ(d.Cornering().target[5], 2.5f);
        host.theme = 7;
        // No asset or path belongs to theme 7, so every entry falls back to the top speed given,
        // replacing the 2.5 loaded before.
        EXPECT_FALSE(d.LoadCorneringData(4.0f));
        EXPECT_FLOAT_EQ(d.Cornering().target[5], 4.0f);
        host.theme = 1;
    }
    // Only two of the ten lines are present; the entries without a line take the top speed 4.0, as
    // entry 2 shows. The asset with 2.5 is still there and must be ignored under the text switch.
    dir.Write("AIData/CorneringData/Ice.txt", "Small=1.5\nBig=3.5\n");
    host.loadText = true;
    {
        CAIDriver d(0, 0);
        EXPECT_TRUE(d.InitCorneringData(60001, 4.0f));
        EXPECT_FLOAT_EQ(d.Cornering().target[0], 1.5f);
        EXPECT_FLOAT_EQ(d.Cornering().target[2], 4.0f);
    }  // deleted under "/LOAD_TEXT": saved
    // The driver's destructor does the saving, so the files can be checked only after the inner
    // block has closed. Ten floats make the 40 bytes.
    EXPECT_EQ(FileBytes(dir / "AIData/CorneringData/Ice.dat").size(), 40u);
    EXPECT_EQ(FileText(dir / "AIData/CorneringData/Ice.txt").substr(0, 27), "Small=1.500000\nBig=3.500000");
}

}  // namespace
