#include "ui/SlideOutMan.h"

#include "ui/HelpManager.h"
#include "ui/TextControls.h"
#include "ui/UiHost.h"

namespace {

CSlideOutMan* g_instance = nullptr;

struct PanelRow {
    bool help;
    int mode0, mode1;
};

// Index order; the data ids of 640x480 and 800x600.
constexpr PanelRow kPanels[CSlideOutMan::kPanelCount] = {
    {true, 38400, 38200},  {false, 37626, 37526}, {false, 34820, 34800}, {false, 39500, 39600},
    {false, 34860, 34840}, {false, 39751, 39701}, {true, 31000, 37300},  {true, 34600, 34500},
    {true, 34750, 34700},  {true, 32300, 32200},  {true, 32100, 32000},  {true, 37600, 37500},
    {true, 32400, 32450},  {true, 33200, 33000},  {false, 39560, 34519}, {true, 24540, 24040},
    {false, 39750, 39700}, {false, 39870, 39871}, {false, 39874, 39875},
};

}  // namespace

// --- CMessageBoxSlideOut ----------------------------------------------------------------------

bool CMessageBoxSlideOut::SlideIn(bool immediate) {
    if (IsActive()) return true;
    CSlideOut::SlideIn(immediate);
    if (GetOverlay()) GetOverlay()->SetOnTop(true);
    m_result = -1;
    HighlightControls();
    DrawControls(true);
    if (GetSpeech() != -1) UiHost().Speak(GetSpeech());
    SetControlSound(1);
    SetControlSound(2);
    return true;
}

void CMessageBoxSlideOut::SlideOut(bool immediate) {
    // A box already sliding out still obeys an immediate hide (a switch to or from the video).
    if (IsActive()) UnhighlightControls();
    CSlideOut::SlideOut(immediate);
}

void CMessageBoxSlideOut::OnControl(int index) {
    if (index != 1 && index != 2) return;
    m_result = index == 1 ? 1 : 0;
    if (GetManager()) GetManager()->SetSlideOut(GetManager()->GetPreviousSlideOut());
}

// --- CSlideOutMan -----------------------------------------------------------------------------

CSlideOutMan::CSlideOutMan() = default;

CSlideOutMan::~CSlideOutMan() { Shutdown(); }

CSlideOutMan* CSlideOutMan::Instance() { return g_instance; }

int CSlideOutMan::Init() {
    m_started = true;
    g_instance = this;
    m_helpPanel = std::make_unique<CHelpPanel>();
    // Every panel is made now, but each reads its data and decodes its pictures when it is
    // first looked up (FindSlideOut): the first screen needs two of the nineteen.
    for (int i = 0; i < kPanelCount; ++i) CreateSlideOut(i);
    return 0;
}

int CSlideOutMan::Shutdown() {
    for (auto& panel : m_slideOuts) panel->Release();
    m_slideOuts.clear();
    m_helpPanel.reset();
    m_current = nullptr;
    m_currentIndex = m_previousIndex = -1;
    m_boxOpen = false;
    m_started = false;
    if (g_instance == this) g_instance = nullptr;
    return 0;
}

bool CSlideOutMan::HasHelpPanel(int index) { return ValidateIndex(index) >= 0 && kPanels[index].help; }

bool CSlideOutMan::CreateSlideOut(int index) {
    if (ValidateIndex(index) < 0) return false;
    const int dataId = GetDataId(index);
    const bool help = kPanels[index].help;
    std::unique_ptr<CSlideOut> panel;
    if (m_factory) panel = m_factory(index, dataId, this, help);
    if (!panel) {
        if (index == kMessageBox)
            panel = std::make_unique<CMessageBoxSlideOut>(dataId, this, help);
        else
            panel = std::make_unique<CPanelSlideOut>(dataId, this, help);
    }
    m_slideOuts.push_back(std::move(panel));
    return true;
}

int CSlideOutMan::GetDataId(int index) const {
    if (ValidateIndex(index) < 0) return -1;
    switch (UiHost().GetResolution()) {
    case 0: return kPanels[index].mode0;
    case 1: return kPanels[index].mode1;
    default: return -1;
    }
}

