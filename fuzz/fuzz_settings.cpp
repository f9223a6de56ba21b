// The settings file: read, listed and written back, and the game options read from it as
// numbers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzFiles.h"
#include "app/AppSettings.h"
#include "app/GameOptions.h"
#include "platform/settings.h"

namespace {

// An input that starts with 0xFF (no settings file does) stands for a file larger than the
// store reads: the rest of it repeated past a bound of kFuzzBound bytes, read by a store with
// that bound, so that the cut line, the ignored rest and the shortened write-back are fuzzed
// with small inputs (the game's own bound, 1 MB, would cost seconds an input).
constexpr uint8_t kOverTheBound = 0xFF;
constexpr size_t kFuzzBound = 4096;

void WriteOverTheBound(const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen("settings.ini", "wb");
    if (!f) return;
    const size_t target = kFuzzBound + size + 1;
    for (size_t written = 0; written < target; written += size ? size : 1)
        if (size ? std::fwrite(data, 1, size, f) != size : std::fputc('\n', f) == EOF) break;
    std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bool overTheBound = size > 0 && data[0] == kOverTheBound;
    if (overTheBound)
        WriteOverTheBound(data + 1, size - 1);
    else
        WriteInput("settings.ini", data, size);
    pf::Settings settings("settings.ini", pf::kSettingsKey,
                          overTheBound ? kFuzzBound : pf::Settings::kMaxFileBytes);
    std::string value;
    for (const char* name : {"Path", "Avis_Installed", "Resolution", "x"}) settings.ReadString(name, value);
    for (const std::string& name : settings.ValueNames()) settings.ReadString(name, value);
    {
        CAppSettings appSettings("settings.ini");
        CGameOptions options(&appSettings);
        for (int i = 0; i < CGameOptions::OPTION_COUNT; ++i) options.Get(i);
        int number = 0;
        appSettings.GetInt("Campaign_Progress", number);
    }
    settings.WriteString("Path", "/opt/skarvel");
    settings.DeleteValue("Resolution");
    return 0;
}
