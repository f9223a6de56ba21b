/*
 * Resolves resource ids to file paths through a table file and copies those resources between the
 * table's directories and the local one. The table name must be set first, because the table, the
 * user list and the log are all located from it. Queries pass through the Check helpers, which
 * load the table when none is held, and then through BuildPath, which joins a directory and the
 * entry's relative path. The update calls compare file times in UpdateOne and leave the copying to
 * CopyResource. Failed checks go to ReportError, which tells the callback or the debug output and
 * then appends to the log.
 */
#include "restable/PovConfig.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <unistd.h>

#include "base/BrevanReport.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "restable/PovTableReader.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Folds ASCII letters and separators one character for one, so an offset found in the result is
// also valid in the original string. GetResID depends on that.
std::string Lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c == '/') c = '\\';
    }
    return s;
}

// Position just after the last separator of path (0 when there is none).
std::size_t NameStart(const std::string& path) {
    std::size_t at = path.find_last_of("\\/");
    return at == std::string::npos ? 0 : at + 1;
}

// path up to its extension (the last "." of its file name), or the whole path.
std::string WithoutExtension(const std::string& path) {
    std::size_t dot = path.rfind('.');
    // A dot inside a folder name is no extension: for "a.b\res" the dot is at 1 and the name
    // starts at 4, so the path comes back whole.
    if (dot == std::string::npos || dot < NameStart(path)) return path;
    return path.substr(0, dot);
}

void DebugOut(const std::string& text) { BrevanDebugOutput(text.c_str()); }

// Indexed by directory number, so the order must follow kWorking to kLocal. CheckDirectory tests
// the range before it indexes.
const char* const kDirectoryNotSet[5] = {"Working directory not set", "Test directory not set",
                                         "Release directory not set", "Archive directory not set",
                                         "Local directory not set"};

}  // namespace

CPovConfig::CPovConfig(const char* tableFile) {
    // The qualified call names this class's version outright; a virtual call from a constructor
    // would not reach a derived override anyway.
    CPovConfig::Reset();
    if (tableFile) m_tableName = tableFile;
}

CPovConfig::~CPovConfig() {
    FreeTable();
    CPovConfig::ClearNames();
}

// Drops the table pointer without deleting it, so a caller that already holds a table has to call
// FreeTable first.
void CPovConfig::Reset() {
    m_current = kLocal;
    m_tableName.clear();
    m_localDir.clear();
    m_callback = nullptr;
    m_table = nullptr;
}

// Unlike Reset, this leaves m_table as it is, so a loaded table outlives its name until FreeTable
// or the next ReadTable.
void CPovConfig::ClearNames() {
    m_current = kLocal;
    m_tableName.clear();
    m_localDir.clear();
    m_callback = nullptr;
}

void CPovConfig::FreeTable() {
    delete m_table;
    m_table = nullptr;
}

bool CPovConfig::LoadTable() { return ReadTable(new CPovTableReader); }

bool CPovConfig::ReadTable(CPovTableReader* table) {
    // The old table goes before the new one is read, so a failed read leaves no table at all.
    // Since m_table is then null, the next CheckTable tries the file again.
    FreeTable();
    std::string error;
    if (!table->ReadFile(m_tableName.c_str(), &error)) {
        delete table;
        ReportError(error.c_str());
        return false;
    }
    m_table = table;
    return true;
}

void CPovConfig::ReportFormatted(const char* format, ...) {
    // Longer messages are cut to 1023 characters plus the terminator.
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ReportError(text);
}

void CPovConfig::ReportError(const char* text) {
    if (m_callback)
        m_callback(text);
    else
        BrevanDebugOutput(text);
    // The log is written in addition to the callback. WriteLog sends its own failures to the debug
    // output and not back here, which would recurse.
    WriteLog(text);
}

bool CPovConfig::CheckName(const char* op) {
    if (!m_tableName.empty()) return true;
    ReportFormatted("PovConfig Error: %s: Must set data file name first", op);
    return false;
}

