#pragma once
// The campaign's world map (slide-out 13): the 21 races as buttons (won ones with their own look,
// the next open one blinking, locked ones inactive), 34 small decorations and, for each of the
// five regions, a landmark whose animation follows the state of the region's last race button.
// It speaks a line by how the last campaign race ended; choosing a race sets the campaign's
// current node and the world theme of its region and goes on to the player's character choice.
#include <array>
#include <memory>

#include "ui/SlideOutMan.h"

class CBitmap;
class CCampaignMan;

class CWorldMapSlideOut : public CSlideOut {
public:
    static constexpr int kNodes = 21;
    static constexpr int kAnimations = 49;
    static constexpr int kBlinkMs = 300;

    // A strip of frames stacked vertically, drawn over a copy of what lies under it.
    class CMapAnimation {
    public:
        CMapAnimation(int bitmapId, int frames, int framesPerSecond, int sound, int x, int y);
        ~CMapAnimation();
        void Advance(int dt);
        void SetActive(bool active);
        void Draw(CSlideOut& panel);
        bool IsActive() const { return m_active; }
        int GetFrame() const { return m_frame; }
        int GetSound() const { return m_sound; }

    private:
        bool m_active = true;
        int m_sound;
        std::unique_ptr<CBitmap> m_strip;
        std::unique_ptr<CBitmap> m_background;
        bool m_backgroundTaken = false;
        int m_frameCount;
        int m_frame = 0;
        int m_fps;
        int m_period;
        int m_timer;
        int m_width = 0, m_frameHeight = 0;
        int m_x, m_y;
    };

    CWorldMapSlideOut(int dataId, CSlideOutMan* manager, bool hasHelpPanel);
    ~CWorldMapSlideOut() override;
    bool SlideIn(bool immediate) override;
    void SlideOut(bool immediate) override;
    void Update(int dt) override;
    void OnControl(int index) override;
    void InitControls() override {}

    // The world theme of the region of a node (-1 outside the map).
    static int ThemeOfNode(int node);
    // The spoken line for a pending world-map speech kind, else by the stored progress.
    static int SpeechFor(int kind, int progress);
    const CMapAnimation* GetAnimation(int index) const;
    int GetOpenNode() const { return m_openNode; }
    int GetHoveredLandmark() const { return m_hoveredLandmark; }
    bool GetBlinkPhase() const { return m_blinkPhase; }
    // The message shown when a race's track cannot be loaded (the box shows its second text
    // first).
    static constexpr int kTrackMissingText = 7426;
    static constexpr int kTrackMissingHint = 7427;

private:
    void UpdateNodeButtons(CCampaignMan* campaign);
    void UpdateMap(int dt);
    enum EButtonState { kButtonLocked = 0, kButtonActive = 1, kButtonHovered = 2 };
    // kButtonLocked also for a missing button.
    int ButtonState(int controlIndex) const;

    std::array<std::unique_ptr<CMapAnimation>, kAnimations> m_animations;
    std::unique_ptr<CZankMessageBox> m_trackBox;
    std::unique_ptr<CBitmap> m_blinkA;
    std::array<int, kNodes + 1> m_layoutActive{};
    bool m_layoutRead = false;
    int m_blinkTimer = kBlinkMs;
    bool m_blinkPhase = false;
    int m_openNode = 0;
    int m_hoveredLandmark = 0;
    CControl* m_lastHovered = nullptr;
};
