// Resource libraries: "lib-list", "lib-extract" and "lib-add" over the game's own library class.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Command.h"
#include "base/BrevanReport.h"
#include "base/BrevanResourceLibrary.h"
#include "platform/fs.h"

namespace {

// The library's notes (its debug output) are what a user of the tool needs to read when an
// operation is refused.
std::vector<std::string> g_notes;

// Stores a copy, so the note outlives whatever buffer the library passed in. The text must not be
// null.
void CollectNote(const char* text) { g_notes.emplace_back(text); }

// The format adds no line end, so each note has to bring its own.
void PrintNotes() {
    for (const std::string& note : g_notes) std::fprintf(stderr, "skarvel-res: %s", note.c_str());
}

// Shared opening step for listing and extracting. The sink is set before Init so that notes made
// while opening are caught. needData decides whether a missing data file is fatal: the listing
// passes true, while extraction passes false and lets the wanted entry decide.
bool OpenLibrary(CBrevanResourceLibrary& lib, const std::string& base, bool needData) {
    BrevanSetDebugSink(CollectNote);
    bool dataOpen = lib.Init(base.c_str(), false, false);
    // A false result from Init does not by itself mean that nothing is there. If the next pair
    // number is still 1 and there are no entries, neither a pair nor a loose file was found, and
    // BASE is probably mistyped.
    if (lib.GetNextLibraryNumber() == 1 && lib.Entries().empty()) {
        std::fprintf(stderr, "skarvel-res: no resource library at %s\n", base.c_str());
        return false;
    }
    // Refused even if some entries were read, since a partial list would look complete. The
    // collected notes come first because they carry the detail behind the summary line.
    if (lib.HeadersDamaged()) {
        PrintNotes();
        std::fprintf(stderr, "skarvel-res: damaged library header in %s\n", base.c_str());
        return false;
    }
    if (needData && !dataOpen) {
        std::fprintf(stderr, "skarvel-res: a data file of %s is missing\n", base.c_str());
        return false;
    }
    return true;
}

int RunLibList(const std::vector<std::string>& args) {
    if (args.size() != 1) return 2;
    CBrevanResourceLibrary lib;
    if (!OpenLibrary(lib, args[0], true)) return 1;
    // Printed in the order the library holds them, with no sorting here; the help text promises
    // that order.
    for (const CBrevanResourceLibrary::Entry& e : lib.Entries()) {
        std::printf("%s\t%u\t%u\t%u\t%d\n", e.name.c_str(), e.library, e.method, e.storedSize, e.time);
    }
    return 0;
}

int RunLibExtract(const std::vector<std::string>& args) {
    if (args.size() != 3) return 2;
    CBrevanResourceLibrary lib;
    if (!OpenLibrary(lib, args[0], false)) return 1;
    // Looked up before extracting so that an unknown name and a damaged entry get different
    // messages. Past this point a null from Extract is reported as damage.
    if (!lib.FindEntry(args[1].c_str())) {
        std::fprintf(stderr, "skarvel-res: no entry %s in %s\n", args[1].c_str(), args[0].c_str());
        return 1;
    }
    std::uint32_t size = 0;
    // The returned buffer belongs to this function and is released with std::free, not delete.
    void* data = lib.Extract(args[1].c_str(), size);
    if (!data) {
        PrintNotes();
        std::fprintf(stderr, "skarvel-res: entry %s of %s is damaged\n", args[1].c_str(), args[0].c_str());
        return 1;
    }
    // The result is kept in a variable so that the buffer is freed once, whether or not the write
    // worked.
    bool written = skarvelres::WriteOutput(args[2], data, size);
    std::free(data);
    if (!written) {
        std::fprintf(stderr, "skarvel-res: cannot write %s: %s\n", args[2].c_str(), std::strerror(errno));
        return 1;
    }
    return 0;
}

// Does not go through OpenLibrary, which would turn away a BASE that has no pairs or entries yet.
// Init's result is ignored for the same reason, and only damaged headers stop the add.
int RunLibAdd(const std::vector<std::string>& args) {
    if (args.size() != 3) return 2;
    const std::string& m = args[2];
    // Exactly one character from 0 to 2 is accepted, so an empty argument, "02" and "3" are all
    // refused. The length is tested first, and the later m[0] - '0' relies on this check: '2'
    // becomes 2.
    if (m.size() != 1 || m[0] < '0' || m[0] > '2') {
        std::fprintf(stderr, "skarvel-res: METHOD '%s' must be 0 (stored), 1 (Huffman) or 2 (zlib)\n",
                     m.c_str());
        return 1;
    }
    CBrevanResourceLibrary lib;
    BrevanSetDebugSink(CollectNote);
    lib.Init(args[0].c_str(), false, false);
    if (lib.HeadersDamaged()) {
        PrintNotes();
        std::fprintf(stderr, "skarvel-res: damaged library header in %s\n", args[0].c_str());
        return 1;
    }
    // Drops the notes from opening, so that those printed below, and the one examined by back(),
    // come from AddFile alone.
    g_notes.clear();
    if (!lib.AddFile(args[1].c_str(), m[0] - '0', 9)) {
        for (const std::string& note : g_notes)
            std::fprintf(stderr, "skarvel-res: %s: %s", args[1].c_str(), note.c_str());
        // Covers a failure that left no note, so that status 1 never comes without a message.
        if (g_notes.empty()) std::fprintf(stderr, "skarvel-res: cannot add %s\n", args[1].c_str());
        // Recognises the case by the wording of the last note. If the library's text changes, this
        // hint disappears while the note itself is still printed. The empty test must come first,
        // as back() on an empty vector is undefined.
        if (!g_notes.empty() && g_notes.back().find("not inside") != std::string::npos)
            std::fprintf(
                stderr,
                "skarvel-res: FILE must be %s, one separator, then the entry name (no . or .. in it, "
                "and no symbolic link on the way that leads out of %s)\n",
                args[0].c_str(), args[0].c_str());
        return 1;
    }
    return 0;
}

// Shared opening of the three help texts below. As a constant pointer it is ready before the
// strings built from it at start-up.
constexpr const char* kBase =
    "  BASE    a library's base path: its folder and name stem, as in resource.cfg, without the\n"
    "          pair number; lib/main means the pairs lib/main0001.RFH (header) + lib/main0001.RFD\n"
    "          (data), lib/main0002.RFH + .RFD, ..., and the loose files in the folder lib/main/.\n";

// The first operand has to be a std::string, because two character pointers cannot be added. The
// registered subcommand keeps only c_str(), so this string must live as long as the table and must
// not be changed.
const std::string kListHelp =
    std::string(kBase) +
    "\nOutput, one entry a line, in the library's own order (descending byte order of names):\n"
    "  NAME    the entry's name inside the library (\\ separators)\n"
    "  PAIR    the pair number it is packed in (0: a loose file in the folder BASE/)\n"
    "  METHOD  0 stored, 1 Huffman, 2 zlib\n"
    "  SIZE    bytes stored (packed size)\n"
    "  TIME    modification time, seconds since 1970 (UTC)\n"
    "\nExample:\n"
    "  $ skarvel-res lib-list build/content/lib/main\n"
    "  meshes\\title.qaf\t1\t2\t1234\t946684800\n";

const std::string kExtractHelp =
    std::string(kBase) +
    "  NAME    the entry's name as lib-list prints it (any letter case, / or \\)\n"
    "  OUT     the file to write, or - for standard output; a symbolic link is followed and a\n"
    "          device or pipe is written through, never replaced\n"
    "\nOutput: the entry's bytes, decompressed; nothing on standard output otherwise.\n"
    "\nExample:\n"
    "  $ skarvel-res lib-extract build/content/lib/main 'data\\dictionary.zdd' - | od -c | head\n";

const std::string kAddHelp =
    std::string(kBase) +
    "  FILE    the file to add; it must lie under BASE's own folder, that is its path must be\n"
    "          BASE, one separator, then the entry name (lib/main/meshes/car.qaf is entered\n"
    "          as meshes\\car.qaf into lib/main). A name with . or .. in it, or a symbolic link\n"
    "          that leads out of the folder, is refused. A copy already packed must be older.\n"
    "  METHOD  0 stored, 1 Huffman, 2 zlib\n"
    "\nThe file is packed into a new pair after the last one (lib/main0002.RFH + .RFD, ...).\n"
    "Anything at the new pair's names that is no plain file of the library's own (a symbolic\n"
    "link, a FIFO, a device) is refused, never written through.\n"
    "Output: nothing; the status is 0 when the entry was added.\n"
    "\nExample:\n"
    "  $ skarvel-res lib-add build/content/lib/main build/content/lib/main/meshes/car.qaf 2\n";

// The registrars must stay below the help strings: objects in one source file are initialised in
// order of definition, and c_str() needs a string that is already built.
skarvelres::SubcommandRegistrar regList({"lib-list", "lib-list BASE", "every entry of a resource library",
                                         kListHelp.c_str(), RunLibList});
skarvelres::SubcommandRegistrar regExtract({"lib-extract", "lib-extract BASE NAME OUT",
                                            "one entry's bytes into a file (- for stdout)",
                                            kExtractHelp.c_str(), RunLibExtract});
skarvelres::SubcommandRegistrar regAdd({"lib-add", "lib-add BASE FILE METHOD",
                                        "packs a file of BASE's folder into a new pair", kAddHelp.c_str(),
                                        RunLibAdd});

}  // namespace
