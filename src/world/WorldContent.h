#pragma once
// The content of the world that every screen world shows: the objects (owned, in creation
// order), the active ones, five car slots, the track grid, the grid size and the baseplate.
// One object the program makes at start; a test makes its own afresh. Objects are made by
// factory type through the registry of object types; the world layer registers its own
// (4 plain object, 7 track piece) and the layers above add theirs at start.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "render/Vector.h"

class CBoundingVolume;
class CEntity;
class CFrame;
class CWorldObject;
class CWorldGrid;
class CWorldServices;
class CSpawningMan;

class CWorldObjectTypes {
public:
    using Maker = std::function<std::unique_ptr<CWorldObject>(int assetId, int parameter)>;
    struct SType {
        Maker make;
        bool active = false;  // physically simulated: joins the active list
        bool car = false;     // takes a car slot
    };
    void Register(int factoryType, SType type) { m_types[factoryType] = std::move(type); }
    void Unregister(int factoryType) { m_types.erase(factoryType); }
    const SType* Find(int factoryType) const;

private:
    std::map<int, SType> m_types;
};

// The world layer's own factory types.
void RegisterWorldObjectTypes(CWorldObjectTypes& types);

class CWorldContent {
public:
    static constexpr int kCarSlots = 5;

    explicit CWorldContent(CWorldServices& services);
    ~CWorldContent();
    CWorldContent(const CWorldContent&) = delete;
    CWorldContent& operator=(const CWorldContent&) = delete;

    CWorldServices& Services() { return m_services; }
    CWorldObjectTypes& Types() { return m_types; }

    bool CreateWorld();
    void DestroyWorld();
    bool IsCreated() const { return m_created; }

    // Made and set up (Create), not yet in the object list: CreateObjectAt places and keeps it.
    std::unique_ptr<CWorldObject> CreateObject(int assetId, int parameter);
    CWorldObject* CreateObjectAt(int assetId, float x, float y, float z, int parameter);
    bool DestroyObject(CWorldObject* object);
    // The object starts again elsewhere: every other object releases it (CWorldObject::ReleaseHeld).
    void ReleaseFromHolders(CWorldObject& object);
    void DestroyAllObjects();

    // The per-frame passes; the world that runs them chooses which and in what order (a race:
    // Update early in its tick, then UpdateObjects, StepActiveObjects, CollideObjects and
    // FinishActiveObjects; the editor the same without the collision pass).
    void Update(uint32_t dtMs);               // removes destroyed objects, then the spawning manager
    void UpdateObjects(uint32_t dtMs);        // every object's update, then the baseplate's
    void StepActiveObjects(uint32_t dtMs);    // every active object's contact points
    void FinishActiveObjects(uint32_t dtMs);  // every active object's finishing step
    bool OverlapsActiveObject(const CWorldObject& object) const;
    void GetObjectsInVolume(const CWorldObject* self, CBoundingVolume& volume,
                            std::vector<CWorldObject*>& out) const;
    // The collision pass: every object's integration, then each active object against the track
    // pieces of its cell (or eight neighbour points), then every pair of active objects.
    void CollideObjects(uint32_t dtMs);
    void CollideWithPieces();
    bool CollideObjectWithPieces(CWorldObject& object);
    bool CollideObjectWithPiece(CWorldObject& object, CWorldObject& piece);
    void CollideObjectPairs();

    const std::vector<std::unique_ptr<CWorldObject>>& GetObjectList() const { return m_objects; }
    const std::vector<CWorldObject*>& GetActiveObjectList() const { return m_active; }
    CWorldObject* GetCar(uint8_t slot) const { return slot < kCarSlots ? m_cars[slot] : nullptr; }
    // The cars stay in the world (its deactivation removes them) but no slot names them.
    void EmptyCarSlots() { std::fill(std::begin(m_cars), std::end(m_cars), nullptr); }
    CWorldGrid* GetWorldGrid() const { return m_grid.get(); }
    int GetGridSizeIndex() const { return m_gridSizeIndex; }
    void SetGridSize(int index);
    CWorldObject* GetBaseplate() const { return m_baseplate; }
    CSpawningMan* GetSpawningMan() const { return m_spawning.get(); }
    // The root of the world's meshes, under the engine's scene root; null without an engine.
    CEntity* GetWorldFrame() const;
    bool PlaceBaseplate();
    void GetWorldBounds(CVector& min, CVector& max) const;
    // While a track is rebuilt no mesh is lit; the world is lit once afterwards.
    bool IsTrackLoading() const { return m_trackLoading; }
    void SetTrackLoading(bool on);
    void RelightWorld();
    // Relights the pieces of the cells within reach of a light that came or went.
    void RelightObjectsNear(const CVector& position, float radius);

    // The theme switch: every piece that has a counterpart in the new theme is placed again in
    // it, with its rotation and the cells' heights. The same theme changes nothing.
    void SetTheme(int theme);
    // A new grid of the other size: the track keeps its low corner; what lies outside a smaller
    // grid is dropped. Returns whether a baseplate now exists.
    bool ChangeGridSize(int index);

    // Destroys every piece and ground object of the grid and empties its cells.
    void ClearGridObjects();
    // What a screen world leaves behind when it is switched off: no objects, an empty grid.
    void ClearWorld();

    // Track files through the file store. A refused or unreadable file leaves a flat grid of
    // the current size and returns false with the reason in *error.
    bool SaveTrack(const char* name, int location);
    bool LoadTrack(const char* name, int location, std::string* error = nullptr);
    bool LoadTrackBytes(const uint8_t* data, std::size_t size, std::string* error = nullptr);
    // The grid's record; empty when there is no grid or it is not of the size the world's grid
    // size index names (SaveTrack then writes nothing and fails).
    std::vector<uint8_t> BuildTrackRecord();

private:
    void Forget(CWorldObject* object);

    CWorldServices& m_services;
    CWorldObjectTypes m_types;
    bool m_created = false;
    std::vector<std::unique_ptr<CWorldObject>> m_objects;
    std::vector<CWorldObject*> m_active;
    CWorldObject* m_cars[kCarSlots] = {};
    std::unique_ptr<CWorldGrid> m_grid;
    std::unique_ptr<CFrame> m_worldFrame;
    CWorldObject* m_baseplate = nullptr;
    std::unique_ptr<CSpawningMan> m_spawning;
    int m_gridSizeIndex = 0;
    bool m_trackLoading = false;
};
