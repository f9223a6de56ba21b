#pragma once
// The steering the computer drivers give to turn a car facing `forward` toward `toward` (both
// flat): full lock beyond ten degrees, in proportion below. False when either has no direction
// (a car standing on end, or on its aim point): the steering is then left as it was.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "render/Vector.h"

inline bool SteerToward(CVector toward, CVector forward, int& steering) {
    if (!toward.NormaliseIfNonZero() || !forward.NormaliseIfNonZero()) return false;
    const float angle = std::acos(std::clamp(toward.Dot(forward), -1.0f, 1.0f));
    steering = 127;
    if (angle < 0.17453292f) steering = int(angle / std::numbers::pi_v<float> * 127.0f);
    if (toward.CrossProduct(forward).y < 0.0f) steering = -steering;
    return true;
}
