/*
 * Carries out the front end's requests on the application's managers and, for the workshop, on the
 * shown car. The managers are fetched from the application for each request, so one that is absent
 * leads to no action or an empty result. Tyre changes and ratings use the CCarObject when the
 * shown object is one and the asset's record otherwise, so a rating is read from the same place
 * the choice was written to.
 */
#include "app/program/FrontEndWiring.h"

#include "app/App.h"
#include "app/EventMan.h"
#include "assets/AssetMan.h"
#include "assets/ObjectAssets.h"
#include "assets/ObjectData.h"
#include "render/EngineMan.h"
#include "render/FirstScreen.h"
#include "screens/CampaignMan.h"
#include "vehicle/CarObject.h"

namespace {

// The car record of an asset, kept by the asset manager for as long as it runs.
CCarAsset* CarRecord(CApp& app, int carAssetId) {
    // Null without an asset manager, and also when the asset found is not a car record.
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

// The shown object is the workshop car itself; should its record yield only a plain object (the
// body), the record alone carries the choices, which is what the power bars read.
void CProgramFrontEndHost::ReloadCar(CWorldObject& car, int carAssetId, int fromAssetId) {
    // The shown car reloads itself from fromAssetId; carAssetId serves only the record path.
    if (auto* shown = dynamic_cast<CCarObject*>(&car))
        shown->ReloadAsset(fromAssetId);
    else if (CCarAsset* record = CarRecord(m_app, carAssetId))
        record->Reload(ObjectData(), fromAssetId);
}

bool CProgramFrontEndHost::SetCarSkin(CWorldObject& car, int, int skin) {
    // Unlike the tyre, the skin has no fallback to the record: without a shown car object the
    // answer is false.
    auto* shown = dynamic_cast<CCarObject*>(&car);
    return shown && shown->SetSkin(skin);
}

bool CProgramFrontEndHost::SetCarTyre(CWorldObject& car, int carAssetId, int tyre) {
    if (auto* shown = dynamic_cast<CCarObject*>(&car)) return shown->SetTyreType(tyre);
    CCarAsset* record = CarRecord(m_app, carAssetId);
    // The record accepts tyres 0 to 2, and choosing the current one returns false because nothing
    // changes: with tyre 1 set, 2 gives true, while 1, 3 and -1 give false.
    if (!record || tyre < 0 || tyre >= 3 || tyre == record->GetTyreType()) return false;
    record->SetTyreType(tyre);
    return true;
}

float CProgramFrontEndHost::GetCarGripRating(CWorldObject& car, int carAssetId) {
    if (auto* shown = dynamic_cast<CCarObject*>(&car)) return shown->GetGripRating();
    // With neither a car object nor a record the rating is 0.
    CCarAsset* record = CarRecord(m_app, carAssetId);
    return record ? record->GetGripDisplayRating() : 0.0f;
}

float CProgramFrontEndHost::GetCarSpeedRating(CWorldObject& car, int carAssetId) {
    if (auto* shown = dynamic_cast<CCarObject*>(&car)) return shown->GetSpeedRating();
    CCarAsset* record = CarRecord(m_app, carAssetId);
    return record ? record->GetSpeedDisplayRating() : 0.0f;
}
