// The players: the game-video player's pacing by game ticks and its copies into surfaces of each
// layout; the AVI player's frame count, pacing by the clock, looping, and damaged files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "MediaFixtures.h"
#include "media/VideoFile.h"
#include "media/VideoPlayer.h"
#include "platform/avi.h"
#include "platform/fs.h"
#include "platform/sndlib/sndlib.h"

namespace {

using mediatest::At;
using mediatest::Surfaces;
using mediatest::TempDir;

// A video whose frame f is filled with the value 0x0100 + f.
std::string NumberedVideo(const TempDir& dir, int frames, int w, int h) {
    CVideoFile video(frames, w, h);
    for (int f = 0; f < frames; ++f)
        for (int i = 0; i < w * h; ++i) video.GetFramePixels(f)[i] = static_cast<uint16_t>(0x0100 + f);
    const std::string path = dir / "n.mvd";
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    // After a failed write the caller still gets the path, and its own Open has to catch it.
    EXPECT_TRUE(video.Write(path.c_str()));
    return path;
}

// Frame i of an AVI test video: one colour over the whole picture.
const uint8_t kColours[][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {0, 0, 0}};

// Colours repeat after five frames, so frame 5 is red again like frame 0, while neighbouring
// frames always differ. A player that is one frame off therefore shows the wrong colour.
std::string ColourAvi(const TempDir& dir, int frames, int w, int h, bool withSound) {
    std::vector<std::vector<uint8_t>> rgb;
    for (int f = 0; f < frames; ++f) {
        const uint8_t* c = kColours[f % 5];
        std::vector<uint8_t> frame;
        for (int i = 0; i < w * h; ++i) frame.insert(frame.end(), c, c + 3);
        rgb.push_back(std::move(frame));
    }
    // 22050 / 25 = 882 samples go with each picture, so ten frames carry 8820 samples, or 0.4 s.
    // The tone's amplitude is 8000, and the peak checks in the tests stay well below that to leave
    // room for coding losses.
    std::vector<int16_t> audio;
    if (withSound)
        for (int i = 0; i < frames * 22050 / 25; ++i)
            audio.push_back(static_cast<int16_t>(8000 * std::sin(i * 0.05)));
    // Just the size is set. Frame rate and sound format stay at the writer's defaults, which the
    // tests expect to fit 25 frames per second.
    pf::avi::AviWriteOptions options;
    options.width = w;
    options.height = h;
    const std::string path = dir / "c.avi";
    std::string error;
    EXPECT_TRUE(pf::avi::WriteAvi(path, options, rgb, audio, &error)) << error;
    return path;
}

// Close to the colour (the codec is lossy).
void ExpectColour(uint16_t p, const uint8_t* c, const std::string& what) {
    // The masks pick red, green and blue out of a 5-6-5 pixel, and the channel is widened to
    // compare with the 8-bit colour. The tolerance of 24 also takes in the rounding to five or six
    // bits.
    EXPECT_NEAR(pf::WidenChannel(p, 0xF800), c[0], 24) << what;
    EXPECT_NEAR(pf::WidenChannel(p, 0x07E0), c[1], 24) << what;
    EXPECT_NEAR(pf::WidenChannel(p, 0x001F), c[2], 24) << what;
}

// Stands in for the sound output and keeps two figures: how many sample frames arrived, and the
// loudest sample, which tells a real tone from silence of the right length.
class SoundCounter : public pf::avi::AudioSink {
public:
    // Twice the 22050 the soundtrack is made for, so the player has to convert the rate, and about
    // twice as many frames must arrive as were written.
    int SampleRate() const override { return 44100; }
    void Queue(const int16_t* frames, size_t count) override {
        queued += count;
        // A frame is a left and a right sample, hence count * 2 values.
        for (size_t i = 0; i < count * 2; ++i) peak = std::max(peak, std::abs(static_cast<int>(frames[i])));
    }
    size_t queued = 0;
    int peak = 0;
};

}  // namespace

