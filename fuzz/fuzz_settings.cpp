// The settings file: read, listed and written back, and the game options read from it as
// numbers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzFiles.h"
#include "app/AppSettings.h"
#include "app/GameOptions.h"
#include "platform/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteInput("settings.ini", data, size);
    pf::Settings settings("settings.ini");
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
