// The resource table: "table-list" prints its four directories and every id a lookup finds.
#include <cstdio>
#include <string>
#include <vector>

#include "Command.h"
#include "restable/PovTableReader.h"

namespace {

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
    for (std::uint32_t id = 1; id <= CPovTableReader::kMaxId; ++id) {
        CPovTableReader::Entry e;
        if (!table.GetEntry(id, e)) continue;
        std::printf("%u\t%d\t%.*s\n", e.id, e.holder, int(e.path.size()), e.path.data());
    }
    return 0;
}

skarvelres::SubcommandRegistrar reg({"table-list", "table-list FILE", RunTableList});

}  // namespace
