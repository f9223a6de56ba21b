/*
 * Builds the world map when it slides in, keeps it moving on every update, and turns a click on a
 * race into the campaign's next state. SlideIn recreates the animations from the tables below,
 * reads the layout's looks, then sets the race buttons by the campaign's node states. Update lets
 * the base panel run first and then UpdateMap, which blinks the open race and picks each
 * landmark's strip from its button's state. Control 0 leaves the map and controls 1 to 21 stand
 * for nodes 0 to 20, so code crossing between the two adds or subtracts one. SlideOut drops the
 * animations, and OnControl calls it before it changes the game state.
 */
#include "screens/WorldMapPanel.h"

#include "app/App.h"
#include "app/GameStateMan.h"
#include "assets/Bitmap.h"
#include "render/EngineMan.h"
#include "screens/CampaignMan.h"
#include "screens/PanelDrawing.h"
#include "screens/RacePanelHost.h"
#include "screens/ScreenPanels.h"
#include "ui/Control.h"
#include "ui/HelpManager.h"
#include "ui/UiHost.h"

namespace {

// The two-element arrays are indexed by the screen mode, so PanelLayoutRow must give 0 or 1. A
// sound of -1 means a silent strip.
struct AnimationDef {
    int bitmap[2];
    int x[2], y[2];
    int frames, fps, sound;
};

// The decorations' places and speeds by screen mode.
constexpr int kDecorations[32][5] = {
    {362, 328, 430, 384, 9},  {401, 343, 471, 397, 11}, {381, 365, 449, 420, 10}, {421, 375, 487, 429, 9},
    {344, 374, 408, 430, 10}, {384, 392, 453, 448, 11}, {101, 244, 126, 287, 9},  {142, 248, 165, 297, 10},
    {158, 275, 187, 320, 11}, {64, 59, 140, 320, 9},    {80, 322, 131, 345, 10},  {64, 271, 93, 311, 11},
    {40, 177, 80, 252, 10},   {55, 153, 40, 210, 9},    {32, 129, 81, 195, 10},   {61, 104, 50, 168, 11},
    {42, 67, 107, 148, 9},    {120, 87, 87, 126, 10},   {147, 62, 119, 106, 11},  {222, 67, 276, 87, 9},
    {252, 96, 324, 81, 10},   {274, 66, 338, 113, 11},  {475, 40, 311, 138, 10},  {517, 53, 583, 68, 9},
    {558, 66, 635, 55, 10},   {554, 89, 629, 94, 11},   {506, 103, 673, 106, 9},  {542, 128, 627, 134, 10},
    {506, 137, 566, 227, 11}, {490, 168, 602, 198, 9},  {537, 179, 627, 235, 10}, {562, 203, 668, 206, 11}};

// The landmarks in the panel's order (animations 34 to 48): first strip by mode, places, sound.
struct Landmark {
    int bitmap[2];
    int x[2], y[2];
    int sound;
};
constexpr Landmark kLandmarks[5] = {{{33279, 33079}, {449, 554}, {263, 320}, 52203},
                                    {{33276, 33076}, {182, 233}, {93, 126}, 52204},
                                    {{33285, 33085}, {367, 448}, {126, 141}, 52200},
                                    {{33282, 33082}, {280, 331}, {261, 333}, 52201},
                                    {{33288, 33088}, {287, 353}, {163, 202}, 52202}};

// The regions in table order (nodes 0-4, 5-9, 10-14, 15-19, 20): theme, landmark button (a
// control id) and first landmark animation.
struct Region {
    int firstNode, lastNode, theme, button, animation;
};
// The button is the control of the region's last node, hence lastNode + 1: node 4 gives control 5.
// The animation is 34 plus three times the landmark's place in kLandmarks, whose order differs
// from this one: 43 leads to kLandmarks[3].
constexpr Region kRegions[5] = {
    {0, 4, 3, 5, 43}, {5, 9, 2, 10, 37}, {10, 14, 0, 15, 40}, {15, 19, 1, 20, 34}, {20, 20, 3, 21, 46}};

// Indexes 0 to 31 are decorations, 32 and 33 two more with their own picture, and 34 to 48 the
// landmarks, three strips each.
AnimationDef Def(int index, int mode) {
    (void)mode;
    if (index < 32) {
        const int* d = kDecorations[index];
        return {{33274, 33074}, {d[0], d[2]}, {d[1], d[3]}, 10, d[4], -1};
    }
    if (index < 34) {
        const int x[2][2] = {{361, 443}, {335, 415}}, y[2][2] = {{191, 244}, {227, 284}};
        return {{33273, 33073},
                {x[index - 32][0], x[index - 32][1]},
                {y[index - 32][0], y[index - 32][1]},
                9,
                9,
                -1};
    }
    // Index 41 gives k = 2 and which = 1: the second strip of kLandmarks[2], bitmap 33286 or
    // 33086, with 11 frames at 10 per second. Strip 0 is the one UpdateMap runs under the pointer,
    // and only it has a sound.
    const int k = (index - 34) / 3, which = (index - 34) % 3;
    const Landmark& l = kLandmarks[k];
    return {{l.bitmap[0] + which, l.bitmap[1] + which},
            {l.x[0], l.x[1]},
            {l.y[0], l.y[1]},
            which == 0 ? 21 : 11,
            which == 0 ? 7 : 10,
            which == 0 ? l.sound : -1};
}

CCampaignMan* Campaign() { return RacePanelHost().GetCampaign(); }

}  // namespace

