/*
 * Passes the requests of the front end's screens on to the application, engine, events and
 * campaign, and drops a request whose manager is missing. The car methods act on the shown object
 * when it is a CCarObject. Otherwise the reload, tyre and rating calls fall back to the CCarAsset
 * record found by asset id, while a skin change has no such fallback.
 */
#include "program/FrontEndWiring.h"

#include "app/App.h"
#include "app/EventMan.h"
#include "assets/AssetMan.h"
#include "assets/ObjectAssets.h"
#include "assets/ObjectData.h"
#include "program/GameManagers.h"
#include "render/EngineMan.h"
#include "render/FirstScreen.h"
#include "screens/CampaignMan.h"
#include "vehicle/CarObject.h"

namespace {

// The car record of an asset, kept by the asset manager for as long as it runs.
CCarAsset* CarRecord(int carAssetId) {
    // Null covers both a missing asset manager and an id that belongs to something other than a
    // car, so callers test only the result.
    CAssetMan* assets = ProgramManagers().assetMan;
    return assets ? dynamic_cast<CCarAsset*>(assets->GetWorldObjectAsset(carAssetId)) : nullptr;
}

}  // namespace

int CProgramFrontEndHost::GetScreenMode() { return m_app.GetResolution(); }

void CProgramFrontEndHost::ApplyCampaignProgress() {
    if (CCampaignMan* campaign = ProgramManagers().campaignMan) campaign->ApplyProgress();
}

void CProgramFrontEndHost::SetBackground(int bitmapId) {
    if (CEngineMan* engine = ProgramManagers().engineMan) engine->SetBackground(bitmapId);
}

void CProgramFrontEndHost::PostMessage(int id) {
    if (CEventMan* events = m_app.GetEventMan()) events->Post(id);
}

void CProgramFrontEndHost::SetCursorImage(int bitmapId) {
    if (CEventMan* events = m_app.GetEventMan()) events->SetCursorImage(bitmapId);
}

CCameraController* CProgramFrontEndHost::GetCameraController() {
    CEngineMan* engine = ProgramManagers().engineMan;
    return engine ? engine->GetCameraController() : nullptr;
}

void CProgramFrontEndHost::ShowMainScene(bool shown) {
    CEngineMan* engine = ProgramManagers().engineMan;
    // Only the engine is required here; the asset manager is passed as a pointer that may be null.
    if (!engine) return;
    if (shown)
        GetFirstScreen().Show(*engine, ProgramManagers().assetMan, m_app.GetResolution());
    else
        GetFirstScreen().Hide(*engine);
}

// The shown object is the workshop car itself; should its record yield only a plain object (the
// body), the record alone carries the choices, which is what the power bars read.
void CProgramFrontEndHost::ReloadCar(CWorldObject& car, int carAssetId, int fromAssetId) {
    if (auto* shown = dynamic_cast<CCarObject*>(&car))
        shown->ReloadAsset(fromAssetId);
    else if (CCarAsset* record = CarRecord(carAssetId))
        record->Reload(ObjectData(), fromAssetId);
}

// Needs a real car object: a plain one gives false, and the asset id is ignored.
bool CProgramFrontEndHost::SetCarSkin(CWorldObject& car, int, int skin) {
    auto* shown = dynamic_cast<CCarObject*>(&car);
    return shown && shown->SetSkin(skin);
}

bool CProgramFrontEndHost::SetCarTyre(CWorldObject& car, int carAssetId, int tyre) {
    if (auto* shown = dynamic_cast<CCarObject*>(&car)) return shown->SetTyreType(tyre);
    CCarAsset* record = CarRecord(carAssetId);
    // The record accepts tyres 0 to 2 and refuses the one already fitted, so true means a change.
    // With tyre 1 fitted, 1 and 3 are refused and 2 is taken.
    if (!record || tyre < 0 || tyre >= 3 || tyre == record->GetTyreType()) return false;
    record->SetTyreType(tyre);
    return true;
}

// A rating of 0.0 also stands for a car with neither a shown object nor a record.
float CProgramFrontEndHost::GetCarGripRating(CWorldObject& car, int carAssetId) {
    if (auto* shown = dynamic_cast<CCarObject*>(&car)) return shown->GetGripRating();
    CCarAsset* record = CarRecord(carAssetId);
    return record ? record->GetGripDisplayRating() : 0.0f;
}

float CProgramFrontEndHost::GetCarSpeedRating(CWorldObject& car, int carAssetId) {
    if (auto* shown = dynamic_cast<CCarObject*>(&car)) return shown->GetSpeedRating();
    CCarAsset* record = CarRecord(carAssetId);
    return record ? record->GetSpeedDisplayRating() : 0.0f;
}