bool CPovConfig::CheckString(const char* op, const char* text) {
    if (text && *text) return true;
    ReportFormatted("PovConfig Error: %s: string invalid", op);
    return false;
}

// Loads on demand, so the callers test the name first with CheckName; without a name there is no
// file to read.
bool CPovConfig::CheckTable() { return m_table || LoadTable(); }

// Does not load the table: a null m_table counts as a missing entry, so CheckTable has to come
// first.
bool CPovConfig::CheckEntry(const char* op, int id, bool report) {
    if (m_table && m_table->HasEntry(std::uint32_t(id))) return true;
    if (report) ReportFormatted("PovConfig Error: %s: Resource %d is empty", op, id);
    return false;
}

bool CPovConfig::CheckDirectory(const char* op, int n) {
    // kNoDirectory is refused too, since the callers need a real directory here.
    if (n < 0 || n >= kNoDirectory) {
        ReportFormatted("PovConfig Error: %s: invalid directory no.", op);
        return false;
    }
    if (!DirectoryPath(n).empty()) return true;
    ReportFormatted("PovConfig Error: %s: %s", op, kDirectoryNotSet[n]);
    return false;
}

std::string CPovConfig::DirectoryPath(int n) const {
    // The local directory is the one number that needs no table. Any other number gives an empty
    // string when no table is loaded, which CheckDirectory reports as not set.
    if (n == kLocal) return m_localDir;
    std::string dir;
    if (n >= 0 && n < kLocal && m_table) m_table->GetDirectory(dir, n);
    return dir;
}

static bool ValidId(int id) { return id >= 1 && id <= int(CPovTableReader::kMaxId); }

bool CPovConfig::SetDataFile(const char* path) {
    if (!CheckString("SetDataFile", path)) return false;
    // The name stays set even when loading fails, so later queries retry the same file through
    // CheckTable.
    m_tableName = path;
    return LoadTable();
}

bool CPovConfig::SetLocalDirectory(const char* path) {
    if (!CheckString("SetLocalDirectory", path)) return false;
    m_localDir = path;
    // BuildPath joins directory and entry path with nothing between them, so the separator has to
    // be part of the stored directory. CheckString has already refused an empty string, which
    // back() requires.
    if (!IsSeparator(m_localDir.back())) m_localDir += '\\';
    return true;
}

bool CPovConfig::SelectDirectory(int n) {
    // Only the range is tested; whether the directory has a path is found out when it is used.
    // Negative numbers and 5 fail without a log entry, while larger ones are logged.
    if (n >= 0 && n <= kLocal) {
        m_current = n;
        return true;
    }
    if (n > kNoDirectory) WriteLog("PovConfig Error: invalid directory passed in");
    return false;
}

bool CPovConfig::ResourceExists(int id) {
    if (!ValidId(id) || !CheckName("ResourceExists") || !CheckTable()) return false;
    return CheckEntry("ResourceExists", id, false);
}

bool CPovConfig::GetRelativePath(int id, std::string& out) {
    out.clear();
    if (!ValidId(id) || !CheckName("GetRelativePath") || !CheckTable() ||
        !CheckEntry("GetRelativePath", id, false))
        return false;
    return BuildPath(out, id, kNoDirectory, false);
}

bool CPovConfig::GetPath(int id, std::string& out, bool withDirectory) {
    out.clear();
    if (!ValidId(id) || !CheckName("GetPath") || !CheckTable() || !CheckEntry("GetPath", id, false))
        return false;
    // m_current is checked only when it will be used, so a relative path can be had while no
    // directory is set.
    if (withDirectory && !CheckDirectory("GetPath", m_current)) return false;
    return BuildPath(out, id, withDirectory ? m_current : kNoDirectory, withDirectory);
}

bool CPovConfig::GetDirectory(std::string& out) {
    out.clear();
    if (m_tableName.empty() || !CheckTable()) return false;
    out = DirectoryPath(m_current);
    // True means that the table is available; out may still be empty if the current directory has
    // no path.
    return true;
}

