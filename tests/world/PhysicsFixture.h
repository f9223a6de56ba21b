#pragma once
// A world whose terrain is built from quads by hand, with a race host that hands it out, and
// an active asset (61000, five contact points like a car's; 61001 one point; 61003 three).
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "WorldFixture.h"
#include "world/ActiveWorldObject.h"
#include "world/RaceHost.h"
#include "world/Terrain.h"

struct PhysicsServices : TableWorldServices {
    struct SAsset {
        std::map<int, float> floats;
        std::map<int, int32_t> ints;
        std::map<int, CVector> vectors;
    };
    std::map<int, SAsset> assets;
    std::map<int, int> factoryTypes;  // assets made by another factory type than 5

    int GetObjectType(int id) override {
        if (auto f = factoryTypes.find(id); f != factoryTypes.end()) return f->second;
        return assets.count(id) ? 5 : TableWorldServices::GetObjectType(id);
    }
    bool GetDataFloat(int id, int dataId, float& out, int) override {
        auto a = assets.find(id);
        if (a == assets.end() || !a->second.floats.count(dataId)) return false;
        out = a->second.floats[dataId];
        return true;
    }
    bool GetDataInt(int id, int dataId, int32_t& out, int index) override {
        auto a = assets.find(id);
        if (a == assets.end()) return TableWorldServices::GetDataInt(id, dataId, out, index);
        if (!a->second.ints.count(dataId)) return false;
        out = a->second.ints[dataId];
        return true;
    }
    bool GetDataVector(int id, int dataId, float out[3], int) override {
        auto a = assets.find(id);
        if (a == assets.end() || !a->second.vectors.count(dataId)) return false;
        const CVector v = a->second.vectors[dataId];
        out[0] = v.x, out[1] = v.y, out[2] = v.z;
        return true;
    }
};

struct FakeRaceHost : CRaceHost {
    CWorldTopography* topography = nullptr;
    float groundFactor = 0.05f;
    CWorldTopography* GetTopography() override { return topography; }
    float GetThemeSpringFactor(int, int) override { return groundFactor; }
};

// Two upward triangles over [x0, x1] × [z0, z1] at height y.
inline void AddQuad(CTerrainMapper& t, float x0, float z0, float x1, float z1, float y) {
    t.AddTriangle(CVector(x0, y, z0), CVector(x0, y, z1), CVector(x1, y, z0));
    t.AddTriangle(CVector(x1, y, z1), CVector(x1, y, z0), CVector(x0, y, z1));
}

inline bool IsFinite(const CVector& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

struct PhysicsWorld {
    PhysicsServices services;
    std::unique_ptr<CWorldContent> world;
    CWorldTopography terrain;
    FakeRaceHost race;

    explicit PhysicsWorld(float groundY = 0.0f) {
        AddCar(61000, {0, 0, 0});
        services.sphereRadius[61000] = 4.5f;
        world = std::make_unique<CWorldContent>(services);
        world->CreateWorld();
        CVector min, max;
        world->GetWorldBounds(min, max);
        terrain.SetWorldBounds(min, max);
        terrain.Init(25, 25, 11, 11, -116, -116);
        if (groundY > -100.0f) AddQuad(terrain, -116, -116, 150, 150, groundY);
        race.topography = &terrain;
        SetRaceHost(&race);
    }
    ~PhysicsWorld() {
        world.reset();
        SetRaceHost(nullptr);
    }
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // A car-like asset: rear points at +x, front at -x (forward is -x in the asset frame).
    void AddCar(int id, CVector centre, float stepHeight = 3.0f) {
        auto& a = services.assets[id];
        a.floats = {{70, 100.0f}, {73, stepHeight}, {80, 40.0f}, {84, 1.0f}};
        a.ints = {{74, 5}, {85, 0}};
        a.vectors = {{75, centre},
                     {78, CVector(6, 0, 4)},
                     {79, CVector(6, 0, -4)},
                     {76, CVector(-6, 0, 4)},
                     {77, CVector(-6, 0, -4)},
                     {83, CVector(0, -1, 0)}};
    }

    CActiveWorldObject* Make(int id, const CVector& at) {
        return dynamic_cast<CActiveWorldObject*>(world->CreateObjectAt(id, at.x, at.y, at.z, -1));
    }
    // An object of a test's own class T (made from the asset id) joins the world as an active one.
    template <class T>
    T* MakeAs(int id, const CVector& at) {
        world->Types().Register(
            90, {[](int asset, int) -> std::unique_ptr<CWorldObject> { return std::make_unique<T>(asset); },
                 true});
        services.factoryTypes[id] = 90;
        T* o = dynamic_cast<T*>(world->CreateObjectAt(id, at.x, at.y, at.z, -1));
        services.factoryTypes.erase(id);
        return o;
    }

    // One frame of the world's passes, in the order the screen world runs them.
    void Frame(uint32_t dt) {
        world->Update(dt);
        world->UpdateObjects(dt);
        world->StepActiveObjects(dt);
        world->CollideObjects(dt);
        world->FinishActiveObjects(dt);
    }
};
