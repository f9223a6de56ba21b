// The resource table ("ZANK.rtb"): read, looked up, edited and saved again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzFiles.h"
#include "restable/PovTableWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteInput("ZANK.rtb", data, size);
    CPovTableWriter table;
    std::string error;
    // A refused table ends the run here, so the lookups, edits and save below only ever start from
    // one that was read.
    if (!table.ReadFile("ZANK.rtb", &error)) return 0;
    table.FindPath("a", false, 0, 65536);
    table.FindPath("textures\\a.tga", true, 0, 65536);
    std::string dir;
    for (int n = 0; n < 4; ++n) table.GetDirectory(dir, n);
    CPovTableReader::Entry entry;
    for (std::uint32_t id : {1u, 2u, 100u, 65535u}) table.GetEntry(id, entry);
    // The edits come after the lookups, so id 1 is asked for before it is removed.
    table.AddEntry(9, -1, "fuzz\\added.txt");
    table.SetHolder(9, 3);
    table.RemoveEntry(1);
    table.SetDirectory(2, "d:\\release");
    table.Save("saved.rtb", &error);
    // A fresh reader, so the saved file is parsed without state from the edited table.
    CPovTableReader again;
    again.ReadFile("saved.rtb", &error);
    return 0;
}
