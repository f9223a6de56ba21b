#pragma once
// What world objects, and the cars built on them, need of the race world and its driver manager,
// which sit above them in the race layer: whether a race is on or paused, the topography, the
// per-theme grip factors, the stunt hook, the jam truck, taunt events and the drivers' watched
// cars. The race world installs its host when it is created and removes it when it is destroyed;
// without one there is no race: nothing runs, nothing is paused, factors are neutral.
#include "base/HostSlot.h"

class CActiveWorldObject;
class CWorldObject;
class CWorldTopography;

class CRaceHost {
public:
    virtual ~CRaceHost() = default;

    // A race has been started and the race world is not yet deactivated.
    virtual bool IsRaceActive() { return false; }
    // Race state 0 or 1 (running, lap of honour).
    virtual bool IsRaceRunning() { return false; }
    // Race state 2; many world objects skip their update then.
    virtual bool IsPaused() { return false; }
    // The game shows the lap of honour.
    virtual bool IsLapOfHonour() { return false; }
    // The test switches "/FREEFORM" and "/QFTEST" are both on (button 1 puts the first car back).
    virtual bool IsFreeFormTest() { return false; }
    // The race world's terrain heights; null outside a race.
    virtual CWorldTopography* GetTopography() { return nullptr; }

    // Data values 371 to 374 of the race data asset of the current theme: the wheels' side grip,
    // their grip factor, the skid threshold's factor and the springs' factor (the ground's feel
    // on ice, sand...); the position is not used.
    virtual float GetThemeSideGrip(int x, int z) {
        (void)x;
        (void)z;
        return 1.0f;
    }
    virtual float GetThemeWheelGrip(int x, int z) {
        (void)x;
        (void)z;
        return 1.0f;
    }
    virtual float GetThemeSkidThreshold(int x, int z) {
        (void)x;
        (void)z;
        return 1.0f;
    }
    virtual float GetThemeSpringFactor(int x, int z) {
        (void)x;
        (void)z;
        return 1.0f;
    }

    // The race world's stunt hook, called by stunt and loop pieces (it does nothing).
    virtual void NotifyStunt(float x, float y, float z, CActiveWorldObject* car, int durationMs) {
        (void)x;
        (void)y;
        (void)z;
        (void)car;
        (void)durationMs;
    }
    // The terrain height under (x, z) while a race is on: the topography's, false without one.
    // Active objects made in a race are lifted onto it.
    virtual bool GetTerrainHeightAt(float x, float z, float& height);
    // A jam truck and its driver in the driver slot; null when none could be made.
    virtual CWorldObject* SpawnJamTruck(int value, int slot) {
        (void)value;
        (void)slot;
        return nullptr;
    }
    // A race event for the taunt display (CTauntEventQueue::PostEvent).
    virtual void PostTauntEvent(CActiveWorldObject* object, int event) {
        (void)object;
        (void)event;
    }
    // The driver manager takes the car out of every driver's watched cars.
    virtual void RemoveCarFromDrivers(CActiveWorldObject* car) { (void)car; }
    // A ground splat came to lie on the ground, and one whose lifetime ran out (the race's trace).
    virtual void OnSplatMade(const CWorldObject& splat) { (void)splat; }
    virtual void OnSplatExpired(const CWorldObject& splat) { (void)splat; }
    // A splat acted on the car of the driver slot for the first time.
    virtual void OnSplatActed(const CWorldObject& splat, int driverSlot) {
        (void)splat;
        (void)driverSlot;
    }
    // The jam truck started tipping over (1), dumped its load (2) or is finished (-1).
    virtual void OnJamTruckChanged(const CWorldObject& truck, int state) {
        (void)truck;
        (void)state;
    }
    // A car's pickup collected, started and ended, by the car's driver slot and the pickup type
    // (the race's trace).
    enum EPickupEvent { kPickupCollected, kPickupUsed, kPickupEnded };
    virtual void OnPickupEvent(EPickupEvent event, int slot, int type) {
        (void)event;
        (void)slot;
        (void)type;
    }
    // A stunt piece (barrel, cannon, pit, side force, timed death, loop, water) took hold of a
    // car, and let go of it again (the race's trace).
    virtual void OnStuntEntered(const CWorldObject& piece, const CWorldObject& car) {
        (void)piece;
        (void)car;
    }
    virtual void OnStuntLeft(const CWorldObject& piece, const CWorldObject& car) {
        (void)piece;
        (void)car;
    }
    // A car was put back on the route (the race's trace).
    virtual void OnCarRespawned(const CWorldObject& car) { (void)car; }
};

inline CRaceHost& RaceHost() { return HostSlotOf<CRaceHost>().Get(); }
// The caller keeps ownership; null removes it.
inline void SetRaceHost(CRaceHost* host) { HostSlotOf<CRaceHost>().Set(host); }
