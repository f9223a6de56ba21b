#include "vehicle/SplodgeWO.h"

#include <vector>

#include "render/BoundingVolume.h"
#include "vehicle/CarObject.h"
#include "vehicle/JamTruck.h"
#include "world/ObjectScripts.h"
#include "world/RaceHost.h"
#include "world/WorldContent.h"
#include "world/WorldGrid.h"

CSplodgeWO::CSplodgeWO(int assetId, int32_t lifetimeMs)
    : CWorldObject(assetId, lifetimeMs, nullptr, -1), m_touch(std::make_unique<CBoundingSphere>()) {
    CBoundingSphereDesc desc;
    desc.Radius() = kTouchRadius;
    m_touch->Build(desc);
    m_touch->SetPosition(GetPosition());
}

CSplodgeWO::~CSplodgeWO() = default;

void CSplodgeWO::SetOrientation(const CVector& forward, const CVector& up) {
    (void)up;
    const CVector p = GetPosition();
    CWorldObject::SetOrientation(forward, GetGroundNormal(p.x, p.z));
}

void CSplodgeWO::SetPosition(const CVector& position) {
    CVector p = position;
    p.y = GetGroundHeight(p.x, p.z) + kHeightAboveGround;
    CWorldObject::SetPosition(p);
    SetOrientation(GetForward(), CVector(0.0f, 1.0f, 0.0f));
}

void CSplodgeWO::Update(uint32_t dtMs) {
    const bool wasDestroyed = IsDestroyed();
    CWorldObject::Update(dtMs);
    if (m_groundCountdown > 0) {
        --m_groundCountdown;
    } else {
        SetPosition(GetPosition());
        m_groundCountdown = kGroundInterval;
    }
    // The race's trace hears of the splat once it lies on the ground, and again when its
    // lifetime ends (not when the world is cleared with it still lying there).
    if (!m_reportedMade) {
        m_reportedMade = true;
        RaceHost().OnSplatMade(*this);
    }
    if (!wasDestroyed && IsDestroyed()) RaceHost().OnSplatExpired(*this);
    AffectCars(dtMs);
}

void CSplodgeWO::AffectCars(uint32_t dtMs) {
    CWorldContent* world = GetWorld();
    if (!world) return;
    m_touch->SetPosition(GetPosition());
    std::vector<CWorldObject*> inside;
    world->GetObjectsInVolume(this, *m_touch, inside);
    std::vector<SGlueHold> kept;
    bool passEnded = false;
    for (CWorldObject* object : inside) {
        auto* car = dynamic_cast<CCarObject*>(object);
        // The jam truck is a car too, but drives through its own load.
        if (!car || !car->IsSupported() || car->GetFactoryType() == CJamTruck::kFactoryType) continue;
        // A car's glue clock runs while it is inside, whether this pass reaches it or not.
        const bool holdDown = GetAssetId() != kGlue || GlueHoldsDown(*car, dtMs, kept);
        if (passEnded) continue;
        if (car->IsCollisionDelayed()) {
            passEnded = true;
            continue;
        }
        if (!Affect(*car, holdDown)) continue;
        const int slot = car->GetDriverSlot();
        const uint32_t bit = slot >= -1 && slot < 31 ? 1u << unsigned(slot + 1) : 0u;
        if (bit && !(m_reportedSlots & bit)) {
            m_reportedSlots |= bit;
            RaceHost().OnSplatActed(*this, slot);
        }
    }
    m_glueHolds = std::move(kept);
}

bool CSplodgeWO::GlueHoldsDown(const CCarObject& car, uint32_t dtMs, std::vector<SGlueHold>& kept) {
    // The glue cuts a car's speed once a reference update it stays inside, from the update it
    // came in: cut in every update, a car gained speed for a few ms between two cuts at short
    // updates where it gained for 33 at 33 ms, and crawled through at 11 units/s against 16.
    SGlueHold hold{&car, {}};
    for (const SGlueHold& h : m_glueHolds)
        if (h.car == &car) hold = h;
    const bool cut = hold.clock.Advance(dtMs) > 0;
    kept.push_back(hold);
    return cut;
}

bool CSplodgeWO::Affect(CCarObject& car, bool holdDown) {
    car.CancelPickup(false);
    auto addScript = [&car](int file) {
        if (CObjectScripts* scripts = car.GetEventController())
            scripts->AddScriptEvents(file, kScriptLifetimeMs);
    };
    switch (GetAssetId()) {
    case kSpin:
        if (car.IsSpinActive()) return false;
        addScript(kSpinScript);
        car.SetPickupTimer(1500);
        break;
    case kGlue: {
        const CVector v = car.GetVelocity();
        if (v.Length() <= kGlueSpeed) return false;
        if (holdDown) car.CutSpeed(v.Normalised() * kGlueSpeed);
        car.SetPickupTimer(200);
        break;
    }
    case kIce:
        if (car.IsCrazyActive() || car.IsInvisibilityActive()) return false;
        addScript(kIceScript);
        car.SetPickupTimer(2000);
        break;
    case kMud:
        if (GetPosition().y + kMudReach <= car.GetPosition().y) return false;
        addScript(kMudScript);
        car.SetPickupTimer(800);
        break;
    default: return false;
    }
    return true;
}

CSplodgeWO* FindSplatInCells(const CWorldContent& world, const CVector* points, int count) {
    for (const std::unique_ptr<CWorldObject>& o : world.GetObjectList()) {
        auto* splat = dynamic_cast<CSplodgeWO*>(o.get());
        if (!splat) continue;
        const CVector cell = CWorldGrid::WorldToCell(splat->GetPosition());
        for (int i = 0; i < count; ++i) {
            const CVector c = CWorldGrid::WorldToCell(points[i]);
            if (c.x == cell.x && c.z == cell.z) return splat;
        }
    }
    return nullptr;
}
