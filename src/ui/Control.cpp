/*
 * Builds panel controls from the host's numbered data and runs the push and toggle buttons on
 * them. m_state says whether a button is normal, active or disabled, while m_phase says whether it
 * shows plain (0), pressed (1) or hovered (2); Draw picks the picture from both. Mouse events
 * change the phase, redraw and report clicks to the owning panel through OnControl. A push button
 * springs back by counting down in Tick, whereas a toggle keeps its setting in the phase, or in
 * m_latched during a hover.
 */
#include "ui/Control.h"

#include "assets/Bitmap.h"
#include "ui/HelpManager.h"
#include "ui/Overlay.h"
#include "ui/SlideOut.h"
#include "ui/UiHost.h"

// Ids below 1 stand for "no picture", so null is a normal result here and callers test for it.
std::unique_ptr<CBitmap> LoadUiBitmap(int id) {
    if (id < 1) return nullptr;
    std::vector<uint8_t> bytes;
    if (!UiHost().LoadAsset(id, bytes)) return nullptr;
    return std::unique_ptr<CBitmap>(CreateBitmapFromTGA(std::move(bytes), id));
}

CControl::CControl(CSlideOut* owner, int index) : m_index(index), m_owner(owner) {
    m_activeX = ReadInt(106, 0);
    m_activeY = ReadInt(107, 0);
    m_normalX = ReadInt(127, -1);
    m_normalY = ReadInt(128, -1);
    // Both coordinates must be -1 to fall back to the active position; (-1, 40) is taken as
    // written.
    if (m_normalX == -1 && m_normalY == -1) {
        m_normalX = m_activeX;
        m_normalY = m_activeY;
    }
    m_width = ReadInt(112, 0);
    m_height = ReadInt(113, 0);
    for (int i = 0; i < 4; ++i) m_hot[i] = ReadInt(114 + i, 0);
    if (m_hot[0] == 0 && m_hot[1] == 0 && m_hot[2] == 0 && m_hot[3] == 0)
        m_hot[0] = m_hot[1] = m_hot[2] = m_hot[3] = -1;  // no hot zone: the box counts
    m_helpSpeech = ReadInt(139, -1);
    m_x = m_normalX;
    m_y = m_normalY;
}

CControl::~CControl() = default;

// The fallback is put in first and stays unless the host writes a value; without an owner it is
// returned directly.
int32_t CControl::ReadInt(int dataId, int32_t fallback) const {
    int32_t v = fallback;
    if (m_owner) UiHost().GetDataInt(m_owner->GetId(), dataId, v, m_index);
    return v;
}

COverlay* CControl::PanelOverlay() const { return m_owner ? m_owner->GetOverlay() : nullptr; }

bool CControl::PanelActive() const { return m_owner && m_owner->IsActive(); }

void CControl::PlaySound(int id) const {
    if (id != 0 && id != -1) UiHost().PlayUISound(id);
}

// The hot zone holds left, top, right and bottom relative to the control, and a left of -1 selects
// the whole box instead. Edges count as inside: zone 5, 5, 20, 15 on a control at (100, 50) covers
// x 105 to 120 and y 55 to 65.
bool CControl::HitTest(int x, int y) const {
    if (m_hot[0] != -1) {
        const int dx = x - m_x, dy = y - m_y;
        return m_hot[0] <= dx && dx <= m_hot[2] && m_hot[1] <= dy && dy <= m_hot[3];
    }
    return m_x <= x && x <= m_x + m_width && m_y <= y && y <= m_y + m_height;
}

// Depends on m_type, which the derived constructors set, so call it after construction. False
// leaves m_clickSound as it was.
bool CControl::SetClickSound() {
    switch (m_type) {
    case kPush: m_clickSound = 50100; return true;
    case kToggle: m_clickSound = 50101; return true;
    case kTextEdit:
    case kTextBox: m_clickSound = 50102; return true;
    case kMeter:
    case kSlider: return false;
    default: m_clickSound = 0; return true;
    }
}

// --- CPushButton ------------------------------------------------------------------------------

CPushButton::CPushButton(CSlideOut* owner, int index) : CControl(owner, index) {
    LoadPictures();
    m_type = kPush;
}

