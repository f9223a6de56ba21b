// The engine's device wrapper: creation, state caches, texture binding and blending, texture
// format choice and conversion, and the far-to-near transparency queue.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/BrevanReport.h"
#include "engine/RenderDevice.h"
#include "engine/Texture.h"
#include "platform/ddraw.h"
#include "platform/process.h"

namespace {

// Text is appended, so a test clears this before the step it wants to read. It is a global because
// the sink is a plain function with no user pointer.
std::string g_debug;
void CaptureDebug(const char* text) { g_debug += text; }

std::string g_boxText;
// Stands in for the message box: it keeps caption and text for the test and answers Ok at once, so
// nothing waits for a user.
pf::MbAnswer CaptureBox(std::string_view text, std::string_view caption, pf::MbIcon, pf::MbButtons) {
    g_boxText = std::string(caption) + ": " + std::string(text);
    return pf::MbAnswer::Ok;
}

// Gives each test its own 64 x 48 device in 16-bit colour. The helpers read states and pixels from
// the underlying device, so a test can compare what the wrapper believes with what really arrived.
class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        pf::SetFlipPacing(false);
        device_ = QUCreateDevice(static_cast<SDL_Window*>(nullptr), 0xA, 64, 48, 16);
        ASSERT_NE(device_, nullptr);
    }
    void TearDown() override {
        // Textures can hold surfaces made by the device, so they are destroyed while it still
        // exists.
        QUDestroyAllTextures();
        QUDestroyDevice(device_);
        // Resets the sink for tests that set it and leave it on, even when an assertion ended them
        // early.
        BrevanSetDebugSink(nullptr);
    }
    // Asks the device itself, past the wrapper's cache. GetCachedRenderState gives the cache's
    // side.
    uint32_t DeviceState(uint32_t state) const {
        uint32_t v = 0;
        device_->GetD3DDevice()->GetRenderState(state, &v);
        return v;
    }
    // Reads one 16-bit pixel. The pitch is in bytes and may exceed the visible width, so rows are
    // stepped by it and pixels by 2 bytes.
    uint16_t BackPixel(int x, int y) const {
        pf::Surface* back = device_->GetBackBuffer();
        const uint8_t* row = back->Bits() + static_cast<std::ptrdiff_t>(y) * back->Pitch();
        uint16_t v;
        std::memcpy(&v, row + x * 2, 2);
        return v;
    }
    CRenderDevice* device_ = nullptr;
};

TEST_F(DeviceTest, FullScreenSetUp) {
    EXPECT_TRUE(device_->IsDirect3D());
    EXPECT_FALSE(device_->IsWindowed());
    EXPECT_FALSE(device_->UsesViewportUpdates());
    EXPECT_EQ(device_->GetScreenFormat(), kTexFormat5650);
    // In 5-6-5 bits this is red 31, green 0, blue 31: full magenta.
    EXPECT_EQ(device_->GetScreenKey(), 0xF81Fu);
    ASSERT_NE(device_->GetBackBuffer(), nullptr);
    EXPECT_EQ(device_->GetBackBuffer()->Width(), 64u);
    EXPECT_EQ(device_->zFormat.flags, pf::DDPF_ZBUFFER);
    EXPECT_EQ(device_->zFormat.zBufferBitDepth(), 16u);
    ASSERT_EQ(QUGetDevices().size(), 1u);
    EXPECT_EQ(QUGetDevices().front(), device_);
    // The engine's initial states and blend.
    EXPECT_EQ(DeviceState(pf::D3DRENDERSTATE_SRCBLEND), pf::D3DBLEND_SRCALPHA);
    EXPECT_EQ(DeviceState(pf::D3DRENDERSTATE_DESTBLEND), pf::D3DBLEND_INVSRCALPHA);
    EXPECT_EQ(DeviceState(pf::D3DRENDERSTATE_DITHERENABLE), 1u);
    // Each quad has six indices over four vertices. For quad 5 the last index sits at 6 * 5 + 5 =
    // 35 and names the quad's fourth vertex, 4 * 5 + 3 = 23.
    EXPECT_EQ(device_->quadIndices[6 * 5 + 5], 4 * 5 + 3);

    BrevanSetDebugSink(CaptureDebug);
    g_debug.clear();
    // Updating a single viewport is for windowed devices; here it only leaves a warning.
    device_->UpdateViewport(nullptr);
    EXPECT_NE(g_debug.find("Invalid attempt to update single viewport"), std::string::npos);
}

