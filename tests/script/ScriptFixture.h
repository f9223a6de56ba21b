/*
 * Lets a test run script events without the game. A test adds objects, attaches a script to one as
 * text and calls Update on the controller it gets back; the triggers and effects then call the
 * fake world, which answers from plain tables the test has filled. Calls that would act on the
 * game become lines of text in one shared log, so a test compares strings and sees the order
 * across cars and world together. Taking the log between steps separates one update's calls from
 * the next.
 */
#pragma once
// A world for scripts in tests: loose world objects, a table of which are active or cars, what a
// proximity volume finds, and a record of every force, velocity, particle, sound and car call.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "render/BoundingVolume.h"
#include "render/Random.h"
#include "script/EventController.h"
#include "script/ScriptCache.h"
#include "script/ScriptWorld.h"
#include "world/WorldObject.h"

inline std::string Fmt(float v) { return scriptnum::FormatFloat(v); }
inline std::string Fmt(const CVector& v) { return "(" + Fmt(v.x) + "," + Fmt(v.y) + "," + Fmt(v.z) + ")"; }

// Writes into the log of the world that made it, held by reference, so a car must not be used
// after that world is gone.
struct FakeCar : CScriptCar {
    std::vector<std::string>& log;
    bool pressed = false;
    float topSpeed = 4.0f;
    explicit FakeCar(std::vector<std::string>& l) : log(l) {}
    // Only button 0 can read as pressed; other indices are false whatever the flag says.
    bool IsButtonPressed(int index) override { return index == 0 && pressed; }
    void StartParamsEffect(const float f[7], int ms) override {
        std::string s = "params";
        for (int i = 0; i < 7; ++i) s += " " + Fmt(f[i]);
        log.push_back(s + " " + std::to_string(ms));
    }
    // The angle is logged as it arrives, in radians: a script's Angle=180 shows as "spin 3.1415927
    // 800 (0,1,0) 1", with the decay flag last.
    void StartSpin(float angle, int ms, const CVector& axis, bool decay) override {
        log.push_back("spin " + Fmt(angle) + " " + std::to_string(ms) + " " + Fmt(axis) + " " +
                      std::to_string(int(decay)));
    }
    void StartRumble(float i, int ms) override {
        log.push_back("rumble " + Fmt(i) + " " + std::to_string(ms));
    }
    void CollectPickup(int type) override { log.push_back("pickup " + std::to_string(type)); }
    void StartTurnTable(int ms) override { log.push_back("turntable " + std::to_string(ms)); }
    void StartOnTwoWheels(int ms) override { log.push_back("twowheels " + std::to_string(ms)); }
    void StartInvisibility(int ms, bool wheels) override {
        log.push_back("invisible " + std::to_string(ms) + (wheels ? " wheels" : " body"));
    }
    void StartCrazy(int ms, int period, float height, bool sprite) override {
        log.push_back("crazy " + std::to_string(ms) + " " + std::to_string(period) + " " + Fmt(height) +
                      (sprite ? " sprite" : ""));
    }
    float GetTopSpeed() override { return topSpeed; }
    int GetDriverSlot() override { return 2; }
    void Respawn(int delay) override { log.push_back("respawn " + std::to_string(delay)); }
};

// Owns each object through a pointer of its own, so references from Add stay valid while the
// vector grows. The other tables are keyed by bare addresses and own no objects.
struct FakeScriptWorld : CScriptWorld {
    std::vector<std::unique_ptr<CWorldObject>> objects;
    std::set<CWorldObject*> active;
    std::map<CWorldObject*, std::unique_ptr<FakeCar>> cars;
    std::map<CWorldObject*, CVector> velocity;
    std::map<CWorldObject*, CObjectScripts*> controllers;
    std::vector<CWorldObject*> inVolume;
    bool hasWorld = true;
    // Far below the objects, so spawns keep their height until a test raises it: with 50, an
    // active object spawned at y 40 ends at 50.
    float terrain = -1000.0f;
    std::vector<std::string> log;  // forces, particles, sounds and car calls, in order
    int lastVolumeKind = -1;

    CWorldObject& Add(int assetId, CVector position = CVector(), bool isActive = false, bool isCar = false) {
        objects.push_back(std::make_unique<CWorldObject>(assetId, 0, nullptr, 0));
        CWorldObject* o = objects.back().get();
        o->SetPosition(position);
        o->SetOrientation(CVector(1, 0, 0), CVector(0, 1, 0));
        // A car counts as active even when isActive is left false.
        if (isActive || isCar) active.insert(o);
        if (isCar) cars[o] = std::make_unique<FakeCar>(log);
        return *o;
    }
    FakeCar& Car(CWorldObject& o) { return *cars.at(&o); }

