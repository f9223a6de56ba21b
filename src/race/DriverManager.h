#pragma once
// The eight driver slots of the application. It makes drivers by kind, looks them up, updates
// every one once per frame (nearest nodes first, then each driver's update) and hands the jam
// truck to, or takes a car from, the drivers' watched cars.
#include <functional>
#include <memory>

#include "app/ManagerInterface.h"
#include "race/Driver.h"

class CIOManager;

class CDriverManager : public CManagerInterface {
public:
    static constexpr int kSlotCount = 8;
    // Makes a computer (1) or jam-truck (2) driver; the classes that drive those kinds register
    // their maker. Human drivers (0) the manager makes itself.
    using Maker = std::function<std::unique_ptr<CDriver>(int character, int slot)>;

    // input: the players' devices, kept by the program for longer than the drivers; freeForm:
    // the players steer freely ("/FREEFORM") instead of choosing a lane.
    explicit CDriverManager(CIOManager* input = nullptr, bool freeForm = false);
    ~CDriverManager() override;

    // 0 when the input manager exists and can start (which needs the application and its
    // error manager) and the given manager (when not null) is started; else 1.
    int CanStart(const CManagerInterface* manager) const;
    int StartManager() override;
    int StopManager() override;

    void SetMaker(int kind, Maker maker);

    // For kind 0, 1 or 2 the slot's driver is deleted and a new one made (null when the slot is
    // outside 0..7, or no maker for the kind is registered); any other kind only looks the
    // slot's driver up.
    CDriver* CreateDriver(int slot, int character, int kind);
    CDriver* GetDriver(int slot) const;
    void DeleteDriver(int slot);
    void DeleteAll();
    void UpdateAll(int dtMs);
    void AddCarToDrivers(CDrivenCar* car);
    // Every driver lets go of the car (CDriver::ForgetCar); its own driver is marked removed.
    void RemoveCarFromDrivers(CDrivenCar* car);

private:
    std::unique_ptr<CDriver> m_slots[kSlotCount];
    CDriver* m_view[kSlotCount] = {};  // what drivers read of the slots (FillWatchedCars)
    Maker m_makers[3];
    CIOManager* m_input;
    bool m_freeForm;
};
