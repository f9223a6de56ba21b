#pragma once
// The vehicle layer's object types for the world's factory: 6, the car (active, in a car slot), and
// 21, the ground splat.
class CWorldObjectTypes;

void RegisterVehicleObjectTypes(CWorldObjectTypes& types);
