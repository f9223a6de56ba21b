#pragma once
// The front end's screen worlds: the worlds behind the menus. Eleven small ones only choose the
// background picture behind their panels, show or hide the mouse pointer and place the camera;
// the workshop world shows the chosen car turning on a podium. Each switches off (clears the
// shared world content, hides the pointer...) only while its own world type is the current one,
// so a world that is not shown never undoes what the shown one set up.
#include <memory>
#include <vector>

#include "render/Vector.h"
#include "world/WorldMan.h"

class CCameraController;
class CWorldObject;

// What the front-end worlds need of the engine, the event manager, the campaign and the cars.
// The game program installs one over the real managers; every default does nothing, so a world
// made without one (tests, tools) stays quiet.
class CFrontEndWorldHost {
public:
    virtual ~CFrontEndWorldHost() = default;
    // 0: 640 x 480, 1: 800 x 600 (2: 1024 x 768 takes the 800 x 600 pictures).
    virtual int GetScreenMode() { return 0; }
    // The screen's background picture; -1 clears it.
    virtual void SetBackground(int /*bitmapId*/) {}
    // Posts an event message (3 hides the pointer, 4 shows it).
    virtual void PostMessage(int /*id*/) {}
    virtual void SetCursorImage(int /*bitmapId*/) {}
    virtual CCameraController* GetCameraController() { return nullptr; }
    // The world map's campaign: the node states of the stored progress, applied again.
    virtual void ApplyCampaignProgress() {}
    // The main screen's 3D scene and title behind the main menu, shown while it is current.
    virtual void ShowMainScene(bool /*shown*/) {}

    // The workshop's car. carAssetId is the car record shown (the detailed workshop car); the
    // object may be the car itself or, while cars cannot be made, its body as a plain object.
    // Reloads the record's driving values from another car's record, keeping skin and tyre.
    virtual void ReloadCar(CWorldObject& /*car*/, int /*carAssetId*/, int /*fromAssetId*/) {}
    virtual bool SetCarSkin(CWorldObject& /*car*/, int /*carAssetId*/, int /*skin*/) { return false; }
    virtual bool SetCarTyre(CWorldObject& /*car*/, int /*carAssetId*/, int /*tyre*/) { return false; }
    virtual float GetCarGripRating(CWorldObject& /*car*/, int /*carAssetId*/) { return 0.0f; }
    virtual float GetCarSpeedRating(CWorldObject& /*car*/, int /*carAssetId*/) { return 0.0f; }
};

// What every front-end world shares: its host, whether it is the world shown, and the helpers
// for backgrounds and the pointer.
class CFrontEndWorldMan : public CWorldMan {
public:
    enum { kHidePointer = 3, kShowPointer = 4 };
    static constexpr int kPointerImage = 28001;

    CFrontEndWorldMan(CWorldContent& content, CFrontEndWorldHost& host, int worldType, bool makesWorld)
        : CWorldMan(content), m_host(host), m_type(worldType), m_makesWorld(makesWorld) {}

    int StartManager() override;
    int StopManager() override;
    void Activate() override;
    void Deactivate() override;
    void Tick(uint32_t dtMs) override;

    int GetWorldType() const { return m_type; }
    // True from Activate until the world is switched off: its own type is the current one.
    bool IsCurrent() const { return m_current; }
    bool IsInitialised() const { return m_initialised; }
    CFrontEndWorldHost& Host() { return m_host; }

protected:
    // What the world does when it is switched on and off (only while it is the current world).
    virtual void OnActivate() {}
    virtual void OnDeactivate() { CWorldMan::Deactivate(); }
    // The background of the screen mode: the first picture from 800 x 600 up, the second below.
    void SetModeBackground(int largeId, int smallId);
    void ShowPointer() { m_host.PostMessage(kShowPointer); }
    void HidePointer() { m_host.PostMessage(kHidePointer); }
    // A world with content of its own ticks it; the others do nothing each update.
    bool MakesWorld() const { return m_makesWorld; }

private:
    CFrontEndWorldHost& m_host;
    int m_type;
    bool m_makesWorld;
    bool m_initialised = false;
    bool m_current = false;
};

// Type 4: the main menu. Sets the pointer image and looks at the main screen's scene.
class CWorldMainScreenMan : public CFrontEndWorldMan {
public:
    CWorldMainScreenMan(CWorldContent& c, CFrontEndWorldHost& h) : CFrontEndWorldMan(c, h, 4, true) {}
    static const CVector kCameraPosition, kCameraDirection, kCameraUp;

protected:
    void OnActivate() override;
    void OnDeactivate() override;
};

// Type 5: the play menu.
class CWorldMainScreen2Man : public CFrontEndWorldMan {
public:
    CWorldMainScreen2Man(CWorldContent& c, CFrontEndWorldHost& h) : CFrontEndWorldMan(c, h, 5, true) {}

protected:
    void OnActivate() override;
};

// Type 6: the pre-race pods (and the race-end choices).
class CWorldPreRaceMan : public CFrontEndWorldMan {
public:
    CWorldPreRaceMan(CWorldContent& c, CFrontEndWorldHost& h) : CFrontEndWorldMan(c, h, 6, true) {}

protected:
    void OnActivate() override;
    void OnDeactivate() override;
};

// The screens over a plain backdrop that hide the pointer again when they are left: the world
// map (7), track selection (8), multiplayer set-up (9), driver information (10) and the unused
// controller screen (12).
class CBackdropWorldMan : public CFrontEndWorldMan {
public:
    CBackdropWorldMan(CWorldContent& c, CFrontEndWorldHost& h, int type, int largeId, int smallId)
        : CFrontEndWorldMan(c, h, type, false), m_large(largeId), m_small(smallId) {}

protected:
    void OnActivate() override;
    void OnDeactivate() override;

private:
    int m_large, m_small;
};

