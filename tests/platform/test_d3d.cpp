#include "platform/d3d.h"
#include "platform/d3d_internal.h"

#include "../support/Golden.h"

#include <gtest/gtest.h>

#include "PlatformRef.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// The same pseudo-random numbers on every run, so that a drawing that differs is the device's
// doing: a linear congruential step, its top 24 bits taken below a bound.
struct SeededNumbers {
    uint32_t seed;
    uint32_t Below(uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    }
};

struct TL {
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float u, v;
};

// Opaque flat triangles on three depths, placed over w x h from 20 above and left of its corner
// and sized from the least width and height up by less than their spans, drawn in one call.
struct Scatter {
    uint32_t w, h;
    float leastW;
    uint32_t spanW;
    float leastH;
    uint32_t spanH;
};

void DrawScatteredTriangles(pf::Device* d, SeededNumbers& numbers, int count, const Scatter& at) {
    std::vector<TL> v;
    for (int i = 0; i < count; ++i) {
        const float x = static_cast<float>(numbers.Below(at.w)) - 20,
                    y = static_cast<float>(numbers.Below(at.h)) - 20;
        const float w = at.leastW + static_cast<float>(numbers.Below(at.spanW));
        const float h = at.leastH + static_cast<float>(numbers.Below(at.spanH));
        const float z = 0.2f + 0.2f * static_cast<float>(numbers.Below(3));
        const uint32_t colour = 0xFF000000u | (0x404040u + numbers.Below(0xBFBFBF));
        const float corners[3][2] = {{x, y}, {x + w, y + h * 0.3f}, {x + w * 0.4f, y + h}};
        for (const auto& c : corners) v.push_back({c[0], c[1], z, 1, colour, 0, 0, 0});
    }
    EXPECT_EQ(d->DrawPrimitive(pf::D3DPT_TRIANGLELIST, pf::D3DFVF_TLVERTEX, v.data(),
                               static_cast<uint32_t>(v.size()), 0),
              pf::D3D_OK);
}

struct LV {  // XYZ | DIFFUSE | TEX1
    float x, y, z;
    uint32_t diffuse;
    float u, v;
};
constexpr uint32_t kLvFvf = pf::D3DFVF_XYZ | pf::D3DFVF_DIFFUSE | pf::D3DFVF_TEX1;

struct NV {  // XYZ | NORMAL | TEX1
    float x, y, z, nx, ny, nz, u, v;
};

struct Rgb {
    int r, g, b;
};

pf::Matrix Perspective(float fovY, float aspect, float zn, float zf) {
    pf::Matrix m;
    const float h = 1.0f / std::tan(fovY * 0.5f);
    const float q = zf / (zf - zn);
    m.m[0][0] = h / aspect;
    m.m[1][1] = h;
    m.m[2][2] = q;
    m.m[2][3] = 1.0f;
    m.m[3][2] = -q * zn;
    return m;
}

// Every case runs on the best eight-pixel loops the processor has (AVX-512's registers), on the
// AVX2 ones, and on the portable ones.
class D3dTest : public ::testing::TestWithParam<pf::sw::Loops> {
protected:
    static constexpr uint32_t kSize = 64;

    void SetUp() override {
        pf::sw::UseLoops(GetParam());
        ASSERT_EQ(pf::DirectDrawCreate(nullptr, &dd), pf::DD_OK);
        pf::SurfaceDesc desc;
        desc.flags = pf::DDSD_CAPS | pf::DDSD_WIDTH | pf::DDSD_HEIGHT;
        desc.caps.caps = pf::DDSCAPS_OFFSCREENPLAIN | pf::DDSCAPS_3DDEVICE;
        desc.width = desc.height = kSize;
        ASSERT_EQ(dd->CreateSurface(&desc, &target), pf::DD_OK);
        ASSERT_NO_FATAL_FAILURE(AttachZ(target, kSize, kSize, zbuffer));
        ASSERT_EQ(dd->QueryDirect3D(&d3d), pf::DD_OK);
        ASSERT_EQ(d3d->CreateDevice(pf::IID_Direct3DHALDevice, target, &dev), pf::DD_OK);
        ASSERT_EQ(dev->Clear(0, nullptr, pf::D3DCLEAR_TARGET | pf::D3DCLEAR_ZBUFFER, 0, 1.0f, 0), pf::D3D_OK);
        dev->SetRenderState(pf::D3DRENDERSTATE_LIGHTING, 0);
    }

    void TearDown() override { pf::sw::UseLoops(pf::sw::Loops::Best); }

    // Makes a 16-bit z-buffer of the given size into z and attaches it to the target.
    void AttachZ(pf::Surface* to, uint32_t width, uint32_t height, Ref<pf::Surface>& z) {
        pf::SurfaceDesc zd;
        zd.flags = pf::DDSD_CAPS | pf::DDSD_WIDTH | pf::DDSD_HEIGHT | pf::DDSD_PIXELFORMAT;
        zd.caps.caps = pf::DDSCAPS_ZBUFFER;
        zd.width = width;
        zd.height = height;
        zd.pixelFormat = pf::PixelFormatZ16();
        ASSERT_EQ(dd->CreateSurface(&zd, &z), pf::DD_OK);
        ASSERT_EQ(to->AddAttachedSurface(z), pf::DD_OK);
    }

    // Appends a target's colours (read through a lock, which finishes what waits) and its depths.
    static void KeepPixelsAndDepths(pf::Surface* target, pf::Surface* z, uint32_t w, uint32_t h,
                                    std::vector<uint16_t>& out) {
        pf::SurfaceDesc d;
        EXPECT_EQ(target->Lock(nullptr, &d, pf::DDLOCK_WAIT | pf::DDLOCK_READONLY), pf::DD_OK);
        for (uint32_t y = 0; y < h; ++y) {
            const auto* row =
                reinterpret_cast<const uint16_t*>(static_cast<uint8_t*>(d.surface) + y * d.pitch);
            out.insert(out.end(), row, row + w);
        }
        target->Unlock();
        out.insert(out.end(), z->Depth(), z->Depth() + w * h);
    }

    // A tall 3D target of w x h with its z-buffer, made the render target, so that a batch is
    // drawn in several bands of rows; and a background of w x backHeight whose pixels all differ.
    void MakeTallTarget(uint32_t w, uint32_t h, uint32_t backHeight, Ref<pf::Surface>& tall,
                        Ref<pf::Surface>& tallZ, Ref<pf::Surface>& back) {
        pf::SurfaceDesc desc;
        desc.flags = pf::DDSD_CAPS | pf::DDSD_WIDTH | pf::DDSD_HEIGHT;
        desc.caps.caps = pf::DDSCAPS_OFFSCREENPLAIN | pf::DDSCAPS_3DDEVICE;
        desc.width = w;
        desc.height = h;
        ASSERT_EQ(dd->CreateSurface(&desc, &tall), pf::DD_OK);
        desc.caps.caps = pf::DDSCAPS_OFFSCREENPLAIN;
        desc.height = backHeight;
        ASSERT_EQ(dd->CreateSurface(&desc, &back), pf::DD_OK);
        pf::SurfaceDesc d;
        ASSERT_EQ(back->Lock(nullptr, &d, pf::DDLOCK_WAIT), pf::DD_OK);
        for (uint32_t y = 0; y < d.height; ++y)
            for (uint32_t x = 0; x < d.width; ++x)
                reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(d.surface) + y * d.pitch)[x] =
                    static_cast<uint16_t>(x * 0x0841u + y * 0x1003u);
        back->Unlock();
        ASSERT_NO_FATAL_FAILURE(AttachZ(tall, w, h, tallZ));
        ASSERT_EQ(dev->SetRenderTarget(tall, 0), pf::D3D_OK);
    }

    Rgb Pixel(uint32_t x, uint32_t y) const {
        const uint16_t v = reinterpret_cast<const uint16_t*>(target->Bits() + y * target->Pitch())[x];
        int r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
        return {(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)};
    }

    int CountLit() const {
        int n = 0;
        for (uint32_t y = 0; y < kSize; ++y)
            for (uint32_t x = 0; x < kSize; ++x) {
                const Rgb p = Pixel(x, y);
                n += (p.r | p.g | p.b) ? 1 : 0;
            }
        return n;
    }

    pf::Surface* MakeTexture(uint32_t w, uint32_t h, const pf::PixelFormat& format,
                             const std::vector<uint32_t>& argb) {
        pf::SurfaceDesc desc;
        desc.flags = pf::DDSD_CAPS | pf::DDSD_WIDTH | pf::DDSD_HEIGHT | pf::DDSD_PIXELFORMAT;
        desc.caps.caps = pf::DDSCAPS_TEXTURE;
        desc.width = w;
        desc.height = h;
        desc.pixelFormat = format;
        pf::Surface* t = nullptr;
        EXPECT_EQ(dd->CreateSurface(&desc, &t), pf::DD_OK);
        pf::SurfaceDesc d;
        EXPECT_EQ(t->Lock(nullptr, &d, pf::DDLOCK_WAIT | pf::DDLOCK_WRITEONLY), pf::DD_OK);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const uint32_t c = argb[y * w + x];
                uint8_t* p = static_cast<uint8_t*>(d.surface) + y * d.pitch + x * (format.rgbBitCount / 8);
                if (format.rgbBitCount == 32) {
                    std::memcpy(p, &c, 4);
                } else {  // 565
                    const uint16_t v = static_cast<uint16_t>((((c >> 16) & 0xF8) << 8) |
                                                             (((c >> 8) & 0xFC) << 3) | ((c & 0xFF) >> 3));
                    std::memcpy(p, &v, 2);
                }
            }
        t->Unlock();
        return t;
    }

    void Quad(float x0, float y0, float x1, float y1, float z, uint32_t colour, float u0 = 0, float v0 = 0,
              float u1 = 1, float v1 = 1) {
        TL q[4] = {{x0, y0, z, 1, colour, 0, u0, v0},
                   {x1, y0, z, 1, colour, 0, u1, v0},
                   {x1, y1, z, 1, colour, 0, u1, v1},
                   {x0, y1, z, 1, colour, 0, u0, v1}};
        ASSERT_EQ(dev->DrawPrimitive(pf::D3DPT_TRIANGLEFAN, pf::D3DFVF_TLVERTEX, q, 4, 0), pf::D3D_OK);
    }

    // The target's colours and depths, row by row: what a batch of opaque draws must reproduce.
    std::vector<uint16_t> ColoursAndDepths() {
        std::vector<uint16_t> out;
        for (uint32_t y = 0; y < kSize; ++y) {
            const auto* row = reinterpret_cast<const uint16_t*>(target->Bits() + y * target->Pitch());
            out.insert(out.end(), row, row + kSize);
            out.insert(out.end(), zbuffer->Depth() + y * zbuffer->DepthPitch(),
                       zbuffer->Depth() + (y + 1) * zbuffer->DepthPitch());
        }
        return out;
    }

    static int Differing(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
        int n = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
        return n;
    }

    // Golden images: PNG in the test data folder (tests/support/Golden.h). SKARVEL_UPDATE_GOLDEN=1
    // writes them from the output of the eight-pixel loops.
    void Golden(const char* name, const std::function<void()>& draw) {
        draw();
        ExpectGolden(name, GetParam() == pf::sw::Loops::Scalar);
    }

    void ExpectGolden(const char* name, bool scalar) {
        pf::Image now;
        now.width = now.height = int(kSize);
        for (uint32_t y = 0; y < kSize; ++y)
            for (uint32_t x = 0; x < kSize; ++x) {
                const Rgb p = Pixel(x, y);
                now.rgb.insert(now.rgb.end(), {uint8_t(p.r), uint8_t(p.g), uint8_t(p.b)});
            }
        const std::string look = std::string("d3d_") + name + (scalar ? "_portable" : "") + ".png";
        // About one 16-bit step, and an edge (or an alpha-tested texel border) may move a pixel.
        golden::ExpectMatches(now, std::string(SKARVEL_TEST_DATA) + "/d3d_" + name + ".png",
                              {.channel = 12, .neighbours = true, .maxOff = 4}, look, !scalar);
    }

    Ref<pf::DirectDraw> dd;
    Ref<pf::Surface> target, zbuffer;
    Ref<pf::Direct3D> d3d;
    Ref<pf::Device> dev;
};

// ---------------------------------------------------------------------------------------------
// Enumeration and defaults

