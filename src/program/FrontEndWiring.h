// What the front end's screen worlds reach in the running game: the engine manager's background
// and camera, the event manager's pointer messages, and the workshop's car (its reload, skin,
// tyres and ratings).
#pragma once

#include "screens/FrontEndWorlds.h"

class CApp;

class CProgramFrontEndHost : public CFrontEndWorldHost {
public:
    explicit CProgramFrontEndHost(CApp& app) : m_app(app) {}
    int GetScreenMode() override;
    void ApplyCampaignProgress() override;
    void SetBackground(int bitmapId) override;
    void PostMessage(int id) override;
    void SetCursorImage(int bitmapId) override;
    CCameraController* GetCameraController() override;
    void ShowMainScene(bool shown) override;
    void ReloadCar(CWorldObject& car, int carAssetId, int fromAssetId) override;
    bool SetCarSkin(CWorldObject& car, int carAssetId, int skin) override;
    bool SetCarTyre(CWorldObject& car, int carAssetId, int tyre) override;
    float GetCarGripRating(CWorldObject& car, int carAssetId) override;
    float GetCarSpeedRating(CWorldObject& car, int carAssetId) override;

private:
    CApp& m_app;
};
