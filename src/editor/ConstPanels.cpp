/*
 * Runs the track editor's panels: the construction panel with its palette and cost meter, the
 * choice of a new track's size, and the load/save menu. A press reaches a panel's OnControl, which
 * acts on the construction world or changes the game state through the editor host. On the
 * construction panel most presses then pass through CommonEnding, which brings the selected slot,
 * the held item and the world's mode back into step. Update does what has to wait: answers of
 * message boxes, delayed repeats of a press or a pointer move, and the slide-in speech. The world
 * belongs to the host and can be null, so it is tested before use.
 */
#include "editor/ConstPanels.h"

#include <algorithm>
#include <cmath>

#include "app/EventMan.h"
#include "app/GameStateMan.h"
#include "app/Message.h"
#include "app/ScreenMode.h"
#include "assets/PieceTables.h"
#include "assets/TrackFileList.h"
#include "editor/EditorHost.h"
#include "editor/WorldConstructMan.h"
#include "platform/text.h"
#include "screens/FrontEndWorlds.h"
#include "screens/PanelDrawing.h"
#include "screens/TrackFilePanel.h"
#include "ui/Control.h"
#include "ui/TextControls.h"
#include "world/RouteNodeMan.h"
#include "world/WorldContent.h"
#include "world/WorldGrid.h"
#include "world/WorldServices.h"

namespace {

constexpr int kUnsavedQuestion = 7656, kUnsavedTitle = 7655, kLoadQuestion = 7657;
// The unsaved title and this speech serve both questions, the one on leaving the editor and the
// one on loading another track.
constexpr int kSpeechUnsaved = 57225;
// The track file screen's save-failed box and its speech.
constexpr int kSaveFailedHint = 7495, kSaveFailedText = 7494;
constexpr int kSpeechSaveFailed = 57181;
constexpr int kSpeechGreeting = 57031, kSpeechSavedRouteBroken = 57176;

void Post(int id, double parameter = 0.0) {
    if (CEventMan* events = EditorHost().GetEvents()) events->PostMessage(CMessage(id, parameter));
}

// The result also indexes the picture tables, so a resolution that is not kScreen800 counts as
// kScreen640 instead of reaching past their two entries.
int Res() { return EditorHost().GetResolution() == kScreen800 ? kScreen800 : kScreen640; }

// The message box is one of the manager's own panels, so its speech is set there and not on the
// CZankMessageBox. Passing -1 takes the speech away once a box has been answered.
void SpeakMessageBox(int id) {
    if (CSlideOutMan* man = CSlideOutMan::Instance())
        if (CSlideOut* box = man->GetSlideOut(CSlideOutMan::kMessageBox)) box->SetSpeech(id);
}

// Tab pictures (unselected, selected) by group, at resolution index 1 and 0.
constexpr int kTabs[3][2][2] = {
    {{38403, 38419}, {38202, 38218}}, {{38417, 38433}, {38216, 38232}}, {{38409, 38425}, {38208, 38224}}};

}  // namespace

// ---- the cost meter ----

void CTrackCostMeter::SetValue(float cost) {
    // A cost above the limit is flagged, not stored: with a limit of 1000, 400 and then 1200
    // leaves m_value at 400 while the meter shows full. A cost equal to the limit is still stored.
    if (HasLimit() && cost > m_limit) {
        m_overLimit = true;
        return;
    }
    m_overLimit = false;
    m_value = cost;
}

float CTrackCostMeter::GetFraction() const {
    // Without a limit the meter stays empty, and the division below is not reached.
    if (!HasLimit()) return 0.0f;
    if (m_overLimit) return 1.0f;
    return std::clamp(m_value / m_limit, 0.0f, 1.0f);
}

// Rows of the empty picture, counted from the top: at height 200 and a quarter of the limit, 200 *
// 0.75 gives 150. The upper bound is kept at 0 or more because std::clamp needs its bounds in
// order.
int CTrackCostMeter::EmptyRows(int height) const {
    return std::clamp(int(std::lround(float(height) * (1.0f - GetFraction()))), 0, std::max(height, 0));
}

