/*
 * Tests wave parsing, the sound manager's channels, the game sound controller and the sound script
 * player against a SoundWorld, which bundles a host that supplies sound bytes by id, a mixing
 * backend and a clock. Most tests put bytes in the host, call the controller, move time on with
 * Advance, Frame or the clock, and then read the result back from channel volumes, slots and
 * manager state. Channel numbers carry meaning throughout: 0 is the interface, 1 speech, 2
 * ambience, and 3 to 20 the effects. Sound ids must be in the host's map before they are played,
 * since an unknown id starts nothing.
 */
#include "MediaFixture.h"

#include "media/SoundScriptPlayer.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace media_test;

// Each case pairs an image with the expected verdict and, where it parses, the length of its data
// chunk in bytes. Samples are 16-bit mono here, so Wave(100) gives 200 bytes and Samples(5) gives
// 10.
TEST(Wave, ParsesOnlyWellFormedImagesAndNeverReadsPastThem) {
    struct Case {
        const char* what;
        Bytes bytes;
        bool parses;
        std::size_t dataLength;
    };
    // Wraps a list of chunks in a RIFF header, so that a case can choose which chunks exist and in
    // what order.
    auto with = [](std::initializer_list<std::pair<const char*, Bytes>> chunks) {
        Bytes c;
        for (auto& [id, body] : chunks) Chunk(c, id, body);
        return Riff(c);
    };
    Bytes good = Wave(100);
    // The RIFF header takes 12 bytes and the fmt chunk 8 + 16, so the data header covers bytes 36
    // to 43. Cutting at 40 leaves its id but not its size.
    Bytes cutHeader(good.begin(), good.begin() + 40);  // inside the "data" header
    Bytes dataPastEnd = good;
    // Byte 40 is the low byte of the little-endian data size. It turns 200 (0xC8) into 255, which
    // is 55 bytes more than the image holds.
    dataPastEnd[40] = 0xFF;  // data size 0x...FF: beyond the image
    // A RIFF writer pads an odd chunk to even length; chunk sizes are taken as stored, so the
    // pad byte puts the next header one byte off.
    Bytes padded;
    Chunk(padded, "fmt ", FmtBody());
    Chunk(padded, "LIST", Bytes(3, 'x'));
    padded.push_back(0);
    // The LIST body ends at byte 47 and the pad fills it, so this header starts at 48. A parser
    // that steps by the stored size looks at 47 and finds no data chunk.
    Chunk(padded, "data", Samples(5));
    Bytes notWave = good;
    std::memcpy(notWave.data() + 8, "AVI ", 4);
    // The fmt body may have 16 or 18 bytes but not 20, and unknown chunks between fmt and data are
    // skipped. The 11-byte case is one byte short of the 12 that hold the RIFF and WAVE tags.
    std::vector<Case> cases = {
        {"plain", good, true, 200},
        {"LIST between fmt and data",
         with({{"fmt ", FmtBody()}, {"LIST", Bytes(10, 'x')}, {"data", Samples(5)}}), true, 10},
        {"fmt of 18 bytes", with({{"fmt ", FmtBody(1, 1, 22050, 16, 18)}, {"data", Samples(5)}}), true, 10},
        {"fmt of 20 bytes", with({{"fmt ", FmtBody(1, 1, 22050, 16, 20)}, {"data", Samples(5)}}), false, 0},
        {"no data chunk", with({{"fmt ", FmtBody()}, {"LIST", Bytes(4, 'x')}}), false, 0},
        {"no fmt chunk", with({{"data", Samples(5)}}), false, 0},
        {"odd chunk before data, padded", Riff(padded), false, 0},
        {"ends inside a chunk header", cutHeader, false, 0},
        {"data past the end", dataPastEnd, false, 0},
        {"not WAVE", notWave, false, 0},
        {"too short", Bytes(good.begin(), good.begin() + 11), false, 0},
        {"empty", {}, false, 0},
    };
    for (const Case& c : cases) {
        // An exact-size heap copy, so that AddressSanitizer sees any read past the end.
        std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[c.bytes.size()]);
        // For the empty case this copies nothing into a zero-length array. The pointer is not
        // null, yet no byte behind it may be read.
        std::copy(c.bytes.begin(), c.bytes.end(), copy.get());
        SWaveChunks chunks;
        EXPECT_EQ(CSound::ParseWave(copy.get(), c.bytes.size(), chunks), c.parses) << c.what;
        if (c.parses) {
            EXPECT_EQ(chunks.dataLength, c.dataLength) << c.what;
            // Offset plus length must stay inside the image, or a caller that trusts the two
            // numbers would read past its end.
            EXPECT_LE(chunks.dataOffset + chunks.dataLength, c.bytes.size()) << c.what;
        }
    }
}

