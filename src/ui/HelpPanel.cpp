/*
 * Shows the presenter video and the help button in one overlay at the lower left of the screen,
 * and picks the clips and route lines that go with spoken help. Attach builds button, player and
 * overlay for the current resolution, and Detach takes them down again. In each Update the panel
 * paints the video, or the key colour when help is off, and then the button on top. Clicks run
 * through Press to ToggleHelp, which switches the help manager; the manager in turn calls the
 * Play...Clip methods here. The overlay is shared by button and player through plain pointers, so
 * it has to be removed from the host before it is destroyed.
 */
#include "ui/HelpPanel.h"

#include <string>

#include "app/ScreenMode.h"
#include "app/ShellServices.h"
#include "app/TrackStatus.h"
#include "assets/Bitmap.h"
#include "media/VideoPlayer.h"
#include "render/Random.h"
#include "render/SurfaceMan.h"
#include "ui/Control.h"
#include "ui/HelpManager.h"
#include "ui/Overlay.h"
#include "ui/SlideOutMan.h"
#include "ui/UiHost.h"

namespace {

// Layout for one resolution. Button and video positions count from the overlay's corner, while the
// hot zone is compared with the pointer position directly. In the first row the overlay starts at
// y 350 and is 130 high, so it ends at 480; in the second 466 + 134 gives 600.
struct ModeTable {
    int panelX, panelY, panelSize;
    int normal, pressed, hover;
    int buttonX, buttonY;
    int hotRight, hotTop;  // hot zone: x <= right and y >= top
    int frame;
    int videoX, videoY;
};

constexpr ModeTable kModes[2] = {
    {0, 350, 130, 34003, 34004, 34005, 4, 86, 122, 358, 34010, 23, 0},
    {0, 466, 134, 35003, 35004, 35005, 3, 77, 130, 469, 35010, 27, 0},
};

const ModeTable& Mode(int mode) { return kModes[mode == kScreen800 ? 1 : 0]; }

int ScreenMode() { return UiHost().GetResolution() == kScreen800 ? kScreen800 : kScreen640; }

constexpr uint32_t kMagenta = 0x00FF00FF;  // 0x00BBGGRR
constexpr uint32_t kYellow = 0x0000FFFF;

// The help button works only while the shown panel is one of the help-carrying screens.
bool CurrentPanelCarriesHelp() {
    CSlideOutMan* man = CSlideOutMan::Instance();
    CSlideOut* current = man ? man->GetCurrentSlideOut() : nullptr;
    return current && current->HasHelpPanel();
}

}  // namespace

CHelpPanel* GetGlobalHelpPanel() {
    CSlideOutMan* man = CSlideOutMan::Instance();
    return man ? man->GetHelpPanel() : nullptr;
}

// --- CHelpButton ------------------------------------------------------------------------------

CHelpButton::CHelpButton(CHelpPanel& panel, int mode)
    : m_panel(panel), m_mode(mode), m_x(Mode(mode).buttonX), m_y(Mode(mode).buttonY) {
    m_normal = LoadUiBitmap(Mode(mode).normal);
    m_pressed = LoadUiBitmap(Mode(mode).pressed);
    m_hover = LoadUiBitmap(Mode(mode).hover);
    // The pressed picture sets the size used for hit testing and for clearing the background,
    // whichever look is drawn.
    if (m_pressed) {
        m_width = m_pressed->GetWidth();
        m_height = m_pressed->GetHeight();
    }
}

CHelpButton::~CHelpButton() = default;

void CHelpButton::Reset() {
    m_state = kNormal;
    Draw(false);
}

// Draws nothing unless the current slide-out is active. With keepBackground the look goes over
// what is already there; without it the area is first cleared to the key, which is needed when a
// smaller or differently shaped look replaces another.
void CHelpButton::Draw(bool keepBackground) {
    CSlideOut* current = CSlideOutMan::Instance() ? CSlideOutMan::Instance()->GetCurrentSlideOut() : nullptr;
    COverlay* overlay = m_panel.GetOverlay();
    if (!current || !current->IsActive() || !overlay) return;
    CBitmap* look = m_normal.get();
    if (m_state == kPressed) look = m_pressed.get();
    if (m_state == kHover && m_hover) look = m_hover.get();
    // The panel's own pixels under the button are the see-through key colour: putting them back
    // is a fill of the key.
    if (!keepBackground) overlay->FillRect(kMagenta, {m_x, m_y, m_x + m_width, m_y + m_height});
    if (look) overlay->BlitInto(m_x, m_y, look->GetSurface(), true);
}

bool CHelpButton::HitTest(int x, int y) const {
    COverlay* overlay = m_panel.GetOverlay();
    if (!overlay) return false;
    // At 640 the button starts at x 0 + 4 = 4 and y 350 + 86 = 436. Right and bottom edges count
    // as hits.
    const int left = overlay->GetX() + m_x, top = overlay->GetY() + m_y;
    return x >= left && x <= left + m_width && y >= top && y <= top + m_height;
}

