/*
 * Runs the panel shown after a race and the one shown during the lap of honour. The first turns a
 * button press into a new game state or a print request. For the second, PrepareLapOfHonour
 * reduces the race set-up to the winner's car, records who won and paints the names and rewards;
 * SlideIn then starts a timer that Update counts down to a single spoken congratulation. The
 * recorded winner links these steps, and SlideOut clears it, so preparation has to be repeated for
 * each lap of honour.
 */
#include "screens/RaceEndPanels.h"

#include <algorithm>
#include <utility>

#include "app/App.h"
#include "app/GameStateMan.h"
#include "app/Message.h"
#include "app/RaceSetup.h"
#include "screens/CampaignMan.h"
#include "screens/PanelDrawing.h"
#include "screens/RacePanelHost.h"
#include "screens/ScreenPanels.h"
#include "ui/TextControls.h"

namespace {

// Two reward rows for each campaign node, -1 where there is none. Apart from the -1 entries the
// numbers rise with the node, and they index kRowIcons.
constexpr int kRows[21][2] = {{0, -1},  {1, 2},   {3, 4},   {5, 6},   {7, 8},   {-1, -1}, {-1, 9},
                              {-1, 10}, {-1, 11}, {12, 13}, {-1, -1}, {-1, 14}, {-1, 15}, {-1, 16},
                              {17, 18}, {-1, -1}, {-1, 19}, {-1, -1}, {-1, -1}, {20, 21}, {22, 23}};
constexpr int kRowIcons[24] = {34521, 34522, 17421, 34523, 17441, 34524, 17445, 34525,
                               17444, 18418, 18419, 18420, 34526, 18443, 15424, 15440,
                               15423, 34527, 15429, 16447, 34528, 16442, 34529, 34530};

// Without a game state manager the answer is -1, which is no campaign and makes LeaveStateFor fall
// back to STATE_MAIN_SCREEN.
int RaceMode() {
    CGameStateMan* states = screens::GameStates();
    return states ? states->GetRaceMode() : -1;
}

CCampaignMan* Campaign() { return RacePanelHost().GetCampaign(); }

}  // namespace

// --- the race-end panel -------------------------------------------------------------------------

bool CRaceEndOptionsSlideOut::SlideIn(bool immediate) {
    if (IsActive()) return true;
    CSlideOut::SlideIn(immediate);
    screens::Post(ZANKMSG_SHOW_POINTER);
    HighlightControls();
    DrawControls(true);
    // Without a printer the print button says so, and pressing it only speaks that.
    if (!RacePanelHost().IsPrintingAvailable())
        ShowPrintUnavailable(*this, kPrint, kPrintUnavailable, NoPrinterPress::kSaysSo);
    return true;
}

void CRaceEndOptionsSlideOut::SlideOut(bool immediate) {
    if (!IsActive()) return;
    UnhighlightControls();
    CSlideOut::SlideOut(immediate);
}

int CRaceEndOptionsSlideOut::LeaveStateFor(int raceMode) {
    switch (raceMode) {
    case RACE_MODE_CAMPAIGN: return STATE_WORLD_MAP;
    case RACE_MODE_TEST_DRIVE: return STATE_CONSTRUCTION;
    case RACE_MODE_SINGLE:
    case RACE_MODE_QUICK:
    case RACE_MODE_MULTIPLAYER: return STATE_MAIN_SCREEN2;
    default: return STATE_MAIN_SCREEN;
    }
}

void CRaceEndOptionsSlideOut::OnControl(int index) {
    if (index == kPrint) {
        // The race results on paper: the panel stays, the pointer too.
        RacePanelHost().PrintScreen(*this);
        return;
    }
    if (index == kRaceAgain)
        screens::SetState(STATE_RACE);
    else if (index == kLeave)
        screens::SetState(LeaveStateFor(RaceMode()));
    else
        return;
    // Reached only when the panel is being left, by a new race or for another screen.
    screens::Post(ZANKMSG_HIDE_POINTER);
}

// --- the lap of honour --------------------------------------------------------------------------

void CLapOfHonourSlideOut::RowsOf(int node, int& first, int& second) {
    // Both outputs are set first, so a node out of range gives "none" twice instead of leaving the
    // caller's values.
    first = second = -1;
    if (node < 0 || node >= 21) return;
    first = kRows[node][0];
    second = kRows[node][1];
}

