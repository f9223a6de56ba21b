#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "app/Message.h"
#include "app/ShellServices.h"
#include "assets/AssetMan.h"
#include "assets/Bitmap.h"
#include "engine/RenderDevice.h"
#include "render/EngineHooks.h"
#include "render/EngineMan.h"
#include "render/OverlayBase.h"
#include "render/SurfaceMan.h"

#include "SurfacePixel.h"

namespace {

constexpr uint16_t kMagenta = 0xF81F;

// Fills a whole surface with one 565 colour; pixel (0, 0) optionally magenta.
void Fill(pf::Surface* s, uint16_t colour, bool keyCorner) {
    pf::SurfaceDesc d;
    ASSERT_EQ(s->Lock(nullptr, &d, pf::DDLOCK_WAIT), pf::DD_OK);
    for (uint32_t y = 0; y < d.height; ++y)
        for (uint32_t x = 0; x < d.width; ++x)
            reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(d.surface) + y * d.pitch)[x] = colour;
    if (keyCorner) static_cast<uint16_t*>(d.surface)[0] = kMagenta;
    s->Unlock();
}

// Stands in for the managers around the engine manager: bitmaps are 8 x 8 squares whose colour
// is the low 16 bits of the id (with a keyed corner), ids above 0x7FFFFF are missing.
struct FakeHost : CEngineHost {
    std::deque<int> queued;
    std::map<int, double> latched;
    int mouseX = 0, mouseY = 0;
    bool TakeQueuedMessage(int id) override {
        for (auto it = queued.begin(); it != queued.end(); ++it)
            if (*it == id) {
                queued.erase(it);
                return true;
            }
        return false;
    }
    bool TakeLatchedMessage(int id, double& p) override {
        auto it = latched.find(id);
        if (it == latched.end()) return false;
        p = it->second;
        latched.erase(it);
        return true;
    }
    void GetMouse(int& x, int& y) override {
        x = mouseX;
        y = mouseY;
    }
    CBitmap* LoadBitmap(int id) override {
        if (id > 0x7FFFFF || !GetBitmapSurfaces()) return nullptr;
        pf::Surface* s = GetBitmapSurfaces()->CreateBitmapSurface(8, 8);
        Fill(s, uint16_t(id), true);
        return new CBitmap(s, id);
    }
};

// The world theme, as the shell services answer it.
struct ThemeServices : CShellServices {
    int theme = 0;
    int GetWorldTheme() override { return theme; }
};

struct Engine : ::testing::Test {
    FakeHost host;
    ThemeServices services;
    CEngineMan engine;
    void SetUp() override {
        SetEngineHost(&host);
        SetShellServices(&services);
        engine.StartManager();
        ASSERT_TRUE(engine.CreateDevice(nullptr, false, 0));
        ASSERT_TRUE(engine.CreateScene());
    }
    void TearDown() override {
        engine.StopManager();
        SetEngineHost(nullptr);
        SetShellServices(nullptr);
    }
    COverlayBase* Overlay(int colour, int x, int y) {
        auto* o = new CBitmapOverlay(host.LoadBitmap(colour));
        o->SetPosition(x, y);
        return o;
    }
    pf::Surface* Back() { return engine.GetDevice()->GetBackBuffer(); }
};

}  // namespace

TEST_F(Engine, OverlaysNewestUnderOldestOnTopAfterPointerLast) {
    COverlayBase* top1 = Overlay(0x3333, 16, 10);
    top1->SetOnTop(true);
    engine.AddOverlay(top1);
    COverlayBase* a = Overlay(0x1111, 10, 10);
    engine.AddOverlay(a);
    COverlayBase* b = Overlay(0x2222, 14, 10);
    engine.AddOverlay(b);
    COverlayBase* hidden = Overlay(0x4444, 0, 0);
    hidden->SetVisible(false);
    engine.AddOverlay(hidden);
    // Two more on-top overlays: a third one is drawn as well.
    COverlayBase* top2 = Overlay(0x5555, 40, 40);
    top2->SetOnTop(true);
    engine.AddOverlay(top2);
    COverlayBase* top3 = Overlay(0x6666, 60, 40);
    top3->SetOnTop(true);
    engine.AddOverlay(top3);

    host.mouseX = 100;
    host.mouseY = 100;
    engine.RenderFrame();  // copies the mouse, renders an empty scene
    EXPECT_EQ(engine.GetMouseX(), 100);
    engine.UpdateOverlays();

    EXPECT_EQ(PixelAt(Back(), 15, 12), 0x1111);  // a (older) over b
    EXPECT_EQ(PixelAt(Back(), 21, 12), 0x3333);  // on top after both
    EXPECT_EQ(PixelAt(Back(), 12, 12), 0x1111);
    EXPECT_EQ(PixelAt(Back(), 1, 1), 0x0000);  // invisible: not drawn
    EXPECT_EQ(PixelAt(Back(), 41, 41), 0x5555);
    EXPECT_EQ(PixelAt(Back(), 61, 41), 0x6666);
    // The pointer: bitmap 28001 at the mouse less (15, 2), keyed corner left out.
    EXPECT_EQ(PixelAt(Back(), 86, 99), uint16_t(28001));
    EXPECT_EQ(PixelAt(Back(), 85, 98), 0x0000);

    engine.RemoveOverlay(b);
    EXPECT_FALSE(engine.HasOverlay(b));
    delete b;
    engine.DeleteOverlay(a);
    EXPECT_FALSE(engine.HasOverlay(a));
    EXPECT_TRUE(engine.HasOverlay(top1));  // the rest go when the engine stops ...
    engine.AddOverlay(top1);               // ... once, even when listed twice
}

