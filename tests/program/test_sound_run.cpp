// The real program's sound, headless: with SDL's "disk" audio driver the mixed output lands in a
// file, so the front end's music can be heard (measured) from a test; with no usable audio
// driver the game runs silent to a normal end.
#include "../platform/TempDir.h"
#include "../support/ContentAssets.h"
#include "../support/ContentCopy.h"
#include "EventScript.h"
#include "KvrProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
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

// A sound of the set as mono samples, 8 to 1 (a sound's shape, far below its highest pitches).
std::vector<float> Decimated(const std::vector<std::int16_t>& mono) {
    std::vector<float> out(mono.size() / 8);
    for (std::size_t i = 0; i < out.size(); ++i) {
        float sum = 0;
        for (std::size_t k = 0; k < 8; ++k) sum += mono[i * 8 + k];
        out[i] = sum / 8;
    }
    return out;
}

// The samples of a WAVE sound of the set (16-bit mono PCM); none when it has no "data" chunk.
std::vector<std::int16_t> WaveSamples(const std::vector<std::uint8_t>& b) {
    std::vector<std::int16_t> out;
    for (std::size_t at = 12; at + 8 <= b.size();) {
        std::uint32_t size = 0;
        std::memcpy(&size, b.data() + at + 4, 4);
        if (std::memcmp(b.data() + at, "data", 4) == 0) {
            out.resize(std::min<std::size_t>(size, b.size() - at - 8) / 2);
            std::memcpy(out.data(), b.data() + at + 8, out.size() * 2);
            break;
        }
        at += 8 + size + (size & 1);
    }
    return out;
}