// --- CMapAnimation ------------------------------------------------------------------------------

CWorldMapSlideOut::CMapAnimation::CMapAnimation(int bitmapId, int frames, int fps, int sound, int x, int y)
    : m_sound(sound), m_frameCount(frames > 0 ? frames : 1), m_fps(fps > 0 ? fps : 1), m_period(1000 / m_fps),
      m_timer(m_period), m_x(x), m_y(y) {
    // The initialisers above depend on the header declaring m_fps, m_period and m_timer in that
    // order, since each is computed from the one before. At 9 frames per second the period is 111
    // ms.
    m_strip = LoadUiBitmap(bitmapId);
    if (m_strip) {
        // Without a strip both sizes stay 0, which makes Draw return early.
        m_width = m_strip->GetWidth();
        m_frameHeight = m_strip->GetHeight() / m_frameCount;
    }
}

// Defined here because the header only forward-declares CBitmap, and unique_ptr needs the complete
// type to delete it.
CWorldMapSlideOut::CMapAnimation::~CMapAnimation() = default;

// Moves on by at most one frame per call, and time beyond the period is dropped. With a period of
// 111 and a dt of 16, the seventh call brings the timer to -1 and changes the frame.
void CWorldMapSlideOut::CMapAnimation::Advance(int dt) {
    if (!m_active) {
        m_frame = 0;
        m_timer = m_period;
        return;
    }
    m_timer -= dt;
    if (m_timer >= 0) return;
    // Checked before the frame changes, so the sound starts as frame 11 ends. A strip of 11 frames
    // or fewer never gets there.
    if (m_frame == 11 && m_sound >= 0) UiHost().PlayUISound(m_sound);
    m_frame = (m_frame + 1) % m_frameCount;
    m_timer = m_period;
}

void CWorldMapSlideOut::CMapAnimation::SetActive(bool active) {
    // UpdateMap calls this on every tick. Without this test an idle landmark would call
    // StopUISound each time.
    if (active == m_active) return;
    m_active = active;
    if (!active) {
        if (m_sound >= 0) RacePanelHost().StopUISound();
        m_frame = 0;
        m_timer = m_period;
    }
}

// The first call with an overlay and a strip only keeps the background; frames appear from the
// second call on.
void CWorldMapSlideOut::CMapAnimation::Draw(CSlideOut& panel) {
    CCompoundOverlay* overlay = panel.GetOverlay();
    if (!m_active || !overlay || !m_strip || m_width <= 0 || m_frameHeight <= 0) return;
    if (!m_backgroundTaken) {
        // The first time only the map under the animation is kept. Without a map background
        // the panel's own transparent colour stands in for it.
        m_backgroundTaken = true;
        CEngineMan* engine = CEngineMan::Instance();
        CBitmap* map = engine ? engine->GetBackground() : nullptr;
        if (engine && map && map->GetSurface()) {
            if (pf::Surface* copy = engine->CreateDDSurface(m_width, m_frameHeight, nullptr)) {
                const pf::Rect from{m_x, m_y, m_x + m_width, m_y + m_frameHeight};
                const pf::Rect to{0, 0, m_width, m_frameHeight};
                CEngineMan::Blt(copy, &to, map->GetSurface(), &from, 0, nullptr);
                m_background = std::make_unique<CBitmap>(copy, -1);
            }
        }
        // The flag is already set, so a failed copy is not tried again and later calls use the
        // colour fill.
        return;
    }
    // The area is restored before each frame, so that nothing of the previous frame stays under
    // the new one.
    if (m_background && m_background->GetSurface())
        overlay->BlitInto(m_x, m_y, m_background->GetSurface(), false);
    else
        overlay->FillRect(0x00FF00FF, pf::Rect{m_x, m_y, m_x + m_width, m_y + m_frameHeight});
    const pf::Rect frame{0, m_frame * m_frameHeight, m_width, (m_frame + 1) * m_frameHeight};
    overlay->BlitInto(m_x, m_y, m_strip->GetSurface(), true, &frame);
}

