/*
 * Runs the options panel and two small panels that lead on to other game states. In the options
 * panel SlideIn loads the stored settings into the controls, OnControl handles the clicks, and
 * Update does the work that takes time: storing released sliders, marking shared devices and
 * polling the message boxes. A click that needs an answer therefore only shows a box and sets a
 * flag or a pending value, which a later Update acts on. The conflict flag that holds the player
 * on the panel is worked out anew by MarkDevices in each active Update.
 */
#include "screens/OptionsPanels.h"

#include <algorithm>

#include "app/GameOptions.h"
#include "app/GameStateMan.h"
#include "assets/Bitmap.h"
#include "screens/ScreenPanels.h"
#include "ui/Control.h"
#include "ui/TextControls.h"
#include "ui/UiHost.h"

namespace {

// Control ids in the layout. Those ending in 0 start a run: effects 3 to 5, resolution 6 and 7,
// device buttons 8 to 11, one for each player.
constexpr int kBack = 0, kVolume = 1, kMusic = 2, kEffects0 = 3, kResolution0 = 6, kDevice0 = 8;

// A device number as the pictures know it: six devices have pictures (mouse, three key sets, two
// joysticks); a stored value past them shows the last one rather than reading a marker's id.
int PictureDevice(int device) { return std::clamp(device, 0, 5); }

}  // namespace

// The six pictures of a mode have consecutive ids, so at 800 x 600 device 2 gives 24049, and a
// stored 7 is held to 5 and gives 24052.
int COptionsSlideOut::DeviceBitmap(int mode, int device) {
    return (mode == kScreen800 ? 24047 : 24547) + PictureDevice(device);
}

int COptionsSlideOut::DevicePressBitmap(int mode, int device) {
    return (mode == kScreen800 ? 24057 : 24557) + PictureDevice(device);
}

COptionsSlideOut::COptionsSlideOut(int dataId, CSlideOutMan* manager, bool help)
    : CSlideOut(dataId, manager, help) {}

// Defined here, where Bitmap.h is included: the header only declares CBitmap, and the unique_ptr
// members need the whole type to delete it.
COptionsSlideOut::~COptionsSlideOut() = default;

bool COptionsSlideOut::SlideIn(bool immediate) {
    if (IsActive()) return true;
    // Runs through 11, the fourth player's device button.
    for (int i = 0; i <= 11; ++i) SetControlSound(i);
    SetSlideSound();
    // Makes the first Update write both values back to the options even if no slider moves. It
    // does so without the slider sound, which depends on m_valueTick.
    m_volumeChanged = m_musicChanged = true;
    CSlideOut::SlideIn(immediate);
    HighlightControls();
    DrawControls(true);

    // These copies are what Update compares the sliders with, so they are read before the sliders
    // are set from them.
    m_volume = screens::GetOption(CGameOptions::OPTION_VOLUME);
    m_music = screens::GetOption(CGameOptions::OPTION_BALANCE);
    if (auto* s = dynamic_cast<CSliderBar*>(GetControl(kVolume))) {
        s->SetValue(m_volume);
        s->Draw(true);
    }
    if (auto* s = dynamic_cast<CSliderBar*>(GetControl(kMusic))) {
        s->SetValue(m_music);
        s->Draw(true);
    }
    ShowToggles();

    const int mode = UiHost().GetResolution();
    // The two hover markers follow the six press pictures: at 800 x 600 those end at 24062, the
    // plain hover marker is 24063 and the conflict one 24064.
    m_conflictMarker = LoadUiBitmap(ConflictMarker(mode));
    m_conflictOverMarker = LoadUiBitmap(ConflictMarker(mode) + 18);
    m_overMarker = LoadUiBitmap(ConflictMarker(mode) + 17);
    // One button is live for each device present, up to the four players. With three devices the
    // fourth button shows the no-device picture, and MarkDevices leaves it out.
    m_devicesShown = std::clamp(screens::DeviceCount(), 0, 4);
    for (int p = 0; p < 4; ++p) {
        auto* button = dynamic_cast<CPushButton*>(GetControl(kDevice0 + p));
        // No marker has been drawn yet in this showing; an id left from the last one would make
        // MarkDevices think there was something to erase.
        m_drawnMarker[p] = 0;
        if (!button) continue;
        if (p < m_devicesShown) {
            SetDeviceLooks(p, screens::GetControllerAssignment(p), false);
            button->SetHighlighted();
        } else {
            button->SetActiveBitmap(NoDeviceBitmap(mode));
            button->SetNormalBitmap(NoDeviceBitmap(mode));
            button->SetPressBitmap1(NoDeviceBitmap(mode));
            button->SetNormal();
        }
    }
    m_devicesDirty = true;

    m_fallbackNotice = std::make_unique<CZankMessageBox>(7912, 7911, 0);
    m_fallbackShown = false;
    m_conflictNotice = std::make_unique<CZankMessageBox>(7914, 7913, 0);
    m_conflictShown = false;

    // The first showing keeps the layout's own speech unless the game has just restarted, when it
    // is replaced by -1. Later showings use the repeat line.
    if (m_slideIns >= 1)
        SetSpeech(kSpeechAgain);
    else if (screens::IsRestart())
        SetSpeech(-1);
    ++m_slideIns;
    return true;
}

