// Stand-ins for the managers the game does not have yet. Each sits in its manager's place in
// the start and stop order and does what the shell needs of it (nothing, mostly), so the orders
// and the frame update are right from the start; each is replaced by the real manager when it
// is built.
#pragma once

#include "app/ManagerInterface.h"
#include "app/RaceSetup.h"
#include "app/ShellServices.h"

#include <memory>
#include <string>

#include "render/AdaptiveSfxMan.h"
#include "render/ShadowMan.h"

class CStandInManager : public CManagerInterface {
public:
    explicit CStandInManager(std::string name);
    ~CStandInManager() override;
    int StartManager() override;
    int StopManager() override;
    const std::string& GetName() const { return m_name; }

private:
    std::string m_name;
};

// The stand-ins of one run, owned here; their entries in the manager list make and delete them.
struct StandIns {
    std::unique_ptr<CStandInManager> driverManager;
    std::unique_ptr<CStandInManager> campaignMan;
    std::unique_ptr<CStandInManager> routeNodeMan;
    std::unique_ptr<CStandInManager> helpManager;
    std::unique_ptr<CStandInManager> printManager;
    std::unique_ptr<CAdaptiveSfxMan> adaptiveSfxMan;
    // Made with the world managers, as their set-up does, until the world manager exists.
    std::unique_ptr<CShadowMan> shadowMan;
    bool worldsCreated = false;
    bool particleDefinitions = false;
    bool scriptTables = false;
    int currentWorldType = -1;
    int currentSlideOut = -1;
    CRaceSetup raceSetup{};  // what the race world took when it became current
};

StandIns& GetStandIns();

// What the shell needs of the subsystems above it, answered by the stand-ins.
class CProgramServices : public CShellServices {
public:
    bool HasSlideOutMan() override;
    void SetSlideOut(int index) override;
    void ReshowSlideOuts() override;
    void OnChar(unsigned char c) override;
    void OnMouseDown(int x, int y, int button) override;
    void OnMouseUp(int x, int y, int button) override;
    void OnMouseWheel(int delta) override;
    bool SetWorldType(int type) override;
    int GetCurrentWorldType() override;
    void RestartInput() override;
    int GetDeviceCount() override;
    void RecreatePointer() override;
    // The asset manager's theme, as the engine host answers it.
    int GetWorldTheme() override;
    int Rand() override;
    void ApplyEffectsLevel(int level) override;
    // The "Balance" and "Volume" options reach the music and the sound here.
    void SetMusicVolume(int volume) override;
    void SetSoundVolume(int volume) override;
};