// The meter is two pictures that meet at one row, the empty one above and the full one below. The
// size is measured on the full picture and used for both, so they must be equally large; nothing
// is drawn if it can't be had.
void CTrackCostMeter::Draw(CSlideOut& panel, int resolution) const {
    const int full = resolution == kScreen800 ? 38249 : 38450,
              empty = resolution == kScreen800 ? 38255 : 38456;
    const int x = resolution == kScreen800 ? 605 : 480, y = resolution == kScreen800 ? 90 : 70;
    int w = 0, h = 0;
    if (!GetPanelBitmapSize(full, w, h)) return;
    const int top = EmptyRows(h);
    if (top > 0) {
        const pf::Rect part{0, 0, w, top};
        DrawPanelBitmap(panel, empty, x, y, &part);
    }
    if (top < h) {
        const pf::Rect part{0, top, w, h};
        // The source rectangle starts at row top and so does the place on the panel, which keeps
        // the full picture's rows where they would be if it were drawn whole.
        DrawPanelBitmap(panel, full, x, y + top, &part);
    }
}

// ---- the main panel ----

CConstSlideOut::CConstSlideOut(int dataId, CSlideOutMan* manager, bool hasHelpPanel)
    : CSlideOut(dataId, manager, hasHelpPanel) {}

CConstSlideOut::~CConstSlideOut() = default;

// Asked of the host at each use and not kept, so the panel holds no pointer that could outlive the
// world.
CWorldConstructMan* CConstSlideOut::World() const { return EditorHost().GetWorld(); }

// While this is true the panel leaves the selected slot, the held item and the world's mode alone,
// so that the lifted start piece stays in hand. Without a world it is false.
bool CConstSlideOut::HoldingStart() const {
    CWorldConstructMan* world = World();
    return world && world->IsHoldingStartPiece();
}

// The round is city, desert, jungle, ice and back to city, cut short at the first closed theme.
// With jungle closed it swaps city and desert, whatever ice's state; with only ice closed, jungle
// leads to city. An unknown theme leads to city.
int CConstSlideOut::NextTheme(int theme, int progress) {
    using namespace theme;
    if (!CTrackFileSlideOut::IsThemeOpen(kJungle, progress)) return theme == kCity ? kDesert : kCity;
    if (!CTrackFileSlideOut::IsThemeOpen(kIce, progress)) {
        if (theme == kCity) return kDesert;
        if (theme == kDesert) return kJungle;
        return kCity;
    }
    switch (theme) {
    case kCity: return kDesert;
    case kDesert: return kJungle;
    case kJungle: return kIce;
    default: return kCity;
    }
}

// Keeps a theme that exists and is open, otherwise takes the one NextTheme gives: ice while it is
// closed becomes city. The range is tested first, so IsThemeOpen is not asked about a number
// outside the themes.
int CConstSlideOut::OpenTheme(int theme, int progress) {
    return theme >= 0 && theme < theme::kCount && CTrackFileSlideOut::IsThemeOpen(theme, progress)
               ? theme
               : NextTheme(theme, progress);
}

// Changes the palette alone; the world keeps its theme, unlike in OnThemeChanged. The theme button
// goes on showing the world's.
void CConstSlideOut::ShowTheme(int theme) {
    m_palette.SetThemeIndex(theme);
    RefreshPaletteButtons();
}

// Gives -1 for silence. The broken route is mentioned just after a save, which works because this
// runs while the panel slides in, before Update takes the just-saved flag in the shown state.
int CConstSlideOut::ChooseSlideInSpeech() const {
    CEditorHost& host = EditorHost();
    switch (host.GetPreviousState()) {
    case STATE_MAIN_SCREEN: return kSpeechGreeting;
    case STATE_TRACK_FILE: {
        CRouteNodeMan* route = host.GetRoute();
        return host.IsJustSaved() && route && route->IsRouteBroken() ? kSpeechSavedRouteBroken : -1;
    }
    default: return -1;
    }
}

bool CConstSlideOut::SlideIn(bool immediate) {
    // A panel that is already active skips the set-up, so a repeated call does not lose the page
    // or the selected slot.
    if (IsActive()) return CSlideOut::SlideIn(immediate);
    for (int id : {2, 4, 5, 6, 7, 8, 9, 10, 11}) SetControlSound(id);
    SetSlideSound();
    CWorldConstructMan* world = World();
    // The world's mode is set aside during the set-up and the base class's slide-in, then
    // restored. The -1 for a missing world fails the later test, so nothing is restored then.
    const int mode = world ? world->GetMode() : -1;
    if (world) world->SetMode(CWorldConstructMan::kNoMode);
    m_selectedSlot = -1;
    m_palette.SetGroup(CPieceTables::kTrackGroup);
    if (world) {
        // The world decides the theme and the palette follows it, which drops a theme the palette
        // may have been given by ShowTheme alone.
        const int theme = world->Content().Services().GetWorldTheme();
        m_palette.SetThemeIndex(theme);
        world->SetTheme(theme);
    }
    m_palette.SetPage(0);
    ShowTabPictures(0);
    const bool shown = CSlideOut::SlideIn(immediate);
    if (world && mode >= 0) world->SetMode(mode);
    RefreshPaletteButtons();
    if (world) SetTrackName(world->GetTrackName());
    // Chosen while sliding in (Update), when the game state has become this panel's, and spoken
    // through the editor's voice when the slide-in has ended, where its other lines go.
    m_slideInSpeech = -1;
    SetSpeech(-1);
    return shown;
}

void CConstSlideOut::SetTrackName(const std::string& name) {
    // The box is drawn over, not cleared, while the panel slides in: a shorter name (the new
    // track's default after a long typed one) must clear the old one's letters now.
    // The name is kept as it was typed (a byte a letter, or a file's UTF-8): shown, it is read
    // once as the panels read text, then cut to the box's one line.
    if (auto* box = dynamic_cast<CTextBoxControl*>(GetControl(kName))) {
        box->SetFittedText(pf::text::TextAsUtf8(name));
        box->Draw(true);
    }
}

void CConstSlideOut::ShowTabPictures(int tab) {
    const int r = Res();
    for (int g = 0; g < 3; ++g)
        if (CPushButton* b = PanelButton(*this, kFirstTab + g)) {
            // All four looks get the same picture, so hovering or pressing does not alter a tab;
            // being selected is what shows. For group 1 at resolution index 1 the selected picture
            // is 38232 and the other 38216.
            const int picture = kTabs[g][r][g == tab ? 1 : 0];
            SetButtonLooks(*b, picture, picture, picture, picture);
            // Drawn now: the tab under the pointer keeps its state, so nothing else redraws it.
            b->Draw(false);
        }
}

// Rebuilds the looks of slots, tabs, lighting and theme buttons from the palette and the world. It
// changes none of their state, so it can be called after any change to either, and has to be for
// the change to show.
void CConstSlideOut::RefreshPaletteButtons() {
    CEditorHost& host = EditorHost();
    const int r = Res();
    for (int s = 0; s < CConstructionPalette::kSlots; ++s) {
        CPushButton* b = PanelButton(*this, kFirstSlot + s);
        if (!b) continue;
        const int asset = m_palette.GetSlotAsset(s);
        const bool arrow =
            m_palette.GetGroup() == CPieceTables::kTrackGroup && s == CConstructionPalette::kArrowSlot;
        // The lock is looked up by the piece's number within its group, 15 to a page: slot 4 of
        // page 2 is number 34. Empty slots are ruled out first.
        const bool locked =
            asset >= 0 && host.IsPieceLocked(m_palette.GetPage() * 15 + s, m_palette.GetGroup());
        const int image = locked ? (r == 1 ? 38260 : 38460) : m_palette.GetSlotImageId(s, r);
        b->SetIcon(image, r == 0 ? -2 : 0, r == 0 ? -2 : 0);
        if (image < 0 || locked)
            b->SetNormal();
        else
            b->SetHighlighted();
        if (asset >= 0) {
            // Entry 394 of a piece's data is its help speech, with -1 for none. Locked pieces
            // share a single line instead.
            const int speech = locked ? 57207 : host.GetDataInt(asset, 394, -1);
            if (speech != -1) b->SetHelpSpeech(speech);
        }
        // The slot that turns the page has to look usable even if the test above, which goes by
        // picture and lock, set it to normal.
        if (arrow && m_palette.GetPageArrows() != CConstructionPalette::kNone) b->SetHighlighted();
        b->Draw(false);
    }
    for (int g = 0; g < 3; ++g)
        if (CPushButton* b = PanelButton(*this, kFirstTab + g)) {
            // The other way round from the slots: the current group's tab is the normal one and
            // the tabs that can be switched to are highlighted.
            if (g == m_palette.GetGroup())
                b->SetNormal();
            else
                b->SetHighlighted();
        }
    CWorldConstructMan* world = World();
    const int theme = world ? world->Content().Services().GetWorldTheme() : 0;
    const bool lit = world ? world->Content().Services().GetLightingMode() : true;
    if (CPushButton* b = PanelButton(*this, kLighting)) {
        if (r == 1)
            lit ? SetButtonLooks(*b, 38207, 38239, 38223) : SetButtonLooks(*b, 38211, 38243, 38227);
        else
            lit ? SetButtonLooks(*b, 38408, 38440, 38424) : SetButtonLooks(*b, 38412, 38444, 38428);
    }
    // The themes' pictures follow one another, so the theme number is added to the first: theme 2
    // at resolution index 1 gives 38205. Renumbering the themes would show the wrong pictures.
    if (CPushButton* b = PanelButton(*this, kTheme)) {
        if (r == 1)
            SetButtonLooks(*b, 38203 + theme, 38235 + theme, 38219 + theme);
        else
            SetButtonLooks(*b, 38404 + theme, 38436 + theme, 38420 + theme);
    }
}

