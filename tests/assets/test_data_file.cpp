// Data files: typed reads with defaults, damaged records, saving, and the data-file cache.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "DataFixtures.h"
#include "assets/AssetLog.h"
#include "assets/DataFileCache.h"

using namespace fixtures;

namespace {

class DataFileTest : public ::testing::Test {
protected:
    void SetUp() override { MakeDictionary(dict); }

    // A car file (type 7) holding 10 = {100, 200, 300} and label "hello".
    std::vector<uint8_t> CarFile() {
        auto b = DataHeader();
        IntRecord(b, 0, {7});
        IntRecord(b, 10, {100, 200, 300});
        const char text[] = "hello";
        Record(b, 13, CDataDictionary::TYPE_STRING, sizeof text, 0, text, sizeof text);
        return b;
    }

    CDataDictionary dict;
};

std::vector<std::string> g_log;
void CatchLog(const std::string& line) { g_log.push_back(line); }

}  // namespace

TEST_F(DataFileTest, TypedReadsFollowTheValueRules) {
    CDataFile file(&dict);
    ASSERT_TRUE(file.LoadFromMemory(CarFile(), true));
    int32_t i = 42;
    float f = 0, v[3] = {};
    char s[16];

    EXPECT_TRUE(file.GetInt(10, i, 2));  // third stored value
    EXPECT_EQ(i, 300);
    EXPECT_TRUE(file.GetInt(10, i, 3));  // past the stored values: the default
    EXPECT_EQ(i, 5);
    EXPECT_TRUE(file.GetInt(10, i, -1));  // never in front of the values
    EXPECT_EQ(i, 5);
    EXPECT_TRUE(file.GetInt(10, i, 65536));
    EXPECT_EQ(i, 5);
    EXPECT_EQ(file.GetValueCount(10), 3);
    EXPECT_EQ(file.GetValueCount(11), 0);

    EXPECT_TRUE(file.GetFloat(11, f));  // not stored: default
    EXPECT_FLOAT_EQ(f, 1.5f);
    EXPECT_TRUE(file.GetVector(12, v));
    EXPECT_FLOAT_EQ(v[1], 2.0f);

    i = 42;
    EXPECT_FALSE(file.GetFloat(10, f));  // int id read as float
    EXPECT_FALSE(file.GetInt(30, i));    // known to the dictionary, not to this file type
    EXPECT_FALSE(file.GetInt(20, i));    // listed for another file type
    EXPECT_FALSE(file.GetInt(99, i));    // unknown everywhere
    EXPECT_EQ(i, 42);                    // a failed read leaves the output alone
    EXPECT_TRUE(file.GetInt(0, i));
    EXPECT_EQ(i, 7);

    EXPECT_TRUE(file.GetString(13, s, sizeof s));
    EXPECT_STREQ(s, "hello");
    EXPECT_TRUE(file.GetString(13, s, 3));  // cut to the buffer
    EXPECT_STREQ(s, "he");
    EXPECT_TRUE(file.GetString(1, s, sizeof s));  // not stored: empty
    EXPECT_STREQ(s, "");
    EXPECT_FALSE(file.GetString(10, s, sizeof s));
    EXPECT_FALSE(file.GetString(13, s, 0));
}

TEST_F(DataFileTest, HeaderOnlyEmptyAndDuplicates) {
    CDataFile file(&dict);
    ASSERT_TRUE(file.LoadFromMemory(DataHeader(), true));
    int32_t i = 0;
    EXPECT_TRUE(file.GetInt(0, i));  // file type is the default 0: no entry lists 10
    EXPECT_FALSE(file.GetInt(10, i));

    ASSERT_TRUE(file.LoadFromMemory({}, true));  // an empty file is valid
    auto bad = DataHeader();
    bad[0] = 3;
    EXPECT_FALSE(file.LoadFromMemory(bad, true));

    auto b = DataHeader();
    IntRecord(b, 0, {7});
    IntRecord(b, 10, {1});
    IntRecord(b, 10, {2});  // the later record counts
    ASSERT_TRUE(file.LoadFromMemory(b, false));
    EXPECT_TRUE(file.GetInt(10, i));
    EXPECT_EQ(i, 2);
    EXPECT_EQ(file.GetFileOrder(), (std::vector<int32_t>{0, 10, 10}));
}

