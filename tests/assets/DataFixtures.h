/*
 * Supplies the asset tests with data they can build in memory. One group of helpers writes
 * data-file headers and records byte by byte, another makes dictionary entries with default
 * values, and MakeDictionary joins such entries into two file types. A map-backed asset source
 * then serves finished bytes and counts how often each id is asked for.
 */
#pragma once
// Small hand-made dictionaries and data files for the asset tests.
#include <cstring>
#include <map>
#include <vector>

#include "assets/DataDictionary.h"
#include "assets/DataFile.h"

namespace fixtures {

// Appends the raw bytes of a data-file record.
inline void Record(std::vector<uint8_t>& out, uint32_t id, uint32_t type, int16_t size, uint16_t lastIndex,
                   const void* values, size_t valueBytes) {
    datafmt::PutU32(out, id);
    datafmt::PutU32(out, type);
    // The cast keeps the bits, so a test can also write a negative size. Neither size nor
    // lastIndex is compared with valueBytes, which lets a test build records that contradict
    // themselves.
    datafmt::PutU16(out, uint16_t(size));
    datafmt::PutU16(out, lastIndex);
    const uint8_t* v = static_cast<const uint8_t*>(values);
    out.insert(out.end(), v, v + valueBytes);
}

inline void IntRecord(std::vector<uint8_t>& out, uint32_t id, std::vector<int32_t> values) {
    // The record stores the last index, not the count: two values give a size of 8 and a last
    // index of 1. The list needs at least one value, since the index is its size minus 1.
    Record(out, id, CDataDictionary::TYPE_INT, int16_t(values.size() * 4), uint16_t(values.size() - 1),
           values.data(), values.size() * 4);
}

inline std::vector<uint8_t> DataHeader() {
    std::vector<uint8_t> out;
    datafmt::PutU32(out, 2);
    datafmt::PutU32(out, 2);
    datafmt::PutU32(out, 0xFFFFFFFFu);
    return out;
}

inline CDataDictionary::SEntry IntEntry(int id, const char* name, int32_t def) {
    auto e = CDataDictionary::MakeEntry(id, CDataDictionary::TYPE_INT, name, "");
    // Defaults are stored as raw bytes, so the value is copied in its memory form; the float and
    // vector entries do the same.
    std::memcpy(e.defaultValue, &def, 4);
    return e;
}
inline CDataDictionary::SEntry FloatEntry(int id, const char* name, float def) {
    auto e = CDataDictionary::MakeEntry(id, CDataDictionary::TYPE_FLOAT, name, "");
    std::memcpy(e.defaultValue, &def, 4);
    return e;
}
inline CDataDictionary::SEntry VectorEntry(int id, const char* name, float x, float y, float z) {
    auto e = CDataDictionary::MakeEntry(id, CDataDictionary::TYPE_VECTOR, name, "");
    float v[3] = {x, y, z};
    // Three floats fill the first 12 bytes of the default in x, y, z order.
    std::memcpy(e.defaultValue, v, 12);
    return e;
}

// File type 7 lists ids 0, 1, 10, 11, 12, 13; file type 8 lists 0 and 20 only.
// 10 int (default 5), 11 float (default 1.5), 12 vector (default 1,2,3), 13 string,
// 20 int (default -1), 30 int known to the dictionary but listed by no file type.
inline void MakeDictionary(CDataDictionary& dict) {
    dict.AddEntry(IntEntry(0, "file type", 0));
    dict.AddEntry(CDataDictionary::MakeEntry(1, CDataDictionary::TYPE_STRING, "user name", ""));
    dict.AddEntry(IntEntry(10, "car max speed", 5));
    dict.AddEntry(FloatEntry(11, "grip", 1.5f));
    dict.AddEntry(VectorEntry(12, "offset", 1, 2, 3));
    dict.AddEntry(CDataDictionary::MakeEntry(13, CDataDictionary::TYPE_STRING, "label", ""));
    dict.AddEntry(IntEntry(20, "list", -1));
    dict.AddEntry(IntEntry(30, "orphan", 9));
    CDataDictionary::SFileEntry car;
    car.name = "car";
    car.ids = {0, 1, 10, 11, 12, 13};
    dict.SetFileEntry(7, car);
    CDataDictionary::SFileEntry list;
    list.name = "list";
    list.ids = {0, 20};
    dict.SetFileEntry(8, list);
}

// Serves assets from a map and counts the requests.
class FakeSource : public IAssetSource {
public:
    std::map<int, std::vector<uint8_t>> assets;
    std::map<int, int> requests;
    bool LoadAsset(int id, std::vector<uint8_t>& out) override {
        // Counted before the lookup, so requests for ids that are not in the map show as well.
        ++requests[id];
        auto it = assets.find(id);
        if (it == assets.end()) {
            // A miss empties the caller's buffer, so bytes from an earlier load cannot pass for
            // this asset.
            out.clear();
            return false;
        }
        out = it->second;
        // An asset stored with no bytes counts as a failed load, just like a missing one.
        return !out.empty();
    }
};

}  // namespace fixtures
