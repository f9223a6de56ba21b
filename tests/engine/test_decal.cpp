/*
 * Checks decal lists at three levels: the arrays a list owns, the four corner vertices built from
 * one decal, and whole chains of lists drawn on a device. The first two need no device and call
 * the list or BuildDecalCorners directly. The drawing tests share a fixture that sets up a device,
 * viewport, camera and transforms, fills lists with a row of decals and measures a draw by how far
 * the device's triangle counter moves. Translucent decals take a longer path: they are queued
 * during the draw and reach the device only when the queue is flushed.
 */
#include <gtest/gtest.h>

#include "engine/DecalList.h"

TEST(DecalList, CapacityKeepsDecalsAndCutsCount) {
    CDecalList list;
    EXPECT_EQ(list.GetMode(), CDecalList::ScaleWithDistance);
    list.SetCapacity(4);
    list.SetCount(4);
    for (int i = 0; i < 4; ++i) list.GetDecals()[i].size = float(i + 1);
    // Shrinking cuts the count from 4 to 2 and keeps the first two decals, with their sizes 1 and
    // 2.
    list.SetCapacity(2);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetDecals()[1].size, 2.0f);
    // Growing makes room only: the count stays at 2 until SetCount raises it.
    list.SetCapacity(8);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetDecals()[0].size, 1.0f);
    list.SetCount(100);  // never beyond the array
    EXPECT_EQ(list.GetCount(), 8);
    list.SetCapacity(0);
    EXPECT_EQ(list.GetDecals(), nullptr);
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(DecalList, RectanglesFollowCapacity) {
    CDecalList list;
    list.SetCapacity(3);
    list.EnableRectangles();
    ASSERT_NE(list.GetRectangles(), nullptr);
    list.SetCapacity(5);
    ASSERT_NE(list.GetRectangles(), nullptr);
    // Index 4 exists only if the rectangles grew from 3 to 5 along with the capacity.
    list.GetRectangles()[4].left = 0.5f;
    list.DisableRectangles();
    EXPECT_EQ(list.GetRectangles(), nullptr);
}

namespace {
// Counts its calls through the user pointer and writes 7 into every coordinate, a value no
// rectangle in the test could give.
void FlipCallback(QUDecalVertex* v, void* user) {
    *static_cast<int*>(user) += 1;
    for (int k = 0; k < 4; ++k) v[k].u = v[k].v = 7.0f;
}
}  // namespace

TEST(DecalList, CornersFaceTheCamera) {
    CDecalList list;
    list.SetCapacity(1);
    list.SetCount(1);
    QUDecal& d = list.GetDecals()[0];
    d.x = 10;
    d.y = 20;
    d.z = 30;
    d.size = 2;
    d.colour = 0xFF112233;
    const float right[3] = {1, 0, 0}, up[3] = {0, 1, 0};
    QUDecalVertex v[4];
    // The size is the distance from the centre to each side, not the full width: 10 - 2 = 8 to 10
    // + 2 = 12 across, and 22 down to 18. The corners run clockwise from the top left, and z stays
    // 30 because neither axis has a z part.
    BuildDecalCorners(list, 0, right, up, v);
    const float expect[4][2] = {{8, 22}, {12, 22}, {12, 18}, {8, 18}};
    const float uv[4][2] = {{0, 0}, {0.99f, 0}, {0.99f, 0.99f}, {0, 0.99f}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(v[k].x, expect[k][0]) << k;
        EXPECT_FLOAT_EQ(v[k].y, expect[k][1]) << k;
        EXPECT_FLOAT_EQ(v[k].z, 30) << k;
        EXPECT_FLOAT_EQ(v[k].u, uv[k][0]) << k;
        EXPECT_FLOAT_EQ(v[k].v, uv[k][1]) << k;
    }
    EXPECT_EQ(v[0].colour, 0xFF112233u);

    // Own rectangles replace the default one.
    list.EnableRectangles();
    list.GetRectangles()[0] = {0.25f, 0.5f, 0.75f, 1.0f};
    BuildDecalCorners(list, 0, right, up, v);
    // Vertex 2 is the bottom right corner, so it takes the third and fourth numbers of the
    // rectangle.
    EXPECT_FLOAT_EQ(v[2].u, 0.75f);
    EXPECT_FLOAT_EQ(v[2].v, 1.0f);

    // A scale callback sets the coordinates itself, and only lists of mode 2 take one.
    int calls = 0;
    list.SetMode(CDecalList::ScreenSpace);
    list.SetScaleCallback(FlipCallback, &calls);
    EXPECT_EQ(list.GetScaleCallback(), nullptr);
    // The mode has to be set before the callback. The one offered in ScreenSpace was dropped, so
    // it is given again here.
    list.SetMode(CDecalList::ScaleWithDistance);
    list.SetScaleCallback(FlipCallback, &calls);
    BuildDecalCorners(list, 0, right, up, v);
    // One call handles all four vertices of the decal.
    EXPECT_EQ(calls, 1);
    EXPECT_FLOAT_EQ(v[3].u, 7.0f);
}

