// A theme's cornering data on any bytes: as the ".dat" and asset (ten floats) and as the ".txt"
// the "/LOAD_TEXT" runs read; no speed may come out as no number, and what is written reads
// back the same.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "race/AIDriverData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SCorneringTable dat;
    dat.CopySpeedsFrom(data, size);
    SCorneringTable text;
    text.ParseSpeedsText(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const SCorneringTable* t : {&dat, &text}) {
        for (float v : t->target)
            if (!std::isfinite(v)) std::abort();
        SCorneringTable again;
        const auto bytes = t->SpeedBytes();
        again.CopySpeedsFrom(bytes.data(), bytes.size());
        if (again.SpeedBytes() != bytes) std::abort();
        (void)t->SpeedsText();
    }
    return 0;
}
