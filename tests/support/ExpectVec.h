#pragma once
// Checks the three coordinates of any vector type with x, y and z members.
#include <gtest/gtest.h>

namespace {

template <class V>
void ExpectVec(const V& v, float x, float y, float z, float tol = 1e-5f) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

}  // namespace
