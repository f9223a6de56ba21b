// The user list beside the resource table ("ZANK.usr"): names of the computers that use it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzFiles.h"
#include "base/BrevanReport.h"
#include "restable/PovConfig.h"
#include "restable/PovTableWriter.h"

// Makes a one-entry table on the first call and keeps it for later ones, then writes each input as
// the user file beside it and looks up names and the local ID through a new CPovConfig.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool table = [] {
        BrevanSetOutputHandler([](int, const char*) {});
        BrevanSetDebugSink([](const char*) {});
        CPovTableWriter w;
        w.NewTable();
        w.AddEntry(7, 0, "textures\\a.tga");
        return w.Save("ZANK.rtb", nullptr);
    }();
    (void)table;
    // Written before the config is constructed, so nothing it reads is left from the previous
    // input.
    WriteInput("ZANK.usr", data, size);
    CPovConfig config("ZANK.rtb");
    std::string name;
    for (int id : {0, 1, 2, 1000}) config.GetUserName(name, id);
    config.GetLocalUserID();
    return 0;
}