// A sound belongs to the session it was opened in: with no session opening fails, and a later
// session does not take it over.
TEST(Wave, OpensIntoTheRunningSessionOnly) {
    Bytes good = Wave(100, 11025);
    Bytes c;
    Chunk(c, "fmt ", FmtBody(3, 1, 22050, 32));  // floating point: parses, but does not play
    Chunk(c, "data", Bytes(16, 0));
    Bytes floats = Riff(c);
    {
        // This world lives in its own block, so that it is gone before the next one is built.
        SoundWorld w;
        w.controller->StopSoundManager();  // no session
        EXPECT_EQ(OpenSoundAsset(40001, good.data(), good.size()), nullptr);
    }
    SoundWorld w;
    // OpenSoundAsset hands over ownership. The pointer is declared after the world, so the sound
    // is destroyed first.
    std::unique_ptr<CSound> sound(OpenSoundAsset(40001, good.data(), good.size()));
    ASSERT_TRUE(sound);
    EXPECT_TRUE(sound->IsValid());
    EXPECT_EQ(sound->GetSampleRate(), 11025u);
    EXPECT_EQ(OpenSoundAsset(40002, floats.data(), floats.size()), nullptr);
    // A sound manager started again closes the old session: its sounds are no longer valid.
    w.controller->StartSoundManager();
    EXPECT_FALSE(sound->IsValid());
}

struct Sounds : ::testing::Test {
    SoundWorld w;
    void SetUp() override {
        // 2205 samples at 22050 Hz last 100 ms. The tests below rely on that length when they
        // choose how far to advance.
        for (int id : {40001, 40002, 40003, 40004, 40005, 40006, 40007, 40008})
            w.host.soundBytes[id] = Wave(2205);       // 100 ms
        // Ten seconds is longer than the time any test advances in one go, so this sound keeps its
        // channel busy until it is stopped or replaced.
        w.host.soundBytes[40100] = Wave(22050 * 10);  // 10 s
    }
};

TEST_F(Sounds, MasterPercentScalesEveryStart) {
    // Half of 32767 is 16383.5, which is cut to 16383.
    w.controller->SetVolume(50);
    EXPECT_EQ(w.Manager().GetFullScaleVolume(), 16383);
    w.controller->PlayUISound(40001);
    EXPECT_EQ(w.controller->GetUIChannel(), 0);
    EXPECT_EQ(w.Volume(0), 16383);
    // The master percent enters twice on this path: full scale is already 16383, and the start
    // takes 50 percent of it again, 8191.5, cut to 8191. The interface sound above gets full scale
    // alone.
    const int channel = w.controller->PlaySound(40002, 1.0f, false);
    EXPECT_EQ(channel, 3);
    EXPECT_EQ(w.Volume(3), 8191) << "factor, full scale and master percent";
    // A later gain applies full scale times the factor.
    EXPECT_EQ(w.Manager().SetChannelGain(3, 1.0f), 0);
    EXPECT_EQ(w.Volume(3), 16383);
    // The same volume again is not sent, even after a stop.
    w.Session().SetVolume(3, 48, 100);
    w.Manager().StopChannel(3, 0);
    w.Manager().SetChannelVolume(16383, 3);
    EXPECT_EQ(w.Volume(3), 100);
    w.controller->SetVolume(100);
    EXPECT_EQ(w.Manager().GetFullScaleVolume(), 32767);
}

