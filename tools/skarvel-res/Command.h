#pragma once
// Subcommand registry of skarvel-res. Each cmd_*.cpp registers its subcommands with a
// static SubcommandRegistrar; main() looks the first argument up in the table.
#include <string>
#include <vector>

namespace skarvelres {

// Arguments after the subcommand name. Returns the process exit status: 0 done, 1 bad input
// (after a message on stderr), 2 wrong usage.
using Handler = int (*)(const std::vector<std::string>& args);

struct Subcommand {
    const char* name;
    const char* usage;  // e.g. "lib-list BASE"
    Handler run;
};

void Register(const Subcommand& cmd);
const std::vector<Subcommand>& Registered();

struct SubcommandRegistrar {
    explicit SubcommandRegistrar(const Subcommand& cmd) { Register(cmd); }
};

}  // namespace skarvelres
