/*
 * Keeps the strip of player panels drawn in the slide-out's own overlay and runs the start lights,
 * race text and results board beside it. Panel calls only prepare a panel and mark it; Update does
 * the drawing while the display is active, and also puts up the board during the end countdown and
 * releases the cars. The three extra overlays are registered with the UI host when made and must
 * leave through RemoveOverlayOwner. The in-race menu at the end hands the player's answer to the
 * race world and ends the pause.
 */
#include "race/RaceSlideOut.h"

#include <algorithm>

#include "app/GameStateMan.h"
#include "app/ScreenMode.h"
#include "app/ShellServices.h"
#include "race/RaceShell.h"
#include "race/WorldRaceMan.h"
#include "ui/UiHost.h"
#include "world/PickupType.h"

namespace {

std::unique_ptr<COverlay> Bitmap(int id) {
    auto b = std::make_unique<COverlay>();
    // A bitmap that cannot be loaded stays empty; drawing it is skipped.
    if (id <= 0 || !b->LoadBitmap(id)) return nullptr;
    return b;
}

}  // namespace

CRaceSlideOut::CRaceSlideOut(int dataId, CSlideOutMan* manager, bool help)
    : CSlideOut(dataId, manager, help) {
    m_emptyPanel = Bitmap(Small() ? 39547 : 39647);
}

CRaceSlideOut::~CRaceSlideOut() {
    RemoveOverlayOwner(m_text);
    RemoveOverlayOwner(m_lights);
    RemoveOverlayOwner(m_board);
}

bool CRaceSlideOut::Small() const { return UiHost().GetResolution() == kScreen640; }

int CRaceSlideOut::RaceMode() const { return RaceShell().GetRaceMode(); }

// Portraits follow the panel background in the picture ids, in another order than the skins: skin
// 0 gives 7, so picture 39517 on the small screen. An unknown skin gives -1 and the panel goes
// without a portrait.
int CRaceSlideOut::PortraitOffset(int skin) {
    static const int kOffsets[13] = {7, 2, 10, 6, 12, 1, 5, 4, 8, 11, 13, 3, 9};
    return skin >= 0 && skin < 13 ? kOffsets[skin] : -1;
}

int CRaceSlideOut::PickupIcon(int type) {
    // The icons' order in the pictures (base + 14 on); nothing, the surprise, type 8 and unknown
    // types show none.
    switch (type) {
    case kPickupSpinner: return 0;
    case kPickupOilDropper: return 1;
    case kPickupGlueDropper: return 2;
    case kPickupIceDropper: return 3;
    case kPickupJammer: return 4;
    case kPickupBoost: return 5;
    case kPickupSpin: return 6;
    case kPickupMudDropper: return 7;
    default: return -1;
    }
}

// The last picture of a set stays once the laps are done: with 3 laps, laps 2 and 3 both give 29;
// with 4, laps 3 and 4 both give 34. Other lap counts show no digit.
int CRaceSlideOut::LapDigit(int lapCount, int lap) {
    if (lapCount == 3 && lap >= 0 && lap <= 3) return lap == 0 ? 27 : lap == 1 ? 28 : 29;
    if (lapCount == 4 && lap >= 0 && lap <= 4) return lap == 0 ? 31 : lap == 1 ? 32 : lap == 2 ? 33 : 34;
    return -1;
}

// Unregisters the overlay before freeing it, so the host is not left with a pointer to a dead one.
// An empty owner is fine, which lets the Create methods call this first.
template <typename T>
void CRaceSlideOut::RemoveOverlayOwner(std::unique_ptr<T>& owner) {
    if (!owner) return;
    if (COverlay* o = owner->GetOverlay()) UiHost().RemoveOverlay(o);
    owner.reset();
}

