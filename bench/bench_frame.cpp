// The first screen at 800 x 600, two ways, each reported as time per frame and as a ratio to a
// memset of the frame buffer taking turns with it in the same run (counter "x_memset", a ratio of
// medians):
// - BM_MainMenuFrame800x600: the real game's whole update on its main menu (in-process, the
//   program's own sources): the menu card slid in with its buttons, the help presenter, the
//   pointer, the background and the theme's 3D scene, the input, panels, sound and music
//   managers, presented to SDL's dummy window. "audio_cpu_per_s" is the CPU time of the game's
//   other threads (the audio thread's sound mixing and music synthesis) per second of real time.
// - BM_EngineFrame800x600: the engine manager's update alone on the same content (no panels: the
//   title overlay, the mouse pointer, the background bitmap and the 3D scene with the camera
//   moving), flip wait off, presented the same way. SKARVEL_FRAME_PICTURE=<file.png> also writes
//   its last frame for a look by eye.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../tests/support/EffectsScene.h"
#include "BenchRatio.h"
#include "GameInProcess.h"
#include "app/GameStateMan.h"
#include "app/ShellServices.h"
#include "assets/AssetMan.h"
#include "assets/Bitmap.h"
#include "engine/RenderDevice.h"
#include "platform/ddraw.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/window.h"
#include "render/CameraController.h"
#include "render/EngineHooks.h"
#include "render/EngineMan.h"
#include "render/FirstScreen.h"
#include "render/ZankMesh.h"

namespace {

const std::string kContent = std::string(SKARVEL_BUILD_DIR) + "/content";
constexpr int kWidth = 800, kHeight = 600;

// The effects scene's hooks, with a mouse that wanders.
struct BenchHost : effectsscene::Host {
    int mouseX = 400, mouseY = 300;
    void GetMouse(int& x, int& y) override {
        x = mouseX;
        y = mouseY;
    }
};

// The engine on the content set, for the length of one benchmark.
struct Frame {
    std::string old;
    SDL_Window* window = nullptr;
    CAssetMan assets;
    CEngineMan engine;
    BenchHost host;
    effectsscene::Services services;
    CGameMeshHost meshes;
    bool ok = false;

    Frame() : old(std::filesystem::current_path().string()) {
        if (!pf::Exists(kContent + "/ZANK.rtb") || ::chdir(kContent.c_str()) != 0) return;
        pf::SetMessageBoxHook(effectsscene::QuietBox);
        pf::SetFlipPacing(false);
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        window = SDL_CreateWindow("bench_frame", 0, 0, kWidth, kHeight, SDL_WINDOW_HIDDEN);
        if (!window) return;
        ok = effectsscene::ShowFirstScreen(assets, engine, host, services, meshes, window) &&
             GetFirstScreen().GetScene() != nullptr;
    }
    // The game's stop order: the asset manager (its caches free their textures) before the
    // engine manager (which destroys every texture still left).
    ~Frame() {
        GetFirstScreen().Hide(engine);
        assets.StopManager();
        engine.StopManager();
        SetEngineHost(nullptr);
        SetShellServices(nullptr);
        SetMeshCacheHost(nullptr);
        pf::SetMessageBoxHook(nullptr);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (::chdir(old.c_str()) != 0) std::perror("chdir");
    }
    // The camera circles the scene's middle, the mouse wanders.
    void Step(int n) {
        const float a = 0.01f * n;
        CCameraController* cam = engine.GetCameraController();
        cam->SetPosition(24 + 160 * std::cos(a), 150, 24 + 160 * std::sin(a));
        cam->LookAt(24, 0, 24);
        host.mouseX = 400 + static_cast<int>(300 * std::sin(0.03f * n));
        host.mouseY = 300 + static_cast<int>(200 * std::cos(0.05f * n));
        engine.UpdateOverlays();
        engine.RenderFrame();
    }
    void WritePicture(const char* path) {
        const pf::Image image = effectsscene::BackBufferImage(engine);
        if (image.width > 0) pf::WritePng(path, image);
    }
};

void BM_EngineFrame800x600(benchmark::State& state) {
    Frame frame;
    if (!frame.ok) {
        state.SkipWithError("no content set, window or scene: build the 'content' target first");
        return;
    }
    int n = 0;
    for (int i = 0; i < 5; ++i) frame.Step(n++);  // warm: textures on the device, vertex buffers built
    std::vector<uint16_t> buffer(kWidth * kHeight);
    int fill = 0;
    const bench::Pair p = bench::MedianRatio(
        state, "memset", [&] { frame.Step(n++); },
        [&] {
            std::memset(buffer.data(), ++fill & 0xFF, buffer.size() * sizeof(uint16_t));
            benchmark::DoNotOptimize(buffer.data());
            benchmark::ClobberMemory();
        },
        20);
    state.counters["share_of_60Hz"] = p.subject / (1.0 / 60.0);
    // The picture a player sees: this frame's overlays over the last frame's scene.
    if (const char* picture = std::getenv("SKARVEL_FRAME_PICTURE")) {
        frame.engine.UpdateOverlays();
        frame.WritePicture(picture);
    }
}
BENCHMARK(BM_EngineFrame800x600)->Unit(benchmark::kMillisecond);

void BM_MainMenuFrame800x600(benchmark::State& state) {
    bench::GameInProcess game(nullptr);
    if (!game.ok || g_pApp->GetGameStateMan()->GetState() != STATE_MAIN_SCREEN) {
        state.SkipWithError("the game did not reach its main menu at 800 x 600: build 'content' first");
        return;
    }
    // The menu card slides in (twenty updates) and the help presenter starts; the demo race
    // would begin only after 30 s of the game's time.
    for (int i = 0; i < 60; ++i) g_pApp->Update();
    const bench::Pair p = bench::UpdateAgainstMemset(state);
    state.counters["share_of_60Hz"] = p.subject / (1.0 / 60.0);
    if (g_pApp->GetGameStateMan()->GetState() != STATE_MAIN_SCREEN)
        state.SkipWithError("the main menu was left while it was timed");
}
BENCHMARK(BM_MainMenuFrame800x600)->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace
