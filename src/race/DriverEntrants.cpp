/*
 * Creates, places, restarts and removes the cars and drivers of a race, addressed by slot. The
 * slot's character, kind and world car slot are recorded here, while the car and the driver are
 * looked up again on each call, from the world and the driver manager. Either may be missing, so
 * commands skip the absent half and queries return a fallback. Where both go, the drivers let go
 * before the world destroys the car.
 */
#include "race/DriverEntrants.h"

#include <string>

#include "race/DriverManager.h"
#include "vehicle/CarObject.h"
#include "world/WorldContent.h"

CDriverEntrants::CDriverEntrants(CWorldContent& world, CDriverManager* drivers)
    : m_world(world), m_drivers(drivers) {}

CDriverEntrants::~CDriverEntrants() = default;

// An object that is not a driven car casts to null and is ignored.
void CDriverEntrants::ForgetCar(CActiveWorldObject* car) {
    CDriverManager* drivers = Drivers();
    if (auto* driven = dynamic_cast<CDrivenCar*>(car); drivers && driven)
        drivers->RemoveCarFromDrivers(driven);
}

CDriverManager* CDriverEntrants::Drivers() const { return m_drivers; }

CCarObject* CDriverEntrants::Car(int slot) const {
    // Asked of the world's car slot each time: a car the world has deleted is gone from it.
    if (slot < 0 || slot >= kSlots || m_carSlot[slot] < 0) return nullptr;
    auto* car = dynamic_cast<CCarObject*>(m_world.GetCar(uint8_t(m_carSlot[slot])));
    // A car marked destroyed counts as gone even while the world's slot still returns it.
    return car && !car->IsDestroyed() ? car : nullptr;
}

CDriver* CDriverEntrants::Driver(int slot) const {
    CDriverManager* drivers = Drivers();
    return drivers && slot >= 0 && slot < kSlots ? drivers->GetDriver(slot) : nullptr;
}

// The car is made first, so a failure returns false with the slot's records and driver untouched.
// A missing driver is no failure: the car then stays without one and the result is still true.
bool CDriverEntrants::CreateEntrant(int slot, int character, int kind, int carId, int skin, int tyre,
                                    const CVector& position, const CVector& direction) {
    if (slot < 0 || slot >= kSlots) return false;
    auto* car =
        dynamic_cast<CCarObject*>(m_world.CreateObjectAt(carId, position.x, position.y, position.z, -1));
    if (!car) return false;
    // A zero direction has no heading to build axes from, so the car keeps those it was created
    // with.
    if (!direction.IsZero()) car->SetAxes(direction, CVector(0, 1, 0));
    // Creation returns only the object, so its world slot is found by comparing pointers. If none
    // matches, -1 stays and Car(slot) returns null.
    m_carSlot[slot] = -1;
    for (int i = 0; i < CWorldContent::kCarSlots; ++i)
        if (m_world.GetCar(uint8_t(i)) == car) m_carSlot[slot] = i;
    m_character[slot] = character;
    m_kind[slot] = kind;
    CDriverManager* drivers = Drivers();
    if (CDriver* driver = drivers ? drivers->CreateDriver(slot, character, kind) : nullptr) {
        static const char* const kNames[3] = {"Player ", "CPU Driver ", "JamTruck Driver "};
        // Slots count from 0 but names from 1: kind 1 in slot 2 becomes "CPU Driver 3". Another
        // kind gets no name here.
        if (kind >= 0 && kind <= 2) driver->SetName(kNames[kind] + std::to_string(slot + 1));
        driver->SetColour(0xff8080);
        car->SetDriver(driver);
    }
    car->ApplySkin(skin);
    // Out-of-range tyres (an unset -1) keep the car's own.
    car->SetTyreType(tyre);
    return true;
}

// Unlike CreateEntrant, this makes the driver first, so no truck appears without one. The truck is
// not entered in m_carSlot, so Car(slot) does not find it through this call; the returned pointer
// is the way to it.
CCarObject* CDriverEntrants::CreateJamTruck(int slot, int carId, const CVector& position,
                                            const CVector& direction) {
    CDriverManager* drivers = Drivers();
    CDriver* driver = drivers ? drivers->CreateDriver(slot, -1, CDriver::KIND_JAM_TRUCK) : nullptr;
    if (!driver) return nullptr;
    auto* car =
        dynamic_cast<CCarObject*>(m_world.CreateObjectAt(carId, position.x, position.y, position.z, -1));
    if (!car) {
        // A driver without its truck would sit in the slot for the rest of the race.
        drivers->DeleteDriver(slot);
        return nullptr;
    }
    driver->SetName("JamTruck Driver " + std::to_string(slot + 1));
    driver->SetColour(0xff8080);
    car->SetDriver(driver);
    if (!direction.IsZero()) car->SetAxes(direction, CVector(0, 1, 0));
    car->ApplySkin(-2);
    car->SetTyreType(0);
    drivers->AddCarToDrivers(car);
    return car;
}

