/*
 * Lets the current player pick a car and a skin from the unlocked ones and one of three tyres.
 * Opening the panel reads the player's stored choice and replaces values that are not permitted.
 * The setters change a button's look at once but only flag the change for the workshop world; the
 * next update hands the flagged values over and then redraws the speed and grip bars from that
 * world's ratings. Confirming stores the choice, then moves on to the next player or to the race.
 */
#include "screens/WorkshopPanel.h"

#include <algorithm>
#include <cmath>

#include "app/GameStateMan.h"
#include "app/RaceSetup.h"
#include "assets/Bitmap.h"
#include "screens/DriverPanelHost.h"
#include "screens/FrontEndWorlds.h"
#include "screens/PanelDrawing.h"
#include "ui/Control.h"
#include "ui/TextControls.h"
#include "ui/UiHost.h"

namespace {

enum {
    kBack = 0,
    kTitle = 1,
    kNextCar = 2,
    kNextSkin = 3,
    kNextTyre = 4,
    kDone = 5,
    kRandom = 6,
    kPrint = 7
};

// Indexed by PanelLayoutRow(). An item owns three consecutive ids, so car 2 in row 0 uses 31056,
// 31057 and 31058.
constexpr int kCarLooks[2] = {31050, 37350};
constexpr int kSkinLooks[2] = {31100, 37400};
constexpr int kTyreLooks[2] = {31090, 37390};
constexpr int kPrintUnavailable[2] = {31016, 37316};
// Bar picture, background picture and top-left corner of the speed and grip bars.
constexpr int kSpeedBar[2][4] = {{31011, 31014, 512, 268}, {37311, 37314, 640, 335}};
constexpr int kGripBar[2][4] = {{31012, 31015, 572, 268}, {37312, 37315, 715, 335}};
// The columns of a bar that even the smallest positive value shows, by layout row.
constexpr int kAlwaysShown[2] = {22, 28};
// The character number is added as it stands: character 9 in row 0 gives picture 34029.
constexpr int kNamePlateBase[2] = {34020, 35020};
// Row 1 positions are row 0's times 1.25, as for the bars: 512 becomes 640 and 32 becomes 40.
constexpr int kNamePlateAt[2][2] = {{512, 32}, {640, 40}};
constexpr int kShowPointer = 4;

// One range serves cars, skins and skin slots. Allowed() tests it before shifting, so -1 is
// refused without a negative shift.
bool Valid(int n) { return n >= 0 && n < CWorkshopSlideOut::kCars; }
bool Allowed(int mask, int n) { return Valid(n) && (mask >> n) & 1; }
int Lowest(int mask) {
    for (int n = 0; n < CWorkshopSlideOut::kCars; ++n)
        if ((mask >> n) & 1) return n;
    return -1;
}

void SetLooks(CSlideOut& panel, int control, int base) {
    if (CPushButton* button = PanelButton(panel, control)) {
        SetButtonLooks(*button, base, base + 1, base + 2);
        button->Draw(false);
    }
}

}  // namespace

// ---- power bars ------------------------------------------------------------------------------

CWorkshopSlideOut::CPowerBar::CPowerBar() = default;
CWorkshopSlideOut::CPowerBar::~CPowerBar() = default;

// The bar picture alone decides success and gives the size; a missing background is tolerated.
// Releasing first lets the panel call this again at each opening. The owner is only borrowed.
bool CWorkshopSlideOut::CPowerBar::Create(CSlideOut* owner, int barId, int backgroundId, int x, int y) {
    Release();
    m_bar = LoadUiBitmap(barId);
    m_background = LoadUiBitmap(backgroundId);
    if (m_bar) {
        m_left = x;
        m_top = y;
        m_right = x + m_bar->GetWidth();
        m_bottom = y + m_bar->GetHeight();
        m_owner = owner;
        m_valid = true;
    }
    return m_valid;
}

void CWorkshopSlideOut::CPowerBar::Release() {
    m_bar.reset();
    m_background.reset();
    m_value = 0.0f;
    m_owner = nullptr;
    m_left = m_top = m_right = m_bottom = 0;
    m_valid = false;
}

