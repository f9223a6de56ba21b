#pragma once
// The track editor's panels: the main panel beside the 3D view (slide-out 0: the palette with
// its group tabs and page arrow, the tools, the track's name and its cost meter), the new-track
// panel (slide-out 2) and the load/save panel (slide-out 1) that leads to the track file screen.
// They talk to the editor world by direct calls and by the queued messages it handles in its
// next tick.
#include <memory>
#include <string>

#include "editor/ConstructionPalette.h"
#include "ui/SlideOutMan.h"

class CWorldConstructMan;

// The vertical bar of the track's cost against its limit. A limit of 0 or less (a missing value)
// means no limit: the meter is never over it and shows an empty bar.
class CTrackCostMeter {
public:
    void SetLimit(float limit) { m_limit = limit; }
    float GetLimit() const { return m_limit; }
    bool HasLimit() const { return m_limit > 0.0f; }
    void SetValue(float cost);
    float GetValue() const { return m_value; }
    bool IsOverLimit() const { return m_overLimit; }
    // The part of the bar that is full, 0 to 1.
    float GetFraction() const;
    // The rows of a bar of height h that show the empty picture.
    int EmptyRows(int height) const;
    void Draw(CSlideOut& panel, int resolution) const;

private:
    float m_value = 0.0f;
    float m_limit = 0.0f;
    bool m_overLimit = false;
};

class CConstSlideOut : public CSlideOut {
public:
    enum Control {
        kTheme = 0,
        kLighting = 1,
        kEraser = 2,
        kNewTrack = 3,
        kNextView = 4,
        kLoadSave = 5,
        kPrint = 6,
        kDistance = 7,
        kTestDrive = 8,
        kFirstTab = 9,
        kFirstSlot = 12,
        kLastSlot = 26,
        kExit = 27,
        kName = 28,
    };
    enum ToolMode { kToolNone = 0, kToolItem = 1, kToolEraser = 2 };
    static constexpr int kCostAsset = 40027;

    CConstSlideOut(int dataId, CSlideOutMan* manager, bool hasHelpPanel);
    ~CConstSlideOut() override;

    bool SlideIn(bool immediate) override;
    void Update(int dt) override;
    bool OnMouseMove(int x, int y) override;
    void OnControl(int index) override;
    void InitControls() override {}

    void SetTrackName(const std::string& name);
    void RefreshPaletteButtons();
    void ShowGroup(int group);
    void PreviousPage();
    void NextPage();
    void SetHeldAsset(int asset);
    int GetHeldAsset() const { return m_heldAsset; }
    void SetToolMode(int mode);
    int GetToolMode() const { return m_toolMode; }
    void SelectPaletteSlot(int slot);
    void SelectPaletteItem(int asset);
    int GetSelectedSlot() const { return m_selectedSlot; }
    void ClearSelection() { m_selectedSlot = -1; }
    void ReleaseEraserButton();
    void SetCostLimit(bool largeGrid);
    void OnThemeChanged(int theme);
    void Print();
    // Asks first when the track has changes; the first button leads to the state.
    void LeaveTo(int state);
    // The theme that follows in the cycle the campaign has opened.
    static int NextTheme(int theme, int progress);
    // The theme itself when the campaign has opened it, else where the theme button's cycle
    // goes from it: a track made in a locked theme could be saved but never loaded back.
    static int OpenTheme(int theme, int progress);
    // The palette follows a theme the world chose itself (a new track, an empty working copy).
    void ShowTheme(int theme);
    // What the panel says when its slide-in ends: after the main screen the greeting 57031,
    // after the track file screen saved a track whose route is broken 57176, else nothing.
    int ChooseSlideInSpeech() const;

    CTrackCostMeter& GetCostMeter() { return m_meter; }
    const CTrackCostMeter& GetCostMeter() const { return m_meter; }
    CConstructionPalette& GetPalette() { return m_palette; }

private:
    CWorldConstructMan* World() const;
    void OnPaletteSlot(int slot);
    void CommonEnding(int control);
    void ShowTabPictures(int tab);
    bool HoldingStart() const;

    bool m_entered = false;
    int m_heldAsset = -1;
    CConstructionPalette m_palette;
    CTrackCostMeter m_meter;
    int m_toolMode = kToolNone;
    int m_selectedSlot = -1;
    std::unique_ptr<CZankMessageBox> m_box;
    int m_boxState = -1;
    int m_retryCountdown = 0;
    bool m_retry = false;
    int m_pointerCountdown = 0;
    bool m_pointerRefresh = false;
    int m_lastPointerImage = -1;
    int m_slideInSpeech = -1;
};

class CConstrNewSlideOut : public CSlideOut {
public:
    enum Control { kSmallTrack = 0, kLargeTrack = 1, kBack = 2 };
    using CSlideOut::CSlideOut;
    bool SlideIn(bool immediate) override;
    void OnControl(int index) override;
    void InitControls() override {}
};

class CConstrLoadSaveSlideOut : public CSlideOut {
public:
    enum Control { kLoad = 0, kSave = 1, kBack = 2, kDelete = 7 };
    using CSlideOut::CSlideOut;
    ~CConstrLoadSaveSlideOut() override;
    bool SlideIn(bool immediate) override;
    void SlideOut(bool immediate) override;
    void Update(int dt) override;
    void OnControl(int index) override;
    void InitControls() override {}

private:
    void OpenTrackFiles(int selectorMode);
    std::unique_ptr<CZankMessageBox> m_box;
    // The working copy could not be written: nothing is saved under a name.
    std::unique_ptr<CZankMessageBox> m_saveFailed;
};
