#pragma once
// The race display (slide-out 3): a strip of player panels along the top of the screen (portrait,
// place, lap and held pickup of each human player's car) and the owner of the race's three
// overlays while they live: the start lights, the race text and the results board. Through its
// update it releases the cars when the lights turn green. The race world and the results drive
// it; it has no controls.
#include <array>
#include <memory>

#include "race/RaceOverlays.h"
#include "ui/SlideOut.h"

class CWorldRaceMan;

class CRaceSlideOut : public CSlideOut {
public:
    static constexpr int kIndex = 3;

    struct CPlayerPanel {
        int panelX = 0, panelY = 0;
        int portraitX = 0, portraitY = 0;
        int placeX = 0, placeY = 0;
        int lapX = 0, lapY = 0;
        int pickupX = 0, pickupY = 0;
        int lapCount = 0;
        int place = 0;
        int lap = 0;
        int heldPickup = -1;
        std::unique_ptr<COverlay> background;
        std::unique_ptr<COverlay> portrait;
        std::array<std::unique_ptr<COverlay>, 8> pickupIcons;
        std::array<std::unique_ptr<COverlay>, 9> lapDigits;
        std::array<std::unique_ptr<COverlay>, 4> placeIcons;
        bool visible = false;
        bool dirty = false;
    };

    CRaceSlideOut(int dataId, CSlideOutMan* manager, bool help);
    ~CRaceSlideOut() override;

    // The race world the display serves; the program sets it when both exist.
    void SetRaceWorld(CWorldRaceMan* race) { m_race = race; }

    bool SlideIn(bool immediate) override;
    void SlideOut(bool immediate) override;
    void Update(int dt) override;
    void OnChar(int) override {}
    void OnControl(int) override {}
    void InitControls() override {}
    void OpenOverlay() override;
    void CloseOverlay() override;

    void AddPlayerPanel(int player, int laps, int skin);
    void UpdatePlayerPanel(int player, int place, int lap, int heldPickup);
    void ClearPlayerPanels();
    void PrepareRace();
    bool StartTrafficLight();
    void RemoveRaceOverlays();
    void DrawPanels();
    // The taunt monitor's place on the display's overlay: at the left edge, just below the strip
    // of player panels, so that the clip never hides the first player's place, lap or pickup.
    void GetTauntPosition(int& x, int& y) const;

    int GetPanelCount() const { return m_panelCount; }
    const CPlayerPanel& GetPanel(int i) const { return m_panels[std::size_t(i)]; }
    CRaceTrafficLight* GetTrafficLight() const { return m_lights.get(); }
    CRaceStatsBoard* GetStatsBoard() const { return m_board.get(); }
    CRaceText* GetRaceText() const { return m_text.get(); }
    static int PortraitOffset(int skin);
    static int PickupIcon(int type);
    static int LapDigit(int lapCount, int lap);  // offset from the bitmap base; -1 none

private:
    void CreateRaceText();
    void CreateTrafficLight();
    void CreateStatsBoard();
    template <typename T>
    void RemoveOverlayOwner(std::unique_ptr<T>& owner);
    void DrawPanel(CPlayerPanel& p);
    int RaceMode() const;
    bool Small() const;

    CWorldRaceMan* m_race = nullptr;
    std::unique_ptr<CRaceText> m_text;
    std::unique_ptr<CRaceTrafficLight> m_lights;
    std::unique_ptr<CRaceStatsBoard> m_board;
    std::unique_ptr<COverlay> m_emptyPanel;
    std::array<CPlayerPanel, 4> m_panels;
    int m_panelCount = 0;
    bool m_redraw = false;
};

// The in-race menu (slide-out 4, game state 16), opened by a pause: restart, leave, or go on
// racing; each choice goes back to the race (state 15) and ends the pause.
class CRaceOptionsSlideOut : public CSlideOut {
public:
    static constexpr int kIndex = 4;

    CRaceOptionsSlideOut(int dataId, CSlideOutMan* manager, bool help) : CSlideOut(dataId, manager, help) {}
    void SetRaceWorld(CWorldRaceMan* race) { m_race = race; }

    bool SlideIn(bool immediate) override;
    void SlideOut(bool immediate) override;
    void OnChar(int character) override;
    void OnControl(int index) override;
    void InitControls() override {}

private:
    void Choose(int exitChoice);

    CWorldRaceMan* m_race = nullptr;
};