void CWorkshopSlideOut::CPowerBar::SetValue(float value) {
    m_value = value;
    Draw();
}

void CWorkshopSlideOut::CPowerBar::Span(float value, int width, int alwaysShown, int& first, int& end) {
    first = 0;
    end = 0;
    if (value > 0.0f) {
        end = std::min(width, alwaysShown + int(float(width - alwaysShown) * value));
    } else if (value < 0.0f) {
        first = std::clamp(int(float(width - alwaysShown) * -value + 1.0f), 0, width);
        end = width;
    }
}

void CWorkshopSlideOut::CPowerBar::Draw() {
    if (!m_valid || !m_owner) return;
    CCompoundOverlay* overlay = m_owner->GetOverlay();
    if (!overlay) return;
    // A value of exactly 0 shows the empty background.
    if (m_background) overlay->BlitInto(m_left, m_top, m_background->GetSurface(), true);
    int first = 0, end = 0;
    Span(m_value, m_right - m_left, kAlwaysShown[PanelLayoutRow()], first, end);
    if (end <= first) return;
    // The source and the target are shifted by the same amount, so a partial bar keeps its columns
    // where the full picture has them.
    const pf::Rect source{first, 0, end, m_bottom - m_top};
    overlay->BlitInto(m_left + first, m_top, m_bar->GetSurface(), true, &source);
}

// ---- panel -----------------------------------------------------------------------------------

CWorkshopSlideOut::CWorkshopSlideOut(int dataId, CSlideOutMan* manager, bool hasHelpPanel)
    : CSlideOut(dataId, manager, hasHelpPanel) {}

// Covers a panel destroyed while still open; SlideOut() resets the handle to -1, so the light is
// not removed twice.
CWorkshopSlideOut::~CWorkshopSlideOut() {
    if (m_light != -1) DriverPanelHost().RemoveLight(m_light);
}

// Runs at each opening, so the world pointer is fetched anew. It may be null, and its users check
// for that.
void CWorkshopSlideOut::InitControls() { m_world = DriverPanelHost().GetWorkshopWorld(); }

int CWorkshopSlideOut::GetSkin() const { return Valid(m_skinSlot) ? kSlotToSkin[m_skinSlot] : -1; }

bool CWorkshopSlideOut::SetCar(int car) {
    if (!Valid(car) || car == m_car) return false;
    m_car = car;
    m_carChanged = m_barsChanged = true;
    SetLooks(*this, kNextCar, kCarLooks[PanelLayoutRow()] + 3 * car);
    return true;
}

// Takes a skin number but stores its slot, which is what the world receives; GetSkin() converts
// back. A skin out of range becomes slot -1 and leaves the button's look alone.
bool CWorkshopSlideOut::SetSkin(int skin) {
    const int slot = Valid(skin) ? kSkinToSlot[skin] : -1;
    if (slot == m_skinSlot) return false;
    m_skinSlot = slot;
    m_skinChanged = true;
    if (Valid(skin)) SetLooks(*this, kNextSkin, kSkinLooks[PanelLayoutRow()] + 3 * skin);
    return true;
}

bool CWorkshopSlideOut::SetTyre(int tyre) {
    if (tyre < 0 || tyre > 2 || tyre == m_tyre) return false;
    SetLooks(*this, kNextTyre, kTyreLooks[PanelLayoutRow()] + 3 * tyre);
    m_tyre = tyre;
    m_tyreChanged = m_barsChanged = true;
    return true;
}

