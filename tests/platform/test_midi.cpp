#include "platform/midi/midi.h"

#include "platform/fs.h"

#include "StuckRender.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void Be32(Bytes& b, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}

// A file of one track from its event bytes.
Bytes Smf(const Bytes& events, std::uint16_t format = 0, std::uint16_t tracks = 1,
          std::uint16_t division = 96) {
    Bytes b = {'M', 'T', 'h', 'd'};
    Be32(b, 6);
    b.push_back(format >> 8);
    b.push_back(format & 0xFF);
    b.push_back(tracks >> 8);
    b.push_back(tracks & 0xFF);
    b.push_back(division >> 8);
    b.push_back(division & 0xFF);
    for (int t = 0; t < tracks; ++t) {
        b.insert(b.end(), {'M', 'T', 'r', 'k'});
        Be32(b, static_cast<std::uint32_t>(events.size()));
        b.insert(b.end(), events.begin(), events.end());
    }
    return b;
}

// Program 0, a middle C held for `ticks` (below 16384) with running status for the release,
// end of track.
Bytes NoteEvents(std::uint16_t ticks = 96) {
    Bytes b = {0x00, 0xC0, 0x00, 0x00, 0x90, 60, 100};
    if (ticks >= 0x80) b.push_back(static_cast<std::uint8_t>(0x80 | (ticks >> 7)));
    b.push_back(ticks & 0x7F);
    b.insert(b.end(), {60, 0, 0x00, 0xFF, 0x2F, 0x00});
    return b;
}

TEST(MidiFile, AcceptsWellFormedFilesAndMeasuresThem) {
    pf::midi::SmfInfo info;
    ASSERT_TRUE(pf::midi::ParseSmf(Smf(NoteEvents()).data(), Smf(NoteEvents()).size(), &info));
    EXPECT_EQ(info.format, 0);
    EXPECT_EQ(info.division, 96);
    EXPECT_EQ(info.lengthTicks, 96u);
    Bytes two = Smf(NoteEvents(200), 1, 2);
    ASSERT_TRUE(pf::midi::ParseSmf(two.data(), two.size(), &info));
    EXPECT_EQ(info.tracks, 2);
    EXPECT_EQ(info.lengthTicks, 200u);
    auto seg = pf::midi::Segment::FromMemory(two.data(), two.size());
    ASSERT_TRUE(seg);
    EXPECT_EQ(seg->LoopEnd(), 200u);
}

TEST(MidiFile, RefusesDamagedFilesWithoutReadingPastThem) {
    struct Case {
        const char* what;
        Bytes bytes;
    };
    Bytes good = Smf(NoteEvents());
    Bytes longTrack = good;
    longTrack[21] = 0x7F;  // track length past the end of the file
    Bytes shortHeader(good.begin(), good.begin() + 10);
    Bytes cut(good.begin(), good.end() - 3);
    Bytes fewerTracks = Smf(NoteEvents(), 1, 1);
    fewerTracks[11] = 2;
    Bytes smpte = Smf(NoteEvents(), 0, 1, 0xE728);
    // Nine of the longest waits a file can write: more ticks than the synthesizer counts.
    Bytes tooLong;
    for (int i = 0; i < 9; ++i) tooLong.insert(tooLong.end(), {0xFF, 0xFF, 0xFF, 0x7F, 0xB0, 7, 100});
    tooLong.insert(tooLong.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<Case> cases = {
        {"empty", {}},
        {"not a MIDI file", Bytes(20, 'x')},
        {"header cut", shortHeader},
        {"track past the end", longTrack},
        {"file cut inside a track", cut},
        {"more tracks announced", fewerTracks},
        {"SMPTE time", smpte},
        {"format 3", Smf(NoteEvents(), 3)},
        {"data without status", Smf({0x00, 0x40, 0x40})},
        {"note cut", Smf({0x00, 0x90, 60})},
        {"data byte 0x80", Smf({0x00, 0x90, 0x80, 0x10})},
        {"meta length past track", Smf({0x00, 0xFF, 0x01, 0x20, 'a'})},
        {"tempo of 2 bytes", Smf({0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1})},
        {"endless time", Smf({0x80, 0x80, 0x80, 0x80, 0x01})},
        {"sysex past track", Smf({0x00, 0xF0, 0x05, 0x01})},
        {"realtime status", Smf({0x00, 0xF8})},
        {"song too long", Smf(tooLong)},
    };
    for (const Case& c : cases) {
        // An exact-size copy, so that ASan sees any read past the end.
        std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[c.bytes.size() + 1]);
        std::copy(c.bytes.begin(), c.bytes.end(), copy.get());
        std::string error;
        EXPECT_FALSE(pf::midi::ParseSmf(copy.get(), c.bytes.size(), nullptr, &error)) << c.what;
        EXPECT_FALSE(pf::midi::Segment::FromMemory(copy.get(), c.bytes.size())) << c.what;
    }
}

