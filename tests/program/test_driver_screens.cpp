// The screens that set up a race's drivers in the real program, headless, in both screen modes:
// a player's choice of character, the workshop with the car turning on its podium, and the
// pre-race pods filled on the way back from the workshop. Each screen's picture is kept in
// <build>/screenshots/ for a look by eye; the test checks the fixed pictures at their places.
#include "app/App.h"
#include "app/GameStateMan.h"
#include "app/program/PresentedPicture.h"
#include "app/program/Worlds.h"
#include "platform/window.h"
#include "screens/FrontEndWorlds.h"
#include "ui/SlideOutMan.h"
#include "world/WorldObject.h"

#include "ProgramFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

class DriverScreens : public ProgramFixture {
protected:
    // Clicks a control of the current panel (or enters a state), lets the next panel slide in,
    // and returns the picture then shown.
    pf::Image Show(int control, int state, const std::string& name) {
        if (control >= 0)
            g_pApp->GetSlideOutMan()->GetCurrentSlideOut()->OnControl(control);
        else
            EXPECT_TRUE(g_pApp->GetGameStateMan()->SetState(state));
        EXPECT_EQ(g_pApp->GetGameStateMan()->GetState(), state);
        for (int i = 0; i < 30; ++i) g_pApp->Update();
        pf::Image image;
        EXPECT_TRUE(ReadPresentedPicture(image));
        const std::filesystem::path dir = std::filesystem::path(SKARVEL_BUILD_DIR) / "screenshots";
        std::filesystem::create_directories(dir);
        pf::WritePng((dir / (name + ".png")).string(), image);
        return image;
    }
    static const uint8_t* At(const pf::Image& image, int x, int y) {
        return &image.rgb[(size_t(y) * image.width + x) * 3];
    }
    // A pixel of the name plate of Nettle (character 10, the first player's): its light blue.
    static void ExpectNettlePlate(const pf::Image& image, int x, int y) {
        const uint8_t* p = At(image, x, y);
        EXPECT_LT(p[0], 200);
        EXPECT_GT(p[1], 170);
        EXPECT_GT(p[2], 220);
    }
    void Run(int mode) {
        std::ofstream(m_dir / "settings.ini")
            << "[Software\\Zibo Media\\Zibo Skarvel]\nResolution=" << mode << "\n";
        Start("/NOINTROVIDEO");
        for (int i = 0; i < 5; ++i) g_pApp->Update();
        CGameStateMan* states = g_pApp->GetGameStateMan();
        states->SetRaceMode(2);
        const std::string size = mode ? "800" : "640";
        const int plateX = mode ? 640 + 25 : 512 + 18, plateY = mode ? 40 + 38 : 32 + 30;

        pf::Image info = Show(-1, STATE_DRIVER_INFO, "driver_info_" + size);
        ASSERT_EQ(info.width, mode ? 800 : 640);
        ExpectNettlePlate(info, plateX, plateY);

        pf::Image workshop = Show(3, STATE_WORKSHOP, "workshop_" + size);  // OK: Nettle races
        auto* world = dynamic_cast<CWorldWorkshopMan*>(
            m_program.Managers().worlds->managers.GetManager(EWorldClass::Workshop));
        ASSERT_NE(world, nullptr);
        ASSERT_NE(world->GetCar(), nullptr);
        ASSERT_NE(world->GetPodium(), nullptr);
        EXPECT_GT(world->GetSpeedRating(), 0.0f);
        ExpectNettlePlate(workshop, plateX, plateY);

        // Back from the workshop the pods fill: the player and three rivals with their cars.
        pf::Image pods = Show(5, STATE_PRE_RACE, "pre_race_" + size);  // done
        const int carX = mode ? 239 + 60 : 191 + 50, carY = mode ? 304 + 40 : 243 + 30;
        const uint8_t* car = At(pods, carX, carY);
        EXPECT_FALSE(car[0] > 240 && car[1] < 20 && car[2] > 240);  // a car, not the key colour
    }
};

TEST_F(DriverScreens, SmallScreen) { Run(0); }
TEST_F(DriverScreens, LargeScreen) { Run(1); }

}  // namespace
