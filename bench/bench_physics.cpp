// The world's physics passes (every object's update, the contact-point step, the collision
// pass and the finishing step) for 1, 5 and 16 active objects driving on a 16 × 16 track, in
// memsets of the 800x600 16-bit frame buffer and as a share of a 60 Hz frame.
//
// The track is built here rather than loaded: every cell is a 32-unit piece of eight upward
// triangles, a flat road, a ramp rising 6 units or a road with a barrier (a block 5 units up,
// above the step height) along one side, in a fixed pattern. Objects get a drive force along
// their heading every frame (a car's full throttle) and turn a little, so that they climb, hit barriers and each other.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "BenchRatio.h"
#include "render/BoundingVolume.h"
#include "world/ActiveWorldObject.h"
#include "world/CollisionRecorder.h"
#include "world/RaceHost.h"
#include "world/Terrain.h"
#include "world/WorldContent.h"
#include "world/WorldServices.h"

namespace {

constexpr int kCar = 61000;

struct Services : CWorldServices {
    int GetObjectType(int id) override { return id == kCar ? 5 : -1; }
    bool GetDataFloat(int, int dataId, float& out, int) override {
        static const std::map<int, float> v = {{70, 100}, {73, 3}, {80, 40}, {84, 1}};
        auto it = v.find(dataId);
        if (it == v.end()) return false;
        out = it->second;
        return true;
    }
    bool GetDataInt(int, int dataId, int32_t& out, int) override {
        if (dataId != 74) return false;
        out = 5;
        return true;
    }
    bool GetDataVector(int, int dataId, float out[3], int) override {
        static const std::map<int, CVector> v = {{75, {0, 0, 0}},  {78, {6, 0, 4}},   {79, {6, 0, -4}},
                                                 {76, {-6, 0, 4}}, {77, {-6, 0, -4}}, {83, {0, -1, 0}}};
        auto it = v.find(dataId);
        if (it == v.end()) return false;
        out[0] = it->second.x, out[1] = it->second.y, out[2] = it->second.z;
        return true;
    }
    int GetBoundingVolumes(int, CBoundingVolumeDesc* out) override {
        CBoundingSphereDesc d;
        d.Radius() = 4.5f;
        out[0] = d;
        return 1;
    }
};

struct Race : CRaceHost {
    CWorldTopography* topography = nullptr;
    CWorldTopography* GetTopography() override { return topography; }
    float GetThemeSpringFactor(int, int) override { return 0.05f; }
};

void Quad(CTerrainMapper& t, float x0, float z0, float x1, float z1, float y0, float y1) {
    // y0 along x0, y1 along x1.
    t.AddTriangle(CVector(x0, y0, z0), CVector(x0, y0, z1), CVector(x1, y1, z0));
    t.AddTriangle(CVector(x1, y1, z1), CVector(x1, y1, z0), CVector(x0, y0, z1));
}

void BuildTrack(CWorldTopography& t) {
    t.Init(25, 25, 21, 21, -116, -116);
    for (int cx = 0; cx < 16; ++cx) {
        for (int cz = 0; cz < 16; ++cz) {
            const float x = 32.0f * cx - 116, z = 32.0f * cz - 116;
            switch ((cx * 7 + cz * 3) % 5) {
            case 0:  // a ramp up and down again
                Quad(t, x, z, x + 16, z + 32, 0, 6);
                Quad(t, x + 16, z, x + 32, z + 32, 6, 0);
                break;
            case 1:  // a barrier along the cell's low z side
                Quad(t, x, z, x + 32, z + 4, 5, 5);
                Quad(t, x, z + 4, x + 16, z + 32, 0, 0);
                Quad(t, x + 16, z + 4, x + 32, z + 32, 0, 0);
                break;
            default:  // flat road
                Quad(t, x, z, x + 16, z + 32, 0, 0);
                Quad(t, x + 16, z, x + 32, z + 32, 0, 0);
                break;
            }
        }
    }
}

struct Scene {
    Services services;
    Race race;
    CWorldTopography terrain;
    CWorldContent world{services};
    std::vector<CActiveWorldObject*> cars;
    uint32_t frame = 0;

    explicit Scene(int count) {
        world.SetGridSize(1);
        world.CreateWorld();
        CVector min, max;
        world.GetWorldBounds(min, max);
        terrain.SetWorldBounds(min, max);
        BuildTrack(terrain);
        race.topography = &terrain;
        SetRaceHost(&race);
        for (int i = 0; i < count; ++i) {
            const float x = -60.0f + 40.0f * float(i % 4), z = -60.0f + 40.0f * float(i / 4);
            const float y = terrain.GetHeightAt(x, z, nullptr, nullptr);
            auto* car = dynamic_cast<CActiveWorldObject*>(world.CreateObjectAt(kCar, x, y, z, -1));
            car->SetFacing(CVector(std::cos(float(i)), 0.0f, std::sin(float(i))));
            cars.push_back(car);
        }
    }
    ~Scene() {
        world.DestroyWorld();
        SetRaceHost(nullptr);
    }

    void Frame() {
        constexpr uint32_t dt = 16;
        ++frame;
        for (std::size_t i = 0; i < cars.size(); ++i) {
            CActiveWorldObject* c = cars[i];
            CVector f = c->GetForward();
            f.y = 0;
            f.NormaliseIfNonZero();
            c->ApplyForceAt(CForce(f * 0.12f, CForce::kDrive), 1);
            c->ApplyForceAt(CForce(f * 0.12f, CForce::kDrive), 2);
            if ((frame + i) % 90 < 30) c->RotateAboutAxis(CVector(0, 1, 0), 0.02f);
        }
        world.Update(dt);
        world.UpdateObjects(dt);
        world.StepActiveObjects(dt);
        world.CollideObjects(dt);
        world.FinishActiveObjects(dt);
    }
};

void BM_PhysicsPasses(benchmark::State& state) {
    Scene scene(int(state.range(0)));
    for (int i = 0; i < 200; ++i) scene.Frame();  // under way: moving, some against walls
    bench::TenFramesAgainstMemset(state, [&] { scene.Frame(); });
    // What the objects were doing: their mean speed and the share of recent steps with a hit.
    double speed = 0, hits = 0;
    for (CActiveWorldObject* c : scene.cars) {
        speed += c->GetVelocity().Length();
        hits += c->GetCollisionRecorder()->GetCollisionFrequency();
    }
    state.counters["mean_speed"] = speed / double(scene.cars.size());
    state.counters["hit_share"] = hits / double(scene.cars.size());
}
BENCHMARK(BM_PhysicsPasses)->Arg(1)->Arg(5)->Arg(16)->ArgName("objects");

}  // namespace