bool CHelpButton::Press(int x, int y) {
    // A click during a running press is refused, so OnClick does not toggle help a second time
    // before the button is up again.
    if (!HitTest(x, y) || m_state == kPressed) return false;
    m_stateBeforePress = m_state;
    m_state = kPressed;
    m_pressLeft = kPressMs;
    Draw(false);
    return true;
}

bool CHelpButton::OnMouseEnter() {
    if (m_state != kNormal) return false;
    m_state = kHover;
    if (m_hover) Draw(true);
    return true;
}

bool CHelpButton::OnMouseLeave() {
    // The pointer left during the press: when the press time runs out, Update must go back to
    // normal and not to the hover look.
    if (m_state == kPressed) m_stateBeforePress = kNormal;
    if (m_state != kHover) return false;
    m_state = kNormal;
    Draw(false);
    if (CHelpManager* help = CHelpManager::Instance()) help->ClearHoverItem(CHelpManager::kLineHelpButton);
    return true;
}

void CHelpButton::OnMouseMove(int x, int y) {
    const ModeTable& t = Mode(m_mode);
    // Hovering over the button switches the zone off, so that the button's line and the zone's
    // line do not replace each other as the waiting item.
    m_inHotZone = m_state == kHover ? false : (x <= t.hotRight && y >= t.hotTop);
}

void CHelpButton::Update(int ms) {
    if (!CurrentPanelCarriesHelp()) return;
    CHelpManager* help = CHelpManager::Instance();
    if (m_state == kPressed) {
        m_pressLeft -= ms;
        if (m_pressLeft <= 0) {
            m_state = m_stateBeforePress;
            Draw(false);
        }
    } else if (m_state == kHover && help) {
        // Repeated in each update on purpose: the help manager may turn an item down while other
        // speech plays, and it forgets a spoken line that is no longer announced.
        help->SetHoverItem(CHelpManager::kLineHelpButton);
    }
    // The end of the campaign is not talked over.
    if (!help || ShellServices().GetCampaignProgress() == 21) return;
    if (m_inHotZone)
        help->SetHoverItem(CHelpManager::kLineHotZone);
    else
        help->ClearHoverItem(CHelpManager::kLineHotZone);
}

// --- CHelpVideoPlayer -------------------------------------------------------------------------

CHelpVideoPlayer::CHelpVideoPlayer(int mode) : m_offsetX(Mode(mode).videoX), m_offsetY(Mode(mode).videoY) {
    m_frame = LoadUiBitmap(Mode(mode).frame);
}

CHelpVideoPlayer::~CHelpVideoPlayer() {
    // The player was opened on m_video, so it goes before the surface is released.
    m_player.reset();
    if (m_video) m_video->Release();
}

void CHelpVideoPlayer::Init(pf::DirectDraw* directDraw, COverlay* target) {
    m_target = target;
    if (m_frame && m_frame->GetSurface()) {
        pf::Surface* frame = m_frame->GetSurface();
        // The key has to be in the frame surface's own pixel format to match its yellow pixels.
        // Those become see-through, and the video drawn beneath shows there.
        const uint32_t key = ColourToPixel(frame, kYellow);
        pf::ColorKey ck{key, key};
        frame->SetColorKey(pf::DDCKEY_SRCBLT, &ck);
        m_video = CSurfaceMan::CreateDDSurface(directDraw, m_frame->GetWidth(), m_frame->GetHeight(),
                                               UiHost().GetPixelFormat(), false, false);
    }
    std::string path;
    if (!m_video || !UiHost().GetAssetPath(CHelpPanel::kPresenterVideo, path)) return;
    m_player = std::make_unique<CMVDPlayer>(directDraw, 0, 0);
    // The presenter moves slower than the game's other videos: 6 frames a second.
    m_player->SetSpeed(kSpeed);
    m_opened = m_player->Open(path.c_str(), m_video);
    // From here on a non-null m_player means an opened video; Play and Update rely on that and do
    // not look at m_opened.
    if (!m_opened) m_player.reset();
}

bool CHelpVideoPlayer::Play(int startFrame, int endFrame) {
    m_clipStart = startFrame;
    m_clipEnd = endFrame;
    if (!m_player) return false;
    m_playing = m_player->Play(startFrame, endFrame, false);
    return m_playing;
}

