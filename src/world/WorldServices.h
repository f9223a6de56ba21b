#pragma once
// What the world content asks of the layers around it: asset data, the object type of an
// asset, the world theme, the file store, the engine's lighting and the route's state. The
// program installs one over the asset manager and the engine (CAssetWorldServices); tests
// give tables of their own. Every default does nothing and answers "none".
#include <cstdint>
#include <string>
#include <vector>

#include "assets/PieceTables.h"
#include "render/Vector.h"

class CEntity;
class CGameSoundController;
class CMesh;
class CWorldObjectAsset;
struct CBoundingVolumeDesc;
namespace pf {
struct Light;
}

class CWorldServices {
public:
    virtual ~CWorldServices() = default;

    // The factory type of an asset's object kind; -1 when it has none.
    virtual int GetObjectType(int /*assetId*/) { return -1; }
    virtual bool GetDataInt(int /*assetId*/, int /*dataId*/, int32_t& /*out*/, int /*index*/ = 0) {
        return false;
    }
    // How many values the asset holds under the id (a list's length); -1 when these services
    // cannot tell, and a list is then read until a value is refused.
    virtual int GetDataCount(int /*assetId*/, int /*dataId*/) { return -1; }
    virtual bool GetDataFloat(int /*assetId*/, int /*dataId*/, float& /*out*/, int /*index*/ = 0) {
        return false;
    }
    virtual bool GetDataVector(int /*assetId*/, int /*dataId*/, float /*out*/[3], int /*index*/ = 0) {
        return false;
    }
    virtual std::string GetDataString(int /*assetId*/, int /*dataId*/) { return {}; }

    // The asset's bounding-volume descriptors (data 240 to 245): how many of the five are made
    // (those before the first whose kind is -1), written to out.
    virtual int GetBoundingVolumes(int /*assetId*/, CBoundingVolumeDesc* /*out[5]*/) { return 0; }

    virtual int GetWorldTheme() { return 0; }
    virtual void SetWorldTheme(int /*theme*/) {}
    // The baseplate under the grid (the large grid's when largeGrid): the theme's own, or the
    // final race's whatever the theme; the plain theme table without a campaign.
    virtual int GetBaseplateId(bool largeGrid) {
        return CPieceTables::GetBaseplateId(GetWorldTheme(), largeGrid);
    }
    // An old track's piece in the theme it is loaded into (-1 when it has no counterpart).
    virtual int RemapPieceToTheme(int pieceId, int /*theme*/) { return pieceId; }

    virtual bool SaveStoreFile(const char* /*name*/, int /*location*/, const void* /*data*/,
                               std::size_t /*size*/) {
        return false;
    }
    // At most maxBytes from the start of the file.
    virtual bool LoadStoreFile(int /*location*/, const char* /*name*/, std::vector<uint8_t>& /*out*/,
                               std::size_t /*maxBytes*/ = SIZE_MAX) {
        return false;
    }

    // A new instance of a mesh asset, owned by the caller; null when there is none.
    virtual CMesh* CreateMeshInstance(int /*meshAssetId*/) { return nullptr; }
    // The engine's scene root, under which the world hangs its frame; null without an engine.
    virtual CEntity* GetSceneRoot() { return nullptr; }
    // Lights a mesh tree from the scene's lights.
    virtual void LightMesh(CMesh& /*mesh*/) {}

    // The texture-cache entries a mesh instance holds, released when its object goes.
    virtual void ReleaseMeshTextures(CMesh& /*mesh*/) {}

    // The engine's highlight tints of the current theme, and the flat colour of a race's cars.
    enum ETint { kTintA = 0, kTintB = 1, kTintC = 2, kTintCar = 3 };
    virtual CVector GetTintColour(int /*which*/) { return CVector(1.0f, 1.0f, 1.0f); }

    // Engine lights of track pieces: a handle, or -1 when none could be added.
    virtual int AddLight(const pf::Light& /*light*/) { return -1; }
    virtual void RemoveLight(int /*handle*/) {}

    // Whether the resource table has a path for the asset (a sample that can be played).
    virtual bool HasAssetPath(int /*assetId*/) { return true; }
    // World sounds: the game sound controller's hearing distance, and a sound at a position
    // that it plays for the first player's car only (and not again while it plays).
    virtual float GetSoundHearingDistance() { return 90.0f; }
    virtual void PlayWorldObjectSound(int /*soundId*/, const CVector& /*at*/, bool /*loop*/,
                                      int /*driverSlot*/) {}

    // The game sound controller the cars play through; null: they stay silent.
    virtual CGameSoundController* GetSoundController() { return nullptr; }
    // The asset manager's record of an object asset (a car's ratings and sounds); null when
    // there is none.
    virtual CWorldObjectAsset* GetObjectAsset(int /*assetId*/) { return nullptr; }
    // The game state (STATE_CONSTRUCTION: the track editor, where spawners stay idle); -1 when
    // unknown.
    virtual int GetGameState() { return -1; }

    virtual bool GetLightingMode() { return true; }
    virtual void SetLighting(bool /*on*/) {}
    virtual void SetConstructionLights(bool /*largeGrid*/) {}
    virtual bool IsRouteBroken() { return true; }
};
