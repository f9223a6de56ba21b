#include "screens/MainMenuPanels.h"

#include "app/GameStateMan.h"
#include "app/Message.h"
#include "screens/ScreenPanels.h"
#include "ui/UiHost.h"

// --- CMainScreenSlideOut ----------------------------------------------------------------------

CMainScreenSlideOut::~CMainScreenSlideOut() = default;

bool CMainScreenSlideOut::SlideIn(bool immediate) {
    if (IsActive()) return true;
    for (int i = 0; i < 4; ++i) SetControlSound(i);
    SetSlideSound();
    // The layout's own spoken line greets the player once a run.
    if (m_layoutSpeechPlayed) SetSpeech(-1);
    CSlideOut::SlideIn(immediate);
    HighlightControls();
    DrawControls(true);
    // A question still waiting for its answer survives the menu being hidden and shown again
    // when the window comes back; otherwise every showing asks with a fresh box.
    if (!m_quitPending || !m_quitBox) {
        m_quitBox = std::make_unique<CZankMessageBox>(7703, 7702, 2);
        m_quitPending = false;
    }
    m_idleMs = 0;
    return true;
}

void CMainScreenSlideOut::SlideOut(bool immediate) {
    const bool reshowing = GetManager() && GetManager()->IsReshowing();
    if (!reshowing) {
        if (IsActive()) m_quitBox.reset();
        m_quitPending = false;
    }
    CSlideOut::SlideOut(immediate);
}

void CMainScreenSlideOut::Update(int dt) {
    if (m_quitPending) {
        const int answer = m_quitBox ? m_quitBox->Poll() : 2;
        if (answer == 1) {
            m_quitPending = false;
            screens::Post(ZANKMSG_QUIT);
        } else if (answer == 2) {
            m_quitPending = false;
        }
    }
    CSlideOut::Update(dt);
    if (GetState() != kShown) return;
    if (!m_layoutSpeechPlayed) m_layoutSpeechPlayed = true;
    if (!m_greetingSpoken) {
        m_greetingSpoken = true;
        screens::SpeakHelp(kGreeting, 1);
    }
    // Only while the menu itself has the player's attention (not under the quit box).
    if (!GetManager() || GetManager()->GetCurrentSlideOut() != this) return;
    m_idleMs += dt;
    // The help presenter is drawn from the first showing of the main menu on.
    if (CHelpPanel* help = GetManager()->GetHelpPanel()) help->EnableVideo();
    if (m_idleMs > kIdleMs) {
        m_idleMs = 0;
        screens::SetRaceMode(RACE_MODE_ATTRACT);
        screens::SetState(STATE_RACE);
    }
}

void CMainScreenSlideOut::OnChar(int character) {
    CSlideOut::OnChar(character);
    m_idleMs = 0;
}

bool CMainScreenSlideOut::OnMouseMove(int x, int y) {
    const bool taken = CSlideOut::OnMouseMove(x, y);
    m_idleMs = 0;
    return taken;
}

void CMainScreenSlideOut::OnWheel(int delta) {
    CSlideOut::OnWheel(delta);
    m_idleMs = 0;
}

bool CMainScreenSlideOut::OnMouseButton(int x, int y, int button) {
    const bool taken = CSlideOut::OnMouseButton(x, y, button);
    m_idleMs = 0;
    return taken;
}

void CMainScreenSlideOut::OnControl(int index) {
    switch (index) {
    case kPlay: screens::SetState(STATE_MAIN_SCREEN2); break;
    case kTrackEditor:
        UiHost().PlayUISound(50100);
        screens::SetRaceMode(RACE_MODE_TEST_DRIVE);
        screens::SetState(STATE_CONSTRUCTION);
        break;
    case kOptions: screens::SetState(STATE_OPTIONS); break;
    case kQuit:
        // Show says whether a box could be shown; without one there is no answer to wait for.
        m_quitPending = m_quitBox && m_quitBox->Show();
        break;
    default: break;
    }
}

// --- CMainScreen2SlideOut ---------------------------------------------------------------------

bool CMainScreen2SlideOut::SlideIn(bool immediate) {
    if (IsActive()) return true;
    for (int i = 0; i < 5; ++i) SetControlSound(i);
    SetSlideSound();
    CSlideOut::SlideIn(immediate);
    HighlightControls();
    DrawControls(true);
    return true;
}

void CMainScreen2SlideOut::SlideOut(bool immediate) {
    if (!IsActive()) return;
    CSlideOut::SlideOut(immediate);
}

void CMainScreen2SlideOut::OnControl(int index) {
    struct Choice {
        int raceMode;  // RACE_MODE_NONE: unchanged
        int state;
    };
    static constexpr Choice kChoices[] = {
        {RACE_MODE_SINGLE, STATE_TRACK_FILE},  {RACE_MODE_MULTIPLAYER, STATE_MULTIPLAYER},
        {RACE_MODE_CAMPAIGN, STATE_WORLD_MAP}, {RACE_MODE_NONE, STATE_MAIN_SCREEN},
        {RACE_MODE_QUICK, STATE_RACE},
    };
    if (index < 0 || index >= static_cast<int>(std::size(kChoices))) return;
    if (kChoices[index].raceMode != RACE_MODE_NONE) screens::SetRaceMode(kChoices[index].raceMode);
    screens::SetState(kChoices[index].state);
}
