// A data file read against the content set's data dictionary, in place and copied, then every
// record it holds read back and the file saved again.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "assets/DataDictionary.h"
#include "assets/DataFile.h"

namespace {

const CDataDictionary& Dictionary() {
    static CDataDictionary dict;
    static const bool loaded = [] {
        for (const auto& f : std::filesystem::directory_iterator(SKARVEL_FUZZ_SEEDS "/zdd"))
            if (dict.Load(f.path().string())) return true;
        return false;
    }();
    (void)loaded;
    return dict;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const CDataDictionary& dict = Dictionary();
    for (bool inPlace : {true, false}) {
        CDataFile file(&dict);
        if (!file.LoadFromMemory(std::vector<uint8_t>(data, data + size), inPlace)) continue;
        for (CDataDictionary::TDataID id : file.GetFileOrder()) {
            int32_t i;
            float f, v[3];
            char text[64];
            file.GetInt(id, i);
            file.GetFloat(id, f);
            file.GetVector(id, v);
            file.GetString(id, text, sizeof text);
            file.GetValueCount(id);
        }
        std::vector<uint8_t> saved;
        file.SaveToMemory(saved);
    }
    return 0;
}
