#include "vehicle/WaterTrackObject.h"

#include "render/ParticleSystem.h"
#include "vehicle/CarObject.h"

CWaterTrackObject::SBox CWaterTrackObject::BoxOfAsset(int assetId) {
    switch (assetId) {
    case 15274:
    case 16274:
    case 17274:
    case 18274: return {CVector(60.0f, 5.0f, 60.0f), CVector(-32.0f, -5.0f, -32.0f)};
    case 16277: return {CVector(86.0f, 10.0f, 64.0f), CVector(32.0f, -5.0f, -32.0f)};
    case 16279: return {CVector(50.0f, 5.0f, 50.0f), CVector(16.0f, -5.0f, -16.0f)};
    default: return {CVector(), CVector()};
    }
}

CWaterTrackObject::CWaterTrackObject(int assetId) : CTrackObject(assetId) {}
CWaterTrackObject::~CWaterTrackObject() = default;

void CWaterTrackObject::Create() {
    CTrackObject::Create();
    const SBox b = BoxOfAsset(GetAssetId());
    m_offset = b.offset;
    m_box = stunt::MakeBox(*this, b.size.x, b.size.y, b.size.z, b.offset);
    // A box of no size has all its corners in one point, and the overlap test would take every
    // point for inside it: such a piece holds no water at all.
    m_hasWater = b.size.x > 0.0f && b.size.y > 0.0f && b.size.z > 0.0f;
}

void CWaterTrackObject::Update(uint32_t dtMs) {
    CTrackObject::Update(dtMs);
    if (!m_box || !m_hasWater) return;
    stunt::PlaceOnPiece(*m_box, *this);
    std::vector<const CWorldObject*> wet;
    m_splashDue = m_splashes.Advance(dtMs) > 0;
    for (CCarObject* car : stunt::CarsIn(*this, *m_box)) {
        Splash(*car);
        wet.push_back(car);
    }
    m_log.KeepOnly(wet);
}

void CWaterTrackObject::Splash(CCarObject& car) {
    // Asked again every frame in the water: the car is put back 500 ms after it last touched it.
    car.Respawn(kRespawnDelayMs);
    if (m_splashDue) {
        stunt::PlayWorldSound(*this, 51120, false, car.GetDriverSlot());
        const CVector at = car.GetPosition();
        CParticleSystem::Spawn(9062, CVector(at.x, GetPosition().y + 2.0f, at.z), nullptr, -1.0f);
    }
    m_log.Enter(car);
}

void CWaterTrackObject::ForgetDeleted(const CWorldObject* other) {
    CTrackObject::ForgetDeleted(other);
    m_log.Forget(other);
}