TEST(MidiFile, CollectionMustBeASoundFont) {
    Bytes sf = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 's', 'f', 'b', 'k'};
    EXPECT_TRUE(pf::midi::Collection::FromMemory(sf.data(), sf.size()));
    Bytes dls = sf;
    std::copy_n("DLS ", 4, dls.begin() + 8);
    EXPECT_FALSE(pf::midi::Collection::FromMemory(dls.data(), dls.size()));
    Bytes tooLong = sf;
    tooLong[4] = 40;
    EXPECT_FALSE(pf::midi::Collection::FromMemory(tooLong.data(), tooLong.size()));
}

struct SynthOnNull {
    pf::snd::NullAudioBackend backend;
    std::unique_ptr<pf::snd::Session> session;
    std::unique_ptr<pf::midi::Synth> synth;
    SynthOnNull() {
        pf::snd::SetAudioBackend(&backend);
        backend.SetCapture(true);
        pf::snd::InitConfig config;
        session = pf::snd::InitEx(config);
        synth = pf::midi::Synth::Create(session->GetMixer());
    }
    ~SynthOnNull() {
        synth.reset();
        session.reset();
        pf::snd::SetAudioBackend(nullptr);
    }
    double Rms() {
        const auto& v = backend.Captured();
        double sum = 0;
        for (auto s : v) sum += double(s) * s;
        return v.empty() ? 0 : std::sqrt(sum / v.size());
    }
};

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

TEST(MidiSynth, PlaysThroughTheMixerAtTheForcedTempoAndVolume) {
    Bytes sf2;
    if (!pf::ReadWholeFile(kSoundFont, sf2)) GTEST_SKIP() << "no SoundFont installed";
    SynthOnNull s;
    ASSERT_TRUE(s.synth);
    Bytes music = Smf(NoteEvents(250));  // almost two and a half beats of one note
    auto segment = pf::midi::Segment::FromMemory(music.data(), music.size());
    ASSERT_TRUE(segment);
    segment->SetRepeats(-1);
    EXPECT_FALSE(s.synth->Play(*segment)) << "no instruments yet";

    auto collection = pf::midi::Collection::FromMemory(sf2.data(), sf2.size());
    ASSERT_TRUE(collection);
    ASSERT_TRUE(s.synth->LoadCollection(*collection));
    ASSERT_TRUE(s.synth->Play(*segment));
    EXPECT_TRUE(s.synth->IsPlaying());
    s.synth->SetTempo(140);
    EXPECT_EQ(s.synth->GetTempo(), 140);
    s.backend.ClearCaptured();
    s.backend.AdvanceMs(500);
    const double full = s.Rms();
    EXPECT_GT(full, 100) << "the note sounds";

    // 20 dB down is a tenth of the level: the same stretch played again at -20 dB.
    s.synth->SetMasterVolume(-2000);
    ASSERT_TRUE(s.synth->Play(*segment));
    s.synth->SetTempo(140);
    s.backend.ClearCaptured();
    s.backend.AdvanceMs(500);
    EXPECT_NEAR(s.Rms() / full, 0.1, 0.01);
    s.synth->SetMasterVolume(0);

    // Stopped, it falls silent within the voices' release and stays so.
    ASSERT_TRUE(s.synth->Stop());
    s.backend.AdvanceMs(300);  // the voices' release
    s.backend.ClearCaptured();
    s.backend.AdvanceMs(300);
    EXPECT_LT(s.Rms(), 1);
    EXPECT_FALSE(s.synth->IsPlaying());
}

