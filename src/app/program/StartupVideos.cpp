/*
 * Runs the video and logo panels shown at start-up. A change of slide-out panel creates or drops
 * the player and the shared black overlay, and Update then drives whichever panel is current. A
 * video is opened on the second update, drawn into a frame surface, and stretched from there into
 * the overlay. It ends by its last frame, a key, a click or a failure, and each of these goes
 * through EndVideo, which sets the state chosen earlier by SetNextVideo.
 */
#include "app/program/StartupVideos.h"

#include <string>

#include "app/App.h"
#include "app/EventMan.h"
#include "app/GameStateMan.h"
#include "app/Message.h"
#include "app/program/Trace.h"
#include "assets/AssetMan.h"
#include "media/GameSoundController.h"
#include "media/VideoPlayer.h"
#include "platform/fs.h"
#include "render/EngineMan.h"
#include "render/OverlayBase.h"

namespace {

constexpr int kVideoPanel = 17;
constexpr int kLogoPanel = 18;

// A screen-sized picture the video is stretched into; black where the video does not reach.
class CVideoOverlay : public COverlayBase {
public:
    CVideoOverlay(CEngineMan& engine, int width, int height) : COverlayBase(width, height) {
        // The surface can be null when creation fails, so each use below checks it.
        m_surface = engine.CreateDDSurface(width, height, nullptr);
        Clear();
    }
    ~CVideoOverlay() override {
        if (m_surface) m_surface->Release();
    }
    pf::Surface* GetSurface() override { return m_surface; }
    void Clear() {
        if (!m_surface) return;
        pf::BltFx fx;
        fx.fillColor = 0;
        m_surface->Blt(nullptr, nullptr, nullptr, pf::DDBLT_COLORFILL | pf::DDBLT_WAIT, &fx);
    }

private:
    pf::Surface* m_surface = nullptr;
};

}  // namespace

CStartupVideos& GetStartupVideos() {
    // Built on the first call and kept until the process ends, which is why Shutdown has to let go
    // of the engine's objects earlier.
    static CStartupVideos panels;
    return panels;
}

void CStartupVideos::SetNextVideo(int videoId, int nextState, bool keyEnds, bool clickEnds, int delayMs,
                                  int speechId) {
    m_videoId = videoId;
    m_nextState = nextState;
    m_keyEnds = keyEnds;
    m_clickEnds = clickEnds;
    // Whole-number division: 1000 becomes 40, and anything under 25 becomes 0.
    m_delay = delayMs / 25;
    m_speechId = speechId;
}

void CStartupVideos::EnsureOverlay(CApp& app) {
    CEngineMan* engine = app.GetEngineMan();
    // One overlay serves both panels, so a second call keeps the existing one.
    if (m_overlay || !engine) return;
    m_overlay = new CVideoOverlay(*engine, app.GetScreenWidth(), app.GetScreenHeight());
    m_overlay->SetOnTop(true);
    engine->AddOverlay(m_overlay);
}

void CStartupVideos::OnSlideOutChanged(CApp& app, int previous, int current) {
    m_current = current;
    // Leaving is handled before entering, so a change from the video panel to itself tears the old
    // player down and sets up a new one.
    if (previous == kVideoPanel) SlideOutVideo();
    if (current == kVideoPanel) SlideInVideo(app);
    if (current == kLogoPanel) {
        EnsureOverlay(app);
        if (m_overlay) static_cast<CVideoOverlay*>(m_overlay)->Clear();
        m_logoMs = 0;
    }
    // The overlay survives a change between video and logo and goes only when neither is shown.
    // Once added, it is deleted through the engine manager, so that its list does not keep a dead
    // pointer.
    if (current != kVideoPanel && current != kLogoPanel && m_overlay) {
        if (app.GetEngineMan())
            app.GetEngineMan()->DeleteOverlay(m_overlay);
        else
            delete m_overlay;
        m_overlay = nullptr;
    }
}

void CStartupVideos::SlideInVideo(CApp& app) {
    CEngineMan* engine = app.GetEngineMan();
    if (!engine) return;
    EnsureOverlay(app);
    if (m_overlay) static_cast<CVideoOverlay*>(m_overlay)->Clear();
    delete m_player;
    m_player = new CAVIPlayer(engine->GetDirectDraw());
    // The soundtrack plays through the game's mixer (none when the sound did not start).
    if (CGameSoundController* sound = app.GetGameSoundController())
        m_player->SetMixer(sound->GetDirectSound());
    // A click made before the video began must not end it.
    if (app.GetEventMan()) app.GetEventMan()->TakeLatched(ZANKMSG_UI_MOUSE_CLICKED, nullptr);
    m_frameCounter = 0;
    m_started = false;
}

