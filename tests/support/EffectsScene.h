#pragma once
// The generated scene at 800 x 600 with every particle system of the content running, a crate
// casting its drop shadow and a car's worth of skid marks laid along an arc: the picture the
// effects test keeps as a golden image and the frame the particle benchmark times. Runs in the
// content set's folder (the asset manager reads it from there) and puts everything back after.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ShellServices.h"
#include "assets/AssetMan.h"
#include "assets/Bitmap.h"
#include "engine/Entity.h"
#include "engine/Mesh.h"
#include "engine/RenderDevice.h"
#include "platform/ddraw.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/window.h"
#include "render/CameraController.h"
#include "render/EffectOwner.h"
#include "render/EngineHooks.h"
#include "render/EngineMan.h"
#include "render/FirstScreen.h"
#include "render/ParticleSystem.h"
#include "render/ShadowMan.h"
#include "render/ZankMesh.h"

namespace effectsscene {

// Every particle definition of the content, where it starts in the scene.
struct Emitter {
    int id;
    float x, y, z;
};
constexpr Emitter kEmitters[] = {
    {9028, 52, 0, 12}, {9023, 52, 3, 12}, {9007, 40, 2, 18},
    {9021, 36, 0, 48}, {9001, 20, 0, 14}, {9019, 14, 2, 40},
};
constexpr int kCrate = 11101;
constexpr int kCrateMesh = 19001;

inline pf::MbAnswer QuietBox(std::string_view, std::string_view, pf::MbIcon, pf::MbButtons) {
    return pf::MbAnswer::Ok;
}

struct Host : CEngineHost {
    CAssetMan* assets = nullptr;
    CBitmap* LoadBitmap(int id) override { return assets ? ::LoadBitmap(*assets, id) : nullptr; }
};

// The world theme, from the asset manager.
struct Services : CShellServices {
    CAssetMan* assets = nullptr;
    int GetWorldTheme() override { return assets ? assets->GetWorldTheme() : 0; }
};

// Starts the asset manager in the current folder and the engine on it (presenting to window, or
// headless with none) with the hooks the engine calls, and shows the first screen; false when
// it got no further than that. The caller stops them all again.
inline bool ShowFirstScreen(CAssetMan& assets, CEngineMan& engine, Host& host, Services& services,
                            CGameMeshHost& meshes, SDL_Window* window) {
    if (assets.StartManager() != 0) return false;
    host.assets = &assets;
    services.assets = &assets;
    SetEngineHost(&host);
    SetShellServices(&services);
    SetMeshCacheHost(&meshes);
    engine.StartManager();
    if (!engine.CreateDevice(window, true, 1) || !engine.CreateScene()) return false;
    GetFirstScreen().Show(engine, &assets, 1);
    return true;
}

// The engine's back buffer as an 8-bit RGB picture; empty when it cannot be locked.
inline pf::Image BackBufferImage(CEngineMan& engine) {
    pf::Image image;
    pf::Surface* back = engine.GetDevice()->GetBackBuffer();
    pf::SurfaceDesc d;
    if (pf::Failed(back->Lock(nullptr, &d, pf::DDLOCK_WAIT))) return image;
    image.width = int(d.width);
    image.height = int(d.height);
    for (uint32_t y = 0; y < d.height; ++y)
        for (uint32_t x = 0; x < d.width; ++x) {
            const uint16_t p = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(d.surface) + y * d.pitch)[x];
            image.rgb.push_back(pf::WidenChannel(p, d.pixelFormat.rBitMask));
            image.rgb.push_back(pf::WidenChannel(p, d.pixelFormat.gBitMask));
            image.rgb.push_back(pf::WidenChannel(p, d.pixelFormat.bBitMask));
        }
    back->Unlock();
    return image;
}

// An object standing at (x, z), turned by angle a about y; its asset describes its shadow.
struct Placed : CEffectOwner {
    int asset = 0;
    float x = 0, z = 0, a = 0;
    int GetAssetId() const override { return asset; }
    void GetWorldMatrix(QUMatrix* out) const override {
        MatIdentity(out);
        out->m[0] = std::cos(a);
        out->m[2] = -std::sin(a);
        out->m[8] = std::sin(a);
        out->m[10] = std::cos(a);
        out->m[12] = x;
        out->m[14] = z;
    }
};

