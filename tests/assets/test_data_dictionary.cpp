// Data dictionary and file dictionary: round trips and damaged buffers.
#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include "../support/AllocationWatch.h"
#include "DataFixtures.h"

using fixtures::MakeDictionary;

// Both dictionaries are saved to memory and loaded into a second object, so any difference found
// afterwards comes from the save or the load.
TEST(DataDictionary, RoundTripKeepsEveryRecordAndFileEntry) {
    CDataDictionary dict;
    MakeDictionary(dict);
    std::vector<uint8_t> dictBytes, fileBytes;
    dict.SaveToMemory(dictBytes);
    dict.SaveFileDictionaryToMemory(fileBytes);
    // The file is a 12-byte header followed by fixed-size records with no padding between them.
    // Only ids that exist are written, so eight records come out although the ids run up to 30.
    ASSERT_EQ(dictBytes.size(), 12 + 8 * CDataDictionary::kRecordSize);

    CDataDictionary back;
    ASSERT_TRUE(back.LoadFromMemory(dictBytes.data(), dictBytes.size()));
    ASSERT_TRUE(back.LoadFileDictionaryFromMemory(fileBytes.data(), fileBytes.size()));
    dictBytes.assign(dictBytes.size(), 0xEE);  // records are copies: the buffer may go
    fileBytes.assign(fileBytes.size(), 0xEE);

    // The table is indexed by id, so its length is the highest id plus one: 30 + 1 = 31, gaps
    // included.
    EXPECT_EQ(back.GetTableLength(), 31u);
    for (int id : {0, 1, 10, 11, 12, 13, 20, 30}) {
        ASSERT_NE(back.GetEntry(id), nullptr) << id;
        EXPECT_TRUE(DataDictionaryEntryEquals(*dict.GetEntry(id), *back.GetEntry(id))) << id;
    }
    // Id 2 is a gap inside the table, 31 is the first index past its end and -1 lies below it; the
    // lookup answers null for all three.
    EXPECT_EQ(back.GetEntry(2), nullptr);
    EXPECT_EQ(back.GetEntry(31), nullptr);
    EXPECT_EQ(back.GetEntry(-1), nullptr);
    int32_t i = 0;
    float f = 0, v[3] = {};
    EXPECT_TRUE(back.GetDefaultInt(20, i));
    EXPECT_EQ(i, -1);
    EXPECT_TRUE(back.GetDefaultFloat(11, f));
    EXPECT_FLOAT_EQ(f, 1.5f);
    EXPECT_TRUE(back.GetDefaultVector(12, v));
    EXPECT_FLOAT_EQ(v[2], 3.0f);
    EXPECT_FALSE(back.GetDefaultFloat(10, f));  // wrong type

    ASSERT_NE(back.GetFileEntry(7), nullptr);
    EXPECT_EQ(back.GetFileEntry(7)->name, "car");
    EXPECT_EQ(back.GetFileEntry(7)->ids, (std::vector<int32_t>{0, 1, 10, 11, 12, 13}));
    EXPECT_TRUE(back.GetFileEntry(8)->Lists(20));
    EXPECT_FALSE(back.GetFileEntry(8)->Lists(10));
    EXPECT_EQ(back.GetFileEntry(6), nullptr);
    // File types index their table in the same way: the highest type is 8, giving 9 slots, and the
    // unused type 6 reads as null.
    EXPECT_EQ(back.GetFileTableLength(), 9u);
}

TEST(DataDictionary, HeaderCases) {
    std::vector<uint8_t> b;
    datafmt::PutU32(b, 0);
    datafmt::PutU32(b, 2);
    datafmt::PutU32(b, 40);
    CDataDictionary dict;
    // Exactly a header: a sized table without records.
    ASSERT_TRUE(dict.LoadFromMemory(b.data(), b.size()));
    EXPECT_EQ(dict.GetTableLength(), 40u);
    EXPECT_EQ(dict.GetEntry(5), nullptr);
    // Wrong signature words, an empty buffer, the file-dictionary header.
    std::vector<uint8_t> bad = b;
    bad[4] = 3;
    EXPECT_FALSE(dict.LoadFromMemory(bad.data(), bad.size()));
    // A refused buffer also clears what was loaded before: the 40 slots of the previous load are
    // gone.
    EXPECT_EQ(dict.GetTableLength(), 0u);
    EXPECT_FALSE(dict.LoadFromMemory(nullptr, 0));
    // The file dictionary wants 1 as its first word where the data dictionary has 0, so neither
    // loader takes the other's header.
    EXPECT_FALSE(dict.LoadFileDictionaryFromMemory(b.data(), b.size()));
    // A count of four billion does not turn into a four-billion-slot table.
    std::vector<uint8_t> huge = b;
    // Bytes 8 to 11 hold the count. The load still succeeds, but the table is capped at the
    // highest allowed id plus one.
    huge[8] = huge[9] = huge[10] = huge[11] = 0xFF;
    EXPECT_TRUE(dict.LoadFromMemory(huge.data(), huge.size()));
    EXPECT_LE(dict.GetTableLength(), size_t(CDataDictionary::kMaxDataId) + 1);
}