TEST_F(Engine, PointerMessages) {
    host.queued = {ZANKMSG_HIDE_POINTER, ZANKMSG_HIDE_POINTER, ZANKMSG_SHOW_POINTER};
    engine.UpdateOverlays();
    EXPECT_TRUE(engine.IsPointerShown());  // hide then show in one update
    engine.UpdateOverlays();
    EXPECT_FALSE(engine.IsPointerShown());  // the second hide, one update later

    host.latched[ZANKMSG_SET_POINTER_IMAGE] = 28000.7;
    engine.UpdateOverlays();
    auto* pointer = dynamic_cast<CBitmapOverlay*>(engine.GetPointerOverlay());
    ASSERT_NE(pointer, nullptr);
    ASSERT_NE(pointer->GetBitmap(), nullptr);
    EXPECT_EQ(pointer->GetBitmap()->GetImageId(), 28000);

    // A missing pointer image leaves an empty pointer that draws nothing.
    engine.SetPointerImage(0x800000);
    engine.RecreatePointer();
    ASSERT_NE(engine.GetPointerOverlay(), nullptr);
    EXPECT_EQ(engine.GetPointerOverlay()->GetSurface(), nullptr);
    engine.UpdateOverlays();
}

TEST_F(Engine, Background) {
    EXPECT_TRUE(engine.SetBackground(0x00F8));
    EXPECT_EQ(engine.GetBackgroundId(), 0x00F8);
    ASSERT_NE(engine.GetBackground(), nullptr);
    EXPECT_FALSE(engine.SetBackground(0x00F8));  // same id: kept
    EXPECT_EQ(engine.GetBackgroundId(), 0x00F8);
    engine.RenderFrame();
    // Stretched over the whole viewport, and the empty scene does not clear it away.
    EXPECT_EQ(PixelAt(Back(), 320, 240), 0x00F8);
    EXPECT_EQ(PixelAt(Back(), 639, 479), 0x00F8);
    EXPECT_FALSE(engine.SetBackground(0x900000));  // cannot be loaded: old one cleared
    EXPECT_EQ(engine.GetBackgroundId(), -1);
    EXPECT_TRUE(engine.SetBackground(0x00F8));
    EXPECT_FALSE(engine.SetBackground(-1));
    EXPECT_EQ(engine.GetBackgroundId(), -1);
}

TEST_F(Engine, LightSlots) {
    pf::Light l;
    l.range = 10;
    // The four default lights hold slots 0 to 3.
    for (int i = 4; i < CEngineMan::kLightSlots; ++i) EXPECT_EQ(engine.AddLight(l), i);
    EXPECT_EQ(engine.AddLight(l), -1);
    engine.RemoveLight(42);
    engine.RemoveLight(7);
    EXPECT_EQ(engine.AddLight(l), 7);

    pf::Light out;
    engine.SetLighting(1);
    EXPECT_FALSE(engine.GetLight(5, &out));
    EXPECT_TRUE(engine.GetLight(4, &out));
    EXPECT_EQ(engine.GetActiveLights().size(), 5u);
    engine.SetLighting(0);
    EXPECT_TRUE(engine.GetLight(5, &out));
    EXPECT_EQ(engine.GetActiveLights().size(), 99u);
}

TEST_F(Engine, ServicesTheWorldCallsByTheirOwnForms) {
    pf::Light l;
    l.range = 10;
    EXPECT_EQ(engine.AddLight(l, 3), 4);  // the kind is taken and not used
    engine.SetLighting(0, true);
    EXPECT_EQ(engine.GetLightingMode(), 0);
    engine.AddDebugText(2, "lap 1");
    // A compound overlay comes from the host (the front end) and joins the overlays.
    EXPECT_EQ(engine.AddCompoundOverlay(39510, 0), nullptr);
    struct OverlayHost : FakeHost {
        COverlayBase* CreateCompoundOverlay(int, int) override {
            return new CBitmapOverlay(static_cast<CBitmap*>(nullptr));
        }
    } overlays;
    SetEngineHost(&overlays);
    COverlayBase* o = engine.AddCompoundOverlay(39510, 0);
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(engine.HasOverlay(o));
    engine.DeleteOverlay(o);
    SetEngineHost(&host);
}