TEST(DeviceCreation, WindowedFlipOnlyWarnsAndDeepZIsRefused) {
    pf::SetFlipPacing(false);
    CRenderDevice* windowed = QUCreateDevice(static_cast<SDL_Window*>(nullptr), 0xB, 32, 32, 16);
    ASSERT_NE(windowed, nullptr);
    EXPECT_TRUE(windowed->UsesViewportUpdates());
    BrevanSetDebugSink(CaptureDebug);
    g_debug.clear();
    windowed->Flip();
    EXPECT_EQ(g_debug, "\nWarning :: Invalid attempt to flip device.\n");
    windowed->UpdateViewport(nullptr);  // presents by blit, no warning
    // The text is the same as after Flip, which shows that UpdateViewport added no warning of its
    // own.
    EXPECT_EQ(g_debug, "\nWarning :: Invalid attempt to flip device.\n");
    BrevanSetDebugSink(nullptr);
    QUDestroyDevice(windowed);
    EXPECT_TRUE(QUGetDevices().empty());

    // No 24-bit z format: the one box the user sees, and no device.
    pf::SetMessageBoxHook(CaptureBox);
    // The hook is in place before the creation, since the box comes up inside QUCreateDevice.
    g_boxText.clear();
    BrevanSetDebugSink(CaptureDebug);
    EXPECT_EQ(QUCreateDevice(static_cast<SDL_Window*>(nullptr), 0xA, 32, 32, 24), nullptr);
    BrevanSetDebugSink(nullptr);
    pf::SetMessageBoxHook(nullptr);
    EXPECT_EQ(g_boxText, "ERROR: This app requires DirectX 7.0");
    // The refused device must not stay behind in the global list.
    EXPECT_TRUE(QUGetDevices().empty());
}

TEST_F(DeviceTest, StateCacheSkipsRepeatedValues) {
    // Change the device behind the cache's back: a repeated value through the cache must not
    // reach the device, a new value must.
    device_->SetRenderState(pf::D3DRENDERSTATE_FOGENABLE, 1);
    EXPECT_EQ(DeviceState(pf::D3DRENDERSTATE_FOGENABLE), 1u);
    // The 7 is a marker written straight to the device. It survives the repeated 1, which the
    // cache swallows, and gives way to the 0, which differs from the cached 1.
    device_->GetD3DDevice()->SetRenderState(pf::D3DRENDERSTATE_FOGENABLE, 7);
    device_->SetRenderState(pf::D3DRENDERSTATE_FOGENABLE, 1);
    EXPECT_EQ(DeviceState(pf::D3DRENDERSTATE_FOGENABLE), 7u);
    device_->SetRenderState(pf::D3DRENDERSTATE_FOGENABLE, 0);
    EXPECT_EQ(DeviceState(pf::D3DRENDERSTATE_FOGENABLE), 0u);
    EXPECT_EQ(device_->GetCachedRenderState(pf::D3DRENDERSTATE_FOGENABLE), 0u);

    // The first call of a state after creation always reaches the device.
    device_->GetD3DDevice()->SetRenderState(pf::D3DRENDERSTATE_FOGCOLOR, 5);
    // All bits set is a value a cache could easily mistake for "not set yet", so it makes a strict
    // first call.
    device_->SetRenderState(pf::D3DRENDERSTATE_FOGCOLOR, 0xFFFFFFFFu);
    EXPECT_EQ(DeviceState(pf::D3DRENDERSTATE_FOGCOLOR), 0xFFFFFFFFu);

    device_->SetStageState(0, pf::D3DTSS_ADDRESS, pf::D3DTADDRESS_CLAMP);
    uint32_t v = 0;
    // The same check for stage states: 99 stays because the second CLAMP equals the cached value.
    device_->GetD3DDevice()->SetTextureStageState(0, pf::D3DTSS_ADDRESS, 99);
    device_->SetStageState(0, pf::D3DTSS_ADDRESS, pf::D3DTADDRESS_CLAMP);
    device_->GetD3DDevice()->GetTextureStageState(0, pf::D3DTSS_ADDRESS, &v);
    EXPECT_EQ(v, 99u);
}