// The game's first music: the synthesizer is made with its instruments on the loader thread. What
// the game asks meanwhile (a song, its tempo, the volume) is heard once they are in; instruments
// FluidSynth refuses leave it silent, without instruments, and set up.
TEST(MidiSynth, MadeInTheBackgroundPlaysWhatWasAskedMeanwhile) {
    Bytes sf2;
    if (!pf::ReadWholeFile(kSoundFont, sf2)) GTEST_SKIP() << "no SoundFont installed";
    // A RIFF "sfbk" header that passes our check and holds no SoundFont chunks.
    const Bytes empty = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 's', 'f', 'b', 'k'};
    struct Case {
        const char* what;
        const Bytes& font;
        bool sounds;
    } cases[] = {{"a SoundFont", sf2, true}, {"no SoundFont chunks", empty, false}};
    for (const Case& c : cases) {
        pf::snd::NullAudioBackend backend;
        pf::snd::SetAudioBackend(&backend);
        backend.SetCapture(true);
        pf::snd::InitConfig config;
        auto session = pf::snd::InitEx(config);
        auto synth = pf::midi::Synth::CreateInBackground(
            session->GetMixer(), pf::midi::Collection::FromMemory(c.font.data(), c.font.size()));
        ASSERT_TRUE(synth) << c.what;
        Bytes music = Smf(NoteEvents(250));
        auto segment = pf::midi::Segment::FromMemory(music.data(), music.size());
        segment->SetRepeats(-1);
        // Refused instruments may already be out by now; loading or loaded ones count as in.
        const bool played = synth->Play(*segment);
        if (c.sounds) {
            EXPECT_TRUE(played && synth->HasCollection()) << c.what;
        }
        synth->SetTempo(140);
        synth->SetMasterVolume(-2000);
        backend.AdvanceMs(100);  // renders while loading, or after: never into a half-made synth
        synth->WaitForCollection();
        EXPECT_FALSE(synth->SetUpFailed()) << c.what;
        EXPECT_EQ(synth->HasCollection(), c.sounds) << c.what;
        backend.ClearCaptured();
        backend.AdvanceMs(500);
        double sum = 0;
        for (auto v : backend.Captured()) sum += double(v) * v;
        const double rms = backend.Captured().empty() ? 0 : std::sqrt(sum / backend.Captured().size());
        if (c.sounds) {
            EXPECT_GT(rms, 10) << c.what << ": the song asked for while loading";
            EXPECT_EQ(synth->GetTempo(), 140);
            EXPECT_EQ(synth->GetMasterVolume(), -2000);
        } else {
            EXPECT_LT(rms, 1) << c.what;
        }
        synth.reset();
        session.reset();
        pf::snd::SetAudioBackend(nullptr);
    }
}

// FluidSynth's settings list SDL's audio devices, by names SDL frees when its audio starts again.
// A synthesizer made in the background while the game's thread starts SDL's audio over and over
// (as a game restarting itself does) is set up every time. Its settings were once made on the
// loader thread, and a restarting game read freed names there under the sanitizers; that window
// is a few instructions wide, so this runs the path rather than catching it each time.
TEST(MidiSynth, MadeInTheBackgroundWhileSDLsAudioStartsAgain) {
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    const std::string kept = driver ? driver : "";
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    pf::snd::NullAudioBackend backend;
    pf::snd::SetAudioBackend(&backend);
    pf::snd::InitConfig config;
    auto session = pf::snd::InitEx(config);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    bool setUp = true;
    for (int round = 0; round < 50 && setUp; ++round) {
        auto synth = pf::midi::Synth::CreateInBackground(session->GetMixer(), nullptr);
        ASSERT_TRUE(synth);
        // No instruments asked for: it has a collection only while its loader runs.
        while (synth->HasCollection()) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            SDL_InitSubSystem(SDL_INIT_AUDIO);
        }
        synth->WaitForCollection();
        setUp = !synth->SetUpFailed();
    }
    EXPECT_TRUE(setUp);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    session.reset();
    pf::snd::SetAudioBackend(nullptr);
    if (driver)
        setenv("SDL_AUDIODRIVER", kept.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
}

TEST(MidiSynth, ForcedTempoOverridesTheFilesOwn) {
    Bytes sf2;
    if (!pf::ReadWholeFile(kSoundFont, sf2)) GTEST_SKIP() << "no SoundFont installed";
    // The file says 60 beats per minute; its note starts on the third beat (2 s in).
    Bytes events = {0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x00, 0xC0, 0x00, 0x81,
                    0x40, 0x90, 60,   100,  0x60, 60,   0,    0x00, 0xFF, 0x2F, 0x00};
    Bytes music = Smf(events);
    auto segment = pf::midi::Segment::FromMemory(music.data(), music.size());
    ASSERT_TRUE(segment);
    auto collection = pf::midi::Collection::FromMemory(sf2.data(), sf2.size());
    struct Case {
        double bpm;
        bool soundsWithinASecond;
    } cases[] = {{-1, false}, {240, true}, {150, true}, {100, false}};
    for (const Case& c : cases) {
        SynthOnNull s;
        ASSERT_TRUE(s.synth->LoadCollection(*collection));
        ASSERT_TRUE(s.synth->Play(*segment));
        s.synth->SetTempo(c.bpm);
        s.backend.AdvanceMs(1000);
        EXPECT_EQ(s.Rms() > 10, c.soundsWithinASecond) << c.bpm;
    }
}