// Works on the table already held and does not load one. With directory "C:\game\" and entry
// "tex\a.tga" the result is "C:\game\tex\a.tga".
bool CPovConfig::BuildPath(std::string& out, int id, int directory, bool withDirectory) {
    out.clear();
    CPovTableReader::Entry e;
    if (!m_table || !m_table->GetEntry(std::uint32_t(id), e)) return false;
    if (withDirectory && directory != kNoDirectory) out = DirectoryPath(directory);
    out.append(e.path);
    return true;
}

// The path loses the directory it starts with (a header directory, else the local one), and
// the rest is looked up in the table. Only a true prefix is cut: a directory name that occurs
// later in the path says nothing about where the relative part starts.
int CPovConfig::GetResID(const char* path, bool exact, int first, int end) {
    if (!CheckString("GetResID", path) || !CheckName("GetResID") || !CheckTable()) return 0;
    std::string lower = Lower(path);
    std::size_t cut = 0;
    bool done = false;
    for (int n = kWorking; n <= kRelease && !done; ++n) {
        std::string dir = Lower(DirectoryPath(n));
        // The first directory without a path ends the search, so later ones are not tried and the
        // local directory gets its turn.
        if (dir.empty()) break;
        if (lower.compare(0, dir.size(), dir) == 0) {
            cut = dir.size();
            done = true;
        }
    }
    if (!done) {
        std::string local = Lower(m_localDir);
        if (!local.empty() && lower.compare(0, local.size(), local) == 0) cut = local.size();
    }
    // The cut was measured on the lowered copy but is applied to the caller's text. With local
    // directory "C:\Game\" and path "c:/game/tex/a.tga", cut is 8 and "tex/a.tga" is looked up.
    return m_table->FindPath(path + cut, exact, first, end);
}

// Tells two cases apart: 0 when no table name is set, -1 when the table cannot be loaded.
int CPovConfig::GetNumItems() {
    if (m_tableName.empty()) return 0;
    if (!CheckTable()) return -1;
    return m_table->GetCount();
}

bool CPovConfig::CreateBuffer(std::vector<ResourceSlot>& slots) {
    slots.clear();
    if (!CheckName("CreateBuffer") || !CheckTable()) return false;
    // One slot per id that a lookup finds (a table holding an id twice still has one).
    std::size_t n = 0;
    for (std::uint32_t id = 0; id <= CPovTableReader::kMaxId; ++id) n += m_table->HasEntry(id);
    if (n == 0) {
        ReportError("CreateBuffer: data file contains no entries / invalid data file");
        return false;
    }
    slots.resize(n);
    return true;
}

bool CPovConfig::GetAllResourceData(std::vector<ResourceSlot>& slots) {
    if (slots.empty()) {
        ReportError("GetAllResourceData: NULL destination buffer passed in");
        return false;
    }
    if (!m_table || m_table->GetCount() <= 0) {
        ReportError("GetAllResourceData: data file contains no entries / invalid data file");
        return false;
    }
    std::size_t at = 0;
    // Walks the ids in the same ascending order in which CreateBuffer counted them, so a buffer
    // from there is filled exactly. A smaller buffer receives the lowest ids and the rest are left
    // out.
    for (std::uint32_t id = 0; id <= CPovTableReader::kMaxId && at < slots.size(); ++id) {
        CPovTableReader::Entry e;
        if (!m_table->GetEntry(id, e)) continue;
        ResourceSlot& s = slots[at++];
        s = ResourceSlot{};
        s.id = e.id;
        s.holder = e.holder;
        // Copies at most 259 bytes. The slot was zeroed just above, so the path stays terminated
        // even when cut.
        std::memcpy(s.path, e.path.data(), std::min(e.path.size(), sizeof s.path - 1));
    }
    return true;
}

std::string CPovConfig::UserListName() const {
    return m_tableName.empty() ? std::string() : WithoutExtension(m_tableName) + ".usr";
}

