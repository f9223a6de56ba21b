#pragma once
// Where the race's texts lie on their pictures: the five lines of the results board and the
// bands the board clears when the race had no third or fourth car, and the window of the race
// text's own backdrop. The game draws and clears there (race/RaceOverlays.cpp) and the content
// set draws its pictures round the same places (tools/mkcontent/race.cpp), so both read them
// from here and cannot drift apart. Plain values only, so that the content maker needs nothing
// more of the game for them.
namespace racetext {

// A rectangle of picture pixels: left and top inside, right and bottom just outside.
struct SRect {
    int left, top, right, bottom;
};

// The results board (bitmap 39671) is laid out for a picture of this size.
constexpr int kBoardWidth = 465;
constexpr int kBoardHeight = 400;

// The board's lines: 0 the title, 1 to 4 the places.
constexpr int kBoardLines = 5;
constexpr SRect kBoardLine[kBoardLines] = {{69, 24, 329, 51},
                                           {100, 105, 360, 132},
                                           {131, 184, 391, 211},
                                           {163, 264, 423, 291},
                                           {195, 344, 455, 371}};

// What removing place line 3 or 4 clears to the colour key: the board's whole width from just
// above that line to just above the next.
constexpr int kFirstClearableLine = 3;
constexpr SRect kClearedBand[] = {{0, 238, kBoardWidth, 313}, {0, 313, kBoardWidth, 388}};
// One band for each line from the first clearable to the board's last, each round its own line:
// a line added to the board, or a band moved, fails here rather than clearing the wrong place.
constexpr bool BandsCoverTheirLines() {
    constexpr int bands = int(sizeof kClearedBand / sizeof kClearedBand[0]);
    if (bands != kBoardLines - kFirstClearableLine) return false;
    for (int i = 0; i < bands; ++i) {
        const SRect& band = kClearedBand[i];
        const SRect& line = kBoardLine[kFirstClearableLine + i];
        if (band.left > line.left || band.top > line.top || band.right < line.right ||
            band.bottom < line.bottom)
            return false;
    }
    return true;
}
static_assert(BandsCoverTheirLines(), "kClearedBand holds one band round each clearable board line");

// The race text's own backdrop (bitmap 39664): its size, and the window the text is drawn in.
constexpr int kBackdropWidth = 300;
constexpr int kBackdropHeight = 54;
constexpr SRect kBackdropText = {8, 18, 269, 45};

}  // namespace racetext
