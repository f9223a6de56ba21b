#pragma once
// Asset ids the game knows by number, and the id families that decide where an asset lives.
namespace assetid {

constexpr int kDataDictionary = 1;
constexpr int kFileDictionary = 2;
constexpr int kTimerData = 3;
constexpr int kCampaignData = 4;
constexpr int kInterfaceFont = 6999;
constexpr int kPieceTables = 40004;
constexpr int kTextureSettings = 40005;
constexpr int kRacePreload = 40006;
constexpr int kEditorValues = 40027;

constexpr int kFirstSound = 40000;
constexpr int kFirstMusic = 49900;
constexpr int kMaxValidAssetId = 80000;

// Theme id bases: note that city comes before desert here, while the theme numbers run
// jungle, ice, desert, city.
constexpr int kJungleBase = 15000;
constexpr int kIceBase = 16000;
constexpr int kCityBase = 17000;
constexpr int kDesertBase = 18000;

inline bool IsValidAssetId(int id) { return id >= 0 && id <= kMaxValidAssetId; }
inline bool IsSoundId(int id) { return id >= kFirstSound; }
inline bool IsMusicId(int id) { return id >= kFirstMusic; }
inline bool IsPieceId(int id) { return id >= kJungleBase && id < kDesertBase + 1000; }

// Index (0 to 6, "[Library]" to "[Library7]") of the library that holds a theme's pieces, or
// -1 for ids outside the four piece ranges.
inline int ThemeLibraryIndex(int id) {
    if (id >= 15000 && id <= 15999) return 5;  // [Library6]
    if (id >= 16000 && id <= 16999) return 6;  // [Library7]
    if (id >= 17000 && id <= 17999) return 3;  // [Library4]
    if (id >= 18000 && id <= 18999) return 4;  // [Library5]
    return -1;
}

}  // namespace assetid

// Data ids read by the asset manager itself.
namespace dataid {
constexpr int kFileType = 0;
constexpr int kUserName = 1;
constexpr int kScriptAsset = 64;
constexpr int kGroundTileKind = 87;
constexpr int kTextureIgnoreFirst = 140;  // 140 to 147
constexpr int kSet4GroupStart = 178;      // 178 to 180, one per palette group
constexpr int kSet4Entries = 185;
constexpr int kPreloadScripts = 396;
constexpr int kPreloadUnused = 397;
constexpr int kPreloadTextures = 398;
constexpr int kPreloadDataFiles = 399;
}  // namespace dataid
