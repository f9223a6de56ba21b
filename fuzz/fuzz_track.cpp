// The track reader on any bytes: whatever it accepts must save as a record that reads back to
// the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "assets/PieceTables.h"
#include "world/TrackFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const CPieceTables tables = [] {
        CPieceTables t;
        t.Build({}, {});
        return t;
    }();
    trackfile::STrackLayout track;
    std::string error;
    if (!trackfile::ParseTrackRecord(data, size, theme::kDesert, tables, track, &error)) return 0;
    const std::vector<uint8_t> saved = trackfile::WriteTrackRecord(track);
    trackfile::STrackLayout again;
    if (!trackfile::ParseTrackRecord(saved.data(), saved.size(), theme::kDesert, tables, again, &error)) std::abort();
    if (trackfile::WriteTrackRecord(again) != saved) std::abort();
    return 0;
}
