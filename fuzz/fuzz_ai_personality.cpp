// A computer driver's personality on any bytes: as the asset copied over the block and as the
// text file the "/LOAD_TEXT" runs read; every value read must land in its range, and the block
// must come back as the bytes it was made from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "race/AIDriverData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SAIPersonality asset;
    asset.CopyFrom(data, size);
    if (size >= SAIPersonality::kBytes) {
        const auto bytes = asset.ToBytes();
        // The padding byte is not kept; every other byte is.
        for (size_t i = 0; i < bytes.size(); ++i)
            if (i != 5 && bytes[i] != data[i]) std::abort();
    }
    SAIPersonality text;
    text.ParseText(std::string_view(reinterpret_cast<const char*>(data), size));
    if (text.racingLine > 100 || text.braking < 0 || text.braking > 200 || text.overtaking < 0 ||
        text.overtaking > 100 || text.speed < 0 || text.speed > 100 || text.reflex < 0 ||
        text.blocking > 100 || text.cutsCorners > 100 || text.intelligence > 100 || text.craziness > 100)
        std::abort();
    return 0;
}
