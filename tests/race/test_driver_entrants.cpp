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

    entrants.DestroyAll();
    world.Frame(50);
    EXPECT_FALSE(entrants.HasCar(0));
    EXPECT_FALSE(entrants.HasCar(1));
    EXPECT_FALSE(entrants.HasCar(3));
    EXPECT_EQ(drivers.GetDriver(0), nullptr);
    EXPECT_EQ(world.world->GetCar(0), nullptr);
}

}  // namespace
