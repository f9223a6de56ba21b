/*
 * Owns the world's objects and runs them from creation to removal. m_objects holds them, while the
 * active list, the car slots, the baseplate pointer and the grid cells only point at them; those
 * pointers are cleared before a deletion, by Forget for one object or by DestroyAllObjects for the
 * lot. CreateObjectAt looks up the factory type, makes and places the object and files it in the
 * lists its type asks for. Loading a track and changing the theme hold back relighting while the
 * grid is rebuilt, then relight everything once.
 */
#include "world/WorldContent.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "assets/PieceTables.h"
#include "engine/Frame.h"
#include "render/ParticleSystem.h"
#include "render/ZankMesh.h"
#include "world/ActiveWorldObject.h"
#include "world/CollisionRecorder.h"
#include "world/PickupObject.h"
#include "world/Placement.h"
#include "world/RaceHost.h"
#include "world/SpawningMan.h"
#include "world/TrackFile.h"
#include "world/TrackObject.h"
#include "world/WorldGrid.h"
#include "world/WorldObject.h"
#include "world/WorldServices.h"

const CWorldObjectTypes::SType* CWorldObjectTypes::Find(int factoryType) const {
    auto it = m_types.find(factoryType);
    return it == m_types.end() || !it->second.make ? nullptr : &it->second;
}

void RegisterWorldObjectTypes(CWorldObjectTypes& types) {
    types.Register(4, {[](int id, int parameter) {
                       return std::make_unique<CWorldObject>(id, parameter, nullptr, -1);
                   }});
    types.Register(5, {[](int id, int parameter) -> std::unique_ptr<CWorldObject> {
                           return std::make_unique<CActiveWorldObject>(id, parameter);
                       },
                       true});
    types.Register(
        7, {[](int id, int) -> std::unique_ptr<CWorldObject> { return std::make_unique<CTrackObject>(id); }});
    types.Register(14, {[](int id, int lifetime) -> std::unique_ptr<CWorldObject> {
                       return std::make_unique<CPickupObject>(id, lifetime);
                   }});
}

CWorldContent::CWorldContent(CWorldServices& services) : m_services(services) {
    RegisterWorldObjectTypes(m_types);
}

CWorldContent::~CWorldContent() { DestroyWorld(); }

// A second call changes nothing and returns true. The grid takes its size from the current size
// index, and the world frame is made only if the services have a scene root.
bool CWorldContent::CreateWorld() {
    if (m_created) return true;
    const int n = trackfile::GridCellsForIndex(m_gridSizeIndex);
    m_grid = std::make_unique<CWorldGrid>(*this, uint32_t(n), uint32_t(n));
    std::fill(std::begin(m_cars), std::end(m_cars), nullptr);
    m_spawning = std::make_unique<CSpawningMan>(*this);
    m_spawning->Activate();
    if (CEntity* root = m_services.GetSceneRoot()) {
        m_worldFrame = std::make_unique<CFrame>();
        root->AddChild(m_worldFrame.get());
    }
    m_created = true;
    return true;
}

CEntity* CWorldContent::GetWorldFrame() const { return m_worldFrame.get(); }

// m_spawning outlives the objects because DestroyAllObjects still resets its pickups. The grid
// goes last, since a CTrackObject destructor can relight its neighbours through it. The null
// checks let this run on a world that was not created.
void CWorldContent::DestroyWorld() {
    if (m_spawning) m_spawning->Deactivate();
    DestroyAllObjects();
    m_spawning.reset();
    // The objects' meshes hang under the frame: they went first.
    m_worldFrame.reset();
    m_grid.reset();
    m_created = false;
}