    bool IsActive(CWorldObject& o) override { return active.count(&o) != 0; }
    // An object with no entry gets a zero velocity, which the lookup also stores.
    CVector GetVelocity(CWorldObject& o) override { return velocity[&o]; }
    void SetVelocity(CWorldObject& o, const CVector& v) override { velocity[&o] = v; }
    void ApplyForce(CWorldObject& o, const CVector& f) override {
        log.push_back("force " + std::to_string(o.GetAssetId()) + " " + Fmt(f));
    }
    CScriptCar* GetCar(CWorldObject& o) override {
        auto it = cars.find(&o);
        return it == cars.end() ? nullptr : it->second.get();
    }
    bool IsAlive(const CWorldObject* o) override {
        // Compares addresses without following o, so it can be asked about an object already
        // deleted.
        for (auto& p : objects)
            if (p.get() == o) return true;
        return false;
    }
    bool GetObjectsInVolume(const CWorldObject& self, CBoundingVolume& volume,
                            std::vector<CWorldObject*>& found) override {
        // The volume's shape and radius are not tested: whatever the test put in inVolume is
        // found, except the asking object itself.
        lastVolumeKind = volume.GetKind();
        found.clear();
        if (!hasWorld) return false;
        for (CWorldObject* o : inVolume)
            if (o != &self) found.push_back(o);
        return true;
    }
    CWorldObject* CreateObjectAt(int assetId, const CVector& p, int lifetime) override {
        if (!hasWorld) return nullptr;
        objects.push_back(std::make_unique<CWorldObject>(assetId, lifetime, nullptr, 0));
        // Ids from 60000 up become active, so 60003 is and 5000 is not. The position is only
        // logged; this call does not move the object.
        if (assetId >= 60000) active.insert(objects.back().get());
        log.push_back("spawn " + std::to_string(assetId) + " " + Fmt(p) + " " + std::to_string(lifetime));
        return objects.back().get();
    }
    std::size_t CountObjects() override { return objects.size(); }
    bool GetTerrainHeight(float, float, float& h) override {
        h = terrain;
        return hasWorld;
    }
    void SpawnParticles(int id, const CVector& p, float lifetime, CWorldObject* follow) override {
        log.push_back("particles " + std::to_string(id) + " " + Fmt(p) + " " + Fmt(lifetime) +
                      (follow ? " on " + std::to_string(follow->GetAssetId()) : ""));
    }
    void PlayWorldObjectSound(int id, const CVector& p, int slot) override {
        log.push_back("sound " + std::to_string(id) + " " + Fmt(p) + " " + std::to_string(slot));
    }
    void LoadSound(int id) override { log.push_back("load " + std::to_string(id)); }
    CObjectScripts* GetEventController(CWorldObject& o) override {
        auto it = controllers.find(&o);
        return it == controllers.end() ? nullptr : it->second;
    }
    // Removes an object as the world does when it deletes one.
    void Delete(CWorldObject& o) {
        // Only the owning entry goes. The other tables keep the old address, so a test first
        // clears those that would still be read, such as inVolume and cars.
        std::erase_if(objects, [&](auto& p) { return p.get() == &o; });
    }
};

// Object scripts and script files are separate tables, each with its own ids; an id without an
// entry returns false and leaves the text untouched.
struct FakeTexts : CScriptTexts {
    std::map<int, std::string> objects, files;
    bool GetScriptText(int id, CDStr& text) override {
        auto it = objects.find(id);
        if (it == objects.end()) return false;
        text = CDStr(it->second);
        return true;
    }
    bool GetScriptPath(int, CDStr& path) override {
        path = CDStr("test.msc");
        return true;
    }
    bool LoadScriptAsset(int id, CDStr& text) override {
        auto it = files.find(id);
        if (it == files.end()) return false;
        text = CDStr(it->second);
        return true;
    }
};

// Several effects go in one string joined by "[and]".
inline std::string Event(const std::string& triggers, const std::string& effects) {
    return "[event_begin]" + triggers + "[then]" + effects + "[event_end]";
}

// Scripts on fake objects: a cache over a table of texts, a fake world, one controller per
// object that asks for one.
class ScriptWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        RandomSeed();
        ASSERT_TRUE(cache.Init());
    }
    void TearDown() override {
        // Controllers go before the cache they point to, and both before the counts, which would
        // otherwise include events still held.
        controllers.clear();
        cache.Free();
        EXPECT_EQ(CEvent::LiveCount(), 0);
        EXPECT_EQ(CTrigger::LiveCount(), 0);
        EXPECT_EQ(CEffect::LiveCount(), 0);
    }
    // An object of the asset that carries the script, with its controller attached.
    CEventController& Attach(CWorldObject& object, const std::string& script = std::string()) {
        // Without a script the table is left alone; a car attached this way can still receive
        // events from another object's EventCreateEffect.
        if (!script.empty()) texts.objects[object.GetAssetId()] = script;
        controllers.push_back(std::make_unique<CEventController>(&cache, world));
        // Registered before Attach runs, so a lookup made from then on already finds the
        // controller.
        world.controllers[&object] = controllers.back().get();
        controllers.back()->Attach(object);
        return *controllers.back();
    }
    // The log since the last call.
    std::vector<std::string> TakeLog() {
        std::vector<std::string> out;
        out.swap(world.log);
        return out;
    }

    // Declaration order matters: the cache takes the address of texts, and controllers use the
    // cache and world, so they come last and are destroyed first.
    FakeTexts texts;
    CScriptCache cache{&texts};
    FakeScriptWorld world;
    std::vector<std::unique_ptr<CEventController>> controllers;
};
