// The screens that set up a race's drivers in the real program, headless, in both screen modes:
// a player's choice of character, the workshop with the car turning on its podium (then the next
// car, skin and tyres, and a printed page of it), and the pre-race pods filled on the way back
// from the workshop. Each screen's picture is kept in
// <build>/screenshots/ for a look by eye; the test checks the fixed pictures at their places.
#include "app/App.h"
#include "app/GameStateMan.h"
#include "app/PrintManager.h"
#include "assets/AssetMan.h"
#include "assets/ObjectAssets.h"
#include "platform/print.h"
#include "platform/text.h"
#include "platform/window.h"
#include "program/GameManagers.h"
#include "program/PresentedPicture.h"
#include "program/Worlds.h"
#include "screens/DriverInfoPanel.h"
#include "screens/FrontEndWorlds.h"
#include "screens/PanelDrawing.h"
#include "screens/WorkshopPanel.h"
#include "ui/SlideOutMan.h"
#include "ui/TextControls.h"
#include "ui/UiHost.h"
#include "vehicle/CarObject.h"
#include "world/WorldObject.h"

#include "ProgramFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

class DriverScreens : public ProgramFixture {
protected:
    // Clicks a control of the current panel (or enters a state), lets the next panel slide in,
    // and returns the picture then shown.
    pf::Image Show(int control, int state, const std::string& name) {
        if (control >= 0)
            ProgramManagers().slideOutMan->GetCurrentSlideOut()->OnControl(control);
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
    void SetUp() override {
        ProgramFixture::SetUp();
        pf::SetPrinter(&m_printer);
    }
    void TearDown() override {
        ProgramFixture::TearDown();
        pf::SetPrinter(nullptr);
    }
    // The podium's car is the car itself, showing the panel's car, skin and tyres; the meters
    // read that car's ratings.
    void ExpectCarFollowsPanel(CWorldWorkshopMan& world) {
        auto* panel = dynamic_cast<CWorkshopSlideOut*>(ProgramManagers().slideOutMan->GetCurrentSlideOut());
        auto* car = dynamic_cast<CCarObject*>(world.GetCar());
        ASSERT_NE(panel, nullptr);
        ASSERT_NE(car, nullptr);
        ASSERT_NE(car->GetCarAsset(), nullptr);
        EXPECT_EQ(car->GetCarAsset()->GetSkin(), panel->GetSkinSlot());
        EXPECT_EQ(car->GetTyreType(), panel->GetTyre());
        auto* chosen = dynamic_cast<CCarAsset*>(
            ProgramManagers().assetMan->GetWorldObjectAsset(60000 + panel->GetCar()));
        ASSERT_NE(chosen, nullptr);
        EXPECT_EQ(car->GetCarAsset()->GetWorkshopValue(), chosen->GetWorkshopValue())
            << "the chosen car's body";
        EXPECT_FLOAT_EQ(world.GetSpeedRating(), car->GetSpeedRating());
        EXPECT_FLOAT_EQ(panel->GetSpeedBar().GetValue(), car->GetSpeedRating() - 0.1f);
        EXPECT_FLOAT_EQ(panel->GetGripBar().GetValue(), car->GetGripRating() - 0.1f - 1.0f);
    }
    // Every text the driver information's boxes may show is there and fits its box whole in the
    // box's own font: the title (one player, players 1 to 4, a pod's character), the names and the few
    // lines of every character that has them.
    static void ExpectTextsFitTheirBoxes() {
        CSlideOut* panel = ProgramManagers().slideOutMan->GetCurrentSlideOut();
        ASSERT_NE(dynamic_cast<CDriverInfoSlideOut*>(panel), nullptr);
        std::vector<int> titles = {7040, 7041, 7042, 7043, 7044}, names, lines;
        for (int c = 0; c <= 12; ++c) {
            titles.push_back(7000 + c);  // information on a pod's character
            names.push_back(7000 + c);
            if (const int text = CDriverInfoSlideOut::BiographyOfCharacter(c); text >= 0)
                lines.push_back(text);
        }
        const std::pair<int, std::vector<int>> boxes[] = {{2, titles}, {5, names}, {6, lines}};
        for (const auto& [control, texts] : boxes) {
            CTextBoxControl* box = PanelTextBox(*panel, control);
            ASSERT_NE(box, nullptr) << control;
            const pf::text::Font* font = UiHost().GetFont(box->GetFontIndex());
            ASSERT_NE(font, nullptr);
            for (int text : texts) {
                EXPECT_TRUE(box->SetText(text)) << "no text " << text;
                std::string laidOut = box->GetLaidOutText();
                std::replace(laidOut.begin(), laidOut.end(), '\r', '\n');
                const pf::text::Size size = pf::text::MeasureText(font, laidOut);
                EXPECT_LE(size.width, box->GetWidth()) << "text " << text << " in box " << control;
                EXPECT_LE(size.height, box->GetHeight()) << "text " << text << " in box " << control;
            }
        }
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
        // Its print button: the panel is drawn over the picture before it goes on the page.
        ProgramManagers().slideOutMan->GetCurrentSlideOut()->OnControl(4);
        ASSERT_TRUE(g_pApp->GetPrintManager()->Print());
        ASSERT_EQ(m_printer.pages.size(), 1u);
        const std::filesystem::path dir = std::filesystem::path(SKARVEL_BUILD_DIR) / "screenshots";
        pf::WritePng((dir / ("driver_info_" + size + "_printed.png")).string(), m_printer.pages[0]);
        const uint8_t* plate =
            At(m_printer.pages[0], plateX * 600 / info.width, 175 + plateY * 450 / info.height);
        EXPECT_GT(plate[2], 200) << "Nettle's name plate on the page";

        // At 800 x 600 the character's picture stands as one card: its lower half right under the
        // upper one, no background between them.
        if (mode == 1) {
            const uint8_t* seam = At(info, 208, 295);
            EXPECT_GT(seam[0] + seam[1] + seam[2], 400) << "the panel's dark background between the halves";
        }
        ExpectTextsFitTheirBoxes();

        pf::Image workshop = Show(3, STATE_WORKSHOP, "workshop_" + size);  // OK: Nettle races
        auto* world = dynamic_cast<CWorldWorkshopMan*>(
            m_program.Managers().worlds->managers.GetManager(EWorldClass::Workshop));
        ASSERT_NE(world, nullptr);
        ASSERT_NE(world->GetCar(), nullptr);
        ASSERT_NE(world->GetPodium(), nullptr);
        EXPECT_GT(world->GetSpeedRating(), 0.0f);
        ExpectNettlePlate(workshop, plateX, plateY);
        ExpectCarFollowsPanel(*world);

        // The next car, skin and tyres: the podium shows them and the meters follow the car.
        auto* panel = dynamic_cast<CWorkshopSlideOut*>(ProgramManagers().slideOutMan->GetCurrentSlideOut());
        ASSERT_NE(panel, nullptr);
        const int carBefore = panel->GetCar(), skin = panel->GetSkinSlot(), tyre = panel->GetTyre();
        panel->OnControl(2);
        panel->OnControl(3);
        pf::Image next = Show(4, STATE_WORKSHOP, "workshop_" + size + "_next");
        EXPECT_EQ(panel->GetTyre(), (tyre + 1) % 3);
        if (std::popcount(unsigned(panel->GetCarMask())) > 1) {
            EXPECT_NE(panel->GetCar(), carBefore);
        }
        if (std::popcount(unsigned(panel->GetSkinMask())) > 1) {
            EXPECT_NE(panel->GetSkinSlot(), skin);
        }
        ExpectCarFollowsPanel(*world);

        // Print: the 3D picture laid out on a portrait page, printed by the main loop after its
        // messages (done here by hand, as the loop does).
        panel->OnControl(7);
        CPrintManager* print = g_pApp->GetPrintManager();
        ASSERT_NE(print, nullptr);
        EXPECT_TRUE(print->IsPrintPending());
        EXPECT_TRUE(print->Print());
        ASSERT_EQ(m_printer.pages.size(), 2u);
        const pf::Image& page = m_printer.pages[1];
        pf::WritePng((dir / ("workshop_" + size + "_printed.png")).string(), page);
        // The screen (4:3) fills the page's width at its middle; white paper above and below.
        EXPECT_EQ(page.width, 600);
        EXPECT_EQ(page.height, 800);
        const uint8_t* paper = At(page, 300, 100);
        EXPECT_TRUE(paper[0] == 255 && paper[1] == 255 && paper[2] == 255);
        // What the back buffer held: the scene (the panel is drawn over it only on the screen).
        const uint8_t* scene = At(page, 300, 400);
        EXPECT_FALSE(scene[0] == 255 && scene[1] == 255 && scene[2] == 255);

        // Back from the workshop the pods fill: the player and three rivals with their cars.
        pf::Image pods = Show(5, STATE_PRE_RACE, "pre_race_" + size);  // done
        const int carX = mode ? 239 + 60 : 191 + 50, carY = mode ? 304 + 40 : 243 + 30;
        const uint8_t* car = At(pods, carX, carY);
        EXPECT_FALSE(car[0] > 240 && car[1] < 20 && car[2] > 240);  // a car, not the key colour
    }

    pf::RecordingPrinter m_printer;
};

TEST_F(DriverScreens, SmallScreen) { Run(0); }
TEST_F(DriverScreens, LargeScreen) { Run(1); }

}  // namespace
