/*
 * Animates and paints the start lights, the race's text lines and the results board on COverlay
 * surfaces. Create loads the bitmaps and puts a moving overlay at its starting place; Update then
 * adds the elapsed milliseconds and works the position out afresh from start, end and time, so no
 * rounding error builds up. The lights wait in their first state until Start is called, after
 * which Update alone steps them through the lamps. The board's text lines borrow its one overlay,
 * so a changed text or colour shows only after the next Draw.
 */
#include "race/RaceOverlays.h"

#include <algorithm>

#include "app/ScreenMode.h"
#include "platform/text.h"
#include "race/RaceTextLayout.h"
#include "ui/TextControls.h"
#include "ui/UiHost.h"

namespace {

// Red and blue are equal here, so ToBGR leaves this value unchanged.
constexpr uint32_t kColourKey = 0xff00ff;
// A board line's band: the board's picture is as dark where its lines fall.
constexpr uint32_t kLineBand = 0x000000;

// Asked afresh on each call, so positions follow a change of resolution at the next Update.
bool Small() { return UiHost().GetResolution() == kScreen640; }

// The text routines take 0x00BBGGRR.
uint32_t ToBGR(uint32_t rgb) { return ((rgb & 0xff) << 16) | (rgb & 0xff00) | ((rgb >> 16) & 0xff); }

// Clears ok on failure but never sets it, so one flag can gather several loads. The overlay comes
// back even when its load failed, which is why callers test the width before drawing it.
std::unique_ptr<COverlay> LoadBitmap(int id, bool& ok) {
    auto bitmap = std::make_unique<COverlay>();
    if (!bitmap->LoadBitmap(id)) ok = false;
    return bitmap;
}

struct SPoint {
    int x, y;
};

}  // namespace

// ---- start lights ---------------------------------------------------------------------------

bool CRaceTrafficLight::Create() {
    m_ready = true;
    m_overlay = std::make_unique<COverlay>();
    if (!m_overlay->LoadBitmap(kHousing)) m_ready = false;
    const SPoint off = Small() ? SPoint{640, 75} : SPoint{800, 142};
    m_x = off.x;
    m_y = off.y;
    m_overlay->SetPosition(m_x, m_y);
    for (int i = 0; i < 3; ++i) m_lamps[std::size_t(i)] = LoadBitmap(kLampBitmaps[i], m_ready);
    m_background = LoadBitmap(kHousing, m_ready);
    m_time = 0;
    m_lastState = -1;
    m_state = kSlidingIn;
    return m_ready;
}

// Works only from kSlidingIn: a call before Create, or a second one during the countdown, changes
// nothing and plays no sound.
void CRaceTrafficLight::Start() {
    if (m_state != kSlidingIn) return;
    UiHost().PlayUISound(kSounds[0]);
    m_time = 0;
    m_state = kLamp1;
}

void CRaceTrafficLight::DrawLamp(int lamp) {
    static const SPoint kSmall[3] = {{9, 19}, {9, 99}, {9, 179}};
    static const SPoint kLarge[3] = {{10, 20}, {10, 100}, {10, 180}};
    const SPoint at = Small() ? kSmall[lamp] : kLarge[lamp];
    COverlay* bitmap = m_lamps[std::size_t(lamp)].get();
    if (m_overlay && bitmap && bitmap->GetWidth() > 0)
        m_overlay->BlitInto(at.x, at.y, bitmap->GetSurface(), true);
}

// m_time counts from the start of the current state. At most one state change happens per call, so
// a long frame cannot skip the second lamp; the time left over is dropped.
void CRaceTrafficLight::Update(int dtMs) {
    m_time += dtMs;
    if (m_state == kLamp1 && m_time > 1000) {
        m_state = kLamp2;
        m_time = 0;
        UiHost().PlayUISound(kSounds[1]);
    } else if (m_state == kLamp2 && m_time > 1300) {
        m_state = kGreen;
        m_time = 0;
        UiHost().PlayUISound(kSounds[2]);
    }
    const bool small = Small();
    const SPoint off = small ? SPoint{640, 75} : SPoint{800, 142};
    const SPoint on = small ? SPoint{503, 75} : SPoint{663, 142};
    switch (m_state) {
    case kSlidingIn:
        // At 500 ms in the large layout x is 800 - 137 * 500 / 1000 = 732. The max holds it at 663
        // once the second is over, however long Start is awaited.
        m_x = std::max(on.x, off.x + (on.x - off.x) * m_time / 1000);
        m_y = std::min(on.y, off.y + (on.y - off.y) * m_time / 1000);
        break;
    case kLamp1:
    case kLamp2:
        m_x = on.x;
        m_y = on.y;
        break;
    case kGreen:
        // Slides away and keeps going.
        m_x = on.x + (off.x - on.x) * m_time / 1000;
        // Time is not capped in this state: after 2000 ms in the large layout x is 663 + 274 =
        // 937.
        m_y = on.y + (off.y - on.y) * m_time / 1000;
        break;
    default:
        m_x = off.x;
        m_y = off.y;
        break;
    }
    if (m_overlay) m_overlay->SetPosition(m_x, m_y);
    m_lastState = m_state;
    if (m_state == kLamp1) {
        DrawLamp(0);
    } else if (m_state == kLamp2) {
        DrawLamp(0);
        DrawLamp(1);
    } else if (m_state == kGreen) {
        // Painting the housing over the whole overlay wipes the two lamps lit before, leaving only
        // the third.
        if (m_overlay && m_background && m_background->GetWidth() > 0)
            m_overlay->BlitInto(0, 0, m_background->GetSurface(), false);
        DrawLamp(2);
    }
}

