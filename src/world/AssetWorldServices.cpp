/*
 * Answers the world's questions by passing each one on to the manager that knows: assets, engine,
 * sound, game state or route. The managers are plain pointers given to the constructor and nothing
 * here deletes them, so they must outlive this object. Apart from LightMesh, the calls test their
 * manager at the time of asking and fall back to a neutral answer or to the base class. Little is
 * kept between calls, so answers follow the managers' present state.
 */
#include "world/AssetWorldServices.h"

#include "app/GameStateMan.h"
#include "assets/AssetMan.h"
#include "assets/ObjectAssets.h"
#include "media/GameSoundController.h"
#include "render/BoundingVolume.h"
#include "render/EngineMan.h"
#include "render/ZankMesh.h"
#include "world/RouteNodeMan.h"

int CAssetWorldServices::GetObjectType(int assetId) {
    return m_assets ? m_assets->GetWorldObjectType(assetId) : -1;
}

bool CAssetWorldServices::GetDataInt(int assetId, int dataId, int32_t& out, int index) {
    return m_assets && m_assets->GetDataInt(assetId, dataId, out, index);
}

int CAssetWorldServices::GetDataCount(int assetId, int dataId) {
    return m_assets ? m_assets->GetDataCount(assetId, dataId) : 0;
}

bool CAssetWorldServices::GetDataFloat(int assetId, int dataId, float& out, int index) {
    return m_assets && m_assets->GetDataFloat(assetId, dataId, out, index);
}

bool CAssetWorldServices::GetDataVector(int assetId, int dataId, float out[3], int index) {
    return m_assets && m_assets->GetDataVector(assetId, dataId, out, index);
}

// A failed lookup and a string that is really empty both come back as an empty string, so a caller
// cannot tell them apart.
std::string CAssetWorldServices::GetDataString(int assetId, int dataId) {
    // Room for 1024 characters and the terminator; zeroed, so that it starts out as a valid empty
    // string.
    char buffer[1025] = {};
    if (!m_assets || !m_assets->GetDataString(assetId, dataId, buffer, sizeof buffer)) return {};
    return buffer;
}

// Packs the volumes in use at the front of out and returns how many there are: with only slots 1
// and 3 in use, they land in out[0] and out[1] and the result is 2. The caller must provide room
// for kVolumes entries, and those past the returned count are left untouched.
int CAssetWorldServices::GetBoundingVolumes(int assetId, CBoundingVolumeDesc* out) {
    CWorldObjectAsset* record = m_assets ? m_assets->GetWorldObjectAsset(assetId) : nullptr;
    if (!record) return 0;
    int n = 0;
    for (int i = 0; i < CWorldObjectAsset::kVolumes; ++i) {
        SVolumeDescriptor d;
        record->GetBoundingVolume(i, d);
        if (d.kind == CBoundingVolumeDesc::kNone) continue;
        CBoundingVolumeDesc& o = out[n++];
        o.kind = d.kind;
        o.position.Set(d.position[0], d.position[1], d.position[2]);
        o.centreOffset.Set(d.centreOffset[0], d.centreOffset[1], d.centreOffset[2]);
        for (int k = 0; k < 3; ++k) o.size[k] = d.size[k];
    }
    return n;
}

int CAssetWorldServices::GetWorldTheme() { return m_assets ? m_assets->GetWorldTheme() : 0; }

void CAssetWorldServices::SetWorldTheme(int theme) {
    if (m_assets) m_assets->SetWorldTheme(theme, false);
}

int CAssetWorldServices::GetBaseplateId(bool largeGrid) {
    return m_assets ? m_assets->GetBaseplateId(GetWorldTheme(), largeGrid)
                    : CWorldServices::GetBaseplateId(largeGrid);
}

int CAssetWorldServices::RemapPieceToTheme(int pieceId, int theme) {
    return m_assets ? m_assets->GetPieceTables().RemapPieceToTheme(pieceId, theme) : pieceId;
}