void CRaceSlideOut::AddPlayerPanel(int player, int laps, int skin) {
    if (player < 0 || player > 3) return;
    m_redraw = true;
    CPlayerPanel& p = m_panels[std::size_t(player)];
    // A player added again gets its panel set up anew, but it is still one panel.
    const bool added = !p.visible;
    p = CPlayerPanel{};
    p.visible = true;
    p.dirty = true;
    p.lapCount = laps;
    p.lap = 0;
    p.place = player;
    const bool small = Small();
    const int width = small ? 160 : 200;
    // Four panels fill the width exactly: 4 * 160 = 640 and 4 * 200 = 800. The x offsets below
    // count from the panel's left edge; DrawPanel adds panelX to them.
    p.panelX = player * width;
    p.panelY = 0;
    p.portraitX = small ? 15 : 20;
    p.portraitY = small ? 10 : 15;
    p.placeX = small ? 70 : 88;
    p.placeY = small ? 10 : 13;
    p.lapX = small ? 110 : 140;
    p.lapY = small ? 10 : 15;
    p.pickupX = small ? 110 : 140;
    p.pickupY = small ? 30 : 42;
    // Ids from the base: 0 background, 1 to 13 portraits, 14 to 21 pickups, 22 to 25 places, 26 to
    // 34 laps. DrawPanel's indexes rely on this order.
    const int base = small ? 39510 : 39610;
    p.background = Bitmap(base);
    const int portrait = PortraitOffset(skin);
    p.portrait = portrait >= 0 ? Bitmap(base + portrait) : nullptr;
    for (int i = 0; i < 8; ++i) p.pickupIcons[std::size_t(i)] = Bitmap(base + 14 + i);
    for (int i = 0; i < 9; ++i) p.lapDigits[std::size_t(i)] = Bitmap(base + 26 + i);
    for (int i = 0; i < 4; ++i) p.placeIcons[std::size_t(i)] = Bitmap(base + 22 + i);
    if (added) ++m_panelCount;
}

void CRaceSlideOut::UpdatePlayerPanel(int player, int place, int lap, int heldPickup) {
    if (player < 0 || player > 3) return;
    CPlayerPanel& p = m_panels[std::size_t(player)];
    if (p.place == place && p.lap == lap && p.heldPickup == heldPickup) return;
    p.place = place;
    p.lap = lap;
    p.heldPickup = heldPickup;
    // Both marks are needed: m_redraw makes Update call DrawPanels, and dirty lets DrawPanel past
    // its first test.
    p.dirty = true;
    m_redraw = true;
}

void CRaceSlideOut::ClearPlayerPanels() {
    for (CPlayerPanel& p : m_panels) p = CPlayerPanel{};
    m_panelCount = 0;
}

void CRaceSlideOut::DrawPanel(CPlayerPanel& p) {
    if (!p.visible || !p.dirty) return;
    COverlay* overlay = GetOverlay();
    p.dirty = false;
    if (!overlay) return;
    auto blit = [&](const std::unique_ptr<COverlay>& b, int x, int y) {
        if (b) overlay->BlitInto(x, y, b->GetSurface(), true);
    };
    blit(p.background, p.panelX, p.panelY);
    blit(p.portrait, p.panelX + p.portraitX, p.portraitY);
    // A test drive still shows the held pickup; the return below leaves out only place and lap.
    if (const int icon = PickupIcon(p.heldPickup); icon >= 0)
        blit(p.pickupIcons[std::size_t(icon)], p.panelX + p.pickupX, p.pickupY);
    if (RaceMode() == RACE_MODE_TEST_DRIVE) return;
    if (p.place >= 1 && p.place <= 4)
        blit(p.placeIcons[std::size_t(p.place - 1)], p.panelX + p.placeX, p.placeY);
    // LapDigit counts from the bitmap base and the array starts at base + 26, so 29 picks element
    // 3.
    if (const int digit = LapDigit(p.lapCount, p.lap); digit >= 0)
        blit(p.lapDigits[std::size_t(digit - 26)], p.panelX + p.lapX, p.lapY);
}

