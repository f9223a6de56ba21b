// The generated content set's panels, read the way the game reads them: every one of the nineteen
// panels exists in both screen modes with a picture, and every control a player can click lies
// inside the area the pointer reaches, outside the help panel's corner, apart from the others.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>

#include "../support/ContentCopy.h"
#include "assets/AssetMan.h"
#include "platform/process.h"
#include "platform/window.h"
#include "ui/SlideOutMan.h"

#include "../support/Golden.h"
#include "ContentHost.h"
#include "UiFixture.h"

using namespace uitest;

namespace {

// The screen as a player sees a panel: the main screen's background under the panel's overlay.
pf::Image Screenshot(CSlideOut& panel, pf::DirectDraw* dd, int w, int h, int background) {
    pf::Image out;
    pf::PixelFormat fmt = pf::PixelFormatRGB565();
    pf::Surface* screen = CSurfaceMan::CreateDDSurface(dd, w, h, &fmt, false, false);
    if (!screen) return out;
    if (std::unique_ptr<CBitmap> back = LoadUiBitmap(background)) {
        pf::Rect r{0, 0, w, h};
        screen->Blt(&r, back->GetSurface(), nullptr, 0);
    }
    panel.GetOverlay()->BlitTo(screen);
    pf::SurfaceDesc d;
    screen->Lock(nullptr, &d, pf::DDLOCK_WAIT);
    out.width = w;
    out.height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint16_t p = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(d.surface) + y * d.pitch)[x];
            out.rgb.push_back(pf::WidenChannel(p, 0xF800));
            out.rgb.push_back(pf::WidenChannel(p, 0x07E0));
            out.rgb.push_back(pf::WidenChannel(p, 0x001F));
        }
    screen->Unlock();
    screen->Release();
    return out;
}

bool Clickable(const CControl& c) {
    return c.GetType() == CControl::kPush || c.GetType() == CControl::kToggle ||
           c.GetType() == CControl::kSlider || c.GetType() == CControl::kTextEdit ||
           c.GetType() == CControl::kTextBox;
}

}  // namespace

class ContentPanels : public ContentPanelTest {};

TEST_F(ContentPanels, EveryPanelShowsAndItsControlsCanBeClicked) {
    namespace fs = std::filesystem;
    struct Mode {
        int w, h, reachX, reachY;
        pf::Rect help;
    };
    const Mode modes[2] = {{640, 480, 620, 460, {0, 350, 130, 480}},
                           {800, 600, 770, 570, {0, 466, 134, 600}}};
    for (int mode : {0, 1}) {
        host.resolution = mode;
        const Mode& m = modes[mode];
        CSlideOutMan man;
        man.StartManager();
        for (int i = 0; i < CSlideOutMan::kPanelCount; ++i) {
            SCOPED_TRACE("mode " + std::to_string(mode) + " panel " + std::to_string(i));
            CSlideOut* panel = man.FindSlideOut(i);
            ASSERT_NE(panel, nullptr);
            ASSERT_TRUE(panel->SlideIn(true));
            ASSERT_NE(panel->GetOverlay(), nullptr);
            EXPECT_GT(panel->GetOverlay()->GetWidth(), 0);
            EXPECT_LE(panel->GetOverlay()->GetWidth(), m.w);
            std::vector<pf::Rect> boxes;
            for (auto& c : panel->GetControls()) {
                if (!Clickable(*c)) continue;
                const pf::Rect r{c->GetActiveX() + panel->GetX(), c->GetActiveY() + panel->GetY(),
                                 c->GetActiveX() + panel->GetX() + c->GetWidth(),
                                 c->GetActiveY() + panel->GetY() + c->GetHeight()};
                EXPECT_GE(r.left, 0) << c->GetIndex();
                EXPECT_GE(r.top, 0) << c->GetIndex();
                EXPECT_LE(r.right, m.reachX) << c->GetIndex();
                EXPECT_LE(r.bottom, m.reachY) << c->GetIndex();
                const bool inHelp = r.left <= m.help.right && m.help.left <= r.right &&
                                    r.top <= m.help.bottom && m.help.top <= r.bottom;
                EXPECT_FALSE(inHelp) << c->GetIndex();
                for (const pf::Rect& o : boxes)
                    EXPECT_FALSE(r.left <= o.right && o.left <= r.right && r.top <= o.bottom &&
                                 o.top <= r.bottom)
                        << c->GetIndex();
                boxes.push_back(r);
            }
            // Every panel's picture, for looking at; a few are kept as golden images.
            const pf::Image shot = Screenshot(*panel, host.dd, m.w, m.h, mode == 0 ? 34616 : 34516);
            const std::string name = "panel" + std::to_string(i) + "_" + std::to_string(m.w) + ".png";
            fs::create_directories(fs::path(SKARVEL_BUILD_DIR) / "panels");
            const std::string path = (fs::path(SKARVEL_BUILD_DIR) / "panels" / name).string();
            if (name == "panel7_640.png" || name == "panel15_800.png" || name == "panel16_640.png")
                golden::ExpectMatches(shot, std::string(SKARVEL_TEST_DATA) + "/" + name,
                                      {.channel = 12, .neighbours = false, .maxOff = m.w * m.h / 200},
                                      "panels/" + name);
            else
                ASSERT_TRUE(pf::WritePng(path, shot));
            panel->SlideOut(true);
        }
        man.StopManager();
    }
}