bool CAssetWorldServices::SaveStoreFile(const char* name, int location, const void* data, std::size_t size) {
    return m_assets && m_assets->SaveStoreFile(name, location, data, size);
}

// Location comes before name here, the other way round from SaveStoreFile.
bool CAssetWorldServices::LoadStoreFile(int location, const char* name, std::vector<uint8_t>& out,
                                        std::size_t maxBytes) {
    return m_assets && m_assets->LoadStoreFile(location, name, out, maxBytes);
}

// The mesh is looked up first, so an id without one gives null and no instance is asked for.
CMesh* CAssetWorldServices::CreateMeshInstance(int meshAssetId) {
    if (!m_assets || !m_assets->GetMesh(meshAssetId)) return nullptr;
    return m_assets->CreateMeshInstance(meshAssetId);
}

CEntity* CAssetWorldServices::GetSceneRoot() { return m_engine ? m_engine->GetSceneRoot() : nullptr; }

void CAssetWorldServices::LightMesh(CMesh& mesh) { ApplySceneLightingToTree(&mesh); }

// Every mode but dim counts as lit, and so does having no engine.
bool CAssetWorldServices::GetLightingMode() {
    return !m_engine || m_engine->GetLightingMode() != CEngineMan::kLightingDim;
}

void CAssetWorldServices::SetLighting(bool on) {
    if (m_engine) m_engine->SetLighting(on ? CEngineMan::kLightingBright : CEngineMan::kLightingDim);
}

void CAssetWorldServices::SetConstructionLights(bool largeGrid) {
    if (m_engine) m_engine->SetConstructionLights(largeGrid);
}

void CAssetWorldServices::ReleaseMeshTextures(CMesh& mesh) {
    if (m_assets) m_assets->ReleaseMeshTextures(&mesh);
}

CVector CAssetWorldServices::GetTintColour(int which) {
    if (!m_engine) return CWorldServices::GetTintColour(which);
    switch (which) {
    case kTintA: return m_engine->GetTintColourA();
    case kTintB: return m_engine->GetTintColourB();
    case kTintCar: return m_engine->GetCarTintColour();
    // Any value without a case of its own gets colour C, not an error.
    default: return m_engine->GetTintColourC();
    }
}

int CAssetWorldServices::AddLight(const pf::Light& light) {
    return m_engine ? m_engine->AddLight(light, 2) : -1;
}

// AddLight gives -1 without an engine; ignoring negative handles lets a caller hand that result
// back unchecked.
void CAssetWorldServices::RemoveLight(int handle) {
    if (m_engine && handle >= 0) m_engine->RemoveLight(handle);
}

float CAssetWorldServices::GetSoundHearingDistance() {
    return m_sound ? m_sound->GetMaxDistance() : CWorldServices::GetSoundHearingDistance();
}

void CAssetWorldServices::PlayWorldObjectSound(int soundId, const CVector& at, bool loop, int driverSlot) {
    if (m_sound) m_sound->PlayWorldObjectSound(soundId, at.ToQU(), loop, driverSlot);
}

CWorldObjectAsset* CAssetWorldServices::GetObjectAsset(int assetId) {
    return m_assets ? m_assets->GetWorldObjectAsset(assetId) : nullptr;
}

int CAssetWorldServices::GetGameState() { return m_states ? m_states->GetState() : -1; }

bool CAssetWorldServices::HasAssetPath(int assetId) {
    // Scratch space only: the caller learns whether a path was found, not what it is.
    char path[200];
    return m_assets && m_assets->GetAssetPath(assetId, path, sizeof path);
}

bool CAssetWorldServices::IsRouteBroken() {
    // Calling an empty std::function throws, so the source is tested first. It is asked again on
    // each call, so it may name another manager, or none, from one call to the next.
    const CRouteNodeMan* route = m_route ? m_route() : nullptr;
    return !route || route->IsRouteBroken();
}
