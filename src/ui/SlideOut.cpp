#include "ui/SlideOut.h"

#include <algorithm>
#include <cmath>

#include "ui/HelpManager.h"
#include "ui/HelpPanel.h"
#include "ui/SlideOutMan.h"
#include "ui/TextControls.h"
#include "ui/UiHost.h"

CSlideOut::CSlideOut(int dataId, CSlideOutMan* manager, bool hasHelpPanel)
    : m_dataId(dataId), m_manager(manager), m_hasHelpPanel(hasHelpPanel) {}

CSlideOut::~CSlideOut() {
    // Release is virtual but a subclass is gone by now: the base part's clean-up only.
    CSlideOut::Release();
}

void CSlideOut::Init() {
    CUiHost& host = UiHost();
    CloseOverlay();
    int32_t speech = -1;
    host.GetDataInt(m_dataId, 384, speech, 0);
    m_speech = speech;
    int32_t picture = 0;
    host.GetDataInt(m_dataId, 100, picture, 0);
    m_pictureId = picture;
    float open[3] = {0, 0, 0}, closed[3] = {0, 0, 0};
    host.GetDataVector(m_dataId, 101, open, 0);
    host.GetDataVector(m_dataId, 102, closed, 0);
    m_openX = static_cast<int>(open[0]);
    m_openY = static_cast<int>(open[1]);
    m_closedX = static_cast<int>(closed[0]);
    m_closedY = static_cast<int>(closed[1]);
    m_x = m_closedX;
    m_y = m_closedY;
    m_slideState = kHidden;
    m_t = 0.0f;
    BuildControls();
    m_hovered = nullptr;
    m_initialised = true;
    InitControls();
    m_tickIndex = 0;
}

void CSlideOut::BuildControls() {
    CUiHost& host = UiHost();
    int32_t count = 0;
    host.GetDataInt(m_dataId, 103, count, 0);
    count = std::clamp<int32_t>(count, 0, kMaxControls);
    int sliders = 0;
    for (int i = 0; i < count; ++i) {
        // A count past the list reads no kind: no control, the indexes of the others unchanged.
        int32_t kind = -1;
        host.GetDataInt(m_dataId, 105, kind, i);
        std::unique_ptr<CControl> control;
        switch (kind) {
        case CControl::kPush: control = std::make_unique<CPushButton>(this, i); break;
        case CControl::kToggle: control = std::make_unique<CToggleButton>(this, i); break;
        case CControl::kTextEdit: control = std::make_unique<CTextEditControl>(this, i); break;
        case CControl::kMeter: control = std::make_unique<CPowerMeter>(this, i); break;
        case CControl::kTextBox: control = std::make_unique<CTextBoxControl>(this, i); break;
        case CControl::kSlider: control = std::make_unique<CSliderBar>(this, i, sliders++); break;
        case CControl::kDummy: control = std::make_unique<CDummyControl>(this, i); break;
        default: break;
        }
        if (control) m_controls.push_back(std::move(control));
    }
}

void CSlideOut::Release() {
    m_hovered = nullptr;
    m_controls.clear();
    CloseOverlay();
    m_active = false;
    m_initialised = false;
}

void CSlideOut::OpenOverlay() {
    CloseOverlay();
    m_overlay = std::make_unique<CCompoundOverlay>(m_dataId);
    UiHost().AddOverlay(m_overlay.get());
    m_overlayWidth = m_overlay->GetWidth();
    m_overlayHeight = m_overlay->GetHeight();
}

void CSlideOut::CloseOverlay() {
    if (!m_overlay) return;
    UiHost().RemoveOverlay(m_overlay.get());
    m_overlay.reset();
}

CHelpPanel* CSlideOut::AttachedHelp() const {
    CHelpPanel* help = m_hasHelpPanel && m_manager ? m_manager->GetHelpPanel() : nullptr;
    return help && help->IsAttached() && help->GetSlideOut() == this ? help : nullptr;
}

bool CSlideOut::SlideIn(bool immediate) {
    if (m_active) return true;
    CHelpPanel* help = m_hasHelpPanel && m_manager ? m_manager->GetHelpPanel() : nullptr;
    if (help) help->Attach(this);
    // A panel still sliding out keeps its overlay and turns back from where it is.
    if (!m_overlay) OpenOverlay();
    // The help panel lies over the panel: listed after it.
    if (help) help->ListOverlay();
    m_overlay->Show();
    if (immediate) {
        m_slideState = kShown;
        m_t = 1.0f;
        m_x = m_openX;
        m_y = m_openY;
        PlaceOverlay(1.0f);
    } else {
        m_slideState = kSlidingIn;
        PlaceOverlay(std::sin(m_t * 1.5707964f));
    }
    m_active = true;
    DrawControls(false);
    return true;
}

void CSlideOut::SlideOut(bool immediate) {
    if (m_slideState == kHidden) return;
    if (immediate) {
        m_slideState = kHidden;
        m_t = 0.0f;
        m_x = m_closedX;
        m_y = m_closedY;
        if (m_overlay) m_overlay->SetPosition(m_x, m_y);
        CloseOverlay();
    } else {
        m_slideState = kSlidingOut;
    }
    if (CHelpPanel* help = AttachedHelp()) {
        help->RemoveOverlay();
        help->Detach();
    }
    m_helpHovered = false;
    m_active = false;
}

