/*
 * Keeps the one shared manager list, created on the first call.
 */
#include "program/GameManagers.h"

SGameManagers& ProgramManagers() {
    static SGameManagers managers;
    return managers;
}
