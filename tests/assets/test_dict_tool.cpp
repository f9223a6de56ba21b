// skarvel-res dict-list and data-list: one record a line, tab-separated, values formatted as
// the modder's tools expect; bad input gives a message and exit status 1.
#include <gtest/gtest.h>

#include "../support/RunCommand.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "DataFixtures.h"

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

using ToolResult = CommandResult;

// Only the program path is quoted here. The arguments join the command line as they stand, so
// callers put quotes round each path themselves.
ToolResult Tool(const std::string& args) {
    return RunCommand("'" + std::string(SKARVEL_BUILD_DIR) + "/tools/skarvel-res' " + args);
}

// A failed open ends only this helper, since ASSERT_NE returns from the function it stands in; the
// calling test runs on with the failure recorded.
void Write(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

}  // namespace

TEST(DictTool, ListsDictionaryAndDataFiles) {
    ASSERT_TRUE(fs::exists(fs::path(SKARVEL_BUILD_DIR) / "tools" / "skarvel-res")) << "skarvel-res not built";
    // The process id in the name keeps test processes running at the same time out of each other's
    // files.
    const fs::path dir = fs::path(::testing::TempDir()) / ("dicttool-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    CDataDictionary dict;
    MakeDictionary(dict);
    std::vector<uint8_t> bytes;
    dict.SaveToMemory(bytes);
    Write(dir / "d.zdd", bytes);
    dict.SaveFileDictionaryToMemory(bytes);
    Write(dir / "f.zfd", bytes);

    auto file = DataHeader();
    IntRecord(file, 0, {7});
    IntRecord(file, 10, {1, -2});
    // 0.1f has no exact binary form, so nine significant digits show it as 0.100000001, while 3.0f
    // prints as plain 3.
    float grip[2] = {0.1f, 3.0f};
    // Eight bytes hold two floats, so the last index is 1; the vector below is one value of 12
    // bytes, with last index 0.
    Record(file, 11, CDataDictionary::TYPE_FLOAT, 8, 1, grip, 8);
    float offset[3] = {1.5f, -0.25f, 1e-10f};
    Record(file, 12, CDataDictionary::TYPE_VECTOR, 12, 0, offset, 12);
    const char label[] = "red car";
    // The size counts the closing NUL: seven characters and the NUL make 8 bytes.
    Record(file, 13, CDataDictionary::TYPE_STRING, sizeof label, 0, label, sizeof label);
    IntRecord(file, 10, {9});  // stored twice: both lines, in file order
    Write(dir / "car.zdf", file);

    ToolResult d = Tool("dict-list '" + (dir / "d.zdd").string() + "'");
    EXPECT_EQ(d.status, 0);
    // Columns are id, type code, size in bytes, name and default. A string's empty default still
    // leaves the tab before it.
    EXPECT_EQ(d.out,
              "0\t0\t4\tfile type\t0\n"
              "1\t3\t1024\tuser name\t\n"
              "10\t0\t4\tcar max speed\t5\n"
              "11\t1\t4\tgrip\t1.5\n"
              "12\t2\t12\toffset\t1,2,3\n"
              "13\t3\t1024\tlabel\t\n"
              "20\t0\t4\tlist\t-1\n"
              "30\t0\t4\torphan\t9\n");

    const std::string files = "'" + (dir / "d.zdd").string() + "' '" + (dir / "f.zfd").string() + "' ";
    ToolResult f = Tool("data-list " + files + "'" + (dir / "car.zdf").string() + "'");
    EXPECT_EQ(f.status, 0);
    // Separate values of a record are split by tabs, the three parts of one vector by commas.
    EXPECT_EQ(f.out,
              "0\t0\t7\n"
              "10\t0\t1\t-2\n"
              "11\t1\t0.100000001\t3\n"
              "12\t2\t1.5,-0.25,1.00000001e-10\n"
              "13\t3\tred car\n"
              "10\t0\t9\n");

    // Bad input: wrong files, a damaged record, wrong usage.
    EXPECT_EQ(Tool("dict-list '" + (dir / "car.zdf").string() + "'").status, 1);
    EXPECT_EQ(Tool("data-list " + files + "'" + (dir / "d.zdd").string() + "'").status, 1);
    EXPECT_EQ(Tool("data-list " + files + "'" + (dir / "none.zdf").string() + "'").status, 1);
    auto damaged = file;
    IntRecord(damaged, 10, {1});
    // Cutting two bytes leaves only the added last record incomplete, so the six before it still
    // list.
    damaged.resize(damaged.size() - 2);
    Write(dir / "bad.zdf", damaged);
    ToolResult b = Tool("data-list " + files + "'" + (dir / "bad.zdf").string() + "'");
    EXPECT_EQ(b.status, 1);
    EXPECT_EQ(b.out, f.out);  // what could be read is still shown
    // A missing argument gives 2, apart from the 1 for files that can't be used.
    EXPECT_EQ(Tool("dict-list").status, 2);
    fs::remove_all(dir);
}