TEST_F(Sounds, FrequencyScaleFollowsTheBaseFrequency) {
    const int channel = w.controller->PlaySound(40001, 1.0f, false);
    ASSERT_GE(channel, 3);
    EXPECT_EQ(w.Manager().GetBaseFrequency(channel), 22050u);
    // At a scale of 2 the 100 ms sound lasts 50 ms. The checks stand on both sides of that: at 45
    // ms it still plays, at 55 ms it has ended.
    ASSERT_EQ(w.Manager().SetChannelFrequencyScale(channel, 2.0f), 0);
    w.Advance(45);
    EXPECT_TRUE(w.Playing(channel));
    w.Advance(10);
    EXPECT_FALSE(w.Playing(channel)) << "twice as fast: 50 ms instead of 100";
}

TEST_F(Sounds, PauseHoldsEffectsButNotTheInterfaceChannels) {
    const int effect = w.controller->PlaySound(40100, 1.0f, false);
    w.controller->PlayUISound(40100);
    ASSERT_EQ(effect, 3);
    w.controller->SetPaused(true);
    EXPECT_TRUE(w.Manager().IsPaused());
    // While paused, a new effect is refused with -1 rather than queued for later.
    EXPECT_EQ(w.controller->PlaySound(40002, 1.0f, false), -1);
    // This takes over channel 0 from the ten-second sound started before the pause. That is why
    // the channel is expected to be silent after 200 ms.
    w.controller->PlayUISound(40001);
    EXPECT_EQ(w.controller->GetUIChannel(), 0) << "the interface still plays";
    w.backend.ClearCaptured();
    w.backend.SetCapture(true);
    w.Advance(200);
    EXPECT_TRUE(w.Playing(effect)) << "held, not ended";
    EXPECT_FALSE(w.Playing(0)) << "the 100 ms interface sound played on";
    w.controller->SetPaused(false);
    // Channel 3 still belongs to the long effect, so only the range is checked, not an exact
    // number.
    EXPECT_GE(w.controller->PlaySound(40002, 1.0f, false), 3);
}

TEST_F(Sounds, EffectsTakeFreeChannelsInOrderAndNeverABusyOne) {
    std::vector<int> channels;
    // One call more than there are effect channels. The sounds loop and no time passes, so none of
    // the channels can become free in between.
    for (int i = 0; i < 19; ++i) channels.push_back(w.controller->PlaySound(40100, 0.5f, true));
    for (int i = 0; i < 18; ++i) EXPECT_EQ(channels[i], 3 + i);
    EXPECT_EQ(channels[18], -1) << "all 18 effect channels busy";
    EXPECT_TRUE(w.Manager().GetChannelInfo(7).looping);
    w.Manager().StopChannel(7, 0);
    // Channel 7 is the only free one at this point, so the search must come back to the gap
    // instead of going on from the last channel it gave out.
    EXPECT_EQ(w.controller->PlaySound(40001, 0.5f, false), 7);
    EXPECT_EQ(w.controller->PlaySound(99999, 0.5f, false), -1) << "a missing sound";
}