TEST(MVDPlayer, ARangeAtHalfSpeedShowsItsFramesAndStopsAtTheEndFrame) {
    TempDir dir;
    Surfaces s;
    pf::Surface* target = s.Make(8, 8);
    const std::string path = NumberedVideo(dir, 30, 8, 8);
    CMVDPlayer player(s.dd, 0, 0);
    ASSERT_TRUE(player.Open(path.c_str(), target));
    EXPECT_EQ(player.GetFrameCount(), 30);
    // The end frame is exclusive: 10 to 20 shows 10 through 19.
    EXPECT_TRUE(player.Play(10, 20, false));
    // Time scale 1 (30 frames per second) and speed 0.5: a new frame every second update.
    std::vector<int> shown;
    int updates = 0;
    while (player.Update()) {
        ++updates;
        // Repeats of the frame on show are folded together, so a skipped frame or a step back
        // would still be visible in the list.
        if (shown.empty() || shown.back() != player.GetCurrentFrame())
            shown.push_back(player.GetCurrentFrame());
        EXPECT_EQ(At(target, 7, 7), 0x0100 + player.GetCurrentFrame());
        // Ends the loop if the player never stops by itself.
        ASSERT_LT(updates, 100);
    }
    EXPECT_EQ(shown, (std::vector<int>{10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
    // The loop counts the updates that returned true. The one that returned false is added here:
    // nineteen half steps lead from 10 to 19.5, still frame 19, and the twentieth reaches 20.
    EXPECT_EQ(updates + 1, 20) << "stops on the 20th update, 0.67 s at 30 updates per second";
    EXPECT_FALSE(player.IsPlaying());

    // With loop the range starts again at exactly its start frame.
    player.Play(10, 20, true);
    for (int i = 0; i < 19; ++i) ASSERT_TRUE(player.Update());
    EXPECT_EQ(player.GetCurrentFrame(), 19);
    EXPECT_TRUE(player.Update());
    EXPECT_EQ(player.GetCurrentFrame(), 10);
    // The position itself is checked too, since a leftover fraction would not show in the whole
    // frame number.
    EXPECT_FLOAT_EQ(player.GetPosition(), 10.0f);
}

TEST(MVDPlayer, SurfacesOfEachLayoutReceiveTheirPixels) {
    TempDir dir;
    CVideoFile video(1, 2, 2);
    const uint16_t px[4] = {0xFFFF, 0x0020, 0xF800, 0x001F};
    std::memcpy(video.GetFramePixels(0), px, 8);
    ASSERT_TRUE(video.Write((dir / "p.mvd").c_str()));
    // On the 32-bit surface the expected values are the 5-5-5 ones, read as 16-bit words packed
    // side by side: the two pixels of a row fill the first 4 bytes of that row, and are not
    // widened to 32 bits.
    struct Case {
        const char* name;
        pf::PixelFormat format;
        int mode;
        uint16_t expect[4];
    } cases[] = {
        {"5-6-5", pf::PixelFormatRGB565(), CMVDPlayer::PIXELS_565, {0xFFFF, 0x0020, 0xF800, 0x001F}},
        {"5-5-5", pf::PixelFormatRGB555(), CMVDPlayer::PIXELS_555, {0x7FFF, 0x0000, 0x7C00, 0x001F}},
        {"32-bit", pf::PixelFormatXRGB8888(), CMVDPlayer::PIXELS_OTHER, {0x7FFF, 0x0000, 0x7C00, 0x001F}},
    };
    for (const Case& c : cases) {
        Surfaces s;
        pf::Surface* target = s.Make(2, 2, c.format);
        CMVDPlayer player(s.dd, 0, 0);
        ASSERT_TRUE(player.Open((dir / "p.mvd").c_str(), target)) << c.name;
        EXPECT_EQ(player.GetPixelMode(), c.mode) << c.name;
        player.Play(0, 1, true);
        player.Update();
        const auto* row0 = reinterpret_cast<const uint16_t*>(target->Bits());
        // The second row is found by the surface's pitch, which may be larger than the width of
        // the picture.
        const auto* row1 = reinterpret_cast<const uint16_t*>(target->Bits() + target->Pitch());
        EXPECT_EQ(row0[0], c.expect[0]) << c.name;
        EXPECT_EQ(row0[1], c.expect[1]) << c.name;
        EXPECT_EQ(row1[0], c.expect[2]) << c.name;
        EXPECT_EQ(row1[1], c.expect[3]) << c.name;
    }
}

TEST(MVDPlayer, OpeningANameAgainReusesItsFileAndASmallSurfaceGetsOnlyWhatFits) {
    TempDir dir;
    Surfaces s;
    const std::string path = NumberedVideo(dir, 4, 16, 16);
    pf::Surface* small = s.Make(5, 3);  // narrower and lower than the video
    CMVDPlayer player(s.dd, 0, 0);
    ASSERT_TRUE(player.Open(path.c_str(), small));
    // The second Open of the same name must not add a file, so the count below stays at 1.
    ASSERT_TRUE(player.Open(path.c_str(), small));
    EXPECT_EQ(player.GetOpenFileCount(), 1);
    EXPECT_EQ(player.GetFrameCount(), 4);
    player.Play(0, 4, false);
    player.Update();
    // The last pixel of the 5x3 surface, taken from a 16x16 frame: the copy is cut at the right
    // and at the bottom.
    EXPECT_EQ(At(small, 4, 2), 0x0100);
    EXPECT_FALSE(player.Open((dir / "missing.mvd").c_str(), small));
    EXPECT_TRUE(player.Open(path.c_str(), nullptr)) << "known name without a surface: the old surface stays";
    CMVDPlayer empty(s.dd, 0, 0);
    EXPECT_FALSE(empty.Play(0, 1, false)) << "nothing open";
}

TEST(AVIPlayer, PlaysEveryFrameOnceAtItsRateAndEnds) {
    TempDir dir;
    Surfaces s;
    mediatest::ManualClockScope clock;
    const std::string path = ColourAvi(dir, 10, 64, 48, true);
    pf::Surface* target = s.Make(80, 60);
    CAVIPlayer player(s.dd);
    SoundCounter sound;
    player.SetAudioSink(&sound);
    ASSERT_TRUE(player.Open(path.c_str(), target));
    EXPECT_EQ(player.GetWidth(), 64);
    EXPECT_EQ(player.GetHeight(), 48);
    EXPECT_EQ(player.GetFrameCount(), 10);
    // The test never moves the clock, so the time measured below is what the player's own waiting
    // has used up.
    const double t0 = clock.Ms();
    ASSERT_TRUE(player.PlayAt(-1, -1, false, 25));
    EXPECT_EQ(player.GetFramePeriod(), 40);
    // PlayAt has already drawn frame 0, before any Update. This is why the loop starts at 1.
    ExpectColour(At(target, 10, 10), kColours[0], "frame 0");
    for (int f = 1; f < 10; ++f) {
        ASSERT_TRUE(player.Update()) << f;
        // At a period of 40 ms, frame 3 is due 120 ms after the start. The small allowance is for
        // rounding.
        EXPECT_GE(clock.Ms() - t0, 40.0 * f - 0.01) << "frame " << f << " is not shown before it is due";
        EXPECT_LE(clock.Ms() - t0, 40.0 * f + 1.0) << "nor much later";
        // The last pixel of the 64x48 picture, which lies at the top left of the 80x60 surface.
        ExpectColour(At(target, 63, 47), kColours[f % 5], "frame " + std::to_string(f));
    }
    EXPECT_EQ(At(target, 70, 55), 0) << "outside the picture nothing is drawn";
    // Nine updates have shown frames 1 to 9. The tenth and eleventh return false while IsPlaying
    // stays true, and the twelfth ends playback, so a false from Update does not yet mean that the
    // player has stopped.
    EXPECT_FALSE(player.Update()) << "past the last frame";
    EXPECT_FALSE(player.Update());
    EXPECT_TRUE(player.IsPlaying()) << "until the frame number passes the count";
    EXPECT_FALSE(player.Update());
    EXPECT_FALSE(player.IsPlaying());
    // Ten frames at 25 per second are 17640 sample frames at 44100 Hz. Nine tenths of that, 15876,
    // is enough here.
    EXPECT_GT(sound.queued, 44100u * 10 / 25 * 9 / 10) << "the sound went to the sink";
    EXPECT_GT(sound.peak, 4000);
}

TEST(AVIPlayer, AScriptedRunsFixedStepClockNeverHoldsAFrame) {
    TempDir dir;
    Surfaces s;
    // A step of 33 is shorter than the 40 ms period, so frame 1 is asked for before it is due. The
    // player must show it at once, because waiting on a clock that moves by ticks alone would
    // never end.
    pf::FixedFrameClock fixed(33);
    pf::SetClock(&fixed);
    const std::string path = ColourAvi(dir, 10, 32, 32, false);
    pf::Surface* target = s.Make(32, 32);
    {
        CAVIPlayer player(s.dd);
        ASSERT_TRUE(player.Open(path.c_str(), target));
        ASSERT_TRUE(player.PlayAt(-1, -1, false, 25));
        for (int f = 1; f < 10; ++f) {
            fixed.FrameTick();
            ASSERT_TRUE(player.Update()) << "frame " << f << " shown in its update";
            ExpectColour(At(target, 1, 1), kColours[f % 5], "frame " + std::to_string(f));
        }
    }
    // The installed clock is a local of this test, so the pointer to it is taken back before it
    // goes out of scope. The inner block has ended the player by then.
    pf::SetClock(nullptr);
}

TEST(AVIPlayer, TheSoundtrackPlaysThroughTheGamesMixer) {
    TempDir dir;
    Surfaces s;
    mediatest::ManualClockScope clock;
    const std::string path = ColourAvi(dir, 10, 32, 32, true);
    auto mixer = std::make_shared<pf::snd::Mixer>(22050);
    {
        CAVIPlayer player(s.dd);
        player.SetMixer(mixer);
        ASSERT_TRUE(player.Open(path.c_str(), s.Make(32, 32)));
        ASSERT_TRUE(player.PlayAt(-1, -1, false, 25));
        // Nothing is rendered during playback, so the start of the soundtrack is still waiting in
        // the stream when the mixer is asked for 4410 frames, 0.2 s at 22050 Hz.
        while (player.Update()) {
        }
        std::vector<int16_t> out(2 * 4410);
        mixer->Render(out.data(), 4410);
        int peak = 0;
        for (int16_t v : out) peak = std::max(peak, std::abs(static_cast<int>(v)));
        EXPECT_GT(peak, 2000) << "the first 0.2 s of the tone came out of the mixer";
    }
    // Filled with ones so that the 200 zeros, 100 frames of two channels, prove that Render wrote
    // silence and did not leave the buffer untouched.
    std::vector<int16_t> out(2 * 100, 1);
    mixer->Render(out.data(), 100);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), 200) << "the player gone, its stream left the mixer";
}

TEST(AVIPlayer, ALoopStartsOverFromTheBeginning) {
    TempDir dir;
    Surfaces s;
    mediatest::ManualClockScope clock;
    const std::string path = ColourAvi(dir, 10, 32, 32, false);
    pf::Surface* target = s.Make(32, 32);
    CAVIPlayer player(s.dd);
    ASSERT_TRUE(player.Open(path.c_str(), target));
    ASSERT_TRUE(player.PlayAt(0, 10, true, 25));
    // The video's own frames are 0 to 9, so these updates run past its end and the restart has not
    // happened yet.
    for (int u = 1; u <= 11; ++u) player.Update();
    EXPECT_EQ(player.GetCurrentFrame(), 10);
    // The 12th update (current frame 11) starts the video again and shows its second frame.
    EXPECT_TRUE(player.Update());
    ExpectColour(At(target, 1, 1), kColours[1], "after the restart");
    // Eight more updates take the second pass from frame 1 to frame 9, short of the next restart.
    for (int u = 0; u < 8; ++u) EXPECT_TRUE(player.Update()) << u;
    EXPECT_TRUE(player.IsPlaying());
}

TEST(AVIPlayer, DamagedAndUnfittingFilesAreRefusedOrEndCleanly) {
    TempDir dir;
    Surfaces s;
    mediatest::ManualClockScope clock;
    const std::string good = ColourAvi(dir, 10, 32, 32, true);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(pf::ReadWholeFile(good, bytes));
    pf::Surface* target = s.Make(32, 32);
    auto variant = [&](const std::string& name, std::vector<uint8_t> b) {
        const std::string p = dir / name;
        EXPECT_TRUE(pf::WriteFileAtomic(p, b.data(), b.size()));
        return p;
    };
    std::vector<uint8_t> flipped = bytes;
    // Changes every seventh byte in the middle third and leaves both ends of the file whole, so
    // that the damage falls mainly on the frames and not on the header. An XOR with a value other
    // than zero is sure to change the byte.
    for (size_t i = bytes.size() / 3; i < bytes.size() * 2 / 3; i += 7) flipped[i] ^= 0x5A;
    struct Case {
        std::string path;
        const char* name;
    } cases[] = {
        {variant("half.avi", std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2)),
         "cut in half"},
        {variant("head.avi", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 300)), "header only"},
        {variant("flipped.avi", flipped), "damaged frames"},
        {variant("garbage.avi", std::vector<uint8_t>(4000, 0x37)), "not a video"},
        {variant("empty.avi", {}), "empty"},
        {dir / "missing.avi", "missing"},
    };
    for (const Case& c : cases) {
        CAVIPlayer player(s.dd);
        // Either outcome passes: a damaged file may be refused, or it may open and then has to
        // come to an end. The limit of 1000 updates turns endless playback into a failed check.
        if (!player.Open(c.path.c_str(), target)) continue;  // refused: fine
        player.PlayAt(-1, -1, false, 25);
        int updates = 0;
        while (player.Update() && updates < 1000) ++updates;
        EXPECT_LE(updates, 12) << c.name << ": ends within the frames it has";
    }
    // A picture larger than its surface is refused, as is no surface at all.
    CAVIPlayer player(s.dd);
    // One pixel narrower than the 32x32 picture, the smallest misfit there is.
    EXPECT_FALSE(player.Open(good.c_str(), s.Make(31, 32)));
    EXPECT_FALSE(player.Open(good.c_str(), nullptr));
    EXPECT_FALSE(player.PlayAt(0, 1, false, 25)) << "nothing open";
    EXPECT_FALSE(player.Update());
}

