#pragma once
// The front end's screen worlds. Until their screens are built each is a plain world: it clears
// the world content when it is switched off, and shows nothing of its own.
#include <memory>

#include "world/WorldMan.h"

#define SKARVEL_FRONT_END_WORLD(Name) \
    class Name : public CWorldMan {   \
    public:                           \
        using CWorldMan::CWorldMan;   \
    };

SKARVEL_FRONT_END_WORLD(CWorldWorkshopMan)
SKARVEL_FRONT_END_WORLD(CWorldMapMan)
SKARVEL_FRONT_END_WORLD(CWorldMainScreenMan)
SKARVEL_FRONT_END_WORLD(CWorldMainScreen2Man)
SKARVEL_FRONT_END_WORLD(CWorldPreRaceMan)
SKARVEL_FRONT_END_WORLD(CWorldDriverInfoMan)
SKARVEL_FRONT_END_WORLD(CWorldTrackSelectorMan)
SKARVEL_FRONT_END_WORLD(CWorldMultiPlayerMan)
SKARVEL_FRONT_END_WORLD(CWorldOptionsMan)
SKARVEL_FRONT_END_WORLD(CWorldControllerMan)
SKARVEL_FRONT_END_WORLD(CWorldVideoPlayMan)
SKARVEL_FRONT_END_WORLD(CWorldGenMan)

#undef SKARVEL_FRONT_END_WORLD

// The front-end world of a class; null for the race and track editor worlds.
std::unique_ptr<CWorldMan> MakeFrontEndWorld(EWorldClass c, CWorldContent& content);
