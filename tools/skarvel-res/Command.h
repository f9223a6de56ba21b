#pragma once
// Subcommand registry of skarvel-res. Each cmd_*.cpp registers its subcommands with a
// static SubcommandRegistrar; main() looks the first argument up in the table.
#include <cstddef>
#include <string>
#include <vector>

namespace skarvelres {

// Arguments after the subcommand name. Returns the process exit status: 0 done, 1 bad input
// (after a message on stderr naming the file and what is wrong with it), 2 wrong usage (main
// then prints the subcommand's usage).
using Handler = int (*)(const std::vector<std::string>& args);

struct Subcommand {
    const char* name;
    const char* usage;    // e.g. "lib-list BASE"
    const char* summary;  // one line for the list of subcommands
    const char* help;     // the arguments, the output's columns and an example
    Handler run;
};

void Register(const Subcommand& cmd);
// "-" names standard output: bytes written there rather than to a file.
bool WriteOutput(const std::string& path, const void* data, std::size_t size);
const std::vector<Subcommand>& Registered();

struct SubcommandRegistrar {
    explicit SubcommandRegistrar(const Subcommand& cmd) { Register(cmd); }
};

}  // namespace skarvelres
