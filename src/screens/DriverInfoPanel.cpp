/*
 * Runs a slide-out panel that shows one character, either for information or for a player to
 * choose. SlideIn takes the mode, player and character from the game state manager; ShowCharacter
 * draws the still parts and the first video frame; Update then plays the video and later speaks a
 * prompt. OnControl cycles, replays and prints, or writes the result back and switches the game
 * state. A null m_video with m_videoFailed clear tells Update to start the video, and m_character
 * at kNone tells SlideIn to read the context again.
 */
#include "screens/DriverInfoPanel.h"

#include "app/GameStateMan.h"
#include "screens/PanelDrawing.h"
#include "ui/Control.h"
#include "ui/TextControls.h"
#include "ui/UiHost.h"

namespace {

enum { kBack = 0, kPortrait = 1, kTitle = 2, kOk = 3, kPrint = 4, kName = 5, kBiography = 6, kReplay = 7 };

constexpr int kVideos[13] = {5131, 5134, 5141, 5138, 5140, 5132, 5139, 5136, 5137, 5130, 5133, 5135, 5142};
// The first index of the two-row tables is PanelLayoutRow(), and row 1 is the 800 x 600 layout.
constexpr int kVideoAt[2][2] = {{213, 65}, {328, 117}};
constexpr int kNamePlateBase[2] = {34020, 35020};
constexpr int kNamePlateAt[2][2] = {{512, 32}, {640, 40}};
constexpr int kPictureAt[2][2] = {{41, 170}, {128, 107}};
// The picture's second half, 800 x 600 only: its own place when the first half is missing.
constexpr int kPictureLowerAt[2] = {128, 307};
constexpr int kVideoFrame = 32069;
// The frame's corner lies 10 pixels left of and above the video's in both layouts (213 - 10 = 203,
// 65 - 55 = 10), so a change to one table needs the same change in the other.
constexpr int kVideoFrameAt[2][2] = {{203, 55}, {318, 107}};
// Each character has three consecutive pictures here and one more in kPortraitNormalBase. Row 0
// ends at 32109 + 3 * 12 + 2 = 32147, right before 32148.
constexpr int kPortraitBase[2] = {32109, 32009};
constexpr int kPortraitNormalBase[2] = {32148, 32048};
constexpr int kPrintUnavailable[2] = {32108, 32008};

bool IsCharacter(int c) { return c >= 0 && c <= 12; }

void ShowText(CSlideOut& panel, int index, int textId) {
    CTextBoxControl* box = PanelTextBox(panel, index);
    if (!box) return;
    // A negative id empties the box, and the box is drawn in either case, so the previous
    // character's text does not stay behind.
    if (textId < 0)
        box->ClearText();
    else
        box->SetText(textId);
    box->Draw(true);
}

}  // namespace

CDriverInfoSlideOut::CDriverInfoSlideOut(int dataId, CSlideOutMan* manager, bool hasHelpPanel)
    : CSlideOut(dataId, manager, hasHelpPanel) {}

CDriverInfoSlideOut::~CDriverInfoSlideOut() = default;

int CDriverInfoSlideOut::VideoOfCharacter(int c) { return IsCharacter(c) ? kVideos[c] : -1; }

int CDriverInfoSlideOut::BiographyOfCharacter(int c) {
    // Only the rivals 0 to 3 and 8 have a few lines; the box stays empty for the others.
    if (c >= 0 && c <= 3) return 7150 + c;
    return c == 8 ? 7154 : -1;
}

// Searches upwards from the one after c, wrapping from 12 to 0. With bits 0, 1 and 3 set, 1 leads
// to 3 and 3 leads to 0. A c outside 0 to 12 starts the search at 0. If no other bit is set, c
// itself comes back, even when it is kNone.
int CDriverInfoSlideOut::NextSelectable(int c) const {
    int at = IsCharacter(c) ? c : -1;
    for (int step = 0; step < 13; ++step) {
        at = at >= 12 ? 0 : at + 1;
        if (at != c && (m_selectable >> at) & 1) return at;
    }
    return c;
}

