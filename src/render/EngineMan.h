#pragma once
// The game's one owner of the 3D engine: the device for the screen mode, the scene with its
// camera controller, viewport and lights, the 2D overlays drawn over the 3D picture, the software
// mouse pointer, the screen's background bitmap and the per-theme lighting. Each update calls
// UpdateOverlays early and RenderFrame after the drivers.
#include <cstdint>
#include <list>
#include <vector>

#include "app/ManagerInterface.h"
#include "app/UpdateTime.h"
#include "platform/d3d.h"
#include "platform/ddraw.h"
#include "render/Vector.h"

class CBitmap;
class CCameraController;
class CEntity;
class COverlayBase;
class CRenderDevice;
class CScene;
class CSurfaceMan;
class CViewport;
struct SDL_Window;

class CEngineMan : public CManagerInterface {
public:
    static constexpr int kLightSlots = 100;
    static constexpr int kPointerBitmap = 28001;

    CEngineMan();
    ~CEngineMan() override;

    int StartManager() override;
    int StopManager() override;

    // mode 0: 640x480, 1: 800x600. False when no device could be made.
    bool CreateDevice(SDL_Window* window, bool fullScreen, int mode);
    bool CreateScene();

    // First half of the frame: restore surfaces, draw the overlays and the pointer onto the back
    // buffer, take the pointer messages.
    void UpdateOverlays();
    void RestoreSurfaces();
    void DrawOverlays();
    void HandleOverlayMessages();
    // Second half: camera, mouse copy, present, render the next scene, particles, the camera's
    // move and the particles by an update of dtMs. Without a length, by the last one given: a
    // screen drawn again at once, within an update, takes the update's step again, as it always
    // has.
    void RenderFrame(uint32_t dtMs);
    void RenderFrame() { RenderFrame(m_lastStepMs); }
    void RenderScene();

    // Overlays (made and deleted by their users), drawn each update in list order after the
    // scene: AddOverlay puts one at the front, so it is drawn before, and under, those already
    // listed; only on-top overlays are drawn after all the others.
    void AddOverlay(COverlayBase* overlay);
    void RemoveOverlay(COverlayBase* overlay);
    void DeleteOverlay(COverlayBase* overlay);
    bool HasOverlay(COverlayBase* overlay) const;
    void ClearOverlays();
    // Loads the pointer's image, unless that image is already loaded.
    void SetPointerImage(int bitmapId);
    void RecreatePointer();
    COverlayBase* GetPointerOverlay() const { return m_pointer; }
    bool IsPointerShown() const { return m_pointerShown; }

    // Background bitmap of the screen (-1 clears).
    bool SetBackground(int bitmapId);
    CBitmap* GetBackground() const { return m_background; }
    int GetBackgroundId() const { return m_backgroundId; }

    // Lights and lighting.
    int AddLight(const pf::Light& light);
    // The form the world objects call: the kind of light is accepted and not used (every slot
    // holds one light record whatever its kind).
    int AddLight(const pf::Light& light, int kind) {
        (void)kind;
        return AddLight(light);
    }
    void RemoveLight(int slot);
    bool GetLight(int slot, pf::Light* out) const;
    void SetLight(int slot, const pf::Light& light);
    std::vector<pf::Light> GetActiveLights() const;
    void CreateDefaultLights();
    // Lighting modes: the dim set of lights or the bright one, in the theme's colours.
    enum ELighting : uint8_t { kLightingDim = 0, kLightingBright = 1 };
    void SetLighting(uint8_t mode);
    // The form the world theme's switch calls; "quiet" asks for nothing more than the plain
    // form does (the re-lighting writes no log), so both re-light alike.
    void SetLighting(uint8_t mode, bool quiet) {
        (void)quiet;
        SetLighting(mode);
    }
    uint8_t GetLightingMode() const { return m_lightingMode; }
    // A new world theme re-applies the current lighting mode in the new theme's colours (the
    // asset manager's host calls it when the theme changes).
    void WorldThemeChanged() { SetLighting(m_lightingMode); }
    void ApplyBackgroundColour(int theme);
    void SetConstructionLights(bool largeGrid);
    void ZeroMainLights();
    CVector GetCarTintColour() const;
    CVector GetTintColourA() const;
    CVector GetTintColourB() const;
    CVector GetTintColourC() const;

    // Surfaces and blits.
    pf::Surface* CreateDDSurface(int width, int height, const pf::PixelFormat* format);
    // Clips the destination rectangle to the destination surface (moving the source alike) and
    // blits without waiting, retrying while the surface is busy. Always true.
    static bool Blt(pf::Surface* dest, const pf::Rect* destRect, pf::Surface* src, const pf::Rect* srcRect,
                    uint32_t flags, const pf::BltFx* fx);

    // Bitmaps by asset id, through the engine host (the asset manager in the game, a fake host
    // in tests).
    static CBitmap* LoadBitmap(int id);

    CRenderDevice* GetDevice() const { return m_device; }
    pf::DirectDraw* GetDirectDraw() const;
    CScene* GetScene() const { return m_scene; }
    CEntity* GetSceneRoot() const { return m_sceneRoot; }
    CSurfaceMan* GetSurfaceMan() const { return m_surfaceMan; }
    CCameraController* GetCameraController() const { return m_cameraController; }
    CViewport* GetViewport() const { return m_viewports[0]; }
    CVector GetCameraPosition() const;
    CVector GetCameraDirection() const;
    CVector GetCameraUp() const;
    int GetMouseX() const { return m_mouseX; }
    int GetMouseY() const { return m_mouseY; }
    // Where the next RenderFrame reads the mouse from when no window does (tests, benchmarks).
    void SetMousePosition(int x, int y);

    // The computer drivers' and the race results' debug lines: shown nowhere in this game.
    void AddDebugText(const char* text) { (void)text; }
    void AddDebugText(int line, const char* text) { (void)line, (void)text; }
    // A compound overlay made from its asset by the front end (through the engine host) and
    // added to the overlays drawn every update as AddOverlay adds; null when the host makes none.
    COverlayBase* AddCompoundOverlay(int assetId, int value);

    // The engine manager of the run (the latest made), for the parts that light meshes.
    static CEngineMan* Instance();

    // The current world theme (0 jungle, 1 ice, 2 desert, 3 city) as the asset manager keeps it.
    static int CurrentTheme();

private:
    void StopEngine();

    static CEngineMan* s_instance;

    CCameraController* m_cameraController = nullptr;
    CSurfaceMan* m_surfaceMan = nullptr;
    CRenderDevice* m_device = nullptr;
    CViewport* m_viewports[4] = {};
    CScene* m_scene = nullptr;
    CEntity* m_sceneRoot = nullptr;
    bool m_pointerShown = true;
    int m_mouseX = 0;
    int m_mouseY = 0;
    int m_pendingMouseX = 0;
    int m_pendingMouseY = 0;
    uint32_t m_lastStepMs = kReferenceUpdateMs;
    COverlayBase* m_pointer = nullptr;
    std::list<COverlayBase*> m_overlays;
    // DrawOverlays' working lists, kept to spare an allocation each frame.
    std::vector<COverlayBase*> m_drawList;
    std::vector<COverlayBase*> m_onTopList;
    CBitmap* m_background = nullptr;
    int m_backgroundId = -1;
    // The track editor and track loader set the mode; until then the bright set.
    uint8_t m_lightingMode = kLightingBright;
    int m_pointerId = -1;
};