void CConstSlideOut::ShowGroup(int group) {
    m_palette.SetGroup(group);
    RefreshPaletteButtons();
}

// The page before is asked for without a range test here; the buttons are redrawn just when
// SetPage returns true.
void CConstSlideOut::PreviousPage() {
    if (m_palette.SetPage(m_palette.GetPage() - 1)) RefreshPaletteButtons();
}

void CConstSlideOut::NextPage() {
    if (m_palette.SetPage(m_palette.GetPage() + 1)) RefreshPaletteButtons();
}

// Letting go with -1 resets the tool directly and not through SetToolMode, so no message is posted
// and the world's held item is not touched.
void CConstSlideOut::SetHeldAsset(int asset) {
    if (asset == -1) {
        m_toolMode = kToolNone;
        m_heldAsset = -1;
        return;
    }
    m_heldAsset = asset;
    RefreshPaletteButtons();
}

void CConstSlideOut::SetToolMode(int mode) {
    // Leaving the item tool for another one empties the hand, here and in the world, before the
    // new tool is announced. Choosing the item tool again keeps the piece but posts its message
    // once more.
    if (m_toolMode == kToolItem && mode != kToolItem) {
        m_heldAsset = -1;
        if (CWorldConstructMan* world = World()) world->SetHeldItem(-1, false);
        RefreshPaletteButtons();
    }
    m_toolMode = mode;
    if (mode == kToolItem) Post(ZANKMSG_EDITOR_ADD_MODE);
    if (mode == kToolEraser) Post(ZANKMSG_EDITOR_ERASE_MODE);
}

void CConstSlideOut::SelectPaletteSlot(int slot) {
    // Choosing the selected slot again does nothing here; CommonEnding handles putting a piece
    // away.
    if (slot == m_selectedSlot) return;
    m_selectedSlot = slot;
    RefreshPaletteButtons();
    // The pointer's picture depends on the selected slot but is worked out on mouse moves, so a
    // move to the present place is played to bring it up to date.
    OnMouseMove(EditorHost().GetMouseX(), EditorHost().GetMouseY());
}

void CConstSlideOut::SelectPaletteItem(int asset) {
    const int slot = m_palette.FindSlot(asset);
    if (slot >= 0) SelectPaletteSlot(slot);
}

void CConstSlideOut::ReleaseEraserButton() {
    // Lets go of the button alone; the tool and the world's mode stay as they are.
    if (auto* b = dynamic_cast<CToggleButton*>(GetControl(kEraser))) b->SetChecked(false);
}

