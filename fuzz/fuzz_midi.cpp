// The music reader: a MIDI asset's bytes loaded as the asset manager loads them (the checked
// Standard MIDI File that the synthesizer is later given).
#include <cstddef>
#include <cstdint>

#include "media/MediaAssets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DeleteMusicAsset(LoadMusicAsset(49936, data, size));
    return 0;
}
