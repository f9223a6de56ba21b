// The world theme's race data reaches the cars' physics: the race world reads the values of the
// current theme's race data (neutral where the data or the theme is missing), and under the
// same hands a car on ice skids sooner and slides wider than on city asphalt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "../vehicle/CarFixture.h"
#include "race/WorldRaceMan.h"

namespace {

constexpr int kJungle = 0, kIce = 1, kCity = 3;

// The fixture's flat ground, with the race world's theme values.
struct ThemedGround : FakeRaceHost {
    CWorldRaceMan* raceWorld = nullptr;
    float GetThemeSideGrip(int x, int z) override { return raceWorld->GetThemeSideGrip(x, z); }
    float GetThemeWheelGrip(int x, int z) override { return raceWorld->GetThemeWheelGrip(x, z); }
    float GetThemeSkidThreshold(int x, int z) override { return raceWorld->GetThemeSkidThreshold(x, z); }
    float GetThemeSpringFactor(int x, int z) override { return raceWorld->GetThemeSpringFactor(x, z); }
};

struct ThemedCarWorld : CarWorld {
    CWorldRaceMan raceWorld{*world, nullptr};
    ThemedGround ground;

    explicit ThemedCarWorld(int theme) {
        // Race data of two themes: ice grips and holds a skid off less; jungle has none.
        auto data = [this](int t, float grip, float bite, float skid, float slope) {
            services.assets[CWorldRaceMan::kRaceDataAsset + t].floats = {
                {371, grip}, {372, bite}, {373, skid}, {374, slope}};
        };
        data(kIce, 0.6f, 1.0f, 0.6f, 0.15f);
        data(kCity, 1.0f, 1.0f, 1.0f, 0.05f);
        services.theme = theme;
        ground.topography = &terrain;
        ground.raceWorld = &raceWorld;
        SetRaceHost(&ground);
    }
    ~ThemedCarWorld() { SetRaceHost(&race); }
};

TEST(ThemeRaceData, TheCurrentThemesValuesOrNeutral) {
    struct Case {
        int theme;
        float a, b, c, d;
    } cases[] = {
        {kIce, 0.6f, 1.0f, 0.6f, 0.15f},   {kCity, 1.0f, 1.0f, 1.0f, 0.05f},
        {kJungle, 1.0f, 1.0f, 1.0f, 1.0f},  // no race data
        {7, 1.0f, 1.0f, 1.0f, 1.0f},        // no such theme
        {-1, 1.0f, 1.0f, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.theme);
        ThemedCarWorld w(c.theme);
        EXPECT_FLOAT_EQ(w.raceWorld.GetThemeSideGrip(0, 0), c.a);
        EXPECT_FLOAT_EQ(w.raceWorld.GetThemeWheelGrip(0, 0), c.b);
        EXPECT_FLOAT_EQ(w.raceWorld.GetThemeSkidThreshold(0, 0), c.c);
        EXPECT_FLOAT_EQ(w.raceWorld.GetThemeSpringFactor(0, 0), c.d);
    }
}

struct Turn {
    int firstSkidMs = -1;  // -1: never skidded
    float pathTurned = 0;  // radians the velocity turned through while steering
    float slip = 0;        // radians between heading and velocity at the end
};

float Angle(CVector a, CVector b) {
    a.y = b.y = 0;
    if (!a.NormaliseIfNonZero() || !b.NormaliseIfNonZero()) return 0;
    return std::acos(std::clamp(a.Dot(b), -1.0f, 1.0f));
}

// Full throttle along +z, then full left lock with the throttle held.
Turn DriveATurn(int theme) {
    ThemedCarWorld w(theme);
    ScriptedDriver driver;
    CCarObject* car = w.MakeCar(CVector(0, 0, -100));
    if (!car) return {};
    car->SetDriver(&driver);
    driver.record.throttle = 127;
    w.Run(1500, 25);
    const CVector before = car->GetVelocity();
    driver.record.steering = 127;
    Turn t;
    for (int ms = 0; ms < 700; ms += 25) {
        w.Frame(25);
        if (t.firstSkidMs < 0 && car->IsSkidding()) t.firstSkidMs = ms;
    }
    t.pathTurned = Angle(before, car->GetVelocity());
    t.slip = Angle(car->GetForward(), car->GetVelocity());
    car->SetDriver(nullptr);
    return t;
}

TEST(ThemeRaceData, IceSkidsSoonerAndSlidesWiderThanCity) {
    const Turn ice = DriveATurn(kIce), city = DriveATurn(kCity);
    ASSERT_GE(ice.firstSkidMs, 0) << "the turn skids on ice";
    if (city.firstSkidMs >= 0) { EXPECT_LT(ice.firstSkidMs, city.firstSkidMs); }
    EXPECT_GT(ice.slip, city.slip);
    EXPECT_LT(ice.pathTurned, city.pathTurned);
}

}  // namespace
