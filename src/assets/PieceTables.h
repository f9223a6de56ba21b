#pragma once
// The world themes and the tables that relate the track pieces of the four themes: the track
// editor's palette groups, a piece's counterpart in another theme and each theme's special
// pieces. Kept by the asset manager; built once at start.
#include <cstdint>
#include <functional>
#include <vector>

#include "app/RaceSetup.h"  // the world themes

class CPieceTables {
public:
    static constexpr int kSets = 5;  // the four themes and the extra set from the data asset
    // The editor's palette groups: the track list, the special list and the asset list (objects
    // placed on the track); kNoGroup for a piece in none of them.
    enum EPaletteGroup : int { kTrackGroup = 0, kSpecialGroup = 1, kObjectGroup = 2, kNoGroup = 3 };
    static constexpr int kGroups = 3;
    static constexpr int kThemePieces = 14;

    struct SPieceInfo {
        uint8_t set = 255;
        uint8_t group = 255;
        int16_t position = -1;
    };

    // Reads one int of the piece-table asset: (data id, index, out) -> false when unreadable.
    using IntReader = std::function<bool(int dataId, int index, int32_t& out)>;
    // How many values the piece-table asset stores for a data id.
    using CountReader = std::function<int(int dataId)>;

    void Build(const IntReader& read, const CountReader& count);
    void Clear();

    int RemapPieceToTheme(int pieceId, int toTheme) const;
    int GetPaletteEntry(int position, int set, int group) const;
    // The palette button image of an entry: + 100 at 800x600 (resolution 1), + 200 otherwise.
    int GetPaletteImageId(int position, int set, int group, int resolution) const;
    int GetPieceGroup(int id) const;
    int GetPieceIndex(int id) const;
    const SPieceInfo* GetPieceInfo(int id) const;

    // The static palette rows; -1 past a row's end or for a theme outside 0 to 3.
    static int GetPaletteGroupSize(int group);
    static int GetPaletteGroupEntry(int group, int theme, int position);

    static int GetGroundPieceId(int theme);
    static int GetStartPieceId(int theme);
    static int GetBaseplateId(int theme, bool largeGrid);
    static int GetThemePieceId(int theme, int index);
    static int GetThemeBase(int theme);
    static const char* GetThemeTextureFolder(int theme);
    static const char* GetThemeName(int theme);
    static uint32_t GetThemeColourA(int theme);  // 0x00BBGGRR
    static uint32_t GetThemeColourB(int theme);
    // A piece's ground tile kind (data value 87): which tiles lie under it; a piece without one
    // cannot stand on raised ground.
    enum EGroundTileKind : int { kFlatTileKind = 0, kFlatTileKindToo = 1, kRaisedTileKind = 2 };
    // Ground-tile index for a height: kindOf reads data value 87 of a piece (false when it
    // cannot be read). Piece -1 stands for bare ground.
    static int GetThemePieceIndex(int pieceId, float height,
                                  const std::function<bool(int pieceId, int32_t& kind)>& kindOf);

    const std::vector<int>& GetPalette(int set, int group) const;

private:
    void Place(int set, int group, int position, int id);

    std::vector<int> m_palettes[kSets * kGroups];
    std::vector<SPieceInfo> m_info;
};
