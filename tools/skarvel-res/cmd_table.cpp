// The resource table: "table-list" prints its four directories and every id a lookup finds.
#include <cstdio>
#include <string>
#include <vector>

#include "Command.h"
#include "restable/PovTableReader.h"

namespace {

// Reads a whole resource table, then prints its four directories followed by the entries, found by
// asking for each id in turn. Nothing is printed to stdout unless the read succeeds.
int RunTableList(const std::vector<std::string>& args) {
    if (args.size() != 1) return 2;
    CPovTableReader table;
    std::string error;
    if (!table.ReadFile(args[0].c_str(), &error)) {
        std::fprintf(stderr, "skarvel-res: %s: %s\n", args[0].c_str(), error.c_str());
        return 1;
    }
    for (int n = 0; n < 4; ++n) {
        std::string dir;
        table.GetDirectory(dir, n);
        std::printf("dir%d\t%s\n", n, dir.c_str());
    }
    // Ids start at 1 and kMaxId itself is included. The counter is 32 bits wide, so it can pass
    // 65535 and end the loop where a 16-bit one would wrap to 0.
    for (std::uint32_t id = 1; id <= CPovTableReader::kMaxId; ++id) {
        CPovTableReader::Entry e;
        if (!table.GetEntry(id, e)) continue;
        // The path is printed by its length, so it needs no terminating zero; the precision
        // argument must be an int, hence the cast.
        std::printf("%u\t%d\t%.*s\n", e.id, e.holder, int(e.path.size()), e.path.data());
    }
    return 0;
}

constexpr const char* kHelp =
    "  FILE    a resource table (ZANK.rtb)\n"
    "\nOutput: first its four directories, one a line:\n"
    "  dirN    N: 0 working, 1 test, 2 release, 3 archive\n"
    "  PATH    the directory (empty when unset)\n"
    "then every asset id the game's lookup finds, in id order:\n"
    "  ID      the asset id, 1 to 65535\n"
    "  HOLDER  who has the entry checked out: -1 nobody, else a user id\n"
    "  PATH    the asset's path, relative to the directories\n"
    "\nExample:\n"
    "  $ skarvel-res table-list build/content/ZANK.rtb\n"
    "  dir0\t\n"
    "  ...\n"
    "  1\t-1\tdata\\dictionary.zdd\n";

skarvelres::SubcommandRegistrar reg({"table-list", "table-list FILE",
                                     "the resource table: directories and asset ids", kHelp, RunTableList});

}  // namespace
