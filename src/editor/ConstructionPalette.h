#pragma once
// The model behind the construction panel's fifteen item buttons: which palette group is shown
// (0 track pieces, 1 special pieces, 2 other objects), which page of it, and the item and the
// button picture of each slot in the current world theme. Group 0 shows 14 items a page with
// the page arrow in slot 14; groups 1 and 2 show 15.
#include "assets/PieceTables.h"

class CConstructionPalette {
public:
    static constexpr int kSlots = 15;
    static constexpr int kArrowSlot = 14;
    enum Arrows { kPrevious = 0, kNext = 1, kNone = 2 };

    void Reset() {
        m_page = 0;
        m_group = CPieceTables::kTrackGroup;
    }
    int GetGroup() const { return m_group; }
    // Another group is shown from its first page; the group already shown keeps its page.
    void SetGroup(int group);
    int GetPage() const { return m_page; }
    bool SetPage(int page);
    // A page exists when the group's entry 15 x page exists in the theme (15 a page in every
    // group, as the data was laid out: group 0's last entry, the start piece, is never shown).
    bool PageExists(int page) const;
    int GetPageArrows() const;
    // The theme whose entries are shown.
    void SetThemeIndex(int theme) { m_theme = theme; }
    int GetThemeIndex() const { return m_theme; }

    int GetSlotAsset(int slot) const;
    int GetSlotImageId(int slot, int resolution) const;
    // The slot of an item on the shown page; -1 when it is not there.
    int FindSlot(int assetId) const;
    // The palette index of a slot on the shown page.
    int PaletteIndex(int slot) const {
        return m_group == CPieceTables::kTrackGroup ? slot + 14 * m_page : slot + 15 * m_page;
    }

private:
    int m_page = 0;
    int m_group = CPieceTables::kTrackGroup;
    int m_theme = 0;
};