void CRaceSlideOut::DrawPanels() {
    // The players' panels, and the empty panel in every other slot: players come first, so
    // that is the slots from the panel count on, and a slot that no player took is empty too.
    COverlay* overlay = GetOverlay();
    const int width = Small() ? 160 : 200;
    for (int i = 0; i < 4; ++i) {
        CPlayerPanel& p = m_panels[std::size_t(i)];
        if (p.visible)
            DrawPanel(p);
        else if (overlay && m_emptyPanel)
            overlay->BlitInto(i * width, 0, m_emptyPanel->GetSurface(), true);
    }
}

void CRaceSlideOut::GetTauntPosition(int& x, int& y) const {
    // The strip is as tall as its tallest panel picture; the monitor's frame (120 pixels) would
    // otherwise reach over the first panel's place icon and lap digit.
    int strip = m_emptyPanel ? m_emptyPanel->GetHeight() : 0;
    for (const CPlayerPanel& p : m_panels)
        if (p.visible && p.background) strip = std::max(strip, p.background->GetHeight());
    x = 0;
    y = strip;
}

void CRaceSlideOut::CreateRaceText() {
    RemoveOverlayOwner(m_text);
    const int mode = RaceMode();
    if (mode != RACE_MODE_TEST_DRIVE && mode != RACE_MODE_ATTRACT) return;
    m_text = std::make_unique<CRaceText>();
    // Both rectangles below are 300 by 54, the backdrop's size in race/RaceTextLayout.h, and end
    // at the right edge of a 640 or 800 wide screen.
    const int id = mode == RACE_MODE_TEST_DRIVE ? 7658 : 7982;
    if (Small())
        m_text->Create(id, 340, 400, 640, 454, 0, nullptr);
    else
        m_text->Create(id, 500, 510, 800, 564, 0, nullptr);
    m_text->Draw();
    UiHost().AddOverlay(m_text->GetOverlay());
}

// Makes the lights without starting them; the race world does that through StartTrafficLight. A
// restarted race comes through here too and gets new lights in place of the used ones.
void CRaceSlideOut::CreateTrafficLight() {
    RemoveOverlayOwner(m_lights);
    m_lights = std::make_unique<CRaceTrafficLight>();
    m_lights->Create();
    UiHost().AddOverlay(m_lights->GetOverlay());
}

void CRaceSlideOut::CreateStatsBoard() {
    RemoveOverlayOwner(m_board);
    m_board = std::make_unique<CRaceStatsBoard>();
    m_board->Create();
    UiHost().AddOverlay(m_board->GetOverlay());
    if (!m_race || !m_race->GetRaceResultsMan()) return;
    std::vector<CRaceResultsMan::SStanding> standings;
    m_race->GetRaceResultsMan()->GetStandings(standings);
    const bool multi = RaceMode() == RACE_MODE_MULTIPLAYER;
    for (const auto& s : standings) {
        // Places outside the board's four lines are not shown.
        if (s.place < 1 || s.place > 4) continue;
        m_board->SetLineText(s.place, s.human && multi ? 7405 + s.slot : s.textId);
        m_board->SetLineColour(s.place, s.human ? 0xFFFFFF : 0x9DD5A8);
    }
    if (standings.size() < 3) m_board->RemoveLine(3);
    if (standings.size() < 4) m_board->RemoveLine(4);
    m_board->Draw();
}

// A test drive gets no lights, and Update takes missing lights as leave to release the cars.
void CRaceSlideOut::PrepareRace() {
    if (RaceMode() == RACE_MODE_TEST_DRIVE) return;
    CreateTrafficLight();
}

// Returns true even without lights, because the race world repeats its request each frame until it
// gets true.
bool CRaceSlideOut::StartTrafficLight() {
    if (m_lights) m_lights->Start();
    return true;
}

void CRaceSlideOut::RemoveRaceOverlays() {
    RemoveOverlayOwner(m_lights);
    RemoveOverlayOwner(m_board);
}

