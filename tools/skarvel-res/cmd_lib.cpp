// Resource libraries: "lib-list", "lib-extract" and "lib-add" over the game's own library class.
#include <cstdio>
#include <cstdlib>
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

void CollectNote(const char* text) { g_notes.emplace_back(text); }

void PrintNotes() {
    for (const std::string& note : g_notes) std::fprintf(stderr, "skarvel-res: %s", note.c_str());
}

bool OpenLibrary(CBrevanResourceLibrary& lib, const std::string& base, bool needData) {
    BrevanSetDebugSink(CollectNote);
    bool dataOpen = lib.Init(base.c_str(), false, false);
    if (lib.GetNextLibraryNumber() == 1 && lib.Entries().empty()) {
        std::fprintf(stderr, "skarvel-res: no resource library at %s\n", base.c_str());
        return false;
    }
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
    for (const CBrevanResourceLibrary::Entry& e : lib.Entries()) {
        std::printf("%s\t%u\t%u\t%u\t%d\n", e.name.c_str(), e.library, e.method, e.storedSize,
                    e.time);
    }
    return 0;
}

int RunLibExtract(const std::vector<std::string>& args) {
    if (args.size() != 3) return 2;
    CBrevanResourceLibrary lib;
    if (!OpenLibrary(lib, args[0], false)) return 1;
    if (!lib.FindEntry(args[1].c_str())) {
        std::fprintf(stderr, "skarvel-res: no entry %s in %s\n", args[1].c_str(), args[0].c_str());
        return 1;
    }
    std::uint32_t size = 0;
    void* data = lib.Extract(args[1].c_str(), size);
    if (!data) {
        PrintNotes();
        std::fprintf(stderr, "skarvel-res: entry %s of %s is damaged\n", args[1].c_str(),
                     args[0].c_str());
        return 1;
    }
    bool written = pf::WriteFileAtomic(args[2], data, size);
    std::free(data);
    if (!written) {
        std::fprintf(stderr, "skarvel-res: cannot write %s\n", args[2].c_str());
        return 1;
    }
    return 0;
}

int RunLibAdd(const std::vector<std::string>& args) {
    if (args.size() != 3) return 2;
    const std::string& m = args[2];
    if (m.size() != 1 || m[0] < '0' || m[0] > '2') {
        std::fprintf(stderr, "skarvel-res: METHOD must be 0 (stored), 1 (Huffman) or 2 (zlib)\n");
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
    g_notes.clear();
    if (!lib.AddFile(args[1].c_str(), m[0] - '0', 9)) {
        PrintNotes();
        if (g_notes.empty()) std::fprintf(stderr, "skarvel-res: cannot add %s\n", args[1].c_str());
        return 1;
    }
    return 0;
}

skarvelres::SubcommandRegistrar regList({"lib-list", "lib-list BASE", RunLibList});
skarvelres::SubcommandRegistrar regExtract({"lib-extract", "lib-extract BASE NAME OUT",
                                            RunLibExtract});
skarvelres::SubcommandRegistrar regAdd({"lib-add", "lib-add BASE FILE METHOD", RunLibAdd});

}  // namespace