// With every effect channel busy, the search picks a channel that could be given up. It looks only
// for 2D sounds and passes over looping ones.
TEST_F(Sounds, LowestPriorityChannelSearch) {
    for (int i = 0; i < 18; ++i) ASSERT_EQ(w.controller->PlaySound(40100, 1.0f, false), 3 + i);
    // GetChannelInfo returns a reference into the manager's own state, so the test sets priorities
    // directly. Channels 5 and 9 tie for the lowest, which shows that the lower number wins.
    for (int c = 3; c <= 20; ++c) w.Manager().GetChannelInfo(c).priority = 50;
    w.Manager().GetChannelInfo(5).priority = 0;
    w.Manager().GetChannelInfo(9).priority = 0;
    struct Case {
        int kind;
        bool looping5;
        bool found;
        int channel;
    } cases[] = {
        {CSoundManager::KIND_2D, false, true, 5},
        {CSoundManager::KIND_2D, true, true, 9},
        {CSoundManager::KIND_MUSIC, false, false, -1},
        {CSoundManager::KIND_3D, false, false, -1},
        {7, false, false, -1},
    };
    for (const Case& c : cases) {
        // The sounds were started without looping; only the flag on channel 5 changes. When it is
        // set, the search skips 5 and returns the other channel of priority 0, which is 9.
        w.Manager().GetChannelInfo(5).looping = c.looping5;
        // Starting from -1 shows that a failed search leaves the caller's variable alone.
        int channel = -1;
        pf::snd::ChannelSearch search{CSoundManager::k2DSearchWord, 3};
        EXPECT_EQ(w.Manager().GetLowestPriorityChannel(&channel, &search, c.kind), c.found) << c.kind;
        EXPECT_EQ(channel, c.channel) << c.kind << " " << c.looping5;
    }
    // With a channel free: without play parameters the search fails; with them it is found.
    w.Manager().StopChannel(12, 0);
    int channel = -1;
    EXPECT_FALSE(w.Manager().GetLowestPriorityChannel(&channel, nullptr, CSoundManager::KIND_2D));
    pf::snd::ChannelSearch search{CSoundManager::k2DSearchWord, 3};
    // Channel 5 still qualifies with priority 0, as in the first case, yet 12 is returned: a free
    // channel comes before any busy one.
    EXPECT_TRUE(w.Manager().GetLowestPriorityChannel(&channel, &search, CSoundManager::KIND_2D));
    EXPECT_EQ(channel, 12);
}

// Gain falls in a straight line from 1 at the first car to 0 at 90 units: 1 - 45/90 = 0.5, and
// half of 32767 is cut to 16383. The point (0, 27, 36) is also 45 away, so it gives the same
// volume.
TEST_F(Sounds, DistanceToTheFirstCarSetsTheGain) {
    w.controller->StartRace(2, false);
    w.controller->SetCarPosition(0, {0, 0, 0}, 1.0f);
    struct Case {
        QUVector at;
        int volume;  // -1: not started at all
    } cases[] = {
        {{45, 0, 0}, 16383}, {{0, 0, 0}, 32767}, {{0, 27, 36}, 16383}, {{90, 0, 0}, -1}, {{200, 0, 0}, -1},
    };
    // Every case uses a new id. Slots of earlier cases stay in use because no time passes, and the
    // id is what tells them apart.
    int id = 40001;
    for (const Case& c : cases) {
        w.controller->SetCarPosition(1, c.at, 1.0f);
        w.controller->PlayCarEventSound(id, 1);
        bool started = false;
        for (int e = 0; e < CGameSoundController::kEventSlots; ++e) {
            const auto& slot = w.controller->GetEventSlot(e);
            if (slot.inUse && slot.soundId == id) {
                started = true;
                EXPECT_EQ(w.Volume(slot.channel), c.volume);
            }
        }
        // At 90 units or more the gain is zero and the event sound is not started, so no slot may
        // carry its id.
        EXPECT_EQ(started, c.volume != -1) << c.at.x;
        ++id;
    }
    // An engine sound follows its car as it moves away.
    w.controller->SetCarPosition(2, {0, 0, 0}, 1.0f);
    w.controller->ReplaceCarSound(2, 40100);
    const int engine = w.controller->GetCarSlot(2).engineChannel;
    ASSERT_GE(engine, 3);
    // 1 - 67.5/90 = 0.25, and a quarter of 32767 is cut to 8191. The new volume is read after a
    // frame has run.
    w.controller->SetCarPosition(2, {0, 0, 67.5f}, 1.5f);
    w.Frame(10);
    EXPECT_EQ(w.Volume(engine), 8191);
    // Out of range, an engine drops to volume 0, whereas an event sound would not have been
    // started at all.
    w.controller->SetCarPosition(2, {0, 0, 100}, 1.5f);
    w.Frame(10);
    EXPECT_EQ(w.Volume(engine), 0);
    w.controller->StopRace();
    EXPECT_FALSE(w.Playing(engine));
    EXPECT_EQ(w.controller->GetCarSlot(2).engineChannel, -1);
}

