// The library and table subcommands of skarvel-res, and the content set's packing by mkcontent,
// run as the programs themselves.
#include <gtest/gtest.h>

#include "../support/RunCommand.h"

#include "../platform/TempDir.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/BrevanReport.h"
#include "base/BrevanResourceConfig.h"
#include "base/BrevanResourceLibrary.h"
#include "platform/fs.h"
#include "restable/PovTableReader.h"
#include "restable/PovTableWriter.h"

namespace fs = std::filesystem;

namespace {

using Result = CommandResult;

Result RunTool(const std::string& tool, const std::string& args) {
    return RunCommand(std::string(SKARVEL_BUILD_DIR) + "/tools/" + tool + " " + args);
}

std::string Q(const std::string& s) { return "'" + s + "'"; }

class ResTools : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"skarvel-res", "mkcontent"})
            ASSERT_TRUE(fs::exists(fs::path(SKARVEL_BUILD_DIR) / "tools" / tool)) << tool << " not built";
        ASSERT_FALSE(m_tmp.Path().empty());
        m_dir = m_tmp.Path() + "/";
        m_base = m_dir + "lib";
    }
    void Write(const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    TempDir m_tmp;
    std::string m_dir, m_base;
};

std::string Big(char a, char b) {
    std::string s;
    for (int i = 0; i < 20000; ++i) s += (i % 7 == 0) ? b : a;
    return s;
}

TEST_F(ResTools, LibraryRoundTrip) {
    Write(m_base + "/stored.txt", "plain text");
    Write(m_base + "/sub/huff.txt", Big('h', 'u'));
    Write(m_base + "/zlib.txt", Big('z', 'l'));
    EXPECT_EQ(RunTool("skarvel-res", "lib-add " + Q(m_base) + " " + Q(m_base + "/stored.txt") + " 0").status,
              0);
    EXPECT_EQ(
        RunTool("skarvel-res", "lib-add " + Q(m_base) + " " + Q(m_base + "/sub/huff.txt") + " 1").status, 0);
    EXPECT_EQ(RunTool("skarvel-res", "lib-add " + Q(m_base) + " " + Q(m_base + "/zlib.txt") + " 2").status,
              0);
    for (const char* f : {"stored.txt", "sub/huff.txt", "zlib.txt"}) fs::remove(m_base + "/" + f);
    const Result list = RunTool("skarvel-res", "lib-list " + Q(m_base));
    ASSERT_EQ(list.status, 0);
    std::istringstream lines(list.out);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    ASSERT_EQ(rows.size(), 3u);
    // Descending byte order; each add made its own pair.
    EXPECT_EQ(rows[1].substr(0, 17), "sub\\huff.txt\t2\t1\t");
    EXPECT_EQ(rows[2], "stored.txt\t1\t0\t10\t" + rows[2].substr(rows[2].rfind('\t') + 1));
    EXPECT_EQ(rows[0].substr(0, 13), "zlib.txt\t3\t2\t");
    for (auto [name, want] : {std::pair<std::string, std::string>{"STORED.TXT", "plain text"},
                              {"sub\\huff.txt", Big('h', 'u')},
                              {"zlib.txt", Big('z', 'l')}}) {
        EXPECT_EQ(RunTool("skarvel-res", "lib-extract " + Q(m_base) + " " + Q(name) + " " + Q(m_dir + "out"))
                      .status,
                  0)
            << name;
        EXPECT_EQ(Read(m_dir + "out"), want) << name;
    }
}