// The world must be set before Create, since CTrackObject::Create reads its data through it. The
// result is in none of the world's lists: the caller owns it.
std::unique_ptr<CWorldObject> CWorldContent::CreateObject(int assetId, int parameter) {
    const CWorldObjectTypes::SType* type = m_types.Find(m_services.GetObjectType(assetId));
    if (!type) return nullptr;
    std::unique_ptr<CWorldObject> object = type->make(assetId, parameter);
    if (!object) return nullptr;
    object->SetWorld(this);
    object->SetFactoryType(m_services.GetObjectType(assetId));
    object->Create();
    return object;
}

CWorldObject* CWorldContent::CreateObjectAt(int assetId, float x, float y, float z, int parameter) {
    const CWorldObjectTypes::SType* type = m_types.Find(m_services.GetObjectType(assetId));
    std::unique_ptr<CWorldObject> object = CreateObject(assetId, parameter);
    if (!object) return nullptr;
    // In a race, something that moves never starts below the terrain; pieces keep their height.
    float ground = 0.0f;
    // With terrain at 3, a start at y = 1 is lifted to 3 and one at 5 stays. type is not null
    // here, as CreateObject has already failed for an unknown type.
    if (type->active && RaceHost().IsRaceActive() && RaceHost().GetTerrainHeightAt(x, z, ground) &&
        ground > y)
        y = ground;
    object->SetPositionXYZ(x, y, z);
    object->SetForwardXYZ(0.0f, 0.0f, 1.0f);
    CWorldObject* raw = object.get();
    if (type->car) {
        // The car takes the first free slot. If none is free it still joins the world's objects,
        // just without a slot.
        for (CWorldObject*& slot : m_cars) {
            if (!slot) {
                slot = raw;
                break;
            }
        }
    }
    if (type->active) m_active.push_back(raw);
    m_objects.push_back(std::move(object));
    return raw;
}

// Cuts the world's links to an object that is still alive and leaves the deletion to the caller.
// The spawning and driver calls are handed the object itself, so this has to run before the erase
// in DestroyObject.
void CWorldContent::Forget(CWorldObject* object) {
    CParticleSystem::DestroyAllOfOwner(object);
    if (m_spawning) m_spawning->OnObjectRemoved(*object);
    m_active.erase(std::remove(m_active.begin(), m_active.end(), object), m_active.end());
    for (CWorldObject*& slot : m_cars) {
        if (slot != object) continue;
        slot = nullptr;
        // A script can destroy a car mid-race: its driver and every driver watching it let go
        // before the object is deleted.
        if (auto* car = dynamic_cast<CActiveWorldObject*>(object)) RaceHost().RemoveCarFromDrivers(car);
    }
    if (m_baseplate == object) m_baseplate = nullptr;
    // Objects deleted at the start of a frame may still be named by the logs of the last one.
    for (const std::unique_ptr<CWorldObject>& o : m_objects)
        if (o.get() != object) o->ForgetDeleted(object);
    // The grid only points at objects: no cell may keep pointing at one that is gone.
    if (m_grid) {
        for (uint32_t x = 0; x < m_grid->GetWidth(); ++x) {
            for (uint32_t z = 0; z < m_grid->GetDepth(); ++z) {
                SWorldGridCell& c = m_grid->GetCell(int(x), int(z));
                if (c.ground == object) c.ground = nullptr;
                if (c.piece == object) m_grid->RemovePiece(int(x), int(z));
            }
        }
    }
}

// Null counts as done. The object first lets go of what it holds, then is forgotten, and the erase
// runs its destructor last. One that is not in m_objects is forgotten but not deleted.
bool CWorldContent::DestroyObject(CWorldObject* object) {
    if (!object) return true;
    auto it = std::find_if(m_objects.begin(), m_objects.end(),
                           [object](const std::unique_ptr<CWorldObject>& o) { return o.get() == object; });
    object->ReleaseAllHeld();
    Forget(object);
    if (it != m_objects.end()) m_objects.erase(it);
    return true;
}

void CWorldContent::ReleaseFromHolders(CWorldObject& object) {
    for (const std::unique_ptr<CWorldObject>& o : m_objects)
        if (o.get() != &object) o->ReleaseHeld(object);
}