void CDriverInfoSlideOut::ReadContext() {
    CGameStateMan* states = DriverPanelHost().GetGameStateMan();
    if (!states) return;
    // The panel may be asked before or after the switch to STATE_DRIVER_INFO. After it, the screen
    // being left is the previous state; before it, still the current one.
    const int left =
        states->GetState() == STATE_DRIVER_INFO ? states->GetPreviousState() : states->GetState();
    if (left == STATE_PRE_RACE) {
        m_chooseMode = false;
        // With no bit set NextSelectable returns its argument, so in this mode the portrait button
        // shows the same character again.
        m_selectable = 0;
        m_player = 0;
        m_character = states->GetSelectedCharacter();
        if (!IsCharacter(m_character)) m_character = kNone;
    } else {
        m_chooseMode = true;
        m_player = states->GetCurrentPlayer();
        // The row starts out with no valid character, so if it is left unfilled the choice falls
        // through to NextSelectable.
        CGameStateMan::ChoiceRow row{kNone, -1, -1, -1};
        states->GetPlayerChoice(&row, m_player);
        m_selectable = CGameStateMan::GetDriverInfoMask();
        // A stored choice that is no player character (a damaged setting) starts the cycle.
        m_character = IsCharacter(row.character) && (m_selectable >> row.character) & 1
                          ? row.character
                          : NextSelectable(kNone);
    }
}

bool CDriverInfoSlideOut::SlideIn(bool immediate) {
    if (IsActive()) return true;
    SetControlSound(kBack);
    SetControlSound(kOk);
    CGameStateMan* states = DriverPanelHost().GetGameStateMan();
    // A character still held from an earlier showing is kept together with its mode and player;
    // OnControl sets kNone on back and OK so that the next showing reads them anew.
    if (m_character == kNone) ReadContext();
    m_elapsed = 0;
    m_spoken = false;
    m_videoFailed = false;
    m_printLookSet = false;
    SetSpeech(-1);
    // Kept for Update, which leaves out the spoken prompt when the panel was entered from the
    // pre-race pods.
    m_stateOnEntry =
        states ? (states->GetState() == STATE_DRIVER_INFO ? states->GetPreviousState() : states->GetState())
               : -1;
    if (!CSlideOut::SlideIn(immediate)) return false;
    HighlightControls();
    ShowCharacter(m_character);
    DrawControls(false);
    return true;
}

void CDriverInfoSlideOut::SlideOut(bool immediate) {
    if (!IsActive()) return;
    StopVideo();
    UnhighlightControls();
    CSlideOut::SlideOut(immediate);
}

void CDriverInfoSlideOut::ShowCharacter(int c) {
    const int row = PanelLayoutRow();
    if (CPushButton* portrait = PanelButton(*this, kPortrait)) {
        if (IsCharacter(c)) {
            // Character 2 in row 1 gets 32015, 32016 and 32017 from the first table and 32050 from
            // the second.
            const int base = kPortraitBase[row] + 3 * c;
            SetButtonLooks(*portrait, base, base + 1, base + 2, kPortraitNormalBase[row] + c);
        }
        if (m_chooseMode) {
            portrait->SetHelpSpeech(kPortraitHelp);
            portrait->SetHighlighted();
        } else {
            portrait->SetHelpSpeech(-1);
            portrait->SetNormal();
        }
    }
    CGameStateMan* states = DriverPanelHost().GetGameStateMan();
    const int players = states ? states->GetPlayerCount() : 1;
    // Information mode uses the character's name as title. When choosing, a single player gets
    // 7040, and with several, m_player 1 gets 7042. Without a state manager the count is taken as
    // 1.
    const int title = !m_chooseMode ? (IsCharacter(c) ? 7000 + c : -1) : players < 2 ? 7040 : 7041 + m_player;
    ShowText(*this, kTitle, title);
    ShowText(*this, kName, IsCharacter(c) ? 7000 + c : -1);
    ShowText(*this, kBiography, BiographyOfCharacter(c));

    if (IsCharacter(c)) {
        DrawPanelBitmap(*this, kNamePlateBase[row] + c, kNamePlateAt[row][0], kNamePlateAt[row][1]);
        // The pictures are numbered in pairs, upper half then lower: character 5 has 32080 and
        // 32081.
        DrawPanelBitmap(*this, 32070 + 2 * c, kPictureAt[row][0], kPictureAt[row][1]);
        if (row == 1) {
            // The lower half stands right under the upper one, however tall that is, so that the
            // two read as one picture; without the upper one, at its own place.
            int width = 0, height = 0;
            // An upper half 200 pixels tall puts the lower one at 107 + 200 = 307, the same as its
            // fixed place.
            const int lowerY = GetPanelBitmapSize(32070 + 2 * c, width, height) ? kPictureAt[1][1] + height
                                                                                : kPictureLowerAt[1];
            DrawPanelBitmap(*this, 32070 + 2 * c + 1, kPictureLowerAt[0], lowerY);
        }
    }
    // Drawn before StartVideo below, whose first picture goes into the overlay on top of it.
    DrawPanelBitmap(*this, kVideoFrame, kVideoFrameAt[row][0], kVideoFrameAt[row][1]);

    // Must be set before StartVideo, which looks the video up by m_character. An invalid c becomes
    // kNone, which has no video.
    m_character = IsCharacter(c) ? c : kNone;
    DrawControls(false);
    // The first frame stands in the frame at once; the next update plays the video.
    StopVideo();
    // Forgets a failure of the character shown before. If StartVideo fails here it sets the flag
    // again and Update leaves the video alone; if it succeeds, the flag stays clear and Update
    // starts the video from the beginning.
    m_videoFailed = false;
    StartVideo();
    StopVideo();
}

