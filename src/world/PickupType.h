#pragma once
// The types of pickup a car can take from a pickup and hold until it uses it (the pickups' data
// value 224 names them in the content); -1 is none.
enum EPickupType : int {
    kPickupNone = -1,
    kPickupSpinner = 0,
    kPickupBoost = 1,
    kPickupOilDropper = 2,
    kPickupGlueDropper = 3,
    kPickupIceDropper = 4,
    kPickupNothing = 5,
    kPickupJammer = 6,
    kPickupSurprise = 7,
    kPickupSpin = 9,
    kPickupMudDropper = 10,
};
