/*
 * Keeps a clock for each registered spawner piece and turns due records into world objects beside
 * the piece. RegisterSpawner derives kind and grid cell from the piece, Update advances the
 * clocks, and Respawn chooses between a pickup and the jam truck. Records hold plain pointers to
 * pieces and trucks owned elsewhere, so OnObjectRemoved has to run for such an object before it is
 * freed. A pickup is tied to its piece only by its owner pointer, which is how it is found again
 * when the piece goes.
 */
#include "world/SpawningMan.h"

#include <algorithm>
#include <cmath>

#include "app/GameStateMan.h"
#include "assets/PieceTables.h"
#include "render/MathHelpers.h"
#include "world/ActiveWorldObject.h"
#include "world/PickupObject.h"
#include "world/PickupType.h"
#include "world/RaceHost.h"
#include "world/TrackObject.h"
#include "world/WorldContent.h"
#include "world/WorldGrid.h"
#include "world/WorldServices.h"

namespace {

// The last three digits of the spawner pieces by kind; kind 2 is carried by no piece.
constexpr int kSpawnerPiece[CSpawningMan::kKinds] = {241, 243, -1, 240, 247, 242, 244, 245};
// Indexed by kind like the row above. The -1 entries leave kind 6 to the theme tables below and
// kind 7 to SpawnJamTruck.
constexpr int kPickupAsset[CSpawningMan::kKinds] = {12048, 12028, 12088, 12038, 12018, 12098, -1, -1};
constexpr int kPickupType[CSpawningMan::kKinds] = {kPickupBoost, kPickupSpinner, kPickupNothing,
                                                   kPickupSpin,  kPickupJammer,  kPickupSurprise,
                                                   kPickupNone,  kPickupNone};
// The themed kind's pickup by theme (jungle, ice, desert, city).
constexpr int kThemedAsset[theme::kCount] = {12078, 12008, 12058, 12068};
constexpr int kThemedType[theme::kCount] = {kPickupMudDropper, kPickupIceDropper, kPickupOilDropper,
                                            kPickupGlueDropper};

// A quarter turn about +y per rotation step.
CVector TurnedBy(const CVector& v, int rotation) {
    // A rotation of 2 is half a turn, so the pickup offset (8, 0, 0) becomes (-8, 0, 0).
    CVector out;
    RotateAroundAxis(v, out, CVector(0, 1, 0), float(rotation) * 1.5707964f);
    return out;
}

}  // namespace

int CSpawningMan::GetSpawnerKind(int assetId) {
    // A piece id is its theme's base plus the kind's digits, so base + 247 gives kind 4 in
    // whichever theme matches. Skipping negative entries keeps the id base - 1 from passing as
    // kind 2.
    for (int t = 0; t < theme::kCount; ++t) {
        const int base = CPieceTables::GetThemeBase(t);
        for (int k = 0; k < kKinds; ++k)
            if (kSpawnerPiece[k] >= 0 && assetId == base + kSpawnerPiece[k]) return k;
    }
    return -1;
}

// On false both outputs keep the values they came with.
bool CSpawningMan::GetPickup(int kind, int theme, int& assetId, int& pickupType) {
    if (kind == kThemedKind) {
        if (theme < 0 || theme >= theme::kCount) return false;
        assetId = kThemedAsset[theme];
        pickupType = kThemedType[theme];
        return true;
    }
    if (kind < 0 || kind >= kKinds || kPickupAsset[kind] < 0) return false;
    assetId = kPickupAsset[kind];
    pickupType = kPickupType[kind];
    return true;
}

void CSpawningMan::RegisterSpawner(CWorldObject& object) {
    auto* piece = dynamic_cast<CTrackObject*>(&object);
    if (!piece) return;
    const int kind = GetSpawnerKind(piece->GetAssetId());
    if (kind < 0) return;
    SRecord r;
    r.assetId = piece->GetAssetId();
    r.kind = kind;
    r.column = CWorldGrid::WorldToCellX(piece->GetPosition().x);
    r.row = CWorldGrid::WorldToCellZ(piece->GetPosition().z);
    r.rotation = std::max(piece->GetRotation(), 0);
    r.piece = piece;
    // Asset and cell together are the key of a record, so a piece reported twice still spawns
    // once.
    for (const SRecord& o : m_records)
        if (o.assetId == r.assetId && o.column == r.column && o.row == r.row) return;
    m_records.push_back(r);
}

void CSpawningMan::OnObjectRemoved(CWorldObject& object) {
    // This comes before the track piece test because a truck is not a spawner piece. With the
    // pointer cleared, the spawner may release another truck.
    for (SRecord& r : m_records)
        if (r.jamTruck == &object) r.jamTruck = nullptr;
    auto* piece = dynamic_cast<CTrackObject*>(&object);
    if (!piece) return;
    // The pickups of a piece that goes go with it, and never look at it again.
    for (const std::unique_ptr<CWorldObject>& o : m_world.GetObjectList())
        if (auto* pickup = dynamic_cast<CPickupObject*>(o.get()); pickup && pickup->GetOwner() == piece) {
            // The pickup is only marked here, as the object list is being walked.
            pickup->SetOwner(nullptr);
            pickup->SetDestroyed();
        }
    const int column = CWorldGrid::WorldToCellX(piece->GetPosition().x);
    const int row = CWorldGrid::WorldToCellZ(piece->GetPosition().z);
    for (auto it = m_records.begin(); it != m_records.end(); ++it) {
        if (it->assetId == piece->GetAssetId() && it->column == column && it->row == row) {
            m_records.erase(it);
            break;
        }
    }
    // A record still naming the piece (it moved after it was registered) must not outlive it.
    for (SRecord& r : m_records)
        if (r.piece == piece) r.piece = nullptr;
}

