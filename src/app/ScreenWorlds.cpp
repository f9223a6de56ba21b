#include "app/ScreenWorlds.h"

#define SKARVEL_SCREEN_WORLD(Type, Name)                     \
    namespace {                                              \
    Type* g_p##Name = nullptr;                               \
    }                                                        \
    Type* GetGlobal##Name() { return g_p##Name; }            \
    void SetGlobal##Name(Type* world) { g_p##Name = world; }

SKARVEL_SCREEN_WORLD(CWorldRaceMan, WorldRaceMan)
SKARVEL_SCREEN_WORLD(CWorldConstructMan, WorldConstructMan)
SKARVEL_SCREEN_WORLD(CWorldWorkshopMan, WorldWorkshopMan)
SKARVEL_SCREEN_WORLD(CWorldMainScreenMan, WorldMainScreenMan)
SKARVEL_SCREEN_WORLD(CWorldMainScreen2Man, WorldMainScreen2Man)
SKARVEL_SCREEN_WORLD(CWorldPreRaceMan, WorldPreRaceMan)
SKARVEL_SCREEN_WORLD(CWorldTrackSelectorMan, WorldTrackSelectorMan)
SKARVEL_SCREEN_WORLD(CWorldMultiPlayerMan, WorldMultiPlayerMan)
SKARVEL_SCREEN_WORLD(CWorldOptionsMan, WorldOptionsMan)
SKARVEL_SCREEN_WORLD(CWorldControllerMan, WorldControllerMan)
SKARVEL_SCREEN_WORLD(CWorldDriverInfoMan, WorldDriverInfoMan)
SKARVEL_SCREEN_WORLD(CWorldMapMan, WorldMapMan)
SKARVEL_SCREEN_WORLD(CWorldGenMan, WorldGenMan)
SKARVEL_SCREEN_WORLD(CShadowMan, ShadowMan)
