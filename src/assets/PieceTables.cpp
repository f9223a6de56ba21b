/*
 * Relates track pieces to their places in the palettes, in both directions. Building fills one id
 * list per set and group, and a reverse table indexed by id that gives set, group and position.
 * The four themes come from static offset rows added to a theme base, the extra set from the
 * reader callbacks. Remapping works because a position means the same piece in each theme's row,
 * so lookups by id need a finished build, while the static functions work without one.
 */
#include "assets/PieceTables.h"

#include <cmath>

#include "app/ScreenMode.h"
#include "assets/AssetIds.h"

namespace {

// Palette rows as offsets from the theme's id base; the start piece closes group 0.
const int kGroup0[] = {201, 206, 203, 208, 204, 209, 217, 226, 233, 216, 211, 293, 207, 202,
                       227, 228, 225, 235, 212, 292, 222, 221, 218, 219, 220, 224, 223, 229};
const int kGroup1[] = {246, 248, 249, 250, 251, 252, 255, 241, 245, 244, 243, 240, 247, 242, 277};
const int kGroup2[] = {262, 263, 264, 265, 266, 279, 268, 269, 271, 272, 278, 276, 261, 274, 260};
// Must match the row lengths above: group 0 counts 29 because its 28 offsets are followed by the
// start piece.
constexpr int kGroupSizes[3] = {29, 15, 15};

const int kThemeBases[theme::kCount] = {assetid::kJungleBase, assetid::kIceBase, assetid::kDesertBase,
                                        assetid::kCityBase};
const int kStartOffsets[theme::kCount] = {205, 200, 205, 200};

// Entries 7 to 13 are the older world-object ids of the raised ground tiles.
const int kLegacyTiles[7][theme::kCount] = {
    {1190, 2102, 4103, 3113}, {1191, 2142, 4203, 3112}, {1192, 2140, 4201, 3111}, {1175, 2143, 4204, 3175},
    {1176, 2141, 4202, 3174}, {1177, 2139, 4210, 3177}, {1193, 2144, 4205, 3114}};
// Serves tile indices 1 to 6; the rows of the table above continue from index 7.
const int kThemeTileOffsets[6] = {292, 294, 295, 230, 231, 232};

const char* const kTextureFolders[theme::kCount] = {"worlds\\jungle\\jshred\\", "worlds\\ice\\ishred\\",
                                                    "worlds\\desert\\dshred\\", "worlds\\city\\cshred\\"};
const char* const kThemeNames[theme::kCount] = {"jungle", "ice", "desert", "city"};
const uint32_t kColourA[theme::kCount] = {0x00FFF2F1, 0x00FFEBE6, 0x00FFFFFF, 0x00FFFFFF};
const uint32_t kColourB[theme::kCount] = {0x008C6450, 0x00645014, 0x00555F82, 0x00646464};

// Guards each per-theme array access, as the tables hold only the four themes and the extra set
// has no row in them.
bool IsTheme(int t) { return t >= 0 && t < theme::kCount; }

// The set-4 lists are data; an id beyond any asset id would make the information table huge.
constexpr int kMaxPieceId = assetid::kMaxValidAssetId;

// Returned by reference for an invalid set or group, so it has to outlive the call.
const std::vector<int> kEmptyPalette;

}  // namespace

void CPieceTables::Clear() {
    for (auto& p : m_palettes) p.clear();
    m_info.clear();
}

// Expects a set and group in range and an id that is not negative, as it checks none of them. Gaps
// in the palette are filled with -1, gaps in the reverse table with set 255. An id placed twice
// stays in both palette slots, but its reverse entry names only the last one.
void CPieceTables::Place(int set, int group, int position, int id) {
    std::vector<int>& palette = m_palettes[set * kGroups + group];
    if (size_t(position) >= palette.size()) palette.resize(size_t(position) + 1, -1);
    palette[size_t(position)] = id;
    if (size_t(id) >= m_info.size()) m_info.resize(size_t(id) + 1);
    m_info[size_t(id)] = {uint8_t(set), uint8_t(group), int16_t(position)};
}

// Starts from empty tables, so it can be called again. Without readers the themes are still built
// and the extra set stays empty.
void CPieceTables::Build(const IntReader& read, const CountReader& count) {
    Clear();
    for (int set = 0; set < kSets; ++set) {
        for (int group = 0; group < kGroups; ++group) {
            if (set < theme::kCount) {
                for (int p = 0; p < kGroupSizes[group]; ++p) {
                    int id = GetPaletteGroupEntry(group, set, p);
                    if (id <= 0) break;
                    Place(set, group, p, id);
                }
                continue;
            }
            // The extra set: values of data id 185 from the group's first index on, up to the
            // first value that is not a piece. An unreadable start skips the group, and the walk
            // ends with the stored values, whatever the dictionary default is.
            if (!read) continue;
            int32_t start = 0;
            if (!read(dataid::kSet4GroupStart + group, 0, start) || start < 0) continue;
            int stored = count ? count(dataid::kSet4Entries) : 0;
            // The cap keeps p within the 16-bit position of the reverse table. With start 4 and 10
            // stored values, p runs from 0 to 5.
            for (int p = 0; start + p < stored && p < 32767; ++p) {
                int32_t id = 0;
                if (!read(dataid::kSet4Entries, start + p, id) || id <= 0 || id > kMaxPieceId) break;
                Place(set, group, p, id);
            }
        }
    }
}

const std::vector<int>& CPieceTables::GetPalette(int set, int group) const {
    if (set < 0 || set >= kSets || group < 0 || group >= kGroups) return kEmptyPalette;
    return m_palettes[set * kGroups + group];
}

