#pragma once
// A world content over a table of asset data: every id of the track ranges and the old ground
// tiles makes a track piece (factory type 7); piece kinds (data 87) and footprints (data 90)
// come from the table.
#include <map>
#include <memory>
#include <string>

#include "assets/PieceTables.h"
#include "render/BoundingVolume.h"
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

    int GetBoundingVolumes(int id, CBoundingVolumeDesc* out) override {
        auto it = sphereRadius.find(id);
        if (it == sphereRadius.end()) return 0;
        CBoundingSphereDesc d;
        d.Radius() = it->second;
        out[0] = d;
        return 1;
    }

    int GetObjectType(int id) override {
        if (id >= 15000 && id < 19000) return 7;
        if (id >= 1000 && id < 5000) return 7;  // the kind-2 ground tiles
        if (id == 60000) return 4;
        if (id == 60001) return 8;  // a kind the world cannot make
        return -1;
    }
    bool GetDataInt(int id, int dataId, int32_t& out, int) override {
        if (dataId != 87) return false;
        auto it = kinds.find(id);
        if (it == kinds.end()) return false;
        out = it->second;
        return true;
    }
    std::string GetDataString(int id, int dataId) override {
        auto it = footprints.find(id);
        return dataId == 90 && it != footprints.end() ? it->second : std::string();
    }
    int GetWorldTheme() override { return theme; }
    void SetWorldTheme(int t) override { theme = t; }
    bool SaveStoreFile(const char* name, int, const void* data, std::size_t size) override {
        auto* p = static_cast<const uint8_t*>(data);
        store[name].assign(p, p + size);
        return true;
    }
    bool LoadStoreFile(int, const char* name, std::vector<uint8_t>& out) override {
        auto it = store.find(name);
        if (it == store.end()) return false;
        out = it->second;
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
