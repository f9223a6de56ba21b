#pragma once
// Pickups do not stand in the track file: special track pieces spawn them. The spawning manager
// keeps one record per spawner piece on the grid and, every 3000 ms, makes a pickup beside each
// spawner piece that lies on the built route (the eighth kind releases the jam truck instead).
// The world content owns it, the grid tells it of placed and removed pieces, and the world's
// update runs it.
#include <cstdint>
#include <vector>

#include "app/ManagerInterface.h"
#include "world/WorldObject.h"

class CWorldContent;
class CWorldObject;

class CSpawningMan : public CManagerInterface {
public:
    static constexpr int kKinds = 8;
    static constexpr int kJamTruckKind = 7;
    // The spawner whose pickup is the theme's own.
    static constexpr int kThemedKind = 6;
    static constexpr uint32_t kDelayMs = 3000;
    static constexpr int32_t kPickupLifetimeMs = 3000;
    static constexpr int kJamTruckDriverSlot = 4;
    static constexpr int kLastJamTruckDriverSlot = 8;
    static constexpr int kJamTruckType = CWorldObject::kJamTruckFactoryType;

    struct SRecord {
        int assetId = -1;
        int kind = -1;
        int column = 0, row = 0;
        int rotation = 0;
        uint32_t clock = kDelayMs;
        CWorldObject* piece = nullptr;     // not owned: the record goes with the piece
        CWorldObject* jamTruck = nullptr;  // not owned: forgotten when the truck goes
    };

    explicit CSpawningMan(CWorldContent& world) : m_world(world) {}

    int StartManager() override { return 0; }
    int StopManager() override { return 0; }

    void Activate() { m_started = true; }
    void Deactivate() { m_started = false; }
    bool IsStarted() const { return m_started; }

    // The spawner kind of a piece (its place in its theme's row), -1 for any other piece.
    static int GetSpawnerKind(int assetId);
    // The pickup asset and the type handed to the car for a kind in a theme; false for kind 7
    // (the jam truck) and the kind that never spawns.
    static bool GetPickup(int kind, int theme, int& assetId, int& pickupType);

    void RegisterSpawner(CWorldObject& piece);
    void OnObjectRemoved(CWorldObject& object);
    // Every record dropped and every pickup of the world marked destroyed.
    void ResetPickups();
    // A race restarted in place: every spawner as the race's start had it, its clock full (it
    // spawns at its first chance) and no truck of its out, and no pickup left lying (deleted at
    // once). The truck itself is the race's to remove, with its driver.
    void Restart();
    void Update(uint32_t dtMs);

    const std::vector<SRecord>& GetRecords() const { return m_records; }

private:
    void Respawn(SRecord& record);
    void SpawnPickup(SRecord& record, int assetId, int pickupType);
    void SpawnJamTruck(SRecord& record);

    CWorldContent& m_world;
    bool m_started = false;
    std::vector<SRecord> m_records;
};
