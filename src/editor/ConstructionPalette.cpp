/*
 * Works out from the group, page and theme which item and which button picture a slot shows.
 * Pictures and searches both go through GetSlotAsset, so an empty slot is -1 to each of them, and
 * nothing is cached, so a new theme or page takes effect at the next call.
 */
#include "editor/ConstructionPalette.h"

#include "app/ScreenMode.h"
#include "assets/PieceTables.h"

void CConstructionPalette::SetGroup(int group) {
    if (group == m_group || group < CPieceTables::kTrackGroup || group > CPieceTables::kObjectGroup) return;
    m_group = group;
    m_page = 0;
}

bool CConstructionPalette::PageExists(int page) const {
    return page >= 0 && CPieceTables::GetPaletteGroupEntry(m_group, m_theme, 15 * page) > 0;
}

bool CConstructionPalette::SetPage(int page) {
    if (!PageExists(page)) return false;
    m_page = page;
    return true;
}

int CConstructionPalette::GetPageArrows() const {
    // Next wins when both neighbours exist: with pages 0, 1 and 2, page 1 still shows the next
    // arrow and only page 2 the previous one.
    if (PageExists(m_page + 1)) return kNext;
    if (PageExists(m_page - 1)) return kPrevious;
    return kNone;
}

int CConstructionPalette::GetSlotAsset(int slot) const {
    if (slot < 0 || slot >= kSlots) return -1;
    if (m_group == CPieceTables::kTrackGroup && slot == kArrowSlot) return -1;
    const int id = CPieceTables::GetPaletteGroupEntry(m_group, m_theme, PaletteIndex(slot));
    return id > 0 ? id : -1;
}

int CConstructionPalette::GetSlotImageId(int slot, int resolution) const {
    if (m_group == CPieceTables::kTrackGroup && slot == kArrowSlot) {
        const int arrows = GetPageArrows();
        if (arrows == kNext) return resolution == kScreen800 ? 38254 : 38454;
        if (arrows == kPrevious) return resolution == kScreen800 ? 38253 : 38453;
        return -1;
    }
    const int asset = GetSlotAsset(slot);
    if (asset < 0) return -1;
    return asset + (resolution == kScreen800 ? 100 : 200);
}

// A negative id never matches; without that test it could equal the -1 of an empty slot.
int CConstructionPalette::FindSlot(int assetId) const {
    for (int s = 0; s < kSlots; ++s)
        if (assetId >= 0 && GetSlotAsset(s) == assetId) return s;
    return -1;
}