void CConstSlideOut::SetCostLimit(bool largeGrid) {
    // The two grids have their own limits, entry 408 for the large one and 407 for the small, with
    // 0 when the data has none.
    m_meter.SetLimit(EditorHost().GetDataFloat(kCostAsset, largeGrid ? 408 : 407, 0.0f));
}

// Unlike the theme button in OnControl, this neither marks the track unsaved nor rebuilds the
// route. The hand is emptied last, which also resets the tool.
void CConstSlideOut::OnThemeChanged(int theme) {
    m_palette.SetThemeIndex(theme);
    if (CWorldConstructMan* world = World()) world->SetTheme(theme);
    RefreshPaletteButtons();
    Post(ZANKMSG_EDITOR_THEME_CHANGED, theme);
    SetHeldAsset(-1);
}

void CConstSlideOut::Print() { EditorHost().PrintScreen(World() ? World()->GetTrackName() : std::string()); }

// A saved track, or no world, changes the state at once. Otherwise the wanted state waits in
// m_boxState until Update reads the box's answer, so the caller must not count on having left when
// this returns.
void CConstSlideOut::LeaveTo(int state) {
    CWorldConstructMan* world = World();
    if (!world || world->IsTrackSaved()) {
        EditorHost().SetState(state);
        return;
    }
    m_box = std::make_unique<CZankMessageBox>(kUnsavedQuestion, kUnsavedTitle, 2);
    m_boxState = state;
    // A box that can't be shown could not be answered either, so it is dropped and the editor
    // stays open.
    if (m_box->Show())
        SpeakMessageBox(kSpeechUnsaved);
    else
        m_box.reset();
}

void CConstSlideOut::Update(int dt) {
    CEditorHost& host = EditorHost();
    // The countdown is in updates, not milliseconds: set to 5, it reaches 0 on the fifth. The flag
    // is cleared before the press is repeated because OnControl may set it again.
    if (m_retry && --m_retryCountdown <= 0) {
        m_retry = false;
        OnControl(kTestDrive);
    }
    if (m_pointerRefresh && --m_pointerCountdown <= 0) {
        m_pointerRefresh = false;
        OnMouseMove(host.GetMouseX(), host.GetMouseY());
    }
    switch (GetState()) {
    case kShown:
        if (host.TakeJustSaved()) host.PlayUISound(50031);
        // Once after every slide-in: the panel is not updated while hidden, so the entered flag
        // may still be set from an earlier visit.
        if (m_slideInSpeech != -1) host.Speak(m_slideInSpeech, 1);
        m_slideInSpeech = -1;
        if (!m_entered) {
            m_entered = true;
            HighlightControls();
            RefreshPaletteButtons();
            if (!host.IsPrintingAvailable()) {
                static const int kNoPrinter[2] = {38451, 38276};
                // The button keeps its press: the print manager's answer says there is no printer.
                ShowPrintUnavailable(*this, kPrint, kNoPrinter, NoPrinterPress::kSaysSo);
            }
        }
        break;
    case kHidden:
        if (m_entered) UnhighlightControls();
        m_entered = false;
        break;
    // Chosen anew in each update of the slide, so the line spoken is the one that held at its end.
    case kSlidingIn: m_slideInSpeech = ChooseSlideInSpeech(); break;
    default: break;
    }
    if (CWorldConstructMan* world = World())
        if (CWorldGrid* grid = world->Content().GetWorldGrid()) m_meter.SetValue(grid->GetTrackCost());
    if (GetState() == kShown) m_meter.Draw(*this, Res());
    if (m_box) {
        // Answer 1 goes on to the waiting state; 2 or a negative answer just closes the box; with
        // 0 it stays open and is polled again in the next update.
        const int answer = m_box->Poll();
        if (answer == 1) {
            SpeakMessageBox(-1);
            host.SetState(m_boxState);
        }
        if (answer == 1 || answer == 2 || answer < 0) m_box.reset();
    }
    CSlideOut::Update(dt);
    // The selection frame comes after the base class's update so that it lies over whatever that
    // draws in the slot.
    if (m_selectedSlot >= 0 && GetState() == kShown)
        if (CControl* c = GetControl(kFirstSlot + m_selectedSlot))
            DrawPanelBitmap(*this, Res() == kScreen800 ? 38261 : 38461, c->GetX(), c->GetY());
}

