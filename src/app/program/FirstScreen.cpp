/*
 * Connects the engine manager to the rest of the application and puts up a simple main screen:
 * background, title panel, fixed camera and a scene mesh of the current theme. The engine pulls
 * messages, mouse position, time scale and bitmaps through a host that looks the managers up on
 * each call. Show needs a created device, and its scene part a scene root as well. Hide has to run
 * while the engine manager still exists, since the title is deleted through it.
 */
#include "app/program/FirstScreen.h"

#include <string>
#include <vector>

#include "app/App.h"
#include "app/EventMan.h"
#include "app/Message.h"
#include "app/Win.h"
#include "assets/AssetMan.h"
#include "assets/Bitmap.h"
#include "engine/QAF.h"
#include "engine/QBF.h"
#include "engine/Texture.h"
#include "engine/TextureLoad.h"
#include "render/CameraController.h"
#include "render/EngineHooks.h"
#include "render/EngineMan.h"
#include "render/OverlayBase.h"
#include "render/ZankMesh.h"

namespace {

class CProgramEngineHost : public CEngineHost {
public:
    bool TakeQueuedMessage(int id) override {
        CEventMan* events = g_pApp ? g_pApp->GetEventMan() : nullptr;
        return events && events->GetMessage(id, nullptr, true);
    }
    bool TakeLatchedMessage(int id, double& param0) override {
        CEventMan* events = g_pApp ? g_pApp->GetEventMan() : nullptr;
        CMessage message;
        // On false, param0 keeps the caller's value.
        if (!events || !events->TakeLatched(id, &message))
            return false;
        param0 = message.GetParam(0);
        return true;
    }
    // Without a window x and y keep the caller's values, so they need a starting value.
    void GetMouse(int& x, int& y) override {
        if (g_pApp && g_pApp->GetWin()) {
            x = g_pApp->GetWin()->GetMouseX();
            y = g_pApp->GetWin()->GetMouseY();
        }
    }
    float GetTimeScale() override { return g_pApp ? g_pApp->GetTimeScale() : 1.0f; }
    int GetWorldTheme() override {
        return g_pApp && g_pApp->GetAssetMan() ? g_pApp->GetAssetMan()->GetWorldTheme() : 0;
    }
    CBitmap* LoadBitmap(int id) override {
        CAssetMan* assets = g_pApp ? g_pApp->GetAssetMan() : nullptr;
        std::vector<uint8_t> bytes;
        if (!assets || !assets->LoadAsset(id, bytes))
            return nullptr;
        return CreateBitmapFromTGA(std::move(bytes), id);
    }
};

CProgramEngineHost g_host;

// Scene meshes of the generated content, by theme (jungle, ice, desert, city).
constexpr int kSceneMesh[4] = {15900, 16900, 18900, 17900};
// Same index as kSceneMesh: 0 jungle, 1 ice, 2 desert, 3 city. Both tables must keep this order.
const char* const kThemeFolder[4] = {"worlds\\jungle\\jshred\\", "worlds\\ice\\ishred\\",
                                     "worlds\\desert\\dshred\\", "worlds\\city\\cshred\\"};
constexpr int kTitlePanel = 23990;

// Textures by name from the current theme's folder, for as long as no texture cache is
// installed; a name the set lacks gets the missing-image pattern.
CTexture* ThemeTexture(const char* name) {
    // Only the part after the last slash or backslash counts. With theme 1, art\rock.tga is looked
    // up as worlds\ice\ishred\rock.tga; a theme outside 0 to 3 uses the jungle folder.
    std::string base = name ? name : "";
    const size_t cut = base.find_last_of("/\\");
    if (cut != std::string::npos)
        base = base.substr(cut + 1);
    CTexture* texture = QUCreateTexture();
    CAssetMan* assets = g_pApp ? g_pApp->GetAssetMan() : nullptr;
    std::vector<uint8_t> bytes;
    const int theme = assets ? assets->GetWorldTheme() : 0;
    const std::string path = std::string(kThemeFolder[theme >= 0 && theme < 4 ? theme : 0]) + base;
    if (assets && assets->LoadAssetByPath(path, bytes))
        texture->LoadTGAFromMemory(bytes.data(), bytes.size(), base.c_str());
    else
        texture->MakeMissingPattern();
    if (!texture->name)
        texture->SetName(base.c_str());
    return texture;
}

}  // namespace

void InstallEngineHost() {
    SetEngineHost(&g_host);
}

void RemoveEngineHost() {
    SetEngineHost(nullptr);
}

CFirstScreen& GetFirstScreen() {
    // Created on the first call and shared by the program's start and stop and by the front end,
    // so what one shows another can hide.
    static CFirstScreen screen;
    return screen;
}

// May be called again while shown: title and scene are made once and kept, while background,
// pointer, camera and lighting are set each time. A scene that failed to load leaves m_scene null
// and is tried again on the next call.
void CFirstScreen::Show(CEngineMan& engine, CAssetMan* assets, int resolution) {
    if (!engine.GetDevice())
        return;
    engine.SetBackground(resolution == 1 ? 34516 : 34616);
    engine.SetPointerImage(28001);

    if (!m_title) {
        m_title = new CBitmapOverlay(kTitlePanel);
        const int width = resolution == 1 ? 800 : 640;
        // Centres the panel: one 200 wide gets x = 220 on the 640 screen and 300 on the 800 one.
        m_title->SetPosition((width - m_title->GetWidth()) / 2, 24);
        engine.AddOverlay(m_title);
    }

    // The main screen's camera.
    if (CCameraController* camera = engine.GetCameraController()) {
        camera->StopMove();
        camera->SetPosition(-92.8705f, 198.06f, 159.637f);
        camera->SetOrientationNow(CVector(0.445615f, -0.738966f, -0.49633f), CVector(0.488826f, 0.673669f, -0.554273f));
    }

    if (!m_scene && assets && engine.GetSceneRoot()) {
        const int theme = assets->GetWorldTheme();
        std::vector<uint8_t> bytes;
        if (assets->LoadAsset(kSceneMesh[theme >= 0 && theme < 4 ? theme : 0], bytes) && !bytes.empty()) {
            // A loader that is already installed takes precedence. ThemeTexture is put in only if
            // there is none, and taken out right after the load so that it does not serve other
            // meshes.
            const bool ownTextures = GetUserLoadFunction() == nullptr;
            if (ownTextures)
                SetUserLoadFunction(ThemeTexture);
            auto* scene = new CZankMesh();
            const bool loaded = QUIsQBF(bytes.data(), bytes.size())
                                    ? QUORLOLoadQBF(scene, bytes.data(), bytes.size(), "scene")
                                    : QAFLoadText(reinterpret_cast<const char*>(bytes.data()), bytes.size(), "scene", scene);
            if (ownTextures)
                SetUserLoadFunction(nullptr);
            if (loaded) {
                // The mesh joins the tree only once it has loaded, so a failed one can be deleted
                // without detaching it.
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
    // Deleting null does nothing, so Hide may be called with no scene shown; the reset lets the
    // next Show build a new one.
    delete m_scene;
    m_scene = nullptr;
    engine.SetBackground(-1);
}