void CSpawningMan::ResetPickups() {
    m_records.clear();
    for (const std::unique_ptr<CWorldObject>& o : m_world.GetObjectList())
        if (auto* pickup = dynamic_cast<CPickupObject*>(o.get())) {
            pickup->SetOwner(nullptr);
            pickup->SetDestroyed();
        }
}

void CSpawningMan::Restart() {
    for (SRecord& r : m_records) {
        // A full clock makes the record due at the next update that adds any time.
        r.clock = kDelayMs;
        r.jamTruck = nullptr;
    }
    // The pickups are gathered first so that none is destroyed while the object list is being
    // walked.
    std::vector<CWorldObject*> pickups;
    for (const std::unique_ptr<CWorldObject>& o : m_world.GetObjectList())
        if (dynamic_cast<CPickupObject*>(o.get())) pickups.push_back(o.get());
    for (CWorldObject* pickup : pickups) m_world.DestroyObject(pickup);
}

void CSpawningMan::Update(uint32_t dtMs) {
    // Returning before the clocks advance means that paused time does not count towards a spawn.
    if (RaceHost().IsPaused()) return;
    for (SRecord& r : m_records) r.clock += dtMs;
    // By index: a respawn may add objects, never records.
    for (std::size_t i = 0; i < m_records.size(); ++i) {
        // A new record starts at 3000 and is due once any time is added. Later turns start from 0
        // and drop the overshoot: at 16 ms a step, 188 steps reach 3008 and 187 only 2992.
        if (m_records[i].clock > kDelayMs) {
            Respawn(m_records[i]);
            // The clock restarts even if Respawn made nothing, so a spawner off the route is
            // looked at again only after another full delay.
            m_records[i].clock = 0;
        }
    }
}

void CSpawningMan::Respawn(SRecord& r) {
    // A record whose piece pointer was cleared fails this cast and stays idle.
    auto* piece = dynamic_cast<CTrackObject*>(r.piece);
    if (!piece || !piece->GetRouteMark()) return;
    if (m_world.Services().GetGameState() == STATE_CONSTRUCTION) return;
    if (r.kind == kJamTruckKind) {
        SpawnJamTruck(r);
        return;
    }
    int asset = -1, type = -1;
    if (GetPickup(r.kind, m_world.Services().GetWorldTheme(), asset, type)) SpawnPickup(r, asset, type);
}

void CSpawningMan::SpawnPickup(SRecord& r, int assetId, int pickupType) {
    const float height = m_world.GetWorldGrid() ? m_world.GetWorldGrid()->GetHeight(r.column, r.row) : 0.0f;
    // Column 5 and row 3 give x = 60 and z = -4, before the offset of 8 units that turns with the
    // piece.
    const CVector at =
        CVector(float(r.column) * 32.0f - 100.0f, height + 0.5f, float(r.row) * 32.0f - 100.0f) +
        TurnedBy(CVector(8, 0, 0), r.rotation);
    // The lifetime equals the spawn delay, so a pickup runs out at about the time its successor is
    // made.
    CWorldObject* o = m_world.CreateObjectAt(assetId, at.x, at.y, at.z, kPickupLifetimeMs);
    if (!o) return;
    o->SetPosition(at);
    o->SetForward(CVector(1, 0, 0));
    o->EnableAnimation(true);
    if (auto* pickup = dynamic_cast<CPickupObject*>(o)) {
        // OnObjectRemoved looks for this owner to remove the pickup along with the piece.
        pickup->SetOwner(r.piece);
        pickup->SetType(pickupType);
    }
}

void CSpawningMan::SpawnJamTruck(SRecord& r) {
    // A remembered truck blocks its spawner until OnObjectRemoved or Restart clears the pointer.
    if (!RaceHost().IsRaceActive() || !RaceHost().IsRaceRunning() || r.jamTruck) return;
    int trucks = 0;
    for (CWorldObject* o : m_world.GetActiveObjectList()) {
        if (!o || o->GetFactoryType() != kJamTruckType) continue;
        // A truck outside the slots kept for trucks stops the spawning altogether.
        const int slot = o->GetDriverSlot();
        if (slot < kJamTruckDriverSlot || slot > kLastJamTruckDriverSlot) return;
        ++trucks;
    }
    // One truck at a time.
    if (trucks > 0) return;
    CWorldObject* truck = RaceHost().SpawnJamTruck(2000, kJamTruckDriverSlot);
    if (!truck) return;
    CVector at = CVector(float(r.column) * 32.0f - 100.0f, 0.0f, float(r.row) * 32.0f - 100.0f) +
                 TurnedBy(CVector(16, 0, -24), r.rotation);
    // Placed on the ground there: a spawner on raised ground must not bury its truck.
    float ground = 0.0f;
    // If no terrain height is found, the truck stays at height 0.
    if (RaceHost().GetTerrainHeightAt(at.x, at.z, ground)) at.y = ground;
    truck->SetPosition(at);
    if (auto* active = dynamic_cast<CActiveWorldObject*>(truck))
        active->SetFacing(TurnedBy(CVector(0, 0, -1), r.rotation));
    else
        truck->SetForward(TurnedBy(CVector(0, 0, -1), r.rotation));
    r.jamTruck = truck;
}
