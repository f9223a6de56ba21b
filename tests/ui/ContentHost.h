#pragma once
// The fake host answering data, pictures and texts from the real asset manager, for the tests that
// look at the content set's own panels.
#include <cstdint>
#include <vector>

#include "UiFixture.h"
#include "assets/AssetMan.h"

namespace uitest {

struct ContentHost : FakeHost {
    CAssetMan* assets = nullptr;
    bool LoadAsset(int id, std::vector<uint8_t>& out) override { return assets->LoadAsset(id, out); }
    bool GetDataInt(int a, int d, int32_t& out, int i) override { return assets->GetDataInt(a, d, out, i); }
    bool GetDataVector(int a, int d, float out[3], int i) override {
        return assets->GetDataVector(a, d, out, i);
    }
    int GetDataCount(int a, int d) override { return assets->GetDataCount(a, d); }
};

}  // namespace uitest