// Clears the pointers wholesale instead of calling Forget per object. Particles go while their
// owners still exist, and the grid, lists and slots are reset before m_objects.clear(), because
// the destructors of pieces with lights reach back into the grid.
void CWorldContent::DestroyAllObjects() {
    if (m_spawning) m_spawning->ResetPickups();
    for (const std::unique_ptr<CWorldObject>& o : m_objects) CParticleSystem::DestroyAllOfOwner(o.get());
    if (m_grid) m_grid->Allocate();
    m_active.clear();
    std::fill(std::begin(m_cars), std::end(m_cars), nullptr);
    m_baseplate = nullptr;
    m_objects.clear();
}

// Removes the objects marked as destroyed, then runs the spawning. The walk restarts at 0 after
// each removal, because the erase shifts the vector and an index held across it could skip an
// object.
void CWorldContent::Update(uint32_t dtMs) {
    for (std::size_t i = 0; i < m_objects.size();) {
        if (m_objects[i]->IsDestroyed()) {
            DestroyObject(m_objects[i].get());
            i = 0;
        } else {
            ++i;
        }
    }
    if (m_spawning) m_spawning->Update(dtMs);
}

void CWorldContent::StepActiveObjects(uint32_t dtMs) {
    for (std::size_t i = 0; i < m_active.size(); ++i)
        if (m_active[i]) m_active[i]->StepContactPoints(dtMs);
}

void CWorldContent::FinishActiveObjects(uint32_t dtMs) {
    for (std::size_t i = 0; i < m_active.size(); ++i)
        if (m_active[i]) m_active[i]->FinishStep(dtMs);
}

// While the flag is on, RelightWorld and RelightObjectsNear return at once, so whoever turns it
// off must call RelightWorld afterwards to catch up.
void CWorldContent::SetTrackLoading(bool on) {
    m_trackLoading = on;
    ::SetTrackLoading(on);
}

void CWorldContent::RelightWorld() {
    if (m_trackLoading) return;
    for (const std::unique_ptr<CWorldObject>& o : m_objects)
        if (CMesh* mesh = o->GetMesh()) m_services.LightMesh(*mesh);
}

void CWorldContent::RelightObjectsNear(const CVector& position, float radius) {
    if (m_trackLoading || radius == 0.0f || !m_grid || !std::isfinite(radius)) return;
    // Rounds the radius to the nearest whole number of 30-unit steps: 62 gives 2, a block of 5 x 5
    // cells, and 10 gives 0, the centre cell alone.
    const int n = int((radius + 15.0f) / 30.0f);
    const int cx = CWorldGrid::WorldToCellX(position.x), cz = CWorldGrid::WorldToCellZ(position.z);
    // The grid is at most 16 cells a side: no reach needs more.
    const int reach = std::clamp(n, 0, 64);
    for (int x = cx - reach; x <= cx + reach; ++x)
        for (int z = cz - reach; z <= cz + reach; ++z)
            if (CTrackObject* p = m_grid->GetPiece(x, z))
                if (CMesh* mesh = p->GetMesh()) m_services.LightMesh(*mesh);
}

void CWorldContent::UpdateObjects(uint32_t dtMs) {
    // By index: objects made during the pass are appended and reached by the same walk.
    for (std::size_t i = 0; i < m_objects.size(); ++i) m_objects[i]->Update(dtMs);
    if (m_baseplate) {
        m_baseplate->EnableAnimation(true);
        m_baseplate->Update(dtMs);
    }
}

bool CWorldContent::OverlapsActiveObject(const CWorldObject& object) const {
    for (CWorldObject* other : m_active)
        if (other != &object && CWorldObject::Overlaps(const_cast<CWorldObject&>(object), *other))
            return true;
    return false;
}

