/*
 * Runs the two full-screen start-up panels: a logo on a timer, and a player for whichever video
 * was requested last. The logo panel queues a video and then switches to the video state. The
 * video panel creates its player in SlideIn, opens the file on its second shown update, and copies
 * frames into its overlay from the third. EndVideo moves on to the requested next state, whether
 * the cause is a key, a click, the end of the frames or a failed start. Both panels reach the
 * request through CScreenPanels, so it must be set before the state changes.
 */
#include "screens/StartupPanels.h"

#include <string>

#include "app/App.h"
#include "app/GameStateMan.h"
#include "app/Message.h"
#include "app/ShellServices.h"
#include "assets/AssetMan.h"
#include "media/GameSoundController.h"
#include "media/VideoPlayer.h"
#include "platform/fs.h"
#include "render/SurfaceMan.h"
#include "screens/ScreenPanels.h"
#include "ui/UiHost.h"

// --- CJTWSlideOut -----------------------------------------------------------------------------

CJTWSlideOut::CJTWSlideOut(int dataId, CSlideOutMan* manager, bool help, CScreenPanels& panels)
    : CSlideOut(dataId, manager, help), m_panels(panels) {}

void CJTWSlideOut::OpenOverlay() {
    CSlideOut::OpenOverlay();
    // The logo covers the whole screen, whatever else lies in the overlay list.
    if (GetOverlay()) GetOverlay()->SetOnTop(true);
}

bool CJTWSlideOut::SlideIn(bool immediate) {
    // A repeated call while active leaves the timer running instead of starting the three seconds
    // again.
    if (IsActive()) return true;
    CSlideOut::SlideIn(immediate);
    HighlightControls();
    DrawControls(true);
    m_elapsedMs = 0;
    return true;
}

void CJTWSlideOut::SlideOut(bool immediate) {
    if (IsActive()) UnhighlightControls();
    CSlideOut::SlideOut(immediate);
}

void CJTWSlideOut::Update(int dt) {
    CSlideOut::Update(dt);
    if (GetState() != kShown) return;
    m_elapsedMs += dt;
    // The time must exceed the limit, not just reach it: with steps of 100 ms the 30th update
    // stands at 3000 and still waits, and the 31st moves on.
    if (m_elapsedMs <= kShowMs) return;
    m_elapsedMs = 0;
    SlideOut(true);
    // The request comes before the state change because the video panel plays whatever the shared
    // request holds.
    m_panels.SetNextVideo(5121, STATE_MAIN_SCREEN, true, true, 0, -1);
    screens::SetState(STATE_VIDEO);
}

// --- CVideoSlideout ---------------------------------------------------------------------------

CVideoSlideout::CVideoSlideout(int dataId, CSlideOutMan* manager, bool help, CScreenPanels& panels)
    : CSlideOut(dataId, manager, help), m_panels(panels), m_video(panels.Video()) {}

CVideoSlideout::~CVideoSlideout() { DropPlayer(); }

void CVideoSlideout::OpenOverlay() {
    CSlideOut::OpenOverlay();
    if (GetOverlay()) GetOverlay()->SetOnTop(true);
}

// The player goes first because it was opened with m_frame as its picture. Clearing the pointer
// makes repeated calls harmless, as SlideIn, SlideOut, a failed start and the destructor all come
// through here.
void CVideoSlideout::DropPlayer() {
    m_player.reset();
    if (m_frame) m_frame->Release();
    m_frame = nullptr;
}

bool CVideoSlideout::SlideIn(bool immediate) {
    if (IsActive()) return true;
    DropPlayer();
    m_player = std::make_unique<CAVIPlayer>(UiHost().GetDirectDraw());
    // The soundtrack plays through the game's mixer (none when the sound did not start).
    if (auto mixer = ShellServices().GetSoundMixer()) m_player->SetMixer(std::move(mixer));
    if (!CSlideOut::SlideIn(immediate)) {
        DropPlayer();
        return false;
    }
    // A click made before the video began must not end it.
    screens::TakeLatched(ZANKMSG_MOUSE_CLICKED);
    m_frameCounter = 0;
    m_speechStarted = false;
    m_started = false;
    return true;
}

void CVideoSlideout::SlideOut(bool immediate) {
    m_started = false;
    if (m_video.speechId != -1) UiHost().StopSpeech();
    DropPlayer();
    CSlideOut::SlideOut(immediate);
}

