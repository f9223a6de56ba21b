#pragma once
// A car on the physics tests' flat world: the car asset's values in the same tables (read by
// the car record through the object data source), factory type 6 registered as the game does,
// and a driver whose record the test writes.
#include <memory>

#include "../world/PhysicsFixture.h"
#include "assets/ObjectData.h"
#include "vehicle/CarObject.h"
#include "vehicle/VehicleTypes.h"

// The object data source over the physics world's tables.
struct TableObjectData : IObjectData {
    PhysicsServices& services;
    explicit TableObjectData(PhysicsServices& s) : services(s) {}
    bool GetDataInt(int id, int dataId, int32_t& out, int index) override {
        return services.GetDataInt(id, dataId, out, index);
    }
    bool GetDataFloat(int id, int dataId, float& out, int index) override {
        return services.GetDataFloat(id, dataId, out, index);
    }
    bool GetDataVector(int id, int dataId, float out[3], int index) override {
        return services.GetDataVector(id, dataId, out, index);
    }
};

struct ScriptedDriver : CCarDriver {
    SDriverControls record;
    int slot = -1;
    int resets = 0;
    CDrivenCar* car = nullptr;
    ~ScriptedDriver() override {
        if (car) car->ForgetDriver(this);
    }
    void GetControls(SDriverControls& out) override { out = record; }
    int GetSlot() const override { return slot; }
    void OnCarReset() override { ++resets; }
    void SetCar(CDrivenCar* c) override { car = c; }
};

struct CarWorld : PhysicsWorld {
    static constexpr int kCar = 60003;
    TableObjectData data{services};

    CarWorld() {
        SetObjectData(&data);
        RegisterVehicleObjectTypes(world->Types());
        AddCar(kCar, {0, 0, 0});
        services.sphereRadius[kCar] = 4.5f;
        services.factoryTypes[kCar] = 6;
        auto& a = services.assets[kCar];
        // Ratings 3: drive 0.12, brake 0.0272, top speed 2.42, steering 0.096, grip 2, slide 11.3.
        for (int id : {377, 378, 379, 380, 381, 382}) a.floats[id] = 3.0f;
        a.floats[8] = 1.0f;
        a.floats[9] = 2.0f;
        a.floats[405] = 1.0f;
        a.ints[19] = 0;
        a.ints[20] = 0;
        for (int i = 0; i < 4; ++i)
            a.vectors[43 + i] = CVector(i % 2 ? 3.5f : -3.5f, 2.5f, i < 2 ? -6.0f : 6.0f);
    }
    ~CarWorld() { SetObjectData(nullptr); }

    CCarObject* MakeCar(const CVector& at = CVector(0, 0, 0)) {
        return dynamic_cast<CCarObject*>(world->CreateObjectAt(kCar, at.x, at.y, at.z, -1));
    }
    // Frames of dt ms until ms have passed.
    void Run(int ms, uint32_t dt = 50) {
        for (int t = 0; t < ms; t += int(dt)) Frame(dt);
    }
};
