// The inspector's tga-info subcommand on small images (skipped when the tool is not built).
#include <gtest/gtest.h>

#include "../platform/TempDir.h"
#include "../support/RunCommand.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tga_fixtures.h"

namespace {

namespace fs = std::filesystem;

using ToolRun = CommandResult;

ToolRun RunTool(const std::string& args) {
    return RunCommand(std::string(SKARVEL_BUILD_DIR) + "/tools/skarvel-res tga-info " + args);
}

TEST(TgaInfo, PrintsSizeDepthAndTopLeftCountedColours) {
    ASSERT_TRUE(fs::exists(fs::path(SKARVEL_BUILD_DIR) / "tools" / "skarvel-res")) << "skarvel-res not built";
    const TempDir tmp;
    ASSERT_FALSE(tmp.Path().empty());
    const fs::path dir = tmp.Path();
    using tgafix::Rgba;
    // 2 × 2, stored bottom row first: red, green / blue, magenta (the key: alpha 00).
    const std::vector<Rgba> px = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 0, 255, 255}};
    // Encode writes the bottom row first. Each row is a raw packet of one pixel and a run packet
    // of one, 8 bytes, so the file has 18 + 2 * 8 = 34 bytes.
    const std::vector<uint8_t> good = tgafix::Encode(px, 2, 2, 24, true, false);
    const fs::path goodPath = dir / "good.tga", badPath = dir / "bad.tga";
    std::ofstream(goodPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(good.data()), static_cast<std::streamsize>(good.size()));
    // Dropping 3 bytes removes just the colour of the last stored pixel, while the header and all
    // packet bytes remain. The tool has to notice that the data runs out.
    std::ofstream(badPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(good.data()), static_cast<std::streamsize>(good.size() - 3));

    // The numbers are x y pairs, answered one line each after the size line, with y counted from
    // the top although the file is stored bottom up.
    const ToolRun ok = RunTool(goodPath.string() + " 0 0 1 0 0 1 1 1");
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.out, "2\t2\t24\n0\t0\tFF0000FF\n1\t0\t00FF00FF\n0\t1\t0000FFFF\n1\t1\tFF00FF00\n");
    EXPECT_EQ(RunTool(badPath.string()).status, 1);
    // Valid columns are 0 and 1, so x = 2 is the first one outside.
    EXPECT_EQ(RunTool(goodPath.string() + " 2 0").status, 1);
    EXPECT_EQ(RunTool((dir / "absent.tga").string()).status, 1);
}

}  // namespace
