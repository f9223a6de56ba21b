// skarvel-res: looks into a content set through the game's own readers.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Command.h"

namespace skarvelres {

static std::vector<Subcommand>& Table() {
    static std::vector<Subcommand> table;
    return table;
}

void Register(const Subcommand& cmd) { Table().push_back(cmd); }
const std::vector<Subcommand>& Registered() { return Table(); }

}  // namespace skarvelres

static int Usage() {
    std::vector<skarvelres::Subcommand> cmds = skarvelres::Registered();
    std::sort(cmds.begin(), cmds.end(),
              [](const auto& a, const auto& b) { return std::strcmp(a.name, b.name) < 0; });
    std::fprintf(stderr, "usage: skarvel-res SUBCOMMAND ARGS...\n");
    for (const auto& c : cmds) std::fprintf(stderr, "  skarvel-res %s\n", c.usage);
    return 2;
}

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    for (const auto& c : skarvelres::Registered()) {
        if (std::strcmp(c.name, argv[1]) == 0) {
            std::vector<std::string> args(argv + 2, argv + argc);
            return c.run(args);
        }
    }
    std::fprintf(stderr, "skarvel-res: unknown subcommand '%s'\n", argv[1]);
    return Usage();
}