// At most ten sounds run at once here, fewer than the 18 effect channels, so it is the slots that
// run out: six for events and four for world objects.
TEST_F(Sounds, EventAndWorldSlotsDropWhatTheyCannotHold) {
    w.controller->StartRace(1, false);
    // The same event sound twice in a frame starts once.
    w.controller->PlayCarEventSound(40001, 0);
    w.controller->PlayCarEventSound(40001, 0);
    int inUse = 0;
    for (int e = 0; e < 6; ++e) inUse += w.controller->GetEventSlot(e).inUse;
    EXPECT_EQ(inUse, 1);
    EXPECT_TRUE(w.controller->GetEventSlot(5).inUse) << "the highest free slot first";
    // Seven more ids for the five slots left: 40002 to 40006 fit, while 40007 and 40008 are
    // dropped without displacing an earlier sound.
    for (int id = 40002; id <= 40008; ++id) w.controller->PlayCarEventSound(id, 0);
    std::set<int> ids;
    for (int e = 0; e < 6; ++e) ids.insert(w.controller->GetEventSlot(e).soundId);
    EXPECT_EQ(ids, (std::set<int>{40001, 40002, 40003, 40004, 40005, 40006})) << "the seventh is dropped";

    // Four world sounds; a fifth is dropped; a car other than the first causes none.
    for (int id = 40001; id <= 40005; ++id) w.controller->PlayWorldObjectSound(id, {10, 0, 0}, false, 0);
    w.controller->PlayWorldObjectSound(40007, {10, 0, 0}, false, 2);
    ids.clear();
    for (int s = 0; s < 4; ++s) ids.insert(w.controller->GetWorldSlot(s).soundId);
    EXPECT_EQ(ids, (std::set<int>{40001, 40002, 40003, 40004}));

    // Slots free themselves when their sounds end.
    w.Frame(150);
    w.Frame(10);
    for (int s = 0; s < 4; ++s) EXPECT_FALSE(w.controller->GetWorldSlot(s).inUse);
    for (int e = 0; e < 6; ++e) EXPECT_FALSE(w.controller->GetEventSlot(e).inUse);
}

// On a shared screen distance does not count. Car 3 is 500 units from the first car, far beyond
// the 90 at which a sound would otherwise be silent, and both its engine and its event play at
// 32767.
TEST_F(Sounds, SharedScreenRace) {
    w.controller->StartRace(4, true);
    w.controller->SetCarPosition(0, {0, 0, 0}, 1.0f);
    w.controller->SetCarPosition(3, {500, 0, 0}, 1.0f);
    w.controller->ReplaceCarSound(3, 40100);
    EXPECT_EQ(w.Volume(w.controller->GetCarSlot(3).engineChannel), 32767) << "engines at full volume";
    w.controller->PlayCarEventSound(40001, 3);
    EXPECT_EQ(w.Volume(w.controller->GetEventSlot(5).channel), 32767);
    // The position equals the first car's, so distance cannot be the reason that nothing starts.
    w.controller->PlayWorldObjectSound(40002, {0, 0, 0}, false, 0);
    for (int s = 0; s < 4; ++s)
        EXPECT_FALSE(w.controller->GetWorldSlot(s).inUse) << "no world sounds on a shared screen";
}

