/*
 * Lets UI code run against tables that a test fills in beforehand. The code under test reaches
 * FakeHost through the pointer given to SetUiHost; its lookups answer from maps and return false
 * for a missing key, while sounds, overlays and state changes are recorded for the test to check.
 * UiTest ties the host, the DirectDraw object and the surface manager together, and its set-up and
 * teardown order keeps each alive as long as something uses it.
 */
#pragma once
// A front end without the game around it: panel data, pictures and texts from tables, overlay
// surfaces on a DirectDraw object of its own, sounds and speech recorded, pointer and latched
// clicks set by the test. Installs itself as the UI host and bitmap surface maker, and removes
// both when the test ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "assets/Bitmap.h"
#include "platform/ddraw.h"
#include "render/OverlayBase.h"
#include "render/SurfaceMan.h"
#include "ui/UiHost.h"

namespace uitest {

// A 24-bit TGA of one colour (r, g, b), rows bottom first.
inline std::vector<uint8_t> FlatTGA(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    // The zeros left in the 18-byte header mean no id text, no colour map and a bottom-left
    // origin; type 2 is uncompressed true colour.
    std::vector<uint8_t> t(18, 0);
    t[2] = 2;
    // Sizes are stored low byte first: 640 becomes 128, then 2.
    t[12] = uint8_t(w);
    t[13] = uint8_t(w >> 8);
    t[14] = uint8_t(h);
    t[15] = uint8_t(h >> 8);
    t[16] = 24;
    for (int i = 0; i < w * h; ++i) {
        // TGA keeps the channels in blue, green, red order.
        t.push_back(b);
        t.push_back(g);
        t.push_back(r);
    }
    return t;
}

// Keeps the top 5, 6 and 5 bits of the channels: (128, 128, 128) gives 16, 32 and 16, packed as
// 0x8410.
inline uint16_t Rgb565(uint8_t r, uint8_t g, uint8_t b) {
    return uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// Works only for surfaces with 16 bits a pixel, and x and y must lie inside, as neither is
// checked.
inline uint16_t PixelOf(pf::Surface* s, int x, int y) {
    pf::SurfaceDesc d;
    EXPECT_EQ(s->Lock(nullptr, &d, pf::DDLOCK_WAIT), pf::DD_OK);
    // The pitch counts bytes, so the row is stepped to before the cast and x is counted in pixels
    // after it.
    uint16_t v = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(d.surface) + y * d.pitch)[x];
    s->Unlock();
    return v;
}

class FakeHost : public CUiHost {
public:
    pf::DirectDraw* dd = nullptr;
    // The same layout that Rgb565 packs, so its result can be compared with PixelOf.
    pf::PixelFormat format = pf::PixelFormatRGB565();
    std::map<int, std::vector<uint8_t>> assets;
    // Keyed by asset, data id and index, as are the vectors.
    std::map<std::tuple<int, int, int>, int32_t> ints;
    std::map<std::tuple<int, int, int>, std::vector<float>> vectors;
    std::map<int, std::string> texts;
    std::map<int, std::string> paths;  // asset files (the help presenter's video)
    std::vector<int> sounds, speech, looped;
    bool speaking = false;  // the speech channel plays
    std::vector<COverlayBase*> overlays;
    int resolution = 0;
    int mouseX = 0, mouseY = 0;
    int stopSpeech = 0, presents = 0;
    bool buttonDown[3] = {false, false, false};
    // A test sets this with clickX and clickY to queue one click.
    bool clickPending = false;
    int clickX = 0, clickY = 0;
    std::vector<int> states;
    std::function<void(int)> onState;
    pf::text::Font* font = nullptr;  // lent by a test; every index answers it

    void SetInt(int asset, int id, int32_t v, int index = 0) { ints[{asset, id, index}] = v; }
    // Writes one entry per index from 0 up; a shorter list set later leaves the old tail in place.
    void SetList(int asset, int id, const std::vector<int32_t>& v) {
        for (size_t i = 0; i < v.size(); ++i) SetInt(asset, id, v[i], int(i));
    }
    // A compound overlay's parts (data 130-135): each part's open place, closed place and size,
    // a list each; the sizes' lists end with the 0 that ends the parts.
    struct PartLists {
        std::vector<int32_t> openX, openY, closedX, closedY, width, height;
    };
    // The order of the lists fixes their ids: openX is 130, openY 131, closedX 132, closedY 133,
    // width 134 and height 135.
    void SetParts(int asset, const PartLists& p) {
        int id = 130;
        for (const auto* list : {&p.openX, &p.openY, &p.closedX, &p.closedY, &p.width, &p.height})
            SetList(asset, id++, *list);
    }
    void SetVector(int asset, int id, float x, float y, float z, int index = 0) {
        vectors[{asset, id, index}] = {x, y, z};
    }

