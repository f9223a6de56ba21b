#pragma once
// The track editor's world (type 2). Its screens, cursor modes and panels come with the editor;
// until then it is a plain world.
#include "world/WorldMan.h"

class CWorldConstructMan : public CWorldMan {
public:
    using CWorldMan::CWorldMan;
};
