/*
 * Owns the device, scene, viewport, camera controller, lights, overlays, pointer and background,
 * and draws each frame with them. CreateDevice has to succeed before CreateScene, and StopEngine
 * takes both down again. In a frame, RenderFrame moves the camera, presents the last picture and
 * draws background and scene; UpdateOverlays then draws overlays and pointer into the same back
 * buffer. The lighting mode and the current theme together pick light colours, background colour
 * and tints from the tables below. Input from outside, such as the mouse, messages and bitmaps,
 * comes through EngineHost().
 */
#include "render/EngineMan.h"

#include <algorithm>
#include <thread>

#include "app/Message.h"
#include "app/ScreenMode.h"
#include "app/ShellServices.h"
#include "assets/AssetMan.h"
#include "assets/Bitmap.h"
#include "engine/Camera.h"
#include "engine/Entity.h"
#include "engine/RenderDevice.h"
#include "engine/Scene.h"
#include "engine/Viewport.h"
#include "render/CameraController.h"
#include "render/EngineHooks.h"
#include "render/OverlayBase.h"
#include "render/SurfaceLog.h"
#include "render/SurfaceMan.h"
#include "render/ZankMesh.h"

namespace {

struct RGB {
    float r, g, b;
};

// Main-light colours per lighting mode and theme: ambient of light 0, then the diffuse of
// lights 0 to 3. Lights 1 to 3 have no ambient.
struct ThemeLights {
    RGB ambient0;
    RGB diffuse[4];
};
// Used when the lighting mode is kLightingBright; the index is ThemeIndex(), so each table needs
// four rows.
const ThemeLights kBright[4] = {
    {{0.5f, 0.5f, 0.5f}, {{1, 1, 1}, {0.6f, 1.0f, 0.85f}, {0.8f, 1.0f, 0.75f}, {0.9f, 1.0f, 0.85f}}},
    {{0.6f, 0.7f, 0.8f}, {{1, 1, 1}, {0.3f, 0.3f, 0.8f}, {0.3f, 0.3f, 0.8f}, {0.9f, 0.95f, 1.0f}}},
    {{0.8f, 0.8f, 0.8f}, {{1, 1, 1}, {0.8f, 0.6f, 0.4f}, {0.8f, 0.8f, 0.8f}, {0.9f, 0.9f, 0.9f}}},
    {{0.5f, 0.5f, 0.5f}, {{1, 1, 1}, {0.5f, 0.7f, 0.9f}, {0.6f, 0.7f, 0.8f}, {0.9f, 0.9f, 0.8f}}},
};
// Used in the other mode. Theme 0 has black diffuse for all four lights, so there only light 0's
// ambient lights the scene.
const ThemeLights kDim[4] = {
    {{0.18f, 0.33f, 0.34f}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
    {{0.19f, 0.24f, 0.35f},
     {{0.09f, 0.06f, 0.12f}, {0.3f, 0.55f, 0.46f}, {0.15f, 0.27f, 0.27f}, {0.08f, 0.08f, 0.12f}}},
    {{0.27f, 0.13f, 0.13f}, {{1.0f, 0.6f, 0.1f}, {0.5f, 0.3f, 0.9f}, {0.5f, 0.3f, 0.9f}, {1.0f, 0.6f, 0.1f}}},
    {{0.25f, 0.267f, 0.3f},
     {{0.18f, 0.23f, 0.3f}, {0.1f, 0.15f, 0.12f}, {0.14f, 0.19f, 0.16f}, {0.1f, 0.15f, 0.12f}}},
};
// Indexed by mode, theme and then red, green, blue in 0 to 255, unlike the light tables, which use
// 0 to 1.
const uint8_t kBackground[2][4][3] = {
    {{4, 32, 4}, {62, 81, 111}, {124, 59, 42}, {15, 49, 0}},        // mode 0
    {{14, 80, 9}, {198, 255, 253}, {233, 207, 125}, {29, 111, 0}},  // mode 1
};
const RGB kCarTint[2][4] = {
    {{0.5f, 0.7f, 0.7f}, {0.4f, 0.4f, 0.7f}, {0.7f, 0.6f, 0.6f}, {0.5f, 0.5f, 0.5f}},
    {{0.8f, 0.8f, 0.8f}, {0.8f, 0.9f, 1.0f}, {1, 1, 1}, {1, 1, 1}},
};
const RGB kTintC[2][4] = {
    {{1, 1, 1}, {0.8f, 0.8f, 0.8f}, {0.8f, 0.8f, 0.8f}, {0.8f, 0.8f, 0.8f}},
    {{0.4f, 0.4f, 0.4f}, {0.5f, 0.5f, 0.5f}, {0.6f, 0.6f, 0.6f}, {0.4f, 0.4f, 0.4f}},
};

struct DefaultLight {
    float position[3];
    RGB diffuse;
};
const DefaultLight kDefaultLights[4] = {
    {{-160, 50, 0}, {1.0f, 1.0f, 1.0f}},
    {{160, 50, 0}, {0.5f, 0.3f, 0.0f}},
    {{0, 50, 160}, {0.7f, 0.7f, 0.7f}},
    {{0, 50, -160}, {0.5f, 0.5f, 0.0f}},
};
// The first index is 1 for the large grid, the second the light slot. SetConstructionLights moves
// the lights here and leaves their colours alone.
const float kEditorPositions[2][4][3] = {
    {{-160, 50, 0}, {160, 50, 0}, {0, 50, 160}, {0, 50, -160}},
    {{160, 50, -160}, {-160, 50, 160}, {160, 50, 320}, {0, 50, -320}},
};

// The clamp keeps an unexpected theme number inside the four-row tables: -1 reads row 0 and 7
// reads row 3.
int ThemeIndex() { return std::clamp(CEngineMan::CurrentTheme(), 0, 3); }

CVector ToVector(const RGB& c) { return {c.r, c.g, c.b}; }

// Cuts rect to 0..width x 0..height and moves the same edges of other by as much, so that an
// unscaled blit's two rectangles stay the same size.
void ClipAlong(pf::Rect& rect, pf::Rect& other, int width, int height) {
    // With rect.left = -10 and other.left = 5, rect.left becomes 0 and other.left 15: the ten
    // hidden columns are skipped in both.
    if (rect.left < 0) {
        other.left -= rect.left;
        rect.left = 0;
    }
    if (rect.top < 0) {
        other.top -= rect.top;
        rect.top = 0;
    }
    // The far edges work the other way round: a right edge of 650 on a width of 640 takes 10 off
    // both right edges.
    if (rect.right > width) {
        other.right -= rect.right - width;
        rect.right = width;
    }
    if (rect.bottom > height) {
        other.bottom -= rect.bottom - height;
        rect.bottom = height;
    }
}

// The blit's rectangles clipped to both surfaces (the source's only for an unscaled blit): false
// when nothing is left to blit.
bool ClipBltRects(pf::Surface* dest, const pf::Rect* destRect, pf::Surface* src, const pf::Rect* srcRect,
                  uint32_t flags, pf::Rect& d, pf::Rect& s) {
    if (!dest) return false;
    pf::SurfaceDesc desc;
    if (pf::Failed(dest->GetSurfaceDesc(&desc))) return false;
    const int W = static_cast<int>(desc.width), H = static_cast<int>(desc.height);
    // Rejects a rectangle that starts beyond the surface or has its edges reversed. One that only
    // hangs over an edge goes on to be clipped.
    if (destRect && (destRect->left > W || destRect->top > H || destRect->left > destRect->right ||
                     destRect->bottom < destRect->top))
        return false;
    d = destRect ? *destRect : pf::Rect{0, 0, W, H};
    // Without a source rectangle the source is taken from its top left corner at the destination's
    // size, which makes the blit unscaled.
    s = srcRect ? *srcRect : pf::Rect{0, 0, d.right - d.left, d.bottom - d.top};
    // Measured before any clipping, since it is the requested sizes that decide whether the blit
    // scales.
    const bool unscaled =
        (s.right - s.left) == (d.right - d.left) && (s.bottom - s.top) == (d.bottom - d.top);
    ClipAlong(d, s, W, H);
    // The source is clipped the same way, so that a rectangle reaching past the source surface
    // is cut rather than refused (or read out of bounds).
    if (src && unscaled && !(flags & pf::DDBLT_COLORFILL)) {
        pf::SurfaceDesc sd;
        if (pf::Succeeded(src->GetSurfaceDesc(&sd))) {
            const int SW = static_cast<int>(sd.width), SH = static_cast<int>(sd.height);
            // The roles are swapped here: the source is cut to its own surface and the destination
            // shrinks with it. A 100 wide blit from a 60 wide source becomes 60 wide on both
            // sides.
            ClipAlong(s, d, SW, SH);
        }
    }
    // A rectangle wholly outside ends up empty or reversed: left -20 and right -5 become 0 and -5,
    // so nothing is left.
    return d.right > d.left && d.bottom > d.top;
}

}  // namespace

CEngineMan* CEngineMan::s_instance = nullptr;

CEngineMan::CEngineMan() { s_instance = this; }

CEngineMan::~CEngineMan() {
    // Another manager constructed later has replaced the pointer and must stay reachable through
    // Instance().
    if (s_instance == this) s_instance = nullptr;
    // StopEngine returns early when there is neither device nor scene, so overlays and pointer are
    // deleted here as well. The particle systems are destroyed again below for the same reason.
    ClearOverlays();
    StopEngine();
    DestroyAllParticleSystems();
}

// Only sets flags and returns 0; device and scene are made by CreateDevice and CreateScene.
int CEngineMan::StartManager() {
    m_pointerShown = true;
    m_bStarted = true;
    return 0;
}

int CEngineMan::StopManager() {
    StopEngine();
    m_bStarted = false;
    return 0;
}

bool CEngineMan::CreateDevice(SDL_Window* window, bool fullScreen, int mode) {
    // The engine makes devices for modes 0 and 1 only; any other mode asks for 0 x 0.
    SScreenSize size;
    if (mode == kScreen640 || mode == kScreen800) GetScreenSize(mode, size);
    // The game always runs in 16-bit colour.
    m_device = QUCreateDevice(window, fullScreen ? 0xA : 0xB, size.width, size.height, 16);
    return m_device != nullptr;
}

// Needs the device from CreateDevice and returns false without it. The steps build on each other:
// the camera needs the scene's root, the viewport and surface manager need the device, and the
// lights need the scene.
bool CEngineMan::CreateScene() {
    if (!m_device) return false;
    m_scene = new CScene();
    m_scene->SetAmbient(0);
    m_sceneRoot = m_scene->GetRoot(0);

    m_cameraController = new CCameraController(m_sceneRoot);
    m_cameraController->SetPosition(0, 0, 0);
    m_cameraController->LookAt(20, 250, -50);

    // The device was made at the application's screen size.
    m_viewports[0] = new CViewport(m_device, 0, 0, m_device->GetWidth(), m_device->GetHeight());
    m_viewports[0]->SetBackgroundColour(0, 0, 0);
    // Clearing stays on until SetBackground has a bitmap that covers the whole viewport.
    m_viewports[0]->SetClearTarget(true);

    m_surfaceMan = new CSurfaceMan(m_device->GetDirectDraw());
    // Registered before the pointer's overlay is made, so that the surface manager is already in
    // place for bitmaps. StopEngine withdraws it.
    SetBitmapSurfaces(m_surfaceMan);

    m_overlays.clear();
    // SetPointerImage works without a scene, so a pointer may already exist here.
    delete m_pointer;
    m_pointer = new CBitmapOverlay(kPointerBitmap);
    m_pointerId = kPointerBitmap;

    CreateDefaultLights();
    return true;
}

// Can be called repeatedly: once device and scene are null it returns at once. Things are released
// before what they were built on, with the device last, and each pointer is nulled so that the
// guards in the other methods hold afterwards.
void CEngineMan::StopEngine() {
    // Either one is enough to go on, because a device can exist without CreateScene having been
    // called.
    if (!m_device && !m_scene) return;
    DestroyAllEngineTextures();
    // Has to come before the scene is deleted, as RemoveLight does nothing without one.
    for (int i = 0; i < kLightSlots; ++i) RemoveLight(i);
    DestroyAllParticleSystems();
    delete m_background;
    m_background = nullptr;
    m_backgroundId = -1;
    ClearOverlays();
    // Withdraws the registration only if it is still this manager's own, and before the delete, so
    // that no pointer to a deleted surface manager stays registered.
    if (GetBitmapSurfaces() == m_surfaceMan) SetBitmapSurfaces(nullptr);
    delete m_surfaceMan;
    m_surfaceMan = nullptr;
    for (CViewport*& v : m_viewports) {
        delete v;
        v = nullptr;
    }
    // The controller's camera hangs below the scene's root, so the controller goes before the
    // scene.
    delete m_cameraController;
    m_cameraController = nullptr;
    delete m_scene;
    m_scene = nullptr;
    if (m_device) QUDestroyDevice(m_device);
    m_device = nullptr;
    m_sceneRoot = nullptr;
}

pf::DirectDraw* CEngineMan::GetDirectDraw() const { return m_device ? m_device->GetDirectDraw() : nullptr; }

// --- Frame ----------------------------------------------------------------------------------

void CEngineMan::UpdateOverlays() {
    // Messages are handled after drawing, so a pointer that is hidden, shown or given a new image
    // here changes on screen with the next call.
    RestoreSurfaces();
    DrawOverlays();
    HandleOverlayMessages();
}

void CEngineMan::RestoreSurfaces() {
    if (!m_device) return;
    // A lost surface has to be restored before it can be drawn to; the one in good order is left
    // as it is.
    if (pf::Surface* back = m_device->GetBackBuffer(); back && back->IsLost() != pf::DD_OK) back->Restore();
    if (pf::Surface* primary = m_device->GetPrimary(); primary && primary->IsLost() != pf::DD_OK)
        primary->Restore();
}

void CEngineMan::DrawOverlays() {
    if (!m_device) return;
    // A copy: drawing may add or remove overlays. The lists are kept between frames so that a
    // frame allocates nothing once they have grown to the screen's overlay count.
    m_drawList.assign(m_overlays.begin(), m_overlays.end());
    // Kept in a list that grows, so a third on-top overlay is drawn rather than overrunning.
    m_onTopList.clear();
    // AddOverlay inserts at the front, so the newest overlay is drawn first and older ones cover
    // it. On-top overlays are set aside and keep that order among themselves.
    for (COverlayBase* o : m_drawList) {
        if (!o->IsVisible()) continue;
        if (o->IsOnTop())
            m_onTopList.push_back(o);
        else
            o->DrawTo(m_device);
    }
    for (COverlayBase* o : m_onTopList) o->DrawTo(m_device);
    // Drawn last so that the pointer lies over every overlay, including the on-top ones.
    if (m_pointerShown && m_pointer) {
        // The bitmap is offset from the mouse position: a mouse at (100, 100) puts its top left
        // corner at (85, 98).
        m_pointer->SetPosition(m_mouseX - 15, m_mouseY - 2);
        m_pointer->BlitTo(m_device->GetBackBuffer());
    }
}

void CEngineMan::HandleOverlayMessages() {
    CEngineHost& host = EngineHost();
    // Hide is taken before show, so when both are waiting the pointer ends up shown. Each call
    // removes one message of an id; further ones wait for later frames.
    if (host.TakeQueuedMessage(ZANKMSG_HIDE_POINTER)) m_pointerShown = false;
    if (host.TakeQueuedMessage(ZANKMSG_SHOW_POINTER)) m_pointerShown = true;
    double image = 0.0;
    // The message's parameter is a double that carries the bitmap id.
    if (host.TakeLatchedMessage(ZANKMSG_SET_POINTER_IMAGE, image)) SetPointerImage(static_cast<int>(image));
}

// Presents first and draws afterwards: the flip shows the picture finished since the last call,
// and the new scene stays in the back buffer for UpdateOverlays to complete. Drawing overlays
// before this call's scene would let the scene paint over them.
void CEngineMan::RenderFrame(uint32_t dtMs) {
    if (!m_device) return;
    m_lastStepMs = dtMs;
    if (m_cameraController) m_cameraController->Update(dtMs);
    // The host leaves the values alone when there is no window, so a position given to
    // SetMousePosition is kept and takes effect here.
    EngineHost().GetMouse(m_pendingMouseX, m_pendingMouseY);
    m_mouseX = m_pendingMouseX;
    m_mouseY = m_pendingMouseY;
    if (m_device->UsesViewportUpdates())
        m_device->UpdateViewport(m_viewports[0]);
    else
        m_device->Flip();
    RenderScene();
    UpdateAllParticleSystems(dtMs);
}

void CEngineMan::RenderScene() {
    if (!m_device || !m_scene || !m_viewports[0] || !m_cameraController) return;
    CViewport* viewport = m_viewports[0];
    // Has to be painted before the scene, and over the whole viewport, because SetBackground
    // turned clearing off.
    if (m_background) {
        pf::Surface* surface = m_background->GetSurface();
        pf::Surface* back = m_device->GetBackBuffer();
        pf::Rect dest{0, 0, viewport->GetWidth(), viewport->GetHeight()};
        pf::Rect whole{0, 0, m_background->GetWidth(), m_background->GetHeight()};
        // The scene covers most of the background: the device copies it only where the scene's
        // opaque triangles leave the back buffer showing.
        pf::Device* d3d = m_device->GetD3DDevice();
        pf::Surface* target = nullptr;
        // GetRenderTarget hands out a counted reference. It is released at once since the pointer
        // is only compared with the back buffer below.
        if (d3d && !viewport->UsesSoftware() && pf::Succeeded(d3d->GetRenderTarget(&target)))
            target->Release();
        pf::Rect d, s;
        // The device's own background copy is used only when it renders into this back buffer and
        // clipping leaves something to copy. Otherwise, as with a software viewport, the plain Blt
        // covers the whole area.
        if (target && target == back && surface && ClipBltRects(back, &dest, surface, &whole, 0, d, s))
            d3d->BltBackground(&d, surface, &s);
        else
            Blt(back, &dest, surface, &whole, 0, nullptr);
    }
    CCamera* camera = m_cameraController->GetCamera();
    viewport->RenderPass1(camera, m_scene);
    viewport->RenderScene(camera, m_scene);
}

void CEngineMan::SetMousePosition(int x, int y) {
    m_pendingMouseX = x;
    m_pendingMouseY = y;
}

// --- Overlays -------------------------------------------------------------------------------

void CEngineMan::AddOverlay(COverlayBase* overlay) {
    // The manager takes over the overlay: ClearOverlays deletes whatever is still in the list.
    if (overlay) m_overlays.push_front(overlay);
}

// Takes out every entry for the overlay without deleting it, so the caller owns it again.
void CEngineMan::RemoveOverlay(COverlayBase* overlay) { m_overlays.remove(overlay); }

void CEngineMan::DeleteOverlay(COverlayBase* overlay) {
    m_overlays.remove(overlay);
    delete overlay;
}

bool CEngineMan::HasOverlay(COverlayBase* overlay) const {
    return std::find(m_overlays.begin(), m_overlays.end(), overlay) != m_overlays.end();
}

void CEngineMan::ClearOverlays() {
    // An overlay inserted twice is deleted once.
    std::vector<COverlayBase*> all(m_overlays.begin(), m_overlays.end());
    // Sorting by address puts equal pointers side by side, which std::unique needs to drop the
    // repeats.
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    // Emptied before the deletes, so the list never holds a pointer to a deleted overlay.
    m_overlays.clear();
    for (COverlayBase* o : all) delete o;
    delete m_pointer;
    m_pointer = nullptr;
    m_pointerId = -1;
}

void CEngineMan::SetPointerImage(int bitmapId) {
    // The image already showing is not read again (the first screen asks for the pointer the
    // scene was made with); one that failed to load is tried again.
    if (m_pointer && bitmapId == m_pointerId && m_pointer->GetSurface()) return;
    delete m_pointer;
    m_pointer = new CBitmapOverlay(bitmapId);
    m_pointerId = bitmapId;
}

// Makes the pointer's overlay anew from the same id, which SetPointerImage would skip while the
// image has a surface.
void CEngineMan::RecreatePointer() {
    if (!m_pointer) return;
    delete m_pointer;
    m_pointer = new CBitmapOverlay(m_pointerId);
}

// --- Background -----------------------------------------------------------------------------

bool CEngineMan::SetBackground(int bitmapId) {
    if (bitmapId == m_backgroundId) return false;
    delete m_background;
    m_background = nullptr;
    // Stays -1 if the load fails, so asking for the same id again makes another attempt instead of
    // returning early.
    m_backgroundId = -1;
    // Clearing is switched back on before loading, so that with no bitmap the viewport still
    // starts each frame from its background colour.
    if (m_viewports[0]) m_viewports[0]->SetClearTarget(true);
    if (bitmapId == -1) return false;
    m_background = LoadBitmap(bitmapId);
    if (!m_background) return false;
    if (m_viewports[0]) m_viewports[0]->SetClearTarget(false);
    m_backgroundId = bitmapId;
    return true;
}

CBitmap* CEngineMan::LoadBitmap(int id) { return EngineHost().LoadBitmap(id); }

COverlayBase* CEngineMan::AddCompoundOverlay(int assetId, int value) {
    COverlayBase* overlay = EngineHost().CreateCompoundOverlay(assetId, value);
    if (overlay) AddOverlay(overlay);
    return overlay;
}

// --- Lights ---------------------------------------------------------------------------------

int CEngineMan::AddLight(const pf::Light& light) {
    if (!m_scene) return -1;
    for (int i = 0; i < kLightSlots; ++i) {
        // Asks the scene directly: this class's GetLight reports slots above 4 as empty in bright
        // mode, and a light there would be overwritten.
        if (!m_scene->GetLight(i, nullptr)) {
            m_scene->SetLight(i, light);
            return i;
        }
    }
    return -1;
}

void CEngineMan::RemoveLight(int slot) {
    if (m_scene && m_scene->GetLight(slot, nullptr)) m_scene->RemoveLight(slot);
}

bool CEngineMan::GetLight(int slot, pf::Light* out) const {
    if (!m_scene) return false;
    // In bright mode only slots 0 to 4 are reported. Lights above that stay in the scene and are
    // reported again in dim mode.
    if (m_lightingMode == kLightingBright && slot > 4) return false;
    return m_scene->GetLight(slot, out);
}

void CEngineMan::SetLight(int slot, const pf::Light& light) {
    if (m_scene) m_scene->SetLight(slot, light);
}

std::vector<pf::Light> CEngineMan::GetActiveLights() const {
    std::vector<pf::Light> lights;
    const int last = m_lightingMode == kLightingBright ? 4 : kLightSlots - 1;
    for (int i = 0; i <= last; ++i) {
        pf::Light l;
        if (GetLight(i, &l)) lights.push_back(l);
    }
    return lights;
}

void CEngineMan::CreateDefaultLights() {
    for (const DefaultLight& d : kDefaultLights) {
        pf::Light l;
        l.type = pf::D3DLIGHT_POINT;
        l.range = 120.0f;
        l.attenuation0 = 1.0f;
        l.attenuation1 = l.attenuation2 = 0.0f;
        l.ambient = {0.15f, 0.15f, 0.15f, 1.0f};
        l.diffuse = {d.diffuse.r, d.diffuse.g, d.diffuse.b, 1.0f};
        l.position = {d.position[0], d.position[1], d.position[2]};
        AddLight(l);
    }
}

void CEngineMan::SetLighting(uint8_t mode) {
    if (!m_scene) return;
    // An empty slot 0 is taken to mean that the main lights are missing, for example after
    // RemoveLight(0).
    if (!m_scene->GetLight(0, nullptr)) CreateDefaultLights();
    // Set before anything else is looked up, because the background colour and the tints read this
    // member. Any non-zero mode counts as bright.
    m_lightingMode = mode ? kLightingBright : kLightingDim;
    const ThemeLights& t = (m_lightingMode == kLightingBright ? kBright : kDim)[ThemeIndex()];
    for (int i = 0; i < 4; ++i) {
        pf::Light l;
        // Reading the light first keeps its position, range and alpha; only the colours are
        // replaced below. An empty slot is left empty.
        if (!GetLight(i, &l)) continue;
        l.diffuse.r = t.diffuse[i].r;
        l.diffuse.g = t.diffuse[i].g;
        l.diffuse.b = t.diffuse[i].b;
        const RGB ambient = i == 0 ? t.ambient0 : RGB{0, 0, 0};
        l.ambient.r = ambient.r;
        l.ambient.g = ambient.g;
        l.ambient.b = ambient.b;
        SetLight(i, l);
    }
    ApplyBackgroundColour(ThemeIndex());
    // Comes last, after lights and mode have their new values.
    if (m_sceneRoot) ApplySceneLightingToTree(m_sceneRoot);
}

void CEngineMan::ApplyBackgroundColour(int theme) {
    if (!m_viewports[0]) return;
    // Bright mode with theme 1, for example, gives (198, 255, 253). The theme is clamped again
    // because callers may pass any number.
    const uint8_t* c = kBackground[m_lightingMode == kLightingBright ? 1 : 0][std::clamp(theme, 0, 3)];
    m_viewports[0]->SetBackgroundColour(c[0], c[1], c[2]);
}

// Moves the four main lights for the editor and sets their reach: 240 for the small grid, 720 for
// the large one. Empty slots are skipped.
void CEngineMan::SetConstructionLights(bool largeGrid) {
    const int g = largeGrid ? 1 : 0;
    for (int i = 0; i < 4; ++i) {
        pf::Light l;
        if (!GetLight(i, &l)) continue;
        l.position = {kEditorPositions[g][i][0], kEditorPositions[g][i][1], kEditorPositions[g][i][2]};
        l.range = largeGrid ? 720.0f : 240.0f;
        SetLight(i, l);
    }
}

// The lights go black but keep their slots and positions, so SetLighting can colour them again
// without creating new ones.
void CEngineMan::ZeroMainLights() {
    for (int i = 0; i < 4; ++i) {
        pf::Light l;
        if (!GetLight(i, &l)) continue;
        l.diffuse.r = l.diffuse.g = l.diffuse.b = 0.0f;
        l.ambient.r = l.ambient.g = l.ambient.b = 0.0f;
        SetLight(i, l);
    }
}

// Follows mode and theme: bright with theme 1 gives (0.8, 0.9, 1.0), dim with theme 1 (0.4, 0.4,
// 0.7).
CVector CEngineMan::GetCarTintColour() const {
    return ToVector(kCarTint[m_lightingMode == kLightingBright ? 1 : 0][ThemeIndex()]);
}

CVector CEngineMan::GetTintColourA() const { return {1, 0, 0}; }

CVector CEngineMan::GetTintColourB() const { return {0, 1, 0}; }

CVector CEngineMan::GetTintColourC() const {
    return ToVector(kTintC[m_lightingMode == kLightingBright ? 1 : 0][ThemeIndex()]);
}

// --- Surfaces -------------------------------------------------------------------------------

pf::Surface* CEngineMan::CreateDDSurface(int width, int height, const pf::PixelFormat* format) {
    return CSurfaceMan::CreateDDSurface(GetDirectDraw(), width, height, format, false, false);
}

bool CEngineMan::Blt(pf::Surface* dest, const pf::Rect* destRect, pf::Surface* src, const pf::Rect* srcRect,
                     uint32_t flags, const pf::BltFx* fx) {
    pf::Rect d, s;
    // A blit clipped away completely counts as done, so callers may pass rectangles that lie off
    // the screen.
    if (!ClipBltRects(dest, destRect, src, srcRect, flags, d, s)) return true;
    // A colour fill reads no source, so it gets no source rectangle.
    const pf::Rect* sp = (flags & pf::DDBLT_COLORFILL) ? nullptr : &s;
    // Our blitter never reports busy; the bound only guards against a surface that always would.
    for (int tries = 0; tries < 100000; ++tries) {
        // DDBLT_DONOTWAIT makes a busy surface return at once, and the loop yields to other
        // threads before trying again. Any other result, success or failure, ends the loop.
        const pf::HResult hr = dest->Blt(&d, src, sp, flags | pf::DDBLT_DONOTWAIT, fx);
        if (hr != pf::DDERR_WASSTILLDRAWING) break;
        std::this_thread::yield();
    }
    return true;
}

CVector CEngineMan::GetCameraPosition() const {
    // Without a scene the three camera getters describe a camera at the origin looking along
    // negative x with y up, so callers need no check of their own.
    return m_cameraController ? m_cameraController->GetPosition() : CVector();
}

CVector CEngineMan::GetCameraDirection() const {
    return m_cameraController ? m_cameraController->GetDirection() : CVector(-1, 0, 0);
}

CVector CEngineMan::GetCameraUp() const {
    return m_cameraController ? m_cameraController->GetUp() : CVector(0, 1, 0);
}

int CEngineMan::CurrentTheme() { return ShellServices().GetWorldTheme(); }

// Null before a manager is constructed and after the current one is destroyed.
CEngineMan* CEngineMan::Instance() { return s_instance; }
