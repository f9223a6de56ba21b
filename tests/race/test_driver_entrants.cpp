// The race's entrants over the driver manager and the car class: a slot's car and driver are
// made together, dressed and placed, and all go again at the race's end.
#include <gtest/gtest.h>

#include <memory>

#include "../vehicle/CarFixture.h"
#include "race/DriverEntrants.h"
#include "race/DriverManager.h"

namespace {

struct Computer : CDriver {
    Computer(int character, int slot) : CDriver(character, slot) {
        m_kind = KIND_COMPUTER;
        m_ready = true;
    }
    void GetControls(SDriverControls& out) override { out = SDriverControls{}; }
};

TEST(DriverEntrants, MakesDressesAndRemovesTheField) {
    CarWorld world;
    CDriverManager drivers;
    drivers.SetMaker(0, [](int c, int s) { return std::make_unique<Computer>(c, s); });
    drivers.SetMaker(1, [](int c, int s) { return std::make_unique<Computer>(c, s); });
    CDriverEntrants entrants(*world.world, &drivers);
    const CVector at(0, 0, 0), ahead(0, 0, 1);
    ASSERT_TRUE(entrants.CreateEntrant(0, 3, 1, CarWorld::kCar, 5, 2, at, ahead));
    // A kind nobody makes: the car still races, without a driver.
    ASSERT_TRUE(entrants.CreateEntrant(1, -1, 2, CarWorld::kCar, -1, -1, at + CVector(20, 0, 0), ahead));
    EXPECT_FALSE(entrants.CreateEntrant(2, 3, 1, 12345, 0, 0, at, ahead));  // no such car
    EXPECT_FALSE(entrants.HasCar(2));
    ASSERT_TRUE(entrants.CreateEntrant(3, 10, 0, CarWorld::kCar, -1, -1, at + CVector(40, 0, 0), ahead));
    // Drivers are named by their kind and their slot counted from 1.
    EXPECT_EQ(drivers.GetDriver(0)->GetName(), "CPU Driver 1");
    EXPECT_EQ(drivers.GetDriver(3)->GetName(), "Player 4");

    CCarObject* car = entrants.GetCarObject(0);
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->GetDriver(), drivers.GetDriver(0));
    EXPECT_EQ(drivers.GetDriver(0)->GetCar(), car);
    EXPECT_EQ(entrants.GetSkin(0), 5);
    EXPECT_EQ(entrants.GetTyreType(0), 2);
    EXPECT_EQ(entrants.GetTyreType(1), 0);  // -1 keeps the car's own
    EXPECT_EQ(entrants.GetCharacter(0), 3);
    EXPECT_EQ(entrants.GetKind(1), 2);
    EXPECT_EQ(entrants.GetCarId(0), CarWorld::kCar);
    EXPECT_EQ(entrants.GetCarObject(1)->GetDriver(), nullptr);
    EXPECT_GT(entrants.GetTopSpeed(0), 2.0f);

    entrants.PlaceOnGrid(0, CVector(10, 0, -30), CVector(10, 0, -30), 2);
    EXPECT_EQ(car->GetPosition().x, 10.0f);
    EXPECT_EQ(drivers.GetDriver(0)->GetRacePosition(), 2);
    entrants.StartDriver(0);
    EXPECT_TRUE(drivers.GetDriver(0)->IsStarted());
    // A restart in place: the car on its grid place facing the grid's way, its driver waiting.
    car->SetAxes(CVector(1, 0, 0), CVector(0, 1, 0));
    entrants.RestartOnGrid(0, CVector(10, 0, -40), ahead, CVector(10, 0, -40), 3);
    EXPECT_EQ(car->GetPosition(), CVector(10, 0, -40));
    EXPECT_EQ(car->GetForward(), ahead);
    EXPECT_EQ(car->GetGridOffset(), CVector(10, 0, -40));
    EXPECT_FALSE(drivers.GetDriver(0)->IsStarted());
    EXPECT_EQ(drivers.GetDriver(0)->GetRacePosition(), 3);

    entrants.DestroyAll();
    world.Frame(50);
    EXPECT_FALSE(entrants.HasCar(0));
    EXPECT_FALSE(entrants.HasCar(1));
    EXPECT_FALSE(entrants.HasCar(3));
    EXPECT_EQ(drivers.GetDriver(0), nullptr);
    EXPECT_EQ(world.world->GetCar(0), nullptr);
}

}  // namespace

#include "RaceFixtures.h"
#include "race/AIDriver.h"
#include "race/FactoryDriver.h"
#include "vehicle/JamTruck.h"

namespace {

// The race world's part: a car about to go is taken from the drivers through the entrants.
struct EntrantsRaceHost : FakeRaceHost {
    CDriverEntrants* entrants = nullptr;
    bool IsRaceActive() override { return true; }
    void RemoveCarFromDrivers(CActiveWorldObject* car) override { entrants->ForgetCar(car); }
};

// A race world that knows the jam truck's car, with computer and factory drivers, whose host
// takes a car about to go from the drivers through the entrants; the race's own host comes back
// when it ends, even after a failed check.
struct JamTruckRace {
    CarWorld world;
    CDriverManager drivers;
    CDriverEntrants entrants{*world.world, &drivers};
    EntrantsRaceHost host;
    RingRoute route;
    ScopedRoute scoped{route};
    CCarObject* truck = nullptr;  // the jam truck, once entered