TEST_F(Sounds, SpeechIsRefusedDuringARace) {
    w.controller->PlaySpeech(40100, false);
    EXPECT_EQ(w.controller->GetSpeechChannel(), 1);
    EXPECT_TRUE(w.controller->IsSpeechPlaying());
    w.controller->StartRace(1, false);
    EXPECT_FALSE(w.controller->IsSpeechPlaying()) << "a race start stops the speech";
    w.controller->PlaySpeech(40001, false);
    // A refused request leaves the speech channel at -1, not at the channel of the speech that the
    // race start stopped.
    EXPECT_EQ(w.controller->GetSpeechChannel(), -1);
    EXPECT_FALSE(w.controller->IsSpeechPlaying());
    w.controller->StopRace();
    w.controller->PlaySpeech(40001, true);
    EXPECT_TRUE(w.Manager().GetChannelInfo(1).looping);
}

TEST_F(Sounds, AmbienceChainsSampleAfterSample) {
    const auto& desert = CGameSoundController::GetAmbientSamples(2);
    ASSERT_EQ(desert.size(), 5u);
    // The ids give the samples different lengths, from 2205 to at most 2805 samples, or 100 to
    // about 127 ms. Their ends therefore fall at different points within the 20 ms frames.
    for (int id : desert) w.host.soundBytes[id] = Wave(2205 + (id % 7) * 100);
    w.host.theme = 2;
    w.controller->StartAmbience();
    EXPECT_TRUE(w.controller->IsAmbienceOn());
    EXPECT_TRUE(w.Playing(2));
    EXPECT_EQ(w.Volume(2), kRandomSampleVolume);
    // Each end starts the next at the next frame; the channel is silent for at most a frame.
    int silentFrames = 0;
    // 60 frames of 20 ms make 1200 ms, enough for several samples to end and hand over to the
    // next. The channel is looked at after each frame, when a successor must already be playing.
    for (int frame = 0; frame < 60; ++frame) {
        w.Frame(20);
        silentFrames += w.Playing(2) ? 0 : 1;
    }
    EXPECT_EQ(silentFrames, 0);
    w.controller->StopAmbience();
    EXPECT_FALSE(w.Playing(2));
    EXPECT_TRUE(w.Manager().GetRandomSampleList().empty());
    // Half a second is longer than any of these samples, so a successor still waiting to start
    // would have had its chance.
    w.Frame(500);
    EXPECT_FALSE(w.Playing(2)) << "the chain ends with the ambience";

    // An empty list plays nothing; a theme outside 0..3 has none.
    w.host.theme = 7;
    w.controller->StartAmbience();
    EXPECT_FALSE(w.Playing(2));
    EXPECT_TRUE(w.Manager().GetRandomSampleList().empty());
}

TEST(SoundController, WithoutADeviceTheSoundsRunTheirCourseUnheard) {
    // The game must make the same choices with or without a device (the ambience's and the help
    // clip's random draws follow the ends of sounds): the channels play and end in the game's
    // time; only the music and the videos' soundtracks, which need a mixer, stay off.
    SoundWorld w(false);
    w.host.soundBytes[40001] = Wave(100);  // 100 ms
    ASSERT_TRUE(w.controller->GetSoundManager());
    ASSERT_NE(w.controller->GetLibraryHandle(), nullptr);
    EXPECT_EQ(w.controller->GetDirectSound(), nullptr);
    EXPECT_GE(w.controller->PlaySound(40001, 1.0f, false), 3);
    w.controller->PlaySpeech(40001, false);
    EXPECT_TRUE(w.controller->IsSpeechPlaying());
    // Time moves on the game's clock alone here. The speech must end by it, since there is no
    // device to play the samples out.
    w.clock.AdvanceMs(101);
    w.controller->Update();
    EXPECT_FALSE(w.controller->IsSpeechPlaying());
    // These calls carry no expectations of their own; they run the ambience, engine and world
    // paths without a device to show that they get through.
    w.controller->StartAmbience();
    w.controller->StartRace(2, false);
    w.controller->ReplaceCarSound(1, 40001);
    w.controller->PlayWorldObjectSound(40001, {}, true, 0);
    w.controller->Update();
    w.controller->StopRace();
    CMusicWrapper music;
    // A nonzero result means that the music manager did not start.
    EXPECT_EQ(music.StartManager(), 1) << "no mixer to play through";
    EXPECT_FALSE(music.PlaySegment(49936));
}

