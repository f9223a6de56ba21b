#pragma once
// The start-up panels: the publisher logo (slide-out 18), shown for three seconds before the
// second video, and the full-screen video panel (slide-out 17), which plays the video the last
// CScreenPanels::SetNextVideo asked for and enters the next game state when it ends. The race
// world, the pre-race panel and the race end queue their videos through it too.
#include <memory>

#include "ui/SlideOutMan.h"

class CAVIPlayer;
class CScreenPanels;
struct SVideoRequest;
namespace pf {
class Surface;
}

class CJTWSlideOut : public CSlideOut {
public:
    static constexpr int kShowMs = 3000;

    CJTWSlideOut(int dataId, CSlideOutMan* manager, bool help, CScreenPanels& panels);
    bool SlideIn(bool immediate) override;
    void SlideOut(bool immediate) override;
    void Update(int dt) override;
    void OnControl(int index) override { (void)index; }
    void InitControls() override {}
    void OpenOverlay() override;

private:
    CScreenPanels& m_panels;
    int m_elapsedMs = 0;
};

class CVideoSlideout : public CSlideOut {
public:
    CVideoSlideout(int dataId, CSlideOutMan* manager, bool help, CScreenPanels& panels);
    ~CVideoSlideout() override;
    bool SlideIn(bool immediate) override;
    void SlideOut(bool immediate) override;
    void Update(int dt) override;
    void OnChar(int character) override;
    void OnControl(int index) override { (void)index; }
    void InitControls() override {}
    void OpenOverlay() override;

    bool IsPlaying() const { return m_player != nullptr; }
    // Where the frames go in the panel's picture: left, top, right, bottom.
    const int* GetTarget() const { return m_target; }
    // The video fitted into an overlay of w x h keeping its aspect, centred.
    static void FitVideo(int videoW, int videoH, int overlayW, int overlayH, int out[4]);

private:
    bool Prepare();
    void EndVideo();
    void DropPlayer();

    CScreenPanels& m_panels;
    SVideoRequest& m_video;
    std::unique_ptr<CAVIPlayer> m_player;
    pf::Surface* m_frame = nullptr;
    int m_target[4] = {0, 0, 0, 0};
    bool m_started = false;
    int m_speechFrame = -1;
    bool m_speechStarted = false;
    int m_frameCounter = 0;
};
