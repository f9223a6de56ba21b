#include "platform/sndlib/sndlib.h"

#include "StuckRender.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace pf::snd;

// A session on the null backend and a clock of its own, both restored at the end of the test.
// Advance moves the game's time and the output on together, as a game that runs in real time.
struct NullSession {
    NullAudioBackend backend;
    pf::ManualClock clock;
    std::unique_ptr<Session> session;
    std::uint32_t rate;
    explicit NullSession(std::uint32_t rate = 22050, int channels = 21) : rate(rate) {
        pf::SetClock(&clock);
        SetAudioBackend(&backend);
        backend.SetCapture(true);
        InitConfig config;
        config.sampleRate = rate;
        config.channelCount = static_cast<std::uint32_t>(channels);
        session = InitEx(config);
    }
    ~NullSession() {
        session.reset();
        SetAudioBackend(nullptr);
        pf::SetClock(nullptr);
    }
    void Advance(int frames) {
        clock.AdvanceNs(static_cast<std::int64_t>(frames) * 1'000'000'000 / rate);
        backend.Advance(frames);
    }
};

std::vector<std::uint8_t> Fmt(int tag, int channels, std::uint32_t rate, int bits) {
    std::vector<std::uint8_t> f(16);
    auto put16 = [&](int at, unsigned v) {
        f[at] = v & 0xFF;
        f[at + 1] = (v >> 8) & 0xFF;
    };
    auto put32 = [&](int at, std::uint32_t v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    put16(0, tag);
    put16(2, channels);
    put32(4, rate);
    put32(8, rate * channels * bits / 8);
    put16(12, channels * bits / 8);
    put16(14, bits);
    return f;
}

// A mono 16-bit wave of `frames` frames, all at `value`.
WaveHandle ConstantWave(Session& s, int frames, std::int16_t value, std::uint32_t rate = 22050) {
    const auto fmt = Fmt(1, 1, rate, 16);
    std::vector<std::uint8_t> data(static_cast<std::size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        data[2 * i] = static_cast<std::uint8_t>(value & 0xFF);
        data[2 * i + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
    }
    return s.OpenWave({fmt.data(), fmt.size(), data.data(), data.size(), 40001});
}

double Peak(const std::vector<std::int16_t>& v, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    double peak = 0;
    for (std::size_t i = from; i < std::min(to, v.size()); ++i) peak = std::max(peak, std::abs(double(v[i])));
    return peak;
}

TEST(SoundLibrary, OpensOnlyPlayablePcmWaves) {
    NullSession n;
    ASSERT_TRUE(n.session);
    EXPECT_EQ(n.session->GetMixer()->Rate(), 22050);
    struct Case {
        int tag, channels, bits;
        std::size_t dataBytes;
        bool ok;
    } cases[] = {
        {1, 1, 16, 4, true},  {1, 2, 16, 4, true},  {1, 1, 8, 1, true},
        {1, 2, 8, 2, true},   {3, 1, 16, 4, false}, {1, 3, 16, 6, false},
        {1, 1, 24, 6, false}, {1, 0, 16, 4, false}, {1, 2, 16, 3, false},  // not one whole frame
        {1, 1, 16, 0, false},
    };
    std::vector<std::uint8_t> data(8, 0);
    for (const Case& c : cases) {
        auto fmt = Fmt(c.tag, c.channels, 22050, c.bits);
        WaveHandle w = n.session->OpenWave({fmt.data(), fmt.size(), data.data(), c.dataBytes, 1});
        EXPECT_EQ(w != 0, c.ok) << c.tag << " " << c.channels << " " << c.bits << " " << c.dataBytes;
        if (w) {
            EXPECT_EQ(n.session->GetWaveRate(w), 22050u);
            EXPECT_EQ(n.session->FreeWave(w), 0);
            EXPECT_FALSE(n.session->HasWave(w));
        }
    }
    EXPECT_EQ(n.session->FreeWave(12345678), 1);
    // A short format body reads as zeros and is refused rather than read past.
    auto fmt = Fmt(1, 1, 22050, 16);
    EXPECT_EQ(n.session->OpenWave({fmt.data(), 3, data.data(), 4, 1}), 0u);
}

TEST(SoundLibrary, NoDeviceLeavesASessionWithoutOutputWhoseSamplesEndInTheGamesTime) {
    pf::ManualClock clock;
    pf::SetClock(&clock);
    NullAudioBackend backend;
    backend.SetDevicePresent(false);
    SetAudioBackend(&backend);
    InitConfig config;
    config.sampleRate = 4000;  // out of range
    EXPECT_EQ(InitEx(config), nullptr);
    config.sampleRate = 22050;
    auto s = InitEx(config);
    ASSERT_TRUE(s) << "the game's side works without a device";
    EXPECT_EQ(config.hardware3DChannels, 0);
    EXPECT_EQ(s->GetMixer(), nullptr) << "nothing to add music or a soundtrack to";
    EXPECT_FALSE(backend.IsOpen());
    WaveHandle w = ConstantWave(*s, 2205, 1000);
    int ends = 0;
    PlayParams counted{[&] { ++ends; }};
    ASSERT_EQ(s->PlayEx(3, 0, w, 0, &counted), 0);
    clock.AdvanceMs(99);
    EXPECT_EQ(s->GetChannelStatus(3), kStatusPlaying);
    clock.AdvanceMs(2);
    s->Pump();
    EXPECT_EQ(s->GetChannelStatus(3), 0u);
    EXPECT_EQ(ends, 1);
    s.reset();
    backend.SetDevicePresent(true);
    s = InitEx(config);
    ASSERT_TRUE(s);
    EXPECT_NE(s->GetMixer(), nullptr);
    s.reset();
    EXPECT_FALSE(backend.IsOpen());
    SetAudioBackend(nullptr);
    pf::SetClock(nullptr);
}

TEST(SoundLibrary, ASampleEndsInTheGamesTimeWhateverTheOutputPlayed) {
    // A 2205-frame sample lasts 100 ms of the game's time. The output may run ahead of the game
    // (a slow frame) or behind it (a stalled device): the game's side must not follow it, or the
    // game's next steps (the next ambient sample, the help clip) would depend on the device.
    struct Case {
        const char* what;
        double gameMs;
        int outputFrames;
        bool playing;
    } cases[] = {
        {"output ran ahead of the game", 50, 5000, true},
        {"output stalled", 101, 0, false},
        {"both in step, just before the end", 99, 2183, true},
        {"both in step, just after", 101, 2227, false},
    };
    for (const Case& c : cases) {
        NullSession n;
        Session& s = *n.session;
        WaveHandle w = ConstantWave(s, 2205, 1000);
        int ends = 0;
        PlayParams counted{[&] { ++ends; }};
        ASSERT_EQ(s.PlayEx(4, 0, w, 0, &counted), 0);
        n.clock.AdvanceMs(c.gameMs);
        n.backend.Advance(c.outputFrames);
        s.Pump();
        EXPECT_EQ(s.GetChannelStatus(4) == kStatusPlaying, c.playing) << c.what;
        EXPECT_EQ(ends, c.playing ? 0 : 1) << c.what;
    }
}

TEST(SoundLibrary, PausesAndFrequencyChangesMoveASamplesEndInTheGamesTime) {
    NullSession n;
    Session& s = *n.session;
    WaveHandle w = ConstantWave(s, 2205, 1000);   // 100 ms at its own rate
    ASSERT_EQ(s.PlayEx(4, 0, w, 1, nullptr), 0);  // twice: 200 ms
    n.clock.AdvanceMs(50);
    s.PauseChannel(4, 0);
    n.clock.AdvanceMs(1000);
    EXPECT_EQ(s.GetChannelStatus(4), kStatusPlaying) << "a paused sample holds its place";
    s.RestartChannel(4, 0);
    n.clock.AdvanceMs(50);
    ASSERT_EQ(s.SetFrequency(4, 16, 44100), 0);  // the other 100 ms take 50 from here
    n.clock.AdvanceMs(49);
    EXPECT_EQ(s.GetChannelStatus(4), kStatusPlaying);
    n.clock.AdvanceMs(2);
    EXPECT_EQ(s.GetChannelStatus(4), 0u);
    // Looping for ever stays on however long the game runs, in one step.
    ASSERT_EQ(s.PlayEx(5, 0, w, -1, nullptr), 0);
    n.clock.AdvanceMs(3.6e6);
    EXPECT_EQ(s.GetChannelStatus(5), kStatusPlaying);
}

TEST(SoundLibrary, VolumeAndPanScaleTheSignal) {
    NullSession n;
    Session& s = *n.session;
    WaveHandle w = ConstantWave(s, 22050, 16000);
    struct Case {
        int volume, pan;
        double left, right;
    } cases[] = {
        {32767, 0, 16000, 16000},  {16383, 0, 8000, 8000},      {0, 0, 0, 0},
        {32767, -32767, 16000, 0}, {32767, 16383, 8000, 16000},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(s.SetVolume(3, 16, c.volume), 0);
        ASSERT_EQ(s.SetPan(3, c.pan), 0);
        ASSERT_EQ(s.PlayEx(3, 0, w, 0, nullptr), 0);
        n.backend.ClearCaptured();
        n.Advance(100);
        const auto& v = n.backend.Captured();
        EXPECT_NEAR(v[100], c.left, 2) << c.volume << " " << c.pan;
        EXPECT_NEAR(v[101], c.right, 2) << c.volume << " " << c.pan;
    }
    EXPECT_EQ(s.SetVolume(3, 16, 40000), 1);
    EXPECT_EQ(s.SetVolume(21, 16, 100), 1);
    EXPECT_EQ(s.GetLastError(), kErrBadChannel);
    // Every channel at once.
    ASSERT_EQ(s.SetVolume(0, kVolumeAllChannels, 1234), 0);
    int v = 0;
    s.GetVolume(20, 0, v);
    EXPECT_EQ(v, 1234);
}

TEST(SoundLibrary, FrequencySetsTheLengthOfPlay) {
    // A 2205-frame wave lasts 100 ms at its own rate, 50 ms at twice and 200 ms at half.
    struct Case {
        std::uint32_t hz;
        int framesUntilDone;
    } cases[] = {{22050, 2205}, {44100, 1103}, {11025, 4410}, {0, 2205}};
    for (const Case& c : cases) {
        NullSession n;
        Session& s = *n.session;
        WaveHandle w = ConstantWave(s, 2205, 1000);
        if (c.hz) {
            ASSERT_EQ(s.SetFrequency(4, 16, c.hz), 0);
        }
        ASSERT_EQ(s.PlayEx(4, 0, w, 0, nullptr), 0);
        n.Advance(c.framesUntilDone - 2);
        EXPECT_EQ(s.GetChannelStatus(4), kStatusPlaying) << c.hz;
        n.Advance(4);
        EXPECT_EQ(s.GetChannelStatus(4), 0u) << c.hz;
        EXPECT_NE(s.IsChannelDone(4), 0);
    }
}

TEST(SoundLibrary, LoopsAndEndCallbacksRunInOrderOnPump) {
    NullSession n;
    Session& s = *n.session;
    WaveHandle w = ConstantWave(s, 100, 1000);
    std::vector<std::string> order;
    PlayParams a{[&] { order.push_back("a"); }};
    PlayParams b{[&] { order.push_back("b"); }};
    PlayParams forever{[&] { order.push_back("forever"); }};
    ASSERT_EQ(s.PlayEx(5, 0, w, 0, &a), 0);         // ends after 100 frames
    ASSERT_EQ(s.PlayEx(6, 0, w, 2, &b), 0);         // plays three times: 300 frames
    ASSERT_EQ(s.PlayEx(7, 0, w, -1, &forever), 0);  // never ends
    n.Advance(150);
    EXPECT_TRUE(order.empty()) << "callbacks wait for the main thread's pump";
    s.Pump();
    EXPECT_EQ(order, std::vector<std::string>{"a"});
    n.Advance(140);
    s.Pump();
    EXPECT_EQ(s.GetChannelStatus(6), kStatusPlaying);
    n.Advance(20);
    s.Pump();
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b"}));
    n.Advance(10000);
    s.Pump();
    EXPECT_EQ(s.GetChannelStatus(7), kStatusPlaying);
    EXPECT_EQ(order.size(), 2u);
    // A stopped channel does not call back.
    ASSERT_EQ(s.FlushChannel(7, 0), 0);
    n.Advance(200);
    s.Pump();
    EXPECT_EQ(order.size(), 2u);
    EXPECT_EQ(s.GetChannelStatus(7), 0u);
}

TEST(SoundLibrary, CallbackThatPlaysAgainChainsWithoutRecursion) {
    NullSession n;
    Session& s = *n.session;
    WaveHandle w = ConstantWave(s, 10, 1000);
    int plays = 0;
    PlayParams chain;
    chain.onEnd = [&] {
        ++plays;
        s.PlayEx(2, 0, w, 0, &chain);
        s.Pump();  // as the sound manager does after each play: must not re-enter
    };
    ASSERT_EQ(s.PlayEx(2, 0, w, 0, &chain), 0);
    for (int frame = 0; frame < 5; ++frame) {
        n.Advance(20);
        s.Pump();
    }
    EXPECT_EQ(plays, 5);
    EXPECT_EQ(s.GetChannelStatus(2), kStatusPlaying);
}

TEST(SoundLibrary, ChannelSearchNeverHandsOutABusyChannel) {
    NullSession n;
    Session& s = *n.session;
    for (int c = 0; c < 21; ++c) s.ConfigureChannel(c, 0x01FF0000, 0, 0);
    WaveHandle w = ConstantWave(s, 1000, 1000);
    const ChannelSearch search{0x01000000, 3};
    EXPECT_EQ(s.FindChannel(search), 3);
    EXPECT_EQ(s.FindChannel({0x01000000, 0}), 0);
    EXPECT_EQ(s.FindChannel({0x02000000, 0}), -1) << "no channel of that kind";
    for (int c = 3; c < 21; ++c) {
        ASSERT_EQ(s.FindChannel(search), c);
        ASSERT_EQ(s.PlayEx(c, 0, w, -1, nullptr), 0);
    }
    EXPECT_EQ(s.FindChannel(search), -1);
    // Paused is still busy; stopped is free again.
    s.PauseChannel(9, 0);
    EXPECT_EQ(s.FindChannel(search), -1);
    EXPECT_EQ(s.GetChannelStatus(9), kStatusPlaying);
    s.FlushChannel(12, 0);
    EXPECT_EQ(s.FindChannel(search), 12);
}

TEST(SoundLibrary, PausedChannelHoldsItsPlace) {
    NullSession n;
    Session& s = *n.session;
    WaveHandle w = ConstantWave(s, 1000, 8000);
    s.PlayEx(3, 0, w, 0, nullptr);
    n.Advance(500);
    s.PauseChannel(3, 0);
    n.backend.ClearCaptured();
    n.Advance(5000);
    EXPECT_EQ(Peak(n.backend.Captured()), 0);
    s.RestartChannel(3, 0);
    n.backend.ClearCaptured();
    n.Advance(600);
    const auto& v = n.backend.Captured();
    EXPECT_NEAR(Peak(v, 0, 2 * 490), 8000, 2);
    EXPECT_EQ(Peak(v, 2 * 510), 0) << "the other 500 frames, then silence";
}

TEST(SoundLibrary, StreamsMixWithChannelsHeldBelowFullScale) {
    NullSession n;
    Session& s = *n.session;
    QueuedStream stream;
    s.GetMixer()->AddStream(stream);
    std::vector<std::int16_t> pcm(200, 30000);  // 100 stereo frames
    stream.Push(pcm.data(), 100);
    WaveHandle w = ConstantWave(s, 22050, 20000);
    s.PlayEx(3, 0, w, 0, nullptr);
    n.Advance(22050 - 100);
    const auto& v = n.backend.Captured();
    EXPECT_NEAR(v[0], 0.891 * 32768, 30) << "the sum is held at the ceiling instead of wrapping";
    EXPECT_NEAR(v[v.size() - 2], 20000, 20) << "after the stream ran dry, the channel alone and whole";
    EXPECT_EQ(stream.PlayedFrames(), 100u);
    EXPECT_EQ(stream.QueuedFrames(), 0u);
    s.GetMixer()->RemoveStream(stream);
}

// The music is held at -1 dBFS by its own limiter and the channels by theirs, but the two
// together (the music under a loud race at volume 100) went past full scale and clipped: the
// whole sum is held at the same ceiling, and a quiet sound alone afterwards is whole again.
TEST(SoundLibrary, MusicAndLoudChannelsTogetherStayBelowFullScale) {
    NullSession n;
    Session& s = *n.session;
    QueuedStream music;
    s.GetMixer()->AddStream(music);
    std::vector<std::int16_t> pcm(2 * 2205, 28000);  // 0.1 s just under the music's ceiling
    music.Push(pcm.data(), 2205);
    WaveHandle loud = ConstantWave(s, 2205, 20000);
    for (int ch : {3, 4}) ASSERT_EQ(s.PlayEx(ch, 0, loud, 0, nullptr), 0);
    n.Advance(2205);
    const double ceiling = 0.891 * 32768;
    EXPECT_LE(Peak(n.backend.Captured()), ceiling + 2) << "no full-scale samples";
    EXPECT_GT(Peak(n.backend.Captured()), ceiling - 30) << "held at the ceiling, not below";
    WaveHandle quiet = ConstantWave(s, 22050, 10000);
    ASSERT_EQ(s.PlayEx(5, 0, quiet, 0, nullptr), 0);
    n.backend.ClearCaptured();
    n.Advance(22050 - 100);
    const auto& v = n.backend.Captured();
    EXPECT_NEAR(v[v.size() - 2], 10000, 20) << "the gain is whole again a second later";
    s.GetMixer()->RemoveStream(music);
}

TEST(SoundLibrary, LoudChannelsTogetherAreLimitedBelowFullScaleAndLetGoAfterwards) {
    NullSession n;
    Session& s = *n.session;
    // Three loud samples at once would sum to 1.8 times full scale: they are held at -1 dBFS
    // instead of clipping. A quiet one alone after them comes back to its own level.
    WaveHandle loud = ConstantWave(s, 2205, 20000);
    WaveHandle quiet = ConstantWave(s, 22050, 10000);
    for (int ch : {3, 4, 5}) ASSERT_EQ(s.PlayEx(ch, 0, loud, 0, nullptr), 0);
    n.Advance(2205);
    const double ceiling = 0.891 * 32768;
    EXPECT_LE(Peak(n.backend.Captured()), ceiling + 2);
    EXPECT_NEAR(n.backend.Captured()[2 * 2000], ceiling, 30) << "held at the ceiling, not below";
    ASSERT_EQ(s.PlayEx(6, 0, quiet, 0, nullptr), 0);
    n.backend.ClearCaptured();
    n.Advance(22050 - 100);
    const auto& v = n.backend.Captured();
    EXPECT_LT(v[0], 10000 - 1000) << "the gain comes back gradually";
    EXPECT_NEAR(v[v.size() - 2], 10000, 20) << "and is whole again a second later";
}

TEST(SoundLibrary, FreedWaveStopsItsChannelsAndStaleHandlesFail) {
    NullSession n;
    Session& s = *n.session;
    WaveHandle w = ConstantWave(s, 1000, 8000);
    s.PlayEx(3, 0, w, -1, nullptr);
    ASSERT_EQ(s.FreeWave(w), 0);
    EXPECT_EQ(s.GetChannelStatus(3), 0u);
    EXPECT_EQ(s.PlayEx(3, 0, w, 0, nullptr), 1);
    // Handles are never reused by a later session.
    n.session.reset();
    InitConfig config;
    n.session = InitEx(config);
    EXPECT_FALSE(n.session->HasWave(w));
    EXPECT_NE(ConstantWave(*n.session, 10, 1), w);
}

TEST(SoundLibrary, GameNeverWaitsForARenderInProgress) {
    NullSession n;
    Session& s = *n.session;
    for (int c = 0; c < 21; ++c) s.ConfigureChannel(c, 0x01FF0000, 0, 0);
    WaveHandle w = ConstantWave(s, 100, 8000);
    int ends = 0;
    PlayParams counted{[&] { ++ends; }};
    ASSERT_EQ(s.PlayEx(4, 0, w, 0, &counted), 0);
    n.Advance(200);  // channel 4 ends; its end waits for the game's side
    {
        // Every call of a frame while the output thread is inside a render: none may wait for it.
        StuckRender render(*s.GetMixer());
        EXPECT_EQ(s.SetVolume(3, 16, 16383), 0);
        EXPECT_EQ(s.SetFrequency(3, 16, 22050), 0);
        EXPECT_EQ(s.SetPan(3, 0), 0);
        EXPECT_EQ(s.PlayEx(3, 0, w, -1, nullptr), 0);
        EXPECT_EQ(s.GetChannelStatus(3), kStatusPlaying);
        EXPECT_EQ(s.FindChannel({0x01000000, 3}), 4);
        EXPECT_EQ(s.PauseChannel(3, 0), 0);
        EXPECT_EQ(s.RestartChannel(3, 0), 0);
        s.Pump();
        EXPECT_EQ(ends, 1);
        EXPECT_EQ(s.FlushChannel(5, 0), 0);
        EXPECT_TRUE(render.Release()) << "a call waited for the render to end";
    }
    // What was asked meanwhile is played from the next block on.
    n.backend.ClearCaptured();
    n.Advance(10);
    EXPECT_NEAR(n.backend.Captured()[0], 4000, 2);
}

TEST(SoundLibrary, SdlDummyDriverPlaysWithoutADevice) {
    const char* old = std::getenv("SDL_AUDIODRIVER");
    std::string saved = old ? old : "";
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    InitConfig config;
    auto s = InitEx(config);
    ASSERT_TRUE(s);
    EXPECT_EQ(GetAudioBackend().Name(), "dummy");
    WaveHandle w = ConstantWave(*s, 100, 1000);
    EXPECT_EQ(s->PlayEx(3, 0, w, 0, nullptr), 0);
    s.reset();
    if (old)
        ::setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        ::unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
