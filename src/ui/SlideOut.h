#pragma once
// A slide-out panel: a picture that slides into view along a sine-eased path (20 updates), carries
// the controls its data lists, forwards pointer and keyboard input to them and is told which
// control was clicked. The nineteen panels of the front end derive from it; CSlideOutMan makes
// them, shows them and routes input to the current one.
#include <cstdint>
#include <memory>
#include <vector>

#include "ui/Control.h"
#include "ui/Overlay.h"

class CHelpPanel;
class CSlideOutMan;

class CSlideOut {
public:
    enum SlideState { kShown = 0, kHidden = 1, kSlidingIn = 2, kSlidingOut = 3 };
    // Damaged data can ask for any number of controls: no panel has more than this.
    static constexpr int kMaxControls = 128;
    static constexpr int kSlideSound = 50104;

    CSlideOut(int dataId, CSlideOutMan* manager, bool hasHelpPanel);
    virtual ~CSlideOut();
    CSlideOut(const CSlideOut&) = delete;
    CSlideOut& operator=(const CSlideOut&) = delete;

    virtual void Init();
    virtual void Release();
    virtual bool SlideIn(bool immediate);
    virtual void SlideOut(bool immediate);
    virtual void Update(int dt);
    virtual void OnChar(int character) { (void)character; }
    virtual bool OnMouseMove(int x, int y);
    virtual void OnWheel(int delta) { (void)delta; }
    virtual void OnControl(int index) = 0;
    virtual void OnMouseHeld(int x, int y, int button) {
        (void)x;
        (void)y;
        (void)button;
    }
    virtual bool OnMouseButton(int x, int y, int button);
    virtual int GetId() const { return m_dataId; }
    virtual void InitControls() = 0;
    virtual void DrawControls(bool flag);
    virtual void OpenOverlay();
    virtual void CloseOverlay();

    CControl* GetControl(int index) const;
    const std::vector<std::unique_ptr<CControl>>& GetControls() const { return m_controls; }
    // Screen coordinates: inside any part of the overlay.
    bool HitTest(int x, int y) const;
    bool IsTransparentAt(int x, int y);
    void HighlightControls();
    void UnhighlightControls();
    void SetControlSound(int index);
    void SetSlideSound() { m_slideSound = kSlideSound; }
    void SetSpeech(int id) { m_speech = id; }
    int GetSpeech() const { return m_speech; }
    int GetState() const { return m_slideState; }
    bool IsActive() const { return m_active; }
    CCompoundOverlay* GetOverlay() const { return m_overlay.get(); }
    bool HasHelpPanel() const { return m_hasHelpPanel; }
    int GetX() const { return m_x; }
    int GetY() const { return m_y; }
    float GetSlideT() const { return m_t; }
    bool IsInitialised() const { return m_initialised; }
    int GetPictureId() const { return m_pictureId; }
    CControl* GetHoveredControl() const { return m_hovered; }
    CSlideOutMan* GetManager() const { return m_manager; }
    // The panel the player is using: its manager's current one (a panel made without a manager
    // has nothing in front of it).
    bool IsInFront() const;
    // The shared help panel while it is attached to this panel, else null.
    CHelpPanel* AttachedHelp() const;

protected:
    void BuildControls();

private:
    void StepIn();
    void StepOut();
    void PlaceOverlay(float f);

    int m_dataId;
    int m_pictureId = 0;
    int m_overlayWidth = 0, m_overlayHeight = 0;
    int m_openX = 0, m_openY = 0, m_closedX = 0, m_closedY = 0;
    float m_t = 0.0f;
    int m_x = 0, m_y = 0;
    int m_slideState = kHidden;
    std::unique_ptr<CCompoundOverlay> m_overlay;
    CSlideOutMan* m_manager;
    std::vector<std::unique_ptr<CControl>> m_controls;
    CControl* m_hovered = nullptr;
    bool m_helpHovered = false;
    bool m_initialised = false;
    bool m_active = false;
    bool m_hasHelpPanel;
    bool m_speechPlayed = false;
    size_t m_tickIndex = 0;
    int m_slideSound = kSlideSound;
    int m_speech = -1;
};