TEST_F(DataFileTest, DamagedRecordsAreRefused) {
    const char noNul[4] = {'a', 'b', 'c', 'd'};
    int32_t three[3] = {1, 2, 3};
    struct Case {
        const char* what;
        std::vector<uint8_t> tail;  // records after a valid file-type record
        int32_t expect10;           // what data id 10 reads afterwards
    };
    std::vector<Case> cases;
    auto add = [&](const char* what, auto build, int32_t expect) {
        std::vector<uint8_t> t;
        build(t);
        cases.push_back({what, t, expect});
    };
    add(
        "negative size",
        [&](auto& t) {
            Record(t, 10, 0, -8, 0, three, 4);
            IntRecord(t, 10, {77});
        },
        5);
    add(
        "record past the end", [&](auto& t) { Record(t, 10, 0, 400, 99, three, 12); }, 5);
    add(
        "data id past the dictionary",
        [&](auto& t) {
            IntRecord(t, 5000, {1});
            IntRecord(t, 0xFFFFFFF0u, {1});
            IntRecord(t, 10, {77});
        },
        77);
    add(
        "more values than bytes", [&](auto& t) { Record(t, 10, 0, 4, 2, three, 4); }, 5);
    add(
        "unknown type", [&](auto& t) { Record(t, 10, 9, 4, 0, three, 4); }, 5);
    add(
        "short trailing bytes",
        [&](auto& t) {
            IntRecord(t, 10, {77});
            t.insert(t.end(), {1, 2, 3});
        },
        77);
    add(
        "string without terminator",
        [&](auto& t) { Record(t, 13, CDataDictionary::TYPE_STRING, 4, 0, noNul, 4); }, 5);

    for (const Case& c : cases) {
        auto bytes = DataHeader();
        IntRecord(bytes, 0, {7});
        bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
        for (bool inPlace : {true, false}) {
            CDataFile file(&dict);
            ASSERT_TRUE(file.LoadFromMemory(bytes, inPlace)) << c.what;
            int32_t i = 0;
            EXPECT_TRUE(file.GetInt(10, i, 0)) << c.what;
            EXPECT_EQ(i, c.expect10) << c.what;
            for (int k = 0; k < 4; ++k) file.GetInt(10, i, k);  // ASan watches these
            char s[64];
            EXPECT_TRUE(file.GetString(13, s, sizeof s)) << c.what;
            EXPECT_LE(std::strlen(s), 4u) << c.what;
        }
    }
}