TEST_F(DeviceTest, BindingSetsAlphaTestAddressingAndBlend) {
    CTexture* keyed = QUCreateSizedTexture(4, 4, kTexFormat5650);
    // 4 x 4 pixels of 2 bytes are 32 bytes. They are filled because the first bind converts them
    // into the device surface.
    std::memset(keyed->pixels, 0, 32);
    // The flags are set before the first bind, which makes the surface.
    keyed->flags = kTexColourKeyed | kTexClamp;
    CTexture* plain = QUCreateSizedTexture(4, 4, kTexFormat5650);
    std::memset(plain->pixels, 0, 32);

    device_->BindTexture(keyed, 0);
    EXPECT_EQ(DeviceState(pf::D3DRENDERSTATE_ALPHATESTENABLE), 1u);
    EXPECT_EQ(device_->GetCachedStageState(0, pf::D3DTSS_ADDRESS), pf::D3DTADDRESS_CLAMP);
    ASSERT_NE(keyed->deviceSurface, nullptr);  // made on first bind
    pf::Surface* bound = nullptr;
    device_->GetD3DDevice()->GetTexture(0, &bound);
    EXPECT_EQ(bound, keyed->deviceSurface);
    // GetTexture hands out a reference of its own, which the caller has to give back.
    if (bound) bound->Release();

    // Binding a texture without the flags must undo both states the keyed one left behind.
    device_->BindTexture(plain, 0);
    EXPECT_EQ(DeviceState(pf::D3DRENDERSTATE_ALPHATESTENABLE), 0u);
    EXPECT_EQ(device_->GetCachedStageState(0, pf::D3DTSS_ADDRESS), pf::D3DTADDRESS_WRAP);

    struct Case {
        uint32_t flags;
        uint32_t src, dst;
    };
    // The additive flag wins over both others: with either of them the blend is ONE, ONE. Without
    // it, alpha blending mixes by source alpha, and multiplicative scales what is on the screen by
    // the texture's colour.
    const Case cases[] = {
        {kTexAlphaBlend, pf::D3DBLEND_SRCALPHA, pf::D3DBLEND_INVSRCALPHA},
        {kTexAlphaBlend | kTexAdditive, pf::D3DBLEND_ONE, pf::D3DBLEND_ONE},
        {kTexMultiplicative, pf::D3DBLEND_ZERO, pf::D3DBLEND_SRCCOLOR},
        {kTexMultiplicative | kTexAdditive, pf::D3DBLEND_ONE, pf::D3DBLEND_ONE},
    };
    for (const Case& c : cases) {
        plain->flags = c.flags;
        // The blend follows the flags as they are at this call, so one texture can serve all the
        // cases.
        device_->SetBlendForTexture(plain);
        EXPECT_EQ(DeviceState(pf::D3DRENDERSTATE_SRCBLEND), c.src) << c.flags;
        EXPECT_EQ(DeviceState(pf::D3DRENDERSTATE_DESTBLEND), c.dst) << c.flags;
    }
}