CSlideOut* CSlideOutMan::FindSlideOut(int index) const {
    const int id = GetDataId(index);
    if (id == -1) return nullptr;
    for (auto& panel : m_slideOuts) {
        if (panel->GetId() != id) continue;
        // A panel is only seen through here, so here is where it is built, once.
        if (!panel->IsInitialised()) panel->Init();
        return panel.get();
    }
    return nullptr;
}

bool CSlideOutMan::ShowSlideOut(int index) {
    CSlideOut* panel = FindSlideOut(index);
    return panel && panel->SlideIn(false);
}

bool CSlideOutMan::HideSlideOut(int index) {
    CSlideOut* panel = FindSlideOut(index);
    if (!panel) return false;
    panel->SlideOut(false);
    if (panel == m_current) m_current = nullptr;
    return true;
}

void CSlideOutMan::HideAll(bool immediate) {
    // A panel not built yet has never been shown.
    for (auto& panel : m_slideOuts)
        if (panel->IsInitialised()) panel->SlideOut(immediate);
    m_current = nullptr;
}

bool CSlideOutMan::SetCurrent(int index) {
    CSlideOut* panel = FindSlideOut(index);
    if (!panel) return false;
    m_current = panel;
    return true;
}

bool CSlideOutMan::SetSlideOut(int index) {
    if (index == m_currentIndex) return false;
    index = ValidateIndex(index);
    if (m_currentIndex == kMessageBox) {
        HideSlideOut(kMessageBox);
        SetCurrent(index);
        m_previousIndex = kMessageBox;
        m_currentIndex = index;
        return true;
    }
    UiHost().StopSpeech();
    if (CHelpManager* help = CHelpManager::Instance()) help->ResetHover();
    switch (index) {
    case -1: HideAll(false); break;
    case 0:
        HideAll(false);
        ShowSlideOut(0);
        break;
    case 1:
    case 2:
        if (m_currentIndex != 0) {
            HideAll(false);
            ShowSlideOut(0);
        }
        ShowSlideOut(index);
        break;
    case 4:
    case kMessageBox: ShowSlideOut(index); break;
    default:
        HideAll(m_currentIndex == kVideo || index == kVideo);
        ShowSlideOut(index);
        break;
    }
    if (index != -1) SetCurrent(index);
    m_previousIndex = m_currentIndex;
    m_currentIndex = index;
    return true;
}

void CSlideOutMan::Reshow() {
    m_reshowing = true;
    HideAll(false);
    const int index = m_currentIndex;
    if (index < 0 || index >= kPanelCount) {
        m_reshowing = false;
        return;
    }
    // Under the message box lies the panel that asked: it comes back first, with its own
    // pairings, or answering the box would leave a hidden panel current and the screen stuck.
    const int under = index == kMessageBox ? m_previousIndex : -1;
    for (int shown : {under, index}) {
        if (shown < 0 || shown >= kPanelCount || (shown == kMessageBox && shown != index)) continue;
        if (shown == 1 || shown == 2) ShowSlideOut(0);
        if (shown == 4) ShowSlideOut(3);
        ShowSlideOut(shown);
    }
    SetCurrent(index);
    m_reshowing = false;
}

void CSlideOutMan::Update(int dt) {
    CUiHost& host = UiHost();
    int x = 0, y = 0, button = 0;
    if (host.TakeClick(x, y, button)) OnMouseButton(x, y, button);
    if (host.TakeMove(x, y)) OnMouseMove(x, y);
    for (auto& panel : m_slideOuts)
        if (panel->GetState() != CSlideOut::kHidden) panel->Update(dt);
    RepeatHeldButton();
}

void CSlideOutMan::OnMouseButton(int x, int y, int button) {
    if (m_current && m_current->GetState() == CSlideOut::kShown && m_current->HitTest(x, y))
        m_current->OnMouseButton(x - m_current->GetX(), y - m_current->GetY(), button);
}

void CSlideOutMan::OnMouseMove(int x, int y) {
    if (m_current && m_current->GetState() == CSlideOut::kShown && m_current->HitTest(x, y))
        m_current->OnMouseMove(x - m_current->GetX(), y - m_current->GetY());
}

// Controls compare positions in their panel's picture: the pointer is made relative to the
// panel here, as for clicks and moves, so that a slider dragged on a panel away from the screen's
// corner follows the pointer.
void CSlideOutMan::OnMouseDown(int x, int y, int button) {
    m_repeatCount = 0;
    m_heldButton = button;
    if (button != kHeldLeft || !m_current) return;
    for (auto& c : m_current->GetControls()) c->OnMouseDown(x - m_current->GetX(), y - m_current->GetY());
}