// Skin and car each fall back in the same order: the stored choice, the character's own, then the
// lowest unlocked one. If the mask is empty the result is -1, no choice.
void CWorkshopSlideOut::ReadChoices() {
    CDriverPanelHost& host = DriverPanelHost();
    CGameStateMan* states = host.GetGameStateMan();
    if (!states) return;
    m_player = states->GetCurrentPlayer();
    CGameStateMan::ChoiceRow row{-2, -1, -1, 0};
    states->GetPlayerChoice(&row, m_player);
    m_character = states->GetPlayerDriver(m_player);

    if (CTextBoxControl* title = PanelTextBox(*this, kTitle)) {
        title->SetText(states->GetPlayerCount() < 2 ? 7450 : 7451 + m_player);
        title->Draw(true);
    }

    // The row may come from the settings: a value outside the tables is no choice at all.
    m_skinMask = states->GetFreeUnlockMask(m_player);
    int skin = row.skin;
    if (!Allowed(m_skinMask, skin)) skin = GetCharacterDefaultSkin(m_character);
    if (!Allowed(m_skinMask, skin)) skin = Lowest(m_skinMask);
    // Cleared first, because the setter ignores a value equal to the current one and would then
    // leave the button's look unset. The car and tyre below need the same.
    m_skinSlot = -1;
    SetSkin(skin);

    m_carMask = CGameStateMan::GetWorkshopUnlockMaskForStage(host.GetCampaignProgress());
    // Car ids start at 60000, so 60003 is car 3; smaller ids count as no choice.
    int car = row.carId >= 60000 ? row.carId - 60000 : -1;
    if (!Allowed(m_carMask, car)) {
        const int own = GetCharacterCarId(m_character);
        car = own >= 60000 ? own - 60000 : -1;
    }
    if (!Allowed(m_carMask, car)) car = Lowest(m_carMask);
    m_car = -1;
    SetCar(car);

    m_tyre = -1;
    SetTyre(row.tyre >= 0 && row.tyre <= 2 ? row.tyre : 0);
    // Forced, since a setter that refused -1 raised no flag, and the world must still be told.
    m_carChanged = m_skinChanged = m_tyreChanged = m_barsChanged = true;
}

// Opening an already open panel keeps the choices made so far. The bars are created before the
// choices are read, and the first update after that fills them.
bool CWorkshopSlideOut::SlideIn(bool immediate) {
    if (IsActive()) return true;
    SetControlSound(kDone);
    m_namePlateDrawn = false;
    m_printLookSet = false;
    if (!CSlideOut::SlideIn(immediate)) return false;
    InitControls();
    HighlightControls();
    DrawControls(false);
    const int row = PanelLayoutRow();
    m_speedBar.Create(this, kSpeedBar[row][0], kSpeedBar[row][1], kSpeedBar[row][2], kSpeedBar[row][3]);
    m_gripBar.Create(this, kGripBar[row][0], kGripBar[row][1], kGripBar[row][2], kGripBar[row][3]);
    ReadChoices();
    CDriverPanelHost& host = DriverPanelHost();
    if (m_light == -1) m_light = host.AddPanelLight();
    host.ZeroMainLights();
    host.PostMessage(kShowPointer);
    SetControlSound(kBack);
    return true;
}

void CWorkshopSlideOut::SlideOut(bool immediate) {
    if (!IsActive()) return;
    if (m_light != -1) DriverPanelHost().RemoveLight(m_light);
    m_light = -1;
    CSlideOut::SlideOut(immediate);
}

void CWorkshopSlideOut::ApplyPendingChanges() {
    if (m_carChanged) {
        if (m_world) m_world->SetCar(m_car);
        m_carChanged = false;
    }
    if (m_skinChanged) {
        if (m_world) m_world->SetSkin(m_skinSlot);
        m_skinChanged = false;
    }
    if (m_tyreChanged) {
        if (m_world) m_world->SetTyre(m_tyre);
        m_tyreChanged = false;
    }
    // Must follow the car and tyre calls above, because the ratings are read back from the world.
    // A speed rating of 0.6 gives a bar value of 0.5; a grip rating of 0.6 gives -0.5, drawn from
    // the right end.
    if (m_barsChanged) {
        const float speed = m_world ? m_world->GetSpeedRating() : 0.0f;
        const float grip = m_world ? m_world->GetGripRating() : 0.0f;
        m_speedBar.SetValue(speed - 0.1f);
        m_gripBar.SetValue(grip - 0.1f - 1.0f);
        m_barsChanged = false;
    }
}