TEST(TextureFormats, BestFormatTable) {
    // The formats in the order our device reports them; the list runs the other way.
    CRenderDevice device;
    for (const pf::PixelFormat& f :
         {pf::PixelFormatRGB565(), pf::PixelFormatRGB555(), pf::PixelFormatARGB1555(),
          pf::PixelFormatARGB4444(), pf::PixelFormatXRGB8888(), pf::PixelFormatARGB8888()})
        device.AddTextureFormat(f);
    struct Case {
        uint32_t format;
        bool keyed, alpha;
        int bits[4];  // r, g, b, a of the answer
    };
    // The need for alpha can change the answer. A 5550 texture stays 5-5-5 when plain, gets one
    // alpha bit when keyed and becomes 4-4-4-4 when it needs real alpha. A keyed 8880 texture also
    // settles for 5-5-5-1, although 8-8-8-8 is on offer.
    const Case cases[] = {
        {kTexFormat5650, false, false, {5, 6, 5, 0}}, {kTexFormat5550, false, false, {5, 5, 5, 0}},
        {kTexFormat5550, true, false, {5, 5, 5, 1}},  {kTexFormat5550, false, true, {4, 4, 4, 4}},
        {kTexFormat8880, false, false, {8, 8, 8, 0}}, {kTexFormat8880, true, false, {5, 5, 5, 1}},
        {kTexFormat8880, false, true, {8, 8, 8, 8}},  {kTexFormat8888, false, false, {8, 8, 8, 8}},
        {kTexFormat4444, false, false, {4, 4, 4, 4}}, {kTexFormat5551, false, false, {5, 5, 5, 1}},
    };
    for (const Case& c : cases) {
        const QUTextureFormat* n = GetBestTextureFormat(&device, c.format, c.keyed, c.alpha);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->redBits, c.bits[0]) << std::hex << c.format << c.keyed << c.alpha;
        EXPECT_EQ(n->greenBits, c.bits[1]) << std::hex << c.format << c.keyed << c.alpha;
        EXPECT_EQ(n->blueBits, c.bits[2]) << std::hex << c.format << c.keyed << c.alpha;
        EXPECT_EQ(n->alphaBits, c.bits[3]) << std::hex << c.format << c.keyed << c.alpha;
    }
}

TEST(TextureFormats, OnlyDeeperFormatWinsInSecondPass) {
    CRenderDevice device;
    device.AddTextureFormat(pf::PixelFormatRGB565());
    // There is no 5-5-5 format in the list, so the request falls through to 5-6-5, which loses
    // nothing.
    const QUTextureFormat* n = GetBestTextureFormat(&device, kTexFormat5550, false, false);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->greenBits, 6);
}

TEST(TextureFormats, KeyBleedingAndGeneratedAlpha) {
    CRenderDevice device;
    device.AddTextureFormat(pf::PixelFormatARGB8888());
    // Only 8-8-8-8 is on offer, so the keyed texture gets eight alpha bits instead of one.
    const QUTextureFormat* node = GetBestTextureFormat(&device, kTexFormat8880, true, false);
    ASSERT_EQ(node->alphaBits, 8);

    // 3 × 3: a magenta column at x = 0 except a red pixel at (0, 2); the rest grey.
    CTexture t;
    t.width = 3;
    t.height = 3;
    t.format = kTexFormat8880;
    t.flags = kTexColourKeyed;
    // 3 x 3 pixels of 3 bytes are 27 bytes.
    t.pixels = static_cast<uint8_t*>(std::malloc(27));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) SetTexturePixel(x, y, 3, t.pixels, kTexFormat8880, 90, 90, 90, 255);
    // The format has no alpha, so a pixel set with alpha 0 is stored as the key colour.
    SetTexturePixel(0, 0, 3, t.pixels, kTexFormat8880, 0, 0, 0, 0);
    SetTexturePixel(0, 1, 3, t.pixels, kTexFormat8880, 0, 0, 0, 0);
    SetTexturePixel(0, 2, 3, t.pixels, kTexFormat8880, 240, 0, 0, 255);

    uint32_t out[9] = {};
    // A plain array plays the locked surface. Its pitch is 3 pixels of 4 bytes, so pixel (x, y) is
    // out[y * 3 + x].
    pf::SurfaceDesc locked;
    locked.surface = out;
    locked.width = 3;
    locked.height = 3;
    locked.pitch = 12;
    FillTextureSurface(node, locked, &t);
    // (0, 0): neighbours wrap; the non-key ones are six greys and the red one (0, 2) above it.
    const uint32_t p00 = out[0];
    EXPECT_EQ(p00 >> 24, 0u);  // transparent
    // Of the eight neighbours one is a key pixel, (0, 1), and is left out of the average. Red is
    // (540 + 240) / 7 = 111 and blue 540 / 7 = 77. The pixel is invisible, but its colour counts
    // when filtering blends it with its neighbours, where magenta would leave a fringe.
    EXPECT_EQ((p00 >> 16) & 0xFF, (6u * 90 + 240) / 7);
    EXPECT_EQ(p00 & 0xFF, (6u * 90) / 7);
    // 0x5A is 90, and the alpha byte is full.
    EXPECT_EQ(out[4], 0xFF5A5A5Au);  // an opaque grey is copied

    // A key pixel with nothing but keys around it becomes transparent black.
    for (int i = 0; i < 9; ++i) SetTexturePixel(i % 3, i / 3, 3, t.pixels, kTexFormat8880, 0, 0, 0, 0);
    FillTextureSurface(node, locked, &t);
    // With no neighbour to average, the colour has to fall back to zero rather than divide by a
    // count of 0.
    EXPECT_EQ(out[4], 0u);

    // Generated alpha: the brightest channel shifted by the alpha byte, or a constant.
    for (int i = 0; i < 9; ++i) SetTexturePixel(i % 3, i / 3, 3, t.pixels, kTexFormat8880, 200, 40, 100, 255);
    t.flags = kTexAlphaBlend;
    // Here the alpha byte is a shift: the brightest channel is 200, and 200 >> 2 = 50.
    t.alpha = 2;
    FillTextureSurface(node, locked, &t);
    EXPECT_EQ(out[0] >> 24, 200u >> 2);
    t.flags = kTexAlphaBlend | kTexConstantAlpha;
    // With the constant flag the same byte is the alpha itself, and the pixel's brightness plays
    // no part.
    t.alpha = 136;
    FillTextureSurface(node, locked, &t);
    EXPECT_EQ(out[0] >> 24, 136u);
}