void CDriverEntrants::RemoveJamTruck(CCarObject& truck) {
    // Its slot is asked before the truck lets go of its driver.
    const int slot = truck.GetDriverSlot();
    if (CDriverManager* drivers = Drivers()) {
        // The drivers must drop their pointers to the truck while it still exists.
        drivers->RemoveCarFromDrivers(&truck);
        // The kind is checked so that a player's or computer driver found in that slot is kept.
        if (CDriver* driver = drivers->GetDriver(slot);
            driver && driver->GetKind() == CDriver::KIND_JAM_TRUCK)
            drivers->DeleteDriver(slot);
    }
    m_world.DestroyObject(&truck);
}

float CDriverEntrants::GetTopSpeed(int slot) {
    CCarObject* car = Car(slot);
    return car ? car->GetTopSpeed() : 0.0f;
}

void CDriverEntrants::PlaceOnGrid(int slot, const CVector& position, const CVector& gridOffset,
                                  int racePosition) {
    if (CCarObject* car = Car(slot)) {
        car->SetPosition(position);
        car->SetGridOffset(gridOffset);
    }
    if (CDriver* driver = Driver(slot)) driver->SetRacePosition(racePosition);
}

void CDriverEntrants::StartDriver(int slot) {
    if (CDriver* driver = Driver(slot)) driver->Start();
}

void CDriverEntrants::StopDriver(int slot) {
    if (CDriver* driver = Driver(slot)) driver->Stop();
}

void CDriverEntrants::MarkFinished(int slot, bool first) {
    if (CDriver* driver = Driver(slot)) driver->MarkFinished(first);
}

// On a started driver with a car, a changed place also posts a taunt: going from 3 to 2 counts as
// a gain, from 2 to 3 as a loss.
void CDriverEntrants::SetRacePosition(int slot, int place) {
    if (CDriver* driver = Driver(slot)) driver->SetRacePosition(place);
}

void CDriverEntrants::RestartOnGrid(int slot, const CVector& position, const CVector& direction,
                                    const CVector& gridOffset, int racePosition) {
    // The car moves before its driver resets, because ResetForRestart finds the nearest node and
    // sets the aim from where the car stands. In the other order the driver would aim from the
    // place where the last race ended.
    if (CCarObject* car = Car(slot)) {
        car->RestartAt(position, direction);
        car->SetGridOffset(gridOffset);
    }
    if (CDriver* driver = Driver(slot)) {
        driver->ResetForRestart();
        // Set after the reset has stopped the driver, so the jump to the grid place posts no
        // taunt.
        driver->SetRacePosition(racePosition);
    }
}

void CDriverEntrants::DestroyAll() {
    // The drivers go first: each lets its car go, so no car keeps a driver that is gone.
    if (CDriverManager* drivers = Drivers()) drivers->DeleteAll();
    for (int i = 0; i < kSlots; ++i) {
        // Car(i) reads m_carSlot, so the car is destroyed before the entry is cleared.
        if (CCarObject* car = Car(i)) m_world.DestroyObject(car);
        m_carSlot[i] = -1;
        // The cleared values match what GetCharacter and GetKind return for a slot out of range.
        m_character[i] = 13;
        m_kind[i] = -1;
    }
}

CVector CDriverEntrants::GetVisualPosition(int slot) {
    CCarObject* car = Car(slot);
    return car ? car->GetVisualPosition() : CVector();
}

int CDriverEntrants::GetLastReachedNode(int slot) {
    CDriver* driver = Driver(slot);
    // The fallback 0 is also a driver's starting value, so it does not tell a missing driver from
    // one that has reached no node.
    return driver ? driver->GetLastReachedNode() : 0;
}

// Read from the record made at creation, so the answer outlasts the car, unlike GetCarId, which
// needs it present.
int CDriverEntrants::GetCharacter(int slot) { return slot >= 0 && slot < kSlots ? m_character[slot] : 13; }

int CDriverEntrants::GetKind(int slot) { return slot >= 0 && slot < kSlots ? m_kind[slot] : -1; }

int CDriverEntrants::GetCarId(int slot) {
    CCarObject* car = Car(slot);
    return car ? car->GetAssetId() : -1;
}

int CDriverEntrants::GetSkin(int slot) {
    CCarObject* car = Car(slot);
    return car ? car->GetSkin() : -1;
}

int CDriverEntrants::GetTyreType(int slot) {
    CCarObject* car = Car(slot);
    return car ? car->GetTyreType() : -1;
}

int CDriverEntrants::GetHeldPickupType(int slot) {
    CCarObject* car = Car(slot);
    return car ? car->GetHeldPickupType() : -1;
}

bool CDriverEntrants::IsInLoop(int slot) {
    CCarObject* car = Car(slot);
    // A missing car counts as not in the loop.
    return car && !car->IsNotInLoop();
}