std::string CPovConfig::AgeFileName() const {
    if (m_tableName.empty()) return {};
    std::size_t dot = m_tableName.rfind('.');
    return (dot == std::string::npos ? m_tableName : m_tableName.substr(0, dot)) + ".age";
}

// On computer "PC1" the table "data\res.tab" gives "data\res[PC1].log", so computers sharing a
// table folder write separate logs.
std::string CPovConfig::LogName() const {
    std::size_t start = NameStart(m_tableName);
    std::string base = WithoutExtension(m_tableName).substr(start);
    return m_tableName.substr(0, start) + base + "[" + ComputerName() + "].log";
}

std::string CPovConfig::ComputerName() {
    if (const char* name = std::getenv("SKARVEL_COMPUTER_NAME"); name && *name) return name;
    char host[256] = {};
    // One byte less than the zeroed buffer is offered, so a host name that is cut short is still
    // terminated.
    if (gethostname(host, sizeof host - 1) != 0 || !host[0]) return "localhost";
    return host;
}

CPovConfig::UserList CPovConfig::LoadUserList(std::vector<std::string>& names) const {
    names.clear();
    std::vector<std::uint8_t> bytes;
    // Read as it is written: a link at its name is no list of the game's (a list linked to a file
    // only root may read would come back as a copy of that file).
    if (!pf::ReadOwnFile(UserListName(), bytes, kMaxUserListBytes)) {
        // Saved at once, because the calls below may change errno.
        const int error = errno;
        if (error == ENOENT) {
            DebugOut("PovConfig: couldn't open user list");
            return UserList::Missing;
        }
        DebugOut("PovConfig: couldn't read user list");
        if (!m_saidUnreadableList) {
            m_saidUnreadableList = true;
            const std::string why =
                error == ELOOP    ? "it is a symbolic link"
                : error == EISDIR ? "it is a folder"
                : error == EINVAL ? "it is no regular file"
                : error == EFBIG  ? "it is larger than " + std::to_string(kMaxUserListBytes >> 20) + " MB"
                                  : std::strerror(error);
            BrevanReportProblem(("the user list " + pf::ToNative(UserListName()) + " cannot be read (" + why +
                                 "): it is kept as it is, and this computer is not added to it")
                                    .c_str());
        }
        return UserList::Unreadable;
    }
    // Names are zero-terminated; a last name cut short still counts as one.
    std::size_t start = 0;
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
        if (i == bytes.size() || bytes[i] == 0) {
            // An empty name between two zeros is kept, since dropping it would shift the ids after
            // it. The end of the data adds a name only if bytes remain: "A", 0, "B", 0 gives two
            // names, and so does "A", 0, "B".
            if (i > start || i < bytes.size())
                names.emplace_back(reinterpret_cast<const char*>(bytes.data()) + start, i - start);
            start = i + 1;
        }
    }
    return UserList::Read;
}

// Also registers this computer: if its name is not in the list, it is appended and the list saved.
// With two other names present the new id is 2; with a missing list it is 0. Existing names must
// keep their positions, because the position is the id.
int CPovConfig::GetLocalUserID() {
    if (m_tableName.empty()) return -1;
    std::vector<std::string> names;
    // A list that is there but cannot be read holds the ids the table's entries name: written
    // anew with this computer alone, it would give them to other computers.
    if (LoadUserList(names) == UserList::Unreadable) return -1;
    const std::string me = ComputerName();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == me) return int(i);
    names.push_back(me);
    std::string bytes;
    for (const std::string& n : names) bytes.append(n).push_back('\0');
    // A failed save is only noted; the id is still returned, but the list on disk does not hold
    // it.
    if (!pf::WriteOwnFileAtomic(UserListName(), bytes.data(), bytes.size()))
        DebugOut("PovConfig: couldn't save user list");
    return int(names.size() - 1);
}