TEST_F(DeviceTest, FailedSurfaceIsListedOnceAndDestroyedCleanly) {
    // Wider than any surface the device makes: both creation attempts fail.
    CTexture* wide = QUCreateSizedTexture(20000, 1, kTexFormat5650);
    // 20000 pixels of 2 bytes each.
    std::memset(wide->pixels, 0, 40000);
    device_->BindTexture(wide, 0);
    // The second bind meets a texture already marked as failed and must not list it again, so the
    // count below stays at 1.
    device_->BindTexture(wide, 0);
    device_->SetBlendForTexture(wide);
    EXPECT_EQ(wide->deviceSurface, nullptr);
    EXPECT_TRUE(wide->surfaceFailed);
    EXPECT_EQ(device_->GetDeviceTextures().size(), 1u);
    // Destroying the texture also takes it off the device's list. Otherwise ReleaseTextures would
    // follow a pointer to freed memory.
    QUDestroyTexture(wide);
    EXPECT_TRUE(device_->GetDeviceTextures().empty());
    device_->ReleaseTextures();  // nothing stale left to touch
}

// Order in which a flush would draw: buckets from far to near, each in list order.
std::vector<int> DrawOrder(const CRenderDevice& d) {
    // There are 128 buckets, each the head of a chain. The links are positions in the queue, and
    // -1 ends a chain.
    std::vector<int> order;
    for (int b = 127; b >= 0; --b)
        for (int i = d.buckets[b]; i != -1; i = d.queue[static_cast<std::size_t>(i)].next) order.push_back(i);
    return order;
}

TEST(TransparencyQueue, FarToNearWithStableTies) {
    CRenderDevice d;
    d.BeginLayer(4096.0f);
    // The expected list names places in this array: 5000 is item 2, 4096 is item 4, 120 is item 5,
    // and the three 100s are items 0, 3 and 7. An equal depth goes behind those already queued, or
    // overlapping items could change places.
    const float depths[] = {100.0f, 0.0f, 5000.0f, 100.0f, 4096.0f, 120.0f, -3.0f, 100.0f};
    for (float z : depths) d.QueueTransparent(nullptr, 0, 0, 0, nullptr, nullptr, 0, nullptr, z);
    // Beyond the back clip first (same bucket, larger depth first), then 120, the equal 100s in
    // queue order, and depths 0 and below last.
    const std::vector<int> expected = {2, 4, 5, 0, 3, 7, 1, 6};
    EXPECT_EQ(DrawOrder(d), expected);

    // More than the first 100 items.
    d.FlushTransparent();
    // The queue has to be empty here, since the next check counts items from 0 again.
    EXPECT_EQ(d.GetQueuedCount(), 0);
    d.BeginLayer(4096.0f);
    for (int i = 0; i < 130; ++i)
        d.QueueTransparent(nullptr, 0, 0, 0, nullptr, nullptr, 0, nullptr, static_cast<float>(i));
    // Each item's depth equals its index, so far to near means 129 down to 0.
    const std::vector<int> order = DrawOrder(d);
    ASSERT_EQ(order.size(), 130u);
    EXPECT_EQ(order.front(), 129);
    EXPECT_EQ(order.back(), 0);
}

