#include "app/FatalError.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FatalErrorDeathTest, EndsAtOnceWithStatus3WhateverTheMessageLength)
{
    const std::string longText(5000, 'x');  // far more than the report buffer holds
    EXPECT_EXIT(FatalError("QULoadTexture", "%s %d", longText.c_str(), 7),
                ::testing::ExitedWithCode(3), "");
}

}  // namespace