bool CConstSlideOut::OnMouseMove(int x, int y) {
    const bool handled = CSlideOut::OnMouseMove(x, y);
    CWorldConstructMan* world = World();
    if (!world || world->GetMode() != CWorldConstructMan::kAddItem) return handled;
    int image = CWorldConstructMan::kPointerHand;
    // The panel's own piece goes before the world's held item, which stands in when the panel has
    // none.
    const int asset = m_heldAsset >= 0 ? m_heldAsset : world->GetHeldItem();
    // Right of this edge lies the panel, where the pointer shows the piece; left of it, over the
    // grid, it is the hand.
    if ((m_selectedSlot >= 0 || asset >= 0) && x > (Res() == kScreen800 ? 630 : 500)) {
        // A piece's pointer picture lies at a fixed distance from its asset number: asset 1000
        // would use 1100 at kScreen800 and 1200 otherwise. A selected slot without an asset keeps
        // the hand.
        const int picture = asset >= 0 ? asset + (Res() == kScreen800 ? 100 : 200) : -1;
        if (picture > 0) image = picture;
    }
    // The world is told only of a change, since this runs for each mouse move.
    if (image != m_lastPointerImage) {
        m_lastPointerImage = image;
        world->SetAddModeCursorImage(image);
    }
    return handled;
}

void CConstSlideOut::OnPaletteSlot(int slot) {
    CWorldConstructMan* world = World();
    if (m_palette.GetGroup() == CPieceTables::kTrackGroup && slot == CConstructionPalette::kArrowSlot &&
        m_palette.GetPageArrows() != CConstructionPalette::kNone) {
        // The selection is a slot number, not a piece, so after a page turn it would mark a
        // different piece.
        if (!HoldingStart()) m_selectedSlot = -1;
        if (m_palette.GetPageArrows() == CConstructionPalette::kNext)
            NextPage();
        else
            PreviousPage();
        return;
    }
    const int asset = m_palette.GetSlotAsset(slot);
    if (asset < 0) return;
    // m_selectedSlot is deliberately not updated here: CommonEnding runs next and compares the
    // pressed slot with the old selection to tell a new choice from a second press.
    if (!HoldingStart() && slot != m_selectedSlot) {
        SetToolMode(kToolItem);
        m_heldAsset = asset;
        const bool overPanel = EditorHost().GetMouseX() > (Res() == kScreen800 ? 630 : 500);
        if (world) world->SetHeldItem(asset, overPanel);
    }
    RefreshPaletteButtons();
    // OnMouseMove leaves the pointer alone unless the world is in kAddItem mode, so it is run once
    // more on the second update from now.
    m_pointerRefresh = true;
    m_pointerCountdown = 2;
}

// Runs after the action of a press, so it sees the page and group that the action left. It
// releases the eraser and then settles the selected slot and the world's mode.
void CConstSlideOut::CommonEnding(int control) {
    CWorldConstructMan* world = World();
    if (auto* eraser = dynamic_cast<CToggleButton*>(GetControl(kEraser)); eraser && eraser->IsOn()) {
        // A pending refresh is the sign that OnPaletteSlot has just handled a piece slot, so the
        // tool is not set a second time.
        if (!m_pointerRefresh) SetToolMode(kToolItem);
        eraser->SetChecked(false);
    }
    if (!world || world->IsHoldingStartPiece()) return;
    // An arrow or an empty slot has no asset here and is treated like any other button, which
    // drops the selection.
    const bool itemSlot =
        control >= kFirstSlot && control <= kLastSlot && m_palette.GetSlotAsset(control - kFirstSlot) >= 0;
    if (itemSlot) {
        const int slot = control - kFirstSlot;
        const int mode = world->GetMode();
        if (mode == CWorldConstructMan::kAddItem || mode == CWorldConstructMan::kEraser) {
            // A second press puts the piece away: with slot 3 selected, pressing 3 returns to
            // picking up, while pressing 5 moves the selection to 5.
            if (slot == m_selectedSlot) {
                world->SetMode(CWorldConstructMan::kPickUp);
                world->SetHeldItem(-1, false);
                m_selectedSlot = -1;
                RefreshPaletteButtons();
            } else {
                SelectPaletteSlot(slot);
            }
        } else if (mode == CWorldConstructMan::kPickUp) {
            SelectPaletteSlot(slot);
        }
        return;
    }
    m_selectedSlot = -1;
    world->SetMode(CWorldConstructMan::kPickUp);
    world->SetHeldItem(-1, false);
}