TEST_F(DeviceTest, FlushDrawsTranslucentItemsFarToNear) {
    // Two half-transparent full-screen quads, the near blue one queued first.
    CTexture* tex = QUCreateSizedTexture(1, 1, kTexFormat8888);
    // Alpha 128 of 255 lets about half of what lies behind show through.
    SetTexturePixel(0, 0, 1, tex->pixels, kTexFormat8888, 255, 255, 255, 128);
    tex->flags = kTexAlphaBlend;

    pf::VertexBufferDesc vd;
    vd.fvf = pf::D3DFVF_LVERTEX;
    // Both quads share one buffer: vertices 0 to 3 are blue, 4 to 7 red. Both lie at z 0.5, so
    // only the depth given to the queue can tell them apart.
    vd.numVertices = 8;
    pf::VertexBuffer* vb = nullptr;
    ASSERT_TRUE(pf::Succeeded(device_->GetDirect3D()->CreateVertexBuffer(&vd, &vb, 0)));
    void* data = nullptr;
    ASSERT_TRUE(pf::Succeeded(vb->Lock(0, &data, nullptr)));
    auto* v = static_cast<QULVertex*>(data);
    const float corners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};  // clockwise on screen
    for (int q = 0; q < 2; ++q)
        for (int i = 0; i < 4; ++i)
            v[q * 4 + i] = {
                corners[i][0], corners[i][1], 0.5f, 0, q == 0 ? 0xFF0000FFu : 0xFFFF0000u, 0, 0, 0};
    vb->Unlock();
    // Both quads use these indices. They count from the start vertex given to QueueTransparent, so
    // the red quad also uses 0 to 3.
    static const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    // With identity transforms the corners from -1 to 1 are already clip coordinates and cover the
    // whole viewport.
    QUMatrix id;
    MatIdentity(&id);
    device_->SetTransform(pf::D3DTRANSFORMSTATE_VIEW, &id);
    device_->SetTransform(pf::D3DTRANSFORMSTATE_PROJECTION, &id);
    device_->SetDeviceViewport(0, 0, 64, 48);
    device_->SetRenderState(pf::D3DRENDERSTATE_ZENABLE, 1);
    // Black leaves no red or blue of its own in the result, and depth 1.0 lets quads at 0.5 pass
    // the depth test.
    device_->GetD3DDevice()->Clear(0, nullptr, pf::D3DCLEAR_TARGET | pf::D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f,
                                   0);

    device_->GetD3DDevice()->BeginScene();
    device_->BeginLayer(4096.0f);
    device_->QueueTransparent(vb, 0, 4, 6, tex, indices, kTransparentNoLighting, &id, 10.0f);   // near blue
    device_->QueueTransparent(vb, 4, 4, 6, tex, indices, kTransparentNoLighting, &id, 900.0f);  // far red
    device_->FlushTransparent();
    device_->GetD3DDevice()->EndScene();
    // Queueing does not draw, so the buffer is released only after the flush has used it.
    vb->Release();

    // Red first, then blue over it: blue about 1/2, red about 1/4.
    const uint16_t p = BackPixel(32, 24);
    // Red is the top five bits and blue the low five, each up to 31. Red lands at about 16 and is
    // halved to 8 by the blue quad, which adds about 16 of its own. In the wrong order the two
    // values would be swapped, well outside the tolerance of 2.
    const int r = (p >> 11) & 31, b = p & 31;
    EXPECT_NEAR(b, 16, 2);
    EXPECT_NEAR(r, 8, 2);
    EXPECT_EQ(device_->GetCachedRenderState(pf::D3DRENDERSTATE_ZWRITEENABLE), 1u);  // left transparent mode
    // The flush must also switch blending off again, or opaque geometry drawn next would be
    // blended.
    EXPECT_EQ(device_->GetCachedRenderState(pf::D3DRENDERSTATE_ALPHABLENDENABLE), 0u);
}

}  // namespace