TEST_F(ResTools, LibraryRefusals) {
    Write(m_base + "/empty.bin", "");
    Write(m_base + "/a.bin", Big('a', 'b'));
    Write(m_dir + "outside.bin", "x");
    const std::string add = "lib-add " + Q(m_base) + " ";
    EXPECT_EQ(RunTool("skarvel-res", add + Q(m_base + "/empty.bin") + " 0").status, 1);
    EXPECT_EQ(RunTool("skarvel-res", add + Q(m_base + "/none.bin") + " 0").status, 1);
    EXPECT_EQ(RunTool("skarvel-res", add + Q(m_dir + "outside.bin") + " 0").status, 1);
    EXPECT_EQ(RunTool("skarvel-res", add + Q(m_base + "/a.bin") + " 3").status, 1);
    EXPECT_FALSE(fs::exists(m_base + "0001.RFH"));
    ASSERT_EQ(RunTool("skarvel-res", add + Q(m_base + "/a.bin") + " 2").status, 0);
    EXPECT_EQ(RunTool("skarvel-res", add + Q(m_base + "/a.bin") + " 2").status, 1);  // not newer
    EXPECT_EQ(RunTool("skarvel-res", "lib-extract " + Q(m_base) + " nothing " + Q(m_dir + "o")).status, 1);
    EXPECT_EQ(RunTool("skarvel-res", "lib-list " + Q(m_dir + "nolib")).status, 1);
    fs::remove(m_base + "/a.bin");

    // A zlib blob whose size word lies.
    std::string data = Read(m_base + "0001.RFD");
    data[0] = char(data[0] + 1);
    Write(m_base + "0001.RFD", data);
    EXPECT_EQ(RunTool("skarvel-res", "lib-extract " + Q(m_base) + " a.bin " + Q(m_dir + "o")).status, 1);
    EXPECT_FALSE(fs::exists(m_dir + "o"));
    // A header record cut short.
    std::string header = Read(m_base + "0001.RFH");
    Write(m_base + "0001.RFH", header.substr(0, header.size() - 2));
    EXPECT_EQ(RunTool("skarvel-res", "lib-list " + Q(m_base)).status, 1);
    EXPECT_EQ(RunTool("skarvel-res", "lib-extract " + Q(m_base) + " a.bin " + Q(m_dir + "o")).status, 1);
    // A folder at a header's name: said and refused (it was measured as LONG_MAX bytes, and the
    // tool ended on an uncaught exception).
    fs::remove(m_base + "0001.RFH");
    fs::create_directory(m_base + "0001.RFH");
    Write(m_base + "/b.bin", "b");
    for (const std::string& command :
         {"lib-list " + Q(m_base), "lib-add " + Q(m_base) + " " + Q(m_base + "/b.bin") + " 0"}) {
        const Result r =
            RunCommandWithStderr(std::string(SKARVEL_BUILD_DIR) + "/tools/skarvel-res " + command);
        EXPECT_EQ(r.status, 1) << command;
        EXPECT_NE(r.out.find("0001.RFH is no file"), std::string::npos) << command << ": " << r.out;
    }
}

// FILE must be a file of BASE's folder: a path that climbs out through "..", or a symbolic link
// (to the file or to a folder on its way) that leads out, is refused with a message, and nothing
// is packed; one that stays inside through a link is packed under the name it was given.
TEST_F(ResTools, LibraryAddTakesOnlyFilesOfItsFolder) {
    Write(m_dir + "outside.txt", "not the library's");
    Write(m_base + "/in.txt", "the library's");
    fs::create_directories(m_dir + "elsewhere");
    fs::create_symlink(m_dir + "outside.txt", m_base + "/link-out.txt");
    fs::create_symlink(m_dir + "elsewhere", m_base + "/folder-out");
    Write(m_dir + "elsewhere/deep.txt", "not the library's either");
    fs::create_symlink("in.txt", m_base + "/link-in.txt");
    struct Case {
        std::string file;
        bool packed;
    };
    const Case cases[] = {
        {m_base + "/../outside.txt", false},
        {m_base + "/../lib/in.txt", false},  // back inside, but its name is no entry name
        {m_base + "/./in.txt", false},
        {m_base + "/link-out.txt", false},
        {m_base + "/folder-out/deep.txt", false},
        {m_base + "/link-in.txt", true},
    };
    for (const Case& c : cases) {
        const Result r = RunCommandWithStderr(std::string(SKARVEL_BUILD_DIR) + "/tools/skarvel-res lib-add " +
                                              Q(m_base) + " " + Q(c.file) + " 0");
        EXPECT_EQ(r.status, c.packed ? 0 : 1) << c.file << ": " << r.out;
        if (!c.packed) {
            EXPECT_NE(r.out.find("not inside the resource directory"), std::string::npos)
                << c.file << ": " << r.out;
        }
    }
    // Packed entries only (pair 0 are the folder's loose files).
    std::istringstream rows(RunTool("skarvel-res", "lib-list " + Q(m_base)).out);
    std::vector<std::string> packed;
    for (std::string row; std::getline(rows, row);)
        if (row.find("\t0\t") != row.find('\t'))
            packed.push_back(row.substr(0, row.find("\t", row.find('\t') + 1)));
    EXPECT_EQ(packed, std::vector<std::string>{"link-in.txt\t1"});
}