void CStartupVideos::SlideOutVideo() {
    m_started = false;
    delete m_player;
    m_player = nullptr;
    // The player was opened on this surface, so it is deleted before the surface is released.
    if (m_frame) m_frame->Release();
    m_frame = nullptr;
}

void CStartupVideos::Shutdown() {
    SlideOutVideo();
    // The overlay goes with the engine manager's list; forget it here.
    m_overlay = nullptr;
    // No panel is current any more, so a later Update or OnChar does nothing.
    m_current = -1;
}

void CStartupVideos::Prepare(CApp& app) {
    char path[1024] = {};
    CAssetMan* assets = app.GetAssetMan();
    CEngineMan* engine = app.GetEngineMan();
    // Each step runs only if the one before it worked; a failure anywhere leads to the same way
    // out below.
    bool ok =
        assets && engine && assets->GetVideoPath(m_videoId, path, sizeof path) && pf::IsRegularFile(path);
    if (ok) {
        m_frame = engine->CreateDDSurface(640, 480, nullptr);
        ok = m_frame && m_player->Open(path, m_frame) && m_player->PlayAt(-1, -1, false, 25);
    }
    if (!ok) {
        TraceManagers("video " + std::to_string(m_videoId) + " cannot play");
        delete m_player;
        m_player = nullptr;
        // Nothing to show: go on to what follows the video.
        EndVideo(app);
        return;
    }
    TraceManagers("video " + std::to_string(m_videoId) + " plays " +
                  std::to_string(m_player->GetFrameCount()) + " frames");
    // The video fitted into the overlay, centred.
    const int ow = m_overlay ? m_overlay->GetWidth() : app.GetScreenWidth();
    const int oh = m_overlay ? m_overlay->GetHeight() : app.GetScreenHeight();
    // The full width is tried first. A 640 x 320 video on 800 x 600 has aspect 2, so it becomes
    // 800 x 400 with the target 0, 100, 800, 500. A square video would need a height of 800, so it
    // is limited to 600 x 600 and starts at x 100.
    const float aspect = static_cast<float>(m_player->GetWidth()) / static_cast<float>(m_player->GetHeight());
    int w = ow, h = static_cast<int>(static_cast<float>(ow) / aspect);
    if (h >= oh) {
        h = oh;
        w = static_cast<int>(aspect * static_cast<float>(oh));
    }
    m_target[0] = (ow - w) / 2;
    m_target[1] = (oh - h) / 2;
    m_target[2] = m_target[0] + w;
    m_target[3] = m_target[1] + h;
}

void CStartupVideos::EndVideo(CApp& app) {
    const int next = m_nextState;
    m_videoId = -1;
    TraceManagers("video ends");
    // The state change can move the panels and so delete the player; callers return straight after
    // EndVideo.
    if (app.GetGameStateMan()) app.GetGameStateMan()->SetState(next);
}

void CStartupVideos::Update(CApp& app, int ms) {
    if (m_current == kLogoPanel) {
        m_logoMs += ms;
        // The limit must be passed, not just reached: in steps of 25 ms, 3000 still waits and 3025
        // goes on.
        if (m_logoMs > 3000) {
            m_logoMs = 0;
            SetNextVideo(5121, STATE_MAIN_SCREEN, true, true, 0, -1);
            if (app.GetGameStateMan()) app.GetGameStateMan()->SetState(STATE_VIDEO);
        }
        return;
    }
    if (m_current != kVideoPanel || !m_player) return;
    ++m_frameCounter;
    // The first update only counts, which lets the cleared overlay be drawn before Prepare opens
    // the file.
    if (m_frameCounter == 1) return;
    if (m_frameCounter == 2) {
        Prepare(app);
        return;
    }
    if (m_player->Update()) {
        if (m_overlay && m_overlay->GetSurface() && m_frame) {
            const pf::Rect dest{m_target[0], m_target[1], m_target[2], m_target[3]};
            const pf::Rect src{0, 0, m_player->GetWidth(), m_player->GetHeight()};
            m_overlay->GetSurface()->Blt(&dest, m_frame, &src, pf::DDBLT_WAIT);
        }
    } else {
        // The last picture stays up while the delay runs down. With a delay of 0, the first update
        // without a new frame ends the video.
        m_delay -= ms;
        if (m_delay < 0) {
            m_delay = 0;
            EndVideo(app);
            return;
        }
    }
    // m_started is set at the end of the first playing update, so clicks count from the next one.
    // The latch is emptied only when a click may end this video.
    if (m_started && m_clickEnds && app.GetEventMan() &&
        app.GetEventMan()->TakeLatched(ZANKMSG_UI_MOUSE_CLICKED, nullptr)) {
        EndVideo(app);
        return;
    }
    m_started = true;
}

void CStartupVideos::OnChar(CApp& app) {
    if (m_current == kVideoPanel && m_started && m_keyEnds) EndVideo(app);
}
