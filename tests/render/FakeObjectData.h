/*
 * Serves as the program's object data while it exists: the constructor installs it through
 * SetObjectData and the destructor removes it. Tests fill the maps through the setters or
 * Particle, and the code under test reads them back through the IObjectData overrides, where an
 * entry that was not set gives false. Textures need no setting up: the first request for an id
 * makes one, unless the id is listed in missingTextures.
 */
#pragma once
// Data values and texture assets for the effect tests: a table of values by (asset, data id,
// index) and engine textures made on request, with a record of the texture ids asked for.
#include <array>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "assets/ObjectData.h"
#include "engine/Texture.h"

struct FakeObjectData : IObjectData {
    using Key = std::tuple<int, int, int>;
    std::map<Key, int32_t> ints;
    std::map<Key, float> floats;
    std::map<Key, std::array<float, 3>> vectors;
    std::map<std::pair<int, int>, std::string> strings;
    std::map<int, std::unique_ptr<CTexture>> textures;
    std::vector<int> missingTextures;
    std::vector<int> textureRequests;

    FakeObjectData() { SetObjectData(this); }
    // Puts back null, not an earlier instance, so only one should be alive at a time.
    ~FakeObjectData() override { SetObjectData(nullptr); }

    void Int(int asset, int id, std::vector<int32_t> v) {
        // Value i goes under index i. A later, shorter list replaces only the indices it covers:
        // {20, 30} followed by {5} leaves 5 and 30.
        for (size_t i = 0; i < v.size(); ++i) ints[{asset, id, int(i)}] = v[i];
    }
    void Float(int asset, int id, std::vector<float> v) {
        for (size_t i = 0; i < v.size(); ++i) floats[{asset, id, int(i)}] = v[i];
    }
    void Vector(int asset, int id, std::vector<std::array<float, 3>> v) {
        for (size_t i = 0; i < v.size(); ++i) vectors[{asset, id, int(i)}] = v[i];
    }
    void String(int asset, int id, std::string s) { strings[{asset, id}] = std::move(s); }

    bool GetDataInt(int a, int d, int32_t& out, int i) override {
        auto it = ints.find({a, d, i});
        if (it == ints.end()) return false;
        out = it->second;
        return true;
    }
    bool GetDataFloat(int a, int d, float& out, int i) override {
        auto it = floats.find({a, d, i});
        if (it == floats.end()) return false;
        out = it->second;
        return true;
    }
    bool GetDataVector(int a, int d, float out[3], int i) override {
        auto it = vectors.find({a, d, i});
        if (it == vectors.end()) return false;
        for (int k = 0; k < 3; ++k) out[k] = it->second[size_t(k)];
        return true;
    }
    bool GetDataString(int a, int d, char* buffer, size_t length) override {
        auto it = strings.find({a, d});
        // A zero length must be refused here, since length - 1 below would wrap round to a huge
        // count.
        if (it == strings.end() || !length) return false;
        // Leaves room for the terminator: "smoke" into 4 bytes gives "smo".
        const size_t n = std::min(length - 1, it->second.size());
        it->second.copy(buffer, n);
        buffer[n] = 0;
        return true;
    }
    CTexture* GetEngineTexture(int id) override {
        // Recorded before the missing check, so refused ids and repeats count as requests too.
        textureRequests.push_back(id);
        for (int m : missingTextures)
            if (m == id) return nullptr;
        // The same id gives the same pointer each time, so tests can compare textures by address.
        // The map owns them and they die with this object.
        auto& t = textures[id];
        if (!t) t = std::make_unique<CTexture>();
        return t.get();
    }

    // A complete particle definition: capacity 20, bursts of 8 at every update, white particles
    // of size 1 living 1000 units, window always, system lifetime 10000, no repeats.
    void Particle(int id) {
        Int(id, 266, {20});
        Float(id, 267, {0, 0});
        Int(id, 274, {8, 8});
        Int(id, 268, {0, 0});
        Int(id, 269, {77});
        Float(id, 271, {10000});
        Float(id, 270, {0, 0});
        String(id, 273, "smoke");
        String(id, 272, "translucent");
        Vector(id, 251, {{0, 1, 0}});
        Vector(id, 252, {{0, 1, 0}});
        Vector(id, 250, {{0, 0, 0}});
        Vector(id, 253, {{0, 0, 0}, {0, 0, 0}});
        Vector(id, 254, {{0, 0, 0}});
        Vector(id, 255, {{0, 0, 0}});
        Vector(id, 256, {{0, 0, 0}, {0, 0, 0}});
        Float(id, 257, {1, 1});
        for (int c : {258, 259, 260}) Float(id, c, {1, 1, 1, 1});
        Float(id, 261, {1, 1});
        Float(id, 262, {1, 1});
        Vector(id, 263, {{0, 0, 0}});
        Float(id, 264, {0});
        Float(id, 265, {1000, 1000});
    }
};
