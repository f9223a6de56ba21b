/*
 * Runs a collectable token that hovers over its place and gives its type to cars that touch it.
 * Create hangs the token under the pickup as a child and builds the collecting sphere; Update
 * moves both and then looks for cars inside the sphere. Taking the pickup or losing its owner only
 * marks it destroyed, so the rest of that update still runs.
 */
#include "world/PickupObject.h"

#include <cmath>
#include <vector>

#include "render/BoundingVolume.h"
#include "world/RaceHost.h"
#include "world/WorldContent.h"
#include "world/WorldServices.h"

CPickupObject::CPickupObject(int assetId, int32_t lifetimeMs)
    : CWorldObject(assetId, lifetimeMs, nullptr, -1) {}

CPickupObject::~CPickupObject() { CPickupObject::Release(); }

void CPickupObject::Release() {
    CWorldObject::Release();
    m_collect.reset();
}

void CPickupObject::Create() {
    CWorldObject::Create();
    SetOrientation(CVector(0, 0, -1), CVector(0, 1, 0));
    int32_t token = -1;
    // The token is optional: without a positive id in the asset's data the pickup has no child,
    // and Update skips the bobbing but still collects.
    if (GetWorld() && GetWorld()->Services().GetDataInt(GetAssetId(), kTokenData, token) && token > 0 &&
        AddChild(token, kTokenKey)) {
        FindChild(kTokenKey)->SetOrientation(CVector(0, 0, 1), CVector(0, 1, 0));
    }
    CBoundingSphereDesc desc;
    desc.Radius() = kCollectRadius;
    m_collect = std::make_unique<CBoundingSphere>();
    m_collect->Build(desc);
    m_collect->SetPosition(GetPosition());
    if (GetWorld() && RaceHost().IsRaceActive())
        GetWorld()->Services().PlayWorldObjectSound(kAppearSound, GetPosition(), false, 0);
}

void CPickupObject::Update(uint32_t dtMs) {
    CWorldObject::Update(dtMs);
    if (m_owner && m_owner->IsDestroyed()) SetDestroyed();
    m_clock += dtMs;
    if (CWorldObject* token = FindChild(kTokenKey)) {
        // The remainder is taken before the conversion to float, which keeps the phase exact. At
        // 750 ms of 3000 the sine is 1 and the token stands at 5.5 + 1 - 1.5 = 5; at 2250 ms it
        // stands at 3.
        const float phase = float(m_clock % uint32_t(m_bobPeriodMs)) / float(m_bobPeriodMs) * 6.2831853f;
        token->SetPosition(CVector(0, m_hoverHeight + m_bobAmplitude * std::sin(phase) - 1.5f, 0));
        token->Rotate(token->GetUp(), float(dtMs) * 0.0031415f);
    }
    if (!m_collect || !GetWorld()) return;
    m_collect->SetPosition(GetPosition());
    m_collect->SetOrientation(GetForward(), CVector(0, 1, 0));
    std::vector<CWorldObject*> inside;
    GetWorld()->GetObjectsInVolume(this, *m_collect, inside);
    // Every car inside in this frame may take it: two cars that reach the token together both
    // get its type. A car that already holds this type leaves the pickup where it is.
    for (CWorldObject* car : inside) {
        if (!car->IsCar() || !car->CanCollectPickup() || car->GetHeldPickupType() == m_type) continue;
        car->CollectPickup(m_type);
        SetDestroyed();
    }
}
