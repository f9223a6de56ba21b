// A resource library pair: the input is a u32 header length, the header file ("lib0001.RFH")
// and the data file ("lib0001.RFD"). The set is indexed, then every member is extracted both
// ways (a malloc block and the caller's vector), which must agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "FuzzFiles.h"
#include "base/BrevanReport.h"
#include "base/BrevanResourceLibrary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        BrevanSetOutputHandler([](int, const char*) {});
        BrevanSetDebugSink([](const char*) {});
        ::mkdir("lib", 0755);
        return true;
    }();
    (void)quiet;
    if (size < 4) return 0;
    size_t headerSize = data[0] | data[1] << 8 | data[2] << 16 | static_cast<size_t>(data[3]) << 24;
    if (headerSize > size - 4) headerSize = size - 4;
    WriteInput("lib/lib0001.RFH", data + 4, headerSize);
    WriteInput("lib/lib0001.RFD", data + 4 + headerSize, size - 4 - headerSize);
    for (bool preload : {false, true}) {
        CBrevanResourceLibrary lib;
        lib.Init("lib/lib", false, preload);
        std::vector<std::string> names;
        for (const CBrevanResourceLibrary::Entry& e : lib.Entries()) names.push_back(e.name);
        for (const std::string& name : names) {
            std::uint32_t got = 0;
            void* block = lib.Extract(name.c_str(), got);
            // The asset manager's way out must give the very same bytes, or none.
            std::vector<std::uint8_t> into;
            const bool found = lib.ExtractInto(name.c_str(), into);
            if (found != (block != nullptr) ||
                (block && (into.size() != got || (got && std::memcmp(into.data(), block, got) != 0))))
                std::abort();
            std::free(block);
        }
    }
    return 0;
}
