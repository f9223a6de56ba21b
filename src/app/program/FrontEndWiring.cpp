#include "app/program/FrontEndWiring.h"

#include "app/App.h"
#include "app/EventMan.h"
#include "assets/AssetMan.h"
#include "assets/ObjectAssets.h"
#include "assets/ObjectData.h"
#include "render/EngineMan.h"
#include "render/FirstScreen.h"
#include "screens/CampaignMan.h"

namespace {

// The car record of an asset, kept by the asset manager for as long as it runs.
CCarAsset* CarRecord(CApp& app, int carAssetId) {
    CAssetMan* assets = app.GetAssetMan();
    return assets ? dynamic_cast<CCarAsset*>(assets->GetWorldObjectAsset(carAssetId)) : nullptr;
}

}  // namespace

int CProgramFrontEndHost::GetScreenMode() { return m_app.GetResolution(); }

void CProgramFrontEndHost::ApplyCampaignProgress() {
    if (CCampaignMan* campaign = m_app.GetCampaignMan()) campaign->ApplyProgress();
}

void CProgramFrontEndHost::SetBackground(int bitmapId) {
    if (CEngineMan* engine = m_app.GetEngineMan()) engine->SetBackground(bitmapId);
}

void CProgramFrontEndHost::PostMessage(int id) {
    if (CEventMan* events = m_app.GetEventMan()) events->Post(id);
}

void CProgramFrontEndHost::SetCursorImage(int bitmapId) {
    if (CEventMan* events = m_app.GetEventMan()) events->SetCursorImage(bitmapId);
}

CCameraController* CProgramFrontEndHost::GetCameraController() {
    CEngineMan* engine = m_app.GetEngineMan();
    return engine ? engine->GetCameraController() : nullptr;
}

void CProgramFrontEndHost::ShowMainScene(bool shown) {
    CEngineMan* engine = m_app.GetEngineMan();
    if (!engine) return;
    if (shown)
        GetFirstScreen().Show(*engine, m_app.GetAssetMan(), m_app.GetResolution());
    else
        GetFirstScreen().Hide(*engine);
}

// Until the car class exists the shown object is the car's body: the record alone carries the
// choices, which is what the workshop's power bars read.
void CProgramFrontEndHost::ReloadCar(CWorldObject&, int carAssetId, int fromAssetId) {
    if (CCarAsset* record = CarRecord(m_app, carAssetId)) record->Reload(ObjectData(), fromAssetId);
}

bool CProgramFrontEndHost::SetCarSkin(CWorldObject&, int, int) { return false; }

bool CProgramFrontEndHost::SetCarTyre(CWorldObject&, int carAssetId, int tyre) {
    CCarAsset* record = CarRecord(m_app, carAssetId);
    if (!record || tyre < 0 || tyre >= 3 || tyre == record->GetTyreType()) return false;
    record->SetTyreType(tyre);
    return true;
}

float CProgramFrontEndHost::GetCarGripRating(CWorldObject&, int carAssetId) {
    CCarAsset* record = CarRecord(m_app, carAssetId);
    return record ? record->GetGripDisplayRating() : 0.0f;
}

float CProgramFrontEndHost::GetCarSpeedRating(CWorldObject&, int carAssetId) {
    CCarAsset* record = CarRecord(m_app, carAssetId);
    return record ? record->GetSpeedDisplayRating() : 0.0f;
}
