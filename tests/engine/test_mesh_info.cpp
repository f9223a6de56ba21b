// The inspector's mesh-info subcommand on a text mesh and its binary conversion (skipped when
// the tool is not built).
#include <gtest/gtest.h>

#include "../platform/TempDir.h"
#include "../support/RunCommand.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/Mesh.h"
#include "engine/QAF.h"
#include "engine/QBF.h"
#include "test_mesh_util.h"

namespace {

namespace fs = std::filesystem;

using ToolRun = CommandResult;

// Changes into dir first, so file can be a bare name, while the tool's own path must be absolute
// to be found after the cd. The single quotes keep paths with spaces in one piece.
ToolRun MeshInfo(const fs::path& dir, const std::string& file) {
    return RunCommand("cd '" + dir.string() + "' && '" + SKARVEL_BUILD_DIR +
                      "/tools/skarvel-res' mesh-info '" + file + "'");
}

// Each face is a corner count of 3 and then three pairs starting with a vertex index; a lone 0
// ends the list. So cart has 12 / 3 = 4 vertices and two faces, one per face material, and axle
// has no mesh at all.
const char* kCart = R"(
material "red" { texture "red.tga" }
material "tyre" { texture "tyre.tga" }
object "cart" {
  mesh {
    vertices { 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 1.0, 1.0, 0.0, }
    faces { 3, 0, 0, 1, 0, 2, 0, 3, 1, 0, 3, 0, 2, 0, 0 }
    material "red"
    face_materials { "red" "tyre" }
  }
  object "axle" {
    object "wheel" {
      mesh { vertices { 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0, } faces { 3, 0, 0, 1, 0, 2, 0, 0 } material "tyre" }
    }
  }
}
)";

}  // namespace

TEST(MeshInfo, ListsTheTreeOfTextAndBinaryMeshesAlike) {
    ASSERT_TRUE(fs::exists(fs::path(SKARVEL_BUILD_DIR) / "tools" / "skarvel-res")) << "skarvel-res not built";
    const TempDir tmp;
    ASSERT_FALSE(tmp.Path().empty());
    const fs::path dir = tmp.Path();
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // QAFLoad opens it.
    std::ofstream(dir / "cart.qaf") << kCart;
    {
        // Declared before root, so the textures outlive the mesh whose faces point at them.
        meshtest::FakeTextures fake;
        CMesh root;
        ASSERT_TRUE(QAFLoad((dir / "cart.qaf").c_str(), &root));
        ASSERT_TRUE(WriteQBF((dir / "cart.qbf").c_str(), &root));
    }
    // Tab-separated name, parent, vertices, faces and textures, with a dash for none. The last row
    // sums them: 3 objects, 4 + 0 + 3 vertices, 2 + 0 + 1 faces.
    const std::string want =
        "cart\t-\t4\t2\tred.tga,tyre.tga\n"
        "axle\tcart\t0\t0\t-\n"
        "wheel\taxle\t3\t1\ttyre.tga\n"
        "total\t3\t7\t3\n";
    for (const char* file : {"cart.qaf", "cart.qbf"}) {
        const ToolRun r = MeshInfo(dir, file);
        EXPECT_EQ(r.status, 0) << file;
        EXPECT_EQ(r.out, want) << file;
    }
    // Damaged input: a message and status 1, no output.
    const std::string text(kCart);
    // The last three characters are a newline, the brace that closes cart and a newline, so this
    // leaves one object open.
    std::ofstream(dir / "open.qaf") << text.substr(0, text.size() - 3);
    std::ifstream in(dir / "cart.qbf", std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(dir / "cut.qbf", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    // A header word the game ends on (2 here) is refused, not listed as an empty mesh.
    std::ofstream(dir / "header2.qbf", std::ios::binary) << '\x02' + bytes.substr(1);
    for (const char* file : {"open.qaf", "cut.qbf", "absent.qbf", "header2.qbf"}) {
        const ToolRun r = MeshInfo(dir, file);
        EXPECT_EQ(r.status, 1) << file;
        EXPECT_EQ(r.out, "") << file;
    }
}
