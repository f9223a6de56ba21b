// The sound cache: a hit counts a use and loads nothing, a miss loads and opens the asset, a
// failure is not remembered, and the cache's end deletes every sound it holds (it never evicts).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "assets/AssetHost.h"
#include "assets/DataFile.h"
#include "assets/SoundCache.h"

namespace {

struct Source : IAssetSource {
    bool LoadAsset(int id, std::vector<uint8_t>& out) override {
        ++loads[id];
        out.clear();
        auto it = assets.find(id);
        if (it == assets.end()) return false;
        out.assign(it->second.begin(), it->second.end());
        return true;
    }
    std::map<int, std::string> assets;
    std::map<int, int> loads;
};

// Sounds are RIFF bytes; each made sound is a distinct token the host deletes again.
struct SoundHost : CAssetHost {
    SoundHost() { SetAssetHost(this); }
    ~SoundHost() override { SetAssetHost(nullptr); }
    CSound* OpenSound(int, const uint8_t* d, size_t n) override {
        if (n < 4 || std::memcmp(d, "RIFF", 4) != 0) return nullptr;
        ++live;
        return reinterpret_cast<CSound*>(new int(0));
    }
    void DeleteSound(CSound* s) override {
        --live;
        delete reinterpret_cast<int*>(s);
    }
    int live = 0;
};

}  // namespace

TEST(SoundCache, AHitCountsAUseAndAMissLoadsOnce) {
    SoundHost host;
    Source source;
    source.assets = {{40010, "RIFF0123"}, {40011, "RIFF01234567"}};
    {
        CSoundCache cache(source);
        CSound* first = cache.Get(40010);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(cache.GetUseCount(40010), 0);
        EXPECT_EQ(cache.Get(40010), first);
        EXPECT_EQ(cache.Get(40010), first);
        EXPECT_EQ(cache.GetUseCount(40010), 2);
        EXPECT_EQ(source.loads[40010], 1);

        CSound* second = cache.Get(40011);
        ASSERT_NE(second, nullptr);
        EXPECT_NE(second, first);
        EXPECT_EQ(cache.GetTotalSize(), 8u + 12u);
        EXPECT_EQ(cache.GetCount(), 2u);
        EXPECT_EQ(host.live, 2);
    }
    // Nothing was evicted before the end; the end deletes both.
    EXPECT_EQ(host.live, 0);
}

TEST(SoundCache, FailuresAreNotRememberedAndAddNothing) {
    SoundHost host;
    Source source;
    source.assets = {{40020, "not a sound"}};
    CSoundCache cache(source);
    struct Case {
        int id;
        const char* why;
    } const cases[] = {{40020, "bytes that are no sound"}, {40021, "missing asset"}};
    for (const Case& c : cases) {
        EXPECT_EQ(cache.Get(c.id), nullptr) << c.why;
        EXPECT_EQ(cache.Get(c.id), nullptr) << c.why;
        EXPECT_EQ(source.loads[c.id], 2) << c.why << ": each request tries again";
        EXPECT_EQ(cache.GetUseCount(c.id), -1) << c.why;
    }
    EXPECT_EQ(cache.GetTotalSize(), 0u);
    EXPECT_EQ(host.live, 0);

    // The asset repaired: the next request loads it.
    source.assets[40020] = "RIFFgood";
    EXPECT_NE(cache.Get(40020), nullptr);
    EXPECT_EQ(cache.GetTotalSize(), 8u);
}
