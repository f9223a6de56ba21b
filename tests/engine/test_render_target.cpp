// Drawing into textures: a scene rendered into a render-target texture and read back, and the
// six faces of a cube target, each compared with the same view drawn on the back surface.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/Camera.h"
#include "engine/Mesh.h"
#include "engine/PolyBuffer.h"
#include "engine/RenderDevice.h"
#include "engine/Scene.h"
#include "engine/Texture.h"
#include "engine/Viewport.h"
#include "platform/ddraw.h"
#include "test_mesh_util.h"

namespace {

constexpr uint16_t k565Blue = 0x001F;  // background (0, 0, 255)
constexpr uint16_t k565White = 0xFFFF;
constexpr uint16_t k565Grey = 0x8410;  // what the back surface holds before the test draws

uint16_t Pixel(pf::Surface& s, int x, int y) {
    uint16_t p;
    std::memcpy(&p, s.Bits() + static_cast<std::ptrdiff_t>(y) * s.Pitch() + x * 2, 2);
    return p;
}

void Fill(pf::Surface& s, uint16_t colour) {
    for (uint32_t y = 0; y < s.Height(); ++y)
        for (uint32_t x = 0; x < s.Width(); ++x)
            std::memcpy(s.Bits() + static_cast<std::ptrdiff_t>(y) * s.Pitch() + x * 2, &colour, 2);
}

// The top-left w x h pixels.
std::vector<uint16_t> Pixels(pf::Surface& s, int w, int h) {
    std::vector<uint16_t> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out.push_back(Pixel(s, x, y));
    return out;
}

// A small cube of untextured triangles, both windings, so that it shows from every side.
CMesh* AddMarker(CEntity* root, const QUVector& at) {
    constexpr float kHalf = 3.0f;
    CMesh* mesh = new CMesh(root);
    mesh->SetPositionXYZ(at.x, at.y, at.z);
    mesh->SetVertexCount(8);
    for (uint32_t i = 0; i < 8; ++i) {
        const float x = (i & 1) ? kHalf : -kHalf, y = (i & 2) ? kHalf : -kHalf, z = (i & 4) ? kHalf : -kHalf;
        mesh->GetVertices()[i] = {x, y, z, x / kHalf, y / kHalf, z / kHalf};
    }
    static constexpr uint32_t kQuads[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                              {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    mesh->SetFaceCount(24, 0);
    QUMeshFace* face = mesh->GetFaces(0);
    for (const auto& q : kQuads) {
        const uint32_t triangles[4][3] = {
            {q[0], q[1], q[2]}, {q[0], q[2], q[3]}, {q[2], q[1], q[0]}, {q[3], q[2], q[0]}};
        for (const auto& t : triangles) *face++ = {{t[0], t[1], t[2]}, nullptr, 0, {0, 0, 0, 0, 0, 0}};
    }
    mesh->Rebuild(false);
    mesh->ComputeBounds();
    return mesh;
}

class RenderTargetTest : public ::testing::Test {
protected:
    void SetUp() override {
        pf::SetFlipPacing(false);
        device_ = meshtest::OpenTestDevice();
        ASSERT_NE(device_, nullptr);
        Fill(*device_->GetBackBuffer(), k565Grey);
    }
    void TearDown() override { meshtest::CloseTestDevice(device_); }
    CTexture* Target(int size, uint32_t extraFlags) {
        CTexture* t = QUCreateSizedTexture(size, size, kTexFormat5650);
        t->flags |= kTexRenderTarget | extraFlags;
        return t;
    }
    pf::Surface* CurrentTarget() {
        pf::Surface* target = nullptr;
        device_->GetD3DDevice()->GetRenderTarget(&target);
        if (target) target->Release();
        return target;
    }
    CRenderDevice* device_ = nullptr;
};

}  // namespace

TEST_F(RenderTargetTest, SceneDrawnIntoATextureReadsBackAndLeavesTheBackSurface) {
    CTexture* texture = Target(32, 0);
    CScene scene;
    CCamera camera(16.0f);
    CViewport viewport(device_, 0, 0, 32, 32);
    viewport.SetBackgroundColour(0, 0, 255);
    // A white triangle over the left half (screen space, drawn after the scene).
    CPolyBuffer* poly = viewport.NewPolyBuffer(0, 1);
    ASSERT_NE(poly, nullptr);
    QUTLVertex* v = poly->Lock(0);
    ASSERT_NE(v, nullptr);
    v[0] = {0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0};
    v[1] = {16, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0};
    v[2] = {0, 32, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0};
    poly->Unlock();
    ASSERT_TRUE(poly->SetTriangleCount(1));

    ASSERT_TRUE(viewport.RenderToTexture(&camera, &scene, texture));
    ASSERT_NE(texture->deviceSurface, nullptr);
    pf::Surface& drawn = *texture->deviceSurface;
    EXPECT_EQ(Pixel(drawn, 2, 2), k565White);
    EXPECT_EQ(Pixel(drawn, 30, 2), k565Blue);
    EXPECT_EQ(Pixel(drawn, 30, 30), k565Blue);
    // The back surface is the target again and was not drawn on.
    EXPECT_EQ(CurrentTarget(), device_->GetBackBuffer());
    EXPECT_EQ(Pixel(*device_->GetBackBuffer(), 2, 2), k565Grey);
    EXPECT_EQ(Pixel(*device_->GetBackBuffer(), 30, 30), k565Grey);

    // A second render into the same texture uses the surfaces made by the first.
    pf::Surface* first = texture->deviceSurface;
    viewport.SetBackgroundColour(255, 255, 255);
    ASSERT_TRUE(viewport.RenderToTexture(&camera, &scene, texture));
    EXPECT_EQ(texture->deviceSurface, first);
    EXPECT_EQ(Pixel(drawn, 30, 30), k565White);
}

TEST_F(RenderTargetTest, TexturesThatCannotBeDrawnIntoAreRefused) {
    CScene scene;
    CCamera camera(16.0f);
    CViewport viewport(device_, 0, 0, 32, 32);
    CTexture* plain = QUCreateSizedTexture(32, 32, kTexFormat5650);
    CTexture* flat = Target(32, 0);
    EXPECT_FALSE(viewport.RenderToTexture(&camera, &scene, plain));
    EXPECT_FALSE(viewport.RenderToTexture(&camera, &scene, nullptr));
    EXPECT_FALSE(viewport.RenderCubeMap(&scene, scene.GetRoot(0), flat, kCubeFaceAll));  // no cube
    viewport.SetForceSoftware(true);  // nothing to draw into on the software path
    EXPECT_FALSE(viewport.RenderToTexture(&camera, &scene, flat));
    EXPECT_EQ(CurrentTarget(), device_->GetBackBuffer());
    EXPECT_EQ(Pixel(*device_->GetBackBuffer(), 2, 2), k565Grey);
}

// The device draws into a target only within it: a viewport reaching past the texture would be
// drawn at the texture's size with the viewport's projection. It is refused and nothing drawn;
// one inside the texture draws its own rectangle.
TEST_F(RenderTargetTest, AViewportThatDoesNotFitTheTextureIsRefused) {
    constexpr uint16_t k565Red = 0xF800;
    CScene scene;
    CCamera camera(16.0f);
    CTexture* texture = Target(32, 0);
    CViewport whole(device_, 0, 0, 32, 32);
    ASSERT_TRUE(whole.RenderToTexture(&camera, &scene, texture));  // makes the texture's surfaces
    pf::Surface& drawn = *texture->deviceSurface;
    struct Case {
        const char* name;
        int top, left, width, height;
        bool drawn;
    } const cases[] = {{"larger than the texture", 0, 0, 64, 64, false},
                       {"reaching past its right edge", 0, 8, 32, 32, false},
                       {"reaching past its bottom edge", 20, 0, 16, 16, false},
                       {"inside it", 8, 8, 16, 16, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CViewport viewport(device_, c.top, c.left, c.width, c.height);
        viewport.SetBackgroundColour(0, 0, 255);
        Fill(drawn, k565Red);
        EXPECT_EQ(viewport.RenderToTexture(&camera, &scene, texture), c.drawn);
        EXPECT_EQ(Pixel(drawn, 0, 0), k565Red) << "outside every viewport";
        EXPECT_EQ(Pixel(drawn, 12, 12), c.drawn ? k565Blue : k565Red);
        EXPECT_EQ(CurrentTarget(), device_->GetBackBuffer());
        EXPECT_EQ(Pixel(*device_->GetBackBuffer(), 12, 12), k565Grey);
    }
}

// Each face of a cube target shows what lies along its own axis from the frame, laid out as a
// cube texture is read: a direction whose largest component (ma) is the face's axis lands at
// u = (sc / |ma| + 1) / 2 and v = (tc / |ma| + 1) / 2 of the face, v downward, where
//   face:  +x   -x   +y   -y   +z   -z
//   sc:    -z   +z   +x   +x   +x   -x
//   tc:    -y   -y   +z   -z   -y   -y
// A marker lies off every face's centre both ways, so a face turned or mirrored shows it
// elsewhere.
TEST_F(RenderTargetTest, EachCubeFaceShowsItsOwnDirectionFromTheFrame) {
    constexpr int kSize = 64;
    const QUVector probeAt{5, 20, 10};
    struct Face {
        QUVector marker;  // from the probe
        float u, v;       // where the face shows it
    } const faces[6] = {
        {{40, 8, 16}, 0.3f, 0.4f},  {{-40, 8, 16}, 0.7f, 0.4f}, {{16, 40, 8}, 0.7f, 0.6f},
        {{16, -40, 8}, 0.7f, 0.4f}, {{16, 8, 40}, 0.7f, 0.4f},  {{16, 8, -40}, 0.3f, 0.4f},
    };
    CScene scene;
    scene.SetAmbient(0xFFFFFF);
    for (const Face& f : faces)
        AddMarker(scene.GetRoot(0), {probeAt.x + f.marker.x, probeAt.y + f.marker.y, probeAt.z + f.marker.z});
    CFrame probe(nullptr);
    probe.SetPositionXYZ(probeAt.x, probeAt.y, probeAt.z);

    CTexture* cube = Target(kSize, kTexCubeMap);
    CViewport viewport(device_, 0, 0, kSize, kSize);
    viewport.SetBackgroundColour(120, 190, 255);
    // Only +x and -y first: the other faces are made but not drawn.
    ASSERT_TRUE(viewport.RenderCubeMap(&scene, &probe, cube, kCubeFacePositiveX | kCubeFaceNegativeY));
    pf::Surface* surfaces[6] = {cube->deviceSurface, cube->cubeFaces[0], cube->cubeFaces[1],
                                cube->cubeFaces[2],  cube->cubeFaces[3], cube->cubeFaces[4]};
    for (pf::Surface* f : surfaces) ASSERT_NE(f, nullptr);
    const std::vector<uint16_t> untouched = Pixels(*surfaces[1], kSize, kSize);
    EXPECT_NE(Pixels(*surfaces[0], kSize, kSize), untouched);
    EXPECT_EQ(Pixels(*surfaces[2], kSize, kSize), untouched);
    EXPECT_NE(Pixels(*surfaces[3], kSize, kSize), untouched);
    EXPECT_EQ(CurrentTarget(), device_->GetBackBuffer());

    ASSERT_TRUE(viewport.RenderCubeMap(&scene, &probe, cube, kCubeFaceAll));
    for (int i = 0; i < 6; ++i) {
        pf::Surface& face = *surfaces[i];
        const uint16_t sky = Pixel(face, 0, 0);
        const int x = static_cast<int>(faces[i].u * kSize), y = static_cast<int>(faces[i].v * kSize);
        EXPECT_NE(Pixel(face, x, y), sky) << "face " << i << ": no marker at " << x << "," << y;
        EXPECT_EQ(Pixel(face, kSize - 1 - x, y), sky) << "face " << i << " mirrored";
        EXPECT_EQ(Pixel(face, x, kSize - 1 - y), sky) << "face " << i << " upside down";
    }
}
