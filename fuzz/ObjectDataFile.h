// Data values of one data file given as fuzz input, read through the game's own data-file
// reader against a dictionary of the object and particle values (the types the content set's
// dictionary gives them), and served to the readers as the asset `kAsset`.
#pragma once
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "assets/DataDictionary.h"
#include "assets/DataFile.h"
#include "assets/ObjectData.h"
#include "engine/Texture.h"

namespace fuzzdata {

// The one asset number the getters of Source answer for; any other gets false before the file is
// consulted.
constexpr int kAsset = 9001;

// Registers each id under one value type and gathers all of them in a single entry, so that a data
// file of any type from 1 to 40 may list any of these ids.
inline void Fill(CDataDictionary& d) {
    using T = CDataDictionary;
    auto add = [&d](int id, T::EType type) { d.AddEntry(T::MakeEntry(id, type, "value", "")); };
    const std::vector<int> ints = {0,   11,  12,  13,  14,  19,  20,  47,  48,  49,  50,
                                   57,  58,  59,  60,  64,  74,  85,  87,  230, 231, 240,
                                   266, 268, 269, 274, 280, 281, 290, 291, 307, 364};
    const std::vector<int> floats = {8,   9,   70,  71,  72,  73,  80,  81,  82,  84,  232,
                                     243, 244, 245, 257, 258, 259, 260, 261, 262, 264, 265,
                                     267, 270, 271, 377, 378, 379, 380, 381, 382, 405};
    const std::vector<int> vectors = {15,  16,  17,  18,  43,  44,  45,  46,  51,  52,  53,
                                      75,  76,  77,  78,  79,  83,  233, 234, 241, 242, 250,
                                      251, 252, 253, 254, 255, 256, 263, 365, 366};
    std::vector<int> strings = {61, 62, 63, 272, 273};
    // 290 and 291 are already registered as ints, so the run of 18 ids adds 16 strings.
    for (int id = 282; id <= 299; ++id)
        if (id != 290 && id != 291) strings.push_back(id);
    T::SFileEntry entry;
    for (int id : ints) {
        add(id, T::TYPE_INT);
        entry.ids.push_back(id);
    }
    for (int id : floats) {
        add(id, T::TYPE_FLOAT);
        entry.ids.push_back(id);
    }
    for (int id : vectors) {
        add(id, T::TYPE_VECTOR);
        entry.ids.push_back(id);
    }
    for (int id : strings) {
        add(id, T::TYPE_STRING);
        entry.ids.push_back(id);
    }
    for (int type = 1; type <= 40; ++type) d.SetFileEntry(type, entry);
}

inline CDataDictionary& Dictionary() {
    static CDataDictionary dict;
    // The initialiser of this static runs Fill on the first call only, once dict above it has been
    // constructed; later calls return the same filled dictionary.
    static const bool filled = (Fill(dict), true);
    (void)filled;
    return dict;
}

// Installs itself as the data source for its lifetime; textures are blank engine textures.
struct Source : IObjectData {
    std::unique_ptr<CDataFile> file;
    // Owns every texture handed out. Growing the vector moves only the owning pointers, so
    // textures given earlier stay valid until the Source is destroyed.
    std::vector<std::unique_ptr<CTexture>> textures;

    Source(const uint8_t* data, size_t size) : file(std::make_unique<CDataFile>(&Dictionary())) {
        file->LoadFromMemory(std::vector<uint8_t>(data, data + size), false);
        // Installed last, when the file has already been given its bytes.
        SetObjectData(this);
    }
    // Clears the data source whichever object is installed, so lifetimes of two Sources must not
    // overlap.
    ~Source() override { SetObjectData(nullptr); }
    bool GetDataInt(int a, int d, int32_t& out, int i) override {
        return a == kAsset && file->GetInt(d, out, i);
    }
    bool GetDataFloat(int a, int d, float& out, int i) override {
        return a == kAsset && file->GetFloat(d, out, i);
    }
    bool GetDataVector(int a, int d, float out[3], int i) override {
        return a == kAsset && file->GetVector(d, out, i);
    }
    // Strings are looked up by id alone, with no value index as the other getters have.
    bool GetDataString(int a, int d, char* b, size_t n) override {
        return a == kAsset && file->GetString(d, b, n);
    }
    CTexture* GetEngineTexture(int id) override {
        // The size is tested before adding, so 64 held textures still allow one more: 65 at most,
        // then null. A repeated id gets a new texture each time and counts again.
        if (id <= 0 || textures.size() > 64) return nullptr;
        textures.push_back(std::make_unique<CTexture>());
        return textures.back().get();
    }
};

}  // namespace fuzzdata