void CRaceSlideOut::Update(int dt) {
    CSlideOut::Update(dt);
    if (!IsActive()) return;
    if (m_redraw) {
        m_redraw = false;
        DrawPanels();
    }
    const int mode = RaceMode();
    CRaceResultsMan* results = m_race ? m_race->GetRaceResultsMan() : nullptr;
    if (mode != RACE_MODE_TEST_DRIVE && mode != RACE_MODE_ATTRACT && results &&
        results->IsEndCountdownActive()) {
        if (!m_text) CreateRaceText();
        // Made once, so the board keeps the standings as they were when the countdown was first
        // seen.
        if (!m_board) CreateStatsBoard();
    }
    // Asked again each frame until the race runs, because ReleaseCars turns the request down in
    // the first frames, while the camera is blending and while the race options are open.
    if (m_race && !m_race->IsRaceRunning() && (!m_lights || m_lights->IsGreen())) m_race->ReleaseCars();
    if (m_text) {
        if (GetState() != kShown) {
            m_text->Clear();
        } else {
            m_text->Update(dt);
            m_text->Draw();
        }
    }
    // A pause gives the lights and the board no time, so both go on from where they stood.
    const bool paused = m_race && m_race->GetRaceState() == CWorldRaceMan::kPaused;
    if (m_lights) {
        if (!paused) m_lights->Update(dt);
        m_lights->GetUpdateResult();
    }
    if (m_board) {
        if (!paused) m_board->Update(dt);
        m_board->Draw();
    }
}

bool CRaceSlideOut::SlideIn(bool immediate) {
    if (IsActive()) return false;
    const bool in = CSlideOut::SlideIn(immediate);
    HighlightControls();
    DrawControls(false);
    const int mode = RaceMode();
    if (mode == RACE_MODE_TEST_DRIVE || mode == RACE_MODE_ATTRACT) CreateRaceText();
    m_redraw = true;
    // DrawPanel skips clean panels, and unchanged values would not mark them, so the visible ones
    // are marked here to be drawn in full.
    for (CPlayerPanel& p : m_panels)
        if (p.visible) p.dirty = true;
    return in;
}

void CRaceSlideOut::SlideOut(bool immediate) {
    if (m_text) m_text->Clear();
    CSlideOut::SlideOut(immediate);
}

void CRaceSlideOut::OpenOverlay() {
    CSlideOut::OpenOverlay();
    // The taunt display draws into the new overlay.
    ShellServices().DrawTaunts();
}

void CRaceSlideOut::CloseOverlay() {
    CSlideOut::CloseOverlay();
    RemoveOverlayOwner(m_text);
}

// ---- in-race menu ------------------------------------------------------------------------------

bool CRaceOptionsSlideOut::SlideIn(bool immediate) {
    if (IsActive()) return false;
    const bool in = CSlideOut::SlideIn(immediate);
    RaceShell().PostMessage(4);  // show the pointer
    HighlightControls();
    DrawControls(false);
    return in;
}

void CRaceOptionsSlideOut::SlideOut(bool immediate) {
    if (!IsActive()) return;
    UnhighlightControls();
    CSlideOut::SlideOut(immediate);
}

void CRaceOptionsSlideOut::OnChar(int character) {
    // Escape or space once the menu is in view: the race goes on.
    if ((character == 27 || character == 32) && GetState() == kShown) Choose(-1);
}

void CRaceOptionsSlideOut::OnControl(int index) {
    static const int kChoices[3] = {0, 1, -1};  // restart, leave, go on racing
    if (index >= 0 && index < 3) Choose(kChoices[index]);
}

// The choice must be recorded before the pause ends, since SetPaused(false) starts the music again
// only if no exit is pending. The race world acts on it in its own tick, once the race display is
// back in view.
void CRaceOptionsSlideOut::Choose(int exitChoice) {
    if (m_race) m_race->RequestRaceExit(exitChoice);
    UiHost().SetGameState(15);
    RaceShell().PostMessage(3);  // hide the pointer
    if (m_race) m_race->SetPaused(false);
}
