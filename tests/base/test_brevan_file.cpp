/*
 * Checks the C++ wrapper over stdio streams at three levels: the plain class, the named class that
 * reports misuse, and the global list of open files. The fixture installs two recorders before
 * each test, so a test can compare every report and note, in order, with the full list it expects.
 * Files are made in a temporary directory, used through the class, and written results are read
 * back with plain stdio.
 */
#include "base/BrevanFile.h"
#include "base/BrevanReport.h"

#include "../platform/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The handlers take no context argument, so what they record has to live in globals that the
// fixture clears.
std::vector<std::string> g_output;
std::vector<std::string> g_notes;

// Joins code and text into one string, as in "513:Cannot EOF closed file\n", so one vector
// comparison covers both.
void RecordOutput(int code, const char* text) { g_output.push_back(std::to_string(code) + ":" + text); }

void RecordNote(const char* text) { g_notes.emplace_back(text); }

class BrevanFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_output.clear();
        g_notes.clear();
        BrevanSetOutputHandler(RecordOutput);
        BrevanSetNoteSink(RecordNote);
    }
    // Detaches the recorders so that reports made after this test no longer reach its vectors.
    void TearDown() override {
        BrevanSetOutputHandler(nullptr);
        BrevanSetNoteSink(nullptr);
    }
    // Reads with stdio and not with the class, so a fault in the class's reading cannot hide one
    // in its writing. A file that does not open gives an empty string.
    std::string Bytes(const std::string& path) {
        std::vector<std::uint8_t> b;
        std::FILE* f = std::fopen(path.c_str(), "rb");
        // An int, because EOF must stay distinct from the byte 0xFF.
        int c;
        while (f && (c = std::fgetc(f)) != EOF) b.push_back(static_cast<std::uint8_t>(c));
        if (f) std::fclose(f);
        return std::string(b.begin(), b.end());
    }
    TempDir dir;
};

TEST_F(BrevanFileTest, ClosedFileAnswersItsClosedValues) {
    CBrevanFile f;
    // The text is a marker: calls on the closed file must leave the buffer as it is, even GetLine,
    // which returns the buffer where Get returns null.
    char buf[8] = "keep";
    EXPECT_FALSE(f.IsOpen());
    EXPECT_TRUE(f.Eof());
    EXPECT_EQ(f.GetSize(), 0);
    EXPECT_EQ(f.Seek(10, SEEK_SET), 0);
    EXPECT_EQ(f.Read(buf, 4), 0u);
    EXPECT_EQ(f.Write(buf, 4), 0u);
    EXPECT_EQ(f.Get(buf, 8), nullptr);
    EXPECT_EQ(f.GetLine(buf, 8), buf);
    EXPECT_STREQ(buf, "keep");
    EXPECT_EQ(f.Close(), 0);
    EXPECT_EQ(f.WriteString("abc"), 0u);
    EXPECT_EQ(f.ReadString(buf, sizeof buf), 0u);
    EXPECT_EQ(f.ReadStringAlloc(), nullptr);
    EXPECT_EQ(f.Scan("%s", buf), 0);
    f.Print("x");
    f.Commit();
    f.SetUnbuffered();
    EXPECT_TRUE(g_output.empty());  // the plain class is silent
}

