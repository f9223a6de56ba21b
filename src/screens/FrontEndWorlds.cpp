#include "screens/FrontEndWorlds.h"

std::unique_ptr<CWorldMan> MakeFrontEndWorld(EWorldClass c, CWorldContent& content) {
    switch (c) {
    case EWorldClass::Workshop: return std::make_unique<CWorldWorkshopMan>(content);
    case EWorldClass::Map: return std::make_unique<CWorldMapMan>(content);
    case EWorldClass::MainScreen: return std::make_unique<CWorldMainScreenMan>(content);
    case EWorldClass::MainScreen2: return std::make_unique<CWorldMainScreen2Man>(content);
    case EWorldClass::PreRace: return std::make_unique<CWorldPreRaceMan>(content);
    case EWorldClass::DriverInfo: return std::make_unique<CWorldDriverInfoMan>(content);
    case EWorldClass::TrackSelector: return std::make_unique<CWorldTrackSelectorMan>(content);
    case EWorldClass::MultiPlayer: return std::make_unique<CWorldMultiPlayerMan>(content);
    case EWorldClass::Options: return std::make_unique<CWorldOptionsMan>(content);
    case EWorldClass::Controller: return std::make_unique<CWorldControllerMan>(content);
    case EWorldClass::VideoPlay: return std::make_unique<CWorldVideoPlayMan>(content);
    case EWorldClass::Gen: return std::make_unique<CWorldGenMan>(content);
    default: return nullptr;
    }
}