// Null means the id lies outside the table; an id inside it that no palette holds gives a record
// with set 255. The pointer is good only until the next Build or Clear.
const CPieceTables::SPieceInfo* CPieceTables::GetPieceInfo(int id) const {
    if (id <= 0 || size_t(id) >= m_info.size()) return nullptr;
    return &m_info[size_t(id)];
}

// Looks up the same group and position in the target theme. The jungle start piece, base + 205 at
// position 28 of group 0, becomes the ice base + 200. A piece of the extra set gives -1 if its
// position lies past the theme's row.
int CPieceTables::RemapPieceToTheme(int pieceId, int toTheme) const {
    const SPieceInfo* info = GetPieceInfo(pieceId);
    if (!info) return -1;
    if (info->set == 255) return pieceId;  // not a piece: nothing to remap
    if (!IsTheme(toTheme)) return -1;
    return GetPaletteEntry(info->position, toTheme, info->group);
}

int CPieceTables::GetPaletteEntry(int position, int set, int group) const {
    const std::vector<int>& palette = GetPalette(set, group);
    int16_t p = int16_t(position);
    if (p < 0 || size_t(p) >= palette.size()) return -1;
    return palette[size_t(p)];
}

int CPieceTables::GetPaletteImageId(int position, int set, int group, int resolution) const {
    int entry = GetPaletteEntry(position, set, group);
    if (entry < 0) return -1;
    return entry + (resolution == kScreen800 ? 100 : 200);
}

int CPieceTables::GetPieceGroup(int id) const {
    const SPieceInfo* info = GetPieceInfo(id);
    return info ? info->group : int{kNoGroup};
}

int CPieceTables::GetPieceIndex(int id) const {
    const SPieceInfo* info = GetPieceInfo(id);
    return info ? info->position : -1;
}

int CPieceTables::GetPaletteGroupSize(int group) {
    return group >= 0 && group < kGroups ? kGroupSizes[group] : 0;
}

int CPieceTables::GetPaletteGroupEntry(int group, int themeIndex, int position) {
    if (!IsTheme(themeIndex) || position < 0 || position >= GetPaletteGroupSize(group)) return -1;
    int base = kThemeBases[themeIndex];
    switch (group) {
    case kTrackGroup:
        // Position 28 has no entry in the offset row, since the start piece's offset differs by
        // theme.
        if (position == kGroupSizes[kTrackGroup] - 1) return base + kStartOffsets[themeIndex];
        return base + kGroup0[position];
    case kSpecialGroup: return base + kGroup1[position];
    default: return base + kGroup2[position];
    }
}

int CPieceTables::GetThemeBase(int t) { return IsTheme(t) ? kThemeBases[t] : -1; }
int CPieceTables::GetGroundPieceId(int t) { return IsTheme(t) ? kThemeBases[t] + 270 : -1; }
int CPieceTables::GetStartPieceId(int t) { return IsTheme(t) ? kThemeBases[t] + kStartOffsets[t] : -1; }
int CPieceTables::GetBaseplateId(int t, bool largeGrid) {
    return IsTheme(t) ? kThemeBases[t] + (largeGrid ? 291 : 290) : -1;
}

// Index 0 means no tile and gives -1. Index 3 is the theme base + 295, while index 10 takes row 3
// of the older ids, 1175 in the jungle.
int CPieceTables::GetThemePieceId(int t, int index) {
    if (!IsTheme(t) || index <= 0 || index >= kThemePieces) return -1;
    if (index <= 6) return kThemeBases[t] + kThemeTileOffsets[index - 1];
    return kLegacyTiles[index - 7][t];
}

const char* CPieceTables::GetThemeTextureFolder(int t) { return IsTheme(t) ? kTextureFolders[t] : ""; }
const char* CPieceTables::GetThemeName(int t) { return IsTheme(t) ? kThemeNames[t] : ""; }
uint32_t CPieceTables::GetThemeColourA(int t) { return IsTheme(t) ? kColourA[t] : 0; }
uint32_t CPieceTables::GetThemeColourB(int t) { return IsTheme(t) ? kColourB[t] : 0; }

int CPieceTables::GetThemePieceIndex(int pieceId, float height,
                                     const std::function<bool(int, int32_t&)>& kindOf) {
    // This test and the limit of 1000 below come before the conversion to int, which is undefined
    // for values an int cannot hold.
    if (!std::isfinite(height)) return -1;
    float whole = std::trunc(height / 10.0f);
    if (std::fabs(whole) > 1000.0f) return -1;
    int level = int(whole);
    // Rounds up to the next level of ten units once the height is more than 0.5 above the last:
    // 10.5 stays at level 1, 10.6 gives 2.
    if (std::fmod(height, 10.0f) > 0.5f) ++level;
    // Over bare ground the level is itself the tile index, 0 to 3, and kindOf is not needed.
    if (pieceId == -1) return level >= 0 && level <= 3 ? level : -1;
    int32_t kind = -1;
    if (!kindOf || !kindOf(pieceId, kind) || kind < 0) return -1;
    if (level < 0 || level > 3) return -1;
    // Indexed by level. A flat piece at level 0 gets index 0, no tile, but a raised one gets tile
    // 13 even there.
    static const int kFlat[4] = {0, 4, 5, 6};
    static const int kRaised[4] = {13, 10, 11, 12};
    if (kind == kFlatTileKind || kind == kFlatTileKindToo) return kFlat[level];
    if (kind == kRaisedTileKind) return kRaised[level];
    return -1;
}
