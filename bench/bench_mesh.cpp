// Mesh loading by format (QAF text and QBF) in meshes per second, on the same meshes (every mesh
// the content set's libraries hold in both formats: the four themes' scenes and cars and the toy
// meshes), with the ratio of the two measured in one run; every QBF mesh of the content set
// (cars, track and stunt pieces, pickups, scenes) loaded in turns with those that have a text
// form; and the per-frame cost of culling (the Prepare walk) and drawing the generated toy scene
// through the software renderer, against a memset of the frame buffer.
#include <benchmark/benchmark.h>

#include "BenchRatio.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/AssetMan.h"
#include "base/BrevanResourceLibrary.h"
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
    std::vector<std::vector<uint8_t>> all;  // every QBF mesh of the set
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
                // The toy scene, drawn below.
                std::string path;
                if (am.GetAssetPath(19011, path)) {
                    const std::string rel = path.substr(am.GetResourcePath().size());
                    am.LoadAssetByPath(rel.substr(0, rel.size() - 4) + ".qbf", out.scene);
                }
                // Every mesh of every library, by its entry name; the text form beside the binary
                // one where the set holds both.
                auto extract = [](CBrevanResourceLibrary* lib, const std::string& name) {
                    std::uint32_t size = 0;
                    void* p = lib->Extract(name.c_str(), size);
                    std::vector<uint8_t> bytes;
                    if (p) bytes.assign(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + size);
                    std::free(p);
                    return bytes;
                };
                for (int i = 0; i < CAssetMan::kLibraryCount; ++i) {
                    CBrevanResourceLibrary* lib = am.GetLibrary(i);
                    if (!lib) continue;
                    for (const auto& e : lib->Entries()) {
                        if (!e.name.ends_with(".qbf")) continue;
                        std::vector<uint8_t> binary = extract(lib, e.name);
                        if (binary.empty()) continue;
                        const std::string textName = e.name.substr(0, e.name.size() - 4) + ".qaf";
                        if (lib->FindEntry(textName.c_str())) {
                            std::vector<uint8_t> text = extract(lib, textName);
                            if (!text.empty()) {
                                out.qaf.push_back(std::move(text));
                                out.qbf.push_back(binary);
                            }
                        }
                        out.all.push_back(std::move(binary));
                    }
                }
                am.StopManager();
            }
        }
        pf::SetMessageBoxHook(nullptr);
        if (::chdir(old.c_str()) != 0) return out;
        fs::remove_all(dir);
        out.ok = !out.qaf.empty() && !out.scene.empty();
        if (!out.ok) out.why = "the content set holds no meshes in both formats";
        std::printf("content meshes: %zu in QBF, %zu of them also in QAF\n", out.all.size(), out.qaf.size());
        return out;
    }();
    return m;
}

// ---- the text form of a loaded mesh tree ---------------------------------------------------

void Put(std::string& out, const char* format, double value) {
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    out += text;
}

// One object as the QAF reader takes it: its matrix; its vertices, per-face texture coordinates,
// vertex colours, faces and one material per textured face (the stand-in texture, "m0"); its
// rotation, scale and position keys; its children. Vertex-morph frames are written as the
// vertices shown (the morph's first key), the smoothing groups not at all (the reader drops them).
void WriteObject(const CMesh& mesh, std::string& out) {
    out += "object \"";
    out += mesh.GetName() ? mesh.GetName() : "";
    out += "\" {\nmatrix {";
    QUMatrix m;
    mesh.GetLocalMatrix(&m);
    for (float f : m.m) Put(out, " %.7g ,", f);
    out += " }\nmesh {\nvertices {\n";
    const QUMeshVertex* v = mesh.GetVertices();
    for (uint32_t i = 0; i < mesh.GetVertexCount(); ++i) {
        Put(out, "%.7g , ", v[i].x);
        Put(out, "%.7g , ", v[i].y);
        Put(out, "%.7g ,\n", v[i].z);
    }
    out += "}\nface_coordinates {\n";
    for (int list : {0, 1})
        for (uint32_t f = 0; f < mesh.GetFaceCount(list); ++f)
            for (float uv : mesh.GetFaces(list)[f].uv) Put(out, "%.7g , ", uv);
    out += "\n}\n";
    if (const uint8_t* colours = mesh.GetVertexColours()) {
        out += "vertex_light {\n";
        for (uint32_t i = 0; i < mesh.GetVertexCount() * 3; ++i) Put(out, "%.4g , ", colours[i] / 255.0);
        out += "\n}\n";
    }
    out += "faces {\n";
    std::string materials = "face_materials {\n";
    for (int list : {0, 1})
        for (uint32_t f = 0; f < mesh.GetFaceCount(list); ++f) {
            const QUMeshFace& face = mesh.GetFaces(list)[f];
            out += "3 ,";
            for (uint32_t corner : face.v) Put(out, " %.0f , 0 ,", corner);
            out += "\n";
            materials += face.texture ? "\"m0\"\n" : "\"none\"\n";
        }
    out += "0 }\n" + materials + "}\n}\n";
    if (const QUKeyframes* keys = mesh.GetKeyframes(); keys && keys->data) {
        out += "animation {\nobject_name \"";
        out += mesh.GetName() ? mesh.GetName() : "";
        out += "\"\n";
        const char* sections[3] = {"rotate_keys", "scale_keys", "position_keys"};
        for (int channel = 0; channel < 3; ++channel) {
            out += sections[channel];
            out += " {\n";
            for (const QUKeyEntry& k : keys->data->keys) {
                const bool has = channel == 0 ? k.hasRotation : channel == 1 ? k.hasScale : k.hasPosition;
                if (!has) continue;
                Put(out, "%.0f ,", k.frame);
                const float* values = channel == 0 ? k.rotation : channel == 1 ? k.scale : k.position;
                for (int i = 0; i < (channel == 0 ? 4 : 3); ++i) Put(out, " %.7g ,", values[i]);
                out += "\n";
            }
            out += "}\n";
        }
        out += "}\n";
    }
    for (CEntity* child = mesh.GetFirstChild(); child; child = child->GetNextSibling())
        if (const auto* childMesh = dynamic_cast<const CMesh*>(child)) WriteObject(*childMesh, out);
    out += "}\n";
}

