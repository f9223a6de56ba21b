// The engine manager's place in the game program: the host through which it reaches the window,
// the event manager and the asset manager, and the first screen it shows until the front end
// builds its screen worlds (the main screen's background, camera and pointer, a title panel and
// the current theme's generated scene).
#pragma once

class CEngineMan;
class CAssetMan;
class CBitmapOverlay;
class CZankMesh;

// Installs the host that forwards the engine manager's requests to the application's managers.
void InstallEngineHost();
void RemoveEngineHost();

class CFirstScreen {
public:
    // Main screen background for the resolution (0: 640 x 480, 1: 800 x 600).
    void Show(CEngineMan& engine, CAssetMan* assets, int resolution);
    void Hide(CEngineMan& engine);

private:
    CBitmapOverlay* m_title = nullptr;
    CZankMesh* m_scene = nullptr;
};

CFirstScreen& GetFirstScreen();