// The file with a chunk of another kind between its header and its tracks.
Bytes WithChunkAfterHeader(Bytes file) {
    const Bytes chunk = {'X', 'T', 'R', 'A', 0, 0, 0, 2, 'z', 'z'};
    file.insert(file.begin() + 14, chunk.begin(), chunk.end());
    return file;
}

struct Rendered {
    double rms = 0;
    bool playingAtEnd = false;
};

// Plays a song as the music does (repeating without end, at a forced tempo or its own) and pulls
// `seconds` of sound from the mixer in blocks of an output's size; returns the level of the last
// second.
Rendered RenderSong(const Bytes& sf2, const Bytes& song, double bpm, int seconds) {
    SynthOnNull s;
    auto collection = pf::midi::Collection::FromMemory(sf2.data(), sf2.size());
    auto segment = pf::midi::Segment::FromMemory(song.data(), song.size());
    if (!s.synth || !collection || !segment || !s.synth->LoadCollection(*collection)) return {};
    segment->SetRepeats(-1);
    s.synth->Play(*segment);
    s.synth->SetTempo(bpm);
    for (int block = 0; block < seconds * 22050 / 512; ++block) {
        if (block == (seconds - 1) * 22050 / 512) s.backend.ClearCaptured();
        s.backend.Advance(512);
    }
    return {s.Rms(), s.synth->IsPlaying()};
}

TEST(MidiSynth, SongsThatPlayToNothingLeaveTheMixerRunning) {
    Bytes sf2;
    if (!pf::ReadWholeFile(kSoundFont, sf2)) GTEST_SKIP() << "no SoundFont installed";
    Bytes tick0 = {0x00, 0xC0, 0x00, 0x00, 0x90, 60, 100, 0x00, 60, 0, 0x00, 0xFF, 0x2F, 0x00};
    // Sysex, tempo, volume, notes with running status, pitch bend and pressure; two tracks with
    // a chunk of another kind before them.
    Bytes seedTrack = {0x00, 0xF0, 0x03, 0x7E, 0x7F, 0xF7, 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00,
                       0xB0, 0x07, 0x64, 0x00, 0x90, 0x3C, 0x64, 0x40, 0x3E, 0x5A, 0x40, 0x3C, 0x00, 0x00,
                       0x3E, 0x00, 0x00, 0xE0, 0x00, 0x40, 0x00, 0xD0, 0x32, 0x81, 0x00, 0xFF, 0x2F, 0x00};
    Bytes tempo1us = {0x00, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x01};
    const Bytes note = NoteEvents();
    tempo1us.insert(tempo1us.end(), note.begin(), note.end());
    struct Case {
        const char* what;
        Bytes song;
        bool sounds;   // in its last second
        bool repeats;  // still playing after five seconds
    } cases[] = {
        {"only its end of track", Smf({0x00, 0xFF, 0x2F, 0x00}), false, false},
        {"every event on tick 0", Smf(tick0), false, false},
        {"a chunk between header and tracks", WithChunkAfterHeader(Smf(NoteEvents(), 1, 2)), true, true},
        {"the kept fuzz seed", WithChunkAfterHeader(Smf(seedTrack, 1, 2)), true, true},
        {"400 tracks", Smf(NoteEvents(), 1, 400), true, true},
        {"a tempo of 1 us a beat", Smf(tempo1us), true, true},
    };
    ASSERT_EQ(cases[0].song.size(), 26u);
    // The child starts afresh: a fork could inherit a lock another thread holds.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_EQ(cases[3].song.size(), 124u);
    for (const Case& c : cases) {
        for (double bpm : {-1.0, 140.0}) {
            // In a child: before the mend the synthesizer never came back from the render, and the
            // watchdog ends it. The child says what it heard through its exit status.
            EXPECT_EXIT(
                {
                    alarm(60);
                    const Rendered r = RenderSong(sf2, c.song, bpm, 5);
                    if (bpm > 0 && (r.rms > 10) != c.sounds) {
                        std::fprintf(stderr, "level %.1f", r.rms);
                        std::_Exit(1);
                    }
                    if (r.playingAtEnd != c.repeats) {
                        std::fprintf(stderr, "playing %d", r.playingAtEnd);
                        std::_Exit(1);
                    }
                    std::_Exit(0);
                },
                ::testing::ExitedWithCode(0), "")
                << c.what << " at " << bpm;
        }
    }
}