bool CPovConfig::GetUserName(std::string& out, int id) {
    out.clear();
    if (m_tableName.empty()) return false;
    std::vector<std::string> names;
    LoadUserList(names);
    if (id >= 0 && std::size_t(id) < names.size()) out = names[std::size_t(id)];
    // True even for an id outside the list, so callers have to look at whether out is empty.
    return true;
}

void CPovConfig::WriteLog(const char* text) {
    if (m_tableName.empty() || !text) return;
    std::string program(pf::FileNamePart(pf::ModulePath()));
    std::time_t now = std::time(nullptr);
    char when[64] = {};
    ctime_r(&now, when);
    // The text from ctime_r ends with a newline, so the message starts on the line below the
    // program name and time.
    std::string entry = program + " - " + when + ": " + text + "\n\n";
    const std::string name = LogName();
    std::vector<std::uint8_t> old;
    // A missing log starts empty, and so does one that is no file of its own, or far larger than
    // a log of the table's grows.
    pf::ReadOwnFile(name, old, kLogReadLimit);
    std::string contents;
    if (old.size() <= kLogLimit) {
        contents.assign(old.begin(), old.end());
    } else if (entry.size() < kLogLimit) {
        // Keeps the newest bytes so that old text and entry together come to kLogLimit: an old log
        // of 120,000 bytes and an entry of 100 keep the last 99,900. Trimming starts only once the
        // old log exceeds the limit, so the file can pass it by one entry.
        std::size_t keep = kLogLimit - entry.size();
        contents.assign(old.end() - std::ptrdiff_t(keep), old.end());
    }
    contents += entry;
    if (!pf::WriteOwnFileAtomic(name, contents.data(), contents.size()))
        DebugOut("PovConfig: couldn't write log");
}

bool CPovConfig::GetFileTimeStamp(const char* path, std::int64_t& time) {
    time = 0;
    if (path && pf::GetFileTime(path, time)) return true;
    std::string p = path ? path : "";
    int code = pf::MissingFileError(p);
    if (code == pf::kErrorFileNotFound)
        DebugOut("PovConfig Error: file not found:" + p + "\n");
    else if (code == pf::kErrorPathNotFound)
        DebugOut("PovConfig Error: path not found:" + p + "\n");
    else
        DebugOut("PovConfig Error: couldn't open file to get timestamp\n");
    return false;
}

// The stamp is the real current time (the file times of this system are universal time).
bool CPovConfig::SetFileTimeStampToNow(const char* path) {
    if (!path || !pf::IsRegularFile(path)) return false;
    bool readOnly = pf::IsReadOnly(path);
    if (readOnly) pf::SetReadOnly(path, false);
    if (!pf::SetFileTimeToNow(path)) return false;
    if (readOnly) pf::SetReadOnly(path, true);
    return true;
}

bool CPovConfig::IsUpToDate(const char* pathA, const char* pathB) {
    std::int64_t a = 0, b = 0;
    // A missing first file has nothing newer to offer and counts as up to date, whereas a missing
    // second file does not. Equal times also count as up to date.
    if (!GetFileTimeStamp(pathA, a)) return true;
    return GetFileTimeStamp(pathB, b) && a <= b;
}

void CPovConfig::CreatePath(const char* filePath) {
    if (!filePath) return;
    std::string path = filePath;
    std::size_t start = NameStart(path);
    if (start == 0) return;
    // Leaves out the last separator: "data\tex\a.tga" gives "data\tex". A file directly under the
    // root gives an empty string and needs no folder.
    std::string dir = path.substr(0, start - 1);
    if (dir.empty() || pf::IsDirectory(dir)) return;
    pf::CreateDirectories(dir);
}

