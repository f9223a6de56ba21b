// The real program's sound, headless: with SDL's "disk" audio driver the mixed output lands in a
// file, so the front end's music can be heard (measured) from a test; with no usable audio
// driver the game runs silent to a normal end.
#include "../platform/TempDir.h"
#include "../support/ContentCopy.h"
#include "KvrProcess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

struct SoundRun : ::testing::Test {
    TempDir dir;
    void SetUp() override {
        ASSERT_TRUE(CopyContentSet(dir.Path())) << "no content set: the build makes it in build*/content";
    }
    kvrtest::Env Env(const std::string& audioDriver) {
        return {{"SDL_VIDEODRIVER", "dummy"},
                {"SDL_AUDIODRIVER", audioDriver},
                {"SDL_DISKAUDIOFILE", dir / "audio.raw"},
                {"XDG_RUNTIME_DIR", dir.Path()},
                {"SKARVEL_SETTINGS", dir / "settings.ini"},
                {"SKARVEL_EVENTS", ""},
                {"SKARVEL_EVENTS_RESTART", ""}};
    }
    // Runs the game straight to the main menu, stays there for `updates` updates (some 60 a
    // second), then closes it as the desktop would; the exit status. The menu's arrival is
    // waited for, not timed, so a slow start on a busy machine plays the same.
    int RunOnTheMainMenu(const std::string& audioDriver, int updates, const std::string& last = "") {
        kvrtest::Env env = Env(audioDriver);
        env["SKARVEL_EVENTS"] =
            dir.Write("menu.events", "0 wait panel 7\n" + last + std::to_string(updates) + " close\n");
        return kvrtest::RunKvr(dir.Path(), {"/NOINTROVIDEO"}, env);
    }
};

TEST_F(SoundRun, DiskDriverRecordsTheFrontEndMusic) {
    ASSERT_EQ(RunOnTheMainMenu("disk", 240), 0);
    std::ifstream f(dir / "audio.raw", std::ios::binary);
    std::vector<char> raw((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const std::size_t frames = raw.size() / 4;  // 16-bit stereo
    const double seconds = frames / 22050.0;
    EXPECT_GT(seconds, 1.0) << "the output ran while the game did";
    const auto* s = reinterpret_cast<const std::int16_t*>(raw.data());
    double sum = 0;
    int peak = 0;
    for (std::size_t i = 0; i < frames * 2; ++i) {
        sum += double(s[i]) * s[i];
        peak = std::max(peak, std::abs(int(s[i])));
    }
    const double rms = frames ? std::sqrt(sum / (frames * 2)) : 0;
    // The measured level goes into the record of this test's output.
    RecordProperty("seconds", std::to_string(seconds));
    RecordProperty("rms", std::to_string(rms));
    RecordProperty("peak", std::to_string(peak));
    std::printf("disk audio: %.2f s, RMS %.1f, peak %d (of 32767)\n", seconds, rms, peak);
    EXPECT_GT(rms, 30.0) << "the front end's music is heard";
    EXPECT_LT(peak, 32767) << "and does not clip";
}

TEST_F(SoundRun, NoAudioDeviceLeavesTheGameSilentAndRunning) {
    // A driver name SDL does not know: no device can be opened. The game still reaches its main
    // menu, draws it and ends normally when the desktop closes it; no sound is written anywhere.
    EXPECT_EQ(RunOnTheMainMenu("no-such-driver", 21, "20 screenshot menu.png\n"), 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "menu.png")) << "the main menu was drawn";
    EXPECT_FALSE(std::filesystem::exists(dir / "audio.raw")) << "no audio device was opened";
}

}  // namespace
