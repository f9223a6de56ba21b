// The music's level in the real program, with the real songs and instruments: at the default
// settings it is heard beside a race's effects, and the "Balance" option moves it along the
// game's volume curve. The sound is pulled from the mixer straight (the null audio backend),
// a frame's worth after each update, so the measure depends on no clock.
#include "app/App.h"
#include "app/GameOptions.h"
#include "app/GameStateMan.h"
#include "base/GameRandom.h"
#include "media/Music.h"
#include "platform/clock.h"
#include "platform/sndlib/sndlib.h"
#include "program/GameManagers.h"

#include "ProgramFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

class MusicLevel : public ProgramFixture {
protected:
    void SetUp() override {
        pf::snd::SetAudioBackend(&m_audio);
        pf::SetClock(&m_clock);  // every update lasts 33 ms, as the sound pulled after it
        GameSeed(1);             // the same race whatever ran before in this process
        m_audio.SetCapture(true);
        ProgramFixture::SetUp();
        if (HasFatalFailure()) return;
        Start("/NOINTROVIDEO");
    }
    void TearDown() override {
        ProgramFixture::TearDown();
        unsetenv("SKARVEL_RACE_TRACK");
        GameSeed(m_seed);
        pf::SetClock(nullptr);
        pf::snd::SetAudioBackend(nullptr);
    }
    // Runs `frames` updates, each followed by its 33 ms of sound.
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) {
            g_pApp->Update();
            m_audio.AdvanceMs(33);
        }
    }
    // Level of the sound captured since the last call, in dB of full scale.
    double Level() {
        const auto& v = m_audio.Captured();
        double sum = 0;
        for (auto s : v) sum += double(s) * s;
        const double rms = v.empty() ? 0 : std::sqrt(sum / double(v.size()));
        m_peak = 0;
        for (auto s : v) m_peak = std::max(m_peak, std::abs(int(s)));
        m_audio.ClearCaptured();
        return 20 * std::log10(std::max(rms, 1e-3) / 32768.0);
    }
    // The front end's music from its start, at a "Balance" other than the one in force.
    double MusicAt(int balance) {
        g_pApp->GetGameOptions()->Set(CGameOptions::OPTION_BALANCE, balance);
        m_audio.ClearCaptured();
        Run(240);  // eight seconds
        return Level();
    }

    pf::snd::NullAudioBackend m_audio;
    pf::FixedFrameClock m_clock{33};
    std::uint32_t m_seed = GameRandState();
    int m_peak = 0;
};

TEST_F(MusicLevel, HeardBesideTheRaceAtTheDefaultsAndFollowsTheCurve) {
    ASSERT_EQ(g_pApp->GetGameOptions()->Get(CGameOptions::OPTION_BALANCE), 50);
    ASSERT_EQ(g_pApp->GetGameOptions()->Get(CGameOptions::OPTION_VOLUME), 50);
    Run(5);  // the main screen and its music
    // Its instruments load beside the game: in before anything is measured.
    ASSERT_NE(ProgramManagers().musicManager->GetWrapper()->GetSynth(), nullptr);
    ProgramManagers().musicManager->GetWrapper()->GetSynth()->WaitForCollection();
    // The music alone: the interface's sounds and the help's greeting are not measured.
    g_pApp->GetGameOptions()->Set(CGameOptions::OPTION_VOLUME, 0);
    ASSERT_EQ(ProgramManagers().musicManager->GetCurrentKind(), CMusicManager::KIND_FRONTEND);
    // Each change of "Balance" restarts the piece, so the same eight seconds are measured at every
    // level (49 first, so that the default is a change too); below the top of the curve the level
    // moves by exactly the curve's step.
    g_pApp->GetGameOptions()->Set(CGameOptions::OPTION_BALANCE, 49);
    struct Case {
        int balance;
        double dbAboveDefault;
    } cases[] = {{50, 0.0}, {25, -9.375}, {80, 11.25}};
    double at50 = 0;
    for (const Case& c : cases) {
        const double level = MusicAt(c.balance);
        if (c.balance == 50) at50 = level;
        EXPECT_NEAR(level - at50, c.dbAboveDefault, 0.3) << "Balance " << c.balance;
        EXPECT_LT(m_peak, 32767) << "Balance " << c.balance;
    }
    // At the top the music is loud but held under full scale.
    EXPECT_GT(MusicAt(100), at50 + 11.25);
    EXPECT_LT(m_peak, 29300);

    // The race's effects without music: a developer's fixed race of four cars, from the start
    // lights on, measured once the cars are away.
    g_pApp->GetGameOptions()->Set(CGameOptions::OPTION_BALANCE, 0);
    g_pApp->GetGameOptions()->Set(CGameOptions::OPTION_VOLUME, 50);
    CGameStateMan* states = g_pApp->GetGameStateMan();
    setenv("SKARVEL_RACE_TRACK", "city ring.trk", 1);
    states->SetRaceMode(0);
    ASSERT_TRUE(states->SetState(STATE_RACE));
    Run(300);
    m_audio.ClearCaptured();
    Run(240);
    const double effects = Level();
    std::printf("music at the defaults %.2f dBFS, the race's effects %.2f dBFS\n", at50, effects);
    RecordProperty("music_dbfs", std::to_string(at50));
    RecordProperty("effects_dbfs", std::to_string(effects));
    EXPECT_GT(effects, -40) << "the race is heard";
    EXPECT_GT(at50, effects - 10) << "music " << at50 << " dBFS, effects " << effects << " dBFS";
    EXPECT_LT(at50, effects) << "the music stays under the race";
}

}  // namespace
