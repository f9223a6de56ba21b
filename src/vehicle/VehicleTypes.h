#pragma once
// The vehicle layer's object types for the world's factory: 6, the car (active, in a car slot), 21,
// the ground splat, and 22, the jam truck (a car).
class CWorldObjectTypes;

void RegisterVehicleObjectTypes(CWorldObjectTypes& types);
