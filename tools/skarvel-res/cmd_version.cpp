// "version": prints the inspector's version.
#include <cstdio>

#include "Command.h"

namespace {

// Prints one fixed line and returns 0; its arguments are ignored, so extra words do not make it
// fail.
int RunVersion(const std::vector<std::string>&) {
    std::printf("skarvel-res 0.1\n");
    return 0;
}

skarvelres::SubcommandRegistrar reg({"version", "version", "the inspector's version",
                                     "Output: \"skarvel-res\" and its version.\n", RunVersion});

}  // namespace