void CWorkshopSlideOut::Update(int dt) {
    CSlideOut::Update(dt);
    if (!IsActive()) return;
    ApplyPendingChanges();
    const int row = PanelLayoutRow();
    // The flag is set whatever the character, so this is decided once per opening.
    if (!m_namePlateDrawn) {
        m_namePlateDrawn = true;
        if (m_character >= 9 && m_character <= 12)
            DrawPanelBitmap(*this, kNamePlateBase[row] + m_character, kNamePlateAt[row][0],
                            kNamePlateAt[row][1]);
    }
    // Printing is asked about on each update until it is found unavailable; from then on the
    // button keeps that look until the panel is opened again.
    if (!m_printLookSet && !DriverPanelHost().IsPrintingAvailable()) {
        ShowPrintUnavailable(*this, kPrint, kPrintUnavailable, NoPrinterPress::kInert);
        m_printLookSet = true;
    }
}

// Walks the order cyclically from the current entry to the next one in the mask. With an order
// beginning 4, 7, 2 and only 2 and 4 unlocked, 4 leads to 2.
int CWorkshopSlideOut::NextInOrder(const int (&order)[kCars], int current, int mask) {
    int at = kCars - 1;  // a current value outside the order starts at the order's beginning
    for (int i = 0; i < kCars; ++i)
        if (order[i] == current) at = i;
    // The last step comes back to the starting entry, so a sole unlocked item returns itself.
    for (int step = 1; step <= kCars; ++step) {
        const int n = order[(at + step) % kCars];
        if ((mask >> n) & 1) return n;
    }
    return current;
}

int CWorkshopSlideOut::NextCar() const { return NextInOrder(kCarOrder, m_car, m_carMask); }

int CWorkshopSlideOut::NextSkin() const { return NextInOrder(kSkinOrder, GetSkin(), m_skinMask); }

void CWorkshopSlideOut::RandomChoice() {
    CDriverPanelHost& host = DriverPanelHost();
    // The draws are bounded: an empty mask (never given by the game state manager) keeps the
    // current choice instead of drawing for ever.
    auto draw = [&host](int mask) {
        if (!(mask & 0x1FFF)) return -1;
        for (int tries = 0; tries < 1000; ++tries) {
            const int n = host.Rand() % kCars;
            if ((mask >> n) & 1) return n;
        }
        // Reached when a thousand draws all missed the mask; the lowest permitted item still gives
        // a valid result.
        return Lowest(mask);
    };
    const int car = draw(m_carMask);
    const int skin = draw(m_skinMask);
    if (car != -1) SetCar(car);
    if (skin != -1) SetSkin(skin);
    SetTyre(host.Rand() % 3);
    DrawControls(false);
}

void CWorkshopSlideOut::Done() {
    CGameStateMan* states = DriverPanelHost().GetGameStateMan();
    // A press while the panel is still sliding is ignored.
    if (!states || GetState() != kShown) return;
    states->ApplyWorkshopChoice(m_character, m_car >= 0 ? 60000 + m_car : -1, GetSkin(), m_tyre);
    // With two players, player 0 leads to the next player's driver screen and player 1 to the
    // race. The choice is stored above, before the current player changes.
    if (m_player < states->GetPlayerCount() - 1) {
        states->NextPlayer();
        UiHost().SetGameState(STATE_DRIVER_INFO);
    } else {
        UiHost().SetGameState(STATE_PRE_RACE);
    }
}

void CWorkshopSlideOut::OnControl(int index) {
    switch (index) {
    case kBack: UiHost().SetGameState(STATE_DRIVER_INFO); break;
    case kNextCar:
        UiHost().PlayUISound(49907);
        SetCar(NextCar());
        break;
    case kNextSkin:
        UiHost().PlayUISound(49905);
        SetSkin(NextSkin());
        break;
    case kNextTyre:
        UiHost().PlayUISound(49904);
        // Cycles 0, 1, 2 and back to 0; an unset tyre also starts at 0.
        SetTyre(m_tyre >= 2 || m_tyre < 0 ? 0 : m_tyre + 1);
        break;
    case kDone: Done(); break;
    case kRandom:
        UiHost().PlayUISound(49906);
        RandomChoice();
        break;
    case kPrint: DriverPanelHost().PrintScreen(*this, nullptr, 0, 0); break;
    default: break;
    }
}
