// The settings file: read, listed and written back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzFiles.h"
#include "platform/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteInput("settings.ini", data, size);
    pf::Settings settings("settings.ini");
    std::string value;
    for (const char* name : {"Path", "Avis_Installed", "Resolution", "x"}) settings.ReadString(name, value);
    for (const std::string& name : settings.ValueNames()) settings.ReadString(name, value);
    settings.WriteString("Path", "/opt/skarvel");
    settings.DeleteValue("Resolution");
    return 0;
}
