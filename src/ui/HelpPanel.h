#pragma once
// The help panel: the small on-top overlay in the bottom-left corner of the menu screens that
// carry help. A presenter video plays clip by clip inside a frame picture, and a question-mark
// button switches spoken help on and off. There is one for the run (the slide-out manager owns
// it, GetGlobalHelpPanel finds it); a panel with the help flag attaches it while it is shown.
#include <memory>

#include "platform/ddraw.h"

class CBitmap;
class CMVDPlayer;
class COverlay;
class CSlideOut;
class CHelpPanel;

class CHelpButton {
public:
    enum { kNormal = 0, kPressed = 1, kHover = 2 };
    static constexpr int kPressMs = 500;

    CHelpButton(CHelpPanel& panel, int mode);
    ~CHelpButton();
    void Reset();
    // Draws the button in its state's look; keepBackground false first restores what was there.
    void Draw(bool keepBackground);
    bool Press(int x, int y);
    // Screen coordinates, edges included.
    bool HitTest(int x, int y) const;
    bool OnMouseEnter();
    bool OnMouseLeave();
    void OnMouseMove(int x, int y);
    void Update(int ms);
    int GetState() const { return m_state; }
    bool InHotZone() const { return m_inHotZone; }

private:
    CHelpPanel& m_panel;
    int m_mode;
    std::unique_ptr<CBitmap> m_normal, m_pressed, m_hover;
    int m_state = kNormal;
    int m_stateBeforePress = kNormal;
    int m_pressLeft = 0;
    bool m_inHotZone = false;
    int m_x, m_y, m_width = 0, m_height = 0;
};

class CHelpVideoPlayer {
public:
    static constexpr float kSpeed = 0.2f;  // frames per game tick
    static constexpr int kCutRows = 7;
    explicit CHelpVideoPlayer(int mode);
    virtual ~CHelpVideoPlayer();
    void Init(pf::DirectDraw* directDraw, COverlay* target);
    // False when there is no video or the player refuses the range.
    bool Play(int startFrame, int endFrame);
    void Update();
    bool IsPlaying() const { return m_playing; }
    void Stop();
    // Frames are drawn only once the main menu has been shown.
    void SetEnabled(bool on) { m_enabled = on; }
    int GetClipStart() const { return m_clipStart; }
    int GetClipEnd() const { return m_clipEnd; }

private:
    std::unique_ptr<CMVDPlayer> m_player;
    COverlay* m_target = nullptr;
    pf::Surface* m_video = nullptr;
    std::unique_ptr<CBitmap> m_frame;
    bool m_playing = false;
    int m_offsetX, m_offsetY;
    bool m_opened = false;
    bool m_enabled = false;
    int m_clipStart = -1, m_clipEnd = -1;
};

class CHelpPanel {
public:
    // The clip groups of the help character's video.
    enum EClipGroup : int { kTalkGroup = 0, kIdleGroup = 1, kAttentionGroup = 2 };
    struct Clip {
        int start, end, group, weight;
        bool mayRepeat;
    };
    static constexpr int kClipCount = 14;
    static const Clip kClips[kClipCount];
    static constexpr int kPresenterVideo = 30010;

    CHelpPanel();
    ~CHelpPanel();

    void Attach(CSlideOut* slideOut);
    void Detach();
    bool IsAttached() const { return m_attached; }
    CSlideOut* GetSlideOut() const { return m_slideOut; }
    COverlay* GetOverlay() const { return m_overlay.get(); }
    // Lists the panel's overlay in the engine manager's list (again, as the last one).
    void ListOverlay();
    void RemoveOverlay();
    bool Update(int ms);
    void Redraw(bool keepBackground);
    bool HitTest(int x, int y) const;
    bool OnMouseEnter();
    bool OnMouseLeave();
    bool OnMouseMove(int x, int y);
    bool OnClick(int x, int y, int button);
    void ToggleHelp();
    void PlayIdleClip();
    void PlayAttentionClip();
    void PlayTalkClip();
    // The main menu has been shown: the presenter may be drawn from now on.
    void EnableVideo();

    int GetVideoShown() const { return m_videoShown; }
    int GetClipRow() const { return m_clipRow; }
    CHelpButton* GetButton() const { return m_button.get(); }
    // A row of the group (0 talking, 1 idle, 2 attention) drawn by weight; the draw r is 0..sum
    // of the group's weights. Rows of weight 0 are never picked.
    static int RowForDraw(int group, int r);
    // The help line for a route check's status (TRACK_STATUS_*), -1 for
    // none: a complete route is announced only when it was not complete before.
    static int RouteStatusSpeech(int status, int previousStatus);
    // Speaks that line through the help manager; false when there is none or it was not spoken.
    static bool SpeakRouteStatus(int status, int previousStatus);

private:
    void PlayGroup(int group);
    void FillKey();

    bool m_attached = false;
    std::unique_ptr<CHelpButton> m_button;
    int m_videoShown = -1;
    int m_savedVideoShown = -1;
    std::unique_ptr<CHelpVideoPlayer> m_player;
    std::unique_ptr<COverlay> m_overlay;
    bool m_listed = false;
    int m_clipRow = -1;
    int m_lastRow = -1;
    bool m_videoEnabled = false;
    CSlideOut* m_slideOut = nullptr;
};

// The run's help panel (the slide-out manager's), null while there is none.
CHelpPanel* GetGlobalHelpPanel();
