#pragma once
// The rules that put track pieces and ground on the grid, for the track editor and the track
// reader: the fit test, the height a piece stands at, what happens to the pieces and raised
// ground it covers, and which ground tile lies under every cell. Every change is checked in
// full before the first cell changes.
#include <utility>
#include <vector>

#include "world/TrackFile.h"

class CTrackObject;
class CWorldContent;

// The cells a piece covers at its current rotation, origin (x, z) first as the footprint lists it.
std::vector<std::pair<int, int>> FootprintCells(const CTrackObject& piece, int x, int z);

// Height level: trunc(h / 10), plus one when the remainder is above 0.5.
int HeightLevel(float height);
// The ground tile index of Part-wide table: -1 for none. pieceId -1 is bare ground.
int GroundTileIndex(CWorldContent& world, int pieceId, float height);
bool IsRaisablePiece(CWorldContent& world, int pieceId);

CTrackObject* PlaceTrackPiece(CWorldContent& world, int assetId, int x, int z, int rotation);
bool CanPlacePiece(CWorldContent& world, const CTrackObject& piece, int x, int z);
float GetPieceBaseHeight(CWorldContent& world, const CTrackObject& piece, int x, int z);
void SetFootprintHeight(CWorldContent& world, const CTrackObject& piece, int x, int z, float height);
void RemovePieceAndRestoreGround(CWorldContent& world, int x, int z);
void SetCellHeight(CWorldContent& world, int x, int z, float height);
void UpdateGroundTile(CWorldContent& world, int x, int z);
void UpdateAllGroundTiles(CWorldContent& world);
CTrackObject* PlaceGroundPiece(CWorldContent& world, int x, int z);
void ClearTrack(CWorldContent& world);
void RemoveOtherStartPieces(CWorldContent& world, const CTrackObject& keep);

// The track reader's placement: no fit test of the editor, but a rotation outside 0 to 3 or a
// footprint leaving the grid places nothing and changes nothing.
CTrackObject* PlaceLoadedPiece(CWorldContent& world, int assetId, int x, int z, int rotation, float height);
void FillEmptyCellsWithGround(CWorldContent& world);

// A checked layout into the grid, as its version's reader does; and the grid as a layout.
void LoadTrackLayout(CWorldContent& world, const trackfile::STrackLayout& layout);
trackfile::STrackLayout BuildTrackLayout(CWorldContent& world);
