// The file dictionary: each kind of data file and the data ids it may hold.
#include <cstddef>
#include <cstdint>

#include "assets/DataDictionary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CDataDictionary dict;
    if (!dict.LoadFileDictionaryFromMemory(data, size)) return 0;
    for (size_t type = 0; type < dict.GetFileTableLength() && type < 4096; ++type)
        if (const CDataDictionary::SFileEntry* e = dict.GetFileEntry(static_cast<int32_t>(type)))
            for (CDataDictionary::TDataID id : {0, 1, 64, 65535}) e->Lists(id);
    std::vector<uint8_t> saved;
    dict.SaveFileDictionaryToMemory(saved);
    return 0;
}