// The disk driver's output (16-bit stereo) as mono samples.
std::vector<std::int16_t> RecordedMono(const std::string& raw) {
    std::ifstream f(raw, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> out(bytes.size() / 4);
    for (std::size_t i = 0; i < out.size(); ++i) {
        std::int16_t l = 0, r = 0;
        std::memcpy(&l, bytes.data() + i * 4, 2);
        std::memcpy(&r, bytes.data() + i * 4 + 2, 2);
        out[i] = std::int16_t((l + r) / 2);
    }
    return out;
}

// How many times a sound is heard in a recording: the stretches, a quarter of a second apart or
// more, where the recording matches the sound's shape (normalised cross-correlation) by 0.6 or
// more. A sound heard alone matches by 0.98 and more, one heard over the start lights' beeps by
// 0.65; another sound, or music, by 0.35 at most.
int TimesHeard(const std::vector<float>& recording, const std::vector<float>& sound) {
    if (sound.empty() || recording.size() < sound.size()) return 0;
    double energy = 0;
    for (float v : sound) energy += double(v) * v;
    std::vector<double> window(recording.size() + 1, 0.0);
    for (std::size_t i = 0; i < recording.size(); ++i)
        window[i + 1] = window[i] + double(recording[i]) * recording[i];
    int heard = 0;
    std::size_t lastAt = 0;
    const std::size_t apart = 22050 / 8 / 4;
    for (std::size_t k = 0; k + sound.size() <= recording.size(); ++k) {
        double dot = 0;
        for (std::size_t j = 0; j < sound.size(); ++j) dot += double(recording[k + j]) * sound[j];
        const double there = window[k + sound.size()] - window[k];
        if (there <= 0 || dot / std::sqrt(there * energy) < 0.6) continue;
        if (heard == 0 || k - lastAt > apart) ++heard;
        lastAt = k;
    }
    return heard;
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

// The action button of a car that holds no pickup sounds its horn (the car's data 59): a quick
// race heard through the disk driver, Return (the first key set's action key) pressed three times
// on the grid, 50 updates apart (longer than a horn lasts; on a busy machine the last may come
// with the start lights). The player's car's horn is heard three times in the recording, another
// car's never.
TEST_F(SoundRun, TheActionButtonWithoutAPickupSoundsTheCarsHorn) {
    kvrtest::Env env = Env("disk");
    env["SKARVEL_RACE_TRACK"] = "city ring.trk";
    env["SKARVEL_TRACE_RACE"] = dir / "race.txt";
    std::ostringstream script;
    script << "0 wait panel 7\n0 press 320 164 left\n1 release 320 164 left\n"
              "30 wait panel 8\n30 press 320 284 left\n31 release 320 284 left\n60 wait panel 3\n";
    for (int frame = 90; frame <= 190; frame += 50)
        script << frame << " key Return down\n" << frame + 3 << " key Return up\n";
    script << "260 close\n";
    env["SKARVEL_EVENTS"] = dir.Write("horn.events", script.str());
    ASSERT_EQ(kvrtest::RunKvr(dir.Path(), {"/NOINTROVIDEO"}, env), 0);
    // The player's car: the race trace's footprint of slot 0.
    int car = -1;
    std::ifstream trace(dir / "race.txt");
    for (std::string line; std::getline(trace, line) && car < 0;)
        if (line.rfind("footprint\t0\t", 0) == 0) car = std::stoi(line.substr(12));
    ASSERT_GE(car, 60000) << "no player's car in the race";

    ContentAssets content;
    ASSERT_TRUE(content.Ready());
    auto horn = [&](int carId) {
        int32_t id = -1;
        std::vector<std::uint8_t> bytes;
        EXPECT_TRUE(content.Assets().GetDataInt(carId, 59, id)) << carId;
        EXPECT_TRUE(content.Assets().LoadAsset(id, bytes)) << carId << ": " << id;
        return Decimated(WaveSamples(bytes));
    };
    const std::vector<float> recording = Decimated(RecordedMono(dir / "audio.raw"));
    EXPECT_EQ(TimesHeard(recording, horn(car)), 3) << "the player's car " << car;
    const int other = car == 60000 ? 60001 : 60000;
    EXPECT_EQ(TimesHeard(recording, horn(other)), 0) << "another car " << other;
}

// Each key that changes the track name typed on the save screen clicks (the name box's sound,
// 50102): from the editor's file box to Save, then W, W, an asterisk (which no name may hold)
// and Backspace, 40 updates apart. From a screenshot the script takes before the keys (the
// buttons' clicks before it sound much alike), the click is heard three times.
TEST_F(SoundRun, EachKeyThatChangesATypedNameClicks) {
    constexpr int kTextClick = 50102;
    kvrtest::EventScript script;
    script.Wait(kvrtest::kMainMenuPanel);
    script.Click({320, 204});  // the track editor
    script.Wait(0);
    script.Pause(150);
    script.Click({588, 268});  // its file box
    script.Wait(1);
    script.Click({320, 230});  // save
    script.Wait(11);
    script.Pause(200);  // the screen's own line
    script.Line("screenshot " + (dir / "from.png"));
    script.Pause(20);
    script.Key("W", 40);
    script.Key("W", 40);
    script.Line("char 42");
    script.Pause(40);
    script.Key("Backspace", 40);
    script.Line("close", 40);
    kvrtest::Env env = Env("disk");
    env["SKARVEL_EVENTS"] = dir.Write("typing.events", script.Text());
    const pid_t game = kvrtest::SpawnKvr(dir.Path(), {"/NOINTROVIDEO"}, env);
    const long long from = SizeWhenThere(dir / "audio.raw", dir / "from.png", 300);
    ASSERT_EQ(kvrtest::WaitForExit(game, 120), 0);
    ASSERT_GT(from, 0) << "the save screen never came";

    ContentAssets content;
    ASSERT_TRUE(content.Ready());
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(content.Assets().LoadAsset(kTextClick, bytes));
    std::vector<std::int16_t> typing = RecordedMono(dir / "audio.raw");
    typing.erase(typing.begin(), typing.begin() + std::min<std::ptrdiff_t>(from / 4, std::ssize(typing)));
    EXPECT_EQ(TimesHeard(Decimated(typing), Decimated(WaveSamples(bytes))), 3);
}

TEST_F(SoundRun, NoAudioDeviceLeavesTheGameSilentAndRunning) {
    // A driver name SDL does not know: no device can be opened. The game still reaches its main
    // menu, draws it and ends normally when the desktop closes it; no sound is written anywhere.
    EXPECT_EQ(RunOnTheMainMenu("no-such-driver", 21, "20 screenshot menu.png\n"), 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "menu.png")) << "the main menu was drawn";
    EXPECT_FALSE(std::filesystem::exists(dir / "audio.raw")) << "no audio device was opened";
}

}  // namespace