// Type 7: the campaign's world map.
class CWorldMapMan : public CBackdropWorldMan {
public:
    CWorldMapMan(CWorldContent& c, CFrontEndWorldHost& h) : CBackdropWorldMan(c, h, 7, 33001, 33201) {}

protected:
    void OnActivate() override;
};

// Type 8: track selection. The mode is the track editor's load/save request, read and reset by
// the track file panel; the world itself does not act on it.
class CWorldTrackSelectorMan : public CBackdropWorldMan {
public:
    enum { kNone = -1, kLoad = 0, kSave = 1, kDelete = 2 };
    CWorldTrackSelectorMan(CWorldContent& c, CFrontEndWorldHost& h)
        : CBackdropWorldMan(c, h, 8, 35011, 34011) {}
    int StartManager() override;
    int StopManager() override;
    void SetMode(int mode) { m_mode = mode; }
    int GetMode() const { return m_mode; }

private:
    int m_mode = kNone;
};

class CWorldMultiPlayerMan : public CBackdropWorldMan {
public:
    CWorldMultiPlayerMan(CWorldContent& c, CFrontEndWorldHost& h)
        : CBackdropWorldMan(c, h, 9, 35011, 34011) {}
};

class CWorldDriverInfoMan : public CBackdropWorldMan {
public:
    CWorldDriverInfoMan(CWorldContent& c, CFrontEndWorldHost& h)
        : CBackdropWorldMan(c, h, 10, 35011, 34011) {}
};

class CWorldControllerMan : public CBackdropWorldMan {
public:
    CWorldControllerMan(CWorldContent& c, CFrontEndWorldHost& h)
        : CBackdropWorldMan(c, h, 12, 23502, 23602) {}
};

// Type 11: the options keep whatever background the screen before them left.
class CWorldOptionsMan : public CFrontEndWorldMan {
public:
    CWorldOptionsMan(CWorldContent& c, CFrontEndWorldHost& h) : CFrontEndWorldMan(c, h, 11, true) {}

protected:
    // The panel slides in over the main screen's picture (its title and scene), which the main
    // screen's own world takes away when it is left; without it the options stand on the bare
    // clear colour, and after a restart into the options there is no main screen before them.
    void OnActivate() override {
        ShowPointer();
        Host().ShowMainScene(true);
    }
    void OnDeactivate() override {
        Host().ShowMainScene(false);
        CFrontEndWorldMan::OnDeactivate();
    }
};

// Type 13: the videos, without a pointer.
class CWorldVideoPlayMan : public CFrontEndWorldMan {
public:
    CWorldVideoPlayMan(CWorldContent& c, CFrontEndWorldHost& h) : CFrontEndWorldMan(c, h, 13, false) {}

protected:
    // The start-up picture (the main screen's title and scene, shown when the engine starts)
    // must not show round the video panel while it slides in.
    void OnActivate() override {
        HidePointer();
        Host().ShowMainScene(false);
    }
};

// Type 14: the publisher's logo, over its own background (none unless one is set).
class CWorldGenMan : public CFrontEndWorldMan {
public:
    CWorldGenMan(CWorldContent& c, CFrontEndWorldHost& h) : CFrontEndWorldMan(c, h, 14, false) {}
    void SetBackgroundId(int id) { m_background = id; }
    int GetBackgroundId() const { return m_background; }

protected:
    // As the video world: the logo slides in over its own background alone.
    void OnActivate() override {
        Host().ShowMainScene(false);
        Host().SetBackground(m_background);
    }
    void OnDeactivate() override;

private:
    int m_background = -1;
};

// Type 0: the workshop. The chosen car turns on a podium, half a radian a second, from 50 ms
// after it was shown; the workshop panel chooses the car, skin and tyres through it.
class CWorldWorkshopMan : public CFrontEndWorldMan {
public:
    static constexpr int kPodiumAsset = 60492;
    static constexpr int kWorkshopCarAsset = 60031;
    static constexpr int kCars = 13;
    static constexpr uint32_t kTurnDelayMs = 50;

    CWorldWorkshopMan(CWorldContent& c, CFrontEndWorldHost& h);
    void Tick(uint32_t dtMs) override;

    // Shows the car of an asset in place of the shown one; false when nothing could be made.
    bool ShowCarAsset(int assetId);
    // Car number 0 to 12: the shown car takes that car's values and is made again, facing as
    // it did. Nothing without a car or for another number.
    void SetCar(int carNumber);
    void SetSkin(int skinSlot);
    void SetTyre(int tyre);
    float GetGripRating();
    float GetSpeedRating();
    CWorldObject* GetCar() const { return m_car; }
    CWorldObject* GetPodium() const { return m_podium; }
    uint32_t GetTurnTimer() const { return m_turnTimer; }

    void SetupCamera();
    void CreateScene();

protected:
    void OnActivate() override;
    void OnDeactivate() override;

private:
    CWorldObject* m_car = nullptr;     // lives in the world's object list
    CWorldObject* m_podium = nullptr;  // likewise
    int m_carAsset = -1;               // the car record behind the shown car
    std::vector<int> m_characterAssets;
    uint32_t m_turnTimer = 0;
};

// The front-end world of a class; null for the race and track editor worlds.
std::unique_ptr<CWorldMan> MakeFrontEndWorld(EWorldClass c, CWorldContent& content, CFrontEndWorldHost& host);
