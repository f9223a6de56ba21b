#pragma once
// The first screen's picture until the front end builds its screen worlds: the main screen's
// background, camera and pointer, a title panel over it and the current theme's generated scene.
// The game program shows it when the engine starts; benchmarks and tests use it as a whole frame.

class CAssetMan;
class CBitmapOverlay;
class CEngineMan;
class CMesh;

class CFirstScreen {
public:
    // resolution 0: 640 x 480, 1: 800 x 600. A missing bitmap or mesh leaves its part out.
    void Show(CEngineMan& engine, CAssetMan* assets, int resolution);
    // Before the engine manager stops.
    void Hide(CEngineMan& engine);
    CMesh* GetScene() const { return m_scene; }

private:
    CBitmapOverlay* m_title = nullptr;
    CMesh* m_scene = nullptr;
};

CFirstScreen& GetFirstScreen();