TEST_P(D3dTest, EnumerationGivesWhatTheEngineAccepts) {
    std::vector<pf::PixelFormat> z;
    d3d->EnumZBufferFormats(
        pf::IID_Direct3DHALDevice,
        [](const pf::PixelFormat* f, void* c) {
            static_cast<std::vector<pf::PixelFormat>*>(c)->push_back(*f);
            return true;
        },
        &z);
    ASSERT_EQ(z.size(), 1u);
    EXPECT_EQ(z[0].flags, pf::DDPF_ZBUFFER);
    EXPECT_EQ(z[0].zBufferBitDepth(), 16u);

    std::vector<pf::DeviceDesc> devices;
    d3d->EnumDevices(
        [](const char*, const char*, const pf::DeviceDesc* d, void* c) {
            static_cast<std::vector<pf::DeviceDesc>*>(c)->push_back(*d);
            return true;
        },
        &devices);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_TRUE(devices[0].devCaps & pf::D3DDEVCAPS_HWRASTERIZATION);
    EXPECT_FALSE(devices[0].devCaps & pf::D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    EXPECT_FALSE(devices[0].devCaps & pf::D3DDEVCAPS_SEPARATETEXTUREMEMORIES);
    EXPECT_TRUE(devices[0].triCaps.textureFilterCaps & ~pf::D3DPTFILTERCAPS_NEAREST);

    std::vector<pf::PixelFormat> tex;
    dev->EnumTextureFormats(
        [](const pf::PixelFormat* f, void* c) {
            static_cast<std::vector<pf::PixelFormat>*>(c)->push_back(*f);
            return true;
        },
        &tex);
    ASSERT_EQ(tex.size(), 6u);
    for (const pf::PixelFormat& f : tex) {
        EXPECT_TRUE(f.flags & pf::DDPF_RGB);
        EXPECT_FALSE(f.flags & pf::DDPF_FOURCC);
        EXPECT_GT(f.rgbBitCount, 15u);
    }

    // The defaults the engine relies on without setting them.
    uint32_t v = 0;
    dev->GetRenderState(pf::D3DRENDERSTATE_CULLMODE, &v);
    EXPECT_EQ(v, pf::D3DCULL_CCW);
    dev->GetRenderState(pf::D3DRENDERSTATE_ZFUNC, &v);
    EXPECT_EQ(v, pf::D3DCMP_LESSEQUAL);
    dev->GetTextureStageState(0, pf::D3DTSS_COLOROP, &v);
    EXPECT_EQ(v, pf::D3DTOP_MODULATE);
    dev->GetTextureStageState(0, pf::D3DTSS_ALPHAOP, &v);
    EXPECT_EQ(v, pf::D3DTOP_SELECTARG1);
    dev->GetTextureStageState(1, pf::D3DTSS_COLOROP, &v);
    EXPECT_EQ(v, pf::D3DTOP_DISABLE);
    dev->GetTextureStageState(0, pf::D3DTSS_ADDRESS, &v);
    EXPECT_EQ(v, pf::D3DTADDRESS_WRAP);
    EXPECT_EQ(dev->SetRenderState(pf::kRenderStateCount, 1), pf::D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->SetTextureStageState(0, pf::kTextureStageStateCount, 1), pf::D3DERR_INVALIDCALL);
}

// ---------------------------------------------------------------------------------------------
// Coverage, culling, shading

TEST_P(D3dTest, SharedEdgesCoverEachPixelOnce) {
    // Additive blending shows any pixel drawn twice.
    dev->SetRenderState(pf::D3DRENDERSTATE_ZENABLE, 0);
    dev->SetRenderState(pf::D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    dev->SetRenderState(pf::D3DRENDERSTATE_SRCBLEND, pf::D3DBLEND_ONE);
    dev->SetRenderState(pf::D3DRENDERSTATE_DESTBLEND, pf::D3DBLEND_ONE);
    dev->SetRenderState(pf::D3DRENDERSTATE_CULLMODE, pf::D3DCULL_NONE);
    // A square on integer corners covers exactly the pixels whose centres are inside,
    // the top and left edges included, the bottom and right ones not.
    Quad(4, 4, 14, 12, 0.5f, 0xFF400000);
    int count = 0;
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
            const Rgb p = Pixel(x, y);
            const bool inside = x >= 4 && x < 14 && y >= 4 && y < 12;
            ASSERT_EQ(p.r, inside ? 0x42 : 0) << x << "," << y;
            count += inside;
        }
    EXPECT_EQ(count, 80);

    // A fan of thin triangles around an off-grid centre: no pixel twice.
    dev->Clear(0, nullptr, pf::D3DCLEAR_TARGET, 0, 1, 0);
    std::vector<TL> fan;
    const float cx = 31.3f, cy = 30.7f;
    fan.push_back({cx, cy, 0.5f, 1, 0xFF400000, 0, 0, 0});
    for (int i = 0; i <= 37; ++i) {
        const float a = 6.2831853f * i / 37;
        fan.push_back({cx + 25 * std::cos(a), cy + 27 * std::sin(a), 0.5f, 1, 0xFF400000, 0, 0, 0});
    }
    ASSERT_EQ(dev->DrawPrimitive(pf::D3DPT_TRIANGLEFAN, pf::D3DFVF_TLVERTEX, fan.data(),
                                 static_cast<uint32_t>(fan.size()), 0),
              pf::D3D_OK);
    int drawn = 0;
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
            const Rgb p = Pixel(x, y);
            ASSERT_TRUE(p.r == 0 || p.r == 0x42) << x << "," << y << " drawn " << p.r;
            drawn += p.r ? 1 : 0;
        }
    EXPECT_NEAR(drawn, 3.14159 * 25 * 27, 60);
}

