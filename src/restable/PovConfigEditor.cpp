/*
 * Carries out the edits on the resource table and the file copies that go with them. An edit
 * checks its arguments first, has LoadTable put a fresh CPovTableWriter into m_table, changes that
 * image through Writer and writes it back with Save. Check-out, check-in and promotion also move
 * the resource between directories, and the archive copies are told apart by a number at the end
 * of their name. Those numbers must run from 0 without a gap, because the highest one is found by
 * probing upwards, and flushing renumbers what it keeps for that reason.
 */
#include "restable/PovConfigEditor.h"

#include <cstdio>

#include "platform/fs.h"
#include "restable/PovTableWriter.h"

namespace {

bool ValidId(int id) { return id >= 1 && id <= int(CPovTableReader::kMaxId); }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string Format(const char* format, int value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

// The cast is unchecked: it relies on m_table having been filled by LoadTable, which hands
// ReadTable a CPovTableWriter.
CPovTableWriter* CPovConfigEditor::Writer() { return static_cast<CPovTableWriter*>(m_table); }

bool CPovConfigEditor::LoadTable() { return ReadTable(new CPovTableWriter); }

// Writes the loaded table back to m_tableName and leaves it in memory, so callers free it
// themselves. The user id lookup comes first, even when no table is loaded, and its result is not
// used here.
bool CPovConfigEditor::Save() {
    GetLocalUserID();
    if (!m_table) return false;
    std::string error;
    if (!Writer()->Save(m_tableName.c_str(), &error)) {
        ReportError(error.c_str());
        return false;
    }
    return true;
}

bool CPovConfigEditor::CreateNewTable(const char* path) {
    if (!CheckString("CreateNewTable", path)) return false;
    // The new table is built in a local object and written to path, so afterwards no table is
    // loaded and m_tableName is unchanged.
    FreeTable();
    CPovTableWriter table;
    table.NewTable();
    return table.Save(path, nullptr);
}

bool CPovConfigEditor::SetPath(int id, const char* path) {
    if (!ValidId(id) || !CheckName("SetPath") || !CheckString("SetPath", path) || !LoadTable()) return false;
    const int me = GetLocalUserID();
    // AddEntry appends without looking for an entry of the same id, so the old one is cut out
    // first. For a new id the removal finds nothing, which is fine. The entry is rebuilt with the
    // local user as its holder, whoever held it before. If AddEntry refuses the path, nothing is
    // saved and the file keeps the old entry.
    Writer()->RemoveEntry(std::uint32_t(id));
    if (!Writer()->AddEntry(std::uint32_t(id), me, path)) {
        ReportError("PovConfig Error: SetPath: string invalid");
        return false;
    }
    return Save();
}

// Drive letters and mapped network drives do not exist here: the path is kept as given, with
// a trailing separator.
bool CPovConfigEditor::SetDirectoryPath(int n, const char* path) {
    // kLocal is the one directory kept in m_localDir instead of the table; the numbers below it go
    // to SetDirectory, which takes 0 to 3.
    if (n < 0 || n > kLocal) {
        ReportError("PovConfig Error: SetDirectoryPath: invalid directory no.");
        return false;
    }
    if (!CheckString("SetDirectoryPath", path) || !CheckName("SetDirectoryPath")) return false;
    std::string result = path;
    if (!IsSeparator(result.back())) result += '\\';
    if (!LoadTable()) return false;
    bool ok = true;
    if (n == kLocal)
        m_localDir = result;
    else
        ok = Writer()->SetDirectory(n, result.c_str());
    // Save stands before && so that it runs even when SetDirectory refused the path. SetDirectory
    // refuses before it changes anything, so the table is then written back as it was loaded.
    ok = Save() && ok;
    FreeTable();
    return ok;
}

// Returns the holder's user id. -1 stands for a free entry as well as for a bad id, an unknown
// entry or a table that did not load, so callers cannot tell these apart. The table stays loaded
// on return.
int CPovConfigEditor::CheckedOutTo(int id) {
    if (!ValidId(id) || !CheckName("CheckedOutTo") || !LoadTable()) return -1;
    CPovTableReader::Entry e;
    if (!m_table->GetEntry(std::uint32_t(id), e)) return -1;
    return e.holder;
}

bool CPovConfigEditor::DeleteResource(int id) {
    if (!ValidId(id) || !CheckName("DeleteResource")) return false;
    const int holder = CheckedOutTo(id);
    // An id without an entry also gives -1 and passes this test; it is dealt with after the table
    // is loaded again below.
    if (holder != -1 && holder != GetLocalUserID()) {
        ReportError("PovConfig Error: attempt to remove a checked out resource\n");
        return false;
    }
    if (!LoadTable() || !CheckEntry("DeleteResource", id, true)) return false;
    bool ok = Writer()->RemoveEntry(std::uint32_t(id));
    ok = Save() && ok;
    FreeTable();
    return ok;
}

bool CPovConfigEditor::CheckOut(int id) {
    // The local directory is not part of the table, so it can be checked before loading. The
    // working directory is stored in the table and has to wait until LoadTable has run.
    if (!ValidId(id) || !CheckName("CheckOut") || !CheckDirectory("CheckOut", kLocal)) return false;
    const int me = GetLocalUserID();
    // Without the user list this computer has no id to hold the entry by (-1 is nobody's).
    if (me < 0) {
        ReportError("CheckOut: failure because the user list cannot be read");
        return false;
    }
    if (!LoadTable() || !CheckEntry("CheckOut", id, true) || !CheckDirectory("CheckOut", kWorking))
        return false;
    CPovTableReader::Entry e;
    m_table->GetEntry(std::uint32_t(id), e);
    if (e.holder == me) {
        ReportError("CheckOut: failure because file's already checked out");
        return false;
    }
    if (e.holder != -1) {
        ReportError("CheckOut: failure because file's already checked out to someone else");
        return false;
    }
    Writer()->SetHolder(std::uint32_t(id), me);
    // The new holder is saved before the file is fetched. CopyResource takes the destination
    // directory first and the source second, so this copies from working to local.
    const bool saved = Save();
    WriteLog(Format("CHECKING OUT:%d", id).c_str());
    const bool copied = CopyResource(id, kLocal, kWorking, false, true);
    FreeTable();
    return saved && copied;
}

bool CPovConfigEditor::UndoCheckOut(int id, bool restore) {
    if (!ValidId(id) || !CheckName("UndoCheckOut") || !CheckDirectory("UndoCheckOut", kLocal) ||
        !LoadTable() || !CheckEntry("UndoCheckOut", id, true))
        return false;
    CPovTableReader::Entry e;
    m_table->GetEntry(std::uint32_t(id), e);
    // Only a free entry is refused: unlike CheckIn, the holder is not compared with the local
    // user, so a check-out held by another user can be undone too.
    if (e.holder == -1) {
        ReportError("PovConfig Error: tried to undo a checkout on a file that's not already checked out");
        return false;
    }
    Writer()->SetHolder(std::uint32_t(id), -1);
    // A copy is made only for a resource that already has archived versions. With none, or without
    // an archive directory, the highest version is -1 and this step is skipped. Its outcome does
    // not affect the result.
    if (HighestArchiveVersion(id) >= 0) ArchiveWorkingCopy(id);
    WriteLog(Format("UNDOING CHECK-OUT:%d", id).c_str());
    if (restore) CopyResource(id, kLocal, kWorking, false, false);
    const bool saved = Save();
    FreeTable();
    return saved;
}

bool CPovConfigEditor::CheckIn(int id) {
    if (!ValidId(id) || !CheckName("CheckIn") || !CheckDirectory("CheckIn", kLocal) || !LoadTable() ||
        !CheckEntry("CheckIn", id, true) || !CheckDirectory("CheckIn", kWorking))
        return false;
    const int me = GetLocalUserID();
    CPovTableReader::Entry e;
    m_table->GetEntry(std::uint32_t(id), e);
    if (e.holder == -1) {
        ReportError("CheckIn Error: tried to check in a file that's not checked out!");
        FreeTable();
        return false;
    }
    if (e.holder != me) {
        ReportError("CheckIn Error: tried to check in a file that's checked out by someone else!");
        FreeTable();
        return false;
    }
    Writer()->SetHolder(std::uint32_t(id), -1);
    // Has to come before the copy below, which overwrites the working file: the archive thus
    // receives the version being replaced. The result is ignored, so a check-in goes ahead without
    // an archive directory.
    ArchiveWorkingCopy(id);
    WriteLog(Format("CHECKING IN:%d", id).c_str());
    const bool copied = CopyResource(id, kWorking, kLocal, false, false);
    const bool saved = Save();
    RecordAge(id);
    FreeTable();
    return copied && saved;
}

// Nothing reads the ages back; the age file beside the table is rewritten empty as the only
// trace that a check-in happened.
void CPovConfigEditor::RecordAge(int /*id*/) {
    const std::string name = AgeFileName();
    if (!name.empty()) pf::WriteOwnFileAtomic(name, "", 0);
}

// Version 2 of "cars\a.x" under the archive directory "D:\arc\" is "D:\arc\cars\a.x_2". The name
// is empty when no path can be built.
std::string CPovConfigEditor::ArchiveName(int id, int version) {
    std::string path;
    if (!BuildPath(path, id, kArchive, true)) return {};
    return path + "_" + std::to_string(version);
}

int CPovConfigEditor::HighestArchiveVersion(int id) {
    if (DirectoryPath(kArchive).empty()) return -1;
    // Stops at the first missing number. With _0, _1 and _2 present it returns 2; with _1 gone it
    // returns 0 although _2 exists; with no copy it returns -1.
    for (int v = 0; v <= 65536; ++v) {
        if (!pf::Exists(ArchiveName(id, v))) return v - 1;
    }
    // Reached only when versions 0 to 65536 all exist.
    ReportError("PovConfig Error: internal error, infinite loop failsafe counter exceeded");
    return -1;
}

bool CPovConfigEditor::ArchiveWorkingCopy(int id) {
    // Without an archive directory the copy would land in the current folder.
    if (DirectoryPath(kArchive).empty()) {
        WriteLog("PovConfig Error: Archive directory not set");
        return false;
    }
    // The next free number: -1 for no copies gives version 0, a highest version of 2 gives 3.
    const std::string target = ArchiveName(id, HighestArchiveVersion(id) + 1);
    std::string working;
    BuildPath(working, id, kWorking, true);
    CreatePath(target.c_str());
    const bool copied = pf::CopyFile(working, target, true);
    if (copied) pf::SetReadOnly(target, false);
    return copied && SetFileTimeStampToNow(target.c_str());
}

bool CPovConfigEditor::PromoteToTest(int id) {
    if (!ValidId(id) || !CheckName("PromoteToTest") || !LoadTable() ||
        !CheckEntry("PromoteToTest", id, true) || !CheckDirectory("PromoteToTest", kTest))
        return false;
    // Promotion copies files and does not change the table, so there is no Save here.
    const bool ok = CopyResource(id, kTest, kWorking, true, false);
    FreeTable();
    return ok;
}

bool CPovConfigEditor::PromoteToRelease(int id) {
    if (!ValidId(id) || !CheckName("PromoteToRelease") || !LoadTable() ||
        !CheckEntry("PromoteToRelease", id, true))
        return false;
    if (DirectoryPath(kRelease).empty()) {
        ReportError("PovConfig: tried to promote resources without setting the Release directory first");
        return false;
    }
    if (DirectoryPath(kTest).empty()) {
        ReportError("PovConfig: tried to promote resources without setting the Test directory first");
        return false;
    }
    // Release is filled from the test directory, not from working, so a resource has to go through
    // PromoteToTest first.
    const bool ok = CopyResource(id, kRelease, kTest, true, false);
    FreeTable();
    return ok;
}

// Keeps the newest copies of each resource, up to keep of them, and renumbers them from 0; keep 0
// deletes them all. Only ids with an entry are visited, so copies of deleted resources stay. A
// failed delete or rename is reported and the loop goes on, and the result is still true.
bool CPovConfigEditor::FlushArchive(int keep) {
    if (keep < 0) {
        WriteLog("Invalid parameter");
        return false;
    }
    if (!CheckName("FlushArchive") || !LoadTable()) return false;
    WriteLog("flushing archive...");
    for (int id = 0; id <= int(CPovTableReader::kMaxId); ++id) {
        if (!m_table->HasEntry(std::uint32_t(id))) continue;
        const int count = HighestArchiveVersion(id) + 1;
        if (count <= keep) continue;
        // The lowest numbers are the oldest. With 5 copies and keep 2 this deletes 0, 1 and 2, and
        // the next loop moves 3 to 0 and 4 to 1.
        for (int v = 0; v < count - keep; ++v) {
            if (!pf::DeleteFile(ArchiveName(id, v)))
                ReportError("PovConfig Error:couldnt delete file from archive");
        }
        // Must run upwards so that each target has been vacated: with 5 copies and keep 3, version
        // 4 moves to 2, which is free only because 2 has already moved to 0.
        for (int v = count - keep; v < count; ++v) {
            if (!pf::MoveFile(ArchiveName(id, v), ArchiveName(id, v - (count - keep))))
                ReportError(
                    "PovConfig Error:couldnt rename file from archive (updating archive version "
                    "numbers)");
        }
    }
    WriteLog("Archive succesfully flushed");
    FreeTable();
    return true;
}