CPushButton::~CPushButton() = default;

void CPushButton::LoadPictures() {
    m_pressed = LoadUiBitmap(ReadInt(110, 0));
    m_active = LoadUiBitmap(ReadInt(108, 0));
    m_normal = LoadUiBitmap(ReadInt(109, 0));
    m_hover = LoadUiBitmap(ReadInt(111, 0));
    m_background.reset();
    if (m_pressed) {
        m_width = m_pressed->GetWidth();
        m_height = m_pressed->GetHeight();
        // A second bitmap made from the pressed picture's id, used as a buffer of matching size:
        // Draw overwrites its pixels with what lies under the button.
        m_background = LoadUiBitmap(m_pressed->GetImageId());
    }
    m_pressTime = ReadInt(118, 1);
    if (m_pressTime <= 0) m_pressTime = 1;
    m_countdown = 0;
    m_phase = 0;
    m_state = kNormal;
    m_lastX = m_lastY = -1;
    m_backgroundSaved = false;
    m_iconX = m_iconY = 0;
    m_eraseWhenDisabled = true;
}

// Changing a picture neither redraws the button nor alters its size or saved background.
void CPushButton::SetActiveBitmap(int id) { m_active = LoadUiBitmap(id); }
void CPushButton::SetNormalBitmap(int id) { m_normal = LoadUiBitmap(id); }
void CPushButton::SetPressBitmap1(int id) { m_pressed = LoadUiBitmap(id); }
void CPushButton::SetPressBitmap2(int id) { m_hover = LoadUiBitmap(id); }

void CPushButton::SetIcon(int id, int dx, int dy) {
    m_icon = id == -1 ? nullptr : LoadUiBitmap(id);
    m_iconX = m_icon ? dx : 0;
    m_iconY = m_icon ? dy : 0;
}

void CPushButton::PlayClickSound() { PlaySound(m_clickSound); }

// Setting the phase to 0 ends a press or hover in progress. The result is true in every case, so
// callers that test the state first return whether it changed.
bool CPushButton::ChangeState(int state, bool toActivePosition) {
    m_phase = 0;
    m_state = state;
    if (toActivePosition)
        MoveTo(m_activeX, m_activeY);
    else
        MoveTo(m_normalX, m_normalY);
    Draw(false);
    return true;
}

// An active button is redrawn with its phase intact, which Tick relies on when a press ends; going
// through ChangeState would lose the hover.
bool CPushButton::Highlight() {
    if (m_state == kActive) {
        Draw(false);
        return false;
    }
    if (m_state == kDisabled) return true;
    return ChangeState(kActive, true);
}

bool CPushButton::Unhighlight() { return m_state == kActive && ChangeState(kNormal, false); }

bool CPushButton::SetNormal() { return m_state != kNormal && ChangeState(kNormal, false); }

bool CPushButton::SetHighlighted() { return m_state != kActive && ChangeState(kActive, true); }

bool CPushButton::Disable() { return m_state != kDisabled && ChangeState(kDisabled, true); }

bool CPushButton::Enable() { return m_state == kDisabled && ChangeState(kActive, true); }

bool CPushButton::Draw(bool skipRestore) {
    if (!PanelActive()) return true;
    COverlay* overlay = PanelOverlay();
    if (!overlay) return true;
    CBitmap* picture = nullptr;
    if (m_state == kDisabled) {
        if (!m_eraseWhenDisabled) return true;
    } else if (m_state == kNormal) {
        picture = m_normal.get();
    } else if (m_phase == 1) {
        picture = m_pressed.get();
    } else if (m_phase == 2) {
        picture = m_hover ? m_hover.get() : m_active.get();
    } else {
        picture = m_active.get();
    }
    // Restoring comes before drawing and uses the last drawn position, because the button may have
    // moved since.
    if (m_backgroundSaved && !skipRestore && m_eraseWhenDisabled && m_background)
        overlay->BlitInto(m_lastX, m_lastY, m_background->GetSurface(), false);
    // Captured once, before the first picture goes down; a later capture would pick up the
    // button's own pixels.
    if (!m_backgroundSaved && m_background) {
        overlay->BlitFrom(m_x, m_y, m_background->GetSurface());
        m_backgroundSaved = true;
    }
    m_lastX = m_x;
    m_lastY = m_y;
    if (picture) overlay->BlitInto(m_x, m_y, picture->GetSurface(), true);
    if (m_icon) overlay->BlitInto(m_x + m_iconX, m_y + m_iconY, m_icon->GetSurface(), true);
    return true;
}