TEST(SoundScript, ModesDecodeFromTheWholeFlagWord) {
    SoundWorld w;
    w.host.soundBytes[40001] = Wave(10);
    w.host.soundBytes[40002] = Wave(10);
    struct Case {
        std::uint32_t flags;
        int mode;
    } cases[] = {{8, 0}, {2, 1}, {9, 2}, {3, 3}, {4, 4}, {13, 5}, {7, 6}, {8 | 16, 0}, {1, -1}, {12, -1}};
    for (const Case& c : cases) {
        CSoundScript def;
        def.playFlags = c.flags;
        def.samples = {40001, 40002};
        CSoundScriptPlayer player;
        // Setup takes the definition by reference and changes it, which is why every case builds a
        // new one.
        EXPECT_EQ(player.Setup(def, 0, 0, nullptr), c.mode != -1) << c.flags;
        EXPECT_EQ(player.GetMode(), c.mode) << c.flags;
        EXPECT_EQ(def.playFlags & 16, 0u) << "the stop bit is cleared in the definition";
        // The stop bit moves from the definition into the player, so it has to be read from the
        // player afterwards.
        EXPECT_EQ(player.GetStopFlag(), (c.flags & 16) != 0);
    }
    // No samples: nothing to draw from, finished at once.
    CSoundScript empty;
    empty.playFlags = 8;
    CSoundScriptPlayer player;
    EXPECT_FALSE(player.Setup(empty, 0, 0, nullptr));
    EXPECT_TRUE(player.IsFinished());
}

TEST(SoundScript, NextSingleSampleAdvancesTheDefinitionAndTheManagerDeletesFinishedPlayers) {
    SoundWorld w;
    for (int id : {40001, 40002, 40003}) w.host.soundBytes[id] = Wave(10);
    CSoundScript def;
    // Flags 2 decode to mode 1, which steps through the samples in order.
    def.playFlags = 2;
    def.samples = {40001, 40002, 40003};
    def.currentIndex = 0;
    auto player = std::make_unique<CSoundScriptPlayer>();
    ASSERT_TRUE(player->Setup(def, 0, 0, nullptr));
    player->PlaySoundScript();
    // The index in the definition was 0, so the player takes the sample after it, index 1, and
    // leaves 2 behind. The position lives in the definition because each player is short-lived.
    EXPECT_EQ(player->GetCurrentIndex(), 1);
    EXPECT_EQ(player->GetCurrentSound(), 40002);
    EXPECT_EQ(def.currentIndex, 2) << "the next player from this definition starts there";
    EXPECT_TRUE(player->IsFinished()) << "selects, then finishes without playing";
    // Read before the move below, which leaves the local pointer null. From then on the manager
    // owns the player and the instance is the only way to ask for it.
    const auto instance = player->GetInstance();
    w.Manager().AttachScript(4, std::move(player));
    int channel = -1;
    EXPECT_TRUE(w.Manager().KeepScript(instance, &channel));
    EXPECT_EQ(channel, 4);
    // The player is finished and nothing plays on channel 4, so this update deletes it.
    w.controller->Update();
    EXPECT_FALSE(w.Manager().KeepScript(instance, nullptr)) << "deleted once its channel is done";
}

}  // namespace
