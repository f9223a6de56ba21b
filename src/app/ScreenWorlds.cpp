/*
 * Keeps one global pointer per screen world, null until set, with a getter and setter generated
 * for each list entry.
 */
#include "app/ScreenWorlds.h"

#define SKARVEL_SCREEN_WORLD(Type, Name)                     \
    namespace {                                              \
    Type* g_p##Name = nullptr;                               \
    }                                                        \
    Type* GetGlobal##Name() { return g_p##Name; }            \
    void SetGlobal##Name(Type* world) { g_p##Name = world; }

SKARVEL_SCREEN_WORLDS(SKARVEL_SCREEN_WORLD)
