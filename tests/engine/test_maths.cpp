// Engine maths against hand-worked cases.
#include <gtest/gtest.h>

#include "../support/ExpectVec.h"

#include <cmath>
#include <numbers>

#include "engine/QUMaths.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

QUMatrix Rows(std::initializer_list<float> values) {
    QUMatrix m{};
    int k = 0;
    for (float v : values) m.m[k++] = v;
    return m;
}

TEST(EngineVector, NormaliseReturnsLengthAndLeavesZeroAlone) {
    QUVector v{3, 0, 4};
    EXPECT_FLOAT_EQ(VecNormalise(&v), 5.0f);
    ExpectVec(v, 0.6f, 0.0f, 0.8f);

    QUVector zero{0, 0, 0};
    EXPECT_EQ(VecNormalise(&zero), 0.0f);
    ExpectVec(zero, 0, 0, 0, 0);
}

TEST(EngineVector, CrossFollowsRightHandRule) {
    const QUVector x{1, 0, 0}, y{0, 1, 0};
    QUVector z;
    VecCross(&z, &x, &y);
    ExpectVec(z, 0, 0, 1);
    VecCross(&z, &y, &x);
    ExpectVec(z, 0, 0, -1);
}

TEST(EngineVector, RotateAxisGivesUnitResultWhateverTheLengths) {
    struct Case {
        QUVector v, axis;
        float angle;
        QUVector expected;
    };
    const float r = 1.0f / std::sqrt(3.0f);
    const Case cases[] = {
        {{2, 0, 0}, {0, 5, 0}, kPi / 2, {0, 0, -1}},     // about +y: x turns towards -z
        {{0, 3, 0}, {1, 0, 0}, kPi / 2, {0, 0, 1}},      // about +x: y turns towards +z
        {{1, 0, 0}, {0, 0, 2}, kPi / 2, {0, 1, 0}},      // about +z: x turns towards +y
        {{1, 0, 0}, {1, 1, 1}, 2 * kPi / 3, {0, 1, 0}},  // a third turn about the diagonal cycles the axes
        {{0, 0, 7}, {1, 1, 1}, 2 * kPi / 3, {1, 0, 0}},
        {{1, 1, 1}, {1, 1, 1}, 1.0f, {r, r, r}},  // on the axis: unchanged direction
        {{0, 0, 0}, {0, 1, 0}, 1.0f, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        QUVector out;
        VecRotateAxis(&out, &c.v, &c.axis, c.angle);
        ExpectVec(out, c.expected.x, c.expected.y, c.expected.z);
    }
}

TEST(EngineMatrix, AffineProductsKeepFourthColumnAndAllowAliasing) {
    // Scale by 2 then move by (1, 2, 3), then turn a quarter about y.
    QUMatrix a = Rows({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1});
    const QUMatrix turn = Rows({0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1});
    MatPostMultiply(&a, &turn);
    // (1,0,0): scaled (2,0,0), moved (3,2,3), turned (3·0 + 3·1, 2, -3) = (3, 2, -3)
    const QUVector p{1, 0, 0};
    QUVector q;
    MatTransformPoint(&a, &p, &q);
    ExpectVec(q, 3, 2, -3);
    EXPECT_EQ(a.m[3], 0.0f);
    EXPECT_EQ(a.m[7], 0.0f);
    EXPECT_EQ(a.m[11], 0.0f);
    EXPECT_EQ(a.m[15], 1.0f);

    // Pre-multiplying applies the new matrix first.
    QUMatrix b = turn;
    const QUMatrix move = Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1});
    MatPreMultiply(&b, &move);  // b = move · turn: move first
    MatTransformPoint(&b, &p, &q);
    ExpectVec(q, 0, 0, -6);

    // The fourth column of the target is kept, not recomputed.
    QUMatrix c = Rows({1, 0, 0, 7, 0, 1, 0, 8, 0, 0, 1, 9, 0, 0, 0, 6});
    MatPostMultiply(&c, &turn);
    EXPECT_EQ(c.m[3], 7.0f);
    EXPECT_EQ(c.m[15], 6.0f);
}

TEST(EngineMatrix, FullProductIncludesFourthColumn) {
    const QUMatrix proj = Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 1, 0, 0, -4, 0});
    const QUMatrix move = Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1});
    QUMatrix out;
    MatMultiply(&out, &move, &proj);
    const QUVector p{4, 2, 0};
    QUVector q;
    MatTransformProjected(&out, &p, &q);
    // view z = 10, w = 10, z' = (2·10 - 4) / 10
    ExpectVec(q, 0.4f, 0.2f, 1.6f);
}