// The whole tree under root (whose own geometry a file never sets), with the one material.
std::string QafText(const CMesh& root) {
    std::string out = "material \"m0\" {\ntexture \"shared.tga\"\n}\n";
    for (CEntity* child = root.GetFirstChild(); child; child = child->GetNextSibling())
        if (const auto* mesh = dynamic_cast<const CMesh*>(child)) WriteObject(*mesh, out);
    return out;
}

// Vertices and faces of a whole tree: a mesh and its text form read back must agree.
std::pair<uint64_t, uint64_t> Counts(const CEntity& e) {
    std::pair<uint64_t, uint64_t> n{0, 0};
    if (const auto* mesh = dynamic_cast<const CMesh*>(&e)) {
        n.first = mesh->GetVertexCount();
        n.second = mesh->GetFaceCount(0) + mesh->GetFaceCount(1);
    }
    for (CEntity* child = e.GetFirstChild(); child; child = child->GetNextSibling()) {
        const auto c = Counts(*child);
        n.first += c.first;
        n.second += c.second;
    }
    return n;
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

// Every mesh of the content set in both forms: its QBF as packed, and its text form written from
// the mesh the QBF loads (QafText), checked by reading it back (the same vertices and faces).
struct ContentForms {
    std::vector<std::vector<uint8_t>> qaf, qbf;
    size_t mismatched = 0;
};
const ContentForms& ContentInBothForms(const MeshBytes& m) {
    static ContentForms forms = [&] {
        ContentForms f;
        for (const auto& binary : m.all) {
            CMesh root;
            if (!QUORLOLoadQBF(&root, binary.data(), binary.size(), "bench")) continue;
            const std::string text = QafText(root);
            CMesh back;
            if (!QAFLoadText(text.data(), text.size(), "bench", &back) || Counts(back) != Counts(root)) {
                ++f.mismatched;
                continue;
            }
            f.qbf.push_back(binary);
            f.qaf.emplace_back(text.begin(), text.end());
        }
        return f;
    }();
    return forms;
}

// The content set's every mesh loaded from its text form and from QBF, taking turns in one run:
// "x_qbf" is the text set's median time over the binary set's (how many times faster QBF loads
// the game's own meshes), "meshes" how many there are.
void BM_LoadContentQBFtoQAFSpeedRatio(benchmark::State& state) {
    const MeshBytes* loaded = StartLoading(state);
    if (!loaded) return;
    const ContentForms& f = ContentInBothForms(*loaded);
    if (f.mismatched || f.qbf.empty()) {
        state.SkipWithError("a content mesh's text form did not read back as the mesh");
        SetUserLoadFunction(nullptr);
        return;
    }
    bench::MedianRatio(
        state, "qbf", [&] { LoadAll(f.qaf, true); }, [&] { LoadAll(f.qbf, false); });
    state.counters["meshes"] = static_cast<double>(f.qbf.size());
    size_t textBytes = 0, binaryBytes = 0;
    for (const auto& t : f.qaf) textBytes += t.size();
    for (const auto& b : f.qbf) binaryBytes += b.size();
    state.counters["qaf_MiB"] = textBytes / 1048576.0;
    state.counters["qbf_MiB"] = binaryBytes / 1048576.0;
    SetUserLoadFunction(nullptr);
}
BENCHMARK(BM_LoadContentQBFtoQAFSpeedRatio)->Unit(benchmark::kMillisecond);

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
