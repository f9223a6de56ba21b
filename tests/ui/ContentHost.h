#pragma once
// The fake host answering data, pictures and texts from the real asset manager, for the tests that
// look at the content set's own panels.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "../support/ContentCopy.h"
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

// The content set's panels in a private copy made the current folder (the asset manager starts
// beside its resources and writes into that folder), drawn through the real asset manager.
class ContentPanelTest : public ::testing::Test {
protected:
    ContentFolder folder;
    CAssetMan assets;
    ContentHost host;
    std::unique_ptr<CSurfaceMan> surfaces;

    void SetUp() override {
        if (!folder.Ready()) GTEST_SKIP() << "no content set built";
        ASSERT_EQ(assets.StartManager(), 0);
        host.assets = &assets;
        ASSERT_EQ(pf::DirectDrawCreate(nullptr, &host.dd), pf::DD_OK);
        surfaces = std::make_unique<CSurfaceMan>(host.dd);
        SetBitmapSurfaces(surfaces.get());
        SetUiHost(&host);
    }
    void TearDown() override {
        if (!host.dd) return;
        SetUiHost(nullptr);
        SetBitmapSurfaces(nullptr);
        surfaces.reset();
        host.dd->Release();
        assets.StopManager();
    }
};

}  // namespace uitest