void CConstSlideOut::OnControl(int index) {
    CEditorHost& host = EditorHost();
    CWorldConstructMan* world = World();
    switch (index) {
    case kTheme:
        if (!world || HoldingStart()) break;
        {
            const int theme =
                NextTheme(world->Content().Services().GetWorldTheme(), host.GetCampaignProgress());
            m_palette.SetThemeIndex(theme);
            world->SetTheme(theme);
            // Every piece of the track changed with it: leaving now asks first.
            world->SetTrackSaved(false);
            world->SetMode(CWorldConstructMan::kPickUp);
            world->SetHeldItem(-1, false);
            RefreshPaletteButtons();
            world->BuildRoute();
        }
        break;
    case kLighting:
        if (!world) break;
        world->Content().Services().SetLighting(!world->Content().Services().GetLightingMode());
        // The track keeps its lighting: leaving now asks first.
        world->SetTrackSaved(false);
        RefreshPaletteButtons();
        world->BuildRoute();
        break;
    case kEraser: {
        // The button has already switched when this runs, so IsOn gives the state the press led
        // to. With the start piece in hand the press is undone.
        auto* eraser = dynamic_cast<CToggleButton*>(GetControl(kEraser));
        if (HoldingStart()) {
            if (eraser) eraser->SetChecked(false);
            return;
        }
        m_selectedSlot = -1;
        if (eraser && eraser->IsOn())
            SetToolMode(kToolEraser);
        else if (world)
            world->SetMode(CWorldConstructMan::kPickUp);
        // Returns instead of breaking, because CommonEnding would find the eraser on and release
        // it at once.
        return;
    }
    case kNewTrack:
        if (HoldingStart()) break;
        LeaveTo(STATE_CONSTRUCTION_NEW);
        break;
    case kNextView: Post(ZANKMSG_EDITOR_NEXT_VIEW); break;
    case kLoadSave:
        if (HoldingStart()) break;
        // No question about unsaved work here; the load/save panel asks it if loading is chosen.
        host.SetState(STATE_LOADSAVE);
        Post(ZANKMSG_STATE_LOADSAVE_ACTIVATED);
        break;
    case kPrint: Print(); break;
    case kDistance: Post(ZANKMSG_EDITOR_RESET_VIEW); break;
    case kTestDrive: {
        auto* eraser = dynamic_cast<CToggleButton*>(GetControl(kEraser));
        // With the eraser on, the drive is put off: the break leads to CommonEnding, which
        // releases the eraser, and Update repeats the press five updates later.
        if (eraser && eraser->IsOn()) {
            m_retry = true;
            m_retryCountdown = 5;
            break;
        }
        // A start piece still in hand gets a spoken line instead of a drive. With none placed the
        // press has no effect on the game state.
        if (HoldingStart())
            host.Speak(57033, 1);
        else if (world && world->HasPlacedStartPiece())
            host.SetState(STATE_RACE);
        break;
    }
    case kExit:
        // The start piece in hand goes back where it was lifted before the editor is left.
        if (world && world->PutBackStartPiece()) world->SetMode(CWorldConstructMan::kPickUp);
        LeaveTo(STATE_MAIN_SCREEN);
        break;
    default:
        if (index >= kFirstTab && index < kFirstTab + 3) {
            // Slot numbers mean other pieces in another group, so the selection does not carry
            // over.
            if (!HoldingStart()) m_selectedSlot = -1;
            ShowGroup(index - kFirstTab);
            ShowTabPictures(index - kFirstTab);
            if (index == kFirstTab) RefreshPaletteButtons();
        } else if (index >= kFirstSlot && index <= kLastSlot) {
            OnPaletteSlot(index - kFirstSlot);
        }
        break;
    }
    CommonEnding(index);
}

