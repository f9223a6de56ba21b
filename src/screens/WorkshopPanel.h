#pragma once
// The car workshop: each human player in turn chooses a car, a skin and tyres for the character
// chosen before; the workshop world shows the choice turning on its podium and two power bars
// show the car's speed and grip. Cars and skins are limited by what the campaign has unlocked
// and by the skins the players before have taken.
#include <memory>

#include "ui/SlideOut.h"

class CBitmap;
class CWorldWorkshopMan;

class CWorkshopSlideOut : public CSlideOut {
public:
    static constexpr int kCars = 13;
    static constexpr int kCarOrder[kCars] = {10, 11, 1, 8, 9, 0, 3, 5, 4, 7, 6, 2, 12};
    static constexpr int kSkinOrder[kCars] = {9, 4, 10, 2, 8, 0, 6, 3, 7, 5, 11, 1, 12};
    static constexpr int kSkinToSlot[kCars] = {1, 12, 7, 4, 10, 6, 3, 2, 8, 9, 0, 5, 11};
    static constexpr int kSlotToSkin[kCars] = {10, 0, 7, 6, 3, 11, 5, 2, 8, 9, 4, 12, 1};

    class CPowerBar {
    public:
        CPowerBar();
        virtual ~CPowerBar();
        virtual bool Create(CSlideOut* owner, int barId, int backgroundId, int x, int y);
        virtual void Release();
        void SetValue(float value);
        void Draw();
        bool IsValid() const { return m_valid; }
        float GetValue() const { return m_value; }
        // The columns of the bar picture drawn for a value: [first, end) at left + first.
        static void Span(float value, int width, int alwaysShown, int& first, int& end);

    private:
        bool m_valid = false;
        CSlideOut* m_owner = nullptr;
        std::unique_ptr<CBitmap> m_bar, m_background;
        int m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
        float m_value = 0.0f;
    };

    CWorkshopSlideOut(int dataId, CSlideOutMan* manager, bool hasHelpPanel);
    ~CWorkshopSlideOut() override;

    bool SlideIn(bool immediate) override;
    void SlideOut(bool immediate) override;
    void Update(int dt) override;
    void OnChar(int) override {}
    void OnControl(int index) override;
    void InitControls() override;

    bool SetCar(int car);
    bool SetSkin(int skin);
    bool SetTyre(int tyre);
    int GetCar() const { return m_car; }
    int GetSkin() const;
    int GetSkinSlot() const { return m_skinSlot; }
    int GetTyre() const { return m_tyre; }
    int GetCharacter() const { return m_character; }
    int GetPlayer() const { return m_player; }
    int GetCarMask() const { return m_carMask; }
    int GetSkinMask() const { return m_skinMask; }
    const CPowerBar& GetSpeedBar() const { return m_speedBar; }
    const CPowerBar& GetGripBar() const { return m_gripBar; }
    int GetLight() const { return m_light; }

    void ReadChoices();
    // The next car (skin) after the current one in the workshop's order that the mask allows;
    // the current one when no other is.
    int NextCar() const;
    int NextSkin() const;
    void RandomChoice();
    void Done();

private:
    void ApplyPendingChanges();
    static int NextInOrder(const int (&order)[kCars], int current, int mask);

    CWorldWorkshopMan* m_world = nullptr;
    int m_car = -1;
    int m_skinSlot = -1;
    int m_tyre = -1;
    int m_character = -2;
    int m_player = 0;
    CPowerBar m_speedBar, m_gripBar;
    bool m_carChanged = false, m_skinChanged = false, m_tyreChanged = false, m_barsChanged = false;
    int m_light = -1;
    bool m_namePlateDrawn = false;
    int m_skinMask = 0;
    int m_carMask = 0;
    bool m_printLookSet = false;
};
