// skarvel-res: looks into a content set through the game's own readers.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Command.h"
#include "platform/fs.h"

namespace skarvelres {

// Dispatches the command line to a subcommand. Register fills one shared table; main looks its
// first argument up there, hands the remaining ones to the entry's run function and returns the
// status, with a usage message when that is 2. The table is a function-local static, built on
// first use, so it can be filled during static initialisation whatever order the files are
// initialised in. Find returns pointers into it, so nothing may be registered while one is held.
static std::vector<Subcommand>& Table() {
    static std::vector<Subcommand> table;
    return table;
}

void Register(const Subcommand& cmd) { Table().push_back(cmd); }
const std::vector<Subcommand>& Registered() { return Table(); }

// The path "-" means stdout. Without data the fwrite is skipped, and the flush brings out write
// errors that buffering would otherwise hide until exit.
bool WriteOutput(const std::string& path, const void* data, std::size_t size) {
    if (path != "-") return pf::WriteFileAtomic(path, data, size);
    return (size == 0 || std::fwrite(data, 1, size, stdout) == size) && std::fflush(stdout) == 0;
}

}  // namespace skarvelres

namespace {

constexpr const char* kIntro =
    "skarvel-res: looks into the game's content set (resource libraries, the resource table,\n"
    "data dictionaries and data files, TGA images and meshes) with the game's own readers.\n"
    "Output is one record a line, fields separated by tabs, for scripts.\n\n";

// Sorts a copy: registration order can follow the initialisation order across files, which the
// language does not fix, so the listing must not depend on it.
std::vector<skarvelres::Subcommand> Sorted() {
    std::vector<skarvelres::Subcommand> cmds = skarvelres::Registered();
    std::sort(cmds.begin(), cmds.end(),
              [](const auto& a, const auto& b) { return std::strcmp(a.name, b.name) < 0; });
    return cmds;
}

const skarvelres::Subcommand* Find(const char* name) {
    for (const auto& c : skarvelres::Registered())
        if (std::strcmp(c.name, name) == 0) return &c;
    return nullptr;
}

bool IsHelpWord(const char* word) {
    return std::strcmp(word, "help") == 0 || std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0;
}

// The caller picks the stream: stdout when help was asked for, stderr when the list accompanies an
// error, which keeps it out of piped output.
void List(std::FILE* out) {
    std::fprintf(out, "usage: skarvel-res SUBCOMMAND ARGS...\n");
    for (const auto& c : Sorted()) std::fprintf(out, "  %-36s %s\n", c.usage, c.summary);
    std::fprintf(out,
                 "Run 'skarvel-res help SUBCOMMAND' (or 'skarvel-res SUBCOMMAND --help') for its\n"
                 "arguments, output columns and an example.\n");
}

int Help(const skarvelres::Subcommand& c) {
    std::printf("usage: skarvel-res %s\n%s\n\n%s", c.usage, c.summary, c.help);
    return 0;
}

int Usage(const skarvelres::Subcommand& c) {
    std::fprintf(stderr, "usage: skarvel-res %s\n(run 'skarvel-res help %s' for details)\n", c.usage, c.name);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        List(stderr);
        return 2;
    }
    // Tested before the lookup, so a subcommand registered under one of these words could not be
    // reached.
    if (IsHelpWord(argv[1])) {
        if (argc == 2) {
            std::printf("%s", kIntro);
            List(stdout);
            return 0;
        }
        if (const auto* c = Find(argv[2])) return Help(*c);
        std::fprintf(stderr, "skarvel-res: unknown subcommand '%s'\n", argv[2]);
        List(stderr);
        return 2;
    }
    const auto* c = Find(argv[1]);
    if (!c) {
        std::fprintf(stderr, "skarvel-res: unknown subcommand '%s'\n", argv[1]);
        List(stderr);
        return 2;
    }
    std::vector<std::string> args(argv + 2, argv + argc);
    // A help option anywhere after the subcommand wins before it runs: "tga-info a.tga --help"
    // prints the help without opening the file. The bare word "help" is left alone here, as it may
    // be an ordinary argument.
    if (std::find_if(args.begin(), args.end(),
                     [](const std::string& a) { return a == "--help" || a == "-h"; }) != args.end())
        return Help(*c);
    const int status = c->run(args);
    return status == 2 ? Usage(*c) : status;
}
