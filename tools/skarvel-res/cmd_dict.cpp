// "dict-list" and "data-list": the data dictionary and the data files, one record a line.
#include <cstdio>
#include <cstring>
#include <string>

#include "Command.h"
#include "assets/DataDictionary.h"
#include "assets/DataFile.h"
#include "platform/fs.h"

namespace {

// Prints dictionary entries and data file records as tab-separated lines. Both commands load their
// dictionaries through one shared helper, which reports its own errors, and turn raw value bytes
// into text through one formatter chosen by type number. The data listing also loads the file
// dictionary, then hands the filled dictionary to the data file reader, so that order has to stay.
// Results go to stdout and complaints to stderr, which keeps piped output free of messages.
std::string FormatFloat(float f) {
    char buf[32];
    // Nine significant digits are enough to read any float back unchanged; 0.1f prints as
    // 0.100000001.
    std::snprintf(buf, sizeof buf, "%.9g", double(f));
    return buf;
}

// The caller must supply 4 readable bytes at p for an int or float and 12 for a vector;
// `available` limits only the text case. Any other type number falls through to text.
std::string FormatValue(uint32_t type, const uint8_t* p, size_t available) {
    switch (type) {
    case CDataDictionary::TYPE_INT: return std::to_string(datafmt::GetI32(p));
    case CDataDictionary::TYPE_FLOAT: {
        float f;
        // Copied rather than cast, because p points into raw bytes that need not be aligned for a
        // float.
        std::memcpy(&f, p, 4);
        return FormatFloat(f);
    }
    case CDataDictionary::TYPE_VECTOR: {
        float v[3];
        std::memcpy(v, p, 12);
        return FormatFloat(v[0]) + "," + FormatFloat(v[1]) + "," + FormatFloat(v[2]);
    }
    default: {
        const char* text = reinterpret_cast<const char*>(p);
        // Stops at the first zero byte or after `available` bytes, so a string that fills its
        // storage with no terminator is not read past its end.
        return std::string(text, strnlen(text, available));
    }
    }
}

// A file that cannot be read is said as such, not as a file of the wrong kind.
bool Readable(const std::string& path) {
    if (pf::IsRegularFile(path)) return true;
    std::fprintf(stderr, "skarvel-res: %s: %s\n", path.c_str(),
                 pf::Exists(path) ? "not a regular file" : "no such file");
    return false;
}

// A null filePath means only the main dictionary is wanted. Both paths are checked before either
// is loaded, and the file dictionary goes into the same object after the main one.
bool LoadDictionaries(const std::string& dictPath, const std::string* filePath, CDataDictionary& dict) {
    if (!Readable(dictPath) || (filePath && !Readable(*filePath))) return false;
    if (!dict.Load(dictPath)) {
        std::fprintf(stderr, "skarvel-res: %s: not a data dictionary\n", dictPath.c_str());
        return false;
    }
    if (filePath && !dict.LoadFileDictionary(*filePath)) {
        std::fprintf(stderr, "skarvel-res: %s: not a file dictionary\n", filePath->c_str());
        return false;
    }
    return true;
}

int RunDictList(const std::vector<std::string>& args) {
    if (args.size() != 1) return 2;
    CDataDictionary dict;
    if (!LoadDictionaries(args[0], nullptr, dict)) return 1;
    // Walks every possible id from 0; ids without an entry come back null and print nothing.
    for (size_t id = 0; id < dict.GetTableLength(); ++id) {
        const CDataDictionary::SEntry* e = dict.GetEntry(CDataDictionary::TDataID(id));
        if (!e) continue;
        // A type beyond the string type has no known layout, so its default column stays empty. A
        // string default is cut at kDefaultSize, whatever size the entry states.
        std::string def = e->type <= CDataDictionary::TYPE_STRING
                              ? FormatValue(e->type, e->defaultValue, CDataDictionary::kDefaultSize)
                              : "";
        std::printf("%u\t%u\t%u\t%s\t%s\n", e->dataId, e->type, e->size, e->name, def.c_str());
    }
    return 0;
}

int RunDataList(const std::vector<std::string>& args) {
    if (args.size() != 3) return 2;
    CDataDictionary dict;
    if (!LoadDictionaries(args[0], &args[1], dict)) return 1;
    // The reader gets a pointer to dict, which is declared first and so is destroyed after it.
    CDataFile file(&dict);
    if (!Readable(args[2])) return 1;
    if (!file.Load(args[2], true)) {
        std::fprintf(stderr, "skarvel-res: %s: not a data file\n", args[2].c_str());
        return 1;
    }
    // File order, so that a record stored twice shows twice; the later one is what the game
    // reads.
    CDataFile::SRecord r;
    for (size_t n = 0; file.GetRecordInFileOrder(n, r); ++n) {
        std::string line = std::to_string(r.dataId) + "\t" + std::to_string(r.type);
        if (r.type == CDataDictionary::TYPE_STRING) {
            line += "\t" + FormatValue(r.type, r.values, size_t(r.size));
        } else {
            // Values of a list lie back to back: 12 bytes for each vector, 4 for an int or float.
            // The vector at index 2 therefore starts at byte 24.
            size_t step = r.type == CDataDictionary::TYPE_VECTOR ? 12 : 4;
            // lastIndex is inclusive: 0 is a single value and gives one column, 2 gives three.
            for (size_t i = 0; i <= r.lastIndex; ++i)
                line += "\t" + FormatValue(r.type, r.values + i * step, step);
        }
        std::printf("%s\n", line.c_str());
    }
    // The good records are already printed by now; status 1 tells a calling script that the
    // listing is incomplete.
    if (file.GetRejectedCount() > 0) {
        std::fprintf(stderr, "skarvel-res: %s: %d damaged record(s) skipped\n", args[2].c_str(),
                     file.GetRejectedCount());
        return 1;
    }
    return 0;
}

constexpr const char* kDictHelp =
    "  DICT    a data dictionary (data\\dictionary.zdd in the main library; extract it first)\n"
    "\nOutput, one data id a line:\n"
    "  ID       the data id\n"
    "  TYPE     0 int, 1 float, 2 vector (x,y,z), 3 string\n"
    "  SIZE     the value's size in bytes\n"
    "  NAME     the id's name\n"
    "  DEFAULT  its default value\n"
    "\nExample:\n"
    "  $ skarvel-res lib-extract build/content/lib/main 'data\\dictionary.zdd' dict.zdd\n"
    "  $ skarvel-res dict-list dict.zdd\n";

constexpr const char* kDataHelp =
    "  DICT      a data dictionary (data\\dictionary.zdd)\n"
    "  FILEDICT  the file dictionary (data\\filetypes.zfd)\n"
    "  DATAFILE  a data file of the set\n"
    "(extract each from the main library with lib-extract first)\n"
    "\nOutput, one record a line in file order (a record stored twice shows twice; the game\n"
    "reads the later one):\n"
    "  ID      the data id\n"
    "  TYPE    0 int, 1 float, 2 vector (x,y,z), 3 string\n"
    "  VALUES  the value, or one column per index for a list\n"
    "Damaged records are skipped and counted on stderr (status 1).\n"
    "\nExample:\n"
    "  $ skarvel-res data-list dict.zdd types.zfd car.dat\n";

// The braces follow the field order of Subcommand. The constructor runs during static
// initialisation, so the entry is in the table before main() looks there.
skarvelres::SubcommandRegistrar regDict({"dict-list", "dict-list DICT", "every data id of a data dictionary",
                                         kDictHelp, RunDictList});
skarvelres::SubcommandRegistrar regData({"data-list", "data-list DICT FILEDICT DATAFILE",
                                         "every record of a data file", kDataHelp, RunDataList});

}  // namespace