void CWorldContent::GetObjectsInVolume(const CWorldObject* self, CBoundingVolume& volume,
                                       std::vector<CWorldObject*>& out) const {
    out.clear();
    for (CWorldObject* o : m_active)
        if (o != self && o->OverlapsVolume(volume)) out.push_back(o);
}

// Every object is integrated before anything is tested, so overlaps are judged on this step's
// positions. Pieces come before pairs, so the pair test sees whatever a piece collision changed.
void CWorldContent::CollideObjects(uint32_t dtMs) {
    for (std::size_t i = 0; i < m_objects.size(); ++i) m_objects[i]->Integrate(dtMs);
    CollideWithPieces();
    CollideObjectPairs();
}

void CWorldContent::CollideWithPieces() {
    for (std::size_t i = 0; i < m_active.size(); ++i)
        if (m_active[i]) CollideObjectWithPieces(*m_active[i]);
}

// Tests the piece under the object, then those at eight points 16 units away, and stops at the
// first hit, so one call handles at most one piece. A probe that lands on the first piece again is
// skipped.
bool CWorldContent::CollideObjectWithPieces(CWorldObject& object) {
    if (!m_grid) return false;
    const CVector at = object.GetPosition();
    CTrackObject* own = m_grid->GetPiece(CWorldGrid::WorldToCellX(at.x), CWorldGrid::WorldToCellZ(at.z));
    if (own && CollideObjectWithPiece(object, *own)) return true;
    static const float kNeighbours[8][2] = {{0, 16},  {16, 16},   {16, 0},  {16, -16},
                                            {0, -16}, {-16, -16}, {-16, 0}, {-16, 16}};
    for (const auto& n : kNeighbours) {
        CTrackObject* p =
            m_grid->GetPiece(CWorldGrid::WorldToCellX(at.x + n[0]), CWorldGrid::WorldToCellZ(at.z + n[1]));
        if (p && p != own && CollideObjectWithPiece(object, *p)) return true;
    }
    return false;
}

bool CWorldContent::CollideObjectWithPiece(CWorldObject& object, CWorldObject& piece) {
    if (!CWorldObject::Overlaps(object, piece)) return false;
    // d points from the piece to the object, x = 10 against 4 giving 6, and is turned round before
    // the piece is told.
    CVector d = object.GetPosition() - piece.GetPosition();
    object.OnCollision(d, CWorldObject::kCollisionPiece, &piece);
    d = d * -1.0f;
    piece.OnCollision(d, object.GetCollisionKind(), &object);
    return true;
}

void CWorldContent::CollideObjectPairs() {
    for (std::size_t i = 0; i < m_active.size(); ++i) {
        for (std::size_t j = i + 1; j < m_active.size(); ++j) {
            CWorldObject& a = *m_active[i];
            CWorldObject& b = *m_active[j];
            if (!CWorldObject::Overlaps(a, b)) continue;
            CVector d = a.GetPosition() - b.GetPosition();
            a.OnCollision(d, CWorldObject::kCollisionActive, &b);
            d = d * -1.0f;
            b.OnCollision(d, CWorldObject::kCollisionActive, &a);
        }
    }
}

// Changes the index and the construction lights but not the grid itself, which CreateWorld or
// ChangeGridSize builds. An unknown index is ignored.
void CWorldContent::SetGridSize(int index) {
    if (trackfile::GridCellsForIndex(index) == 0) return;
    m_gridSizeIndex = index;
    m_services.SetConstructionLights(index == gridsize::kLarge);
}

bool CWorldContent::PlaceBaseplate() {
    // Forget sets m_baseplate to null, so no stale pointer remains if there is no id to build a
    // new one from.
    if (m_baseplate) DestroyObject(m_baseplate);
    const int id = m_services.GetBaseplateId(m_gridSizeIndex == gridsize::kLarge);
    if (id == -1) return false;
    const float at = m_gridSizeIndex == gridsize::kLarge ? 140.0f : 12.0f;
    m_baseplate = CreateObjectAt(id, at, 0.0f, at, -1);
    if (auto* piece = dynamic_cast<CTrackObject*>(m_baseplate)) piece->OnPlaced(int(at), int(at));
    if (m_baseplate && m_baseplate->GetMesh()) m_baseplate->GetMesh()->SetName("BPLA");
    return m_baseplate != nullptr;
}

