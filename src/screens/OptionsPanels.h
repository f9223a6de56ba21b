#pragma once
// The options panel (slide-out 15): sound and music volumes, effects level, screen resolution
// (a restart the player confirms) and which device drives each player, refusing to leave while
// two players share one. The multiplayer panel (slide-out 12) picks two to four players. The
// controller panel is a complete class that no slide-out index makes.
#include <memory>

#include "app/ScreenMode.h"
#include "ui/SlideOutMan.h"

class CBitmap;

class COptionsSlideOut : public CSlideOut {
public:
    static constexpr int kSliderSound = 51070;
    static constexpr int kSpeechAgain = 57300;

    COptionsSlideOut(int dataId, CSlideOutMan* manager, bool help);
    ~COptionsSlideOut() override;
    bool SlideIn(bool immediate) override;
    void SlideOut(bool immediate) override;
    void Update(int dt) override;
    void OnControl(int index) override;
    void InitControls() override {}

    bool HasConflict() const { return m_conflict; }
    bool IsConflictMarked(int player) const { return player >= 0 && player < 4 && m_marks[player]; }
    int GetDevicesShown() const { return m_devicesShown; }
    int GetPendingResolution() const { return m_pendingResolution; }
    bool IsRestartAsked() const { return m_restartBox != nullptr; }
    bool IsConflictNoticeShown() const { return m_conflictShown; }
    bool IsFallbackNoticeShown() const { return m_fallbackShown; }

    // Bitmap ids of the screen mode (0: 640 x 480, 1: 800 x 600).
    static int DeviceBitmap(int mode, int device);
    static int DevicePressBitmap(int mode, int device);
    static int NoDeviceBitmap(int mode) { return mode == kScreen800 ? 24045 : 24545; }
    static int ConflictMarker(int mode) { return mode == kScreen800 ? 24046 : 24546; }

private:
    void UpdateClickSounds();
    void ShowToggles();
    void ChooseResolution(int resolution);
    void CycleDevice(int player);
    void SetDeviceLooks(int player, int device, bool afterClick);
    void MarkDevices();
    void ResetBoxAnswer();

    bool m_volumeChanged = false, m_musicChanged = false;
    int m_volume = 0, m_music = 0;
    bool m_valueTick = false;
    std::unique_ptr<CBitmap> m_conflictMarker, m_conflictOverMarker, m_overMarker;
    int m_devicesShown = 2;
    bool m_devicesDirty = false;
    bool m_conflict = false;
    std::unique_ptr<CZankMessageBox> m_restartBox;
    std::unique_ptr<CZankMessageBox> m_fallbackNotice;
    bool m_fallbackShown = false;
    std::unique_ptr<CZankMessageBox> m_conflictNotice;
    bool m_conflictShown = false;
    int m_previousState = kHidden;
    bool m_fallbackDone = false;
    int m_slideIns = 0;
    int m_pendingResolution = -1;
    bool m_marks[4] = {false, false, false, false};
    int m_drawnMarker[4] = {0, 0, 0, 0};  // the marker drawn over each device button (0 none)
};

class CMultiPlayerSlideOut : public CSlideOut {
public:
    using CSlideOut::CSlideOut;
    bool SlideIn(bool immediate) override;
    void SlideOut(bool immediate) override;
    void OnControl(int index) override;
    void InitControls() override {}
};

// Never made by the slide-out manager (no index names it); kept complete for a screen that
// would show it.
class CControllerSlideOut : public CSlideOut {
public:
    using CSlideOut::CSlideOut;
    bool SlideIn(bool immediate) override;
    void SlideOut(bool immediate) override;
    void OnControl(int index) override;
    void InitControls() override {}
};
