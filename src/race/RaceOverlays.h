#pragma once
// The three small overlays of a race, owned and driven by the race display: the start lights
// that slide in, count down with three lamps and sounds and slide away (CRaceTrafficLight), one
// centred line of shadowed text (CRaceText), and the results board that slides up at the end
// and lists the standings on five lines (CRaceStatsBoard). Screen mode 0 (640x480) takes the
// first column of the position tables, every other mode the second. A missing bitmap leaves an
// overlay not ready; it still moves and draws what it has.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "race/RaceTextLayout.h"
#include "ui/Overlay.h"

class CRaceTrafficLight {
public:
    enum { kNotSet = -1, kSlidingIn = 0, kLamp1 = 1, kLamp2 = 2, kGreen = 3 };
    static constexpr int kHousing = 39660;
    static constexpr int kLampBitmaps[3] = {39661, 39662, 39663};
    static constexpr int kSounds[3] = {50032, 50033, 50034};

    bool Create();
    void Start();
    void Update(int dtMs);
    bool IsGreen() const { return m_state == kGreen; }
    bool GetUpdateResult() const { return false; }
    COverlay* GetOverlay() const { return m_overlay.get(); }
    int GetState() const { return m_state; }
    int GetX() const { return m_x; }
    int GetY() const { return m_y; }
    bool IsReady() const { return m_ready; }

private:
    void DrawLamp(int lamp);

    bool m_ready = false;
    std::unique_ptr<COverlay> m_overlay;
    std::array<std::unique_ptr<COverlay>, 3> m_lamps;
    std::unique_ptr<COverlay> m_background;
    int m_time = 0;
    int m_x = 0, m_y = 0;
    int m_lastState = -1;
    int m_state = kNotSet;
};

class CRaceText {
public:
    static constexpr int kBackdrop = 39664;

    CRaceText() = default;
    // Draws into the given overlay (shared, not owned), or into an own one of the rectangle's
    // size with the backdrop; either is moved to the rectangle's corner.
    bool Create(int textId, int left, int top, int right, int bottom, int fontIndex, COverlay* shared);
    void SetText(int textId);
    void SetColour(uint32_t rgb) { m_colour = rgb; }
    void Update(int) {}
    void Draw();
    void Clear();
    COverlay* GetOverlay() const { return m_shared ? m_sharedOverlay : m_own.get(); }
    const std::string& GetText() const { return m_text; }
    uint32_t GetColour() const { return m_colour; }

private:
    bool m_ready = false;
    COverlay* m_sharedOverlay = nullptr;
    std::unique_ptr<COverlay> m_own;
    bool m_shared = false;
    int m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
    std::string m_text;
    int m_font = 0;
    uint32_t m_colour = 0xffffff;
    uint32_t m_background = 0;
    std::unique_ptr<COverlay> m_backdrop;
};

class CRaceStatsBoard {
public:
    static constexpr int kBoard = 39671;
    static constexpr int kLines = racetext::kBoardLines;
    static constexpr int kTitleText = 7981;

    bool Create();
    void Update(int dtMs);
    void Draw();
    // Lines 1 to 4 hold the places; line 0 the title. Other numbers do nothing.
    void SetLineText(int line, int textId);
    void SetLineColour(int line, uint32_t rgb);
    void RemoveLine(int line);
    COverlay* GetOverlay() const { return m_overlay.get(); }
    CRaceText* GetLine(int line) const {
        return line >= 0 && line < kLines ? m_lines[std::size_t(line)].get() : nullptr;
    }
    int GetX() const { return m_x; }
    int GetY() const { return m_y; }

private:
    bool m_ready = false;
    std::unique_ptr<COverlay> m_overlay;
    int m_time = 0;
    int m_x = 0, m_y = 0;
    std::array<std::unique_ptr<CRaceText>, kLines> m_lines;
};
