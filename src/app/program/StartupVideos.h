#pragma once
// The start-up screens until the front end builds its panels: the video panel (slide-out 17),
// which plays the next video through the AVI player into a 640 x 480 surface and shows it
// stretched over the whole screen, and the logo panel (slide-out 18), which waits 3000 ms and
// then asks for video 5121. A plain start goes intro video 5128 -> logo -> video 5121 -> main
// screen. A video that cannot be found or played ends at once and the next state follows (rather
// than holding the game in the video state for ever).
class CApp;
class CAVIPlayer;
class COverlayBase;
namespace pf {
class Surface;
}

class CStartupVideos {
public:
    // The shared next-video state (the delay is kept divided by 25, as the panel counts it).
    void SetNextVideo(int videoId, int nextState, bool keyEnds, bool clickEnds, int delayMs, int speechId);
    // The slide-out manager's current panel changed.
    void OnSlideOutChanged(CApp& app, int previous, int current);
    // Once per update, before the overlays are drawn.
    void Update(CApp& app, int ms);
    void OnChar(CApp& app);
    // Before the engine manager stops.
    void Shutdown();

    int GetVideoId() const { return m_videoId; }
    bool IsPlaying() const { return m_player != nullptr; }

private:
    void SlideInVideo(CApp& app);
    void SlideOutVideo();
    void Prepare(CApp& app);
    void EndVideo(CApp& app);
    void EnsureOverlay(CApp& app);

    int m_videoId = -1;
    int m_nextState = 23;
    bool m_keyEnds = false;
    bool m_clickEnds = false;
    int m_delay = 0;
    int m_speechId = -1;

    int m_current = -1;  // the panel shown (17 video, 18 logo, other)
    CAVIPlayer* m_player = nullptr;
    pf::Surface* m_frame = nullptr;
    COverlayBase* m_overlay = nullptr;
    int m_frameCounter = 0;
    bool m_started = false;
    int m_logoMs = 0;
    int m_target[4] = {0, 0, 0, 0};
};

CStartupVideos& GetStartupVideos();