// lib-add makes its new pair only as files of the library's own: dangling links at
// BASE0001.RFH and .RFD made files outside the library's folder, and a link at the .RFD appended
// the file to one elsewhere, each with status 0. Each is refused now with the note that says
// which file could not be opened; nothing outside changes and the library stays as it was.
TEST_F(ResTools, LibraryAddNeverWritesThroughALinkAtItsNewPair) {
    Write(m_base + "/a.txt", "packed");
    const std::string made = m_dir + "elsewhere/made";
    const struct {
        const char* name;
        std::string header, data;  // link targets at BASE0001.RFH / .RFD; empty: no link
        const char* says;
    } cases[] = {
        {"dangling links at both", made + ".RFH", made + ".RFD", "Could not open header file!"},
        {"a dangling link at the data file", "", made + ".RFD", "Could not open data file!"},
        {"a link to a file at the data file", "", m_dir + "elsewhere/player.txt",
         "Could not open data file!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* ext : {"0001.RFH", "0001.RFD"}) fs::remove(m_base + ext);
        for (const char* ext : {".RFH", ".RFD"}) fs::remove(made + ext);
        Write(m_dir + "elsewhere/player.txt", "the player's");
        if (!c.header.empty()) fs::create_symlink(c.header, m_base + "0001.RFH");
        if (!c.data.empty()) fs::create_symlink(c.data, m_base + "0001.RFD");
        const Result r = RunCommandWithStderr(std::string(SKARVEL_BUILD_DIR) + "/tools/skarvel-res lib-add " +
                                              Q(m_base) + " " + Q(m_base + "/a.txt") + " 0");
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        EXPECT_EQ(Read(m_dir + "elsewhere/player.txt"), "the player's");
        EXPECT_FALSE(fs::exists(made + ".RFH"));
        EXPECT_FALSE(fs::exists(made + ".RFD"));
        EXPECT_EQ(fs::is_symlink(m_base + "0001.RFH"), !c.header.empty())
            << "the header was left or replaced";
    }
}

TEST_F(ResTools, HuffmanBlobWithBrokenTree) {
    Write(m_base + "/h.bin", Big('q', 'r'));
    ASSERT_EQ(RunTool("skarvel-res", "lib-add " + Q(m_base) + " " + Q(m_base + "/h.bin") + " 1").status, 0);
    fs::remove(m_base + "/h.bin");
    std::string data = Read(m_base + "0001.RFD");
    const unsigned root = std::uint8_t(data[4]) | std::uint8_t(data[5]) << 8;
    data[8 + 4 * root] = char(0xFF);
    data[8 + 4 * root + 1] = char(0xFF);
    Write(m_base + "0001.RFD", data);
    EXPECT_EQ(RunTool("skarvel-res", "lib-extract " + Q(m_base) + " h.bin " + Q(m_dir + "o")).status, 1);
}

TEST_F(ResTools, TableList) {
    CPovTableWriter w;
    w.NewTable();
    w.SetDirectory(0, "/srv/work");
    w.AddEntry(40, -1, "b\\forty.txt");
    w.AddEntry(7, 2, "a\\seven.txt");
    w.AddEntry(40, -1, "b\\again.txt");
    ASSERT_TRUE(w.Save((m_dir + "ZANK.rtb").c_str(), nullptr));
    const Result r = RunTool("skarvel-res", "table-list " + Q(m_dir + "ZANK.rtb"));
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "dir0\t/srv/work\\\ndir1\t\ndir2\t\ndir3\t\n"
              "7\t2\ta\\seven.txt\n40\t-1\tb\\again.txt\n");

    std::string bytes = Read(m_dir + "ZANK.rtb");
    std::string negative = bytes;
    negative[15] = char(0x80);
    Write(m_dir + "neg.rtb", negative);
    EXPECT_EQ(RunTool("skarvel-res", "table-list " + Q(m_dir + "neg.rtb")).status, 1);
    std::string unterminated = bytes.substr(0, bytes.size() - 4) + "xxxx";
    Write(m_dir + "cut.rtb", unterminated);
    EXPECT_EQ(RunTool("skarvel-res", "table-list " + Q(m_dir + "cut.rtb")).status, 1);
    EXPECT_EQ(RunTool("skarvel-res", "table-list " + Q(m_dir + "none.rtb")).status, 1);
}