TEST(MidiSynth, RepeatsASongFromItsLoopStart) {
    Bytes sf2;
    if (!pf::ReadWholeFile(kSoundFont, sf2)) GTEST_SKIP() << "no SoundFont installed";
    // One beat (about 0.43 s at 140) whose note sounds for its first half only; the last of three
    // seconds still holds notes only when the song starts again at its end.
    Bytes events = {0x00, 0xC0, 0x00, 0x00, 0x90, 60, 100, 0x30, 60, 0, 0x30, 0xFF, 0x2F, 0x00};
    const Rendered r = RenderSong(sf2, Smf(events), 140, 3);
    EXPECT_GT(r.rms, 100);
    EXPECT_TRUE(r.playingAtEnd);
}

// Marks the start of a render: the mixer plays it before the synthesizer.
struct RenderStarted : pf::snd::Stream {
    std::atomic<bool> started{false};
    void MixInto(float*, int, int) override { started = true; }
};

TEST(MidiSynth, GameNeverWaitsForARenderInProgress) {
    Bytes sf2;
    if (!pf::ReadWholeFile(kSoundFont, sf2)) GTEST_SKIP() << "no SoundFont installed";
    pf::snd::NullAudioBackend backend;
    pf::snd::SetAudioBackend(&backend);
    pf::snd::InitConfig config;
    auto session = pf::snd::InitEx(config);
    auto mixer = session->GetMixer();
    RenderStarted mark;
    mixer->AddStream(mark);
    auto synth = pf::midi::Synth::Create(mixer);
    auto collection = pf::midi::Collection::FromMemory(sf2.data(), sf2.size());
    ASSERT_TRUE(synth->LoadCollection(*collection));
    Bytes music = Smf(NoteEvents(250));
    auto segment = pf::midi::Segment::FromMemory(music.data(), music.size());
    segment->SetRepeats(-1);
    ASSERT_TRUE(synth->Play(*segment));

    // An output thread asks for two minutes of sound at once; the game's calls made meanwhile
    // must all come back before that render does.
    std::atomic<bool> rendered{false};
    std::thread output([&] {
        std::vector<float> out(2 * 22050 * 120);
        mixer->RenderFloat(out.data(), 22050 * 120);
        rendered = true;
    });
    while (!mark.started) std::this_thread::yield();
    for (int i = 0; i < 20; ++i) std::this_thread::yield();  // on into the synthesizer's part
    synth->SetTempo(140);
    synth->SetMasterVolume(-2125);
    const bool playing = synth->IsPlaying();
    synth->Stop();
    synth->Play(*segment);
    const bool waited = rendered;
    output.join();
    EXPECT_TRUE(playing);
    EXPECT_FALSE(waited) << "a call waited for the render to end";

    // What was asked meanwhile is heard from the next render on.
    std::vector<float> out(2 * 22050 / 4);
    mixer->RenderFloat(out.data(), 22050 / 4);
    double sum = 0;
    for (float v : out) sum += double(v) * v;
    EXPECT_GT(std::sqrt(sum / out.size()), 1e-4) << "the last play sounds";
    EXPECT_EQ(synth->GetTempo(), -1) << "a new play goes back to the file's tempo";
    synth.reset();
    mixer->RemoveStream(mark);
    session.reset();
    pf::snd::SetAudioBackend(nullptr);
}

TEST(MidiSynth, DamagedSoundFontLeavesNoInstruments) {
    SynthOnNull s;
    ASSERT_TRUE(s.synth);
    Bytes junk = {'R', 'I', 'F', 'F', 8, 0, 0, 0, 's', 'f', 'b', 'k', 'L', 'I', 'S', 'T'};
    auto c = pf::midi::Collection::FromMemory(junk.data(), junk.size());
    ASSERT_TRUE(c);
    EXPECT_FALSE(s.synth->LoadCollection(*c));
    EXPECT_FALSE(s.synth->HasCollection());
}

}  // namespace
