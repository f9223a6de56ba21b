/*
 * Owns one driver per slot and keeps a parallel array of raw pointers, which is what a new driver
 * is given to read the others through. The two arrays have to change together: a slot is filled in
 * the owner first and emptied in the view first. Drivers point at cars they do not own, so a car
 * has to be taken from all of them before it is destroyed.
 */
#include "race/DriverManager.h"

#include "input/IOManager.h"
#include "race/HumanDriver.h"

CDriverManager::CDriverManager(CIOManager* input, bool freeForm) : m_input(input), m_freeForm(freeForm) {}

CDriverManager::~CDriverManager() { DeleteAll(); }

// Zero means yes here, as it means success in StartManager and StopManager.
int CDriverManager::CanStart(const CManagerInterface* manager) const {
    if (!m_input) return 1;
    if (CIOManager::CanStart(nullptr) != 0) return 1;
    if (manager && !manager->IsStarted()) return 1;
    return 0;
}

int CDriverManager::StartManager() {
    if (CanStart(nullptr) != 0) return 1;
    // Drivers left from an earlier start are deleted, so a second start begins with empty slots.
    StopManager();
    m_bStarted = true;
    return 0;
}

int CDriverManager::StopManager() {
    DeleteAll();
    m_bStarted = false;
    return 0;
}

void CDriverManager::SetMaker(int kind, Maker maker) {
    if (kind >= CDriver::KIND_HUMAN && kind <= CDriver::KIND_JAM_TRUCK) m_makers[kind] = std::move(maker);
}

CDriver* CDriverManager::CreateDriver(int slot, int character, int kind) {
    if (slot < 0 || slot >= kSlotCount) return nullptr;
    if (kind < CDriver::KIND_HUMAN || kind > CDriver::KIND_JAM_TRUCK) return m_slots[slot].get();
    // The old driver goes before the new one is made: a human driver's destructor stops recording
    // or playback on its slot's device, which in the other order would be the device just opened
    // for its successor.
    DeleteDriver(slot);
    std::unique_ptr<CDriver> driver;
    if (kind == CDriver::KIND_HUMAN)
        driver = std::make_unique<CHumanDriver>(character, slot, m_input, m_freeForm);
    else if (m_makers[kind])
        driver = m_makers[kind](character, slot);
    if (!driver) return nullptr;
    driver->SetOwnerSlots(m_view);
    m_slots[slot] = std::move(driver);
    m_view[slot] = m_slots[slot].get();
    return m_view[slot];
}

CDriver* CDriverManager::GetDriver(int slot) const {
    return slot >= 0 && slot < kSlotCount ? m_slots[slot].get() : nullptr;
}

void CDriverManager::DeleteDriver(int slot) {
    if (slot < 0 || slot >= kSlotCount) return;
    m_view[slot] = nullptr;
    m_slots[slot].reset();
}

void CDriverManager::DeleteAll() {
    for (int i = 0; i < kSlotCount; ++i) DeleteDriver(i);
}

void CDriverManager::UpdateAll(int dtMs) {
    // Two passes, so each driver's Update finds the nearest nodes of all the others already
    // brought up to this frame.
    for (auto& d : m_slots)
        if (d) d->UpdateNearestNode();
    for (auto& d : m_slots)
        if (d && !d->IsRemoved()) d->Update(dtMs);
}

void CDriverManager::AddCarToDrivers(CDrivenCar* car) {
    for (auto& d : m_slots)
        if (d && (d->GetKind() == CDriver::KIND_HUMAN || d->GetKind() == CDriver::KIND_COMPUTER))
            d->AddWatchedCar(car);
}

void CDriverManager::RemoveCarFromDrivers(CDrivenCar* car) {
    for (auto& d : m_slots) {
        if (!d) continue;
        // Whatever its kind, no driver may keep the car once it is gone.
        d->ForgetCar(car);
        // The car is about to go: its own driver lets go of it now, not in its destructor.
        if (d->GetCar() == car) {
            // Both sides of the link are cut while both objects still exist. The driver itself
            // stays in its slot, and the removed mark makes UpdateAll skip its Update.
            car->ForgetDriver(d.get());
            d->SetCar(nullptr);
            d->SetRemoved();
        }
    }
}