// ---- the new-track panel ----

bool CConstrNewSlideOut::SlideIn(bool immediate) {
    const bool shown = CSlideOut::SlideIn(immediate);
    HighlightControls();
    return shown;
}

void CConstrNewSlideOut::OnControl(int index) {
    CEditorHost& host = EditorHost();
    CWorldConstructMan* world = host.GetWorld();
    if ((index == kSmallTrack || index == kLargeTrack) && world) {
        const bool large = index == kLargeTrack;
        // Before the construction panel slides in again, so that its palette shows the theme
        // the new track is made in.
        world->OpenThemeForProgress();
        world->Content().Services().SetConstructionLights(large);
        Post(ZANKMSG_EDITOR_NEW_TRACK);
        world->Content().ChangeGridSize(large ? gridsize::kLarge : gridsize::kSmall);
        world->SetDefaultTrackName();
    }
    // Relies on the control numbers from kSmallTrack to kBack being in one run. The back button
    // comes here without touching the track.
    if (index >= kSmallTrack && index <= kBack) host.SetState(STATE_CONSTRUCTION);
}

// ---- the load/save panel ----

CConstrLoadSaveSlideOut::~CConstrLoadSaveSlideOut() = default;

bool CConstrLoadSaveSlideOut::SlideIn(bool immediate) {
    const bool shown = CSlideOut::SlideIn(immediate);
    HighlightControls();
    return shown;
}

// Boxes left unanswered go with the panel; otherwise Update would poll them on the next visit.
void CConstrLoadSaveSlideOut::SlideOut(bool immediate) {
    m_box.reset();
    m_saveFailed.reset();
    CSlideOut::SlideOut(immediate);
}

void CConstrLoadSaveSlideOut::OpenTrackFiles(int selectorMode) {
    // The selector's mode is set before the state changes, so that it is in place when the track
    // file screen is entered.
    EditorHost().SetSelectorMode(selectorMode);
    EditorHost().SetState(STATE_TRACK_FILE);
}

void CConstrLoadSaveSlideOut::Update(int dt) {
    if (m_box) {
        const int answer = m_box->Poll();
        if (answer == 1) {
            SpeakMessageBox(-1);
            OpenTrackFiles(CWorldTrackSelectorMan::kLoad);
        }
        if (answer == 1 || answer == 2 || answer < 0) m_box.reset();
    }
    // This box offers no choice, so any answer other than 0 closes it.
    if (m_saveFailed && m_saveFailed->Poll() != 0) {
        SpeakMessageBox(-1);
        m_saveFailed.reset();
    }
    CSlideOut::Update(dt);
}

void CConstrLoadSaveSlideOut::OnControl(int index) {
    CEditorHost& host = EditorHost();
    CWorldConstructMan* world = host.GetWorld();
    switch (index) {
    case kLoad:
        // With nothing to lose the files open at once; otherwise Update opens them when the
        // question is answered with 1.
        if (!world || world->IsTrackSaved()) {
            OpenTrackFiles(CWorldTrackSelectorMan::kLoad);
            break;
        }
        m_box = std::make_unique<CZankMessageBox>(kLoadQuestion, kUnsavedTitle, 2);
        if (m_box->Show())
            SpeakMessageBox(kSpeechUnsaved);
        else
            m_box.reset();
        break;
    case kSave:
        host.MakeThumbnail();
        // The track file screen saves by copying the working copy: one that was not written
        // would put the last session's track under the new name.
        if (world && !world->SaveWorkingCopy()) {
            // A second press while either box is open adds no new one, and the file screen stays
            // closed.
            if (m_box || m_saveFailed) break;
            m_saveFailed = std::make_unique<CZankMessageBox>(kSaveFailedHint, kSaveFailedText, 0);
            if (m_saveFailed->Show())
                SpeakMessageBox(kSpeechSaveFailed);
            else
                m_saveFailed.reset();
            break;
        }
        OpenTrackFiles(CWorldTrackSelectorMan::kSave);
        break;
    case kDelete: OpenTrackFiles(CWorldTrackSelectorMan::kDelete); break;
    case kBack: host.SetState(STATE_CONSTRUCTION); break;
    default: break;
    }
}
