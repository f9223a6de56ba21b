// mkcontent: writes the sample content set into the folder given on the command line.
// Each family of assets lives in its own source file and registers a writer (Family.h);
// families run in their registration order sorted by their stage number.
#include <cstdio>
#include <filesystem>

#include "Family.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkcontent OUTPUT_DIR\n");
        return 2;
    }
    std::error_code ec;
    std::filesystem::create_directories(argv[1], ec);
    if (ec) {
        std::fprintf(stderr, "mkcontent: cannot create %s: %s\n", argv[1], ec.message().c_str());
        return 1;
    }
    mkcontent::ContentSet set(argv[1]);
    return mkcontent::RunFamilies(set) ? 0 : 1;
}
