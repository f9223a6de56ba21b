// Mesh loading by format (QAF text and QBF) in meshes per second, on the same meshes (those
// the content set holds in both formats), with the ratio of the two measured in one run; and the per-frame cost of culling (the Prepare walk) and drawing the
// generated toy scene through the software renderer, against a memset of the frame buffer.
#include <benchmark/benchmark.h>

#include "BenchRatio.h"

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/AssetMan.h"
#include "engine/Camera.h"
#include "engine/Mesh.h"
#include "engine/QAF.h"
#include "engine/QBF.h"
#include "engine/RenderDevice.h"
#include "engine/Scene.h"
#include "engine/Texture.h"
#include "engine/TextureLoad.h"
#include "engine/VertexBufferPool.h"
#include "engine/Viewport.h"
#include "platform/ddraw.h"
#include "platform/process.h"

namespace fs = std::filesystem;

namespace {

struct MeshBytes {
    // The meshes the set holds in both formats, in the same order: qaf[i] and qbf[i] are one mesh.
    std::vector<std::vector<uint8_t>> qaf, qbf;
    std::vector<uint8_t> scene;  // the last binary mesh of the set (the toy scene)
    bool ok = false;
    std::string why;
};

pf::MbAnswer NoBox(std::string_view, std::string_view, pf::MbIcon, pf::MbButtons) { return pf::MbAnswer::Ok; }

// The toy meshes of the content set, read through the asset manager from its libraries.
const MeshBytes& ContentMeshes() {
    static MeshBytes m = [] {
        MeshBytes out;
        const fs::path content = fs::path(SKARVEL_BUILD_DIR) / "content";
        if (!fs::exists(content / "ZANK.rtb")) {
            out.why = "no content set in " + content.string();
            return out;
        }
        const fs::path dir = fs::temp_directory_path() / "bench-mesh-content";
        fs::remove_all(dir);
        fs::copy(content, dir, fs::copy_options::recursive);
        const std::string old = fs::current_path().string();
        if (::chdir(dir.c_str()) != 0) return out;
        pf::SetMessageBoxHook(NoBox);
        {
            CAssetMan am;
            if (am.StartManager() == 0) {
                for (int id = 19000; id <= 19011; ++id) {
                    std::string path;
                    std::vector<uint8_t> bytes;
                    if (!am.GetAssetPath(id, path)) continue;
                    std::string rel = path.substr(am.GetResourcePath().size());
                    const std::string stem = rel.substr(0, rel.size() - 4);
                    std::vector<uint8_t> text;
                    if (!am.LoadAssetByPath(stem + ".qbf", bytes)) continue;
                    out.scene = bytes;
                    if (rel.ends_with(".qaf") && am.LoadAssetByPath(rel, text)) {
                        out.qbf.push_back(bytes);
                        out.qaf.push_back(std::move(text));
                    }
                }
                am.StopManager();
            }
        }
        pf::SetMessageBoxHook(nullptr);
        if (::chdir(old.c_str()) != 0) return out;
        fs::remove_all(dir);
        out.ok = !out.qaf.empty() && !out.scene.empty();
        if (!out.ok) out.why = "the content set holds no toy meshes in both formats";
        return out;
    }();
    return m;
}

// Mesh parsing alone: every texture name gets one shared texture.
CTexture* SharedTexture(const char*) {
    static CTexture* t = [] {
        CTexture* x = QUCreateTexture();
        x->MakeMissingPattern();
        return x;
    }();
    return t;
}

double LoadAll(const std::vector<std::vector<uint8_t>>& meshes, bool text) {
    const auto start = std::chrono::steady_clock::now();
    for (const auto& b : meshes) {
        CMesh root;
        const bool ok = text ? QAFLoadText(reinterpret_cast<const char*>(b.data()), b.size(), "bench", &root)
                             : QUORLOLoadQBF(&root, b.data(), b.size(), "bench");
        benchmark::DoNotOptimize(ok);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The content set's meshes with the shared stand-in texture installed; null (the benchmark
// skipped) when the set could not be read.
const MeshBytes* StartLoading(benchmark::State& state) {
    const MeshBytes& m = ContentMeshes();
    if (!m.ok) {
        state.SkipWithError(m.why.c_str());
        return nullptr;
    }
    SetUserLoadFunction(SharedTexture);
    QUSetTextureSearch(false);
    return &m;
}

void LoadByFormat(benchmark::State& state, bool text) {
    const MeshBytes* loaded = StartLoading(state);
    if (!loaded) return;
    const MeshBytes& m = *loaded;
    const auto& set = text ? m.qaf : m.qbf;
    for (auto _ : state) LoadAll(set, text);
    state.counters["meshes/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * set.size()), benchmark::Counter::kIsRate);
    SetUserLoadFunction(nullptr);
}

void BM_LoadQAF(benchmark::State& state) { LoadByFormat(state, true); }
void BM_LoadQBF(benchmark::State& state) { LoadByFormat(state, false); }
BENCHMARK(BM_LoadQAF)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadQBF)->Unit(benchmark::kMicrosecond);

// Both formats of the same meshes taking turns in one run: "x_qbf" is the median time of the
// text set over that of the binary set (how many times faster QBF loads).
void BM_LoadQBFtoQAFSpeedRatio(benchmark::State& state) {
    const MeshBytes* loaded = StartLoading(state);
    if (!loaded) return;
    const MeshBytes& m = *loaded;
    bench::MedianRatio(
        state, "qbf", [&] { LoadAll(m.qaf, true); }, [&] { LoadAll(m.qbf, false); });
    SetUserLoadFunction(nullptr);
}
BENCHMARK(BM_LoadQBFtoQAFSpeedRatio)->Unit(benchmark::kMillisecond);

struct Scene {
    CScene scene;
    CCamera camera{480.0f};
    CViewport viewport{nullptr, 0, 0, 640, 480};
    bool ok = false;
    Scene() {
        const MeshBytes& m = ContentMeshes();
        if (!m.ok) return;
        SetUserLoadFunction(SharedTexture);
        CMesh* toys = new CMesh(scene.GetRoot(0));
        ok = QUORLOLoadQBF(toys, m.scene.data(), m.scene.size(), "toy_scene");
        SetUserLoadFunction(nullptr);
        toys->Rebuild(true);
        toys->ComputeBounds();
        camera.SetPositionXYZ(10, 75, -115);
        camera.SetDirection(QUVector{-10, -70, 125});
    }
};

struct MemsetBaseline {
    std::vector<uint16_t> frame = std::vector<uint16_t>(640 * 480);
    int i = 0;
    void operator()() {
        std::memset(frame.data(), ++i & 0xFF, frame.size() * 2);
        benchmark::ClobberMemory();
    }
};

void SceneFrame(benchmark::State& state, bool draw) {
    Scene s;
    if (!s.ok) {
        state.SkipWithError("no toy scene in the content set");
        return;
    }
    bench::MedianRatio(
        state, "memset",
        [&] {
            s.viewport.RenderPass1(&s.camera, &s.scene);
            if (draw) s.viewport.RenderScene(&s.camera, &s.scene);
        },
        MemsetBaseline{}, 20);
}

// The same frame through the 3D device (vertex buffers, its own rasteriser).
void BM_SceneCullAndDrawDevice(benchmark::State& state) {
    pf::SetFlipPacing(false);
    CRenderDevice* device = QUCreateDevice(static_cast<SDL_Window*>(nullptr), 0xA, 640, 480, 16);
    if (!device) {
        state.SkipWithError("no 3D device");
        return;
    }
    {
        Scene s;
        if (!s.ok) {
            state.SkipWithError("no toy scene in the content set");
        } else {
            s.scene.SetAmbient(0xFFFFFF);
            CViewport viewport(device, 0, 0, 640, 480);
            bench::MedianRatio(
                state, "memset",
                [&] {
                    viewport.RenderPass1(&s.camera, &s.scene);
                    viewport.RenderScene(&s.camera, &s.scene);
                },
                MemsetBaseline{}, 20);
        }
    }
    QUReleaseVertexPools(device);
    QUDestroyDevice(device);
}
BENCHMARK(BM_SceneCullAndDrawDevice)->Unit(benchmark::kMicrosecond);

void BM_SceneCull(benchmark::State& state) { SceneFrame(state, false); }
void BM_SceneCullAndDraw(benchmark::State& state) { SceneFrame(state, true); }
BENCHMARK(BM_SceneCull)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SceneCullAndDraw)->Unit(benchmark::kMicrosecond);

}  // namespace
