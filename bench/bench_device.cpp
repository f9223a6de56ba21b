// The software 3D device at 800 x 600 on one core, without the flip wait: a clear, full-screen
// quads (flat, Gouraud, textured, textured with alpha blending) and a stress scene of 20,000
// small textured, lit, z-tested triangles. Every figure is also given as a ratio to a memset
// of the frame buffer taking turns with it in the same run ("x_memset", a ratio of medians).
// Where OSMesa is installed, the same stress scene (same triangles, texture and size) is drawn
// by Mesa's llvmpipe on one thread as the peer to beat, taking turns with ours ("x_ours").
#include "platform/d3d.h"

#include "base/GameRandom.h"

#include <benchmark/benchmark.h>

#include "BenchRatio.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifdef SKARVEL_HAVE_OSMESA
#include <GL/gl.h>
#include <GL/osmesa.h>
#endif

namespace {

constexpr uint32_t kWidth = 800, kHeight = 600;
constexpr int kPatches = 100, kCells = 10;  // 100 patches x 10 x 10 quads x 2 = 20,000 triangles
constexpr uint32_t kTexSize = 256;

// llvmpipe reads its thread count when the context is made: one core, like ours.
// The allocator's thresholds are pinned: by default glibc moves its mmap threshold as blocks are
// freed, so whether llvmpipe's large per-frame allocations come from the heap or from fresh
// mmaps (page faults counted in its time, up to three times its drawing) depended on what the
// program had freed before, and the same llvmpipe measured 8 or 31 ms from one build to the next.
const bool g_oneThread = [] {
    setenv("LP_NUM_THREADS", "0", 1);
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    pf::SetFlipPacing(false);
    return true;
}();

// ---------------------------------------------------------------------------------------------
// The memset baseline: one frame buffer's worth, taking turns with every measured figure.

struct MemsetBaseline {
    std::vector<uint16_t> frame = std::vector<uint16_t>(kWidth * kHeight);
    int i = 0;
    void operator()() {
        // The buffer must escape: otherwise clang sees stores that nothing reads and drops them.
        benchmark::DoNotOptimize(frame.data());
        std::memset(frame.data(), ++i & 0xFF, frame.size() * sizeof(uint16_t));
        benchmark::ClobberMemory();
    }
};

// Runs body once per iteration and reports it against the memset ("x_memset", medians).
template <class F>
bench::Pair Measure(benchmark::State& state, F body) {
    MemsetBaseline memset;
    return bench::MedianRatio(state, "memset", body, memset, 20);
}

// ---------------------------------------------------------------------------------------------
// Shared scene data

struct Vertex {  // XYZ | NORMAL | TEX1, also read by OpenGL as interleaved arrays
    float x, y, z, nx, ny, nz, u, v;
};

struct Patch {
    pf::Matrix world;
    float gl[16];  // the same matrix for OpenGL (column-major, z mirrored into view)
};

struct Scene {
    std::vector<Vertex> vertices;  // one patch's grid, shared by all patches
    std::vector<uint16_t> indices;
    std::vector<Patch> patches;
    std::vector<uint16_t> texture565;
    std::vector<uint32_t> textureArgb;