void CDriverInfoSlideOut::StartVideo() {
    StopVideo();
    const int id = VideoOfCharacter(m_character);
    if (id < 0) {
        // Both failure paths set the flag; without it Update would ask the host for the video
        // again on every call.
        m_videoFailed = true;
        return;
    }
    m_video = DriverPanelHost().StartVideo(id, kVideoWidth, kVideoHeight);
    if (!m_video) {
        m_videoFailed = true;
        return;
    }
    DrawVideoFrame();
}

void CDriverInfoSlideOut::StopVideo() { m_video.reset(); }

void CDriverInfoSlideOut::DrawVideoFrame() {
    CCompoundOverlay* overlay = GetOverlay();
    if (!overlay || !m_video || !m_video->GetFrame()) return;
    const int row = PanelLayoutRow();
    overlay->BlitInto(kVideoAt[row][0], kVideoAt[row][1], m_video->GetFrame(), false);
}

void CDriverInfoSlideOut::Update(int dt) {
    CSlideOut::Update(dt);
    CDriverPanelHost& host = DriverPanelHost();
    // Tried again on each update until ShowPrintUnavailable reports success, then left alone until
    // the next SlideIn.
    if (!host.IsPrintingAvailable() && !m_printLookSet)
        m_printLookSet = ShowPrintUnavailable(*this, kPrint, kPrintUnavailable, NoPrinterPress::kInert);
    if (GetState() == kShown) {
        // A video started here already has its first frame drawn, so it is stepped from the next
        // update on.
        if (!m_video && !m_videoFailed) {
            StartVideo();
        } else if (m_video && m_video->Update(dt)) {
            DrawVideoFrame();
        }
    }
    // Comparing before and after adding dt catches the one update that crosses the delay: 3490 +
    // 20 = 3510 passes 3500. The time runs from SlideIn, whatever state the panel is in.
    const bool before = m_elapsed > kSpeechDelayMs;
    m_elapsed += dt;
    if (!before && m_elapsed > kSpeechDelayMs && !m_spoken) {
        m_spoken = true;
        if (m_stateOnEntry != STATE_PRE_RACE) {
            SetSpeech(kChooseSpeech);
            DriverPanelHost().SpeakHelp(kChooseSpeech, 1);
        }
    }
}

void CDriverInfoSlideOut::OnControl(int index) {
    CDriverPanelHost& host = DriverPanelHost();
    CGameStateMan* states = host.GetGameStateMan();
    switch (index) {
    case kBack:
    case kOk: {
        if (states) states->SetSelectedCharacter(kNone);
        // The choice is copied first because m_character is cleared for the next showing, while
        // SetPlayerDriver below still needs it.
        const int chosen = m_character;
        m_character = kNone;
        if (!m_chooseMode) {
            UiHost().SetGameState(STATE_PRE_RACE);
        } else if (index == kOk) {
            if (states && IsCharacter(chosen)) states->SetPlayerDriver(chosen, m_player);
            // Players choose in turn, each going from here to the workshop, so back from a later
            // player leads to the workshop of the player before.
            UiHost().SetGameState(STATE_WORKSHOP);
        } else if (states && states->GetCurrentPlayer() > 0) {
            states->PreviousPlayer();
            UiHost().SetGameState(STATE_WORKSHOP);
        } else {
            // Back from the first player leaves the set-up: to the world map in a campaign,
            // otherwise, or without a state manager, to the track file screen.
            UiHost().SetGameState(states && states->GetRaceMode() == RACE_MODE_CAMPAIGN ? STATE_WORLD_MAP
                                                                                        : STATE_TRACK_FILE);
        }
        break;
    }
    case kPortrait: ShowCharacter(NextSelectable(m_character)); break;
    case kPrint: {
        CPanelVideo* video = m_video.get();
        const int row = PanelLayoutRow();
        // The video frame is passed separately with its position; it is null when no video is
        // loaded, and the panel is then printed without one.
        host.PrintScreen(*this, video ? video->GetFrame() : nullptr, kVideoAt[row][0], kVideoAt[row][1]);
        break;
    }
    case kReplay:
        // A video still playing is left to run. Clearing the flag gives a video that failed
        // earlier another try.
        if (!m_video || !m_video->IsPlaying()) {
            m_videoFailed = false;
            StartVideo();
        }
        break;
    default: break;
    }
}