    JamTruckRace() {
        auto& s = world.services;
        s.assets[CJamTruck::kAssetId] = s.assets[CarWorld::kCar];
        s.sphereRadius[CJamTruck::kAssetId] = 4.5f;
        s.factoryTypes[CJamTruck::kAssetId] = CJamTruck::kFactoryType;
        drivers.SetMaker(1, [](int c, int slot) { return std::make_unique<CAIDriver>(c, slot); });
        drivers.SetMaker(2, [](int c, int slot) { return std::make_unique<CFactoryDriver>(c, slot); });
        host.topography = &world.terrain;
        host.entrants = &entrants;
        SetRaceHost(&host);
    }
    ~JamTruckRace() { SetRaceHost(&world.race); }
    JamTruckRace(const JamTruckRace&) = delete;
    JamTruckRace& operator=(const JamTruckRace&) = delete;

    // A computer driver's car in slot 0 at the route's start, the jam truck in slot 4 ahead of it.
    void EnterCarAndTruck() {
        ASSERT_TRUE(
            entrants.CreateEntrant(0, 3, 1, CarWorld::kCar, -1, -1, route.Centre(0), CVector(0, 0, 1)));
        truck = entrants.CreateJamTruck(4, CJamTruck::kAssetId, route.Centre(3), CVector(-1, 0, 0));
        ASSERT_NE(truck, nullptr);
    }
};

// A computer driver that has the jam truck as its target, and a car whose last hit was the truck:
// when the truck has tipped, lain and gone, neither is left pointing at it, its own driver stays
// in its slot with no car, and the drivers and the world go on (under ASan: nothing read freed).
TEST(DriverEntrants, AJamTruckLeavesNoPointerBehindWhenItGoes) {
    JamTruckRace race;
    ASSERT_NO_FATAL_FAILURE(race.EnterCarAndTruck());
    CCarObject* truck = race.truck;
    CDriver* truckDriver = race.drivers.GetDriver(4);
    ASSERT_NE(truckDriver, nullptr);
    EXPECT_EQ(truckDriver->GetKind(), CDriver::KIND_JAM_TRUCK);
    EXPECT_EQ(truckDriver->GetName(), "JamTruck Driver 5");
    EXPECT_EQ(truck->GetDriver(), truckDriver);
    EXPECT_FALSE(race.entrants.HasCar(4)) << "the truck is no racer";
    auto* computer = dynamic_cast<CAIDriver*>(race.drivers.GetDriver(0));
    ASSERT_NE(computer, nullptr);
    ASSERT_EQ(computer->GetWatchedCarCount(), 1);
    EXPECT_EQ(computer->GetWatchedCar(0), truck);

    race.drivers.UpdateAll(50);
    EXPECT_EQ(computer->FindCarInFront(50, true, false, nullptr), truck);
    ASSERT_EQ(computer->GetTargetCar(), truck);
    CCarObject* car = race.entrants.GetCarObject(0);
    car->RecordCollision(CVector(1, 0, 0), 1.0f, CWorldObject::kCollisionActive, truck);

    auto* jam = dynamic_cast<CJamTruck*>(truck);
    ASSERT_NE(jam, nullptr);
    jam->RecordCollision(CVector(1, 0, 0), 1.0f, CWorldObject::kCollisionActive, car);
    for (int t = 0; t < 4000 && jam->GetState() != CJamTruck::STATE_FINISHED; t += 50) {
        race.drivers.UpdateAll(50);
        race.world.Frame(50);
    }
    ASSERT_EQ(jam->GetState(), CJamTruck::STATE_FINISHED);
    EXPECT_EQ(computer->GetTargetCar(), nullptr);
    EXPECT_EQ(computer->GetWatchedCarCount(), 0);
    EXPECT_EQ(truckDriver->GetCar(), nullptr);
    EXPECT_TRUE(truckDriver->IsRemoved());
    // The world deletes it; everything that looked at it goes on.
    for (int i = 0; i < 10; ++i) {
        race.drivers.UpdateAll(50);
        race.world.Frame(50);
    }
    for (const auto& o : race.world.world->GetObjectList())
        EXPECT_NE(o.get(), static_cast<CWorldObject*>(jam));
    EXPECT_EQ(race.drivers.GetDriver(4), truckDriver);
    EXPECT_FALSE(truckDriver->Update(50));
}

// A restart takes the jam truck out at once, as the race's start had none: the world has deleted
// it, its driver's slot is empty, the computer driver that targeted and watched it and the car
// whose last hit it was keep nothing of it, and the race goes on (under ASan: nothing read freed).
TEST(DriverEntrants, ARestartRemovesTheJamTruckAndItsDriverAtOnce) {
    JamTruckRace race;
    ASSERT_NO_FATAL_FAILURE(race.EnterCarAndTruck());
    CCarObject* truck = race.truck;
    auto* computer = dynamic_cast<CAIDriver*>(race.drivers.GetDriver(0));
    ASSERT_NE(computer, nullptr);
    race.drivers.UpdateAll(50);
    ASSERT_EQ(computer->FindCarInFront(50, true, false, nullptr), truck);
    ASSERT_EQ(computer->GetTargetCar(), truck);
    CCarObject* car = race.entrants.GetCarObject(0);
    car->RecordCollision(CVector(1, 0, 0), 1.0f, CWorldObject::kCollisionActive, truck);

    race.entrants.RemoveJamTruck(*truck);
    for (const auto& o : race.world.world->GetObjectList())
        EXPECT_NE(o.get(), static_cast<CWorldObject*>(truck));
    EXPECT_EQ(race.drivers.GetDriver(4), nullptr);
    EXPECT_EQ(computer->GetTargetCar(), nullptr);
    EXPECT_EQ(computer->GetWatchedCarCount(), 0);
    EXPECT_EQ(car->GetDriver(), computer) << "the racer keeps its driver";
    for (int i = 0; i < 10; ++i) {
        race.drivers.UpdateAll(50);
        race.world.Frame(50);
    }
}

}  // namespace