void CSlideOutMan::OnMouseUp(int x, int y) {
    if (m_current)
        for (auto& c : m_current->GetControls()) c->OnMouseUp(x - m_current->GetX(), y - m_current->GetY());
    m_repeatCount = 0;
    m_heldButton = kHeldNone;
}

void CSlideOutMan::OnChar(int character) {
    if (m_current && m_current->GetState() == CSlideOut::kShown) m_current->OnChar(character);
}

void CSlideOutMan::OnMouseWheel(int delta) {
    if (m_current && m_current->GetState() == CSlideOut::kShown) m_current->OnWheel(delta);
}

void CSlideOutMan::RepeatHeldButton() {
    if (m_heldButton != kHeldLeft && m_heldButton != kHeldRight) return;
    CUiHost& host = UiHost();
    if (!host.IsMouseButtonDown(m_heldButton)) return;
    if (++m_repeatCount < kHeldUpdates) return;
    if (m_current) m_current->OnMouseHeld(host.GetMouseX(), host.GetMouseY(), m_heldButton);
    m_repeatCount = 0;
    m_heldButton = kHeldNone;
}

// --- CZankMessageBox --------------------------------------------------------------------------

CZankMessageBox::CZankMessageBox(int firstTextId, int secondTextId, int layout)
    : m_layout(layout), m_secondText(secondTextId), m_firstText(firstTextId) {}

CZankMessageBox::~CZankMessageBox() {
    // A screen that goes while its box is shown must not leave the game believing a box is open.
    if (m_open)
        if (CSlideOutMan* man = CSlideOutMan::Instance()) man->SetBoxOpen(false);
}

bool CZankMessageBox::Show() {
    CSlideOutMan* man = CSlideOutMan::Instance();
    CSlideOut* panel = man ? man->FindSlideOut(CSlideOutMan::kMessageBox) : nullptr;
    if (!panel) return false;
    man->SetBoxOpen(true);
    m_open = true;
    UiHost().SetGameState(19);
    auto* b = dynamic_cast<CTextBoxControl*>(panel->GetControl(0));
    auto* a = dynamic_cast<CTextBoxControl*>(panel->GetControl(3));
    if (b) b->Draw(true);
    if (a) a->Draw(true);
    if (b) {
        b->SetText(m_secondText);
        b->Draw(true);
    }
    if (a) {
        a->SetText(m_firstText);
        a->Draw(true);
    }
    CControl* first = panel->GetControl(1);
    CControl* second = panel->GetControl(2);
    // The box is one panel for every question: its first button reads "Yes" from the panel's
    // own looks, and "OK" on a notice.
    if (auto* button = dynamic_cast<CPushButton*>(first)) {
        if (m_layout == 0) {
            const int look = kNoticeButtonLooks[UiHost().GetResolution() >= 1 ? 1 : 0];
            button->SetActiveBitmap(look);
            button->SetNormalBitmap(look + 1);
            button->SetPressBitmap1(look + 2);
            button->SetPressBitmap2(look + 3);
        } else {
            button->LoadPictures();
        }
    }
    if (first && second) {
        switch (m_layout) {
        case 0:
            // A notice: one answer only. The second button is taken off the box rather than
            // shown greyed, where it read as a second choice that did the same as the first.
            first->SetHighlighted();
            second->Disable();
            break;
        case 1:
            first->SetNormal();
            second->SetHighlighted();
            break;
        case 2:
            first->SetHighlighted();
            second->SetHighlighted();
            break;
        default: break;
        }
    }
    return true;
}

int CZankMessageBox::Poll() {
    CSlideOutMan* man = CSlideOutMan::Instance();
    if (!m_open || !man || !man->IsBoxOpen()) return -1;
    auto* box = dynamic_cast<CMessageBoxSlideOut*>(man->FindSlideOut(CSlideOutMan::kMessageBox));
    const int result = box ? box->GetResult() : -1;
    if (result == 1 || result == 0) {
        m_open = false;
        man->SetBoxOpen(false);
        return result == 1 ? 1 : 2;
    }
    return 0;
}