void CHelpVideoPlayer::Update() {
    if (!m_player || !m_playing) return;
    // The video advances even while drawing is disabled. When a clip ends, this call still draws
    // its last picture; later calls return early until the next Play.
    if (!m_player->Update()) m_playing = false;
    if (!m_enabled || !m_target || !m_video) return;
    // The picture's lowest rows stay off the panel: the video and its frame are cut by kCutRows and
    // set that much lower, so the presenter sits a little below the panel's top edge.
    const int width = static_cast<int>(m_video->Width()), height = static_cast<int>(m_video->Height());
    // The height lost equals the shift down, so the lower edge stays at m_offsetY + height.
    const pf::Rect source{0, 0, width, height - kCutRows};
    m_target->BlitInto(m_offsetX, m_offsetY + kCutRows, m_video, false, &source);
    if (m_frame) m_target->BlitInto(m_offsetX, m_offsetY + kCutRows, m_frame->GetSurface(), true, &source);
}

void CHelpVideoPlayer::Stop() {
    if (m_player) m_player->Stop();
    m_playing = false;
}

// --- CHelpPanel -------------------------------------------------------------------------------

const CHelpPanel::Clip CHelpPanel::kClips[kClipCount] = {
    {0, 20, 1, 40, true},     {20, 40, 1, 10, false},  {40, 60, 1, 10, false},   {60, 80, 1, 10, false},
    {80, 110, 1, 10, false},  {310, 340, 1, 5, false}, {140, 170, 1, 0, false},  {110, 140, 2, 10, false},
    {240, 260, 2, 0, false},  {292, 308, 2, 90, true}, {260, 290, 0, 10, false}, {170, 190, 0, 95, true},
    {190, 220, 0, 10, false}, {220, 240, 0, 0, false},
};

CHelpPanel::CHelpPanel() = default;

CHelpPanel::~CHelpPanel() { Detach(); }

void CHelpPanel::Attach(CSlideOut* slideOut) {
    m_slideOut = slideOut;
    m_button.reset();
    m_player.reset();
    // Must precede the reset below, as the host's list holds a plain pointer to the overlay.
    RemoveOverlay();
    m_overlay.reset();
    const int mode = ScreenMode();
    const ModeTable& t = Mode(mode);
    m_button = std::make_unique<CHelpButton>(*this, mode);
    m_player = std::make_unique<CHelpVideoPlayer>(mode);
    m_player->SetEnabled(m_videoEnabled);
    m_overlay = std::make_unique<COverlay>(t.panelSize, t.panelSize);
    m_overlay->SetPosition(t.panelX, t.panelY);
    m_overlay->SetOnTop(true);
    m_overlay->Show();
    FillKey();
    m_videoShown = -1;
    m_clipRow = -1;
    m_attached = true;
    // Draws the button, so the overlay has to exist and be filled with the key by now.
    m_button->Reset();
    m_videoShown = m_savedVideoShown;
    m_player->Init(UiHost().GetDirectDraw(), m_overlay.get());
}

void CHelpPanel::Detach() {
    if (!m_attached) return;
    m_slideOut = nullptr;
    // Kept for the next Attach, which restores it so that a Redraw before the first Update already
    // knows whether to show the video.
    m_savedVideoShown = m_videoShown;
    m_videoShown = -1;
    if (m_player) m_player->Stop();
    RemoveOverlay();
    m_overlay.reset();
    m_button.reset();
    m_player.reset();
    m_clipRow = -1;
    m_attached = false;
}

void CHelpPanel::ListOverlay() {
    if (!m_overlay) return;
    // Taking it out first keeps the overlay from being listed twice when this is called again.
    RemoveOverlay();
    UiHost().AddOverlay(m_overlay.get());
    m_listed = true;
}

void CHelpPanel::RemoveOverlay() {
    if (!m_listed || !m_overlay) return;
    UiHost().RemoveOverlay(m_overlay.get());
    m_listed = false;
}

void CHelpPanel::FillKey() {
    if (m_overlay) m_overlay->FillRect(kMagenta, {0, 0, m_overlay->GetWidth(), m_overlay->GetHeight()});
}

void CHelpPanel::EnableVideo() {
    m_videoEnabled = true;
    if (m_player) m_player->SetEnabled(true);
}

bool CHelpPanel::Update(int ms) {
    if (!m_attached) return false;
    CHelpManager* help = CHelpManager::Instance();
    const bool carries = m_slideOut && m_slideOut->HasHelpPanel();
    m_videoShown = help && help->IsHelpOn() && carries ? 1 : 0;
    if (m_videoShown == 1)
        m_player->Update();
    else
        FillKey();
    m_button->Update(ms);
    // Both branches above may have painted over the button, so it is drawn again every time, with
    // no clearing that would punch a hole in the video.
    m_button->Draw(true);
    return carries;
}

void CHelpPanel::Redraw(bool keepBackground) {
    if (!m_attached) return;
    FillKey();
    if (m_videoShown == 1) {
        // The player draws only while a clip is running, so a short one is started to have a
        // picture to show.
        if (!m_player->IsPlaying()) m_player->Play(0, 1);
        m_player->Update();
    }
    m_button->Draw(keepBackground);
}

