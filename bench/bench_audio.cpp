// The sound library's mixer at full load: all 21 channels busy with looping samples at
// different rates, volumes and pans, plus the music synthesizer playing a dense piece with the
// Debian SoundFont, mixed for one second of audio (22050 stereo frames) on the null backend.
// The counter "real_time_share" is the mixing time over the second of audio it made (0.05: the
// mixer needs 5 % of one core to keep up). Beside it, in the same run: the channels alone, the
// synthesizer alone, and a memcpy of one second of 16-bit stereo audio as the floor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/fs.h"
#include "platform/midi/midi.h"
#include "platform/sndlib/sndlib.h"

namespace {

constexpr int kRate = 22050;
constexpr int kChannels = 21;
constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

std::vector<std::uint8_t> Fmt(std::uint32_t rate) {
    std::vector<std::uint8_t> f(16, 0);
    f[0] = 1;
    f[2] = 1;
    std::memcpy(&f[4], &rate, 4);
    const std::uint32_t bytes = rate * 2;
    std::memcpy(&f[8], &bytes, 4);
    f[12] = 2;
    f[14] = 16;
    return f;
}

// Eight bars of four-voice chords, bass and hi-hats at 140 beats per minute, looping.
std::vector<std::uint8_t> DenseTune() {
    std::vector<std::uint8_t> ev;
    auto put = [&](std::initializer_list<int> bytes) {
        for (int b : bytes) ev.push_back(static_cast<std::uint8_t>(b));
    };
    put({0x00, 0xFF, 0x51, 0x03, 0x06, 0x8A, 0x1B});  // 140 bpm
    put({0x00, 0xC0, 0, 0x00, 0xC1, 48, 0x00, 0xC2, 33});
    for (int beat = 0; beat < 32; ++beat) {
        const int root = 48 + (beat / 4 % 4) * 2;
        put({0x00, 0x90, root + 12, 90, 0x00, 0x90, root + 16, 90,  0x00, 0x90, root + 19, 90,
             0x00, 0x91, root + 24, 70, 0x00, 0x92, root - 12, 100, 0x00, 0x99, 42,        70});
        put({0x60, 0x80, root + 12, 0, 0x00, 0x80, root + 16, 0, 0x00, 0x80, root + 19, 0,
             0x00, 0x81, root + 24, 0, 0x00, 0x82, root - 12, 0, 0x00, 0x89, 42,        0});
    }
    put({0x00, 0xFF, 0x2F, 0x00});
    std::vector<std::uint8_t> f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
    const std::uint32_t n = static_cast<std::uint32_t>(ev.size());
    f.insert(f.end(), {std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n)});
    f.insert(f.end(), ev.begin(), ev.end());
    return f;
}

struct Rig {
    pf::snd::NullAudioBackend backend;
    std::unique_ptr<pf::snd::Session> session;
    std::unique_ptr<pf::midi::Synth> synth;
    std::unique_ptr<pf::midi::Segment> segment;
    std::unique_ptr<pf::midi::Collection> collection;

    Rig(bool channels, bool music) {
        pf::snd::SetAudioBackend(&backend);
        pf::snd::InitConfig config;
        session = pf::snd::InitEx(config);
        if (channels) {
            for (int c = 0; c < kChannels; ++c) {
                // 0.7 s to 1.7 s of a tone at 11025 to 44100 Hz.
                const std::uint32_t rate = 11025u * (1 + c % 4);
                const std::size_t frames = rate * (7 + c % 10) / 10;
                std::vector<std::uint8_t> data(frames * 2);
                for (std::size_t i = 0; i < frames; ++i) {
                    const auto v = static_cast<std::int16_t>(8000 * std::sin(i * 0.05 * (c + 1)));
                    std::memcpy(&data[2 * i], &v, 2);
                }
                const auto fmt = Fmt(rate);
                const auto wave =
                    session->OpenWave({fmt.data(), fmt.size(), data.data(), data.size(), 40000 + c});
                session->SetVolume(c, 16, 4000 + 1000 * c);
                session->SetPan(c, -30000 + 3000 * c);
                session->SetFrequency(c, 16, rate + 100u * c);  // every channel resamples
                session->PlayEx(c, 0, wave, -1, nullptr);
            }
        }
        std::vector<std::uint8_t> sf2;
        if (music && pf::ReadWholeFile(kSoundFont, sf2)) {
            synth = pf::midi::Synth::Create(session->GetMixer());
            collection = pf::midi::Collection::FromMemory(sf2.data(), sf2.size());
            const auto tune = DenseTune();
            segment = pf::midi::Segment::FromMemory(tune.data(), tune.size());
            segment->SetRepeats(-1);
            synth->LoadCollection(*collection);
            synth->Play(*segment);
            synth->SetTempo(170);
        }
    }
    ~Rig() {
        synth.reset();
        session.reset();
        pf::snd::SetAudioBackend(nullptr);
    }
};

void MixOneSecond(benchmark::State& state, bool channels, bool music) {
    Rig rig(channels, music);
    if (music && !rig.synth) {
        state.SkipWithError("no SoundFont installed");
        return;
    }
    std::vector<std::int16_t> out(kRate * 2);
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // In the blocks SDL asks for (512 frames), as the game's output does.
        for (int done = 0; done < kRate; done += 512)
            rig.session->GetMixer()->Render(out.data() + 2 * done, std::min(512, kRate - done));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["real_time_share"] = seconds / static_cast<double>(state.iterations());
}

void BM_Mix21ChannelsAndSynth(benchmark::State& state) { MixOneSecond(state, true, true); }
void BM_Mix21Channels(benchmark::State& state) { MixOneSecond(state, true, false); }
void BM_SynthAlone(benchmark::State& state) { MixOneSecond(state, false, true); }

void BM_MemcpyOneSecond(benchmark::State& state) {
    std::vector<std::int16_t> a(kRate * 2, 1), b(kRate * 2);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * 2);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_MemcpyOneSecond)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Mix21Channels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SynthAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mix21ChannelsAndSynth)->Unit(benchmark::kMillisecond);

}  // namespace
