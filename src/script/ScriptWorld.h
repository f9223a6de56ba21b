#pragma once
// What triggers and effects need of the world they run in and of the cars in it. The script
// layer reaches world objects only through this: the game's implementation answers from the
// current world, its active objects and its cars; tests answer from a table of fakes. Every
// operation has a harmless default, so a script run without a world does nothing.
#include <cstddef>
#include <vector>

#include "render/Vector.h"

class CBoundingVolume;
class CObjectScripts;
class CWorldObject;

// The timed car effects that scripts start; the car keeps their state and runs them down.
class CScriptCar {
public:
    virtual ~CScriptCar() = default;
    // Whether the button was pressed in this frame (index 0: the action button).
    virtual bool IsButtonPressed(int index) = 0;
    // Handling multiplied by seven factors (acceleration, braking, steering, grip, side grip,
    // top speed, slide angle) for the lifetime.
    virtual void StartParamsEffect(const float factors[7], int lifetimeMs) = 0;
    virtual void StartSpin(float angle, int timeMs, const CVector& axis, bool decay) = 0;
    virtual void StartRumble(float intensity, int timeMs) = 0;
    virtual void CollectPickup(int type) = 0;
    virtual void StartTurnTable(int timeMs) = 0;
    virtual void StartOnTwoWheels(int timeMs) = 0;
    virtual void StartInvisibility(int timeMs, bool wheelsToo) = 0;
    virtual void StartCrazy(int timeMs, int periodMs, float height, bool sprite) = 0;
    virtual float GetTopSpeed() = 0;
    virtual int GetDriverSlot() = 0;
    // Back on the track at the driver's last reached route node; -1: at once.
    virtual void Respawn(int delayMs) = 0;
};

class CScriptWorld {
public:
    virtual ~CScriptWorld() = default;

    // Whether the object is an active one (it moves, has a velocity and takes forces).
    virtual bool IsActive(CWorldObject& object) {
        (void)object;
        return false;
    }
    virtual CVector GetVelocity(CWorldObject& object) {
        (void)object;
        return CVector();
    }
    virtual void SetVelocity(CWorldObject& object, const CVector& velocity) {
        (void)object;
        (void)velocity;
    }
    virtual void ApplyForce(CWorldObject& object, const CVector& force) {
        (void)object;
        (void)force;
    }
    // The object as a car, or null when it is none.
    virtual CScriptCar* GetCar(CWorldObject& object) {
        (void)object;
        return nullptr;
    }
    // Whether the object is still in the world (not deleted; it may be marked destroyed).
    virtual bool IsAlive(const CWorldObject* object) {
        (void)object;
        return false;
    }

    // The active objects other than self inside the volume; false when there is no current world.
    virtual bool GetObjectsInVolume(const CWorldObject& self, CBoundingVolume& volume,
                                    std::vector<CWorldObject*>& found) {
        (void)self;
        (void)volume;
        found.clear();
        return false;
    }
    // A new object of the asset placed in the current world; null without a world or maker.
    virtual CWorldObject* CreateObjectAt(int assetId, const CVector& position, int lifetimeMs) {
        (void)assetId;
        (void)position;
        (void)lifetimeMs;
        return nullptr;
    }
    virtual std::size_t CountObjects() { return 0; }
    // The race world's terrain height under (x, z); false when there is none.
    virtual bool GetTerrainHeight(float x, float z, float& height) {
        (void)x;
        (void)z;
        (void)height;
        return false;
    }
    // A particle system of the definition at the position, following the object when given.
    virtual void SpawnParticles(int definitionId, const CVector& position, float lifetimeMs,
                                CWorldObject* follow) {
        (void)definitionId;
        (void)position;
        (void)lifetimeMs;
        (void)follow;
    }
    virtual void PlayWorldObjectSound(int soundId, const CVector& position, int driverSlot) {
        (void)soundId;
        (void)position;
        (void)driverSlot;
    }
    // Loads a sound into the asset manager's cache.
    virtual void LoadSound(int soundId) { (void)soundId; }
    virtual CObjectScripts* GetEventController(CWorldObject& object) {
        (void)object;
        return nullptr;
    }
};