TEST(AVIPlayer, TheContentIntroPlaysToItsEndInto640x480) {
    const std::string intro = std::string(SKARVEL_BUILD_DIR) + "/content/videos/intro.avi";
    ASSERT_TRUE(pf::IsRegularFile(intro)) << "no content set: the build makes it in build*/content";
    Surfaces s;
    mediatest::ManualClockScope clock;
    pf::Surface* target = s.Make(640, 480);
    CAVIPlayer player(s.dd);
    ASSERT_TRUE(player.Open(intro.c_str(), target));
    EXPECT_EQ(player.GetWidth(), 640);
    EXPECT_EQ(player.GetHeight(), 480);
    const int frames = player.GetFrameCount();
    EXPECT_EQ(frames, 75) << "three seconds at 25 frames per second";
    const double t0 = clock.Ms();
    ASSERT_TRUE(player.PlayAt(-1, -1, false, 25));
    // Starts at 1 for the frame PlayAt has drawn, so the total can be compared with the frame
    // count.
    int presented = 1;
    while (player.Update()) {
        ++presented;
        if (presented == frames / 2) mediatest::SavePicture(target, "video_intro_middle.png");
        // Also stops the loop if the player goes on past the last frame.
        ASSERT_LE(presented, frames);
    }
    mediatest::SavePicture(target, "video_intro_last.png");
    EXPECT_EQ(presented, frames);
    // 75 frames have 74 gaps between them, so the last one appears 2960 ms after the start.
    EXPECT_NEAR(clock.Ms() - t0, 40.0 * (frames - 1), 1.0) << "paced at 40 ms a frame";
}
