// The scripts of the generated content set: every scripted object and piece finds its script
// through the asset manager as the game does, and the script parses.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "../support/ContentCopy.h"
#include "assets/AssetMan.h"
#include "assets/PieceTables.h"
#include "platform/process.h"
#include "script/ScriptCache.h"

namespace {

pf::MbAnswer IgnoreBox(std::string_view, std::string_view, pf::MbIcon, pf::MbButtons) {
    return pf::MbAnswer::Ok;
}

TEST(ContentScripts, EveryScriptedObjectParses) {
    namespace fs = std::filesystem;
    // A private copy, made the current folder: the asset manager starts beside its resources
    // and writes into that folder.
    ContentFolder folder;
    ASSERT_TRUE(folder.Ready()) << "no content set: the build makes it in build*/content";
    pf::SetMessageBoxHook(IgnoreBox);
    {
        CAssetMan assets;
        ASSERT_EQ(assets.StartManager(), 0);
        CAssetScriptTexts texts(assets);
        CScriptCache cache(&texts);
        ASSERT_TRUE(cache.Init());
        std::vector<int> objects = {11201, 11202, 11203, 11204};
        for (int th = 0; th < theme::kCount; ++th) objects.push_back(CPieceTables::GetThemeBase(th) + 206);
        for (int id : objects) EXPECT_NE(cache.GetScript(id), nullptr) << id << ": " << cache.GetLastReport();
        for (int id : {11901, 11902, 50069, 50072, 50074})
            EXPECT_NE(cache.GetScriptByFileId(id), nullptr) << id << ": " << cache.GetLastReport();
        // A plain straight carries none.
        EXPECT_EQ(cache.GetScript(CPieceTables::GetThemeBase(0) + 201), nullptr);
        cache.Free();
        assets.StopManager();
    }
    pf::SetMessageBoxHook(nullptr);
}

}  // namespace
