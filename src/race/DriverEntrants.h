#pragma once
// The race's entrants as the driver manager and the cars answer them: a race slot's driver is
// the driver manager's driver of that slot, and its car the car made for it through the world's
// factory. A car whose driver cannot be made (a kind no class has registered) still races, on
// the released controls of a car without a driver.
#include "race/RaceEntrants.h"

class CDriver;
class CDriverManager;
class CWorldContent;

class CDriverEntrants : public CRaceEntrants {
public:
    static constexpr int kSlots = 5;

    // drivers: the program's driver manager, which outlives the race (null: no drivers).
    CDriverEntrants(CWorldContent& world, CDriverManager* drivers = nullptr);
    ~CDriverEntrants() override;

    bool CreateEntrant(int slot, int character, int kind, int carId, int skin, int tyre,
                       const CVector& position, const CVector& direction) override;
    float GetTopSpeed(int slot) override;
    void PlaceOnGrid(int slot, const CVector& position, const CVector& gridOffset, int racePosition) override;
    void StartDriver(int slot) override;
    void StopDriver(int slot) override;
    void MarkFinished(int slot, bool first) override;
    void SetRacePosition(int slot, int place) override;
    void RestartOnGrid(int slot, const CVector& position, const CVector& direction, const CVector& gridOffset,
                       int racePosition) override;
    void DestroyAll() override;
    void ForgetCar(CActiveWorldObject* car) override;
    CCarObject* CreateJamTruck(int slot, int carId, const CVector& position,
                               const CVector& direction) override;
    void RemoveJamTruck(CCarObject& truck) override;
    bool HasCar(int slot) override { return Car(slot) != nullptr; }
    CCarObject* GetCarObject(int slot) override { return Car(slot); }
    CVector GetVisualPosition(int slot) override;
    int GetLastReachedNode(int slot) override;
    int GetCharacter(int slot) override;
    int GetKind(int slot) override;
    int GetCarId(int slot) override;
    int GetSkin(int slot) override;
    int GetTyreType(int slot) override;
    int GetHeldPickupType(int slot) override;
    bool IsInLoop(int slot) override;

private:
    CCarObject* Car(int slot) const;
    CDriver* Driver(int slot) const;
    CDriverManager* Drivers() const;

    CWorldContent& m_world;
    CDriverManager* m_drivers;
    int m_carSlot[kSlots] = {-1, -1, -1, -1, -1};  // the world's car slot of each race slot
    int m_character[kSlots] = {13, 13, 13, 13, 13};
    int m_kind[kSlots] = {-1, -1, -1, -1, -1};
};