void CWorldContent::GetWorldBounds(CVector& min, CVector& max) const {
    const uint32_t w = m_grid ? m_grid->GetWidth() : 0, d = m_grid ? m_grid->GetDepth() : 0;
    min = CWorldGrid::CellToWorld(CVector(0, 0, 0)) - CVector(16, 0, 16);
    // Cell (w, d) is one past the last, so the shift that gives the near edge for min gives the
    // far edge here. Without a grid both corners are equal.
    max = CWorldGrid::CellToWorld(CVector(float(w), 0, float(d))) - CVector(16, 0, 16);
}

void CWorldContent::ClearGridObjects() {
    if (!m_grid) return;
    // The pointers are gathered before Allocate resets the cells they come from. Objects that no
    // cell names stay in the world.
    std::vector<CWorldObject*> doomed;
    for (uint32_t x = 0; x < m_grid->GetWidth(); ++x) {
        for (uint32_t z = 0; z < m_grid->GetDepth(); ++z) {
            SWorldGridCell& c = m_grid->GetCell(int(x), int(z));
            if (c.piece) doomed.push_back(c.piece);
            if (c.ground) doomed.push_back(c.ground);
        }
    }
    m_grid->Allocate();
    for (CWorldObject* o : doomed) DestroyObject(o);
}

void CWorldContent::ClearWorld() { DestroyAllObjects(); }

std::vector<uint8_t> CWorldContent::BuildTrackRecord() {
    const trackfile::STrackLayout layout = BuildTrackLayout(*this);
    // A grid that is missing, or not of the size the world's size index names, has no record:
    // an empty track written in its place would replace the player's working copy.
    if (layout.cells.empty()) return {};
    return trackfile::WriteTrackRecord(layout);
}

bool CWorldContent::SaveTrack(const char* name, int location) {
    const std::vector<uint8_t> record = BuildTrackRecord();
    if (record.empty()) return false;
    return m_services.SaveStoreFile(name, location, record.data(), record.size());
}

bool CWorldContent::LoadTrack(const char* name, int location, std::string* error) {
    std::vector<uint8_t> data;
    // A track is one record: a larger file is never read beyond it.
    if (!m_services.LoadStoreFile(location, name, data, trackfile::kRecordSize) || data.empty()) {
        if (error) *error = "the track file cannot be read";
        // Passing null bytes lays down a flat grid in place of the old track. The error pointer is
        // null because the message is already set.
        LoadTrackBytes(nullptr, 0, nullptr);
        return false;
    }
    return LoadTrackBytes(data.data(), data.size(), error);
}

// The old track is cleared before the bytes are judged, so a refused record does not bring it
// back. The world theme passed to the parser only matters for versions 1 to 4; a version 5 record
// names its own.
bool CWorldContent::LoadTrackBytes(const uint8_t* data, std::size_t size, std::string* error) {
    if (!CreateWorld()) return false;
    CPieceTables tables;
    tables.Build({}, {});
    trackfile::STrackLayout layout;
    SetTrackLoading(true);
    ClearGridObjects();
    const bool ok =
        data && trackfile::ParseTrackRecord(data, size, m_services.GetWorldTheme(), tables, layout, error);
    if (ok) {
        LoadTrackLayout(*this, layout);
    } else {
        // A refused track leaves the flat grid of the size the world has now.
        ClearTrack(*this);
        PlaceBaseplate();
    }
    // The flag must go off first, or RelightWorld would return without lighting anything.
    SetTrackLoading(false);
    RelightWorld();
    return ok;
}