// Tries the full overlay width first and falls back to the full height when the result is too
// tall. In a 640 x 480 overlay, a 640 x 320 video gives 0, 80, 640, 400, and a 300 x 400 one gives
// 140, 0, 500, 480. A video without a size fills the overlay.
void CVideoSlideout::FitVideo(int videoW, int videoH, int overlayW, int overlayH, int out[4]) {
    int w = overlayW, h = overlayH;
    if (videoW > 0 && videoH > 0) {
        const float aspect = static_cast<float>(videoW) / static_cast<float>(videoH);
        h = static_cast<int>(static_cast<float>(overlayW) / aspect);
        if (h >= overlayH) {
            h = overlayH;
            w = static_cast<int>(aspect * static_cast<float>(overlayH));
        }
    }
    out[0] = (overlayW - w) / 2;
    out[1] = (overlayH - h) / 2;
    out[2] = out[0] + w;
    out[3] = out[1] + h;
}

// On failure a surface may already exist; the caller frees it through DropPlayer. The video's size
// is read only after Open has succeeded.
bool CVideoSlideout::Prepare() {
    char path[1024] = {};
    if (!ShellServices().GetVideoPath(m_video.videoId, path, sizeof path) || !pf::IsRegularFile(path))
        return false;
    m_frame = CSurfaceMan::CreateDDSurface(UiHost().GetDirectDraw(), 640, 480, UiHost().GetPixelFormat(),
                                           false, false);
    if (!m_frame || !m_player->Open(path, m_frame) || !m_player->PlayAt(-1, -1, false, 25)) return false;
    const int ow = GetOverlay() ? GetOverlay()->GetWidth() : 0;
    const int oh = GetOverlay() ? GetOverlay()->GetHeight() : 0;
    FitVideo(m_player->GetWidth(), m_player->GetHeight(), ow, oh, m_target);
    m_panels.Trace("video " + std::to_string(m_video.videoId) + " plays " +
                   std::to_string(m_player->GetFrameCount()) + " frames");
    return true;
}

void CVideoSlideout::EndVideo() {
    // The next state is copied out first, so the value passed on no longer depends on the shared
    // request, which SetNextVideo can overwrite.
    const int next = m_video.nextState;
    m_video.videoId = -1;
    m_panels.Trace("video ends");
    screens::SetState(next);
}

void CVideoSlideout::Update(int dt) {
    CSlideOut::Update(dt);
    if (!m_player || GetState() != kShown) return;
    ++m_frameCounter;
    // The first shown update does nothing, which puts the file opening off to the second.
    if (m_frameCounter == 1) return;
    if (m_frameCounter == 2) {
        // A video that cannot play must not hold the game here (the intro ignores keys and
        // clicks): what follows the video comes at once.
        if (!Prepare()) {
            // Traced before EndVideo, which resets the id to -1. Dropping the player also makes
            // later updates return at the top.
            m_panels.Trace("video " + std::to_string(m_video.videoId) + " cannot play");
            DropPlayer();
            EndVideo();
        }
        return;
    }
    if (m_player->Update()) {
        pf::Surface* target = GetOverlay() ? GetOverlay()->GetSurface() : nullptr;
        if (target && m_frame) {
            const pf::Rect dest{m_target[0], m_target[1], m_target[2], m_target[3]};
            const pf::Rect src{0, 0, m_player->GetWidth(), m_player->GetHeight()};
            target->Blt(&dest, m_frame, &src, pf::DDBLT_WAIT);
        }
    } else {
        // This counts down in the shared request itself. A delay of 0 ends the video on the first
        // update without a frame, provided dt is above 0.
        m_video.delay -= dt;
        if (m_video.delay < 0) {
            m_video.delay = 0;
            EndVideo();
            return;
        }
    }
    // m_started is set at the end of the first playing update, so a click counts from the next one
    // on. When clicks do not end the video, the latched message is left untaken.
    if (m_started && m_video.clickEnds && screens::TakeLatched(ZANKMSG_MOUSE_CLICKED)) {
        EndVideo();
        return;
    }
    // m_speechFrame stays at -1, so speech starts as soon as the current frame is 0 or more. The
    // flag is set even without a speech id, so this runs once per video.
    if (!m_speechStarted && m_player->GetCurrentFrame() > m_speechFrame) {
        if (m_video.speechId != -1) UiHost().PlayUISound(m_video.speechId);
        m_speechStarted = true;
    }
    m_started = true;
}

void CVideoSlideout::OnChar(int character) {
    (void)character;
    if (m_started && m_video.keyEnds) EndVideo();
}