#include "engine/Camera.h"
#include "engine/RenderDevice.h"
#include "engine/Texture.h"
#include "engine/Viewport.h"

namespace {

// A full-screen device with a camera at the origin looking down -z.
struct DecalDevice : ::testing::Test {
    CRenderDevice* device = nullptr;
    CViewport* viewport = nullptr;
    CCamera camera{64.0f};
    void SetUp() override {
        device = QUCreateDevice(static_cast<SDL_Window*>(nullptr), 0xA, 64, 48, 16);
        ASSERT_NE(device, nullptr);
        viewport = new CViewport(device, 0, 0, 64, 48);
        camera.SetDirection(QUVector{0, 0, -1});
        viewport->SetupCamera(&camera, nullptr);
        // View and a plain perspective (z from 1 to 1000), as a scene render sets them.
        device->SetDeviceViewport(0, 0, 64, 48);
        device->SetTransform(pf::D3DTRANSFORMSTATE_VIEW, &viewport->ViewMatrix());
        QUMatrix projection{};
        // With m[11] = 1, w is the view depth z, and the depth written is (q * z - q) / z. That
        // gives 0 at z = 1 and 999q / 1000 = 1 at z = 1000.
        const float q = 1000.0f / 999.0f;
        projection.m[0] = 2.0f;
        projection.m[5] = 2.0f * 64 / 48;
        projection.m[10] = q;
        projection.m[11] = 1.0f;
        projection.m[14] = -q;
        device->SetTransform(pf::D3DTRANSFORMSTATE_PROJECTION, &projection);
    }
    void TearDown() override {
        // The viewport and the textures go before the device they were made for.
        delete viewport;
        QUDestroyAllTextures();
        QUDestroyDevice(device);
    }
    static void Fill(CDecalList& list, int n, CTexture* texture) {
        // The capacity comes first because SetCount is cut to it. The decals then stand side by
        // side at x = -1, 0, 1 and so on, 50 units in front of the camera.
        list.SetCapacity(n);
        list.SetCount(n);
        for (int i = 0; i < n; ++i) list.GetDecals()[i] = {float(i) - 1, 0, -50, 1, texture, 0xFFFFFFFF};
    }
    uint64_t Draw(const std::vector<CDecalList*>& chain) {
        // The counter runs on over the device's life, so only the difference belongs to this draw.
        const uint64_t before = device->GetD3DDevice()->TrianglesDrawn();
        device->GetD3DDevice()->BeginScene();
        RenderDecal(chain, viewport->ViewMatrix(), viewport);
        device->GetD3DDevice()->EndScene();
        return device->GetD3DDevice()->TrianglesDrawn() - before;
    }
};

}  // namespace

TEST_F(DecalDevice, GroupsByTextureAndGrowsTheBuffer) {
    CTexture* shared = QUCreateSizedTexture(8, 8, kTexFormat5650);
    CDecalList a, b, plain, empty;
    Fill(a, 3, shared);
    Fill(b, 2, shared);
    Fill(plain, 1, nullptr);
    // Every square faces the camera and is drawn, untextured ones too.
    EXPECT_EQ(Draw({&a, &b, &plain, &empty}), 12u);
    EXPECT_GT(shared->decalGroup, 0);
    // The capacity is counted in decals: 3 + 2 + 1 = 6 over the whole chain, plus 256 spare. The
    // empty list adds nothing.
    EXPECT_EQ(QUDecalBufferCapacity(device), 6 + 256);

    // Past the capacity the buffer is made again for the total plus 256.
    CDecalList big;
    Fill(big, 300, nullptr);
    Draw({&big});
    const int capacity = QUDecalBufferCapacity(device);
    CDecalList more;
    // One decal more than the buffer holds, taken over both lists together, so this draw is the
    // smallest that forces a new buffer.
    Fill(more, capacity - 300 + 1, nullptr);
    Draw({&big, &more});
    EXPECT_EQ(QUDecalBufferCapacity(device), capacity + 1 + 256);
}

TEST_F(DecalDevice, TranslucentSquaresWaitInTheQueueAndOtherModesAreSkipped) {
    CTexture* glow = QUCreateSizedTexture(8, 8, kTexFormat5650);
    glow->flags |= kTexAlphaBlend;
    CDecalList lights, screen;
    Fill(lights, 2, glow);
    Fill(screen, 2, nullptr);
    screen.SetMode(CDecalList::ScreenSpace);
    device->BeginLayer(4096.0f);
    EXPECT_EQ(Draw({&lights, &screen}), 0u);
    // Both squares share a list and a texture and wait as a single queue item. The flush then
    // draws its 2 * 2 = 4 triangles.
    EXPECT_EQ(device->GetQueuedCount(), 1);
    const uint64_t before = device->GetD3DDevice()->TrianglesDrawn();
    device->GetD3DDevice()->BeginScene();
    device->FlushTransparent();
    device->GetD3DDevice()->EndScene();
    EXPECT_EQ(device->GetQueuedCount(), 0);
    EXPECT_EQ(device->GetD3DDevice()->TrianglesDrawn() - before, 4u);
}
