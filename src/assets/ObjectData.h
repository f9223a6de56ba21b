#pragma once
// What the game's object records and effects read of an asset: its typed data values, its event
// script and the engine texture of a texture asset. The asset manager installs itself while it
// is started; until then (and in tests that install a fake) every read fails, which the readers
// treat as a missing value.
#include <cstddef>
#include <cstdint>

#include "app/DStr.h"
#include "base/HostSlot.h"

class CTexture;

class IObjectData {
public:
    virtual ~IObjectData() = default;
    virtual bool GetDataInt(int assetId, int dataId, int32_t& out, int index = 0) {
        (void)assetId, (void)dataId, (void)out, (void)index;
        return false;
    }
    virtual bool GetDataFloat(int assetId, int dataId, float& out, int index = 0) {
        (void)assetId, (void)dataId, (void)out, (void)index;
        return false;
    }
    virtual bool GetDataVector(int assetId, int dataId, float out[3], int index = 0) {
        (void)assetId, (void)dataId, (void)out, (void)index;
        return false;
    }
    // Always terminates a non-empty buffer.
    virtual bool GetDataString(int assetId, int dataId, char* buffer, size_t length) {
        (void)assetId, (void)dataId;
        if (buffer && length) buffer[0] = 0;
        return false;
    }
    virtual bool GetScriptText(int objectId, CDStr& text) {
        (void)objectId, (void)text;
        return false;
    }
    // The engine texture of a texture asset, loaded on first request; null when there is none.
    virtual CTexture* GetEngineTexture(int textureId) {
        (void)textureId;
        return nullptr;
    }
};

// The installed source, or a do-nothing one. The caller keeps ownership.
inline IObjectData& ObjectData() { return HostSlotOf<IObjectData>().Get(); }
inline void SetObjectData(IObjectData* source) { HostSlotOf<IObjectData>().Set(source); }