TEST_P(D3dTest, BackFacesAreCulledCounterClockwiseByDefault) {
    // On screen (y down): (10,10) (50,10) (10,50) runs clockwise.
    const TL cw[3] = {{10, 10, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                      {50, 10, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                      {10, 50, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}};
    const TL ccw[3] = {cw[0], cw[2], cw[1]};
    struct Case {
        uint32_t cull;  // 0: leave the default
        bool clockwise;
        bool drawn;
    } cases[] = {
        {0, true, true},
        {0, false, false},
        {pf::D3DCULL_CCW, false, false},
        {pf::D3DCULL_CW, true, false},
        {pf::D3DCULL_CW, false, true},
        {pf::D3DCULL_NONE, true, true},
        {pf::D3DCULL_NONE, false, true},
    };
    for (const Case& c : cases) {
        if (c.cull) dev->SetRenderState(pf::D3DRENDERSTATE_CULLMODE, c.cull);
        dev->Clear(0, nullptr, pf::D3DCLEAR_TARGET | pf::D3DCLEAR_ZBUFFER, 0, 1, 0);
        ASSERT_EQ(
            dev->DrawPrimitive(pf::D3DPT_TRIANGLELIST, pf::D3DFVF_TLVERTEX, c.clockwise ? cw : ccw, 3, 0),
            pf::D3D_OK);
        EXPECT_EQ(CountLit() > 0, c.drawn) << "cull " << c.cull << " clockwise " << c.clockwise;
    }
}

TEST_P(D3dTest, FlatShadingTakesTheFirstVertexAndGouraudBlends) {
    const TL tri[3] = {{0, 0, 0.5f, 1, 0xFFFF0000, 0, 0, 0},
                       {64, 0, 0.5f, 1, 0xFF0000FF, 0, 0, 0},
                       {0, 64, 0.5f, 1, 0xFF0000FF, 0, 0, 0}};
    dev->SetRenderState(pf::D3DRENDERSTATE_SHADEMODE, pf::D3DSHADE_FLAT);
    dev->DrawPrimitive(pf::D3DPT_TRIANGLELIST, pf::D3DFVF_TLVERTEX, tri, 3, 0);
    for (auto [x, y] : {std::pair{1, 1}, {40, 10}, {10, 40}}) {
        const Rgb p = Pixel(x, y);
        EXPECT_EQ(p.r, 255);
        EXPECT_EQ(p.b, 0);
    }
    dev->SetRenderState(pf::D3DRENDERSTATE_SHADEMODE, pf::D3DSHADE_GOURAUD);
    dev->Clear(0, nullptr, pf::D3DCLEAR_TARGET | pf::D3DCLEAR_ZBUFFER, 0, 1, 0);
    dev->DrawPrimitive(pf::D3DPT_TRIANGLELIST, pf::D3DFVF_TLVERTEX, tri, 3, 0);
    const Rgb corner = Pixel(0, 0), mid = Pixel(16, 16), edge = Pixel(40, 23);
    EXPECT_GE(corner.r, 248);
    EXPECT_NEAR(mid.r, 255 / 2, 6);
    EXPECT_NEAR(mid.b, 255 / 2, 6);
    EXPECT_LE(edge.r, 8);
}

TEST_P(D3dTest, StripsKeepOneWindingAndShadeFlatFromEachTrianglesLeadingVertex) {
    // Top-left, top-right, bottom-left, bottom-right: triangle 0 is (0, 1, 2), triangle 1 is
    // drawn as (1, 3, 2), both clockwise on screen, so the default culling keeps both, and
    // flat shading takes vertex 0's colour for the upper-left half, vertex 1's for the other.
    const TL strip[4] = {{0, 0, 0.5f, 1, 0xFFFF0000, 0, 0, 0},
                         {64, 0, 0.5f, 1, 0xFF00FF00, 0, 0, 0},
                         {0, 64, 0.5f, 1, 0xFF0000FF, 0, 0, 0},
                         {64, 64, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}};
    dev->SetRenderState(pf::D3DRENDERSTATE_SHADEMODE, pf::D3DSHADE_FLAT);
    ASSERT_EQ(dev->DrawPrimitive(pf::D3DPT_TRIANGLESTRIP, pf::D3DFVF_TLVERTEX, strip, 4, 0), pf::D3D_OK);
    EXPECT_EQ(CountLit(), int(kSize * kSize));
    const Rgb upper = Pixel(10, 10), lower = Pixel(50, 50);
    EXPECT_EQ(upper.r, 255);
    EXPECT_EQ(upper.g, 0);
    EXPECT_EQ(lower.g, 255);
    EXPECT_EQ(lower.b, 0);
    // The same two triangles as separate pieces of one indexed strip, joined by four degenerate
    // triangles (2, 2, 3, 3): only the two real ones are drawn, the second, (3, 1, 2) at an odd
    // place, drawn as (3, 2, 1): clockwise, led by vertex 3.
    dev->Clear(0, nullptr, pf::D3DCLEAR_TARGET | pf::D3DCLEAR_ZBUFFER, 0, 1, 0);
    const uint16_t joined[8] = {0, 1, 2, 2, 3, 3, 1, 2};
    const uint64_t before = dev->TrianglesDrawn();
    ASSERT_EQ(dev->DrawIndexedPrimitive(pf::D3DPT_TRIANGLESTRIP, pf::D3DFVF_TLVERTEX, strip, 4, joined, 8, 0),
              pf::D3D_OK);
    EXPECT_EQ(dev->TrianglesDrawn() - before, 2u);
    EXPECT_EQ(Pixel(10, 10).r, 255);
    const Rgb led = Pixel(50, 50);
    EXPECT_EQ(led.r + led.g + led.b, 3 * 255);
}

// ---------------------------------------------------------------------------------------------
// Texturing

TEST_P(D3dTest, TextureStageZeroModulatesAndUnboundReadsWhite) {
    // Unbound: the vertex colour shows, and the alpha is opaque.
    dev->SetRenderState(pf::D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    dev->SetRenderState(pf::D3DRENDERSTATE_SRCBLEND, pf::D3DBLEND_SRCALPHA);
    dev->SetRenderState(pf::D3DRENDERSTATE_DESTBLEND, pf::D3DBLEND_INVSRCALPHA);
    Quad(0, 0, 32, 32, 0.5f, 0x2000FF00);
    EXPECT_EQ(Pixel(5, 5).g, 255);
    dev->SetRenderState(pf::D3DRENDERSTATE_ALPHABLENDENABLE, 0);

    // 2x2 texture, point sampled: one texel per quadrant, modulated by the vertex colour.
    Ref<pf::Surface> tex;
    tex.p = MakeTexture(2, 2, pf::PixelFormatARGB8888(), {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
    ASSERT_EQ(dev->SetTexture(0, tex), pf::D3D_OK);
    dev->SetTextureStageState(0, pf::D3DTSS_MAGFILTER, pf::D3DTFG_POINT);
    dev->SetTextureStageState(0, pf::D3DTSS_MINFILTER, pf::D3DTFN_POINT);
    Quad(0, 0, 64, 64, 0.5f, 0xFFFFFFFF);
    EXPECT_EQ(Pixel(10, 10).r, 255);
    EXPECT_EQ(Pixel(50, 10).g, 255);
    EXPECT_EQ(Pixel(10, 50).b, 255);
    EXPECT_EQ(Pixel(50, 50).r + Pixel(50, 50).g + Pixel(50, 50).b, 3 * 255);
    Quad(0, 0, 64, 64, 0.4f, 0xFF808080);  // modulate by grey
    EXPECT_NEAR(Pixel(50, 50).r, 128, 8);
    EXPECT_EQ(Pixel(10, 10).g, 0);
    // Wrap: coordinates 0..2 repeat the texture.
    Quad(0, 0, 64, 64, 0.3f, 0xFFFFFFFF, 0, 0, 2, 2);
    EXPECT_EQ(Pixel(5, 5).r, 255);
    EXPECT_EQ(Pixel(37, 5).r, 255);
    EXPECT_EQ(Pixel(21, 5).g, 255);
    // Select: colour = texture alone.
    dev->SetTextureStageState(0, pf::D3DTSS_COLOROP, pf::D3DTOP_SELECTARG1);
    Quad(0, 0, 64, 64, 0.2f, 0xFF000000);
    EXPECT_EQ(Pixel(10, 10).r, 255);

    // Bilinear: half-way between a red and a green texel blends both.
    dev->SetTextureStageState(0, pf::D3DTSS_COLOROP, pf::D3DTOP_MODULATE);
    dev->SetTextureStageState(0, pf::D3DTSS_MAGFILTER, pf::D3DTFG_LINEAR);
    dev->SetTextureStageState(0, pf::D3DTSS_MINFILTER, pf::D3DTFN_LINEAR);
    Quad(0, 0, 64, 64, 0.1f, 0xFFFFFFFF);
    const Rgb between = Pixel(32, 16);
    EXPECT_NEAR(between.r, 128, 20);
    EXPECT_NEAR(between.g, 128, 20);
    EXPECT_EQ(Pixel(16, 16).r, 255);  // a texel centre stays pure
    EXPECT_EQ(dev->SetTexture(0, nullptr), pf::D3D_OK);
}

TEST_P(D3dTest, TexturesArePerspectiveCorrect) {
    // A floor quad from z = 1 (left) to z = 4 (right), two texels wide: red near, blue far.
    Ref<pf::Surface> tex;
    tex.p = MakeTexture(2, 1, pf::PixelFormatARGB8888(), {0xFFFF0000, 0xFF0000FF});
    dev->SetTexture(0, tex);
    dev->SetTextureStageState(0, pf::D3DTSS_MAGFILTER, pf::D3DTFG_POINT);
    dev->SetTextureStageState(0, pf::D3DTSS_MINFILTER, pf::D3DTFN_POINT);
    const pf::Matrix proj = Perspective(1.5707963f, 1.0f, 0.5f, 100.0f);
    dev->SetTransform(pf::D3DTRANSFORMSTATE_PROJECTION, &proj);
    dev->SetRenderState(pf::D3DRENDERSTATE_CULLMODE, pf::D3DCULL_NONE);
    const LV quad[4] = {{-1, -1, 1, 0xFFFFFFFF, 0, 0},
                        {4, -1, 4, 0xFFFFFFFF, 1, 0},
                        {4, 1, 4, 0xFFFFFFFF, 1, 1},
                        {-1, 1, 1, 0xFFFFFFFF, 0, 1}};
    ASSERT_EQ(dev->DrawPrimitive(pf::D3DPT_TRIANGLEFAN, kLvFvf, quad, 4, 0), pf::D3D_OK);
    // The texture's middle, world (1.5, y, 2.5), lands at screen x = 32 + 32 * 1.5 / 2.5 = 51.2;
    // straight interpolation would put it near x = 16 + (64 - 16) / 2 ... = 32.
    EXPECT_EQ(Pixel(45, 32).r, 255);
    EXPECT_EQ(Pixel(45, 32).b, 0);
    EXPECT_EQ(Pixel(55, 32).b, 255);
}

TEST_P(D3dTest, AlphaTestDropsPixelsAndTheirDepth) {
    Ref<pf::Surface> tex;
    tex.p = MakeTexture(2, 1, pf::PixelFormatARGB8888(), {0x00FF0000, 0xFFFF0000});
    dev->SetTexture(0, tex);
    dev->SetTextureStageState(0, pf::D3DTSS_MAGFILTER, pf::D3DTFG_POINT);
    dev->SetRenderState(pf::D3DRENDERSTATE_ALPHATESTENABLE, 1);
    dev->SetRenderState(pf::D3DRENDERSTATE_ALPHAREF, 0x80);
    dev->SetRenderState(pf::D3DRENDERSTATE_ALPHAFUNC, pf::D3DCMP_GREATER);
    Quad(0, 0, 64, 64, 0.2f, 0xFFFFFFFF);
    EXPECT_EQ(Pixel(10, 10).r, 0);
    EXPECT_EQ(Pixel(50, 10).r, 255);
    // Where the test failed the depth stayed clear: a farther quad still shows there.
    dev->SetTexture(0, nullptr);
    dev->SetRenderState(pf::D3DRENDERSTATE_ALPHATESTENABLE, 0);
    Quad(0, 0, 64, 64, 0.5f, 0xFF00FF00);
    EXPECT_EQ(Pixel(10, 10).g, 255);
    EXPECT_EQ(Pixel(50, 10).g, 0);
}

// ---------------------------------------------------------------------------------------------
// Depth and blending

TEST_P(D3dTest, DepthTestKeepsTheNearerSurface) {
    Quad(0, 0, 64, 64, 0.3f, 0xFFFF0000);
    Quad(16, 16, 48, 48, 0.6f, 0xFF0000FF);  // behind: hidden
    EXPECT_EQ(Pixel(32, 32).r, 255);
    Quad(16, 16, 48, 48, 0.3f, 0xFF00FF00);  // equal depth passes LESSEQUAL
    EXPECT_EQ(Pixel(32, 32).g, 255);
    dev->SetRenderState(pf::D3DRENDERSTATE_ZFUNC, pf::D3DCMP_ALWAYS);
    dev->SetRenderState(pf::D3DRENDERSTATE_ZWRITEENABLE, 0);
    Quad(16, 16, 48, 48, 0.9f, 0xFF0000FF);  // always drawn, depth kept
    EXPECT_EQ(Pixel(32, 32).b, 255);
    dev->SetRenderState(pf::D3DRENDERSTATE_ZFUNC, pf::D3DCMP_LESSEQUAL);
    Quad(16, 16, 48, 48, 0.5f, 0xFFFFFFFF);  // behind the stored 0.3
    EXPECT_EQ(Pixel(32, 32).r, 0);
    dev->SetRenderState(pf::D3DRENDERSTATE_ZENABLE, 0);
    Quad(16, 16, 48, 48, 0.99f, 0xFFFF0000);
    EXPECT_EQ(Pixel(32, 32).r, 255);

    // A 16-bit z-buffer: surfaces two steps of 1/65535 apart sort; surfaces within half a step
    // of each other store the same depth, and LESSEQUAL lets the later one through.
    dev->SetRenderState(pf::D3DRENDERSTATE_ZENABLE, 1);
    dev->SetRenderState(pf::D3DRENDERSTATE_ZWRITEENABLE, 1);
    dev->Clear(0, nullptr, pf::D3DCLEAR_TARGET | pf::D3DCLEAR_ZBUFFER, 0, 1, 0);
    Quad(0, 0, 64, 64, 0.9f, 0xFFFF0000);
    Quad(0, 0, 64, 64, 0.9f + 2.0f / 65535.0f, 0xFF0000FF);
    EXPECT_EQ(Pixel(32, 32).r, 255);
    Quad(0, 0, 64, 64, 0.9f + 0.2f / 65535.0f, 0xFF00FF00);
    EXPECT_EQ(Pixel(32, 32).g, 255);
}

TEST_P(D3dTest, BlendModesTheEngineUses) {
    dev->SetRenderState(pf::D3DRENDERSTATE_ZENABLE, 0);
    dev->SetTextureStageState(0, pf::D3DTSS_ALPHAARG1, pf::D3DTA_DIFFUSE);
    struct Case {
        uint32_t src, dst, colour;
        Rgb want;
    } cases[] = {
        {pf::D3DBLEND_SRCALPHA, pf::D3DBLEND_INVSRCALPHA, 0x80FF0000, {128, 0, 127}},
        {pf::D3DBLEND_ONE, pf::D3DBLEND_ONE, 0x80800000, {128, 0, 255}},
        {pf::D3DBLEND_ZERO, pf::D3DBLEND_SRCCOLOR, 0xFF808080, {0, 0, 128}},
        {pf::D3DBLEND_INVSRCALPHA, pf::D3DBLEND_SRCALPHA, 0x40FF0000, {191, 0, 64}},  // any other pair
    };
    for (const Case& c : cases) {
        dev->SetRenderState(pf::D3DRENDERSTATE_ALPHABLENDENABLE, 0);
        Quad(0, 0, 64, 64, 0.5f, 0xFF0000FF);
        dev->SetRenderState(pf::D3DRENDERSTATE_ALPHABLENDENABLE, 1);
        dev->SetRenderState(pf::D3DRENDERSTATE_SRCBLEND, c.src);
        dev->SetRenderState(pf::D3DRENDERSTATE_DESTBLEND, c.dst);
        Quad(0, 0, 64, 64, 0.5f, c.colour);
        const Rgb p = Pixel(20, 20);
        EXPECT_NEAR(p.r, c.want.r, 8) << c.src << "/" << c.dst;
        EXPECT_NEAR(p.g, c.want.g, 8) << c.src << "/" << c.dst;
        EXPECT_NEAR(p.b, c.want.b, 8) << c.src << "/" << c.dst;
    }
}

// ---------------------------------------------------------------------------------------------
// Transform, clipping, lighting

TEST_P(D3dTest, RowVectorTransformsAndViewport) {
    const pf::Matrix proj = Perspective(1.5707963f, 1.0f, 1.0f, 100.0f);
    dev->SetTransform(pf::D3DTRANSFORMSTATE_PROJECTION, &proj);
    pf::Matrix world = pf::Matrix::Identity();
    world.m[3][0] = 5;  // translation in the last row
    world.m[3][2] = 10;
    dev->SetTransform(pf::D3DTRANSFORMSTATE_WORLD, &world);
    // A small triangle around the origin: at (5, 0, 10) it lands around x = 32 + 32 * 5 / 10 = 48.
    const LV tri[3] = {
        {-1, 1, 0, 0xFFFFFFFF, 0, 0}, {1, 1, 0, 0xFFFFFFFF, 0, 0}, {0, -1, 0, 0xFFFFFFFF, 0, 0}};
    ASSERT_EQ(dev->DrawPrimitive(pf::D3DPT_TRIANGLELIST, kLvFvf, tri, 3, 0), pf::D3D_OK);
    EXPECT_EQ(Pixel(48, 31).r, 255);
    EXPECT_EQ(Pixel(40, 31).r, 0);

    // A viewport confines drawing.
    dev->Clear(0, nullptr, pf::D3DCLEAR_TARGET, 0, 1, 0);
    pf::Viewport vp;
    vp.x = 8;
    vp.y = 8;
    vp.width = 16;
    vp.height = 16;
    ASSERT_EQ(dev->SetViewport(&vp), pf::D3D_OK);
    Quad(0, 0, 64, 64, 0.1f, 0xFFFFFFFF);
    EXPECT_EQ(CountLit(), 16 * 16);
    vp.width = 64;
    EXPECT_EQ(dev->SetViewport(&vp), pf::D3DERR_INVALIDCALL);
}

TEST_P(D3dTest, ClipsAgainstTheNearPlaneAndTheGuardBand) {
    const pf::Matrix proj = Perspective(1.5707963f, 1.0f, 1.0f, 100.0f);
    dev->SetTransform(pf::D3DTRANSFORMSTATE_PROJECTION, &proj);
    dev->SetRenderState(pf::D3DRENDERSTATE_CULLMODE, pf::D3DCULL_NONE);
    // A floor triangle reaching behind the eye: drawn in the lower half only.
    const LV floor[3] = {
        {-3, -1, -5, 0xFFFFFFFF, 0, 0}, {3, -1, -5, 0xFFFFFFFF, 0, 0}, {0, -1, 20, 0xFFFFFFFF, 0, 0}};
    ASSERT_EQ(dev->DrawPrimitive(pf::D3DPT_TRIANGLELIST, kLvFvf, floor, 3, 0), pf::D3D_OK);
    EXPECT_GT(CountLit(), 200);
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < kSize; ++x) ASSERT_EQ(Pixel(x, y).r, 0) << x << "," << y;
    EXPECT_EQ(Pixel(32, 63).r, 255);
    // Entirely behind the eye, or beyond the far plane: nothing.
    dev->Clear(0, nullptr, pf::D3DCLEAR_TARGET | pf::D3DCLEAR_ZBUFFER, 0, 1, 0);
    const LV behind[3] = {
        {-3, -1, -5, 0xFFFFFFFF, 0, 0}, {3, -1, -5, 0xFFFFFFFF, 0, 0}, {0, 1, -2, 0xFFFFFFFF, 0, 0}};
    dev->DrawPrimitive(pf::D3DPT_TRIANGLELIST, kLvFvf, behind, 3, 0);
    const LV beyond[3] = {
        {-3, -1, 200, 0xFFFFFFFF, 0, 0}, {3, -1, 200, 0xFFFFFFFF, 0, 0}, {0, 1, 300, 0xFFFFFFFF, 0, 0}};
    dev->DrawPrimitive(pf::D3DPT_TRIANGLELIST, kLvFvf, beyond, 3, 0);
    EXPECT_EQ(CountLit(), 0);
    // A huge triangle far past the screen edges covers the whole target.
    const LV huge[3] = {{-1e5f, -1e5f, 10, 0xFFFFFFFF, 0, 0},
                        {1e5f, -1e5f, 10, 0xFFFFFFFF, 0, 0},
                        {0, 1e5f, 10, 0xFFFFFFFF, 0, 0}};
    dev->DrawPrimitive(pf::D3DPT_TRIANGLELIST, kLvFvf, huge, 3, 0);
    EXPECT_EQ(CountLit(), static_cast<int>(kSize * kSize));
}

TEST_P(D3dTest, FixedFunctionLighting) {
    const pf::Matrix proj = Perspective(1.5707963f, 1.0f, 1.0f, 100.0f);
    dev->SetTransform(pf::D3DTRANSFORMSTATE_PROJECTION, &proj);
    dev->SetRenderState(pf::D3DRENDERSTATE_LIGHTING, 1);
    // A wall facing the eye (normal -z) in a grid of 1-unit cells (lighting is per vertex),
    // clockwise on screen.
    std::vector<NV> wall;
    std::vector<uint16_t> idx;
    for (int j = 0; j <= 20; ++j)
        for (int i = 0; i <= 20; ++i) wall.push_back({-10.0f + i, 10.0f - j, 10, 0, 0, -1, 0, 0});
    for (int j = 0; j < 20; ++j)
        for (int i = 0; i < 20; ++i) {
            const uint16_t a = static_cast<uint16_t>(j * 21 + i), b = a + 1, c = a + 21, d = c + 1;
            idx.insert(idx.end(), {a, b, d, a, d, c});
        }
    auto draw = [&] {
        dev->Clear(0, nullptr, pf::D3DCLEAR_TARGET | pf::D3DCLEAR_ZBUFFER, 0, 1, 0);
        ASSERT_EQ(dev->DrawIndexedPrimitive(pf::D3DPT_TRIANGLELIST, pf::D3DFVF_VERTEX, wall.data(),
                                            static_cast<uint32_t>(wall.size()), idx.data(),
                                            static_cast<uint32_t>(idx.size()), 0),
                  pf::D3D_OK);
    };
    // No light and no ambient: black, as the game's unlit meshes are.
    draw();
    EXPECT_EQ(CountLit(), 0);
    // Ambient state x material ambient.
    dev->SetRenderState(pf::D3DRENDERSTATE_AMBIENT, 0x00404040);
    draw();
    EXPECT_NEAR(Pixel(32, 32).g, 0x40, 4);
    dev->SetRenderState(pf::D3DRENDERSTATE_AMBIENT, 0);
    // A directional light at 60 degrees to the normal: N.L = 0.5, times a half-red material.
    pf::Material mat;
    mat.diffuse = {0.5f, 1.0f, 1.0f, 1.0f};
    dev->SetMaterial(&mat);
    pf::Light light;
    light.type = pf::D3DLIGHT_DIRECTIONAL;
    light.diffuse = {1, 1, 1, 1};
    light.direction = {0.8660254f, 0, 0.5f};
    ASSERT_EQ(dev->SetLight(0, &light), pf::D3D_OK);
    ASSERT_EQ(dev->LightEnable(0, true), pf::D3D_OK);
    draw();
    EXPECT_NEAR(Pixel(32, 32).r, 64, 8);  // 5 bits of red
    EXPECT_NEAR(Pixel(32, 32).g, 128, 5);
    // A point light in front of the wall's left half, with a range that leaves the right dark.
    light = pf::Light{};
    light.type = pf::D3DLIGHT_POINT;
    light.diffuse = {1, 1, 1, 1};
    light.position = {-8, 0, 6};
    light.range = 8;
    light.attenuation0 = 1;
    dev->SetLight(0, &light);
    draw();
    EXPECT_GT(Pixel(12, 32).g, 150);
    EXPECT_EQ(Pixel(56, 32).g, 0);
    // Only so many lights at once.
    for (uint32_t i = 1; i < 8; ++i) EXPECT_EQ(dev->LightEnable(i, true), pf::D3D_OK);
    EXPECT_EQ(dev->LightEnable(8, true), pf::D3DERR_LIGHT_SET_FAILED);
}

TEST_P(D3dTest, IndexedDrawsCountFromTheStartVertexAndRefuseBadIndices) {
    pf::VertexBufferDesc desc;
    desc.fvf = pf::D3DFVF_TLVERTEX;
    desc.numVertices = 8;
    Ref<pf::VertexBuffer> vb;
    ASSERT_EQ(d3d->CreateVertexBuffer(&desc, &vb, 0), pf::D3D_OK);
    EXPECT_EQ(vb->Stride(), 32u);
    void* data = nullptr;
    ASSERT_EQ(vb->Lock(pf::DDLOCK_WAIT, &data, nullptr), pf::D3D_OK);
    TL* v = static_cast<TL*>(data);
    for (int i = 0; i < 8; ++i) v[i] = {0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0};
    v[4] = {0, 0, 0.5f, 1, 0xFF00FF00, 0, 0, 0};
    v[5] = {64, 0, 0.5f, 1, 0xFF00FF00, 0, 0, 0};
    v[6] = {64, 64, 0.5f, 1, 0xFF00FF00, 0, 0, 0};
    vb->Unlock();
    const uint16_t idx[3] = {0, 1, 2};
    ASSERT_EQ(dev->DrawIndexedPrimitiveVB(pf::D3DPT_TRIANGLELIST, vb, 4, 3, idx, 3, 0), pf::D3D_OK);
    EXPECT_EQ(Pixel(50, 10).g, 255);
    dev->Clear(0, nullptr, pf::D3DCLEAR_TARGET | pf::D3DCLEAR_ZBUFFER, 0, 1, 0);
    const uint16_t bad[3] = {0, 1, 3};
    EXPECT_EQ(dev->DrawIndexedPrimitiveVB(pf::D3DPT_TRIANGLELIST, vb, 4, 3, bad, 3, 0),
              pf::D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->DrawIndexedPrimitiveVB(pf::D3DPT_TRIANGLELIST, vb, 6, 3, idx, 3, 0),
              pf::D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->DrawPrimitive(pf::D3DPT_TRIANGLELIST, 0x1000, v, 3, 0), pf::D3DERR_INVALIDVERTEXTYPE);
    // Broken positions (not a number, infinite) draw nothing and do no harm.
    const float nan = std::nanf(""), inf = INFINITY;
    const TL broken[6] = {{nan, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}, {64, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                          {64, 64, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}, {0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                          {inf, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}, {64, 64, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}};
    EXPECT_EQ(dev->DrawPrimitive(pf::D3DPT_TRIANGLELIST, pf::D3DFVF_TLVERTEX, broken, 6, 0), pf::D3D_OK);
    const LV brokenMesh[3] = {
        {nan, 0, 1, 0xFFFFFFFF, 0, 0}, {1, 0, 1, 0xFFFFFFFF, 0, 0}, {0, 1, 1, 0xFFFFFFFF, nan, 0}};
    EXPECT_EQ(dev->DrawPrimitive(pf::D3DPT_TRIANGLELIST, kLvFvf, brokenMesh, 3, 0), pf::D3D_OK);
    EXPECT_EQ(CountLit(), 0);
}

TEST_P(D3dTest, ProcessVerticesProjects) {
    const pf::Matrix proj = Perspective(1.5707963f, 1.0f, 1.0f, 100.0f);
    dev->SetTransform(pf::D3DTRANSFORMSTATE_PROJECTION, &proj);
    pf::VertexBufferDesc sd;
    sd.fvf = pf::D3DFVF_VERTEX;
    sd.numVertices = 2;
    pf::VertexBufferDesc dd2;
    dd2.fvf = pf::D3DFVF_TLVERTEX;
    dd2.numVertices = 2;
    Ref<pf::VertexBuffer> src, dst;
    ASSERT_EQ(d3d->CreateVertexBuffer(&sd, &src, 0), pf::D3D_OK);
    ASSERT_EQ(d3d->CreateVertexBuffer(&dd2, &dst, 0), pf::D3D_OK);
    void* p = nullptr;
    src->Lock(0, &p, nullptr);
    static_cast<NV*>(p)[0] = {5, 0, 10, 0, 0, -1, 0.25f, 0.75f};
    static_cast<NV*>(p)[1] = {0, 0, -10, 0, 0, -1, 0, 0};
    src->Unlock();
    ASSERT_EQ(dst->ProcessVertices(pf::D3DVOP_TRANSFORM, 0, 2, src, 0, dev, 0), pf::D3D_OK);
    const TL* t = reinterpret_cast<const TL*>(dst->Data());
    EXPECT_NEAR(t[0].x, 48.0f, 1e-3);
    EXPECT_NEAR(t[0].y, 32.0f, 1e-3);
    EXPECT_NEAR(t[0].rhw, 0.1f, 1e-5);
    EXPECT_FLOAT_EQ(t[0].u, 0.25f);
    EXPECT_EQ(t[1].rhw, 0.0f);  // behind the eye
}

// Where the processor allows, vertices are transformed and lit eight at a time: what comes out
// (positions to the bit, colours in their 8 bits) must be what one at a time gives, for each kind
// of lighting that path takes, with vertices behind the eye and past the guard band, and a count
// that leaves some over after the last eight.
TEST_P(D3dTest, VerticesEightAtATimeMatchOneAtATime) {
    if (GetParam() != pf::sw::Loops::Best) GTEST_SKIP() << "compares the two paths with each other once";
    struct CV {  // XYZ | NORMAL | DIFFUSE | TEX1
        float x, y, z, nx, ny, nz;
        uint32_t diffuse;
        float u, v;
    };
    constexpr uint32_t kFvf = pf::D3DFVF_XYZ | pf::D3DFVF_NORMAL | pf::D3DFVF_DIFFUSE | pf::D3DFVF_TEX1;
    constexpr uint32_t kCount = 45;
    uint32_t seed = 12345;
    auto next = [&](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
    };
    pf::VertexBufferDesc sd, dd2;
    sd.fvf = kFvf;
    sd.numVertices = kCount;
    dd2.fvf = pf::D3DFVF_TLVERTEX;
    dd2.numVertices = kCount;
    Ref<pf::VertexBuffer> src, dst;
    ASSERT_EQ(d3d->CreateVertexBuffer(&sd, &src, 0), pf::D3D_OK);
    ASSERT_EQ(d3d->CreateVertexBuffer(&dd2, &dst, 0), pf::D3D_OK);
    void* p = nullptr;
    ASSERT_EQ(src->Lock(0, &p, nullptr), pf::D3D_OK);
    CV* v = static_cast<CV*>(p);
    for (uint32_t i = 0; i < kCount; ++i) {
        seed = seed * 1664525u + 1013904223u;
        v[i] = {next(-30, 30), next(-30, 30), next(-10, 40), next(-2, 2), next(-2, 2),
                next(-2, 2),   seed,          next(-4, 4),   next(-4, 4)};
    }
    v[3].nx = v[3].ny = v[3].nz = 0;  // no direction to normalise
    src->Unlock();

    const pf::Matrix proj = Perspective(1.3f, 1.0f, 0.5f, 100.0f);
    dev->SetTransform(pf::D3DTRANSFORMSTATE_PROJECTION, &proj);
    pf::Matrix world = pf::Matrix::Identity();  // turned, stretched and moved
    world.m[0][0] = 0.8f, world.m[0][1] = 0.6f, world.m[1][0] = -0.9f, world.m[1][1] = 1.2f;
    world.m[2][2] = 1.5f, world.m[3][0] = 2.0f, world.m[3][2] = 5.0f;
    dev->SetTransform(pf::D3DTRANSFORMSTATE_WORLD, &world);
    pf::Material mat;
    mat.diffuse = {0.9f, 0.7f, 0.5f, 0.8f};
    mat.ambient = {0.3f, 0.6f, 0.9f, 1};
    mat.emissive = {0.1f, 0.05f, 0, 0};
    dev->SetMaterial(&mat);
    pf::Light sun, sky;
    sun.type = sky.type = pf::D3DLIGHT_DIRECTIONAL;
    sun.diffuse = {0.9f, 0.85f, 0.8f, 1};
    sun.ambient = {0.1f, 0.1f, 0.2f, 0};
    sun.direction = {0.3f, -0.4f, 0.866f};
    sky.diffuse = {0.2f, 0.3f, 0.6f, 1};
    sky.direction = {-0.5f, 1, 0.2f};
    dev->SetLight(0, &sun);
    dev->SetLight(1, &sky);

    struct Case {
        const char* name;
        bool lighting;
        int lights;
        bool normalize;
        uint32_t diffuseSource, ambientSource, emissiveSource;
    };
    const Case cases[] = {
        {"unlit", false, 0, false, pf::D3DMCS_MATERIAL, pf::D3DMCS_MATERIAL, pf::D3DMCS_MATERIAL},
        {"ambient alone", true, 0, false, pf::D3DMCS_MATERIAL, pf::D3DMCS_MATERIAL, pf::D3DMCS_MATERIAL},
        {"one light, material", true, 1, false, pf::D3DMCS_MATERIAL, pf::D3DMCS_MATERIAL,
         pf::D3DMCS_MATERIAL},
        {"two lights, normalised", true, 2, true, pf::D3DMCS_MATERIAL, pf::D3DMCS_MATERIAL,
         pf::D3DMCS_MATERIAL},
        {"vertex diffuse", true, 2, false, pf::D3DMCS_COLOR1, pf::D3DMCS_MATERIAL, pf::D3DMCS_MATERIAL},
        {"vertex ambient and emissive", true, 1, true, pf::D3DMCS_MATERIAL, pf::D3DMCS_COLOR1,
         pf::D3DMCS_COLOR1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dev->SetRenderState(pf::D3DRENDERSTATE_LIGHTING, c.lighting ? 1 : 0);
        dev->SetRenderState(pf::D3DRENDERSTATE_AMBIENT, 0x00203040);
        dev->SetRenderState(pf::D3DRENDERSTATE_NORMALIZENORMALS, c.normalize ? 1 : 0);
        dev->SetRenderState(pf::D3DRENDERSTATE_DIFFUSEMATERIALSOURCE, c.diffuseSource);
        dev->SetRenderState(pf::D3DRENDERSTATE_AMBIENTMATERIALSOURCE, c.ambientSource);
        dev->SetRenderState(pf::D3DRENDERSTATE_EMISSIVEMATERIALSOURCE, c.emissiveSource);
        dev->LightEnable(0, c.lights > 0);
        dev->LightEnable(1, c.lights > 1);
        auto run = [&](pf::sw::Loops loops) {
            pf::sw::UseLoops(loops);
            const uint32_t op = pf::D3DVOP_TRANSFORM | (c.lighting ? pf::D3DVOP_LIGHT : 0);
            EXPECT_EQ(dst->ProcessVertices(op, 0, kCount, src, 0, dev, 0), pf::D3D_OK);
            const uint8_t* out = dst->Data();
            return std::vector<uint8_t>(out, out + kCount * dst->Stride());
        };
        const std::vector<uint8_t> one = run(pf::sw::Loops::Scalar), eight = run(pf::sw::Loops::Best);
        EXPECT_TRUE(one == eight) << "the vertices differ";
        // Some of them in view, some not.
        const TL* t = reinterpret_cast<const TL*>(dst->Data());
        const auto inView = std::count_if(t, t + kCount, [](const TL& q) {
            return q.rhw > 0 && q.x >= 0 && q.x < kSize && q.y >= 0 && q.y < kSize;
        });
        EXPECT_GT(inView, 0);
        EXPECT_LT(inView, static_cast<long>(kCount));
    }
}

// ---------------------------------------------------------------------------------------------
// Golden scenes

std::vector<uint32_t> Checker(uint32_t n, uint32_t a, uint32_t b) {
    std::vector<uint32_t> t(n * n);
    for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x) t[y * n + x] = ((x / 2 + y / 2) & 1) ? a : b;
    return t;
}

TEST_P(D3dTest, GoldenTexturedQuad) {
    Golden("textured_quad", [&] {
        Ref<pf::Surface> tex;
        tex.p = MakeTexture(8, 8, pf::PixelFormatRGB565(), Checker(8, 0xFFF0C020, 0xFF2040C0));
        dev->SetTexture(0, tex);
        dev->SetTextureStageState(0, pf::D3DTSS_MAGFILTER, pf::D3DTFG_LINEAR);
        dev->SetTextureStageState(0, pf::D3DTSS_MINFILTER, pf::D3DTFN_LINEAR);
        const pf::Matrix proj = Perspective(1.2f, 1.0f, 0.5f, 100.0f);
        dev->SetTransform(pf::D3DTRANSFORMSTATE_PROJECTION, &proj);
        // A floor seen at a slant, two texture repeats, vertex colours fading to grey at the back.
        const LV quad[4] = {{-2, -1, 1.2f, 0xFFFFFFFF, 0, 0},
                            {-2, -1, 8, 0xFF606060, 0, 2},
                            {2, -1, 8, 0xFF606060, 2, 2},
                            {2, -1, 1.2f, 0xFFFFFFFF, 2, 0}};
        ASSERT_EQ(dev->DrawPrimitive(pf::D3DPT_TRIANGLEFAN, kLvFvf, quad, 4, 0), pf::D3D_OK);
    });
}

// The sixteen-pixel loop (on processors with AVX-512) must draw what the eight-pixel one draws,
// to the bit: a slanted, filtered, z-tested floor over a nearer one, in both target formats.
TEST_P(D3dTest, WideLoopsDrawTheSamePixelsAsTheAvx2Ones) {
    if (GetParam() != pf::sw::Loops::Best) GTEST_SKIP() << "compares the loops with each other once";
    Ref<pf::Surface> tex;
    tex.p = MakeTexture(16, 16, pf::PixelFormatRGB565(), Checker(16, 0xFFF0C020, 0xFF2040C0));
    dev->SetTexture(0, tex);
    dev->SetTextureStageState(0, pf::D3DTSS_MAGFILTER, pf::D3DTFG_LINEAR);
    dev->SetTextureStageState(0, pf::D3DTSS_MINFILTER, pf::D3DTFN_LINEAR);
    const pf::Matrix proj = Perspective(1.2f, 1.0f, 0.5f, 100.0f);
    dev->SetTransform(pf::D3DTRANSFORMSTATE_PROJECTION, &proj);
    auto draw = [&](pf::sw::Loops loops) {
        pf::sw::UseLoops(loops);
        dev->Clear(0, nullptr, pf::D3DCLEAR_TARGET | pf::D3DCLEAR_ZBUFFER, 0xFF102030, 1.0f, 0);
        const LV near[4] = {{-1, -1.2f, 2, 0xFFFFFFFF, 0, 0},
                            {-1, 0.3f, 3, 0xFFC0A080, 0, 1.5f},
                            {1.5f, 0.3f, 3, 0xFF8090A0, 1.7f, 1.5f},
                            {1.5f, -1.2f, 2, 0xFFFFFFFF, 1.7f, 0}};
        const LV floor[4] = {{-3, -1, 1.2f, 0xFFFFFFFF, 0.1f, 0.3f},
                             {-3, -1, 9, 0xFF606060, 0.1f, 3.3f},
                             {3, -1, 9, 0xFF607080, 3.1f, 3.3f},
                             {3, -1, 1.2f, 0xFFE0F0FF, 3.1f, 0.3f}};
        dev->DrawPrimitive(pf::D3DPT_TRIANGLEFAN, kLvFvf, near, 4, 0);
        dev->DrawPrimitive(pf::D3DPT_TRIANGLEFAN, kLvFvf, floor, 4, 0);
        std::vector<uint16_t> out;
        for (uint32_t y = 0; y < kSize; ++y) {
            const auto* row = reinterpret_cast<const uint16_t*>(target->Bits() + y * target->Pitch());
            out.insert(out.end(), row, row + kSize);
        }
        return out;
    };
    const std::vector<uint16_t> wide = draw(pf::sw::Loops::Best), avx2 = draw(pf::sw::Loops::Avx2);
    int differing = 0, drawn = 0;
    for (size_t i = 0; i < wide.size(); ++i) {
        differing += wide[i] != avx2[i];
        drawn += wide[i] != wide.front();
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(drawn, static_cast<int>(kSize * kSize / 4));
}

// Opaque filtered draws of textures without alpha filter in 565 on the eight- and sixteen-pixel
// loops (three channels in one 32-bit word each); the portable loops filter in 8 bits. Both must
// agree to about a 16-bit step on every pixel, also where neighbouring texels differ the most and
// in opposite directions per channel (where a channel's borrow could spill into the next one),
// for 16- and 32-bit textures, white, tinted and Gouraud-shaded (coloured and grey) vertex
// colours, magnified, about a texel a pixel and minified, 565 and 555 targets.
TEST_P(D3dTest, FilteredOpaqueTexturesMatchThePortableLoops) {
    if (GetParam() != pf::sw::Loops::Best) GTEST_SKIP() << "compares the loops with each other once";
    // Each channel jumps between 0 and full, and green against red and blue.
    const std::vector<uint32_t> texels = {
        0xFF000000, 0xFFFFFFFF, 0xFFFF00FF, 0xFF00FF00, 0xFF00FF00, 0xFFFF00FF, 0xFF000000, 0xFFFFFFFF,
        0xFFFF0000, 0xFF0000FF, 0xFF00FFFF, 0xFFFFFF00, 0xFF808080, 0xFF7F7F7F, 0xFF0F1F2F, 0xFFF0E0D0};
    struct Case {
        const char* name;
        pf::PixelFormat format;
        uint32_t left, right;  // the diffuse colour at the quad's left and right corners
        float repeats;         // the texture's repeats across the quad
    };
    // Magnified about 13 times, about a texel a pixel, and minified 2.5 times.
    const Case cases[] = {{"565, white", pf::PixelFormatRGB565(), 0xFFFFFFFF, 0xFFFFFFFF, 1.2f},
                          {"565, tinted", pf::PixelFormatRGB565(), 0xFFC08040, 0xFFC08040, 1.2f},
                          {"xrgb8888, white", pf::PixelFormatXRGB8888(), 0xFFFFFFFF, 0xFFFFFFFF, 1.2f},
                          {"xrgb8888, tinted", pf::PixelFormatXRGB8888(), 0xFF40A0E0, 0xFF40A0E0, 1.2f},
                          {"565, Gouraud", pf::PixelFormatRGB565(), 0xFFFFFFFF, 0xFF2050A0, 16.3f},
                          {"565, grey Gouraud", pf::PixelFormatRGB565(), 0xFFF0F0F0, 0xFF404040, 40.1f}};
    // A 555 target of the same size with its own z-buffer, beside the fixture's 565 one.
    Ref<pf::Surface> target555, z555;
    pf::SurfaceDesc desc;
    desc.flags = pf::DDSD_CAPS | pf::DDSD_WIDTH | pf::DDSD_HEIGHT | pf::DDSD_PIXELFORMAT;
    desc.caps.caps = pf::DDSCAPS_OFFSCREENPLAIN | pf::DDSCAPS_3DDEVICE;
    desc.width = desc.height = kSize;
    desc.pixelFormat = pf::PixelFormatRGB555();
    ASSERT_EQ(dd->CreateSurface(&desc, &target555), pf::DD_OK);
    ASSERT_NO_FATAL_FAILURE(AttachZ(target555, kSize, kSize, z555));
    dev->SetTextureStageState(0, pf::D3DTSS_MAGFILTER, pf::D3DTFG_LINEAR);
    dev->SetTextureStageState(0, pf::D3DTSS_MINFILTER, pf::D3DTFN_LINEAR);
    for (pf::Surface* on : {target.p, target555.p}) {
        const bool is555 = on == target555.p;
        ASSERT_EQ(dev->SetRenderTarget(on, 0), pf::D3D_OK);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (is555 ? ", 555 target" : ", 565 target"));
            Ref<pf::Surface> tex;
            tex.p = MakeTexture(4, 4, c.format, texels);
            dev->SetTexture(0, tex);
            auto draw = [&](pf::sw::Loops loops) {
                pf::sw::UseLoops(loops);
                dev->Clear(0, nullptr, pf::D3DCLEAR_TARGET | pf::D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
                // Off the texel grid, wrapping: every weight occurs.
                const float u0 = 0.13f, v0 = 0.07f, u1 = u0 + c.repeats, v1 = v0 + c.repeats;
                const TL q[4] = {{0, 0, 0.5f, 1, c.left, 0, u0, v0},
                                 {64, 0, 0.5f, 1, c.right, 0, u1, v0},
                                 {64, 64, 0.5f, 1, c.right, 0, u1, v1},
                                 {0, 64, 0.5f, 1, c.left, 0, u0, v1}};
                EXPECT_EQ(dev->DrawPrimitive(pf::D3DPT_TRIANGLEFAN, pf::D3DFVF_TLVERTEX, q, 4, 0),
                          pf::D3D_OK);
                std::vector<Rgb> out;
                for (uint32_t y = 0; y < kSize; ++y)
                    for (uint32_t x = 0; x < kSize; ++x) {
                        const uint16_t v = reinterpret_cast<const uint16_t*>(on->Bits() + y * on->Pitch())[x];
                        const int r = is555 ? (v >> 10) & 31 : v >> 11, b = v & 31;
                        const int g = is555 ? ((v >> 5) & 31) << 1 : (v >> 5) & 63;
                        out.push_back({r * 255 / 31, g * 255 / 63, b * 255 / 31});
                    }
                return out;
            };
            const std::vector<Rgb> portable = draw(pf::sw::Loops::Scalar);
            for (pf::sw::Loops loops : {pf::sw::Loops::Best, pf::sw::Loops::Avx2}) {
                const std::vector<Rgb> fast = draw(loops);
                int worst = 0;
                for (size_t i = 0; i < fast.size(); ++i)
                    worst =
                        std::max({worst, std::abs(fast[i].r - portable[i].r),
                                  std::abs(fast[i].g - portable[i].g), std::abs(fast[i].b - portable[i].b)});
                // Two 5-bit steps (17 apart at most in 8-bit values): rounding and the coarser
                // weights, no more.
                EXPECT_LE(worst, 17);
            }
        }
    }
    dev->SetTexture(0, nullptr);
    dev->SetRenderTarget(target, 0);
}

// Inside a scene the device holds opaque draws back and draws them nearest first; whatever comes
// between them (a blended draw, a texture rewritten or let go, the target locked) must see the
// same pixels and depths as drawing each at once does, to the bit, and so must the end.
TEST_P(D3dTest, BatchedSceneDrawsWhatDrawingAtOnceDraws) {
    dev->SetTextureStageState(0, pf::D3DTSS_MAGFILTER, pf::D3DTFG_LINEAR);
    dev->SetTextureStageState(0, pf::D3DTSS_MINFILTER, pf::D3DTFN_LINEAR);
    auto draw = [&](bool scene) {
        dev->Clear(0, nullptr, pf::D3DCLEAR_TARGET | pf::D3DCLEAR_ZBUFFER, 0xFF102030, 1.0f, 0);
        // Depths that some triangles have too: under LESSEQUAL they pass there.
        const pf::Rect tie{8, 8, 40, 48};
        dev->Clear(1, &tie, pf::D3DCLEAR_ZBUFFER, 0, 0.6f, 0);
        Ref<pf::Surface> a, b;
        a.p = MakeTexture(32, 32, pf::PixelFormatRGB565(), Checker(32, 0xFFF0C020, 0xFF2040C0));
        b.p = MakeTexture(8, 8, pf::PixelFormatRGB565(), Checker(8, 0xFF40F080, 0xFFC02060));
        const uint64_t before = dev->TrianglesDrawn();
        if (scene) {
            EXPECT_EQ(dev->BeginScene(), pf::D3D_OK);
        }
        // Triangles of every size (long rows, short rows, pairs of short rows) on a few depths,
        // so that many pixels tie: under LESSEQUAL the later one wins.
        SeededNumbers numbers{12345u};
        auto next = [&](uint32_t n) { return numbers.Below(n); };
        auto triangles = [&](int count) {
            std::vector<TL> tris;
            for (int i = 0; i < count; ++i) {
                const float size = static_cast<float>(3 + next(60));
                const float x = static_cast<float>(next(70)) - 4, y = static_cast<float>(next(70)) - 4;
                const float z = 0.2f + 0.2f * static_cast<float>(next(3));
                const uint32_t colour = 0xFF000000u | (0x404040u + next(0xBFBFBF));
                for (int k = 0; k < 3; ++k) {
                    const float px = x + (k == 1 ? size : 0), py = y + (k == 2 ? size * 0.7f : 0);
                    tris.push_back({px, py, z + 0.01f * static_cast<float>(k) * (i % 2), 1, colour, 0,
                                    px / 20, py / 17});
                }
            }
            ASSERT_EQ(dev->DrawPrimitive(pf::D3DPT_TRIANGLELIST, pf::D3DFVF_TLVERTEX, tris.data(),
                                         static_cast<uint32_t>(tris.size()), 0),
                      pf::D3D_OK);
        };
        dev->SetTexture(0, a);
        triangles(40);
        dev->SetTexture(0, nullptr);
        triangles(10);  // diffuse alone
        dev->SetTexture(0, b);
        triangles(10);
        {  // rewritten through a lock: the triangles drawn before keep the old texels
            pf::SurfaceDesc d;
            EXPECT_EQ(a->Lock(nullptr, &d, pf::DDLOCK_WAIT), pf::D3D_OK);
            for (uint32_t y = 0; y < d.height; ++y)
                std::fill_n(reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(d.surface) + y * d.pitch),
                            d.width, uint16_t{0x001F});
            a->Unlock();
        }
        dev->SetTexture(0, a);
        triangles(10);
        dev->SetRenderState(pf::D3DRENDERSTATE_ALPHABLENDENABLE, 1);
        dev->SetRenderState(pf::D3DRENDERSTATE_SRCBLEND, pf::D3DBLEND_SRCALPHA);
        dev->SetRenderState(pf::D3DRENDERSTATE_DESTBLEND, pf::D3DBLEND_INVSRCALPHA);
        Quad(10, 10, 50, 40, 0.3f, 0x80FFFFFF);  // over what is drawn before it
        dev->SetRenderState(pf::D3DRENDERSTATE_ALPHABLENDENABLE, 0);
        dev->SetTexture(0, b);
        triangles(10);
        b.p->Release();  // the device's reference is the last: the texture ends with it
        b.p = nullptr;
        dev->SetTexture(0, nullptr);
        pf::BltFx fx;  // the target written by a blit
        fx.fillColor = 0x07E0;
        pf::Rect corner{0, 0, 20, 20};
        EXPECT_EQ(target->Blt(&corner, nullptr, nullptr, pf::DDBLT_COLORFILL, &fx), pf::DD_OK);
        dev->SetTexture(0, a);
        triangles(20);
        if (scene) {
            EXPECT_EQ(dev->EndScene(), pf::D3D_OK);
        }
        std::vector<uint16_t> out = ColoursAndDepths();
        out.push_back(static_cast<uint16_t>(dev->TrianglesDrawn() - before));
        return out;
    };
    const std::vector<uint16_t> atOnce = draw(false), batched = draw(true);
    ASSERT_EQ(atOnce.size(), batched.size());
    EXPECT_EQ(Differing(atOnce, batched), 0);
    EXPECT_GT(atOnce.back(), 80);
}

// Rows of up to eight pixels are drawn in one turn, each pixel's attributes made from its own
// place; a batch's triangles must make them the same way, or a batch rounds some depths and
// colours differently from drawing at once. Fans of slivers whose rows are five to eight pixels
// wide, at several sub-pixel offsets, with every attribute differing per corner.
TEST_P(D3dTest, BatchedShortRowsDrawWhatDrawingAtOnceDraws) {
    Ref<pf::Surface> tex;
    tex.p = MakeTexture(16, 16, pf::PixelFormatRGB565(), Checker(16, 0xFFF0C020, 0xFF2040C0));
    dev->SetTexture(0, tex);
    dev->SetTextureStageState(0, pf::D3DTSS_MAGFILTER, pf::D3DTFG_LINEAR);
    dev->SetTextureStageState(0, pf::D3DTSS_MINFILTER, pf::D3DTFN_LINEAR);
    dev->SetRenderState(pf::D3DRENDERSTATE_CULLMODE, pf::D3DCULL_NONE);
    for (int width = 5; width <= 8; ++width) {
        SCOPED_TRACE("rows of about " + std::to_string(width) + " pixels");
        auto draw = [&](bool scene) {
            dev->Clear(0, nullptr, pf::D3DCLEAR_TARGET | pf::D3DCLEAR_ZBUFFER, 0xFF102030, 1.0f, 0);
            if (scene) {
                EXPECT_EQ(dev->BeginScene(), pf::D3D_OK);
            }
            for (int f = 0; f < 6; ++f) {
                const float dx = 0.29f * static_cast<float>(f), dy = 0.13f * static_cast<float>(f);
                std::vector<TL> v;
                for (int i = 0; i * (width + 3) + 12 < static_cast<int>(kSize); ++i) {
                    const float x = static_cast<float>(i * (width + 3)) + dx, y = 0.3f + dy;
                    const float corners[3][2] = {
                        {x, y}, {x + static_cast<float>(width) + 0.4f, y + 0.6f}, {x + 6.3f, 63.7f - dy}};
                    const float z[3] = {0.9999f, 0.981f, 0.9993f}, rhw[3] = {1.0f, 0.37f, 0.61f};
                    const uint32_t colours[3] = {0xFFF08010, 0xFF20E0C0, 0xFF6040FF};
                    for (int k = 0; k < 3; ++k)
                        v.push_back({corners[k][0], corners[k][1], z[(k + i + f) % 3], rhw[(k + f) % 3],
                                     colours[k], 0, corners[k][0] / 3.3f, corners[k][1] / 2.9f});
                }
                EXPECT_EQ(dev->DrawPrimitive(pf::D3DPT_TRIANGLELIST, pf::D3DFVF_TLVERTEX, v.data(),
                                             static_cast<uint32_t>(v.size()), 0),
                          pf::D3D_OK);
            }
            if (scene) {
                EXPECT_EQ(dev->EndScene(), pf::D3D_OK);
            }
            return ColoursAndDepths();
        };
        const std::vector<uint16_t> atOnce = draw(false), batched = draw(true);
        ASSERT_EQ(atOnce.size(), batched.size());
        EXPECT_EQ(Differing(atOnce, batched), 0);
    }
    dev->SetTexture(0, nullptr);
}

// A tall target, so that the batch is drawn in several bands of rows, with a background blitted
// under the scene: the device copies it only where the batch leaves pixels showing, and clears
// depths band by band. Whatever the order of blits, clears, locks and draws, the pixels, depths
// and triangle counts must be those of blitting, clearing and drawing at once.
TEST_P(D3dTest, BackgroundUnderABatchOfBandsDrawsWhatDrawingAtOnceDraws) {
    constexpr uint32_t kW = 72, kH = 300;
    Ref<pf::Surface> tall, tallZ, back;
    // The background is blitted from a rectangle below its top.
    ASSERT_NO_FATAL_FAILURE(MakeTallTarget(kW, kH, kH + 20, tall, tallZ, back));
    Ref<pf::Surface> tex;
    tex.p = MakeTexture(16, 16, pf::PixelFormatRGB565(), Checker(16, 0xFFF0C020, 0xFF2040C0));
    dev->SetTextureStageState(0, pf::D3DTSS_MAGFILTER, pf::D3DTFG_LINEAR);
    dev->SetTextureStageState(0, pf::D3DTSS_MINFILTER, pf::D3DTFN_LINEAR);

    auto draw = [&](bool scene) {
        SeededNumbers numbers{777u};
        auto next = [&](uint32_t n) { return numbers.Below(n); };
        auto background = [&](const pf::Rect* dst, const pf::Rect* src) {
            if (scene)
                EXPECT_EQ(dev->BltBackground(dst, back, src), pf::D3D_OK);
            else
                EXPECT_EQ(tall->Blt(dst, back, src, 0), pf::DD_OK);
        };
        // Triangles from a few pixels to the target's height, on a few depths (ties: the later
        // one wins), leaving gaps for the background.
        // The last `large` of them as wide as the target.
        auto triangles = [&](int count, float most, uint32_t widest = 40, int large = 0) {
            std::vector<TL> v;
            for (int i = 0; i < count; ++i) {
                if (i == count - large) widest = kW;
                const float w = 2 + static_cast<float>(next(widest)),
                            h = 2 + static_cast<float>(next(static_cast<uint32_t>(most)));
                const float x = static_cast<float>(next(kW + 10)) - 10,
                            y = static_cast<float>(next(kH + 20)) - 20;
                const float z = 0.2f + 0.2f * static_cast<float>(next(3));
                const uint32_t colour = 0xFF000000u | (0x404040u + next(0xBFBFBF));
                const float corners[3][2] = {{x, y}, {x + w, y + h * 0.3f}, {x + w * 0.4f, y + h}};
                for (const auto& c : corners) v.push_back({c[0], c[1], z, 1, colour, 0, c[0] / 9, c[1] / 7});
            }
            EXPECT_EQ(dev->DrawPrimitive(pf::D3DPT_TRIANGLELIST, pf::D3DFVF_TLVERTEX, v.data(),
                                         static_cast<uint32_t>(v.size()), 0),
                      pf::D3D_OK);
        };
        dev->SetRenderState(pf::D3DRENDERSTATE_CULLMODE, pf::D3DCULL_NONE);
        dev->SetTexture(0, tex);
        std::vector<uint16_t> out;
        auto keep = [&] { KeepPixelsAndDepths(tall, tallZ, kW, kH, out); };
        const uint64_t before = dev->TrianglesDrawn();
        const pf::Rect below{0, 20, static_cast<int32_t>(kW), static_cast<int32_t>(kH + 20)};
        // The game's frame: background, depths cleared, one batch beginning with small triangles.
        background(nullptr, &below);
        dev->Clear(0, nullptr, pf::D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        if (scene) {
            EXPECT_EQ(dev->BeginScene(), pf::D3D_OK);
        }
        triangles(6, 8);
        triangles(30, kH);
        if (scene) {
            EXPECT_EQ(dev->EndScene(), pf::D3D_OK);
        }
        keep();
        // A background on part of the target and a viewport of fewer rows, depths of part of
        // it cleared; a blended draw in the scene, then a second batch.
        pf::Viewport vp;
        vp.x = 3;
        vp.y = 37;
        vp.width = kW - 10;
        vp.height = kH - 100;
        EXPECT_EQ(dev->SetViewport(&vp), pf::D3D_OK);
        const pf::Rect part{5, 10, 65, 290}, from{2, 0, 62, 280};
        background(&part, &from);
        const pf::Rect rows{0, 50, static_cast<int32_t>(kW), 200};
        dev->Clear(1, &rows, pf::D3DCLEAR_ZBUFFER, 0, 0.9f, 0);
        if (scene) {
            EXPECT_EQ(dev->BeginScene(), pf::D3D_OK);
        }
        triangles(20, kH);
        dev->SetRenderState(pf::D3DRENDERSTATE_ALPHABLENDENABLE, 1);
        dev->SetRenderState(pf::D3DRENDERSTATE_SRCBLEND, pf::D3DBLEND_SRCALPHA);
        dev->SetRenderState(pf::D3DRENDERSTATE_DESTBLEND, pf::D3DBLEND_INVSRCALPHA);
        Quad(10, 100, 50, 180, 0.1f, 0x80FFFFFF);
        dev->SetRenderState(pf::D3DRENDERSTATE_ALPHABLENDENABLE, 0);
        triangles(20, kH);
        if (scene) {
            EXPECT_EQ(dev->EndScene(), pf::D3D_OK);
        }
        keep();
        // A scene of small triangles (and a few large ones at the end of the same call): past the
        // first few the device stops holding them for what waits and draws them at once.
        background(nullptr, &below);
        dev->Clear(0, nullptr, pf::D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        if (scene) {
            EXPECT_EQ(dev->BeginScene(), pf::D3D_OK);
        }
        triangles(150, 10, 10, 4);
        if (scene) {
            EXPECT_EQ(dev->EndScene(), pf::D3D_OK);
        }
        keep();
        // A background that nothing draws over, seen through a lock; then one that a clear of
        // colours hides.
        background(nullptr, &below);
        keep();
        background(nullptr, &below);
        dev->Clear(0, nullptr, pf::D3DCLEAR_TARGET | pf::D3DCLEAR_ZBUFFER, 0xFF405060, 1.0f, 0);
        keep();
        out.push_back(static_cast<uint16_t>(dev->TrianglesDrawn() - before));
        vp.x = vp.y = 0;
        vp.width = kW;
        vp.height = kH;
        dev->SetViewport(&vp);
        return out;
    };
    const std::vector<uint16_t> atOnce = draw(false), underBatch = draw(true);
    ASSERT_EQ(atOnce.size(), underBatch.size());
    EXPECT_EQ(Differing(atOnce, underBatch), 0);
    EXPECT_GT(atOnce.back(), 60);
    dev->SetTexture(0, nullptr);
    dev->SetRenderTarget(target, 0);
}

// A clear of colours in a scene waits for the batch and fills only the pixels it leaves open, in
// bands as a background does. Whatever follows it (a batch with gaps, a clear of a rectangle, a
// second clear, a background blit, a blended draw that reads the cleared colours, a lock with
// nothing drawn), the pixels and depths must be those of clearing at once.
TEST_P(D3dTest, AClearOfColoursUnderABatchDrawsWhatClearingAtOnceDraws) {
    constexpr uint32_t kW = 72, kH = 300;
    Ref<pf::Surface> tall, tallZ, back;
    ASSERT_NO_FATAL_FAILURE(MakeTallTarget(kW, kH, kH, tall, tallZ, back));
    dev->SetRenderState(pf::D3DRENDERSTATE_CULLMODE, pf::D3DCULL_NONE);

    auto draw = [&](bool scene) {
        SeededNumbers numbers{4242u};
        // Large opaque triangles (each starts a batch in a scene) with gaps between them.
        auto triangles = [&](int count) {
            DrawScatteredTriangles(dev, numbers, count, {kW, kH, 20, 40, 30, 120});
        };
        auto begin = [&] {
            if (scene) {
                EXPECT_EQ(dev->BeginScene(), pf::D3D_OK);
            }
        };
        auto end = [&] {
            if (scene) {
                EXPECT_EQ(dev->EndScene(), pf::D3D_OK);
            }
        };
        // The device's clear of colours (and depths), or the same at once: a fill of the
        // target's own (rect: inside the viewport, as the device would clip it).
        auto clear = [&](const pf::Rect* rect, uint32_t colour, bool depths) {
            if (scene) {
                const uint32_t flags = pf::D3DCLEAR_TARGET | (depths ? pf::D3DCLEAR_ZBUFFER : 0);
                EXPECT_EQ(dev->Clear(rect ? 1 : 0, rect, flags, colour, 1.0f, 0), pf::D3D_OK);
                return;
            }
            pf::BltFx fx;
            fx.fillColor = ((colour >> 8) & 0xF800) | ((colour >> 5) & 0x07E0) | ((colour >> 3) & 0x001F);
            EXPECT_EQ(tall->Blt(rect, nullptr, nullptr, pf::DDBLT_COLORFILL, &fx), pf::DD_OK);
            if (depths) {
                EXPECT_EQ(dev->Clear(rect ? 1 : 0, rect, pf::D3DCLEAR_ZBUFFER, 0, 1.0f, 0), pf::D3D_OK);
            }
        };
        std::vector<uint16_t> out;
        auto keep = [&] { KeepPixelsAndDepths(tall, tallZ, kW, kH, out); };
        // The game's frame: the whole target cleared, then a batch with gaps.
        begin();
        clear(nullptr, 0xFF2060A0, true);
        triangles(12);
        end();
        keep();
        // A clear of a rectangle in a viewport of fewer rows, cleared again in another colour.
        pf::Viewport vp;
        vp.x = 3;
        vp.y = 37;
        vp.width = kW - 10;
        vp.height = kH - 100;
        EXPECT_EQ(dev->SetViewport(&vp), pf::D3D_OK);
        const pf::Rect part{5, 37, 65, 237};
        begin();
        clear(&part, 0xFFC04000, false);
        clear(&part, 0xFF00FF00, true);
        triangles(8);
        end();
        keep();
        vp.x = vp.y = 0;
        vp.width = kW;
        vp.height = kH;
        EXPECT_EQ(dev->SetViewport(&vp), pf::D3D_OK);
        // A background blitted over a waiting clear, on part of the target.
        begin();
        clear(nullptr, 0xFF808080, true);
        const pf::Rect half{0, 0, static_cast<int32_t>(kW), 150};
        if (scene)
            EXPECT_EQ(dev->BltBackground(&half, back, &half), pf::D3D_OK);
        else
            EXPECT_EQ(tall->Blt(&half, back, &half, 0), pf::DD_OK);
        triangles(8);
        end();
        keep();
        // A blended draw reads the cleared colours; then clears that nothing draws over.
        begin();
        clear(nullptr, 0xFF4080C0, true);
        dev->SetRenderState(pf::D3DRENDERSTATE_ALPHABLENDENABLE, 1);
        dev->SetRenderState(pf::D3DRENDERSTATE_SRCBLEND, pf::D3DBLEND_SRCALPHA);
        dev->SetRenderState(pf::D3DRENDERSTATE_DESTBLEND, pf::D3DBLEND_INVSRCALPHA);
        Quad(10, 100, 50, 180, 0.1f, 0x80FFFFFF);
        dev->SetRenderState(pf::D3DRENDERSTATE_ALPHABLENDENABLE, 0);
        triangles(6);
        end();
        keep();
        begin();
        clear(nullptr, 0xFFF0E0D0, false);
        end();
        keep();
        // A clear seen through a lock before any scene.
        clear(&half, 0xFF102030, false);
        keep();
        return out;
    };
    const std::vector<uint16_t> atOnce = draw(false), underBatch = draw(true);
    ASSERT_EQ(atOnce.size(), underBatch.size());
    EXPECT_EQ(Differing(atOnce, underBatch), 0);
    dev->SetRenderTarget(target, 0);
}

// What waits for a batch (a clear of colours, a background blit) belongs to the target and the
// rectangle it was asked for, whatever comes between it and the batch that does it: the game's
// frames on a flip chain, each order below run both ways and compared surface by surface (the
// front buffer as presented, the back buffer, a texture drawn into, a copy of the back buffer,
// the background bitmap). The clear and the background cover the screen's top-left 0.54 x 0.39,
// the share a black rectangle a player once saw there covered.
TEST_P(D3dTest, WhatWaitsForABatchLandsOnItsOwnTargetAndRectangleInEveryOrder) {
    constexpr uint32_t kW = 160, kH = 120;
    const pf::Rect part{0, 0, 86, 47};
    ASSERT_EQ(dd->SetCooperativeLevel(nullptr, pf::DDSCL_EXCLUSIVE | pf::DDSCL_FULLSCREEN), pf::DD_OK);
    ASSERT_EQ(dd->SetDisplayMode(kW, kH, 16, 0, 0), pf::DD_OK);

    struct Case {
        const char* name;
        // Steps between a frame's waiting clear (or background) and its flip; nothing but the
        // helpers below.
        std::function<void()> between;
    };
    // Set per run: the deferred device or its immediate equal.
    bool deferred = false;
    pf::Device* d = nullptr;
    pf::Rect shown{};  // the viewport: what a clear without rectangles fills
    Ref<pf::Surface> primary, back, backZ, tex, texZ, copy, bitmap, overlay;
    SeededNumbers numbers{99u};
    auto fill = [&](pf::Surface* s, const pf::Rect* rc, uint32_t colour) {
        pf::BltFx fx;
        fx.fillColor = ((colour >> 8) & 0xF800) | ((colour >> 5) & 0x07E0) | ((colour >> 3) & 0x001F);
        EXPECT_EQ(s->Blt(rc, nullptr, nullptr, pf::DDBLT_COLORFILL, &fx), pf::DD_OK);
    };
    // The viewport's clear of colours and depths (rc: inside the viewport).
    auto clear = [&](const pf::Rect* rc, uint32_t colour) {
        if (deferred) {
            EXPECT_EQ(d->Clear(rc ? 1 : 0, rc, pf::D3DCLEAR_TARGET | pf::D3DCLEAR_ZBUFFER, colour, 1.0f, 0),
                      pf::D3D_OK);
            return;
        }
        pf::Surface* t = nullptr;
        ASSERT_EQ(d->GetRenderTarget(&t), pf::D3D_OK);
        fill(t, rc ? rc : &shown, colour);
        t->Release();
        EXPECT_EQ(d->Clear(rc ? 1 : 0, rc, pf::D3DCLEAR_ZBUFFER, 0, 1.0f, 0), pf::D3D_OK);
    };
    auto background = [&](const pf::Rect* rc) {
        if (deferred)
            EXPECT_EQ(d->BltBackground(rc, bitmap, rc), pf::D3D_OK);
        else
            EXPECT_EQ(back->Blt(rc, bitmap, rc, 0), pf::DD_OK);
    };
    auto begin = [&] {
        if (deferred) {
            EXPECT_EQ(d->BeginScene(), pf::D3D_OK);
        }
    };
    auto end = [&] {
        if (deferred) {
            EXPECT_EQ(d->EndScene(), pf::D3D_OK);
        }
    };
    // Large opaque triangles with gaps, over w x h.
    auto triangles = [&](int count, uint32_t w, uint32_t h) {
        DrawScatteredTriangles(d, numbers, count, {w, h, 24, 40, 24, 40});
    };
    auto viewport = [&](const pf::Rect& rc) {
        pf::Viewport vp;
        vp.x = static_cast<uint32_t>(rc.left);
        vp.y = static_cast<uint32_t>(rc.top);
        vp.width = static_cast<uint32_t>(rc.right - rc.left);
        vp.height = static_cast<uint32_t>(rc.bottom - rc.top);
        EXPECT_EQ(d->SetViewport(&vp), pf::D3D_OK);
        shown = rc;
    };
    auto renderTarget = [&](pf::Surface* s) {
        EXPECT_EQ(d->SetRenderTarget(s, 0), pf::D3D_OK);
        shown = {0, 0, static_cast<int32_t>(s->Width()), static_cast<int32_t>(s->Height())};
    };
    const pf::Rect whole{0, 0, static_cast<int32_t>(kW), static_cast<int32_t>(kH)};
    // The panels' overlays: a keyed picture over part of the screen.
    auto overlays = [&] {
        const pf::Rect at{20, 60, 84, 92};
        EXPECT_EQ(back->Blt(&at, overlay, nullptr, pf::DDBLT_KEYSRC), pf::DD_OK);
    };
    auto flip = [&] { EXPECT_EQ(primary->Flip(nullptr, 0), pf::DD_OK); };

    const Case cases[] = {
        {"a frame of panels with no scene, then a frame with one",
         [&] {
             overlays();
             flip();
             clear(nullptr, 0xFF000000);
             begin();
             triangles(10, kW, kH);
             end();
         }},
        {"a scene without triangles, then panels",
         [&] {
             begin();
             end();
             overlays();
         }},
        {"the render target switched to a texture, cleared and drawn there, and back",
         [&] {
             renderTarget(tex);
             const pf::Rect corner{4, 4, 40, 30};
             viewport(corner);
             clear(nullptr, 0xFF00FF00);
             begin();
             triangles(6, 48, 48);
             end();
             renderTarget(back);
             begin();
             triangles(8, kW, kH);
             end();
         }},
        {"the viewport made whole again before the scene",
         [&] {
             viewport(whole);
             begin();
             triangles(12, kW, kH);
             end();
         }},
        {"a lock of another surface, then the back buffer copied",
         [&] {
             pf::SurfaceDesc desc;
             EXPECT_EQ(tex->Lock(nullptr, &desc, pf::DDLOCK_WAIT), pf::DD_OK);
             static_cast<uint16_t*>(desc.surface)[3] = 0x1234;
             tex->Unlock();
             EXPECT_EQ(copy->Blt(nullptr, back, nullptr, 0), pf::DD_OK);
         }},
        {"the surfaces restored, then the back buffer read through a lock and presented",
         [&] {
             for (pf::Surface* s : {primary.p, back.p, backZ.p}) {
                 EXPECT_EQ(s->IsLost(), pf::DD_OK);
                 EXPECT_EQ(s->Restore(), pf::DD_OK);
             }
             pf::SurfaceDesc desc;
             EXPECT_EQ(back->Lock(nullptr, &desc, pf::DDLOCK_WAIT | pf::DDLOCK_READONLY), pf::DD_OK);
             back->Unlock();
         }},
        {"the background bitmap written after its blit",
         [&] {
             fill(bitmap, &part, 0xFFFF00FF);
             begin();
             triangles(5, kW, kH);
             end();
         }},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint16_t> results[2];
        for (const bool way : {false, true}) {
            deferred = way;
            numbers.seed = 99u;
            pf::SurfaceDesc desc;
            desc.flags = pf::DDSD_CAPS | pf::DDSD_BACKBUFFERCOUNT;
            desc.backBufferCount = 1;
            desc.caps.caps =
                pf::DDSCAPS_PRIMARYSURFACE | pf::DDSCAPS_FLIP | pf::DDSCAPS_COMPLEX | pf::DDSCAPS_3DDEVICE;
            ASSERT_EQ(dd->CreateSurface(&desc, &primary), pf::DD_OK);
            pf::SurfaceCaps caps;
            caps.caps = pf::DDSCAPS_BACKBUFFER;
            ASSERT_EQ(primary->GetAttachedSurface(&caps, &back), pf::DD_OK);
            ASSERT_NO_FATAL_FAILURE(AttachZ(back, kW, kH, backZ));
            Ref<pf::Device> device;
            ASSERT_EQ(d3d->CreateDevice(pf::IID_Direct3DHALDevice, back, &device), pf::D3D_OK);
            d = device;
            d->SetRenderState(pf::D3DRENDERSTATE_LIGHTING, 0);
            d->SetRenderState(pf::D3DRENDERSTATE_CULLMODE, pf::D3DCULL_NONE);
            pf::SurfaceDesc sd;
            sd.flags = pf::DDSD_CAPS | pf::DDSD_WIDTH | pf::DDSD_HEIGHT;
            sd.caps.caps = pf::DDSCAPS_TEXTURE | pf::DDSCAPS_3DDEVICE;
            sd.width = sd.height = 48;
            ASSERT_EQ(dd->CreateSurface(&sd, &tex), pf::DD_OK);
            ASSERT_NO_FATAL_FAILURE(AttachZ(tex, 48, 48, texZ));
            sd.caps.caps = pf::DDSCAPS_OFFSCREENPLAIN;
            sd.width = kW;
            sd.height = kH;
            ASSERT_EQ(dd->CreateSurface(&sd, &copy), pf::DD_OK);
            ASSERT_EQ(dd->CreateSurface(&sd, &bitmap), pf::DD_OK);
            sd.width = 64;
            sd.height = 32;
            sd.flags |= pf::DDSD_CKSRCBLT;
            sd.ckSrcBlt = {0, 0};  // black is see-through
            ASSERT_EQ(dd->CreateSurface(&sd, &overlay), pf::DD_OK);
            for (pf::Surface* s : {bitmap.p, overlay.p}) {
                ASSERT_EQ(s->Lock(nullptr, &desc, pf::DDLOCK_WAIT), pf::DD_OK);
                for (uint32_t y = 0; y < desc.height; ++y)
                    for (uint32_t x = 0; x < desc.width; ++x)
                        reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(desc.surface) + y * desc.pitch)[x] =
                            static_cast<uint16_t>(((x / 8 + y / 8) & 1) ? 0 : x * 0x0841u + y * 0x1003u + 1);
                s->Unlock();
            }
            fill(primary, nullptr, 0xFFFFFFFF);
            fill(back, nullptr, 0xFFFFFFFF);

            // Frame 1: the menu's frame, cleared in a part of the screen, a scene, panels, flip.
            viewport(part);
            clear(nullptr, 0xFF000000);
            begin();
            triangles(4, 86, 47);
            end();
            overlays();
            flip();
            // Frame 2: what waits, the order under test, panels, flip; then what each shows.
            clear(nullptr, 0xFF000000);
            background(&part);
            c.between();
            overlays();
            flip();
            d = nullptr;
            for (pf::Surface* s : {primary.p, back.p, tex.p, copy.p, bitmap.p}) {
                ASSERT_EQ(s->Lock(nullptr, &desc, pf::DDLOCK_WAIT | pf::DDLOCK_READONLY), pf::DD_OK);
                for (uint32_t y = 0; y < desc.height; ++y) {
                    const auto* row = reinterpret_cast<const uint16_t*>(static_cast<uint8_t*>(desc.surface) +
                                                                        y * desc.pitch);
                    results[way].insert(results[way].end(), row, row + desc.width);
                }
                s->Unlock();
            }
            for (pf::Surface** r : {&overlay, &bitmap, &copy, &texZ, &tex, &backZ, &back, &primary}) {
                (*r)->Release();
                *r = nullptr;
            }
        }
        ASSERT_EQ(results[0].size(), results[1].size());
        EXPECT_EQ(Differing(results[0], results[1]), 0);
    }
}

TEST_P(D3dTest, GoldenOverlappingTrianglesWithZ) {
    Golden("z_overlap", [&] {
        dev->Clear(0, nullptr, pf::D3DCLEAR_TARGET, 0xFF202020, 1, 0);
        // Two triangles that pass through each other, and a third behind both.
        const TL tris[9] = {
            {4, 8, 0.2f, 1, 0xFFFF0000, 0, 0, 0},   {60, 20, 0.8f, 1, 0xFFFF8000, 0, 0, 0},
            {8, 56, 0.2f, 1, 0xFFFF0000, 0, 0, 0},  {60, 6, 0.2f, 1, 0xFF00FF00, 0, 0, 0},
            {56, 58, 0.2f, 1, 0xFF00FF80, 0, 0, 0}, {2, 34, 0.8f, 1, 0xFF008000, 0, 0, 0},
            {10, 2, 0.9f, 1, 0xFF0000FF, 0, 0, 0},  {62, 62, 0.9f, 1, 0xFF0000FF, 0, 0, 0},
            {2, 62, 0.9f, 1, 0xFF8080FF, 0, 0, 0},
        };
        ASSERT_EQ(dev->DrawPrimitive(pf::D3DPT_TRIANGLELIST, pf::D3DFVF_TLVERTEX, tris, 9, 0), pf::D3D_OK);
    });
}

TEST_P(D3dTest, GoldenBlendModes) {
    Golden("blend_modes", [&] {
        dev->SetRenderState(pf::D3DRENDERSTATE_ALPHABLENDENABLE, 0);
        dev->SetRenderState(pf::D3DRENDERSTATE_ZENABLE, 0);
        dev->SetTextureStageState(0, pf::D3DTSS_ALPHAARG1, pf::D3DTA_DIFFUSE);
        for (int i = 0; i < 4; ++i)
            Quad(static_cast<float>(i * 16), 0, static_cast<float>(i * 16 + 16), 64, 0.5f,
                 0xFF000000 | (0x30 * (i + 1)) << 16 | (0x40 * i) << 8 | (0xC0 - 0x30 * i));
        dev->SetRenderState(pf::D3DRENDERSTATE_ALPHABLENDENABLE, 1);
        const uint32_t modes[3][2] = {{pf::D3DBLEND_SRCALPHA, pf::D3DBLEND_INVSRCALPHA},
                                      {pf::D3DBLEND_ONE, pf::D3DBLEND_ONE},
                                      {pf::D3DBLEND_ZERO, pf::D3DBLEND_SRCCOLOR}};
        for (int m = 0; m < 3; ++m) {
            dev->SetRenderState(pf::D3DRENDERSTATE_SRCBLEND, modes[m][0]);
            dev->SetRenderState(pf::D3DRENDERSTATE_DESTBLEND, modes[m][1]);
            const float y0 = 4.0f + m * 20.0f;
            const TL tri[3] = {{4, y0, 0.5f, 1, 0x20FFFFFF, 0, 0, 0},
                               {60, y0, 0.5f, 1, 0xE0FF4000, 0, 0, 0},
                               {32, y0 + 18, 0.5f, 1, 0x8000A0FF, 0, 0, 0}};
            dev->DrawPrimitive(pf::D3DPT_TRIANGLELIST, pf::D3DFVF_TLVERTEX, tri, 3, 0);
        }
    });
}

TEST_P(D3dTest, GoldenTriangleCrossingTheNearPlane) {
    Golden("near_clip", [&] {
        Ref<pf::Surface> tex;
        tex.p = MakeTexture(8, 8, pf::PixelFormatARGB8888(), Checker(8, 0xFFFFFFFF, 0xFF404040));
        dev->SetTexture(0, tex);
        dev->SetTextureStageState(0, pf::D3DTSS_MAGFILTER, pf::D3DTFG_LINEAR);
        dev->SetTextureStageState(0, pf::D3DTSS_MINFILTER, pf::D3DTFN_LINEAR);
        const pf::Matrix proj = Perspective(1.4f, 1.0f, 1.0f, 50.0f);
        dev->SetTransform(pf::D3DTRANSFORMSTATE_PROJECTION, &proj);
        pf::Matrix view = pf::Matrix::Identity();
        view.m[3][1] = -0.5f;
        dev->SetTransform(pf::D3DTRANSFORMSTATE_VIEW, &view);
        // A leaning triangle with a corner behind the eye, seen from its front; its back face is
        // culled, which a second, reversed copy off to the side shows.
        const LV tri[3] = {
            {-3, -1, -2, 0xFFFF8080, 0, 0}, {0, 3, 12, 0xFF80FF80, 1, 4}, {3, -1, -2, 0xFF8080FF, 2, 0}};
        ASSERT_EQ(dev->DrawPrimitive(pf::D3DPT_TRIANGLELIST, kLvFvf, tri, 3, 0), pf::D3D_OK);
        const LV back[3] = {
            {4, 0, 6, 0xFFFFFFFF, 0, 0}, {6, -2, 6, 0xFFFFFFFF, 0, 0}, {6, 2, 6, 0xFFFFFFFF, 0, 0}};
        ASSERT_EQ(dev->DrawPrimitive(pf::D3DPT_TRIANGLELIST, kLvFvf, back, 3, 0), pf::D3D_OK);
    });
}

TEST_P(D3dTest, GoldenLitKeyedMesh) {
    Golden("lit_keyed_mesh", [&] {
        // A lit, bumpy grid with a colour-keyed texture cut by the alpha test.
        std::vector<uint32_t> texels = Checker(8, 0xFFE0E0E0, 0xFF30A050);
        for (uint32_t i = 0; i < 8; ++i) texels[i * 8 + (i + 3) % 8] = 0x00000000;
        Ref<pf::Surface> tex;
        tex.p = MakeTexture(8, 8, pf::PixelFormatARGB8888(), texels);
        dev->SetTexture(0, tex);
        dev->SetTextureStageState(0, pf::D3DTSS_MAGFILTER, pf::D3DTFG_LINEAR);
        dev->SetTextureStageState(0, pf::D3DTSS_MINFILTER, pf::D3DTFN_LINEAR);
        dev->SetRenderState(pf::D3DRENDERSTATE_ALPHATESTENABLE, 1);
        dev->SetRenderState(pf::D3DRENDERSTATE_ALPHAREF, 0x80);
        dev->SetRenderState(pf::D3DRENDERSTATE_ALPHAFUNC, pf::D3DCMP_GREATER);
        dev->SetRenderState(pf::D3DRENDERSTATE_LIGHTING, 1);
        dev->SetRenderState(pf::D3DRENDERSTATE_AMBIENT, 0x00202020);
        const pf::Matrix proj = Perspective(1.2f, 1.0f, 1.0f, 50.0f);
        dev->SetTransform(pf::D3DTRANSFORMSTATE_PROJECTION, &proj);
        pf::Light sun;
        sun.type = pf::D3DLIGHT_DIRECTIONAL;
        sun.diffuse = {1.0f, 0.9f, 0.7f, 1};
        sun.direction = {0.4f, -0.3f, 0.8f};
        dev->SetLight(0, &sun);
        dev->LightEnable(0, true);
        pf::Light lamp;
        lamp.type = pf::D3DLIGHT_SPOT;
        lamp.diffuse = {0.2f, 0.4f, 1.0f, 1};
        lamp.position = {-2, 0, 3};
        lamp.direction = {0.3f, 0, 1};
        lamp.range = 20;
        lamp.attenuation0 = 0.5f;
        lamp.theta = 0.5f;
        lamp.phi = 1.0f;
        lamp.falloff = 1;
        dev->SetLight(1, &lamp);
        dev->LightEnable(1, true);
        constexpr int n = 6;
        std::vector<NV> verts;
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                const float x = -3 + 6.0f * i / n, y = 3 - 6.0f * j / n;
                const float z = 7 + 0.6f * std::sin(x * 1.7f) * std::cos(y * 1.3f);
                const float dzx = 0.6f * 1.7f * std::cos(x * 1.7f) * std::cos(y * 1.3f);
                const float dzy = -0.6f * 1.3f * std::sin(x * 1.7f) * std::sin(y * 1.3f);
                const float len = std::sqrt(dzx * dzx + dzy * dzy + 1);
                verts.push_back({x, y, z, dzx / len, dzy / len, -1 / len, i / 2.0f, j / 2.0f});
            }
        std::vector<uint16_t> idx;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const uint16_t a = static_cast<uint16_t>(j * (n + 1) + i), b = a + 1;
                const uint16_t c = static_cast<uint16_t>(a + n + 1), d = c + 1;
                idx.insert(idx.end(), {a, b, d, a, d, c});
            }
        ASSERT_EQ(dev->DrawIndexedPrimitive(pf::D3DPT_TRIANGLELIST, pf::D3DFVF_VERTEX, verts.data(),
                                            static_cast<uint32_t>(verts.size()), idx.data(),
                                            static_cast<uint32_t>(idx.size()), 0),
                  pf::D3D_OK);
    });
}

INSTANTIATE_TEST_SUITE_P(Loops, D3dTest,
                         ::testing::Values(pf::sw::Loops::Best, pf::sw::Loops::Avx2, pf::sw::Loops::Scalar),
                         [](const ::testing::TestParamInfo<pf::sw::Loops>& param) {
                             switch (param.param) {
                             case pf::sw::Loops::Best: return "Wide";
                             case pf::sw::Loops::Avx2: return "Avx2";
                             default: return "Portable";
                             }
                         });

}  // namespace
