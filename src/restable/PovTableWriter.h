#pragma once
// A resource table that can be built, changed and saved. Every change works on the image in
// memory; Save writes it to a temporary file beside the target and renames it over the target,
// so a failed save never leaves a half-written table.
#include "restable/PovTableReader.h"

class CPovTableWriter : public CPovTableReader {
public:
    // A 1056-byte table: signature, count 0, four empty directories.
    void NewTable();
    // Appends an entry; false for an id outside 1-65535 or a path too long or empty.
    bool AddEntry(std::uint32_t id, std::int32_t holder, const char* path);
    // Cuts out the entry that GetEntry finds for id; false when there is none.
    bool RemoveEntry(std::uint32_t id);
    // Changes the holder of the entry that GetEntry finds for id.
    bool SetHolder(std::uint32_t id, std::int32_t holder);
    // Stores path as directory n (0 to 3), then gives every non-empty directory a trailing
    // backslash; false for any other n or a path that does not fit.
    bool SetDirectory(int n, const char* path);
    bool Save(const char* path, std::string* error) const;
};