bool CPushButton::OnClick(int x, int y) {
    if (!HitTest(x, y) || m_state != kActive || (m_phase != 0 && m_phase != 2)) return false;
    // Remembered so that Tick can return to plain or hovered; a click during a press is refused
    // above.
    m_phaseBefore = m_phase;
    m_phase = 1;
    m_countdown = m_pressTime;
    Draw(false);
    // Shows the pressed picture before OnControl runs, however long the panel takes. The button
    // must survive that call, since the click sound is read from it afterwards.
    UiHost().PresentNow();
    if (m_owner) m_owner->OnControl(m_index);
    PlayClickSound();
    return true;
}

bool CPushButton::OnMouseEnter() {
    if (m_phase != 0) return false;
    m_phase = 2;
    if (m_hover) Draw(true);
    return true;
}

bool CPushButton::OnMouseLeave() {
    // The pointer left during the press, so Tick must end it as plain, not hovered.
    if (m_phase == 1) m_phaseBefore = 0;
    if (m_helpSpeech != -1)
        if (CHelpManager* help = CHelpManager::Instance()) help->ClearHoverItem(m_helpSpeech);
    if (m_phase != 2) return false;
    m_phase = 0;
    if (m_hover) Draw(false);
    return true;
}

void CPushButton::Tick() {
    if (m_phase == 1) {
        // With a press time of 3, the third tick ends the press. LoadPictures keeps the time at 1
        // or more.
        if (--m_countdown <= 0) {
            m_countdown = 0;
            m_phase = m_phaseBefore;
            Highlight();
        }
    }
}

void CPushButton::AnnounceHelpLine() {
    if (m_phase == 2 && m_helpSpeech != -1)
        if (CHelpManager* help = CHelpManager::Instance()) help->SetHoverItem(m_helpSpeech);
}

// --- CToggleButton ----------------------------------------------------------------------------

CToggleButton::CToggleButton(CSlideOut* owner, int index) : CPushButton(owner, index) {
    m_phase = 0;
    m_latched = 0;
    m_type = kToggle;
}

// A click ends the hover. For example, a toggle that is on and hovered has phase 2 and latched 1;
// the click sets both to 0, and the later OnMouseLeave finds no hover to undo, so it stays off.
bool CToggleButton::OnClick(int x, int y) {
    if (!HitTest(x, y)) return false;
    if (m_phase == 1 || (m_phase == 2 && m_latched == 1)) {
        m_latched = 0;
        m_phase = 0;
    } else {
        m_phase = 1;
        m_latched = 1;
    }
    Draw(false);
    if (m_owner) m_owner->OnControl(m_index);
    PlayClickSound();
    return true;
}

bool CToggleButton::OnMouseEnter() {
    if (m_phase != 0 && m_phase != 1) return false;
    // The hover takes over m_phase, so the on or off setting is parked here until OnMouseLeave
    // puts it back.
    m_latched = m_phase;
    m_phase = 2;
    if (m_hover) Draw(true);
    return true;
}

bool CToggleButton::OnMouseLeave() {
    if (m_helpSpeech != -1)
        if (CHelpManager* help = CHelpManager::Instance()) help->ClearHoverItem(m_helpSpeech);
    if (m_phase != 2) return false;
    m_phase = m_latched;
    if (m_hover) Draw(false);
    return true;
}

void CToggleButton::AnnounceHelpLine() {
    if (m_phase == 2 && m_helpSpeech != -1)
        if (CHelpManager* help = CHelpManager::Instance()) help->SetHoverItem(m_helpSpeech);
}

// Sets the toggle from code: no sound and no OnControl call. It also ends a hover, so a following
// OnMouseLeave does not overwrite the new setting.
void CToggleButton::SetChecked(bool on) {
    m_phase = on ? 1 : 0;
    Draw(false);
}
