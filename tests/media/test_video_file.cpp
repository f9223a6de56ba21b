// The game's video container: byte-exact round trips, frame copies in both pixel layouts, and
// damaged headers refused before anything is allocated or read past.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../support/RunCommand.h"
#include "MediaFixtures.h"
#include "media/VideoFile.h"
#include "platform/fs.h"

namespace {

using mediatest::TempDir;

std::vector<uint8_t> Bytes(const std::string& path) {
    std::vector<uint8_t> b;
    pf::ReadWholeFile(path, b);
    return b;
}

// Takes two digits at a time and skips spaces between pairs, so "00F8 E007" gives 00 F8 E0 07. A
// space must not split a pair, and a lone digit at the end is dropped because the loop needs two
// characters.
std::vector<uint8_t> Hex(const char* hex) {
    std::vector<uint8_t> out;
    for (const char* p = hex; p[0] && p[1];) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
        p += 2;
    }
    return out;
}

// ASSERT_TRUE needs a function that returns void. A failure here leaves Put alone, and the calling
// test goes on.
void Put(const std::string& path, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(pf::WriteFileAtomic(path, bytes.data(), bytes.size()));
}

// Builds the 36 bytes ahead of the first frame: the signature at 0, zeros from 12 to 19, then
// count, width, height and bits per pixel as 32-bit values at 20, 24, 28 and 32. The values are
// not checked, so a test can put negative or huge ones in. They are copied in the machine's own
// byte order, which matches the file on a little-endian machine.
std::vector<uint8_t> Header(int32_t count, int32_t w, int32_t h, int32_t bpp = 16) {
    std::vector<uint8_t> b(36, 0);
    std::memcpy(b.data(), "ZANK_VIDEO 1", 12);
    auto le = [&](int at, int32_t v) { std::memcpy(&b[at], &v, 4); };
    le(20, count);
    le(24, w);
    le(28, h);
    le(32, bpp);
    return b;
}

// The number of bytes added is independent of what the header promises, which is how a test makes
// a file too short for its own header.
std::vector<uint8_t> withFrames(std::vector<uint8_t> header, size_t frameBytes) {
    header.resize(header.size() + frameBytes, 0x11);
    return header;
}

}  // namespace

TEST(VideoFile, TwoFrameExampleIsWrittenByteForByteAndReadsBackInBothModes) {
    TempDir dir;
    CVideoFile video(2, 2, 1);
    const uint16_t pixels[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};  // red, green | blue, white
    // One 2x1 frame of 16-bit pixels is 4 bytes, so the first two values become frame 0 and the
    // last two frame 1.
    std::memcpy(video.GetFramePixels(0), pixels, 4);
    std::memcpy(video.GetFramePixels(1), pixels + 2, 4);
    ASSERT_TRUE(video.Write((dir / "a.mvd").c_str()));
    // Pixels are stored low byte first: 0xF800 appears as 00 F8. The whole file is 36 header bytes
    // and 8 pixel bytes.
    const auto want =
        Hex("5A414E4B5F564944454F203100000000 00000000 02000000 02000000 01000000 10000000"
            " 00F8 E007 1F00 FFFF");
    EXPECT_EQ(Bytes(dir / "a.mvd"), want);

    for (int mode : {CVideoFile::LOAD_PRELOAD, CVideoFile::LOAD_STREAM}) {
        CVideoFile in(0, 0, 0);
        ASSERT_TRUE(in.Open(mode, (dir / "a.mvd").c_str())) << mode;
        EXPECT_EQ(in.GetFrameCount(), 2);
        EXPECT_EQ(in.GetWidth(), 2);
        EXPECT_EQ(in.GetHeight(), 1);
        EXPECT_EQ(in.GetFileName(), dir / "a.mvd");
        // Read every frame back into a video of the same size and write it again: same bytes.
        CVideoFile copy(in.GetFrameCount(), in.GetWidth(), in.GetHeight());
        for (int f = 0; f < 2; ++f)
            ASSERT_TRUE(in.GetFrame(f, copy.GetFramePixels(f), 4, 4, CVideoFile::PIXELS_565));
        ASSERT_TRUE(copy.Write((dir / "b.mvd").c_str()));
        EXPECT_EQ(Bytes(dir / "b.mvd"), want) << mode;
    }
}

