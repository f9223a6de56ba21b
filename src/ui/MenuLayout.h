#pragma once
// Where the front-end menus' controls lie: the card a full-screen menu panel draws below the
// first screen's title, and the grid of one cell per control inside a card. The content set lays
// its panels out by these (tools/mkcontent/panels.cpp) and the program tests point at the
// controls by them, so that the two cannot drift apart. Plain values only, so that the content
// maker needs nothing more of the game for them.
#include <algorithm>
#include <cmath>

namespace menulayout {

struct SRect {
    int x, y, w, h;
};

// A length of the 640 x 480 layout at a screen `screenWidth` wide (the layouts scale with it).
inline int Scaled(int v, int screenWidth) { return static_cast<int>(std::lround(v * (screenWidth / 640.0))); }

// The card of a full-screen menu on a screen of w x h.
inline SRect MenuCard(int w, int h) {
    return {Scaled(150, w), Scaled(100, w), w - Scaled(300, w), h - Scaled(150, w)};
}

// The part of a card the controls' grid fills: inside its margin and below its title, if any.
inline SRect ControlArea(const SRect& card, bool titled, int screenWidth) {
    const int titleH = titled ? Scaled(44, screenWidth) : Scaled(12, screenWidth);
    return {card.x + Scaled(12, screenWidth), card.y + titleH, card.w - Scaled(24, screenWidth),
            card.h - titleH - Scaled(12, screenWidth)};
}

// Cell `cell` of `count` in the area's grid: one column up to 5 controls, two up to 12, then
// three, filled column by column; rows at most 40 (scaled) high; 3 pixels inside the cell.
inline SRect GridCell(const SRect& area, int count, int cell, int screenWidth) {
    const int cols = count <= 5 ? 1 : (count <= 12 ? 2 : 3);
    const int rows = (count + cols - 1) / cols;
    const int cw = area.w / cols, ch = std::min(Scaled(40, screenWidth), area.h / rows);
    const int c = cell / rows, r = cell % rows;
    return {area.x + c * cw + 3, area.y + r * ch + 3, cw - 6, ch - 6};
}

}  // namespace menulayout
