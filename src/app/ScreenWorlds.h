// Global pointers of the screen worlds, set by the front end when it creates and destroys them.
// Null while the worlds do not exist.
#pragma once

class CWorldRaceMan;
class CWorldConstructMan;
class CWorldWorkshopMan;
class CWorldMainScreenMan;
class CWorldMainScreen2Man;
class CWorldPreRaceMan;
class CWorldTrackSelectorMan;
class CWorldMultiPlayerMan;
class CWorldOptionsMan;
class CWorldControllerMan;
class CWorldDriverInfoMan;
class CWorldMapMan;
class CWorldGenMan;
class CShadowMan;

#define SKARVEL_SCREEN_WORLD(Type, Name) \
    Type* GetGlobal##Name();             \
    void SetGlobal##Name(Type* world);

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

#undef SKARVEL_SCREEN_WORLD