// The base class gets the call even when the panel is not active. The notices are dropped only on
// a real closing, and SlideIn makes new ones.
void COptionsSlideOut::SlideOut(bool immediate) {
    if (!IsActive()) {
        CSlideOut::SlideOut(immediate);
        return;
    }
    CSlideOut::SlideOut(immediate);
    m_fallbackNotice.reset();
    m_fallbackShown = false;
    m_conflictNotice.reset();
    m_conflictShown = false;
}

// With afterClick set, the first press picture becomes the same as the resting one. The separate
// press picture comes back when SlideIn calls this with false.
void COptionsSlideOut::SetDeviceLooks(int player, int device, bool afterClick) {
    auto* button = dynamic_cast<CPushButton*>(GetControl(kDevice0 + player));
    if (!button) return;
    const int mode = UiHost().GetResolution();
    button->SetActiveBitmap(DeviceBitmap(mode, device));
    button->SetNormalBitmap(DeviceBitmap(mode, device));
    button->SetPressBitmap1(afterClick ? DeviceBitmap(mode, device) : DevicePressBitmap(mode, device));
    // Under the pointer the button keeps the device's picture (the marker frames it): the
    // layout's own hover look is a bare frame, which would hide which device it is.
    button->SetPressBitmap2(DeviceBitmap(mode, device));
}

// The selected toggles follow the stored options; the one the restart box asks about shows as
// chosen while the box waits.
void COptionsSlideOut::ShowToggles() {
    const int effects = screens::GetOption(CGameOptions::OPTION_EFFECTS_LEVEL);
    for (int i = 0; i < 3; ++i)
        if (auto* t = dynamic_cast<CToggleButton*>(GetControl(kEffects0 + i))) t->SetChecked(i == effects);
    const int resolution = screens::GetOption(CGameOptions::OPTION_RESOLUTION);
    for (int i = 0; i < 2; ++i)
        if (auto* t = dynamic_cast<CToggleButton*>(GetControl(kResolution0 + i)))
            t->SetChecked(i == resolution || i == m_pendingResolution);
    // Which toggle has a click sound depends on the same options, so the two are brought up to
    // date together.
    UpdateClickSounds();
}

// The toggle already in force gets -1 as its sound id, since clicking it changes nothing; the
// others get their click sound back. A resolution still waiting for its answer does not count as
// in force here.
void COptionsSlideOut::UpdateClickSounds() {
    const int effects = screens::GetOption(CGameOptions::OPTION_EFFECTS_LEVEL);
    const int resolution = screens::GetOption(CGameOptions::OPTION_RESOLUTION);
    for (int i = 0; i < 3; ++i)
        if (CControl* c = GetControl(kEffects0 + i)) {
            if (i == effects)
                c->SetClickSoundId(-1);
            else
                c->SetClickSound();
        }
    for (int i = 0; i < 2; ++i)
        if (CControl* c = GetControl(kResolution0 + i)) {
            if (i == resolution)
                c->SetClickSoundId(-1);
            else
                c->SetClickSound();
        }
}

void COptionsSlideOut::OnControl(int index) {
    switch (index) {
    case kBack:
        // While two players share a device, Back shows the notice instead of leaving. The old
        // answer is cleared first, or the next Poll could take it for the answer to this notice.
        if (m_conflict) {
            ResetBoxAnswer();
            if (!m_conflictShown && m_conflictNotice) m_conflictShown = m_conflictNotice->Show();
        } else {
            screens::SetState(STATE_MAIN_SCREEN);
        }
        break;
    case kEffects0:
    case kEffects0 + 1:
    case kEffects0 + 2:
        screens::SetOption(CGameOptions::OPTION_EFFECTS_LEVEL, index - kEffects0);
        ShowToggles();
        break;
    case kResolution0:
    case kResolution0 + 1:
        ChooseResolution(index - kResolution0);
        ShowToggles();
        break;
    case kDevice0:
    case kDevice0 + 1:
    case kDevice0 + 2:
    case kDevice0 + 3: CycleDevice(index - kDevice0); break;
    default: break;
    }
}