    Scene() {
        // A gently curved 1.4 x 1.4 patch, facing -z (towards the eye), clockwise on screen.
        for (int j = 0; j <= kCells; ++j)
            for (int i = 0; i <= kCells; ++i) {
                const float x = 0.7f * (-1.0f + 2.0f * i / kCells), y = 0.7f * (1.0f - 2.0f * j / kCells);
                const float z = 0.15f * (x * x + y * y);
                const float nx = 0.3f * x, ny = 0.3f * y, nz = -1.0f;
                const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
                vertices.push_back({x, y, z, nx / len, ny / len, nz / len, static_cast<float>(i) / kCells,
                                    static_cast<float>(j) / kCells});
            }
        for (int j = 0; j < kCells; ++j)
            for (int i = 0; i < kCells; ++i) {
                const uint16_t a = static_cast<uint16_t>(j * (kCells + 1) + i), b = a + 1;
                const uint16_t c = static_cast<uint16_t>(a + kCells + 1), d = c + 1;
                indices.insert(indices.end(), {a, b, d, a, d, c});
            }
        // Patches scattered through the view, overlapping in depth, each turned a little.
        CGameRandom random(12345);
        auto rnd = [&random] { return random.NextUnit(); };
        for (int p = 0; p < kPatches; ++p) {
            const float z = 9.0f + 10.0f * rnd();
            const float x = (rnd() * 2 - 1) * z * 0.55f, y = (rnd() * 2 - 1) * z * 0.4f;
            const float ay = (rnd() - 0.5f) * 0.9f, ax = (rnd() - 0.5f) * 0.9f;
            const float cy = std::cos(ay), sy = std::sin(ay), cx = std::cos(ax), sx = std::sin(ax);
            // Rotation about y then x, row vectors.
            Patch patch;
            pf::Matrix& m = patch.world;
            m = pf::Matrix::Identity();
            m.m[0][0] = cy;
            m.m[0][1] = 0;
            m.m[0][2] = -sy;
            m.m[1][0] = sy * sx;
            m.m[1][1] = cx;
            m.m[1][2] = cy * sx;
            m.m[2][0] = sy * cx;
            m.m[2][1] = -sx;
            m.m[2][2] = cy * cx;
            m.m[3][0] = x;
            m.m[3][1] = y;
            m.m[3][2] = z;
            // OpenGL: p_gl = p * M * diag(1, 1, -1), stored column-major (= row-vector rows).
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) patch.gl[r * 4 + c] = m.m[r][c] * (c == 2 ? -1.0f : 1.0f);
            patches.push_back(patch);
        }
        // A 256 x 256 texture: tiles with a soft gradient, so filtering shows.
        texture565.resize(kTexSize * kTexSize);
        textureArgb.resize(kTexSize * kTexSize);
        for (uint32_t y = 0; y < kTexSize; ++y)
            for (uint32_t x = 0; x < kTexSize; ++x) {
                const bool tile = ((x / 32) + (y / 32)) & 1;
                const uint32_t r = tile ? 230 : 60 + x / 4, g = tile ? 180 - y / 4 : 90, b = tile ? 40 : 200;
                const uint32_t a = ((x / 16 + y / 16) & 1) ? 255 : 96;
                texture565[y * kTexSize + x] =
                    static_cast<uint16_t>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
                textureArgb[y * kTexSize + x] = (a << 24) | (r << 16) | (g << 8) | b;
            }
    }
};

const Scene& TheScene() {
    static const Scene scene;
    return scene;
}

pf::Matrix Projection() {
    // 60 degrees vertical, 4:3, near 1, far 100.
    pf::Matrix m;
    const float h = 1.0f / std::tan(0.5236f), q = 100.0f / 99.0f;
    m.m[0][0] = h * 0.75f;
    m.m[1][1] = h;
    m.m[2][2] = q;
    m.m[2][3] = 1.0f;
    m.m[3][2] = -q;
    return m;
}

// ---------------------------------------------------------------------------------------------
// Our device

struct Device {
    pf::DirectDraw* dd = nullptr;
    pf::Surface* target = nullptr;
    pf::Surface* zbuffer = nullptr;
    pf::Direct3D* d3d = nullptr;
    pf::Device* dev = nullptr;
    pf::Surface* tex565 = nullptr;
    pf::Surface* texAlpha = nullptr;
    pf::VertexBuffer* vb = nullptr;

