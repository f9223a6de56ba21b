// The track list's reading of a record's header on any bytes: the length check, the three
// fields and the filter under every flag combination that matters.
#include <cstddef>
#include <cstdint>

#include "assets/TrackFileList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    STrackEntry entry;
    if (!CTrackFileList::ParseHeader(data, size, entry)) return 0;
    for (int flags : {0, 1, 2, 3, 4, 7, 0x103, 0x302, 0xFFFF, -1}) (void)CTrackFileList::Passes(entry, flags);
    return 0;
}