// --- CWorldMapSlideOut --------------------------------------------------------------------------

CWorldMapSlideOut::CWorldMapSlideOut(int dataId, CSlideOutMan* manager, bool hasHelpPanel)
    : CSlideOut(dataId, manager, hasHelpPanel) {}

CWorldMapSlideOut::~CWorldMapSlideOut() = default;

// Node 12 lies in 10 to 14 and gives theme 0. Node 20 shares theme 3 with nodes 0 to 4.
int CWorldMapSlideOut::ThemeOfNode(int node) {
    for (const Region& r : kRegions)
        if (node >= r.firstNode && node <= r.lastNode) return r.theme;
    return -1;
}

// A kind from 0 to 6 wins over the progress. With kind -1, a progress of 21 gives 57065, the line
// that kind 4 has too.
int CWorldMapSlideOut::SpeechFor(int kind, int progress) {
    static constexpr int kLines[7] = {57068, 57062, 57066, 57067, 57065, 57051, 57052};
    if (kind >= 0 && kind < 7) return kLines[kind];
    if (progress == 0) return 57053;
    if (progress == kNodes) return 57065;
    return 57052;
}

// The panel keeps ownership, and SlideOut destroys the object. Gives null for an index out of
// range or while no animations exist.
const CWorldMapSlideOut::CMapAnimation* CWorldMapSlideOut::GetAnimation(int index) const {
    return index >= 0 && index < kAnimations ? m_animations[size_t(index)].get() : nullptr;
}

bool CWorldMapSlideOut::SlideIn(bool immediate) {
    if (IsActive()) return true;
    for (int i = 0; i <= kNodes; ++i) SetControlSound(i);
    m_openNode = 0;
    const int mode = PanelLayoutRow();
    // Fresh objects on every slide-in also mean that each one copies its background anew.
    for (int i = 0; i < kAnimations; ++i) {
        const AnimationDef d = Def(i, mode);
        m_animations[size_t(i)] =
            std::make_unique<CMapAnimation>(d.bitmap[mode], d.frames, d.fps, d.sound, d.x[mode], d.y[mode]);
    }
    CSlideOut::SlideIn(immediate);
    HighlightControls();
    if (!m_layoutRead) {
        // The layout's own active looks: a race no longer won gets its own back.
        m_layoutRead = true;
        // Must come before UpdateNodeButtons, which gives these values to the open race's button.
        // They are indexed by control, so node 0 uses entry 1.
        for (int i = 0; i <= kNodes; ++i) UiHost().GetDataInt(GetId(), 108, m_layoutActive[size_t(i)], i);
    }
    CCampaignMan* campaign = Campaign();
    UpdateNodeButtons(campaign);
    DrawControls(true);
    // The open race blinks between the glow and its own button. The second picture would be
    // 33231 / 33031, which is also the first race's won look: the open race would flash a gold
    // star as if it were won already.
    if (!m_blinkA) m_blinkA = LoadUiBitmap(mode ? 33091 : 33291);
    // The kind is read and then cleared, so it is spoken for one visit only; the next visit falls
    // back on the progress.
    const int kind = campaign ? campaign->GetWorldMapSpeech() : -1;
    const int progress = campaign ? campaign->GetProgress() : 0;
    if (campaign) campaign->SetWorldMapSpeech(-1);
    SetSpeech(SpeechFor(kind, progress));
    m_hoveredLandmark = 0;
    m_blinkTimer = kBlinkMs;
    m_blinkPhase = false;
    return true;
}

// Without a campaign every button goes to normal and m_openNode keeps its value.
void CWorldMapSlideOut::UpdateNodeButtons(CCampaignMan* campaign) {
    if (campaign) campaign->ApplyProgress();
    const int mode = PanelLayoutRow();
    for (int node = 0; node < kNodes; ++node) {
        auto* button = PanelButton(*this, node + 1);
        if (!button) continue;
        const int state = campaign ? campaign->GetNodeState(node) : -1;
        if (state == CCampaignNode::kOpen || state == CCampaignNode::kWon) {
            // Won looks are consecutive by node: node 4 gets 33235, or 33035 in the other mode.
            button->SetActiveBitmap(state == CCampaignNode::kWon ? (mode ? 33031 : 33231) + node
                                                                 : m_layoutActive[size_t(node + 1)]);
            button->SetHighlighted();
            // Later nodes overwrite earlier ones, so this ends as the highest node that is open or
            // won. UpdateMap therefore checks for kOpen again before it blinks.
            m_openNode = node;
        } else {
            button->SetNormal();
        }
    }
}

