// Data values of one data file given as fuzz input, read through the game's own data-file
// reader against a dictionary of the object and particle values (the types the content set's
// dictionary gives them), and served to the readers as the asset `kAsset`.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "assets/DataDictionary.h"
#include "assets/DataFile.h"
#include "assets/ObjectData.h"
#include "engine/Texture.h"

namespace fuzzdata {

constexpr int kAsset = 9001;

inline void Fill(CDataDictionary& d) {
        using T = CDataDictionary;
        auto add = [&d](int id, T::EType type) { d.AddEntry(T::MakeEntry(id, type, "value", "")); };
        add(0, T::TYPE_INT);
        for (int id : {230, 231, 266, 268, 269, 274, 364}) add(id, T::TYPE_INT);
        for (int id : {232, 257, 258, 259, 260, 261, 262, 264, 265, 267, 270, 271}) add(id, T::TYPE_FLOAT);
        for (int id : {233, 234, 250, 251, 252, 253, 254, 255, 256, 263, 365, 366}) add(id, T::TYPE_VECTOR);
        for (int id : {63, 272, 273}) add(id, T::TYPE_STRING);
        T::SFileEntry entry;
        entry.ids = {0,   63,  230, 231, 232, 233, 234, 250, 251, 252, 253, 254, 255, 256, 257, 258, 259,
                     260, 261, 262, 263, 264, 265, 266, 267, 268, 269, 270, 271, 272, 273, 274, 364, 365, 366};
        for (int type = 1; type <= 40; ++type) d.SetFileEntry(type, entry);
}

inline CDataDictionary& Dictionary() {
    static CDataDictionary dict;
    static const bool filled = (Fill(dict), true);
    (void)filled;
    return dict;
}

// Installs itself as the data source for its lifetime; textures are blank engine textures.
struct Source : IObjectData {
    std::unique_ptr<CDataFile> file;
    std::vector<std::unique_ptr<CTexture>> textures;

    Source(const uint8_t* data, size_t size) : file(std::make_unique<CDataFile>(&Dictionary())) {
        file->LoadFromMemory(std::vector<uint8_t>(data, data + size), false);
        SetObjectData(this);
    }
    ~Source() override { SetObjectData(nullptr); }
    bool GetDataInt(int a, int d, int32_t& out, int i) override { return a == kAsset && file->GetInt(d, out, i); }
    bool GetDataFloat(int a, int d, float& out, int i) override { return a == kAsset && file->GetFloat(d, out, i); }
    bool GetDataVector(int a, int d, float out[3], int i) override {
        return a == kAsset && file->GetVector(d, out, i);
    }
    bool GetDataString(int a, int d, char* b, size_t n) override { return a == kAsset && file->GetString(d, b, n); }
    CTexture* GetEngineTexture(int id) override {
        if (id <= 0 || textures.size() > 64)
            return nullptr;
        textures.push_back(std::make_unique<CTexture>());
        return textures.back().get();
    }
};

}  // namespace fuzzdata