TEST_F(DataFileTest, SaveWritesOnlyWhatDiffersFromTheDefaults) {
    CDataFile file(&dict);
    ASSERT_TRUE(file.SetInt(0, 7));
    ASSERT_TRUE(file.SetInt(10, 5));  // equal to the default: left out
    ASSERT_TRUE(file.SetFloat(11, 2.25f));
    ASSERT_TRUE(file.SetVector(12, 1, 2, 3));  // the default again
    ASSERT_TRUE(file.SetString(13, ""));       // empty string: left out
    file.SetUserName("builder");
    std::vector<uint8_t> bytes;
    file.SaveToMemory(bytes);

    CDataFile back(&dict);
    ASSERT_TRUE(back.LoadFromMemory(bytes, true));
    EXPECT_EQ(back.GetFileOrder(), (std::vector<int32_t>{0, 1, 11}));
    float f = 0;
    char s[32];
    EXPECT_TRUE(back.GetFloat(11, f));
    EXPECT_FLOAT_EQ(f, 2.25f);
    EXPECT_TRUE(back.GetString(1, s, sizeof s));
    EXPECT_STREQ(s, "builder");

    // A file of defaults only: the header and the user name.
    CDataFile plain(&dict);
    plain.SetInt(0, 0);
    plain.SetUserName("u");
    plain.SaveToMemory(bytes);
    CDataFile plainBack(&dict);
    ASSERT_TRUE(plainBack.LoadFromMemory(bytes, true));
    EXPECT_TRUE(plainBack.GetFileOrder().empty());  // type 0 lists nothing, so no name either

    // Through a file on disk, written by temporary name and rename.
    std::string path = ::testing::TempDir() + "/car-" + std::to_string(::getpid()) + ".zdf";
    file.SetString(13, std::string(2000, 'x').c_str());  // cut to 1023 characters
    ASSERT_TRUE(file.Save(path));
    CDataFile disk(&dict);
    ASSERT_TRUE(disk.Load(path, false));
    char big[2048];
    EXPECT_TRUE(disk.GetString(13, big, sizeof big));
    EXPECT_EQ(std::strlen(big), 1023u);
    EXPECT_FALSE(disk.Load(path + ".missing", false));
    std::remove(path.c_str());
}

TEST_F(DataFileTest, SettersAppendOneIndexAtATime) {
    CDataFile file(&dict);
    int32_t i = 0;
    EXPECT_FALSE(file.SetInt(10, 1, 2));  // last index 0: index 2 changes nothing
    EXPECT_FALSE(file.HasRecord(10));
    EXPECT_TRUE(file.SetInt(10, 1, 1));  // value 0 stays the default
    EXPECT_EQ(file.GetValueCount(10), 2);
    for (int k = 2; k < CDataFile::kMaxIntValues; ++k) ASSERT_TRUE(file.SetInt(10, k, k));
    EXPECT_FALSE(file.SetInt(10, 0, CDataFile::kMaxIntValues));
    EXPECT_FALSE(file.SetInt(10, 0, -1));
    EXPECT_FALSE(file.SetFloat(10, 1.0f));  // wrong type
    EXPECT_FALSE(file.SetInt(5000, 1));     // beyond the dictionary
    for (int k = 1; k < CDataFile::kMaxVectorValues; ++k) ASSERT_TRUE(file.SetVector(12, 0, 0, float(k), k));
    EXPECT_FALSE(file.SetVector(12, 0, 0, 0, CDataFile::kMaxVectorValues));
    file.SetInt(0, 7);
    EXPECT_TRUE(file.GetInt(10, i, 255));
    EXPECT_EQ(i, 255);
}

TEST_F(DataFileTest, CacheKeepsHitsAndRetriesFailures) {
    FakeSource source;
    source.assets[500] = CarFile();
    auto badHeader = CarFile();
    badHeader[4] = 9;
    source.assets[501] = badHeader;
    g_log.clear();
    assetlog::SetSink(CatchLog);
    {
        CDataFileCache cache(source, dict);
        CDataFile* a = cache.Get(500);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(cache.Get(500), a);
        EXPECT_EQ(source.requests[500], 1);
        int32_t i = 0;
        EXPECT_TRUE(a->GetInt(10, i, 1));
        EXPECT_EQ(i, 200);

        EXPECT_EQ(cache.Get(404), nullptr);
        EXPECT_EQ(cache.Get(404), nullptr);
        EXPECT_EQ(source.requests[404], 2);  // each request tries again
        EXPECT_EQ(cache.Get(501), nullptr);
        EXPECT_EQ(cache.GetCount(), 1u);
        EXPECT_EQ(CDataFile::GetLiveCount(), 1);
    }
    EXPECT_EQ(CDataFile::GetLiveCount(), 0);
    assetlog::SetSink(nullptr);
    ASSERT_EQ(g_log.size(), 3u);
    EXPECT_EQ(g_log[0], "Unable to load asset 404");
    EXPECT_NE(g_log[2].find("Invalid or missing ZANK Data file"), std::string::npos);
}