class Scene {
public:
    explicit Scene(const std::string& content) : m_old(std::filesystem::current_path().string()) {
        if (!pf::Exists(content + "/ZANK.rtb") || ::chdir(content.c_str()) != 0) return;
        m_entered = true;
        pf::SetMessageBoxHook(QuietBox);
        pf::SetFlipPacing(false);
        if (!ShowFirstScreen(m_assets, m_engine, m_host, m_services, m_meshes, nullptr)) return;
        m_ok = GetFirstScreen().GetScene() != nullptr;
        // Closer than the main screen's camera, so that the effects are seen.
        CCameraController* cam = m_engine.GetCameraController();
        cam->StopMove();
        cam->SetPosition(CVector(-8, 40, 78));
        cam->LookAt(26, 0, 28);
        m_shadows = std::make_unique<CShadowMan>();
        m_shadows->StartManager();
        // The highest effects level: particles on, the largest skid-mark pool.
        CParticleSystem::SetParticlesEnabled(true);
        m_shadows->SetSkidMarkBudget(170);
        // A crate with its drop shadow.
        if (m_assets.GetMesh(kCrateMesh))
            if (CMesh* crate = m_assets.CreateMeshInstance(kCrateMesh)) {
                m_crateMesh = crate;
                m_engine.GetSceneRoot()->AddChild(crate);
                crate->SetPositionXYZ(30, 0, 34);
            }
        m_crate.asset = kCrate;
        m_crate.x = 30;
        m_crate.z = 34;
        m_shadows->AddShadow(&m_crate);
        // Skid marks along an arc, as a car sliding round a bend lays them.
        m_car.asset = 60000;
        for (int i = 0; i < 60; ++i) {
            const float t = 0.035f * i;
            m_car.a = 1.2f - t;
            m_car.x = 6 + 30 * std::sin(t);
            m_car.z = 20 + 30 * (1 - std::cos(t));
            m_shadows->AddSkidMarks(&m_car);
        }
        m_engine.SetLighting(m_engine.GetLightingMode());
    }

    ~Scene() {
        CParticleSystem::DestroyAll();
        CParticleSystem::FreeDefinitions();
        m_shadows.reset();
        delete m_crateMesh;
        if (m_ok || m_engine.GetDevice()) GetFirstScreen().Hide(m_engine);
        m_assets.StopManager();
        m_engine.StopManager();
        SetEngineHost(nullptr);
        SetShellServices(nullptr);
        SetMeshCacheHost(nullptr);
        pf::SetMessageBoxHook(nullptr);
        if (m_entered && ::chdir(m_old.c_str()) != 0) std::perror("chdir");
    }

    bool Ok() const { return m_ok; }
    CEngineMan& Engine() { return m_engine; }

    // Keeps every particle system running: one that ended starts again.
    void KeepParticles(bool on) {
        if (!on) {
            CParticleSystem::DestroyAll();
            return;
        }
        size_t i = 0;
        for (const Emitter& e : kEmitters) {
            if (m_systems.size() <= i) m_systems.push_back(nullptr);
            if (!CParticleSystem::IsActive(m_systems[i]))
                m_systems[i] = CParticleSystem::Spawn(e.id, CVector(e.x, e.y, e.z), nullptr, 0);
            ++i;
        }
    }

    int RunningSystems() const { return CParticleSystem::GetSystemCount(); }
    const CShadowMan& Shadows() const { return *m_shadows; }

    // One frame of the game: overlays, shadows laid, present, the next scene, particles.
    void Step() {
        m_engine.UpdateOverlays();
        m_shadows->UpdateAll();
        m_engine.RenderFrame();
    }

    // The back buffer as an 8-bit RGB picture.
    pf::Image Picture() { return BackBufferImage(m_engine); }

private:
    std::string m_old;
    bool m_entered = false;
    CAssetMan m_assets;
    CEngineMan m_engine;
    Host m_host;
    Services m_services;
    CGameMeshHost m_meshes;
    bool m_ok = false;
    std::unique_ptr<CShadowMan> m_shadows;
    CMesh* m_crateMesh = nullptr;
    Placed m_crate;
    Placed m_car;
    std::vector<CParticleSystem*> m_systems;
};

}  // namespace effectsscene