int CLapOfHonourSlideOut::CongratulationFor(int node) {
    int first = -1, second = -1;
    RowsOf(node, first, second);
    // Node 1 has both rewards and gives 57064, node 0 only a first (57069), node 6 only a second
    // (57063), and node 5 none.
    if (first >= 0 && second >= 0) return 57064;
    if (first >= 0) return 57069;
    if (second >= 0) return 57063;
    return -1;
}

// Expects the progress to count this win already: after a first win at node 4 it is 5, while
// winning an older node again leaves it higher than node + 1. It also reads m_winnerHuman, so it
// is false once the panel has slid out.
bool CLapOfHonourSlideOut::IsFirstCampaignWin() const {
    CCampaignMan* campaign = Campaign();
    return RaceMode() == RACE_MODE_CAMPAIGN && m_winnerHuman && campaign &&
           campaign->GetProgress() == campaign->GetCurrentNode() + 1;
}

void CLapOfHonourSlideOut::PrepareLapOfHonour(CRaceSetup& setup) {
    CRacePanelHost& host = RacePanelHost();
    host.SetLapOfHonourState();
    const CRacePanelHost::SWinner winner = host.GetWinner();
    setup.raceFlags = -1;
    for (int slot = 1; slot < 4; ++slot) ClearRaceSetupSlot(setup, slot);
    setup.character[0] = winner.character;
    // The computer drives the lap even for a human winner, so m_winnerHuman is taken from the
    // character and not from this slot.
    setup.driverKind[0] = DRIVER_KIND_COMPUTER;
    setup.carId[0] = winner.carId;
    setup.skin[0] = winner.skin;
    setup.tyre[0] = winner.tyre;
    m_winner = winner.character;
    m_winnerHuman = GetCharacterDriverKind(winner.character) == DRIVER_KIND_HUMAN;
    // Cleared for each lap, or GetTauntTop would still answer for a reward picture of an earlier
    // one.
    m_firstPictureBottom = 0;

    const int mode = RaceMode();
    // Character 3 gives text 7003, but a human in car slot 2 of a multiplayer race gives 7407. A
    // character outside 0 to 12 ends as -1, which empties the box.
    int title = 7000 + winner.character;
    if (mode == RACE_MODE_MULTIPLAYER && m_winnerHuman && winner.slot >= 0) title = 7405 + winner.slot;
    if (winner.character < 0 || winner.character > 12) title = -1;
    if (auto* box = PanelTextBox(*this, 1)) box->SetCentred(true);
    if (auto* box = PanelTextBox(*this, 0)) box->SetCentred(true);
    SetPanelText(*this, 1, title, 0xFFFFFF);
    SetPanelText(*this, 0, 7980, 0xFFFFFF);
    if (mode != RACE_MODE_CAMPAIGN) return;
    CCampaignMan* campaign = Campaign();
    if (!campaign) return;
    ShowAllUnlocks(campaign->GetProgress());
    if (IsFirstCampaignWin()) ShowNewUnlocks(campaign->GetCurrentNode());
}

void CLapOfHonourSlideOut::ShowAllUnlocks(int progress) {
    // The stored progress is bounded by the node count, so the rows are too.
    int highest = -1;
    // With progress 2, nodes 0 and 1 count and the highest row is 2, so icons 0 to 2 are drawn.
    // Without progress it stays -1 and neither band nor icons appear.
    for (int node = 0; node < std::min(progress, 21); ++node)
        highest = std::max({highest, kRows[node][0], kRows[node][1]});
    const bool large = PanelLayoutRow() == 1;
    // Twelve icons to a line, two lines: row 13 is column 1 of the second line, at (176, 422) in
    // the smaller layout and (205, 545) in the larger.
    auto place = [large](int row) {
        const int column = row % 12, line = row / 12;
        return std::pair{large ? 153 + 52 * column : 135 + 41 * column,
                         large ? (line ? 545 : 493) : (line ? 422 : 381)};
    };
    // The band reaches round the rows drawn, with the margins it has left and above the first:
    // a full band under one reward was a wide empty box holding one small icon.
    int right = 0, bottom = 0;
    // Measures first and draws in a second loop, because the band has to lie beneath the icons and
    // its size depends on them. A missing bitmap adds nothing to the size.
    for (int row = 0; row <= highest; ++row) {
        int w = 0, h = 0;
        if (!GetPanelBitmapSize(kRowIcons[row], w, h)) continue;
        const auto [x, y] = place(row);
        right = std::max(right, x + w);
        bottom = std::max(bottom, y + h);
    }
    if (highest >= 0) {
        const auto [firstX, firstY] = place(0);
        // Adds the first icon's distance from the band's corner once more on the far sides: 10
        // across and 7 down at the smaller layout, 13 and 8 at the larger.
        DrawRowBand(large, right + firstX - kRowBandX[large], bottom + firstY - kRowBandY[large]);
    }
    for (int row = 0; row <= highest; ++row) {
        const auto [x, y] = place(row);
        DrawPanelBitmap(*this, kRowIcons[row], x, y);
    }
}

