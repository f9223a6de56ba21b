// The object records of any data file: world object, active object and car records, the
// campaign's nodes from their quoted strings, and the shadow description.
#include <cstddef>
#include <cstdint>

#include "ObjectDataFile.h"
#include "assets/ObjectAssets.h"
#include "render/ShadowMan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzdata::Source source(data, size);
    CObjectAssetStore store;
    if (CWorldObjectAsset* record = store.Get(source, fuzzdata::kAsset)) {
        SVolumeDescriptor volume;
        for (int i = 0; i < record->GetBoundingVolumeCount(); ++i) record->GetBoundingVolume(i, volume);
        if (auto* car = dynamic_cast<CCarAsset*>(record)) {
            car->SetTyreType(1);
            car->Reload(source, fuzzdata::kAsset);
        }
    }
    CCampaignAsset campaign;
    campaign.Load(source, fuzzdata::kAsset);
    CShadowMan shadows;
    shadows.SetSkidMarkBudget(0);
    shadows.FindShadowDesc(fuzzdata::kAsset);
    return 0;
}