// The tool explains itself: help in three spellings, a subcommand's own help with its columns
// and an example, its usage when arguments are missing; errors name the file.
TEST_F(ResTools, HelpUsageAndErrorsNameTheirFile) {
    const std::string tool = std::string(SKARVEL_BUILD_DIR) + "/tools/skarvel-res ";
    for (const char* word : {"help", "--help", "-h"}) {
        const Result r = RunCommandWithStderr(tool + word);
        EXPECT_EQ(r.status, 0) << word;
        for (const char* sub : {"lib-list BASE", "lib-extract BASE NAME OUT", "lib-add BASE FILE METHOD",
                                "table-list FILE", "dict-list DICT", "data-list DICT FILEDICT DATAFILE",
                                "tga-info FILE [X Y]...", "mesh-info FILE"})
            EXPECT_NE(r.out.find(sub), std::string::npos) << word << ": " << sub;
    }
    struct Case {
        std::string args;
        int status;
        std::vector<std::string> says;  // parts of the output, in any order
    };
    const std::string none = m_dir + "none.zdd";
    const Case cases[] = {
        {"help lib-list", 0, {"usage: skarvel-res lib-list BASE", "lib/main0001.RFH", "METHOD", "Example:"}},
        {"lib-add --help", 0, {"lib/main/meshes/car.qaf is entered", "Example:"}},
        {"mesh-info -h", 0, {"PARENT", "TEXTURES", "Example:"}},
        {"help nothing", 2, {"unknown subcommand 'nothing'"}},
        {"lib-list", 2, {"usage: skarvel-res lib-list BASE", "skarvel-res help lib-list"}},
        {"lib-extract x", 2, {"usage: skarvel-res lib-extract BASE NAME OUT"}},
        {"dict-list", 2, {"usage: skarvel-res dict-list DICT"}},
        {"table-list", 2, {"usage: skarvel-res table-list FILE"}},
        {"mesh-info", 2, {"usage: skarvel-res mesh-info FILE"}},
        {"tga-info", 2, {"usage: skarvel-res tga-info FILE [X Y]..."}},
        {"dict-list " + Q(none), 1, {none + ": no such file"}},
        {"mesh-info " + Q(m_dir + "image.tga"),
         1,
         {m_dir + "image.tga is neither a QBF mesh nor a QAF text mesh"}},
        {"lib-add " + Q(m_base) + " " + Q(m_dir + "outside.bin") + " 0",
         1,
         {m_dir + "outside.bin: File is not inside the resource directory", "FILE must be " + m_base}},
        {"lib-add " + Q(m_base) + " " + Q(m_base + "/a.bin") + " 7", 1, {"METHOD '7' must be"}},
    };
    std::string tga(18, '\0');
    tga[2] = 2, tga[12] = 1, tga[14] = 1, tga[16] = 24;
    Write(m_dir + "image.tga", tga + "abc");
    Write(m_dir + "outside.bin", "x");
    Write(m_base + "/a.bin", "x");
    for (const Case& c : cases) {
        const Result r = RunCommandWithStderr(tool + c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
        for (const std::string& part : c.says)
            EXPECT_NE(r.out.find(part), std::string::npos) << c.args << "\n" << r.out;
    }
}

// "-" is standard output; a symbolic link keeps being one with the new bytes.
TEST_F(ResTools, ExtractToStdoutOrThroughALink) {
    Write(m_base + "/entry.txt", "the entry's bytes");
    ASSERT_EQ(RunTool("skarvel-res", "lib-add " + Q(m_base) + " " + Q(m_base + "/entry.txt") + " 2").status,
              0);
    fs::remove(m_base + "/entry.txt");
    const Result r = RunTool("skarvel-res", "lib-extract " + Q(m_base) + " entry.txt -");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "the entry's bytes");
    Write(m_dir + "real.txt", "old");
    fs::create_symlink("real.txt", m_dir + "link.txt");
    ASSERT_EQ(
        RunTool("skarvel-res", "lib-extract " + Q(m_base) + " entry.txt " + Q(m_dir + "link.txt")).status, 0);
    EXPECT_TRUE(fs::is_symlink(m_dir + "link.txt"));
    EXPECT_EQ(Read(m_dir + "real.txt"), "the entry's bytes");
}

