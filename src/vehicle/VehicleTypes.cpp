/*
 * Ties the vehicle layer's type numbers to functions that build the matching objects, so the world
 * can create them by number. Registering builds no object: each stored function runs only when it
 * is called with an asset id and one integer parameter.
 */
#include "vehicle/VehicleTypes.h"

#include "vehicle/CarObject.h"
#include "vehicle/JamTruck.h"
#include "vehicle/LoopTrackObject.h"
#include "vehicle/SplodgeWO.h"
#include "vehicle/StuntTrackObjects.h"
#include "vehicle/WaterTrackObject.h"
#include "world/WorldContent.h"

namespace {
// A track piece class made from its asset id alone.
template <class T>
CWorldObjectTypes::SType Piece() {
    // The second argument is dropped, and only the maker is given, so the active and car flags
    // keep their defaults.
    return {[](int assetId, int) -> std::unique_ptr<CWorldObject> { return std::make_unique<T>(assetId); }};
}
}  // namespace

void RegisterVehicleObjectTypes(CWorldObjectTypes& types) {
    CWorldObjectTypes::SType car;
    car.make = [](int assetId, int) -> std::unique_ptr<CWorldObject> {
        return std::make_unique<CCarObject>(assetId);
    };
    car.active = true;
    car.car = true;
    // The description is moved away here, so the next type fills a fresh one instead of reusing
    // this.
    types.Register(CWorldObject::kCarFactoryType, std::move(car));
    // The jam truck: a car too (active, in a car slot).
    CWorldObjectTypes::SType truck;
    truck.make = [](int assetId, int) -> std::unique_ptr<CWorldObject> {
        return std::make_unique<CJamTruck>(assetId);
    };
    truck.active = true;
    truck.car = true;
    types.Register(CJamTruck::kFactoryType, std::move(truck));
    // The ground splat: the parameter is its lifetime.
    CWorldObjectTypes::SType splat;
    splat.make = [](int assetId, int lifetimeMs) -> std::unique_ptr<CWorldObject> {
        return std::make_unique<CSplodgeWO>(assetId, lifetimeMs);
    };
    types.Register(CSplodgeWO::kFactoryType, std::move(splat));
    // A class registered through Piece needs a constructor that takes the asset id alone; type 11,
    // for example, yields a CBarrelStuntObject built from it.
    types.Register(stunt::kBarrelType, Piece<CBarrelStuntObject>());
    types.Register(stunt::kLoopType, Piece<CLoopTrackObject>());
    types.Register(stunt::kPitType, Piece<CDoDTrackObject>());
    types.Register(stunt::kSideForceType, Piece<CSideForceTrackObject>());
    types.Register(stunt::kTimedDeathType, Piece<CTimedDeathTrackObject>());
    types.Register(stunt::kCannonType, Piece<CCannonTrackObject>());
    types.Register(stunt::kWaterType, Piece<CWaterTrackObject>());
}