// A counted string is a 16-bit length, low byte first, then the text with its zero; the length
// includes that zero. "abc" therefore takes 2 + 3 + 1 = 6 bytes, and WriteString returns that
// total.
TEST_F(BrevanFileTest, CountedStringsRoundTripAndNeverOverflow) {
    std::string path = dir / "s.bin";
    {
        // The inner scope destroys the writer before the bytes are read back.
        CBrevanFile f;
        ASSERT_TRUE(f.Open(path.c_str(), "wb"));
        EXPECT_EQ(f.WriteString("abc"), 6u);
        EXPECT_EQ(f.WriteString("a much longer text"), 21u);
        EXPECT_EQ(f.WriteString("end"), 6u);
        EXPECT_EQ(f.WriteString(std::string(70000, 'x').c_str()), 0u);  // too long for the field
    }
    // The literal is split because a hex escape would otherwise swallow the letters "abc" as
    // further digits. The explicit 6 keeps the embedded zeros.
    EXPECT_EQ(Bytes(path).substr(0, 6), std::string("\x04\x00"
                                                    "abc\x00",
                                                    6));

    CBrevanFile f;
    ASSERT_TRUE(f.Open(path.c_str(), "rb"));
    char buf[8];
    EXPECT_EQ(f.ReadString(buf, sizeof buf), 4u);  // the zero counts
    EXPECT_STREQ(buf, "abc");
    // Too long for the caller's buffer: skipped, not written past it; the next one still reads.
    EXPECT_EQ(f.ReadString(buf, sizeof buf), 0u);
    EXPECT_STREQ(buf, "");
    std::size_t len = 0;
    char* end = f.ReadStringAlloc(&len);
    ASSERT_NE(end, nullptr);
    EXPECT_STREQ(end, "end");
    EXPECT_EQ(len, 4u);
    std::free(end);
    EXPECT_EQ(f.ReadString(buf, sizeof buf), 0u);  // end of file
    EXPECT_EQ(f.ReadStringAlloc(), nullptr);
}

// Each case goes through both readers. The result counts the stored bytes, so "abc" without its
// zero gives 3 while the text is cut to "ab", the last byte giving way to the terminator.
TEST_F(BrevanFileTest, DamagedCountedStringsReadSafely) {
    struct Case {
        std::string data;
        std::size_t result;
        const char* text;
    } cases[] = {
        {std::string("\x05\x00"
                     "ab",
                     4),
         0, ""},  // shorter than its length
        {std::string("\x03\x00"
                     "abc",
                     5),
         3, "ab"},                            // no zero stored: cut inside
        {std::string("\x00\x00", 2), 0, ""},  // length 0
        {std::string("\x01", 1), 0, ""},      // half a length field
    };
    for (const Case& c : cases) {
        std::string path = dir.Write("d.bin", c.data);
        CBrevanFile f;
        ASSERT_TRUE(f.Open(path.c_str(), "rb"));
        char buf[16];
        EXPECT_EQ(f.ReadString(buf, sizeof buf), c.result);
        EXPECT_STREQ(buf, c.text);
        // ReadString has moved the position, so the second reader needs a rewind to see the same
        // bytes.
        f.Seek(0, SEEK_SET);
        char* block = f.ReadStringAlloc();
        // Holds only for the first case, a length of 5 with two bytes behind it. For a zero length
        // or half a length field, null is not demanded, only a short text if a block does come
        // back.
        if (c.result == 0 && c.data.size() >= 2 && c.data[0] != 0) {
            EXPECT_EQ(block, nullptr);
        }
        if (block) {
            EXPECT_LE(std::strlen(block), 3u);
        }
        std::free(block);
    }
}

TEST_F(BrevanFileTest, ReadsWritesAndMeasures) {
    dir.Write("Data/Info.TXT", "line one\r\nline two\nthree");
    CBrevanFile f;
    // Data paths: separators and letter case resolve on disk.
    ASSERT_TRUE(f.Open((dir.Path() + "\\DATA\\info.txt").c_str(), "r"));
    EXPECT_FALSE(f.Open((dir / "Data/Info.TXT").c_str(), "r"));  // an open stream is kept
    // 10 + 9 + 5 bytes, with the carriage return counted: the file is measured in raw bytes. It
    // also shows that the refused second Open left the first stream usable.
    EXPECT_EQ(f.GetSize(), 24);
    char line[32];
    EXPECT_NE(f.GetLine(line, sizeof line), nullptr);
    EXPECT_STREQ(line, "line one");  // the carriage return goes too
    EXPECT_NE(f.Get(line, sizeof line), nullptr);
    EXPECT_STREQ(line, "line two\n");
    EXPECT_EQ(f.GetSize(), 24);  // measuring does not move the position
    EXPECT_FALSE(f.Eof());
    char word[16];
    EXPECT_EQ(f.Scan(" %15s", word), 1);
    EXPECT_STREQ(word, "three");
    EXPECT_EQ(f.Read(word, 4), 0u);
    EXPECT_TRUE(f.Eof());
    EXPECT_EQ(f.Close(), 0);

    std::string out = dir / "out.txt";
    ASSERT_TRUE(f.Open(out.c_str(), "wb"));
    f.Print("100% %s %n done");  // a text, not a format
    EXPECT_EQ(f.Write("!", 1), 1u);
    // 15 bytes of text and the "!", counted before Commit or Close.
    EXPECT_EQ(f.GetSize(), 16);
    f.Commit();
    f.Close();
    EXPECT_EQ(Bytes(out), "100% %s %n done!");
}