void COptionsSlideOut::ChooseResolution(int resolution) {
    // Compared with the resolution in use, not the stored option. A box that is still waiting also
    // blocks a second choice, so m_pendingResolution always belongs to the box on show.
    if (resolution == UiHost().GetResolution() || m_restartBox) return;
    m_restartBox = std::make_unique<CZankMessageBox>(7910, 7909, 2);
    // The choice is only held here; Update stores it as an option once the player agrees.
    m_pendingResolution = resolution;
    if (!m_restartBox->Show()) {
        // No box to ask with: no restart either.
        m_restartBox.reset();
        m_pendingResolution = -1;
    }
}

void COptionsSlideOut::CycleDevice(int player) {
    const int count = std::max(screens::DeviceCount(), 1);
    int next = screens::GetControllerAssignment(player) + 1;
    // Past the last device the choice wraps: with three devices, 2 goes on to 0. An assignment
    // below -1 also ends at 0.
    if (next >= count || next < 0) next = 0;
    // The assignment takes effect at once, and the option keeps it. Adding the player number
    // relies on the controller options having consecutive values.
    screens::SetControllerAssignment(player, next);
    screens::SetOption(CGameOptions::OPTION_CONTROLLER1 + player, next);
    SetDeviceLooks(player, next, true);
    m_devicesDirty = true;
}

// The answer lives in the manager's message box panel, not in the CZankMessageBox objects, so one
// reset serves both notices.
void COptionsSlideOut::ResetBoxAnswer() {
    if (CSlideOutMan* man = GetManager())
        if (auto* box = dynamic_cast<CMessageBoxSlideOut*>(man->FindSlideOut(CSlideOutMan::kMessageBox)))
            box->ResetResult();
}

// Finds players who share a device and draws the markers over their buttons. It relies on
// m_devicesShown being at most 4, the size of the arrays used here.
void COptionsSlideOut::MarkDevices() {
    if (m_devicesDirty) {
        // Redrawing the buttons wipes whatever was drawn over them, so the remembered markers are
        // cleared with it.
        for (int p = 0; p < m_devicesShown; ++p)
            if (CControl* c = GetControl(kDevice0 + p)) c->Draw(false);
        for (int& m : m_drawnMarker) m = 0;
        m_devicesDirty = false;
    }
    m_conflict = false;
    for (bool& m : m_marks) m = false;
    int devices[4];
    for (int p = 0; p < m_devicesShown; ++p) devices[p] = screens::GetControllerAssignment(p);
    // Each pair is compared once. If players 0 and 2 both use device 1, both are marked and the
    // conflict flag is set; three players on one device are all marked through their pairs.
    for (int a = 0; a < m_devicesShown; ++a)
        for (int b = a + 1; b < m_devicesShown; ++b)
            if (devices[a] == devices[b]) {
                m_marks[a] = m_marks[b] = true;
                m_conflict = true;
            }
    COverlay* overlay = GetOverlay();
    // HitTest is given positions relative to the panel, so the panel's own corner is taken off the
    // mouse position.
    const int mx = UiHost().GetMouseX() - GetX(), my = UiHost().GetMouseY() - GetY();
    for (int p = 0; p < m_devicesShown; ++p) {
        CControl* c = GetControl(kDevice0 + p);
        if (!c) continue;
        const bool over = c->HitTest(mx, my);
        CBitmap* marker = m_marks[p] ? (over ? m_conflictOverMarker.get() : m_conflictMarker.get())
                                     : (over ? m_overMarker.get() : nullptr);
        // Id 0 stands for no marker, which lets one comparison notice a marker that appears,
        // changes or goes.
        const int id = marker ? marker->GetImageId() : 0;
        // A marker that goes takes the button's own look back first.
        if (id != m_drawnMarker[p] && m_drawnMarker[p]) c->Draw(false);
        m_drawnMarker[p] = id;
        // Drawn again every update: the button redraws itself as the pointer comes and goes,
        // and a marker drawn once would be left only where the button's corners are see-through.
        if (marker && overlay) overlay->BlitInto(c->GetX(), c->GetY(), marker->GetSurface(), true);
    }
}