    Device() {
        pf::DirectDrawCreate(nullptr, &dd);
        dd->SetCooperativeLevel(nullptr, pf::DDSCL_EXCLUSIVE | pf::DDSCL_FULLSCREEN);
        dd->SetDisplayMode(kWidth, kHeight, 16, 0, 0);
        pf::SurfaceDesc desc;
        desc.flags = pf::DDSD_CAPS | pf::DDSD_WIDTH | pf::DDSD_HEIGHT;
        desc.caps.caps = pf::DDSCAPS_OFFSCREENPLAIN | pf::DDSCAPS_3DDEVICE;
        desc.width = kWidth;
        desc.height = kHeight;
        dd->CreateSurface(&desc, &target);
        pf::SurfaceDesc zd;
        zd.flags = pf::DDSD_CAPS | pf::DDSD_WIDTH | pf::DDSD_HEIGHT | pf::DDSD_PIXELFORMAT;
        zd.caps.caps = pf::DDSCAPS_ZBUFFER;
        zd.width = kWidth;
        zd.height = kHeight;
        zd.pixelFormat = pf::PixelFormatZ16();
        dd->CreateSurface(&zd, &zbuffer);
        target->AddAttachedSurface(zbuffer);
        dd->QueryDirect3D(&d3d);
        d3d->CreateDevice(pf::IID_Direct3DHALDevice, target, &dev);
        const Scene& s = TheScene();
        tex565 = MakeTexture(pf::PixelFormatRGB565(), s.texture565.data(), 2);
        texAlpha = MakeTexture(pf::PixelFormatARGB8888(), s.textureArgb.data(), 4);
        pf::VertexBufferDesc vd;
        vd.caps = pf::D3DVBCAPS_SYSTEMMEMORY | pf::D3DVBCAPS_WRITEONLY;
        vd.fvf = pf::D3DFVF_VERTEX;
        vd.numVertices = static_cast<uint32_t>(s.vertices.size());
        d3d->CreateVertexBuffer(&vd, &vb, 0);
        void* data = nullptr;
        vb->Lock(pf::DDLOCK_WAIT, &data, nullptr);
        std::memcpy(data, s.vertices.data(), s.vertices.size() * sizeof(Vertex));
        vb->Unlock();
        // The engine's usual states.
        dev->SetTextureStageState(0, pf::D3DTSS_MAGFILTER, pf::D3DTFG_LINEAR);
        dev->SetTextureStageState(0, pf::D3DTSS_MINFILTER, pf::D3DTFN_LINEAR);
        dev->SetRenderState(pf::D3DRENDERSTATE_ZFUNC, pf::D3DCMP_LESSEQUAL);
        dev->Clear(0, nullptr, pf::D3DCLEAR_TARGET | pf::D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    }

    ~Device() {
        for (pf::Object* o :
             std::initializer_list<pf::Object*>{vb, texAlpha, tex565, dev, d3d, zbuffer, target, dd})
            if (o) o->Release();
    }

    pf::Surface* MakeTexture(const pf::PixelFormat& format, const void* pixels, uint32_t bpp) {
        pf::SurfaceDesc desc;
        desc.flags = pf::DDSD_CAPS | pf::DDSD_WIDTH | pf::DDSD_HEIGHT | pf::DDSD_PIXELFORMAT;
        desc.caps.caps = pf::DDSCAPS_TEXTURE;
        desc.width = desc.height = kTexSize;
        desc.pixelFormat = format;
        pf::Surface* t = nullptr;
        dd->CreateSurface(&desc, &t);
        pf::SurfaceDesc d;
        t->Lock(nullptr, &d, pf::DDLOCK_WAIT);
        for (uint32_t y = 0; y < kTexSize; ++y)
            std::memcpy(static_cast<uint8_t*>(d.surface) + y * d.pitch,
                        static_cast<const uint8_t*>(pixels) + y * kTexSize * bpp, kTexSize * bpp);
        t->Unlock();
        return t;
    }

    void FullScreenQuad(uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3) {
        struct TL {
            float x, y, z, rhw;
            uint32_t diffuse, specular;
            float u, v;
        };
        const TL quad[4] = {
            {0, 0, 0.5f, 1, c0, 0, 0, 0},
            {static_cast<float>(kWidth), 0, 0.5f, 1, c1, 0, 3, 0},
            {static_cast<float>(kWidth), static_cast<float>(kHeight), 0.5f, 1, c2, 0, 3, 2.25f},
            {0, static_cast<float>(kHeight), 0.5f, 1, c3, 0, 0, 2.25f}};
        dev->DrawPrimitive(pf::D3DPT_TRIANGLEFAN, pf::D3DFVF_TLVERTEX, quad, 4, 0);
    }

    void StressScene() {
        const Scene& s = TheScene();
        dev->Clear(0, nullptr, pf::D3DCLEAR_TARGET | pf::D3DCLEAR_ZBUFFER, 0xFF102030, 1.0f, 0);
        dev->BeginScene();
        for (const Patch& p : s.patches) {
            dev->SetTransform(pf::D3DTRANSFORMSTATE_WORLD, &p.world);
            dev->DrawIndexedPrimitiveVB(pf::D3DPT_TRIANGLELIST, vb, 0,
                                        static_cast<uint32_t>(s.vertices.size()), s.indices.data(),
                                        static_cast<uint32_t>(s.indices.size()), 0);
        }
        dev->EndScene();
    }

    void SetUpStress() {
        const pf::Matrix proj = Projection();
        dev->SetTransform(pf::D3DTRANSFORMSTATE_PROJECTION, &proj);
        const pf::Matrix id = pf::Matrix::Identity();
        dev->SetTransform(pf::D3DTRANSFORMSTATE_VIEW, &id);
        dev->SetRenderState(pf::D3DRENDERSTATE_LIGHTING, 1);
        dev->SetRenderState(pf::D3DRENDERSTATE_AMBIENT, 0x00303030);
        dev->SetRenderState(pf::D3DRENDERSTATE_ZENABLE, 1);
        dev->SetRenderState(pf::D3DRENDERSTATE_ZWRITEENABLE, 1);
        dev->SetRenderState(pf::D3DRENDERSTATE_ALPHABLENDENABLE, 0);
        pf::Material mat;
        mat.diffuse = {1, 1, 1, 1};
        mat.ambient = {1, 1, 1, 1};
        dev->SetMaterial(&mat);
        pf::Light sun;
        sun.type = pf::D3DLIGHT_DIRECTIONAL;
        sun.diffuse = {0.9f, 0.85f, 0.8f, 1};
        sun.direction = {0.3f, -0.4f, 0.866f};
        dev->SetLight(0, &sun);
        dev->LightEnable(0, true);
        dev->SetTexture(0, tex565);
    }
};

Device& TheDevice() {
    static Device device;
    return device;
}

void WriteFrame(const char* path, const uint8_t* bits, int32_t pitch, bool bottomUp) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return;
    std::fprintf(f, "P6\n%u %u\n255\n", kWidth, kHeight);
    for (uint32_t y = 0; y < kHeight; ++y) {
        const uint16_t* row =
            reinterpret_cast<const uint16_t*>(bits + (bottomUp ? kHeight - 1 - y : y) * pitch);
        for (uint32_t x = 0; x < kWidth; ++x) {
            const uint16_t v = row[x];
            const uint8_t c[3] = {static_cast<uint8_t>((v >> 8) & 0xF8),
                                  static_cast<uint8_t>((v >> 3) & 0xFC),
                                  static_cast<uint8_t>((v << 3) & 0xF8)};
            std::fwrite(c, 1, 3, f);
        }
    }
    std::fclose(f);
}

