#pragma once
// The panels of a race's end (the in-race menu, slide-out 4, is the race layer's): the race-end
// panel (slide-out 5: the same race again, or leave for the screen the race mode came from) and
// the lap of honour's panel (slide-out 14: the winner's name and, in the campaign, the rewards
// won so far with a congratulation after a first win).
#include "ui/SlideOutMan.h"

struct CRaceSetup;

class CRaceEndOptionsSlideOut : public CSlideOut {
public:
    enum { kRaceAgain = 1, kLeave = 2, kPrint = 3 };
    // The print button's look while no printer is there (640 x 480, 800 x 600).
    static constexpr int kPrintUnavailable[2] = {39752, 39702};

    using CSlideOut::CSlideOut;
    bool SlideIn(bool immediate) override;
    void SlideOut(bool immediate) override;
    void OnControl(int index) override;
    void InitControls() override {}

    // The game state that leaving a race of the mode leads to.
    static int LeaveStateFor(int raceMode);
};

class CLapOfHonourSlideOut : public CSlideOut {
public:
    static constexpr int kRewardRows = 24;
    static constexpr int kCongratulationMs = 2000;
    // The band the reward rows sit on (at 640 x 480, 800 x 600): drawn with the rows, so that a
    // lap of honour without rewards (outside the campaign, or before any race is won) shows none.
    static constexpr int kRowBand[2] = {34555, 34556};
    static constexpr int kRowBandX[2] = {125, 140}, kRowBandY[2] = {374, 485};
    // Wider than the band picture's rounded corners: where the band is cut to its rows.
    static constexpr int kBandCorner = 12;

    // The text the race results clear when a race ends; nothing adds lines to it.
    class CResultText {
    public:
        void Clear() { m_lines = 0; }
        int GetLineCount() const { return m_lines; }

    private:
        int m_lines = 0;
    };

    using CSlideOut::CSlideOut;
    bool SlideIn(bool immediate) override;
    void SlideOut(bool immediate) override;
    void Update(int dt) override;
    void OnControl(int) override {}
    void InitControls() override {}

    // Called as the lap-of-honour world starts: the set-up becomes the winner's car alone,
    // driven by the computer, and the panel shows the winner and the campaign's rewards.
    void PrepareLapOfHonour(CRaceSetup& setup);
    void ShowAllUnlocks(int progress);
    void ShowNewUnlocks(int node);
    // The band as far as (right, bottom) of the panel's picture.
    void DrawRowBand(bool large, int right, int bottom);

    // The reward rows of a race (first, second; -1 none).
    static void RowsOf(int node, int& first, int& second);
    // The congratulation after a first win of the race: 57064 both rewards, 57069 the first,
    // 57063 the second, -1 none.
    static int CongratulationFor(int node);
    int GetWinner() const { return m_winner; }
    // Where the taunt monitor's frame may start on this panel: below the race's first reward
    // picture when it is shown at the top left, which the frame would otherwise cover; 0 else.
    int GetTauntTop() const { return m_firstPictureBottom; }
    int GetTimer() const { return m_timer; }
    CResultText& ResultText() { return m_resultText; }

private:
    // The race mode, progress and node say this win was the campaign race's first.
    bool IsFirstCampaignWin() const;

    int m_winner = -2;
    bool m_winnerHuman = false;
    CResultText m_resultText;
    int m_timer = 0;
    bool m_congratulated = false;
    int m_firstPictureBottom = 0;
};
