#include "vehicle/VehicleTypes.h"

#include "vehicle/CarObject.h"
#include "world/WorldContent.h"

void RegisterVehicleObjectTypes(CWorldObjectTypes& types) {
    CWorldObjectTypes::SType car;
    car.make = [](int assetId, int) -> std::unique_ptr<CWorldObject> {
        return std::make_unique<CCarObject>(assetId);
    };
    car.active = true;
    car.car = true;
    types.Register(6, std::move(car));
}