void CLapOfHonourSlideOut::DrawRowBand(bool large, int right, int bottom) {
    int bandW = 0, bandH = 0;
    if (!GetPanelBitmapSize(kRowBand[large], bandW, bandH)) return;
    // The band can be cut shorter than its picture but never stretched beyond it.
    const int w = std::clamp(right - kRowBandX[large], 0, bandW);
    const int h = std::clamp(bottom - kRowBandY[large], 0, bandH);
    // The band's corners are kept: its top-left part up to the cut, then its right edge, its
    // bottom edge and its bottom-right corner moved in to the cut.
    const int r = std::min({kBandCorner, w / 2, h / 2});
    const int x = kRowBandX[large], y = kRowBandY[large];
    // Source parts, matched one by one with the targets below. For a cut of 100 by 50, r is 12:
    // the main part is 88 by 38, the right edge lands at x + 88 and the bottom edge at y + 38.
    // Parts with no area are skipped when drawing.
    const pf::Rect parts[4] = {{0, 0, w - r, h - r},
                               {bandW - r, 0, bandW, h - r},
                               {0, bandH - r, w - r, bandH},
                               {bandW - r, bandH - r, bandW, bandH}};
    const int at[4][2] = {{x, y}, {x + w - r, y}, {x, y + h - r}, {x + w - r, y + h - r}};
    for (int i = 0; i < 4; ++i)
        if (parts[i].right > parts[i].left && parts[i].bottom > parts[i].top)
            DrawPanelBitmap(*this, kRowBand[large], at[i][0], at[i][1], &parts[i]);
}

void CLapOfHonourSlideOut::ShowNewUnlocks(int node) {
    int first = -1, second = -1;
    RowsOf(node, first, second);
    const bool large = PanelLayoutRow() == 1;
    const int top = large ? 7 : 5;
    int width = 0, height = 0;
    // The bottom edge is recorded only if the first picture was both drawn and measured; a second
    // reward alone leaves it 0. Reward row 1 uses picture 34532.
    if (first >= 0 && DrawPanelBitmap(*this, 34531 + first, 5, top) &&
        GetPanelBitmapSize(34531 + first, width, height))
        m_firstPictureBottom = top + height;
    if (second >= 0) DrawPanelBitmap(*this, 34531 + second, large ? 619 : 459, large ? 7 : 5);
}

bool CLapOfHonourSlideOut::SlideIn(bool immediate) {
    if (IsActive()) return true;
    CSlideOut::SlideIn(immediate);
    HighlightControls();
    DrawControls(true);
    // Restarted at each slide-in, while the winner set by PrepareLapOfHonour is left alone.
    m_timer = kCongratulationMs;
    m_congratulated = false;
    return true;
}

void CLapOfHonourSlideOut::SlideOut(bool immediate) {
    if (!IsActive()) return;
    // Forgetting the winner also stops IsFirstCampaignWin from being true for a lap that is over.
    m_winner = -2;
    m_winnerHuman = false;
    UnhighlightControls();
    CSlideOut::SlideOut(immediate);
}

void CLapOfHonourSlideOut::Update(int dt) {
    CSlideOut::Update(dt);
    if (!IsActive() || m_congratulated || m_timer <= 0) return;
    m_timer -= dt;
    if (m_timer > 0) return;
    // Set before the win is checked, so the decision is made once, whether or not a line is
    // spoken. With updates of 50 ms it falls on the fortieth.
    m_congratulated = true;
    if (!IsFirstCampaignWin()) return;
    CCampaignMan* campaign = Campaign();
    const int speech = CongratulationFor(campaign ? campaign->GetCurrentNode() : -1);
    if (speech >= 0) RacePanelHost().PlayRaceSpeech(speech);
}
