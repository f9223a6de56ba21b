// The real program's sound, headless: with SDL's "disk" audio driver the mixed output lands in a
// file, so the front end's music can be heard (measured) from a test; with no usable audio
// driver the game runs silent to a normal end.
#include "../platform/TempDir.h"
#include "../support/ContentCopy.h"
#include "KvrProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

// The level of a stretch of the disk driver's output (16-bit stereo): root mean square and peak.
struct Level {
    double seconds = 0, rms = 0;
    int peak = 0;
};

Level Measure(const std::string& raw, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    std::ifstream f(raw, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    from = std::min(from / 4 * 4, bytes.size());
    to = std::min(to / 4 * 4, bytes.size());
    Level level;
    if (to <= from) return level;
    const std::size_t samples = (to - from) / 2;
    const auto* s = reinterpret_cast<const std::int16_t*>(bytes.data() + from);
    double sum = 0;
    for (std::size_t i = 0; i < samples; ++i) {
        sum += double(s[i]) * s[i];
        level.peak = std::max(level.peak, std::abs(int(s[i])));
    }
    level.seconds = samples / 2 / 22050.0;
    level.rms = std::sqrt(sum / double(samples));
    return level;
}

// The size of a file once another file exists (the moment a script's screenshot is written);
// -1 when it never comes.
long long SizeWhenThere(const std::string& file, const std::string& marker, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!std::filesystem::exists(marker)) {
        if (std::chrono::steady_clock::now() > end) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    return error ? -1 : static_cast<long long>(size);
}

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
    const Level level = Measure(dir / "audio.raw");
    EXPECT_GT(level.seconds, 1.0) << "the output ran while the game did";
    // The measured level goes into the record of this test's output.
    RecordProperty("seconds", std::to_string(level.seconds));
    RecordProperty("rms", std::to_string(level.rms));
    RecordProperty("peak", std::to_string(level.peak));
    std::printf("disk audio: %.2f s, RMS %.1f, peak %d (of 32767)\n", level.seconds, level.rms, level.peak);
    EXPECT_GT(level.rms, 30.0) << "the front end's music is heard";
    EXPECT_LT(level.peak, 32767) << "and does not clip";
}

// The race-end panel has no music: after a quick race (the race's music), its lap of honour and
// the winner's video, the panel is heard by its slide alone. The game runs in real time here, as
// the sound device does, and the stretch measured is marked by two screenshots the script takes
// on the panel: from its first second to its fourth.
TEST_F(SoundRun, TheRaceEndPanelHasNoMusic) {
    kvrtest::Env env = Env("disk");
    env["SKARVEL_RACE_TRACK"] = "city ring.trk";
    env["SKARVEL_EVENTS"] = dir.Write("race.events",
                                      "0 wait panel 7\n0 press 320 164 left\n1 release 320 164 left\n"
                                      "30 wait panel 8\n30 press 320 284 left\n31 release 320 284 left\n"
                                      "60 wait panel 3\n400 key Up down\n"
                                      "401 wait panel 14 20000\n"
                                      // The lap of honour ends at a key after its first five seconds.
                                      "800 key Space down\n801 key Space up\n"
                                      "1200 key Space down\n1201 key Space up\n"
                                      "1202 wait panel 5 20000\n"
                                      "1262 screenshot from.png\n1442 screenshot to.png\n1460 close\n");
    const pid_t game = kvrtest::SpawnKvr(dir.Path(), {"/NOINTROVIDEO"}, env);
    const long long from = SizeWhenThere(dir / "audio.raw", dir / "from.png", 300);
    const long long to = SizeWhenThere(dir / "audio.raw", dir / "to.png", 60);
    ASSERT_EQ(kvrtest::WaitForExit(game, 60), 0);
    ASSERT_GT(from, 0) << "the panel never came";
    ASSERT_GT(to, from);
    const Level panel = Measure(dir / "audio.raw", std::size_t(from), std::size_t(to));
    RecordProperty("panel_seconds", std::to_string(panel.seconds));
    RecordProperty("panel_rms", std::to_string(panel.rms));
    std::printf("race-end panel: %.2f s, RMS %.1f, peak %d (of 32767)\n", panel.seconds, panel.rms,
                panel.peak);
    EXPECT_GT(panel.seconds, 2.0) << "the panel stood in real time";
    EXPECT_LT(panel.rms, 30.0) << "no music";
    const Level before = Measure(dir / "audio.raw", 0, std::size_t(from));
    EXPECT_GT(before.rms, 30.0) << "the race before it was heard";
}

TEST_F(SoundRun, NoAudioDeviceLeavesTheGameSilentAndRunning) {
    // A driver name SDL does not know: no device can be opened. The game still reaches its main
    // menu, draws it and ends normally when the desktop closes it; no sound is written anywhere.
    EXPECT_EQ(RunOnTheMainMenu("no-such-driver", 21, "20 screenshot menu.png\n"), 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "menu.png")) << "the main menu was drawn";
    EXPECT_FALSE(std::filesystem::exists(dir / "audio.raw")) << "no audio device was opened";
}

}  // namespace