bool CPovConfig::CopyResource(int id, int destination, int source, bool ask, bool writable) {
    if (!ValidId(id) || !CheckName("CopyResource") || !CheckTable() ||
        !CheckEntry("CopyResource", id, true) || !CheckDirectory("CopyResource", destination) ||
        !CheckDirectory("CopyResource", source))
        return false;
    std::string to, from;
    BuildPath(to, id, destination, true);
    BuildPath(from, id, source, true);
    if (ask && pf::Exists(to)) {
        std::string question = "Do you want to overwrite the file: " + to + " with the file " + from + "\n";
        if (pf::MessageBox(question, "Resource File Update", pf::MbIcon::Question, pf::MbButtons::YesNo) ==
            pf::MbAnswer::No)
            return true;
    }
    // An earlier copy may have left the target read-only, so the mark is lifted before it is
    // overwritten.
    if (pf::Exists(to)) pf::SetReadOnly(to, false);
    CreatePath(to.c_str());
    bool ok = pf::CopyFile(from, to, true);
    // The copy is stamped with the present time, which keeps it from looking older than its source
    // at the next comparison in UpdateOne.
    if (ok && !SetFileTimeStampToNow(to.c_str())) {
        ReportError("PovConfig Error: SetFileTimeStampToNow failure\n");
        ok = false;
    }
    // Runs after a failed copy too, so a target that still exists gets the requested mark again.
    if (pf::Exists(to)) pf::SetReadOnly(to, !writable);
    if (source == kLocal && pf::Exists(from)) pf::SetReadOnly(from, true);
    if (ok) WriteLog(("File copied:" + from + " to " + to).c_str());
    return ok;
}

bool CPovConfig::UpdateOne(const ResourceSlot& slot, bool ask, int source) {
    const int id = int(slot.id);
    std::string local, current;
    BuildPath(local, id, kLocal, true);
    std::int64_t localTime = 0, currentTime = 0;
    // Without a local file there is no time to compare, so the resource is copied straight away.
    if (!GetFileTimeStamp(local.c_str(), localTime)) return CopyResource(id, kLocal, source, ask, false);
    BuildPath(current, id, m_current, true);
    // Only a strictly newer file replaces the local one. If the other file has no readable time,
    // the local copy stays and the call succeeds.
    if (GetFileTimeStamp(current.c_str(), currentTime) && currentTime > localTime)
        return CopyResource(id, kLocal, source, ask, false);
    return true;
}

bool CPovConfig::GetMostUpToDateFile(int id, bool ask, int spare, int sourceDirectory) {
    if (!ValidId(id) || !CheckName("GetMostUpToDateFile")) return false;
    if (spare < 0 || !CheckTable() || !CheckDirectory("GetMostUpToDateFile", sourceDirectory) ||
        !CheckDirectory("GetMostUpToDateFile", kLocal) || !CheckEntry("GetMostUpToDateFile", id, true))
        return false;
    CPovTableReader::Entry e;
    m_table->GetEntry(std::uint32_t(id), e);
    if (e.holder == -1 && GetLocalUserID() == -1) return true;
    ResourceSlot slot;
    slot.id = std::uint32_t(id);
    slot.holder = e.holder;
    return UpdateOne(slot, ask, sourceDirectory);
}

bool CPovConfig::GetMostUpToDateFiles(bool ask, int /*spare*/, int sourceDirectory) {
    std::vector<ResourceSlot> slots;
    // CreateBuffer has to come first: it loads the table and sizes the slots, and
    // GetAllResourceData refuses an empty buffer or a missing table.
    if (!CreateBuffer(slots) || !GetAllResourceData(slots)) return false;
    if (!CheckDirectory("GetMostUpToDateFiles", sourceDirectory) ||
        !CheckDirectory("GetMostUpToDateFiles", kLocal))
        return false;
    const int me = GetLocalUserID();
    // Going on with -1 would make the holder test below skip the slots whose holder is -1, as if
    // they were the local user's.
    if (me == -1) return false;
    bool all = true;
    for (const ResourceSlot& slot : slots) {
        if (slot.holder == me) continue;  // the local user's own work is left alone
        // UpdateOne stands on the left of the && so that it still runs after an earlier failure;
        // one bad file does not stop the rest.
        all = UpdateOne(slot, ask, sourceDirectory) && all;
    }
    return all;
}