TEST(VideoFile, SizesAndFramePlacesOfALargerVideo) {
    TempDir dir;
    CVideoFile video(30, 100, 100);
    // 100 x 100 pixels of 2 bytes. Thirty such frames and the 36-byte header make the 600036 bytes
    // expected below.
    EXPECT_EQ(video.GetFrameSize(), 20000);
    for (int f = 0; f < 30; ++f) video.GetFramePixels(f)[0] = static_cast<uint16_t>(0x1000 + f);
    ASSERT_TRUE(video.Write((dir / "v.mvd").c_str()));
    const auto bytes = Bytes(dir / "v.mvd");
    ASSERT_EQ(bytes.size(), 600036u);
    // Frame 29 starts at 36 + 29 * 20000 = 580036, and the low byte of its first pixel comes
    // first.
    EXPECT_EQ(bytes[580036], 0x1D);  // frame 29's first pixel, 0x101D
    CVideoFile in(0, 0, 0);
    ASSERT_TRUE(in.Open(CVideoFile::LOAD_STREAM, (dir / "v.mvd").c_str()));
    std::vector<uint16_t> frame(100 * 100);
    // Last, first, then one in between: the streaming reader has to find each frame's place from
    // its number and cannot rely on reading in sequence.
    for (int f : {29, 0, 17}) {
        ASSERT_TRUE(in.GetFrame(f, frame.data(), 20000, 200, CVideoFile::PIXELS_565));
        EXPECT_EQ(frame[0], 0x1000 + f);
    }
}

TEST(VideoFile, FramesConvertTo555ForOtherSurfaces) {
    // Green shrinks from six bits to five, so its lowest bit, 0x0020, vanishes. Red moves down one
    // place, 0xF800 to 0x7C00, and blue keeps its bits.
    struct Case {
        uint16_t in, out;
    } cases[] = {{0xFFFF, 0x7FFF}, {0x0020, 0x0000}, {0xF800, 0x7C00}, {0x07E0, 0x03E0}, {0x001F, 0x001F}};
    TempDir dir;
    CVideoFile video(1, 5, 1);
    for (int i = 0; i < 5; ++i) video.GetFramePixels(0)[i] = cases[i].in;
    ASSERT_TRUE(video.Write((dir / "c.mvd").c_str()));
    CVideoFile in(0, 0, 0);
    ASSERT_TRUE(in.Open(CVideoFile::LOAD_PRELOAD, (dir / "c.mvd").c_str()));
    uint16_t out[5] = {};
    ASSERT_TRUE(in.GetFrame(0, out, sizeof out, 10, CVideoFile::PIXELS_555));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], cases[i].out) << std::hex << cases[i].in;
}

TEST(VideoFile, FrameCopiesOutsideTheVideoOrTheDestinationAreRefused) {
    TempDir dir;
    // A row is 4 * 2 = 8 bytes and a frame 16, the sizes the cases below are built around.
    CVideoFile video(3, 4, 2);
    ASSERT_TRUE(video.Write((dir / "d.mvd").c_str()));
    CVideoFile in(0, 0, 0);
    ASSERT_TRUE(in.Open(CVideoFile::LOAD_STREAM, (dir / "d.mvd").c_str()));
    std::vector<uint16_t> buffer(64, 0xABCD);
    // The last row needs its pixels but not the rest of its pitch. With a pitch of 12 the second
    // row covers bytes 12 to 19, so 20 bytes are needed and 19 are refused.
    struct Case {
        int frame;
        unsigned bytes;
        int pitch;
        bool ok;
        const char* what;
    } cases[] = {
        {0, 16, 8, true, "exactly one frame"},
        {2, 16, 8, true, "last frame"},
        {3, 16, 8, false, "frame equal to the count"},
        {-1, 16, 8, false, "negative frame"},
        {INT32_MIN, 16, 8, false, "most negative frame"},
        {0, 15, 8, false, "destination one byte short"},
        {0, 16, 4, false, "pitch narrower than a row"},
        {0, 19, 12, false, "pitch that runs the last row past the end"},
    };
    for (const Case& c : cases) {
        // Refilled for every case, since an accepted copy before it has overwritten the marker
        // value.
        std::fill(buffer.begin(), buffer.end(), 0xABCD);
        EXPECT_EQ(in.GetFrame(c.frame, buffer.data(), c.bytes, c.pitch, 1), c.ok) << c.what;
        if (!c.ok) {
            EXPECT_EQ(buffer[0], 0xABCD) << c.what << ": nothing copied";
        }
    }
    EXPECT_FALSE(in.GetFrame(0, nullptr, 16, 8, 1));
}