// How far two 5-6-5 frames differ: the share of pixels whose red, green or blue differs by more
// than `steps` of its own steps, and the mean absolute difference of a channel in 8-bit units.
struct FrameDifference {
    double differingShare = 0, meanAbs = 0;
};
FrameDifference CompareFrames(const uint8_t* a, int32_t aPitch, bool aBottomUp, const uint8_t* b, int32_t bPitch,
                              bool bBottomUp, int steps) {
    uint64_t differing = 0, sum = 0;
    for (uint32_t y = 0; y < kHeight; ++y) {
        const auto* ra = reinterpret_cast<const uint16_t*>(a + (aBottomUp ? kHeight - 1 - y : y) * aPitch);
        const auto* rb = reinterpret_cast<const uint16_t*>(b + (bBottomUp ? kHeight - 1 - y : y) * bPitch);
        for (uint32_t x = 0; x < kWidth; ++x) {
            const int dr = std::abs(int(ra[x] >> 11) - int(rb[x] >> 11));
            const int dg = std::abs(int((ra[x] >> 5) & 63) - int((rb[x] >> 5) & 63));
            const int db = std::abs(int(ra[x] & 31) - int(rb[x] & 31));
            differing += dr > steps || dg > steps || db > steps;
            sum += static_cast<uint64_t>(dr * 8 + dg * 4 + db * 8);
        }
    }
    const double pixels = double(kWidth) * kHeight;
    return {differing / pixels, sum / (3 * pixels)};
}