void COptionsSlideOut::Update(int dt) {
    CSlideOut::Update(dt);

    // A slider's value is kept (and stored) once the player lets go of it.
    m_valueTick = false;
    // A slider being dragged is passed over, so a whole drag leads to one store and one sound.
    if (auto* s = dynamic_cast<CSliderBar*>(GetControl(kVolume));
        s && !s->IsDragging() && s->GetValue() != m_volume) {
        m_volume = s->GetValue();
        m_volumeChanged = m_valueTick = true;
    }
    if (auto* s = dynamic_cast<CSliderBar*>(GetControl(kMusic));
        s && !s->IsDragging() && s->GetValue() != m_music) {
        m_music = s->GetValue();
        m_musicChanged = m_valueTick = true;
    }
    if (m_volumeChanged) {
        screens::SetOption(CGameOptions::OPTION_VOLUME, m_volume);
        m_volumeChanged = false;
    }
    if (m_musicChanged) {
        screens::SetOption(CGameOptions::OPTION_BALANCE, m_music);
        m_musicChanged = false;
    }
    if (m_valueTick) UiHost().PlayUISound(kSliderSound);

    if (IsActive()) MarkDevices();

    if (m_restartBox) {
        const int answer = m_restartBox->Poll();
        if (answer == 1) {
            // The box goes first, so that no later Update polls it again. The new resolution and
            // the help state are both saved before the restart is requested.
            m_restartBox.reset();
            screens::SetOption(CGameOptions::OPTION_RESOLUTION, m_pendingResolution);
            m_pendingResolution = -1;
            ShowToggles();
            screens::SaveHelpState();
            screens::RequestRestart();
        } else if (answer == 2) {
            m_restartBox.reset();
            // With the pending value gone, ShowToggles checks only the stored resolution again.
            m_pendingResolution = -1;
            ShowToggles();
        }
    }
    // Both notices are handled alike, with pointers to the flags so that closing one clears the
    // member itself. Either answer just closes the notice, and Back can show the conflict notice
    // again later.
    for (auto [notice, shown] : {std::pair{m_fallbackNotice.get(), &m_fallbackShown},
                                 std::pair{m_conflictNotice.get(), &m_conflictShown}}) {
        if (!notice || !*shown) continue;
        const int answer = notice->Poll();
        if (answer == 1 || answer == 2) {
            ResetBoxAnswer();
            *shown = false;
        }
    }
    // Once a run: the display could not take the stored resolution and fell back to 640 x 480.
    if (m_previousState == kSlidingIn && GetState() == kShown && !m_fallbackShown && !m_fallbackDone &&
        screens::ResolutionFallback() && m_fallbackNotice) {
        m_fallbackShown = m_fallbackNotice->Show();
        // Set whatever Show returned, so the notice is tried only once.
        m_fallbackDone = true;
    }
    // Must come last: the test above needs the state from the update before to catch the moment
    // when sliding in ends.
    m_previousState = GetState();
}

// --- CMultiPlayerSlideOut ---------------------------------------------------------------------

bool CMultiPlayerSlideOut::SlideIn(bool immediate) {
    if (IsActive()) return true;
    for (int i = 0; i < 4; ++i) SetControlSound(i);
    CSlideOut::SlideIn(immediate);
    HighlightControls();
    DrawControls(true);
    return true;
}

void CMultiPlayerSlideOut::SlideOut(bool immediate) {
    if (!IsActive()) return;
    CSlideOut::SlideOut(immediate);
}

void CMultiPlayerSlideOut::OnControl(int index) {
    if (index == 0) {
        screens::SetState(STATE_MAIN_SCREEN2);
    } else if (index >= 1 && index <= 3) {
        // Buttons 1 to 3 stand for two to four players, so button 3 gives 4. The count is set
        // before the state changes; without a state manager it is left alone and the panel still
        // leads on.
        if (CGameStateMan* states = screens::GameStates()) states->SetPlayerCount(index + 1);
        screens::SetState(STATE_TRACK_FILE);
    }
}

// --- CControllerSlideOut ----------------------------------------------------------------------

bool CControllerSlideOut::SlideIn(bool immediate) {
    if (IsActive()) return true;
    CSlideOut::SlideIn(immediate);
    HighlightControls();
    DrawControls(true);
    return true;
}

// Only an active panel has its controls unhighlighted, but the base class is called in either
// case.
void CControllerSlideOut::SlideOut(bool immediate) {
    if (IsActive()) UnhighlightControls();
    CSlideOut::SlideOut(immediate);
}

void CControllerSlideOut::OnControl(int index) {
    if (index != 0) return;
    // The panel is closed at once, without waiting for a slide, before the next state is asked
    // for.
    SlideOut(true);
    screens::SetState(STATE_PRE_RACE);
}