// ---- race text ------------------------------------------------------------------------------

bool CRaceText::Create(int textId, int left, int top, int right, int bottom, int fontIndex,
                       COverlay* shared) {
    m_own.reset();
    m_backdrop.reset();
    m_ready = true;
    SetText(textId);
    m_font = fontIndex;
    m_left = left;
    m_top = top;
    m_right = right;
    m_bottom = bottom;
    m_colour = 0xffffff;
    m_background = 0;
    // Must be set before GetOverlay is called below, which uses it to choose between the borrowed
    // overlay and the own one.
    m_shared = shared != nullptr;
    m_sharedOverlay = shared;
    if (!m_shared) {
        m_own = std::make_unique<COverlay>(right - left, bottom - top);
        m_backdrop = LoadBitmap(kBackdrop, m_ready);
    }
    if (COverlay* o = GetOverlay()) o->SetPosition(left, top);
    return m_ready;
}

// An id of -1 leaves the line empty.
void CRaceText::SetText(int textId) {
    m_text.clear();
    if (textId != -1) UiHost().LoadText(textId, m_text);
}

void CRaceText::Clear() {
    if (COverlay* o = GetOverlay())
        o->FillRect(ToBGR(kColourKey), {0, 0, m_right - m_left, m_bottom - m_top});
}

void CRaceText::Draw() {
    COverlay* o = GetOverlay();
    if (!o) return;
    pf::text::Rect r{m_left, m_top, m_right, m_bottom};
    if (m_shared) {
        // The line lies on a band of its own, so that a redrawn or changed text leaves nothing of
        // the old one; the picture it is drawn on is dark there to carry the band.
        o->FillRect(ToBGR(kLineBand), {m_left, m_top, m_right, m_bottom});
    } else {
        // An own overlay has its origin at its corner, so the text rectangle is replaced by one
        // inside the backdrop; m_left and m_top are screen coordinates in this case.
        o->FillRect(ToBGR(kColourKey), {0, 0, o->GetWidth(), o->GetHeight()});
        if (m_backdrop && m_backdrop->GetWidth() > 0) o->BlitInto(0, 0, m_backdrop->GetSurface(), true);
        r = {racetext::kBackdropText.left, racetext::kBackdropText.top, racetext::kBackdropText.right,
             racetext::kBackdropText.bottom};
    }
    // Leaves only after the background is repainted, so emptying a text also erases the old one.
    if (m_text.empty()) return;
    DrawPanelText(o, UiHost().GetFont(m_font), r.left, r.top, r.right, r.bottom, m_text, ToBGR(m_colour),
                  ToBGR(m_background), pf::text::kCenter | pf::text::kVCenter | pf::text::kSingleLine, false);
}

// ---- results board --------------------------------------------------------------------------

bool CRaceStatsBoard::Create() {
    m_ready = true;
    m_overlay = std::make_unique<COverlay>();
    if (!m_overlay->LoadBitmap(kBoard)) m_ready = false;
    const SPoint start = Small() ? SPoint{90, 480} : SPoint{175, 600};
    m_x = start.x;
    m_y = start.y;
    m_overlay->SetPosition(m_x, m_y);
    for (int i = 0; i < kLines; ++i) {
        const racetext::SRect& r = racetext::kBoardLine[i];
        auto line = std::make_unique<CRaceText>();
        line->Create(i == 0 ? kTitleText : -1, r.left, r.top, r.right, r.bottom, 2, m_overlay.get());
        m_lines[std::size_t(i)] = std::move(line);
    }
    // Sharing the board's overlay moved it to the first line's corner; it starts below the screen.
    m_overlay->SetPosition(m_x, m_y);
    m_time = 0;
    Draw();
    return m_ready;
}

void CRaceStatsBoard::Update(int dtMs) {
    m_time += dtMs;
    const bool small = Small();
    const SPoint start = small ? SPoint{90, 480} : SPoint{175, 600};
    const SPoint end = small ? SPoint{90, 80} : SPoint{175, 125};
    // Capping the time stops the board at its end place. In the small layout y is 480 - 400 * 250
    // / 1000 = 380 after 250 ms, and 80 from 1000 ms on.
    const int t = std::min(m_time, 1000);
    m_x = start.x + (end.x - start.x) * t / 1000;
    m_y = start.y + (end.y - start.y) * t / 1000;
    if (m_overlay) m_overlay->SetPosition(m_x, m_y);
}

void CRaceStatsBoard::Draw() {
    for (auto& line : m_lines)
        if (line) line->Draw();
}

// The title, a number out of range and a removed line are all left alone.
void CRaceStatsBoard::SetLineText(int line, int textId) {
    if (CRaceText* l = GetLine(line); l && line > 0) l->SetText(textId);
}

void CRaceStatsBoard::SetLineColour(int line, uint32_t rgb) {
    if (CRaceText* l = GetLine(line); l && line > 0) l->SetColour(rgb);
}

void CRaceStatsBoard::RemoveLine(int line) {
    // Only the lines of the third and fourth places can be removed.
    if (line < racetext::kFirstClearableLine || line >= kLines || !m_lines[std::size_t(line)]) return;
    // With the line gone, a later Draw skips it and cannot paint its dark band over the cleared
    // area again.
    m_lines[std::size_t(line)].reset();
    const racetext::SRect& band = racetext::kClearedBand[line - racetext::kFirstClearableLine];
    if (m_overlay) m_overlay->FillRect(ToBGR(kColourKey), {band.left, band.top, band.right, band.bottom});
}
