#include "app/FatalError.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The player learns why the game ended: one line on stderr (and the box, headless here)
// before exit status 3, however long the text.
TEST(FatalErrorDeathTest, SaysItsTextAndEndsWithStatus3) {
    EXPECT_EXIT(FatalError("GetTextureBPP", "Invalid Texture format %x\n", 0x99),
                ::testing::ExitedWithCode(3),
                "skarvel: fatal error in GetTextureBPP: Invalid Texture format 99\n");
    const std::string longText(5000, 'x');  // far more than the report buffer holds
    EXPECT_EXIT(FatalError("QULoadTexture", "%s %d", longText.c_str(), 7), ::testing::ExitedWithCode(3),
                "fatal error in QULoadTexture: x+\n");
}

}  // namespace