void CSlideOut::PlaceOverlay(float f) {
    if (!m_overlay) return;
    m_overlay->SetPosition(m_x, m_y);
    m_overlay->SetBlend(f);
}

void CSlideOut::StepIn() {
    m_t += 0.05f;
    const float f = std::sin(m_t * 1.5707964f);
    m_x = static_cast<int>(m_closedX * (1.0f - f) + m_openX * f);
    m_y = static_cast<int>(m_closedY * (1.0f - f) + m_openY * f);
    if (m_t >= 1.0f) {
        m_t = 1.0f;
        m_slideState = kShown;
        m_x = m_openX;
        m_y = m_openY;
        if (m_speech != -1) {
            if (CHelpManager* help = CHelpManager::Instance())
                help->Speak(m_speech, 1);
            else
                UiHost().Speak(m_speech);
            m_speechPlayed = true;
        }
    }
    PlaceOverlay(f);
}

void CSlideOut::StepOut() {
    m_t -= 0.05f;
    const float f = std::sin(m_t * 1.5707964f);
    m_x = static_cast<int>(m_closedX * (1.0f - f) + m_openX * f);
    m_y = static_cast<int>(m_closedY * (1.0f - f) + m_openY * f);
    if (m_t > 0.0f) {
        PlaceOverlay(f);
        return;
    }
    m_t = 0.0f;
    m_slideState = kHidden;
    m_x = m_closedX;
    m_y = m_closedY;
    if (m_overlay) m_overlay->Hide();
    CloseOverlay();
}

void CSlideOut::Update(int dt) {
    (void)dt;
    if (m_slideState == kSlidingIn) {
        StepIn();
        DrawControls(false);
    } else if (m_slideState == kSlidingOut) {
        StepOut();
    }
    if (!m_controls.empty()) {
        if (m_tickIndex >= m_controls.size()) m_tickIndex = 0;
        m_controls[m_tickIndex]->Tick();
        m_tickIndex = (m_tickIndex + 1) % m_controls.size();
    }
    // Hover: the last control in list order under the pointer.
    const int px = UiHost().GetMouseX() - m_x, py = UiHost().GetMouseY() - m_y;
    CControl* under = nullptr;
    for (auto& c : m_controls)
        if (c->HitTest(px, py)) under = c.get();
    bool changed = false;
    if (CHelpPanel* help = AttachedHelp()) {
        const bool over = help->HitTest(UiHost().GetMouseX(), UiHost().GetMouseY());
        if (over != m_helpHovered) {
            if (m_helpHovered) help->OnMouseLeave();
            m_helpHovered = over && help->OnMouseEnter();
            changed = true;
        }
    }
    if (under != m_hovered) {
        if (m_hovered) m_hovered->OnMouseLeave();
        m_hovered = (under && under->OnMouseEnter()) ? under : nullptr;
        changed = true;
    }
    if (changed) DrawControls(true);
    // Every update, whatever control ticked: a resting pointer's line is then said once. Only
    // the panel in front speaks: a panel shown behind it (the editor's under its file box, any
    // panel under the message box) takes no clicks, and its controls' lines would talk over the
    // panel the player is using.
    if (under && IsInFront()) under->AnnounceHelpLine();
}

bool CSlideOut::IsInFront() const { return !m_manager || m_manager->GetCurrentSlideOut() == this; }

bool CSlideOut::OnMouseMove(int x, int y) {
    for (auto& c : m_controls) c->OnMouseMove(x, y);
    // The help panel works in screen coordinates.
    if (CHelpPanel* help = AttachedHelp()) {
        help->OnMouseMove(x + m_x, y + m_y);
        return help->HitTest(x + m_x, y + m_y);
    }
    return false;
}

bool CSlideOut::OnMouseButton(int x, int y, int button) {
    // Every control hears the click, whatever the others answered. A handler may slide the
    // panel out at once; the list itself stays until the panel is released.
    for (size_t i = 0; i < m_controls.size(); ++i) m_controls[i]->OnClick(x, y);
    // A handler may have slid the panel out, detaching the help panel.
    if (CHelpPanel* help = AttachedHelp()) return help->OnClick(x + m_x, y + m_y, button);
    return false;
}

void CSlideOut::DrawControls(bool flag) {
    for (auto& c : m_controls) c->Draw(flag);
    if (CHelpPanel* help = AttachedHelp()) help->Redraw(true);
}

CControl* CSlideOut::GetControl(int index) const {
    for (auto& c : m_controls)
        if (c->GetIndex() == index) return c.get();
    return nullptr;
}

bool CSlideOut::HitTest(int x, int y) const {
    if (!m_overlay) return false;
    for (auto& part : m_overlay->GetParts()) {
        const int l = part->COverlayBase::GetX(), t = part->COverlayBase::GetY();
        if (x >= l && x < l + part->GetWidth() && y >= t && y < t + part->GetHeight()) return true;
    }
    return false;
}

bool CSlideOut::IsTransparentAt(int x, int y) { return !m_overlay || m_overlay->IsTransparentAt(x, y); }

void CSlideOut::HighlightControls() {
    for (auto& c : m_controls) c->Highlight();
}

void CSlideOut::UnhighlightControls() {
    for (auto& c : m_controls) c->Unhighlight();
}

void CSlideOut::SetControlSound(int index) {
    if (CControl* c = GetControl(index)) c->SetClickSound();
}