namespace {

// A 64 x 64 record of a grid: heights, and the pieces of their own cells (not the flat ground).
struct SGridRecord {
    float height[64][64] = {};
    int piece[64][64];
    int rotation[64][64] = {};
    // An unset cell must hold -1, as 0 would pass RebuildFrom's test and be placed as a piece.
    SGridRecord() {
        for (auto& row : piece)
            for (int& p : row) p = -1;
    }
};

SGridRecord RecordGrid(CWorldGrid& grid, int ground, const std::function<int(int)>& map) {
    SGridRecord r;
    for (uint32_t x = 0; x < grid.GetWidth() && x < 64; ++x) {
        for (uint32_t z = 0; z < grid.GetDepth() && z < 64; ++z) {
            r.height[x][z] = grid.GetHeight(int(x), int(z));
            CTrackObject* p = grid.GetPiece(int(x), int(z));
            if (!p || grid.IsLinkedCell(int(x), int(z)) || p->GetAssetId() == ground) continue;
            r.piece[x][z] = map(p->GetAssetId());
            r.rotation[x][z] = std::max(p->GetRotation(), 0);
        }
    }
    return r;
}

// The heights are all set before the first piece is placed. If the grid grew from 8 to 16 cells,
// rows and columns 8 to 15 get the record's defaults, height 0 and no piece; if it shrank, what
// lay there is lost. The indexes are not clamped here, so the grid must not exceed 64 cells a
// side.
void RebuildFrom(CWorldContent& world, const SGridRecord& r) {
    CWorldGrid& grid = *world.GetWorldGrid();
    for (uint32_t x = 0; x < grid.GetWidth(); ++x)
        for (uint32_t z = 0; z < grid.GetDepth(); ++z) SetCellHeight(world, int(x), int(z), r.height[x][z]);
    for (uint32_t x = 0; x < grid.GetWidth(); ++x)
        for (uint32_t z = 0; z < grid.GetDepth(); ++z)
            if (r.piece[x][z] != -1) PlaceTrackPiece(world, r.piece[x][z], int(x), int(z), r.rotation[x][z]);
}

}  // namespace

void CWorldContent::SetTheme(int theme) {
    if (!m_grid || theme == m_services.GetWorldTheme() || CPieceTables::GetThemeBase(theme) < 0) return;
    const int ground = CPieceTables::GetGroundPieceId(m_services.GetWorldTheme());
    // Taken under the old theme, whose flat ground is left out. The map already gives the new
    // theme's ids, and a piece with no counterpart becomes -1 and is dropped.
    const SGridRecord r = RecordGrid(*m_grid, ground, [this, theme](int id) {
        const int mapped = m_services.RemapPieceToTheme(id, theme);
        return mapped > 0 ? mapped : -1;
    });
    SetTrackLoading(true);
    m_services.SetWorldTheme(theme);
    ClearGridObjects();
    PlaceBaseplate();
    RebuildFrom(*this, r);
    SetTrackLoading(false);
    RelightWorld();
}

bool CWorldContent::ChangeGridSize(int index) {
    if (index == m_gridSizeIndex || trackfile::GridCellsForIndex(index) == 0 || !m_grid)
        return m_baseplate != nullptr;
    // Only the index changes here; the grid keeps its old width and depth, so RecordGrid still
    // reads the old track in full.
    SetGridSize(index);
    const int ground = CPieceTables::GetGroundPieceId(m_services.GetWorldTheme());
    const SGridRecord r = RecordGrid(*m_grid, ground, [](int id) { return id; });
    ClearGridObjects();
    const int n = trackfile::GridCellsForIndex(index);
    // The old grid must last until its objects are gone, because Forget and the relighting work
    // through m_grid. PlaceBaseplate comes later and picks its asset by the new index.
    m_grid = std::make_unique<CWorldGrid>(*this, uint32_t(n), uint32_t(n));
    RebuildFrom(*this, r);
    return PlaceBaseplate();
}