void CWorldMapSlideOut::SlideOut(bool immediate) {
    if (!IsActive()) return;
    m_hoveredLandmark = 0;
    for (auto& a : m_animations) {
        // Needed before the reset: SetActive stops a landmark's sound, while the destructor does
        // not.
        if (a) a->SetActive(false);
        a.reset();
    }
    CSlideOut::SlideOut(immediate);
}

void CWorldMapSlideOut::Update(int dt) {
    if (m_trackBox && m_trackBox->Poll() > 0) m_trackBox.reset();
    CSlideOut::Update(dt);
    UpdateMap(dt);
    CControl* hovered = GetHoveredControl();
    // Leaving a race button resets the help's hover, also when the pointer goes straight to
    // another race. Leaving control 0 does not.
    if (hovered != m_lastHovered && m_lastHovered && m_lastHovered->GetIndex() >= 1 &&
        m_lastHovered->GetIndex() <= kNodes) {
        if (CHelpManager* help = CHelpManager::Instance()) help->ResetHover();
    }
    m_lastHovered = hovered;
}

int CWorldMapSlideOut::ButtonState(int controlIndex) const {
    const auto* button = dynamic_cast<const CPushButton*>(GetControl(controlIndex));
    if (!button || button->GetState() != CControl::kActive) return kButtonLocked;
    return button->GetPressPhase() == 2 ? kButtonHovered : kButtonActive;
}

void CWorldMapSlideOut::UpdateMap(int dt) {
    if (!IsActive()) return;
    // Each blink phase lasts about 300 ms, and the phase flips once the timer falls below 0.
    m_blinkTimer -= dt;
    if (m_blinkTimer < 0) {
        m_blinkTimer = kBlinkMs;
        m_blinkPhase = !m_blinkPhase;
    }
    CCampaignMan* campaign = Campaign();
    CControl* open = GetControl(m_openNode + 1);
    // The blink pauses under the pointer, so it does not draw over the button's hovered look.
    if (open && campaign && campaign->GetNodeState(m_openNode) == CCampaignNode::kOpen &&
        ButtonState(m_openNode + 1) != kButtonHovered) {
        if (m_blinkPhase)
            open->Draw(false);
        else if (m_blinkA && GetOverlay())
            GetOverlay()->BlitInto(open->GetX(), open->GetY(), m_blinkA->GetSurface(), true);
    }
    int hovered = 0;
    for (int r = 0; r < 5; ++r) {
        const int state = ButtonState(kRegions[r].button);
        // Strip 0 runs while the button is hovered, 1 while it is active and 2 while it is locked
        // or missing. Exactly one of the three is switched on, and the others go back to frame 0.
        const int running = state == kButtonHovered ? 0 : (state == kButtonActive ? 1 : 2);
        for (int k = 0; k < 3; ++k)
            if (auto& a = m_animations[size_t(kRegions[r].animation + k)]) a->SetActive(k == running);
        if (state == kButtonHovered) hovered = r + 1;
    }
    // Decorations are not touched by the loop above and run until SlideOut. All strips advance
    // before any is drawn, and landmarks are drawn last because their indexes are highest.
    for (auto& a : m_animations)
        if (a) a->Advance(dt);
    for (auto& a : m_animations)
        if (a) a->Draw(*this);
    m_hoveredLandmark = hovered;
}

void CWorldMapSlideOut::OnControl(int index) {
    CCampaignMan* campaign = Campaign();
    if (index == 0) {
        if (campaign) {
            campaign->SetWorldMapSpeech(-1);
            campaign->SetCurrentNode(-1);
        }
        SlideOut(true);
        screens::SetState(STATE_MAIN_SCREEN2);
        return;
    }
    if (index < 1 || index > kNodes) return;
    // Tested before anything is changed, so a refusal leaves the theme, the current node and the
    // panel as they were.
    if (!RacePanelHost().CanLoadCampaignTrack(index - 1)) {
        // The race could not start: the player stays on the map and is told so.
        m_trackBox = std::make_unique<CZankMessageBox>(kTrackMissingHint, kTrackMissingText, 0);
        // A box that opens is kept until Update sees Poll return more than 0; one that cannot open
        // is dropped at once.
        if (!m_trackBox->Show()) m_trackBox.reset();
        return;
    }
    if (CGameStateMan* states = screens::GameStates()) states->SetSelectedTrackTheme(ThemeOfNode(index - 1));
    if (campaign) campaign->SetCurrentNode(index - 1);
    SlideOut(true);
    screens::SetState(STATE_DRIVER_INFO);
}
