#pragma once
// A world content over a table of asset data: every id of the track ranges and the old ground
// tiles makes a track piece (factory type 7); piece kinds (data 87) and footprints (data 90)
// come from the table.
#include <array>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "assets/PieceTables.h"
#include "platform/d3d.h"
#include "render/BoundingVolume.h"
#include "render/ZankMesh.h"
#include "world/WorldContent.h"
#include "world/WorldGrid.h"
#include "world/WorldServices.h"

struct TableWorldServices : CWorldServices {
    int theme = 0;
    bool lighting = true;
    bool routeBroken = false;
    std::map<int, int> kinds;               // data 87
    std::map<int, std::string> footprints;  // data 90
    std::map<std::string, std::vector<uint8_t>> store;
    std::map<int, float> sphereRadius;  // assets with one bounding sphere
    std::map<int, CVector> boxSize;     // and a box of these full sizes after it (as the cars)
    // Any other data by (asset, data id, index).
    std::map<std::tuple<int, int, int>, int32_t> ints;
    std::map<std::tuple<int, int, int>, float> floats;
    std::map<std::tuple<int, int, int>, std::array<float, 3>> vectors;
    std::map<std::pair<int, int>, std::string> strings;
    std::map<int, int> objectTypes;  // factory types beyond the pieces
    int gameState = -1;
    bool failSaves = false;          // a full disk, a working copy the game cannot replace
    std::size_t lastLoadLimit = 0;  // the most bytes the last store load asked for
    // Lights and sounds the world asked for.
    std::map<int, pf::Light> lights;
    int nextLight = 0;
    std::vector<std::pair<int, int>> sounds;  // (sound id, driver slot)
    int meshesLit = 0;
    // Mesh assets made as empty meshes whose own frame stands at a place with a direction and up.
    std::map<int, std::array<CVector, 3>> meshFrames;

    int baseplate = -1;  // the baseplate the campaign asks for; -1: the theme's

    int GetBaseplateId(bool largeGrid) override {
        return baseplate != -1 ? baseplate : CWorldServices::GetBaseplateId(largeGrid);
    }
    int GetBoundingVolumes(int id, CBoundingVolumeDesc* out) override {
        auto it = sphereRadius.find(id);
        if (it == sphereRadius.end()) return 0;
        CBoundingSphereDesc d;
        d.Radius() = it->second;
        out[0] = d;
        auto box = boxSize.find(id);
        if (box == boxSize.end()) return 1;
        CBoundingBoxDesc b;
        b.size[0] = box->second.x;
        b.size[1] = box->second.y;
        b.size[2] = box->second.z;
        out[1] = b;
        return 2;
    }

    int GetObjectType(int id) override {
        if (auto it = objectTypes.find(id); it != objectTypes.end()) return it->second;
        if (id >= 15000 && id < 19000) return 7;
        if (id >= 1000 && id < 5000) return 7;  // the kind-2 ground tiles
        if (id == 60000) return 4;
        if (id == 60001) return 8;  // a kind the world cannot make
        return -1;
    }
    bool GetDataInt(int id, int dataId, int32_t& out, int index) override {
        if (auto it = ints.find({id, dataId, index}); it != ints.end()) {
            out = it->second;
            return true;
        }
        if (dataId != 87) return false;
        auto it = kinds.find(id);
        if (it == kinds.end()) return false;
        out = it->second;
        return true;
    }
    bool GetDataFloat(int id, int dataId, float& out, int index) override {
        auto it = floats.find({id, dataId, index});
        if (it == floats.end()) return false;
        out = it->second;
        return true;
    }
    bool GetDataVector(int id, int dataId, float out[3], int index) override {
        auto it = vectors.find({id, dataId, index});
        if (it == vectors.end()) return false;
        for (int k = 0; k < 3; ++k) out[k] = it->second[k];
        return true;
    }
    std::string GetDataString(int id, int dataId) override {
        if (auto s = strings.find({id, dataId}); s != strings.end()) return s->second;
        auto it = footprints.find(id);
        return dataId == 90 && it != footprints.end() ? it->second : std::string();
    }
    int GetWorldTheme() override { return theme; }
    void SetWorldTheme(int t) override { theme = t; }
    bool SaveStoreFile(const char* name, int, const void* data, std::size_t size) override {
        if (failSaves) return false;
        auto* p = static_cast<const uint8_t*>(data);
        store[name].assign(p, p + size);
        return true;
    }
    bool LoadStoreFile(int, const char* name, std::vector<uint8_t>& out, std::size_t maxBytes) override {
        lastLoadLimit = maxBytes;
        auto it = store.find(name);
        if (it == store.end()) return false;
        out.assign(it->second.begin(), it->second.begin() + std::min(maxBytes, it->second.size()));
        return true;
    }
    int RemapPieceToTheme(int id, int toTheme) override {
        static const CPieceTables tables = [] {
            CPieceTables t;
            t.Build({}, {});
            return t;
        }();
        return tables.RemapPieceToTheme(id, toTheme);
    }
    bool GetLightingMode() override { return lighting; }
    void SetLighting(bool on) override { lighting = on; }
    bool IsRouteBroken() override { return routeBroken; }
    int GetGameState() override { return gameState; }
    int AddLight(const pf::Light& light) override {
        lights[nextLight] = light;
        return nextLight++;
    }
    void RemoveLight(int handle) override { lights.erase(handle); }
    void LightMesh(CMesh&) override { ++meshesLit; }
    CMesh* CreateMeshInstance(int id) override {
        auto it = meshFrames.find(id);
        if (it == meshFrames.end()) return nullptr;
        auto* mesh = new CZankMesh();
        const auto& [at, direction, up] = it->second;
        mesh->SetPositionXYZ(at.x, at.y, at.z);
        mesh->SetOrientation(direction.ToQU(), up.ToQU());
        return mesh;
    }
    void PlayWorldObjectSound(int id, const CVector&, bool, int slot) override {
        sounds.emplace_back(id, slot);
    }
};

// Jungle pieces of the tests: 15201 straight (kind 0), 15202 two cells along -z (kind 1),
// 15204 four cells (kind 0), 15225 kind 2, 15211 not raisable, start 15205 (kind 0).
inline void AddJunglePieces(TableWorldServices& s) {
    for (int id : {15201, 15203, 15205, 15206, 15270}) s.kinds[id] = 0;
    s.kinds[15202] = 1;
    s.kinds[15204] = 0;
    s.kinds[15225] = 2;
    s.footprints[15202] = "(0,0)(0,-1)";
    s.footprints[15204] = "(0,0)(1,0)(0,1)(1,1)";
}

struct WorldTest {
    TableWorldServices services;
    std::unique_ptr<CWorldContent> world;
    explicit WorldTest(int gridSizeIndex = 0) {
        AddJunglePieces(services);
        world = std::make_unique<CWorldContent>(services);
        world->SetGridSize(gridSizeIndex);
        world->CreateWorld();
    }
    CWorldGrid& Grid() { return *world->GetWorldGrid(); }
};
