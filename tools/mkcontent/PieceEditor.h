#pragma once
// What the track editor knows of each piece of the palette beside its mesh and shape: its cost in
// the track's budget (data 406 of the editor values asset, by piece index), the line its palette
// button speaks when the pointer rests on it (data 394 of the piece) and the line the pick-up
// cursor speaks over a placed one (data 393); and the sound a piece makes of its own in a race
// (data 386). One table for the four themes: the piece families put the lines and the sound into
// their pieces' data files, the dictionary family writes the costs and the sounds family voices
// the lines and makes the sounds.
#include <string>
#include <vector>

namespace mkcontent {

class DataFileBuilder;

// Data 393 and 394 of a piece of the theme (0 to 3), given by its id less the theme's base; a
// piece the editor never shows (the flat ground, the supports, the baseplates) gets neither.
void SetPieceHelp(DataFileBuilder& data, int theme, int offset);

// Data 386: the looping sound the piece makes of its own (the fans' whirr, the pond's lapping
// water), which a race plays once the first player's car comes near; nothing for the pieces that
// make none (the dictionary's -1).
void SetPieceSound(DataFileBuilder& data, int offset);

// The pieces' sounds, once each: the sounds family makes them.
std::vector<int> PieceSounds();

// Data 406: the cost of piece index 0 to 99 (the piece id less the theme's base less 200).
std::vector<float> PieceCosts();

// Every spoken line of the table, once: its sound asset id, a file name and its words.
struct PieceLine {
    int id;
    std::string name, text;
};
std::vector<PieceLine> PieceLines();

}  // namespace mkcontent
