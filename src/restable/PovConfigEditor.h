#pragma once
// The resource-table client with editing: creating a table, setting paths and directories,
// deleting resources, check-out and check-in with numbered archive copies ("%s_%d" from the
// archive directory and the resource's path), promotion from the working directory to test and
// release, and flushing old archive copies. Each edit loads the table afresh, changes it, saves
// it (which also registers this computer in the user list) and lets it go.
#include "restable/PovConfig.h"

class CPovTableWriter;

class CPovConfigEditor : public CPovConfig {
public:
    explicit CPovConfigEditor(const char* tableFile = nullptr) : CPovConfig(tableFile) {}

    bool LoadTable() override;
    bool Save();
    bool CreateNewTable(const char* path);
    bool SetPath(int id, const char* path);
    bool SetDirectoryPath(int n, const char* path);
    bool DeleteResource(int id);
    bool CheckOut(int id);
    bool UndoCheckOut(int id, bool restore);
    bool CheckIn(int id);
    bool PromoteToTest(int id);
    bool PromoteToRelease(int id);
    bool FlushArchive(int keep);
    int CheckedOutTo(int id);

    // Archive copy of version v of a resource: archive directory + path + "_" + v.
    std::string ArchiveName(int id, int version);
    // Highest archived version of id, -1 when there is none.
    int HighestArchiveVersion(int id);

private:
    CPovTableWriter* Writer();
    bool ArchiveWorkingCopy(int id);
    void RecordAge(int id);
};