TEST(DataDictionary, DamagedRecordsAreRefusedNotOverread) {
    CDataDictionary dict;
    auto e = fixtures::IntEntry(3, "x", 7);
    std::memset(e.name, 'A', sizeof e.name);                // no terminator
    std::memset(e.description, 'B', sizeof e.description);  // none here either
    std::vector<uint8_t> b;
    datafmt::PutU32(b, 0);
    datafmt::PutU32(b, 2);
    datafmt::PutU32(b, 4);
    // The entry's raw bytes serve as the file record, so the struct's memory layout is the file
    // format.
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&e);
    b.insert(b.end(), p, p + sizeof e);
    b.insert(b.end(), 100, 0x11);  // trailing partial record
    // The buffer is exactly as long as its contents, so ASan sees any read past it.
    std::vector<uint8_t> exact(b);
    ASSERT_TRUE(dict.LoadFromMemory(exact.data(), exact.size()));
    ASSERT_NE(dict.GetEntry(3), nullptr);
    // The last byte of each full text field becomes the terminator, which costs one character but
    // keeps strlen inside the field.
    EXPECT_EQ(std::strlen(dict.GetEntry(3)->name), CDataDictionary::kNameSize - 1);
    EXPECT_EQ(std::strlen(dict.GetEntry(3)->description), CDataDictionary::kDescriptionSize - 1);
    EXPECT_EQ(dict.GetEntry(3)->DefaultInt(), 7);
    EXPECT_EQ(dict.GetTableLength(), 4u);  // the partial record added nothing
}

namespace {

std::vector<uint8_t> FileDictHeader(uint32_t count) {
    std::vector<uint8_t> b;
    datafmt::PutU32(b, 1);
    datafmt::PutU32(b, 2);
    datafmt::PutU32(b, count);
    return b;
}

// Appends one record: a 12-byte fixed part, the name, then the ids. The size field counts only
// what follows the fixed part, so 21 name bytes and two ids make 29. Size and last index are taken
// as given, so that a case can make them disagree with the contents.
void FileRecord(std::vector<uint8_t>& b, int32_t type, int32_t kind, int16_t size, uint16_t last,
                const std::vector<int32_t>& ids, size_t nameBytes = CDataDictionary::kNameSize) {
    datafmt::PutU32(b, uint32_t(type));
    datafmt::PutU32(b, uint32_t(kind));
    datafmt::PutU16(b, uint16_t(size));
    datafmt::PutU16(b, last);
    b.insert(b.end(), nameBytes, 'n');
    // With no name, the last byte would belong to the fixed part, so it is left alone.
    if (nameBytes) b.back() = 0;
    for (int32_t id : ids) datafmt::PutU32(b, uint32_t(id));
}

}  // namespace