// ---------------------------------------------------------------------------------------------

void BM_Clear(benchmark::State& state) {
    Device& d = TheDevice();
    Measure(state, [&] {
        d.dev->Clear(0, nullptr, pf::D3DCLEAR_TARGET | pf::D3DCLEAR_ZBUFFER, 0xFF204060, 1.0f, 0);
    });
}
BENCHMARK(BM_Clear)->Unit(benchmark::kMicrosecond);

// Full-screen quads: z-tested and written (LESSEQUAL at an equal depth passes every time).
void QuadBench(benchmark::State& state, bool gouraud, pf::Surface* texture, bool blend) {
    Device& d = TheDevice();
    d.dev->SetRenderState(pf::D3DRENDERSTATE_LIGHTING, 0);
    d.dev->SetRenderState(pf::D3DRENDERSTATE_SHADEMODE, gouraud ? pf::D3DSHADE_GOURAUD : pf::D3DSHADE_FLAT);
    d.dev->SetRenderState(pf::D3DRENDERSTATE_ALPHABLENDENABLE, blend ? 1 : 0);
    d.dev->SetRenderState(pf::D3DRENDERSTATE_SRCBLEND, pf::D3DBLEND_SRCALPHA);
    d.dev->SetRenderState(pf::D3DRENDERSTATE_DESTBLEND, pf::D3DBLEND_INVSRCALPHA);
    d.dev->SetTexture(0, texture);
    d.dev->Clear(0, nullptr, pf::D3DCLEAR_TARGET | pf::D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    Measure(state, [&] { d.FullScreenQuad(0xFFFF8040, 0xFF40FF80, 0xFF8040FF, 0xFFFFFFFF); });
    d.dev->SetRenderState(pf::D3DRENDERSTATE_SHADEMODE, pf::D3DSHADE_GOURAUD);
    d.dev->SetRenderState(pf::D3DRENDERSTATE_ALPHABLENDENABLE, 0);
    d.dev->SetTexture(0, nullptr);
}

void BM_QuadFlat(benchmark::State& state) { QuadBench(state, false, nullptr, false); }
void BM_QuadGouraud(benchmark::State& state) { QuadBench(state, true, nullptr, false); }
void BM_QuadTextured(benchmark::State& state) { QuadBench(state, true, TheDevice().tex565, false); }
void BM_QuadTexturedBlend(benchmark::State& state) { QuadBench(state, true, TheDevice().texAlpha, true); }
BENCHMARK(BM_QuadFlat)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QuadGouraud)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QuadTextured)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QuadTexturedBlend)->Unit(benchmark::kMicrosecond);

void BM_StressScene(benchmark::State& state) {
    Device& d = TheDevice();
    d.SetUpStress();
    const uint64_t before = d.dev->TrianglesDrawn();
    d.StressScene();
    state.counters["triangles"] = static_cast<double>(d.dev->TrianglesDrawn() - before);
    Measure(state, [&] { d.StressScene(); });
    state.counters["frame_quarter_ms"] = 1000.0 / 60.0 / 4.0;
    if (const char* dump = std::getenv("SKARVEL_BENCH_DUMP"))
        WriteFrame((std::string(dump) + "/stress_ours.ppm").c_str(), d.target->Bits(), d.target->Pitch(),
                   false);
    d.dev->SetRenderState(pf::D3DRENDERSTATE_LIGHTING, 0);
    d.dev->SetTexture(0, nullptr);
}
BENCHMARK(BM_StressScene)->Unit(benchmark::kMillisecond);

#ifdef SKARVEL_HAVE_OSMESA
// The same scene through llvmpipe (OpenGL 1.x fixed function, the same arrays and texture).
struct Llvmpipe {
    OSMesaContext ctx = nullptr;
    std::vector<uint16_t> frame = std::vector<uint16_t>(kWidth * kHeight);
    GLuint tex = 0;
    const char* error = nullptr;

