// The managers of the layers above the application shell (engine, assets, input, sound and
// music, panels, help, drivers, route, campaign, effects level), as the running program refers
// to them. The program owns each one (SOwnedManagers) and fills its reference here as it creates
// it and clears it as it deletes it; the application object (app/App.h) keeps only the shell's
// own managers, since it cannot name a class of a layer above it. Code of those layers reaches
// these through its hosts, never through this list.
#pragma once

class CAdaptiveSfxMan;
class CAssetMan;
class CCampaignMan;
class CDriverManager;
class CEngineMan;
class CGameSoundController;
class CHelpManager;
class CIOManager;
class CMusicManager;
class CRouteNodeMan;
class CSlideOutMan;

struct SGameManagers {
    CEngineMan* engineMan = nullptr;
    CAssetMan* assetMan = nullptr;
    CSlideOutMan* slideOutMan = nullptr;
    CIOManager* ioManager = nullptr;
    CDriverManager* driverManager = nullptr;
    CGameSoundController* gameSoundController = nullptr;
    CMusicManager* musicManager = nullptr;
    CHelpManager* helpManager = nullptr;
    CRouteNodeMan* routeNodeMan = nullptr;
    CCampaignMan* campaignMan = nullptr;
    CAdaptiveSfxMan* adaptiveSfxMan = nullptr;
};

// The one list of the run; every reference is null while its manager does not exist.
SGameManagers& ProgramManagers();