    pf::DirectDraw* GetDirectDraw() override { return dd; }
    const pf::PixelFormat* GetPixelFormat() override { return &format; }
    bool LoadAsset(int id, std::vector<uint8_t>& out) override {
        auto it = assets.find(id);
        if (it == assets.end()) return false;
        out = it->second;
        return true;
    }
    bool GetDataInt(int asset, int dataId, int32_t& out, int index) override {
        auto it = ints.find({asset, dataId, index});
        if (it == ints.end()) return false;
        out = it->second;
        return true;
    }
    // On a miss out keeps what the caller had in it.
    bool GetDataVector(int asset, int dataId, float out[3], int index) override {
        auto it = vectors.find({asset, dataId, index});
        if (it == vectors.end()) return false;
        for (int i = 0; i < 3; ++i) out[i] = it->second[size_t(i)];
        return true;
    }
    // Gives the highest index plus one, not the number of entries: indices 0 and 4 alone count as
    // 5. Only ints are looked at, so a vector list counts as 0.
    int GetDataCount(int asset, int dataId) override {
        int n = 0;
        for (auto& [k, v] : ints)
            if (std::get<0>(k) == asset && std::get<1>(k) == dataId) n = std::max(n, std::get<2>(k) + 1);
        return n;
    }
    bool GetAssetPath(int id, std::string& out) override {
        auto it = paths.find(id);
        if (it == paths.end()) return false;
        out = it->second;
        return true;
    }
    bool LoadText(int id, std::string& out) override {
        auto it = texts.find(id);
        if (it == texts.end()) return false;
        out = it->second;
        return true;
    }
    // Indices 0 to 3 share the lent font, and others get null.
    pf::text::Font* GetFont(int index) override { return index >= 0 && index < 4 ? font : nullptr; }
    void PlayUISound(int id) override { sounds.push_back(id); }
    void Speak(int id) override { speech.push_back(id); }
    void SpeakLooped(int id) override { looped.push_back(id); }
    void StopSpeech() override { ++stopSpeech; }
    bool IsSpeechPlaying() override { return speaking; }
    int GetResolution() override { return resolution; }
    void AddOverlay(COverlayBase* o) override { overlays.push_back(o); }
    // Drops every entry for this overlay; one that was not added changes nothing.
    void RemoveOverlay(COverlayBase* o) override { std::erase(overlays, o); }
    int GetMouseX() override { return mouseX; }
    int GetMouseY() override { return mouseY; }
    void PresentNow() override { ++presents; }
    bool IsMouseButtonDown(int b) override { return b >= 0 && b < 3 && buttonDown[b]; }
    // Hands out a pending click once, as button 0; later calls return false, with the outputs
    // untouched, until the test sets clickPending again.
    bool TakeClick(int& x, int& y, int& button) override {
        if (!clickPending) return false;
        clickPending = false;
        x = clickX;
        y = clickY;
        button = 0;
        return true;
    }
    void SetGameState(int s) override {
        states.push_back(s);
        // Runs after the state is recorded, so the callback already finds it in states.
        if (onState) onState(s);
    }
};

struct UiTest : ::testing::Test {
    FakeHost host;
    std::unique_ptr<CSurfaceMan> surfaces;

    void SetUp() override {
        ASSERT_EQ(pf::DirectDrawCreate(nullptr, &host.dd), pf::DD_OK);
        // The manager is built on the DirectDraw object, which must therefore exist first.
        surfaces = std::make_unique<CSurfaceMan>(host.dd);
        SetBitmapSurfaces(surfaces.get());
        SetUiHost(&host);
    }
    void TearDown() override {
        // Both global pointers are cleared before what they point to goes away, and the manager
        // goes before the DirectDraw object it was given.
        SetUiHost(nullptr);
        SetBitmapSurfaces(nullptr);
        surfaces.reset();
        host.dd->Release();
    }
};

}  // namespace uitest