    Llvmpipe() {
        const Scene& s = TheScene();
        ctx = OSMesaCreateContextExt(OSMESA_RGB_565, 24, 0, 0, nullptr);
        if (!ctx) {
            error = "OSMesa context";
            return;
        }
        if (!OSMesaMakeCurrent(ctx, frame.data(), GL_UNSIGNED_SHORT_5_6_5, kWidth, kHeight)) {
            error = "OSMesa make current";
            return;
        }
        glViewport(0, 0, kWidth, kHeight);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        const double top = std::tan(0.5236), right = top / 0.75;
        glFrustum(-right, right, -top, top, 1.0, 100.0);
        glMatrixMode(GL_MODELVIEW);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CW);  // front faces run clockwise on screen, as ours do
        glCullFace(GL_BACK);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        const GLfloat ambient[4] = {0.188f, 0.188f, 0.188f, 1};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
        const GLfloat noAmbient[4] = {0, 0, 0, 1};
        glLightfv(GL_LIGHT0, GL_AMBIENT, noAmbient);
        const GLfloat diffuse[4] = {0.9f, 0.85f, 0.8f, 1};
        glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
        const GLfloat specular[4] = {0, 0, 0, 1};
        glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
        const GLfloat white[4] = {1, 1, 1, 1};
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, white);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, kTexSize, kTexSize, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5,
                     s.texture565.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glEnable(GL_TEXTURE_2D);
        glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(3, GL_FLOAT, sizeof(Vertex), &s.vertices[0].x);
        glNormalPointer(GL_FLOAT, sizeof(Vertex), &s.vertices[0].nx);
        glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &s.vertices[0].u);
        glClearColor(0x10 / 255.0f, 0x20 / 255.0f, 0x30 / 255.0f, 1);
        Frame();  // the first frame builds llvmpipe's shaders
    }

    ~Llvmpipe() {
        if (tex) glDeleteTextures(1, &tex);
        if (ctx) OSMesaDestroyContext(ctx);
    }

    void Frame() {
        const Scene& s = TheScene();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // The light's direction in eye space (GL: towards the light, z mirrored).
        glLoadIdentity();
        const GLfloat towards[4] = {-0.3f, 0.4f, 0.866f, 0};
        glLightfv(GL_LIGHT0, GL_POSITION, towards);
        for (const Patch& p : s.patches) {
            glLoadMatrixf(p.gl);
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(s.indices.size()), GL_UNSIGNED_SHORT,
                           s.indices.data());
        }
        glFinish();
    }
};

// llvmpipe's frame against ours, taking turns in one run: "x_ours" is llvmpipe's median over
// ours (above 1: ours is faster).
void BM_StressSceneLlvmpipe(benchmark::State& state) {
    Device& d = TheDevice();
    d.SetUpStress();
    d.StressScene();
    Llvmpipe gl;
    if (gl.error) {
        state.SkipWithError(gl.error);
        return;
    }
    const bench::Pair p = bench::MedianRatio(
        state, "ours", [&] { gl.Frame(); }, [&] { d.StressScene(); });
    (void)p;
    // The two pictures side by side: the same scene, within a step of colour almost everywhere
    // (bench/README.md says where the two renderers' work differs).
    const FrameDifference diff = CompareFrames(d.target->Bits(), d.target->Pitch(), false,
                                               reinterpret_cast<const uint8_t*>(gl.frame.data()), kWidth * 2, true, 1);
    state.counters["differing_share"] = diff.differingShare;
    state.counters["mean_abs_diff"] = diff.meanAbs;
    if (const char* dump = std::getenv("SKARVEL_BENCH_DUMP"))
        WriteFrame((std::string(dump) + "/stress_llvmpipe.ppm").c_str(),
                   reinterpret_cast<const uint8_t*>(gl.frame.data()), kWidth * 2, true);
    d.dev->SetRenderState(pf::D3DRENDERSTATE_LIGHTING, 0);
    d.dev->SetTexture(0, nullptr);
}
BENCHMARK(BM_StressSceneLlvmpipe)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
