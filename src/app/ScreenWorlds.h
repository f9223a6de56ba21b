// Global pointers of the screen worlds, set by the front end when it creates and destroys them.
// Null while the worlds do not exist.
#pragma once

// Every screen world: its class and the name its global accessors carry.
#define SKARVEL_SCREEN_WORLDS(X)                         \
    X(CWorldRaceMan, WorldRaceMan)                       \
    X(CWorldConstructMan, WorldConstructMan)             \
    X(CWorldWorkshopMan, WorldWorkshopMan)               \
    X(CWorldMainScreenMan, WorldMainScreenMan)           \
    X(CWorldMainScreen2Man, WorldMainScreen2Man)         \
    X(CWorldPreRaceMan, WorldPreRaceMan)                 \
    X(CWorldTrackSelectorMan, WorldTrackSelectorMan)     \
    X(CWorldMultiPlayerMan, WorldMultiPlayerMan)         \
    X(CWorldOptionsMan, WorldOptionsMan)                 \
    X(CWorldControllerMan, WorldControllerMan)           \
    X(CWorldDriverInfoMan, WorldDriverInfoMan)           \
    X(CWorldMapMan, WorldMapMan)                         \
    X(CWorldGenMan, WorldGenMan)                         \
    X(CShadowMan, ShadowMan)

#define SKARVEL_SCREEN_WORLD(Type, Name) \
    class Type;                          \
    Type* GetGlobal##Name();             \
    void SetGlobal##Name(Type* world);

SKARVEL_SCREEN_WORLDS(SKARVEL_SCREEN_WORLD)

#undef SKARVEL_SCREEN_WORLD