// Unlike the plain class, the named one sends a report with code 513 for each of these calls, yet
// still returns the closed values.
TEST_F(BrevanFileTest, NamedFileReportsUseWhileClosed) {
    CBrevanNamedFile f;
    char buf[4];
    f.Read(buf, 1);
    f.Write(buf, 1);
    EXPECT_EQ(f.Get(buf, 4), nullptr);
    EXPECT_EQ(f.Seek(0, SEEK_SET), 0);
    f.Commit();
    EXPECT_TRUE(f.Eof());
    EXPECT_EQ(f.GetSize(), 0);
    f.Print("x");
    EXPECT_EQ(g_output, (std::vector<std::string>{
                            "513:Cannot Read from closed file\n", "513:Cannot Write to closed file\n",
                            "513:Cannot Get from closed file\n", "513:Cannot Seek on closed file\n",
                            "513:Cannot Commit to closed file\n", "513:Cannot EOF closed file\n",
                            "513:Cannot GetSize closed file\n", "513:Cannot Print to closed file\n"}));

    EXPECT_FALSE(f.Open((dir / "missing").c_str(), "rb"));
    EXPECT_EQ(f.GetPath(), nullptr);  // kept only when the file opened
    std::string path = dir.Write("n.txt", "abc");
    ASSERT_TRUE(f.Open(path.c_str(), "rb"));
    EXPECT_STREQ(f.GetPath(), path.c_str());
    EXPECT_EQ(f.GetSize(), 3);
    f.Close();
    EXPECT_EQ(f.GetPath(), nullptr);
}

// Files opened through BrevanOpenFile join a list; a failed open adds a note and no entry.
TEST_F(BrevanFileTest, OpenFileListReportsFilesLeftOpen) {
    std::string a = dir.Write("a.txt", "a"), b = dir.Write("b.txt", "b"), c = dir.Write("c.txt", "c");
    EXPECT_EQ(BrevanOpenFile((dir / "none.txt").c_str(), "rb"), nullptr);
    EXPECT_EQ(g_notes, (std::vector<std::string>{"Failed to open file " + (dir / "none.txt") + " (rb)\n"}));
    g_notes.clear();

    CBrevanNamedFile* fa = BrevanOpenFile(a.c_str(), "rb");
    CBrevanNamedFile* fb = BrevanOpenFile(b.c_str(), "rb");
    CBrevanNamedFile* fc = BrevanOpenFile(c.c_str(), "rb");
    ASSERT_TRUE(fa && fb && fc);
    EXPECT_EQ(BrevanOpenFileCount(), 3);
    BrevanCloseFile(fb);  // only its own node leaves the list
    EXPECT_EQ(BrevanOpenFileCount(), 2);

    // This object is on the stack and was never listed, so closing it must only report and leave
    // the list alone.
    CBrevanNamedFile stranger;
    BrevanCloseFile(&stranger);
    EXPECT_EQ(g_output,
              (std::vector<std::string>{"513:Attemping to close a file pointer that does not exist!\n"}));
    EXPECT_EQ(BrevanOpenFileCount(), 2);

    BrevanReportOpenFiles();
    // Newest first: c comes before a, and b is absent because it was closed. The report also
    // empties the list.
    EXPECT_EQ(g_notes, (std::vector<std::string>{"\nFILES LEFT OPEN\n\n", "Failed to close file " + c + " \n",
                                                 "Failed to close file " + a + " \n", "\nEND\n\n"}));
    EXPECT_EQ(BrevanOpenFileCount(), 0);
    g_notes.clear();
    BrevanReportOpenFiles();  // an empty list prints nothing at all
    EXPECT_TRUE(g_notes.empty());
}

}  // namespace
