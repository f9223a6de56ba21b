#include "render/FirstScreen.h"

#include <string>
#include <vector>

#include "app/ScreenMode.h"
#include "assets/AssetMan.h"
#include "assets/PieceTables.h"
#include "engine/QAF.h"
#include "engine/QBF.h"
#include "engine/Texture.h"
#include "engine/TextureLoad.h"
#include "platform/fs.h"
#include "render/CameraController.h"
#include "render/EngineMan.h"
#include "render/OverlayBase.h"
#include "render/ZankMesh.h"

namespace {

CAssetMan* g_textureAssets = nullptr;

// Scene meshes of the generated content, by theme (jungle, ice, desert, city).
constexpr int kSceneMesh[4] = {15900, 16900, 18900, 17900};
constexpr int kTitlePanel = 23990;

// The assets' world theme, jungle for one out of range (or without assets).
int ThemeOf(const CAssetMan* assets) {
    const int theme = assets ? assets->GetWorldTheme() : 0;
    return theme >= 0 && theme < 4 ? theme : 0;
}

// Textures by name from the current theme's folder, for as long as no texture cache is
// installed; a name the set lacks gets the missing-image pattern.
CTexture* ThemeTexture(const char* name) {
    const std::string base(pf::FileNamePart(name ? name : ""));
    CTexture* texture = QUCreateTexture();
    CAssetMan* assets = g_textureAssets;
    std::vector<uint8_t> bytes;
    const std::string path = CPieceTables::GetThemeTextureFolder(ThemeOf(assets)) + base;
    if (assets && assets->LoadAssetByPath(path, bytes))
        texture->LoadTGAFromMemory(bytes.data(), bytes.size(), base.c_str());
    else
        texture->MakeMissingPattern();
    if (!texture->name) texture->SetName(base.c_str());
    return texture;
}

}  // namespace

CFirstScreen& GetFirstScreen() {
    static CFirstScreen screen;
    return screen;
}

void CFirstScreen::Show(CEngineMan& engine, CAssetMan* assets, int resolution) {
    if (!engine.GetDevice()) return;
    engine.SetBackground(resolution == kScreen800 ? 34516 : 34616);
    engine.SetPointerImage(28001);

    if (!m_title) {
        m_title = new CBitmapOverlay(kTitlePanel);
        // Centred on the screen its background was drawn for (modes 0 and 1).
        SScreenSize screen;
        GetScreenSize(resolution == kScreen800 ? kScreen800 : kScreen640, screen);
        m_title->SetPosition((screen.width - m_title->GetWidth()) / 2, 24);
        engine.AddOverlay(m_title);
    }

    // The main screen's camera.
    if (CCameraController* camera = engine.GetCameraController()) {
        camera->StopMove();
        camera->SetPosition(-92.8705f, 198.06f, 159.637f);
        camera->SetOrientationNow(CVector(0.445615f, -0.738966f, -0.49633f),
                                  CVector(0.488826f, 0.673669f, -0.554273f));
    }

    const int sceneId = kSceneMesh[ThemeOf(assets)];
    if (!m_scene && assets && engine.GetSceneRoot()) {
        // Through the mesh cache (a clone of its master) when it runs, else read here.
        if (assets->GetMesh(sceneId)) {
            if (CMesh* clone = assets->CreateMeshInstance(sceneId)) {
                engine.GetSceneRoot()->AddChild(clone);
                m_scene = clone;
            }
        }
    }
    if (!m_scene && assets && engine.GetSceneRoot()) {
        std::vector<uint8_t> bytes;
        if (assets->LoadAsset(sceneId, bytes) && !bytes.empty()) {
            const bool ownTextures = GetUserLoadFunction() == nullptr;
            if (ownTextures) {
                g_textureAssets = assets;
                SetUserLoadFunction(ThemeTexture);
            }
            auto* scene = new CZankMesh();
            const bool loaded =
                QUIsQBF(bytes.data(), bytes.size())
                    ? QUORLOLoadQBF(scene, bytes.data(), bytes.size(), "scene")
                    : QAFLoadText(reinterpret_cast<const char*>(bytes.data()), bytes.size(), "scene", scene);
            if (ownTextures) SetUserLoadFunction(nullptr);
            if (loaded) {
                engine.GetSceneRoot()->AddChild(scene);
                scene->RefreshTree();
                m_scene = scene;
            } else {
                delete scene;
            }
        }
    }
    engine.SetLighting(engine.GetLightingMode());
}

void CFirstScreen::Hide(CEngineMan& engine) {
    if (m_title) {
        engine.DeleteOverlay(m_title);
        m_title = nullptr;
    }
    delete m_scene;
    m_scene = nullptr;
    engine.SetBackground(-1);
}