TEST_F(Engine, ThemeLighting) {
    for (int i = 0; i < 4; ++i) engine.RemoveLight(i);
    services.theme = 1;     // ice
    engine.SetLighting(0);  // slot 0 empty: the defaults come back first, then their colours
    pf::Light l0, l1, l2;
    ASSERT_TRUE(engine.GetLight(0, &l0));
    ASSERT_TRUE(engine.GetLight(1, &l1));
    ASSERT_TRUE(engine.GetLight(2, &l2));
    EXPECT_FLOAT_EQ(l0.ambient.b, 0.35f);
    EXPECT_FLOAT_EQ(l0.diffuse.r, 0.09f);
    EXPECT_FLOAT_EQ(l1.diffuse.g, 0.55f);
    EXPECT_FLOAT_EQ(l2.ambient.r, 0.0f);
    EXPECT_FLOAT_EQ(l2.position.z, 160.0f);  // positions stay
    EXPECT_FLOAT_EQ(l2.range, 120.0f);
    EXPECT_FLOAT_EQ(engine.GetCarTintColour().z, 0.7f);
    EXPECT_FLOAT_EQ(engine.GetTintColourC().x, 0.8f);

    // A change of theme through the asset manager recolours the lights.
    services.theme = 2;
    engine.WorldThemeChanged();  // what the program's asset host calls on SetWorldTheme
    ASSERT_TRUE(engine.GetLight(0, &l0));
    EXPECT_FLOAT_EQ(l0.ambient.r, 0.27f);  // desert, lighting mode 0

    engine.SetConstructionLights(true);
    ASSERT_TRUE(engine.GetLight(3, &l0));
    EXPECT_FLOAT_EQ(l0.position.z, -320.0f);
    EXPECT_FLOAT_EQ(l0.range, 720.0f);
    EXPECT_FLOAT_EQ(l0.diffuse.r, 1.0f);  // colours stay
    engine.ZeroMainLights();
    ASSERT_TRUE(engine.GetLight(0, &l0));
    EXPECT_EQ(l0.ambient.b, 0.0f);
    EXPECT_EQ(l0.range, 720.0f);
}

TEST(EngineBlt, ClipsDestinationAndSource) {
    pf::DirectDraw* dd = nullptr;
    ASSERT_EQ(pf::DirectDrawCreate(nullptr, &dd), pf::DD_OK);
    CSurfaceMan man(dd);
    pf::Surface* dst = man.CreateDDSurface(16, 8, nullptr, false, false);
    pf::Surface* src = man.CreateDDSurface(8, 8, nullptr, false, false);
    // The source holds its own x + 8 * y in every pixel.
    pf::SurfaceDesc d;
    ASSERT_EQ(src->Lock(nullptr, &d, pf::DDLOCK_WAIT), pf::DD_OK);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(d.surface) + y * d.pitch)[x] =
                uint16_t(1 + x + 8 * y);
    src->Unlock();
    const struct {
        const char* what;
        pf::Rect dest;
        int px, py;
        uint16_t expect;
    } cases[] = {
        {"beyond the right edge: skipped", {17, 0, 25, 8}, 15, 0, 0},
        {"overhangs the right edge", {12, 0, 20, 8}, 15, 2, uint16_t(1 + 3 + 16)},
        {"overhangs the bottom", {0, 4, 8, 12}, 0, 7, uint16_t(1 + 0 + 24)},
        {"starts left of the surface", {-3, 0, 5, 8}, 0, 0, uint16_t(1 + 3)},
        {"starts above the surface", {0, -2, 8, 6}, 1, 0, uint16_t(1 + 1 + 16)},
        {"inverted", {8, 0, 4, 8}, 6, 0, 0},
    };
    for (const auto& c : cases) {
        Fill(dst, 0, false);
        EXPECT_TRUE(CEngineMan::Blt(dst, &c.dest, src, nullptr, 0, nullptr)) << c.what;
        EXPECT_EQ(PixelAt(dst, c.px, c.py), c.expect) << c.what;
    }
    // A source rectangle that reaches past its surface is cut, not refused.
    Fill(dst, 0, false);
    pf::Rect dr{0, 0, 8, 8}, sr{4, 0, 12, 8};
    EXPECT_TRUE(CEngineMan::Blt(dst, &dr, src, &sr, 0, nullptr));
    EXPECT_EQ(PixelAt(dst, 3, 1), uint16_t(1 + 7 + 8));
    EXPECT_EQ(PixelAt(dst, 4, 1), 0);
    src->Release();
    dst->Release();
    dd->Release();
}