TEST(FileDictionary, DamagedRecordsTable) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int entryType;       // file type to look at
        size_t expectedIds;  // ids it should hold, or SIZE_MAX for no entry
    };
    std::vector<Case> cases;
    {
        auto b = FileDictHeader(3);
        // 0xFFFF is -1 in 16 bits, the last index of an empty list. Read as unsigned, it would
        // promise 65536 ids.
        FileRecord(b, 1, 4, 21, 0xFFFF, {});  // an entry without ids
        cases.push_back({"empty id list", b, 1, 0});
    }
    {
        auto b = FileDictHeader(3);
        // The size leaves 8 bytes after the name, which is two ids, and that bounds the list
        // although the last index claims 501.
        FileRecord(b, 1, 4, 21 + 8, 500, {4, 5});  // last index far beyond the record
        cases.push_back({"last index past the record", b, 1, 2});
    }
    {
        auto b = FileDictHeader(3);
        // The loader has to step 12 + 8 bytes over this record to find the next one; its two ids
        // are mere payload here.
        FileRecord(b, 0, 9, 8, 0, {1, 2}, 0);  // another kind: skipped by its size
        FileRecord(b, 2, 4, 21 + 4, 0, {6});
        cases.push_back({"other kinds skipped", b, 2, 1});
    }
    {
        auto b = FileDictHeader(3);
        FileRecord(b, 2, 4, -12, 0, {}, 0);  // would step back onto itself for ever
        // This record is sound, yet no entry is expected for it, because reading ends at the bad
        // size before it.
        FileRecord(b, 1, 4, 21 + 4, 0, {6});
        cases.push_back({"negative size stops", b, 1, SIZE_MAX});
    }
    {
        auto b = FileDictHeader(3);
        // The size promises 421 bytes but only 25 follow. Unlike an excessive last index, this
        // drops the whole record instead of shortening its list.
        FileRecord(b, 1, 4, 21 + 400, 99, {6});  // runs off the end
        cases.push_back({"record past the end", b, 1, SIZE_MAX});
    }
    {
        auto b = FileDictHeader(3);
        FileRecord(b, 1, 4, 10, 0, {}, 10);  // shorter than its own name
        cases.push_back({"size below the name", b, 1, SIZE_MAX});
    }
    for (const Case& c : cases) {
        CDataDictionary dict;
        std::vector<uint8_t> exact(c.bytes);
        // Damage inside the records does not fail the load, so the result has to be judged by the
        // entries that were kept.
        EXPECT_TRUE(dict.LoadFileDictionaryFromMemory(exact.data(), exact.size())) << c.what;
        const auto* entry = dict.GetFileEntry(c.entryType);
        if (c.expectedIds == SIZE_MAX) {
            EXPECT_EQ(entry, nullptr) << c.what;
        } else {
            ASSERT_NE(entry, nullptr) << c.what;
            EXPECT_EQ(entry->ids.size(), c.expectedIds) << c.what;
        }
    }
}

// Many short entries each naming the highest data id cost memory for their ids, not a flag for
// every possible id each (2000 such entries once took 16 MB).
TEST(FileDictionary, EntriesCostTheirIds) {
    if (!allocwatch::Available()) GTEST_SKIP() << "the allocation hooks need the sanitizer build";
    // The header's count is 0x07D0, or 2000, stored low byte first.
    std::vector<uint8_t> bytes = {1, 0, 0, 0, 2, 0, 0, 0, 0xD0, 0x07, 0, 0};
    for (int type = 0; type < 2000; ++type) {
        // Type in two bytes, kind 4, size 25 (21 for the name and 4 for one id) and last index 0.
        const uint8_t record[12] = {uint8_t(type), uint8_t(type >> 8), 0, 0, 4, 0, 0, 0, 25, 0, 0, 0};
        bytes.insert(bytes.end(), record, record + 12);
        bytes.insert(bytes.end(), 21, 'n');
        const uint8_t id[4] = {0xFF, 0xFF, 0, 0};
        bytes.insert(bytes.end(), id, id + 4);
    }
    allocwatch::AllocationWatch watch;
    CDataDictionary dict;
    ASSERT_TRUE(dict.LoadFileDictionaryFromMemory(bytes.data(), bytes.size()));
    ASSERT_NE(dict.GetFileEntry(1999), nullptr);
    EXPECT_TRUE(dict.GetFileEntry(1999)->Lists(65535));
    EXPECT_FALSE(dict.GetFileEntry(1999)->Lists(65534));
    // The input is 12 + 2000 * 37 = 74012 bytes. One bit for each of 65536 ids would take 8192
    // bytes per entry, about 16 MB in all and far over this 2 MiB limit.
    EXPECT_LT(watch.Peak(), 2u << 20) << "for a file of " << bytes.size() << " bytes";
}

TEST(FileDictionary, FilesRoundTripThroughDisk) {
    CDataDictionary dict;
    MakeDictionary(dict);
    std::string dir = ::testing::TempDir();
    // The process id keeps test runs going on at the same time out of each other's folder.
    dir += "/dicts-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(dict.Save(dir + "/dict.zdd"));
    ASSERT_TRUE(dict.SaveFileDictionary(dir + "/files.zfd"));
    CDataDictionary back;
    ASSERT_TRUE(back.Load(dir + "/dict.zdd"));
    ASSERT_TRUE(back.LoadFileDictionary(dir + "/files.zfd"));
    EXPECT_TRUE(DataDictionaryEntryEquals(*back.GetEntry(12), *dict.GetEntry(12)));
    EXPECT_EQ(back.GetFileEntry(8)->ids, dict.GetFileEntry(8)->ids);
    EXPECT_FALSE(back.Load(dir + "/no-such.zdd"));
    EXPECT_FALSE(back.LoadFileDictionary(dir + "/no-such.zfd"));
    std::filesystem::remove_all(dir);
}