// Back has one place on the menus that lead on: below the others (the play menu's Back is control
// 3, the multiplayer menu's control 0). The options' effects-level buttons (controls 3 to 5) say
// what they set: a caption in the card left of the first of them.
TEST_F(ContentPanels, BackStandsLastOnTheMenusAndTheEffectsButtonsSayWhatTheySet) {
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode == 0 ? "640 x 480" : "800 x 600");
        host.resolution = mode;
        CSlideOutMan man;
        man.StartManager();
        const struct { int panel, back; } menus[] = {{8, 3}, {12, 0}};
        for (const auto& menu : menus) {
            SCOPED_TRACE("panel " + std::to_string(menu.panel));
            CSlideOut* panel = man.FindSlideOut(menu.panel);
            ASSERT_NE(panel, nullptr);
            const CControl* back = panel->GetControl(menu.back);
            ASSERT_NE(back, nullptr);
            for (auto& c : panel->GetControls()) {
                if (c.get() != back && c->GetType() == CControl::kPush) {
                    EXPECT_LT(c->GetActiveY(), back->GetActiveY()) << "control " << c->GetIndex();
                }
            }
        }
        CSlideOut* options = man.FindSlideOut(15);
        ASSERT_NE(options, nullptr);
        ASSERT_TRUE(options->SlideIn(true));
        const CControl* low = options->GetControl(3);
        ASSERT_NE(low, nullptr);
        const int w = mode == 0 ? 640 : 800, h = mode == 0 ? 480 : 600;
        const pf::Image shot = Screenshot(*options, host.dd, w, h, mode == 0 ? 34616 : 34516);
        int ink = 0;
        for (int y = low->GetActiveY(); y < low->GetActiveY() + low->GetHeight(); ++y)
            for (int x = std::max(0, low->GetActiveX() - 100); x < low->GetActiveX(); ++x) {
                const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 3;
                ink += shot.rgb[i] > 240 && shot.rgb[i + 1] > 240 && shot.rgb[i + 2] > 240;
            }
        EXPECT_GT(ink, 20) << "no caption left of the effects-level buttons";
        options->SlideOut(true);
        man.StopManager();
    }
}

// With help on, the guide says what a control does while the pointer rests on it: every button,
// toggle and slider of every panel carries a help line (data 139) that names a sound of the set,
// in both screen modes. The screens give a few controls their lines themselves, by what they show.
TEST_F(ContentPanels, EveryButtonAndSliderHasAHelpLineThatIsVoiced) {
    struct SLeft {
        int panel, first, last;
        const char* why;
    };
    const SLeft left[] = {
        {0, 12, 26, "the palette slots speak their pieces' lines"},
        {10, 1, 1, "the portrait speaks only while a player chooses a driver"},
        {11, 0, 1, "the track file screen's back and OK speak by what the screen is open for"},
        {11, 5, 6, "the folder buttons, likewise"},
        {16, 0, 3, "the message box's answers answer its texts"},
    };
    for (int mode : {0, 1}) {
        host.resolution = mode;
        CSlideOutMan man;
        man.StartManager();
        for (int i = 0; i < CSlideOutMan::kPanelCount; ++i) {
            CSlideOut* panel = man.FindSlideOut(i);
            ASSERT_NE(panel, nullptr);
            for (auto& c : panel->GetControls()) {
                const int type = c->GetType();
                if (type != CControl::kPush && type != CControl::kToggle && type != CControl::kSlider)
                    continue;
                const bool isLeft = std::any_of(std::begin(left), std::end(left), [&](const SLeft& l) {
                    return l.panel == i && c->GetIndex() >= l.first && c->GetIndex() <= l.last;
                });
                if (isLeft) continue;
                SCOPED_TRACE("mode " + std::to_string(mode) + " panel " + std::to_string(i) + " control " +
                             std::to_string(c->GetIndex()));
                EXPECT_NE(c->GetHelpSpeech(), -1);
                EXPECT_TRUE(CAssetMan::IsValidAssetId(c->GetHelpSpeech())) << c->GetHelpSpeech();
            }
        }
        man.StopManager();
    }
}