// The packed set the build made: the files the asset manager opens at start, and each sample
// reached the way it reads assets (theme library, then [Library], then the loose file under the
// resource path).
TEST_F(ResTools, PackedContentSet) {
    const std::string set = std::string(SKARVEL_BUILD_DIR) + "/content";
    ASSERT_TRUE(fs::exists(set + "/content.stamp")) << "no content set: the build makes it in build*/content";
    BrevanSetDebugSink([](const char*) {});
    CBrevanResourceConfig cfg((set + "/resource.cfg").c_str());
    ASSERT_TRUE(cfg.IsValid());
    ASSERT_TRUE(cfg.GetPath("[ResourcePath]"));
    EXPECT_STREQ(cfg.GetPath("[ResourcePath]"), ".");
    const char* sets[] = {"[Library]",  "[Library2]", "[Library3]", "[Library4]",
                          "[Library5]", "[Library6]", "[Library7]"};
    for (const char* s : sets) EXPECT_TRUE(cfg.GetPath(s)) << s;

    CPovTableReader table;
    ASSERT_TRUE(table.ReadFile((set + "/ZANK.rtb").c_str(), nullptr));
    CBrevanResourceLibrary main;
    main.Init((set + "/" + pf::ToNative(cfg.GetPath("[Library]"))).c_str(), false, false);
    ASSERT_FALSE(main.Entries().empty());
    EXPECT_FALSE(main.HeadersDamaged());
    struct Sample {
        int id;
        int method;  // -1: loose
        const char* path;
    };
    for (const Sample& s : {Sample{65000, -1, "docs\\readme.txt"}, Sample{65001, 2, "docs\\packing.txt"},
                            Sample{65003, 0, "docs\\version.txt"}, Sample{65004, 1, "docs\\track.txt"}}) {
        CPovTableReader::Entry e;
        ASSERT_TRUE(table.GetEntry(std::uint32_t(s.id), e)) << s.id;
        EXPECT_EQ(e.path, s.path);
        EXPECT_EQ(e.holder, -1);
        const CBrevanResourceLibrary::Entry* packed = main.FindEntry(s.path);
        if (s.method < 0) {
            EXPECT_FALSE(packed) << s.path;
            EXPECT_TRUE(pf::IsRegularFile(set + "/" + pf::ToNative(s.path))) << s.path;
            continue;
        }
        ASSERT_TRUE(packed) << s.path;
        EXPECT_EQ(int(packed->method), s.method) << s.path;
        std::uint32_t size = 0;
        void* bytes = main.Extract(s.path, size);
        ASSERT_TRUE(bytes) << s.path;
        std::free(bytes);
    }
    // Every id of the table can be read, from a library or as a loose file. The four theme
    // libraries are opened once: each opening reads its headers whole.
    CBrevanResourceLibrary themes[4];
    for (int k = 3; k < 7; ++k)
        themes[k - 3].Init((set + "/" + pf::ToNative(cfg.GetPath(sets[k]))).c_str(), false, false);
    int missing = 0;
    for (std::uint32_t id = 1; id <= 65535; ++id) {
        CPovTableReader::Entry e;
        if (!table.GetEntry(id, e)) continue;
        std::string path(e.path);
        if (main.FindEntry(path.c_str()) || pf::IsRegularFile(set + "/" + pf::ToNative(path))) continue;
        bool inTheme = false;
        for (int k = 0; k < 4 && !inTheme; ++k) {
            std::size_t second = path.find('\\', path.find('\\') + 1);
            inTheme = second != std::string::npos && themes[k].FindEntry(path.c_str() + second + 1);
        }
        missing += !inTheme;
        EXPECT_TRUE(inTheme) << id << " " << path;
    }
    EXPECT_EQ(missing, 0);

    // Packing again over the set's libraries gives the same bytes and appends nothing: the build
    // packed the main library into its first pair and the learned corner speeds into a second
    // (learncorners), which a new packing must not keep.
    const std::string again = m_dir + "content";
    fs::create_directories(again);
    fs::copy(set + "/lib", again + "/lib", fs::copy_options::recursive);
    ASSERT_TRUE(fs::exists(again + "/lib/main0002.RFH"));
    ASSERT_EQ(RunTool("mkcontent", Q(again) + " >/dev/null").status, 0);
    // Not EXPECT_EQ: a difference in megabytes of packed data would be printed as a diff.
    EXPECT_TRUE(Read(again + "/lib/main0001.RFD") == Read(set + "/lib/main0001.RFD"))
        << "the packed data changed";
    EXPECT_FALSE(fs::exists(again + "/lib/main0002.RFH"));
    BrevanSetDebugSink(nullptr);
}

}  // namespace
