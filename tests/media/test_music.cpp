#include "MediaFixture.h"

#include <gtest/gtest.h>

#include "app/GameStateMan.h"

namespace {

using namespace media_test;

TEST(MusicTables, KindByStateSegmentAndTempo) {
    struct StateCase {
        int state, kind;
    } states[] = {{STATE_MAIN_SCREEN, 0},
                  {STATE_OPTIONS, 0},
                  {STATE_TRACK_FILE, 0},
                  {STATE_WORKSHOP, 0},
                  {STATE_MESSAGE_BOX, 0},
                  {STATE_CONSTRUCTION, 2},
                  {STATE_CONSTRUCTION_NEW, 2},
                  {STATE_RACE, 1},
                  {STATE_RACE_OPTIONS, 1},
                  {STATE_LAP_OF_HONOUR, 1},
                  {STATE_RACE_END_OPTIONS, -1},
                  {STATE_VIDEO, -1},
                  {STATE_LOGO, -1},
                  {STATE_LOGO_VIDEO, -1},
                  {-1, -1},
                  {40, -1}};
    for (const StateCase& c : states) EXPECT_EQ(CMusicManager::KindForState(c.state), c.kind) << c.state;
    struct Case {
        int kind, theme;
        bool finalLap;
        int segment, tempo;
    } cases[] = {
        {0, 3, false, 49936, 140}, {1, 0, false, 49934, 170}, {1, 1, false, 49932, 160},
        {1, 1, true, 49931, 180},  {1, 3, true, 49922, 197},  {1, 4, false, 49939, 160},
        {1, 4, true, 49939, 170},  {2, 0, false, 49933, 153}, {2, 2, false, 49927, 160},
        {2, 4, false, -1, -1},     {-1, 0, false, -1, -1},    {1, 5, false, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CMusicManager::SegmentFor(c.kind, c.theme, c.finalLap), c.segment) << c.kind << c.theme;
        EXPECT_EQ(CMusicManager::TempoFor(c.kind, c.theme, c.finalLap), c.tempo) << c.kind << c.theme;
    }
    struct Volume {
        int volume, centibels;
    } volumes[] = {{100, -250}, {50, -2125}, {0, -4000}, {10, -3625}};
    for (const Volume& v : volumes) EXPECT_EQ(CMusicWrapper::VolumeToCentibels(v.volume), v.centibels);
}

// A started music manager on the null backend with the Debian SoundFont as instruments.
struct Music : ::testing::Test {
    SoundWorld w;
    CMusicManager music;
    void SetUp() override {
        if (!pf::ReadWholeFile(kSoundFont, w.host.soundFont)) GTEST_SKIP() << "no SoundFont installed";
        music.StartManager();
        music.SetVolume(50);  // as the "Balance" option does at start
    }
    CMusicWrapper& Wrapper() { return *music.GetWrapper(); }
    pf::midi::Synth& Synth() { return *Wrapper().GetSynth(); }
    const pf::midi::Segment* Playing(int id) { return w.host.GetMusic(id)->GetSegment(); }
    // One update (two for the first music, whose instruments are read at the update after the
    // one that asks); instruments that began loading are in before the next (the game does not
    // wait for them; the tests do, so that what they hear does not depend on a thread).
    void Frame(int ms = 33) {
        w.Advance(ms);
        music.Update(ms);
        if (!Wrapper().GetSynth()) {
            w.Advance(ms);
            music.Update(ms);
        }
        if (pf::midi::Synth* synth = Wrapper().GetSynth()) synth->WaitForCollection();
    }
};

TEST_F(Music, FrontEndPlaysAtItsTempoAndVolume) {
    w.host.state = 7;
    Frame();
    ASSERT_TRUE(Synth().HasCollection());
    EXPECT_EQ(music.GetCurrentKind(), CMusicManager::KIND_FRONTEND);
    EXPECT_EQ(Wrapper().GetCurrentMusicId(), 49936);
    EXPECT_EQ(Synth().CurrentSegment(), Playing(49936));
    EXPECT_TRUE(Synth().IsPlaying());
    EXPECT_EQ(Synth().GetTempo(), 140);
    EXPECT_EQ(Synth().GetMasterVolume(), -2125);
    w.backend.SetCapture(true);
    Frame(500);
    double peak = 0;
    for (auto s : w.backend.Captured()) peak = std::max(peak, std::abs(double(s)));
    EXPECT_GT(peak, 50) << "audible";
    // States with no music stop it.
    w.host.state = STATE_VIDEO;
    Frame();
    EXPECT_FALSE(Synth().IsPlaying());
}

// The race-end panel has no music: the race's stops when the panel comes, and a race started
// from it waits for its lights as any race does.
TEST_F(Music, RaceEndPanelIsSilentAndTheNextRaceWaitsForItsLights) {
    w.host.theme = 1;
    w.host.raceMode = 2;
    w.host.state = STATE_RACE;
    Frame();
    music.SetPaused(false);  // the lights
    ASSERT_TRUE(Synth().IsPlaying());
    w.host.state = STATE_RACE_END_OPTIONS;
    Frame();
    EXPECT_EQ(music.GetCurrentKind(), CMusicManager::KIND_NONE);
    EXPECT_FALSE(Synth().IsPlaying());
    w.host.state = STATE_RACE;  // "Race again"
    Frame();
    EXPECT_EQ(Wrapper().GetCurrentMusicId(), 49932);
    EXPECT_TRUE(Wrapper().IsPaused());
    EXPECT_FALSE(Synth().IsPlaying());
}

// The synthesizer and its SoundFont cost the start megabytes and a tenth of a second that the
// first frame does not need: they come with the first music, once, read at the update after the
// one that asked for it (the game's first frame) and made beside the game.
TEST_F(Music, InstrumentsLoadOnceWhenMusicFirstPlays) {
    EXPECT_EQ(Wrapper().GetSynth(), nullptr);
    EXPECT_EQ(w.host.assetLoads, 0);
    w.host.state = STATE_VIDEO;  // no music
    Frame();
    EXPECT_EQ(Wrapper().GetSynth(), nullptr);
    w.host.state = 7;
    w.Advance(33);
    music.Update(33);
    EXPECT_EQ(Wrapper().GetSynth(), nullptr) << "not in the update that asks";
    EXPECT_EQ(w.host.assetLoads, 0);
    EXPECT_EQ(Wrapper().GetCurrentMusicId(), 49936);
    w.Advance(33);
    music.Update(33);
    ASSERT_NE(Wrapper().GetSynth(), nullptr);
    EXPECT_TRUE(Synth().HasCollection()) << "loading or loaded, without the update waiting for it";
    EXPECT_TRUE(Synth().IsPlaying());
    Synth().WaitForCollection();
    EXPECT_TRUE(Synth().HasCollection());
    EXPECT_EQ(Synth().GetTempo(), 140) << "the tempo asked for with the music";
    EXPECT_EQ(Synth().GetMasterVolume(), -2125) << "the volume set before the synthesizer existed";
    w.host.state = 15;
    Frame();
    music.SetPaused(false);
    EXPECT_TRUE(Synth().IsPlaying());
    EXPECT_EQ(w.host.assetLoads, 1);
}

// Music asked for and then stopped, switched off or paused before the next update is not started
// by that update: stopped or off, nothing is read yet; paused (the race's music waiting for the
// lights), the instruments come and the music waits.
TEST_F(Music, FirstMusicStoppedBeforeItsInstrumentsStaysSilent) {
    struct Case {
        const char* what;
        void (*meanwhile)(CMusicManager&);
        bool read;
    } cases[] = {
        {"stopped", [](CMusicManager& m) { m.GetWrapper()->StopSegment(); }, false},
        {"switched off", [](CMusicManager& m) { m.SetEnabled(false); }, false},
        {"paused", [](CMusicManager& m) { m.SetPaused(true); }, true},
    };
    w.host.state = 7;
    for (const Case& c : cases) {
        CMusicManager fresh;
        fresh.StartManager();
        fresh.SetVolume(50);
        fresh.Update(33);
        c.meanwhile(fresh);
        fresh.Update(33);
        pf::midi::Synth* synth = fresh.GetWrapper()->GetSynth();
        EXPECT_EQ(synth != nullptr, c.read) << c.what;
        if (!synth) continue;
        synth->WaitForCollection();
        EXPECT_TRUE(synth->HasCollection()) << c.what;
        EXPECT_FALSE(synth->IsPlaying()) << c.what;
        fresh.SetPaused(false);
        EXPECT_TRUE(synth->IsPlaying()) << c.what << ": resumed";
    }
}

TEST_F(Music, RaceMusicWaitsForTheRaceAndChangesTempoOnTheFinalLap) {
    w.host.theme = 1;
    w.host.state = 15;
    w.host.raceMode = 0;
    Frame();
    EXPECT_EQ(Wrapper().GetCurrentMusicId(), 49932);
    EXPECT_TRUE(Wrapper().IsPaused()) << "until the race world resumes it";
    EXPECT_FALSE(Synth().IsPlaying());
    music.SetPaused(false);
    EXPECT_TRUE(Synth().IsPlaying());
    EXPECT_EQ(Synth().GetTempo(), 160);
    const auto* segment = Synth().CurrentSegment();
    w.host.finalLap = true;
    Frame();
    EXPECT_EQ(Synth().GetTempo(), 180);
    EXPECT_EQ(Synth().CurrentSegment(), segment) << "the same piece goes on";
    EXPECT_EQ(Wrapper().GetCurrentMusicId(), 49932);

    // A construction test race starts unpaused.
    w.host.state = 4;
    Frame();
    w.host.state = 15;
    w.host.raceMode = 1;
    w.host.finalLap = false;
    Frame();
    EXPECT_FALSE(Wrapper().IsPaused());
    EXPECT_TRUE(Synth().IsPlaying());

    // The campaign's final node plays its own piece.
    w.host.state = 0;
    Frame();
    w.host.campaignNode = 20;
    w.host.state = 15;
    Frame();
    EXPECT_EQ(Wrapper().GetCurrentMusicId(), 49939);
    EXPECT_EQ(Synth().GetTempo(), 160);
}

TEST_F(Music, TrackEditorFollowsTheTheme) {
    w.host.state = 3;
    w.host.theme = 2;
    Frame();
    EXPECT_EQ(Wrapper().GetCurrentMusicId(), 49927);
    EXPECT_EQ(Synth().GetTempo(), 160);
    w.host.theme = 0;
    Frame();
    EXPECT_EQ(Wrapper().GetCurrentMusicId(), 49933);
    EXPECT_EQ(Synth().GetTempo(), 153);
    // At the campaign's final node the editor keeps the theme's music.
    w.host.campaignNode = 20;
    Frame();
    Frame();
    EXPECT_EQ(Wrapper().GetCurrentMusicId(), 49933);
}

TEST_F(Music, BalanceSwitchesAndRestarts) {
    w.host.state = 0;
    Frame();
    ASSERT_TRUE(Synth().IsPlaying());
    music.SetVolume(10);
    EXPECT_FALSE(music.IsEnabled());
    EXPECT_FALSE(Synth().IsPlaying());
    // Switched off, a resume from the race world brings nothing back.
    music.SetPaused(true);
    music.SetPaused(false);
    EXPECT_FALSE(Synth().IsPlaying());
    music.SetVolume(11);
    EXPECT_TRUE(music.IsEnabled());
    EXPECT_TRUE(Synth().IsPlaying()) << "a changed volume starts the current kind again";
    EXPECT_EQ(Synth().GetMasterVolume(), CMusicWrapper::VolumeToCentibels(11));
    music.SetVolume(60);
    EXPECT_EQ(Synth().GetMasterVolume(), -1750);
    music.SetEnabled(false);
    EXPECT_FALSE(Synth().IsPlaying());
}

TEST_F(Music, DuckLowersTheLevelForAWhileWithoutRestarting) {
    w.host.state = 0;
    Frame();
    music.Duck(0.8f, 5000);
    EXPECT_EQ(Wrapper().GetVolume(), 40);
    EXPECT_TRUE(Synth().IsPlaying());
    music.Duck(0.1f, 100);
    EXPECT_EQ(Wrapper().GetVolume(), 40) << "a second duck is ignored";
    for (int t = 0; t < 4900; t += 100) music.Update(100);
    EXPECT_TRUE(music.IsDucking());
    music.Update(200);
    EXPECT_FALSE(music.IsDucking());
    EXPECT_EQ(Wrapper().GetVolume(), 50);
    EXPECT_EQ(Synth().GetMasterVolume(), -2125);
    EXPECT_EQ(Synth().GetTempo(), 140);
}

TEST_F(Music, MissingPiecesAndInstrumentsLeaveSilence) {
    // No campaign manager: no music is chosen.
    w.host.campaign = false;
    w.host.state = 0;
    Frame();
    EXPECT_EQ(Wrapper().GetSynth(), nullptr) << "nothing has played";
    w.host.campaign = true;
    // A damaged piece is refused by the loader and logged.
    const Bytes tune = Tune();
    const Bytes damaged(tune.begin(), tune.end() - 4);
    w.host.music[49936].reset(LoadMusicAsset(49936, damaged.data(), damaged.size()));
    EXPECT_EQ(w.host.music[49936], nullptr);
    w.host.music.erase(49936);
    w.host.music[49936] = nullptr;
    w.host.state = 1;
    music.SetVolume(70);
    Frame();
    EXPECT_FALSE(Synth().IsPlaying());
    EXPECT_EQ(Wrapper().GetCurrentMusicId(), 49936);
    EXPECT_NE(std::find(w.host.logs.begin(), w.host.logs.end(), "Could not load MIDI segment!"),
              w.host.logs.end());
    // Without instruments nothing plays.
    w.host.music.erase(49936);
    w.host.soundFont.clear();
    EXPECT_FALSE(Wrapper().LoadCollection(CMusicManager::kCollectionId));
    EXPECT_FALSE(Wrapper().PlaySegment(49936));
}

}  // namespace