bool CHelpPanel::HitTest(int x, int y) const { return m_attached && m_button->HitTest(x, y); }

bool CHelpPanel::OnMouseEnter() { return m_attached && m_button->OnMouseEnter(); }

bool CHelpPanel::OnMouseLeave() { return m_attached && m_button->OnMouseLeave(); }

bool CHelpPanel::OnMouseMove(int x, int y) {
    if (m_attached) m_button->OnMouseMove(x, y);
    return false;
}

bool CHelpPanel::OnClick(int x, int y, int button) {
    (void)button;
    if (!m_attached) return false;
    const bool taken = m_button->Press(x, y);
    if (taken) ToggleHelp();
    // Shows the first picture of a clip that ToggleHelp has just started without waiting for the
    // next Update.
    m_player->Update();
    return taken;
}

void CHelpPanel::ToggleHelp() {
    CHelpManager* help = CHelpManager::Instance();
    if (!help) return;
    // The help manager also comes through here for its nudge; SetHelp then stays silent despite
    // the true, because m_nudged is set.
    help->SetHelp(!help->IsHelpOn(), true);
    if (!m_player) return;
    if (help->IsHelpOn()) {
        if (!m_player->IsPlaying()) m_player->Play(0, 1);
    } else {
        m_player->Stop();
    }
}

// Maps a number to a row by running weight. Group 1 has weights 40, 10, 10, 10, 10, 5 and 0: r 39
// gives row 0, r 40 gives row 1, and r 85 or more gives -1. Rows of weight 0 are not drawn.
int CHelpPanel::RowForDraw(int group, int r) {
    int sum = 0;
    for (int row = 0; row < kClipCount; ++row) {
        if (kClips[row].group != group || kClips[row].weight == 0) continue;
        sum += kClips[row].weight;
        if (sum > r) return row;
    }
    return -1;
}

void CHelpPanel::PlayGroup(int group) {
    if (!m_player) return;
    int total = 0;
    for (const Clip& c : kClips)
        if (c.group == group) total += c.weight;
    int row = -1;
    // A row that may not repeat is drawn again; a few draws always find another row.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const int drawn = RowForDraw(group, RandomInt(0, total));
        if (drawn < 0) continue;
        // Stored before the repeat check, so if all draws hit the same row, that row is played
        // after all rather than nothing.
        row = drawn;
        if (kClips[row].mayRepeat || row != m_lastRow) break;
    }
    if (row < 0) return;
    m_lastRow = row;
    m_player->Play(kClips[row].start, kClips[row].end);
    m_clipRow = row;
}

void CHelpPanel::PlayIdleClip() {
    if (m_player && !m_player->IsPlaying()) PlayGroup(kIdleGroup);
}

void CHelpPanel::PlayAttentionClip() {
    if (m_player && !m_player->IsPlaying()) PlayGroup(kAttentionGroup);
}

void CHelpPanel::PlayTalkClip() {
    if (!m_player) return;
    // An idle or attention clip is cut off as soon as speech starts, while a running talk clip is
    // left to finish before the next is drawn.
    const bool talking = m_lastRow >= 0 && kClips[m_lastRow].group == kTalkGroup;
    if (!m_player->IsPlaying() || !talking) PlayGroup(kTalkGroup);
}

int CHelpPanel::RouteStatusSpeech(int status, int previousStatus) {
    switch (status) {
    // Good news is given only on a change: good after no exit yields 57036, good after good yields
    // -1. The faults below yield their line each time, whatever came before.
    case TRACK_STATUS_GOOD: return previousStatus == TRACK_STATUS_GOOD ? -1 : 57036;
    case TRACK_STATUS_NO_START_PIECE: return 57033;
    case TRACK_STATUS_NO_EXIT: return 57003;
    case TRACK_STATUS_WRONG_SIDE: return 57034;
    case TRACK_STATUS_ONE_WAY_AGAINST:
    case TRACK_STATUS_RAMP_AGAINST: return 57002;
    case TRACK_STATUS_HEIGHT_STEP: return 57001;
    case TRACK_STATUS_JUMP_TOO_LOW: return 57234;
    case TRACK_STATUS_SPECIAL_PIECE:
    case TRACK_STATUS_PLACED_OBJECT: return 57227;
    default: return -1;  // no route piece and raised ground say nothing
    }
}

bool CHelpPanel::SpeakRouteStatus(int status, int previousStatus) {
    const int id = RouteStatusSpeech(status, previousStatus);
    CHelpManager* help = CHelpManager::Instance();
    // Priority 1 does not interrupt another priority 1 line, so the result is false when such a
    // line is playing, as well as when help is off.
    return id != -1 && help && help->Speak(id, 1);
}