TEST(EngineMatrix, InvertIsSplitFormAndUndoesTransform) {
    // A turn about y, a scale of 2 and a translation.
    const float c = std::cos(0.7f), s = std::sin(0.7f);
    const QUMatrix m = Rows({2 * c, 0, -2 * s, 0, 0, 2, 0, 0, 2 * s, 0, 2 * c, 0, 5, -3, 9, 1});
    QUMatrix inv;
    ASSERT_TRUE(MatInvert(&m, &inv));
    EXPECT_EQ(inv.m[12], -5.0f);
    EXPECT_EQ(inv.m[13], 3.0f);
    EXPECT_EQ(inv.m[14], -9.0f);
    EXPECT_EQ(inv.m[15], 1.0f);

    const QUVector p{1.5f, -2.0f, 0.25f};
    QUVector world;
    MatTransformPoint(&m, &p, &world);
    QUVector back;
    QUVector arg = world;
    MatInverseTransformPoint(&inv, &arg, &back);
    ExpectVec(back, p.x, p.y, p.z, 1e-4f);
    // The argument itself was moved by the inverse's translation.
    ExpectVec(arg, world.x - 5, world.y + 3, world.z - 9, 1e-4f);
}

TEST(EngineMatrix, InvertOfSingularGivesIdentityAndFalse) {
    const QUMatrix m = Rows({1, 2, 3, 0, 0, 0, 0, 0, 4, 5, 6, 0, 1, 1, 1, 1});
    QUMatrix out = Rows({9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
    EXPECT_FALSE(MatInvert(&m, &out));
    QUMatrix id;
    MatIdentity(&id);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(out.m[k], id.m[k]) << k;
}

TEST(EngineQuaternion, MatrixLayoutMatchesReferenceValues) {
    const QUQuaternion q{1, 2, 3, 4};
    QUMatrix m;
    MatFromQuaternion(&m, &q);
    const float expected[16] = {-49, 4, 22, 0, 20, -39, 20, 0, 10, 28, -25, 0, 0, 0, 0, 1};
    for (int k = 0; k < 16; ++k) EXPECT_FLOAT_EQ(m.m[k], expected[k]) << k;
}

TEST(EngineQuaternion, UnitQuaternionTurnsByConjugateUnderRowVectors) {
    // q = a quarter turn about +y (s = cos 45°, y = sin 45°).
    const float h = std::sqrt(0.5f);
    const QUQuaternion q{h, 0, h, 0};
    QUMatrix m;
    MatFromQuaternion(&m, &q);
    const QUVector x{1, 0, 0};
    QUVector out;
    MatTransformPoint(&m, &x, &out);
    // The column-vector rotation would take x to -z; p·M turns the other way.
    ExpectVec(out, 0, 0, 1);
}

TEST(EngineQuaternion, SlerpHandWorkedCases) {
    const float h = std::sqrt(0.5f);
    const QUQuaternion id{1, 0, 0, 0};
    const QUQuaternion quarterY{h, 0, h, 0};
    QUQuaternion out;

    // Halfway between identity and a quarter turn is an eighth turn.
    QuatSlerp(&out, &id, &quarterY, 0.5f);
    EXPECT_NEAR(out.s, std::cos(kPi / 8), 1e-5f);
    EXPECT_NEAR(out.y, std::sin(kPi / 8), 1e-5f);
    EXPECT_NEAR(out.x, 0.0f, 1e-6f);
    EXPECT_NEAR(out.z, 0.0f, 1e-6f);

    // The ends are the inputs.
    QuatSlerp(&out, &id, &quarterY, 0.0f);
    EXPECT_NEAR(out.s, 1.0f, 1e-6f);
    QuatSlerp(&out, &id, &quarterY, 1.0f);
    EXPECT_NEAR(out.s, h, 1e-6f);
    EXPECT_NEAR(out.y, h, 1e-6f);

    // A negated end takes the shorter arc: the same eighth turn comes out.
    const QUQuaternion negated{-h, 0, -h, 0};
    QuatSlerp(&out, &id, &negated, 0.5f);
    EXPECT_NEAR(out.s, std::cos(kPi / 8), 1e-5f);
    EXPECT_NEAR(out.y, std::sin(kPi / 8), 1e-5f);

    // Equal quaternions interpolate linearly (no division by sin 0).
    QuatSlerp(&out, &quarterY, &quarterY, 0.3f);
    EXPECT_NEAR(out.s, h, 1e-6f);
    EXPECT_NEAR(out.y, h, 1e-6f);
    EXPECT_TRUE(std::isfinite(out.x));
}

}  // namespace
