// The data dictionary: records of data ids, types, names and default values.
#include <cstddef>
#include <cstdint>

#include "assets/DataDictionary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CDataDictionary dict;
    if (!dict.LoadFromMemory(data, size)) return 0;
    for (CDataDictionary::TDataID id = 0;
         id < static_cast<CDataDictionary::TDataID>(dict.GetTableLength()) && id < 4096; ++id) {
        int32_t i;
        float f, v[3];
        dict.GetDefaultInt(id, i);
        dict.GetDefaultFloat(id, f);
        dict.GetDefaultVector(id, v);
    }
    std::vector<uint8_t> saved;
    dict.SaveToMemory(saved);
    return 0;
}