TEST(VideoFile, DamagedOrMissingFilesAreRefusedWithTheirHeaderZeroed) {
    TempDir dir;
    // The two overflow cases have products that wrap to zero in 32 bits: 65536 * 32768 * 2 is
    // 2^32, and 0x40000000 frames of 8192 bytes are 2^43. A size check done in 32 bits would find
    // the 64 bytes present to be enough. Likewise, frames of no width need no bytes at all, yet
    // are refused.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int mode;
        bool opens;
        int frames;
    } cases[] = {
        {"negative count", withFrames(Header(-1, 2, 2), 8), 1, false, 0},
        {"negative width", withFrames(Header(1, -2, 2), 8), 1, false, 0},
        {"negative height", withFrames(Header(1, 2, -2), 8), 0, false, 0},
        {"sizes whose product overflows 32 bits", withFrames(Header(1, 65536, 32768), 64), 1, false, 0},
        {"frame count times size overflows", withFrames(Header(0x40000000, 64, 64), 64), 0, false, 0},
        {"last frame cut short", withFrames(Header(3, 4, 4), 3 * 32 - 1), 1, false, 0},
        {"frames promised but absent", Header(5, 10, 10), 0, false, 0},
        {"frames of no width", Header(1000, 0, 5), 1, false, 0},
        {"invalid load mode", withFrames(Header(1, 2, 2), 8), 2, false, 0},
        {"no signature still opens",
         [] {
             // Everything but the first signature byte is valid, so this shows that the signature
             // does not decide whether a file opens.
             auto b = withFrames(Header(1, 2, 2), 8);
             b[0] = 'X';
             return b;
         }(),
         1, true, 1},
        {"header of 20 bytes streams no frames", std::vector<uint8_t>(20, 'Z'), 1, true, 0},
        {"header of 20 bytes has nothing to preload", std::vector<uint8_t>(20, 'Z'), 0, false, 0},
        {"empty file", {}, 1, true, 0},
    };
    for (const Case& c : cases) {
        const std::string path = dir / "x.mvd";
        Put(path, c.bytes);
        // A new object per case, gone before the next round rewrites the same path, so no header
        // or error text carries over.
        CVideoFile in(0, 0, 0);
        EXPECT_EQ(in.Open(c.mode, path.c_str()), c.opens) << c.name;
        EXPECT_EQ(in.GetFrameCount(), c.frames) << c.name;
        if (!c.opens) {
            EXPECT_EQ(in.GetWidth(), 0) << c.name;
            EXPECT_FALSE(in.GetLastError().empty()) << c.name;
        }
        // Four pixels are exactly one 2x2 frame at a pitch of 4. The copy must fail both after a
        // refused open and after an open that found no frames.
        uint16_t px[4];
        EXPECT_EQ(in.GetFrame(0, px, sizeof px, 4, 1), c.frames > 0) << c.name;
    }
    CVideoFile missing(0, 0, 0);
    EXPECT_FALSE(missing.Open(0, (dir / "none.mvd").c_str()));
    EXPECT_EQ(missing.GetLastError(), "CreateFile failure");
    EXPECT_FALSE(missing.Open(1, dir.Path().c_str())) << "a folder is no video";
}

TEST(VideoFile, AFailedWriteLeavesTheOldFileAndTheHeader) {
    TempDir dir;
    CVideoFile video(1, 2, 2);
    ASSERT_TRUE(video.Write((dir / "keep.mvd").c_str()));
    const auto before = Bytes(dir / "keep.mvd");
    // The parent folders do not exist, so the file cannot be created.
    EXPECT_FALSE(video.Write((dir / "no/such/folder/x.mvd").c_str()));
    EXPECT_EQ(video.GetFrameCount(), 1);
    EXPECT_EQ(Bytes(dir / "keep.mvd"), before);
    // 2^20 frames of 2^20 pixels would take 2^41 bytes. The count of 0 is how the caller learns
    // that the constructor gave up.
    CVideoFile tooLarge(1 << 20, 1 << 10, 1 << 10);
    EXPECT_EQ(tooLarge.GetFrameCount(), 0) << "a video too large to build is empty";
}

TEST(VideoInfo, ListsSizeFrameCountAndEachFramesCrc) {
    const std::string tool = std::string(SKARVEL_BUILD_DIR) + "/tools/skarvel-res";
    // A missing tool fails the test here instead of showing up as a wrong exit status below.
    ASSERT_TRUE(pf::IsRegularFile(tool)) << "skarvel-res not built";
    TempDir dir;
    CVideoFile video(2, 2, 1);
    const uint16_t pixels[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    std::memcpy(video.GetFramePixels(0), pixels, 4);
    std::memcpy(video.GetFramePixels(1), pixels + 2, 4);
    ASSERT_TRUE(video.Write((dir / "a.mvd").c_str()));
    const CommandResult ok = RunCommand(tool + " video-info " + (dir / "a.mvd"));
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.out, "2, 1, 2\n0, 5a899b3b\n1, 97188a2a\n");
    // The header promises three frames of 4 bytes, 12 in all, and 8 are there. The tool answers 1
    // for a file it cannot list and 2 when the file argument is missing.
    Put(dir / "bad.mvd", withFrames(Header(3, 2, 1), 8));
    EXPECT_EQ(RunCommand(tool + " video-info " + (dir / "bad.mvd")).status, 1) << "frames missing";
    EXPECT_EQ(RunCommand(tool + " video-info").status, 2);
}
