// The front end's screen worlds, as the application object hands them out (CApp::GetWorldRaceMan
// and the rest). They belong to the screens layer, which makes and deletes them; the shell asks
// for them through the installed shell services (null while they do not exist).
#pragma once

// Every screen world: its class and the name its accessors carry.
#define SKARVEL_SCREEN_WORLDS(X)                     \
    X(CWorldRaceMan, WorldRaceMan)                   \
    X(CWorldConstructMan, WorldConstructMan)         \
    X(CWorldWorkshopMan, WorldWorkshopMan)           \
    X(CWorldMainScreenMan, WorldMainScreenMan)       \
    X(CWorldMainScreen2Man, WorldMainScreen2Man)     \
    X(CWorldPreRaceMan, WorldPreRaceMan)             \
    X(CWorldTrackSelectorMan, WorldTrackSelectorMan) \
    X(CWorldMultiPlayerMan, WorldMultiPlayerMan)     \
    X(CWorldOptionsMan, WorldOptionsMan)             \
    X(CWorldControllerMan, WorldControllerMan)       \
    X(CWorldDriverInfoMan, WorldDriverInfoMan)       \
    X(CWorldMapMan, WorldMapMan)                     \
    X(CWorldGenMan, WorldGenMan)

#define SKARVEL_SCREEN_WORLD_CLASS(Type, Name) class Type;
SKARVEL_SCREEN_WORLDS(SKARVEL_SCREEN_WORLD_CLASS)
#undef SKARVEL_SCREEN_WORLD_CLASS
