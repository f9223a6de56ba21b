#pragma once
// The race's drivers and their cars as the race world and its results use them, by car slot (0
// to 4, the world's car slots in placement order). The driver manager and the cars answer it;
// tests give their own. The defaults make no car and describe none, so a race without them
// starts with an empty grid.
#include "render/Vector.h"

class CActiveWorldObject;
class CCarObject;

// A car and its driver in a car slot: what they are, where they are, and the race's word to them.
class CRaceCars {
public:
    virtual ~CRaceCars() = default;

    virtual bool HasCar(int slot) {
        (void)slot;
        return false;
    }
    virtual CCarObject* GetCarObject(int slot) {
        (void)slot;
        return nullptr;
    }
    virtual CVector GetVisualPosition(int slot) {
        (void)slot;
        return {};
    }
    // The route node the car's driver reached last.
    virtual int GetLastReachedNode(int slot) {
        (void)slot;
        return 0;
    }
    virtual int GetCharacter(int slot) {
        (void)slot;
        return 13;
    }
    // DRIVER_KIND_* (app/RaceSetup.h).
    virtual int GetKind(int slot) {
        (void)slot;
        return -1;
    }
    virtual int GetCarId(int slot) {
        (void)slot;
        return -1;
    }
    virtual int GetSkin(int slot) {
        (void)slot;
        return -1;
    }
    virtual int GetTyreType(int slot) {
        (void)slot;
        return -1;
    }
    // The pickup type the car holds, -1 none.
    virtual int GetHeldPickupType(int slot) {
        (void)slot;
        return -1;
    }
    virtual bool IsInLoop(int slot) {
        (void)slot;
        return false;
    }

    virtual void StopDriver(int slot) { (void)slot; }
    virtual void MarkFinished(int slot, bool first) { (void)slot, (void)first; }
    virtual void SetRacePosition(int slot, int place) { (void)slot, (void)place; }
};

class CRaceEntrants : public CRaceCars {
public:
    // Makes the driver in driver slot `slot` (the number of cars made so far) and its car at
    // `position` facing `direction`, in car slot `slot`; false when either cannot be made.
    virtual bool CreateEntrant(int slot, int character, int kind, int carId, int skin, int tyre,
                               const CVector& position, const CVector& direction) {
        (void)slot, (void)character, (void)kind, (void)carId, (void)skin, (void)tyre;
        (void)position, (void)direction;
        return false;
    }
    virtual float GetTopSpeed(int slot) {
        (void)slot;
        return 0.0f;
    }
    // Puts the car on its grid place (gridOffset is the place less the start piece's position)
    // and gives its driver the starting position.
    virtual void PlaceOnGrid(int slot, const CVector& position, const CVector& gridOffset, int racePosition) {
        (void)slot, (void)position, (void)gridOffset, (void)racePosition;
    }
    virtual void StartDriver(int slot) { (void)slot; }
    // A restart in place: the car stands on its grid place again facing `direction` as at the
    // start, having dropped its pickups and stopped; then its driver is reset for the restart
    // (on the grid, so that it takes its aim from there) and gets its starting position again.
    virtual void RestartOnGrid(int slot, const CVector& position, const CVector& direction,
                               const CVector& gridOffset, int racePosition) {
        (void)slot, (void)position, (void)direction, (void)gridOffset, (void)racePosition;
    }
    // Every race car leaves its car slot and the world; every driver is deleted.
    virtual void DestroyAll() {}
    // The jam truck: its driver (kind 2, character -1) in driver slot `slot`, and then the car
    // at `position` facing `direction`, which every human and computer driver starts watching;
    // null (and no driver left behind) when either cannot be made.
    virtual CCarObject* CreateJamTruck(int slot, int carId, const CVector& position,
                                       const CVector& direction) {
        (void)slot, (void)carId, (void)position, (void)direction;
        return nullptr;
    }
    // The jam truck leaves the race at once (a restart in place): no driver keeps pointing at it,
    // its own driver is deleted, and the world deletes the truck (the default made none).
    virtual void RemoveJamTruck(CCarObject& truck) { (void)truck; }
    // A car about to be deleted: no driver may keep pointing at it.
    virtual void ForgetCar(CActiveWorldObject* car) { (void)car; }
};
