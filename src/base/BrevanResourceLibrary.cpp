#include "base/BrevanResourceLibrary.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

#include "base/BrevanBytes.h"
#include "base/BrevanCompress.h"
#include "base/BrevanFile.h"
#include "base/BrevanReport.h"
#include "platform/fs.h"

namespace {

using brevan::Get32;
using brevan::Put32;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// An entry name is a path below the library's folder: no component is empty, "." or "..".
bool PlainEntryName(std::string_view name) {
    std::size_t begin = 0;
    while (begin <= name.size()) {
        std::size_t end = begin;
        while (end < name.size() && !IsSeparator(name[end])) ++end;
        const std::string_view part = name.substr(begin, end - begin);
        if (part.empty() || part == "." || part == "..") return false;
        begin = end + 1;
    }
    return true;
}

// Names compare ignoring case, and either separator matches the other.
char Fold(char c) { return c == '/' ? '\\' : pf::LowerAscii(c); }

bool EqualNoCase(const std::string& a, const char* b) {
    std::size_t n = a.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (b[i] == '\0' || Fold(a[i]) != Fold(b[i])) return false;
    }
    return b[n] == '\0';
}

void DebugOut(const char* format, ...) __attribute__((format(printf, 1, 2)));
void DebugOut(const char* format, ...) {
    char text[kBrevanReportSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    BrevanDebugOutput(text);
}

bool IsRegularFile(std::FILE* f) {
    struct stat st {};
    return fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
}

std::uint64_t StreamSize(std::FILE* f) {
    struct stat st {};
    if (fstat(fileno(f), &st) != 0 || st.st_size < 0) return 0;
    return std::uint64_t(st.st_size);
}

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using MallocBlock = std::unique_ptr<std::uint8_t, FreeDeleter>;

}  // namespace

CBrevanResourceLibrary::CBrevanResourceLibrary() = default;

CBrevanResourceLibrary::~CBrevanResourceLibrary() { Clear(); }

std::string CBrevanResourceLibrary::HeaderName(const std::string& basePath, std::uint32_t n) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "%04lu.RFH", static_cast<unsigned long>(n));
    return basePath + suffix;
}

std::string CBrevanResourceLibrary::DataName(const std::string& basePath, std::uint32_t n) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "%04lu.RFD", static_cast<unsigned long>(n));
    return basePath + suffix;
}

std::string CBrevanResourceLibrary::LoosePath(const char* name) const {
    std::string path = m_basePath;
    if (!path.empty() && !IsSeparator(path.back())) path += '\\';
    return path + name;
}

bool CBrevanResourceLibrary::Init(const char* basePath, bool streaming, bool preload) {
    Clear();
    m_basePath = basePath ? basePath : "";
    m_streaming = streaming;
    m_preload = preload;
    ReadHeaders();
    AddLooseFiles();
    return OpenDataFiles();
}

void CBrevanResourceLibrary::ReadHeaders() {
    std::vector<Entry> records;
    for (std::uint32_t n = 1; n < kMaxLibraries; ++n) {
        std::FILE* f = pf::OpenFile(HeaderName(m_basePath, n), "rb");
        if (!f) break;
        // Only a file is read as a header: a folder at the name opens, but measures as anything
        // (its end is at LONG_MAX) and reads as nothing. The set is damaged there.
        if (!IsRegularFile(f)) {
            std::fclose(f);
            MarkDamaged(n, kNoFile);
            DebugOut("%s is no file\n", HeaderName(m_basePath, n).c_str());
            break;
        }
        // A record takes at least 22 bytes (its head and a name of one character with its end):
        // the list is made room for once, not regrown some dozen times over the largest header.
        if (const std::uint64_t size = StreamSize(f); size > 0)
            records.reserve(records.size() + std::size_t(size / 22));
        ReadHeader(f, n, records);
        std::fclose(f);
        m_nextLibrary = n + 1;
    }
    InsertAll(std::move(records));
}

// A record is taken only when its first four bytes could be read: one to three bytes after the
// last record end the header like its end does. A record that is cut short after those four
// bytes, or whose name is not a proper zero-terminated text, ends the reading of that header as
// damage: what follows cannot be trusted to start on a record.
void CBrevanResourceLibrary::ReadHeader(std::FILE* f, std::uint32_t number, std::vector<Entry>& out) {
    for (;;) {
        std::uint8_t head[20];
        if (std::fread(head, 1, 4, f) != 4) return;
        if (std::fread(head + 4, 1, 16, f) != 16) {
            MarkDamaged(number);
            DebugOut("Truncated record in %s\n", HeaderName(m_basePath, number).c_str());
            return;
        }
        Entry e;
        e.nameLength = Get32(head);
        e.time = std::int32_t(Get32(head + 4));
        e.method = Get32(head + 8);
        e.storedSize = Get32(head + 12);
        e.offset = Get32(head + 16);
        e.library = number;
        if (e.nameLength < 2 || e.nameLength > kMaxNameLength) {
            MarkDamaged(number);
            DebugOut("Damaged record in %s\n", HeaderName(m_basePath, number).c_str());
            return;
        }
        std::string name(e.nameLength, '\0');
        if (std::fread(name.data(), 1, e.nameLength, f) != e.nameLength || name.back() != '\0' ||
            std::strlen(name.c_str()) != e.nameLength - 1) {
            MarkDamaged(number);
            DebugOut("Damaged record in %s\n", HeaderName(m_basePath, number).c_str());
            return;
        }
        name.pop_back();
        e.name = std::move(name);
        out.push_back(std::move(e));
    }
}

// The list stays in descending byte order of the names. A name met again keeps the strictly
// newer copy; on equal times the copy inserted first (lower library number, a packed copy
// before a loose one) stays. The whole batch is sorted once: a header listing its names in
// ascending order must not cost a move of every entry for every record.
void CBrevanResourceLibrary::InsertAll(std::vector<Entry>&& batch) {
    const auto later = [](const Entry& a, const Entry& b) {
        return std::strcmp(a.name.c_str(), b.name.c_str()) > 0;
    };
    std::vector<Entry> all = std::move(m_entries);
    all.reserve(all.size() + batch.size());
    for (Entry& e : batch) all.push_back(std::move(e));
    // Stable: of equal names the one inserted first comes first, and stays unless a later one
    // is strictly newer.
    std::stable_sort(all.begin(), all.end(), later);
    m_entries.clear();
    m_entries.reserve(all.size());
    for (Entry& e : all) {
        if (!m_entries.empty() && m_entries.back().name == e.name) {
            if (e.time > m_entries.back().time) m_entries.back() = std::move(e);
            continue;
        }
        m_entries.push_back(std::move(e));
    }
}

void CBrevanResourceLibrary::MarkDamaged(std::uint32_t number, const char* why) {
    if (!m_damaged) {
        m_damagedHeader = HeaderName(m_basePath, number);
        m_damagedWhy = why;
    }
    m_damaged = true;
}

bool CBrevanResourceLibrary::Check(std::string& problem) const {
    problem.clear();
    if (m_damaged) {
        problem = pf::FullPath(m_damagedHeader) + m_damagedWhy;
        return false;
    }
    for (std::uint32_t n = 1; n < m_nextLibrary; ++n) {
        if (!m_streams[n] && m_preloaded[n].empty()) {
            problem = pf::FullPath(DataName(m_basePath, n)) + " is missing or cannot be read";
            return false;
        }
    }
    for (const Entry& e : m_entries) {
        if (e.library != 0 && std::uint64_t(e.offset) + e.storedSize > m_dataSizes[e.library]) {
            problem = pf::FullPath(DataName(m_basePath, e.library)) +
                      " is shorter than its header says (it ends before " + e.name + ")";
            return false;
        }
    }
    // A header cut to nothing reads as an empty list: with data beside it, it is damage too.
    for (std::uint32_t n = 1; n < m_nextLibrary; ++n) {
        bool any = false;
        for (const Entry& e : m_entries) any |= e.library == n;
        if (!any && m_dataSizes[n] > 0) {
            problem = pf::FullPath(HeaderName(m_basePath, n)) + " is damaged (it lists no file)";
            return false;
        }
    }
    return true;
}

void CBrevanResourceLibrary::AddLooseFiles() {
    std::string pattern = m_basePath;
    if (!pattern.empty() && !IsSeparator(pattern.back())) pattern += '\\';
    pattern += "*.*";
    std::vector<Entry> loose;
    for (const pf::FindEntry& found : pf::FindFiles(pattern)) {
        if (found.isDirectory) continue;
        if (found.size < 0 || found.size > 0xFFFFFFFFLL) continue;
        if (found.name.empty() || found.name.size() + 1 > kMaxNameLength) continue;
        Entry e;
        e.name = found.name;
        e.nameLength = std::uint32_t(found.name.size() + 1);
        e.time = std::int32_t(found.modified);
        e.storedSize = std::uint32_t(found.size);
        loose.push_back(std::move(e));
    }
    InsertAll(std::move(loose));
}

bool CBrevanResourceLibrary::OpenDataFiles() {
    if (m_open) {
        BrevanDebugMessageStub("Resource %s already open\n", m_basePath.c_str());
        CloseDataFiles();
    }
    for (std::uint32_t n = 1; n < m_nextLibrary; ++n) {
        std::FILE* f = pf::OpenFile(DataName(m_basePath, n), "rb");
        if (f && !IsRegularFile(f)) {  // a folder: no data file (Check says so)
            std::fclose(f);
            f = nullptr;
        }
        if (!f) return false;
        m_dataSizes[n] = StreamSize(f);
        if (m_preload) {
            m_preloaded[n].resize(m_dataSizes[n]);
            std::size_t got = std::fread(m_preloaded[n].data(), 1, m_preloaded[n].size(), f);
            std::fclose(f);
            if (got != m_preloaded[n].size()) {
                m_preloaded[n].clear();
                m_dataSizes[n] = 0;
                return false;
            }
        } else {
            m_streams[n] = f;
        }
    }
    m_open = true;
    return true;
}

void CBrevanResourceLibrary::CloseDataFiles() {
    if (!m_open) BrevanDebugMessageStub("Resource %s already closed\n", m_basePath.c_str());
    for (int n = 0; n < kMaxLibraries; ++n) {
        if (m_streams[n]) std::fclose(m_streams[n]);
        m_streams[n] = nullptr;
        m_dataSizes[n] = 0;
        std::vector<std::uint8_t>().swap(m_preloaded[n]);
    }
    m_open = false;
}

void CBrevanResourceLibrary::Clear() {
    bool any = m_open;
    for (std::FILE* f : m_streams) any |= f != nullptr;
    if (any) CloseDataFiles();
    m_entries.clear();
    m_basePath.clear();
    m_nextLibrary = 1;
    m_streaming = m_preload = m_damaged = m_pairStarted = false;
    m_damagedHeader.clear();
    m_damagedWhy = kGarbled;
}

const CBrevanResourceLibrary::Entry* CBrevanResourceLibrary::FindEntry(const char* name) const {
    if (!name) return nullptr;
    for (const Entry& e : m_entries) {
        if (EqualNoCase(e.name, name)) return &e;
    }
    return nullptr;
}

bool CBrevanResourceLibrary::ReadBlob(const Entry& e, std::uint8_t* block) {
    const std::uint32_t n = e.library;
    if (!m_preloaded[n].empty()) {
        std::memcpy(block, m_preloaded[n].data() + e.offset, e.storedSize);
        return true;
    }
    std::FILE* f = m_streams[n];
    if (fseeko(f, off_t(e.offset), SEEK_SET) != 0) return false;
    return std::fread(block, 1, e.storedSize, f) == e.storedSize;
}

// One extraction for both kinds of caller: the bytes land in the buffer that make(n) hands out,
// so that a stored file is read straight into it and a packed one decompressed straight into it
// (the caller's vector or malloc block), never into a block of our own and then copied.
template <class Make>
bool CBrevanResourceLibrary::ExtractWith(const char* name, std::uint32_t& size, Make&& make) {
    const Entry* e = FindEntry(name);
    if (!e) return false;

    std::uint32_t stored = e->storedSize;
    std::FILE* loose = nullptr;
    if (e->library == 0) {
        // A loose file is read as it is now: it may have changed since the scan.
        if (m_streams[0]) std::fclose(m_streams[0]);
        loose = m_streams[0] = pf::OpenFile(LoosePath(e->name.c_str()), "rb");
        if (!loose) {
            DebugOut("Could not open loose file %s\n", LoosePath(e->name.c_str()).c_str());
            return false;
        }
        std::uint64_t now = StreamSize(loose);
        if (now > 0xFFFFFFFFu) return false;
        stored = std::uint32_t(now);
    } else {
        const std::uint32_t n = e->library;
        if (!m_streams[n] && m_preloaded[n].empty()) {
            DebugOut("Error - trying to extract data when the library is not open\n");
            return false;
        }
        if (std::uint64_t(e->offset) + stored > m_dataSizes[n]) {
            DebugOut("Entry %s lies past the end of %s\n", e->name.c_str(), DataName(m_basePath, n).c_str());
            return false;
        }
    }
    auto readStored = [&](std::uint8_t* block) {
        if (stored == 0) return true;  // an empty loose file
        if (!block) return false;
        if (loose) return std::fread(block, 1, stored, loose) == stored;
        return ReadBlob(*e, block);
    };

    if (e->method == brevan::kMethodStored) {
        if (!readStored(make(stored))) return false;
        size = stored;
        return true;
    }
    if (e->method >= brevan::kMethodCount) {
        DebugOut("Unknown compression method %u for %s\n", e->method, e->name.c_str());
        return false;
    }
    // A packed blob is the one temporary: it is read whole, then decompressed into the result.
    MallocBlock blob(static_cast<std::uint8_t*>(std::malloc(stored ? stored : 1)));
    if (!readStored(blob.get())) return false;
    std::uint32_t length = g_BrevanSize[e->method](blob.get(), stored);
    if (length > kMaxExtractSize) length = 0;
    std::uint8_t* out = length ? make(length) : nullptr;
    std::uint32_t outLength = 0;
    if (!out || !g_BrevanDecompress[e->method](blob.get(), out, outLength, stored, length)) {
        DebugOut("Damaged data for %s in %s\n", e->name.c_str(), m_basePath.c_str());
        return false;
    }
    size = outLength;
    return true;
}

void* CBrevanResourceLibrary::Extract(const char* name, std::uint32_t& size) {
    MallocBlock block;
    auto make = [&](std::uint32_t n) {
        block.reset(static_cast<std::uint8_t*>(std::malloc(n ? n : 1)));
        return block.get();
    };
    if (!ExtractWith(name, size, make)) return nullptr;
    return block.release();
}

bool CBrevanResourceLibrary::ExtractInto(const char* name, std::vector<std::uint8_t>& out) {
    auto make = [&](std::uint32_t n) {
        out.clear();
        out.resize(n);
        return out.data();
    };
    std::uint32_t size = 0;
    if (!ExtractWith(name, size, make)) {
        out.clear();
        return false;
    }
    out.resize(size);
    return true;
}

bool CBrevanResourceLibrary::ExtractToFile(const char* targetPath) {
    if (!targetPath) return false;
    std::size_t baseLength = m_basePath.size();
    if (std::strncmp(targetPath, m_basePath.c_str(), baseLength) != 0) return false;
    const char* name = targetPath + baseLength;
    if (baseLength && !IsSeparator(m_basePath.back())) {
        if (!IsSeparator(*name)) return false;
        ++name;
    }
    std::uint32_t size = 0;
    void* data = Extract(name, size);
    if (!data) return false;
    bool ok = pf::WriteFileAtomic(targetPath, data, size);
    std::free(data);
    return ok;
}

bool CBrevanResourceLibrary::AddFile(const char* path, int method, int level) {
    std::int64_t size = path ? pf::FileSize(path) : -1;
    std::int64_t time = 0;
    if (size < 0 || !pf::GetFileTime(path, time)) {
        DebugOut("Could not access target file!\n");
        return false;
    }
    if (size == 0) {
        DebugOut("File Has zero size\n");
        return false;
    }
    if (size > 0x7FFFFFFF) {
        DebugOut("File too large for a resource library\n");
        return false;
    }
    std::size_t baseLength = m_basePath.size();
    const char* name = path + baseLength;
    if (std::strncmp(path, m_basePath.c_str(), baseLength) != 0 ||
        (baseLength && !IsSeparator(m_basePath.back()) && !IsSeparator(*name++)) || !*name) {
        DebugOut("File is not inside the resource directory\n");
        return false;
    }
    // Its path begins with the folder's, but the file must lie there too: not reached through
    // "..", nor through a symbolic link that leads out of the folder.
    const std::string folder = baseLength ? m_basePath : std::string(".");
    if (!PlainEntryName(name) || !pf::StaysInFolder(folder, path)) {
        DebugOut("File is not inside the resource directory\n");
        return false;
    }
    std::vector<std::uint8_t> bytes;
    if (!pf::ReadWholeFile(path, bytes) || bytes.size() != std::uint64_t(size)) {
        DebugOut("Could not access target file!\n");
        return false;
    }
    return AddData(name, bytes.data(), std::uint32_t(bytes.size()), std::int32_t(time), method, level);
}

bool CBrevanResourceLibrary::AddData(const char* rawName, const void* data, std::uint32_t size,
                                     std::int32_t time, int method, int level) {
    if (method < 0 || method >= brevan::kMethodCount) {
        DebugOut("Unknown compression method %d\n", method);
        return false;
    }
    if (size == 0 || !data) {
        DebugOut("File Has zero size\n");
        return false;
    }
    std::string name = rawName ? rawName : "";
    std::replace(name.begin(), name.end(), '/', '\\');
    if (name.empty() || name.size() + 1 > kMaxNameLength) {
        DebugOut("Invalid entry name\n");
        return false;
    }
    for (const Entry& e : m_entries) {
        if (e.library != 0 && e.name == name && e.time >= time) {
            DebugOut("File is not more recent than the existing library\n");
            return false;
        }
    }
    // Pair 200 would be written but never read back.
    if (m_nextLibrary >= kMaxLibraries) {
        DebugOut("Too many resource libraries in %s\n", m_basePath.c_str());
        return false;
    }

    // The new pair's files are the library's own and grow in place: never opened through a link,
    // nor as a FIFO or a device. The header is made by this library's first add (at Init nothing
    // stood at its name that could be read as one); a data file an add stopped before its record
    // left behind is appended to, as the offsets in the records allow.
    const std::string headerName = HeaderName(m_basePath, m_nextLibrary);
    const std::string dataName = DataName(m_basePath, m_nextLibrary);
    const bool newHeader = !m_pairStarted;
    std::FILE* header = pf::OpenOwnFileToAppend(headerName, newHeader);
    if (!header) {
        DebugOut("Could not open header file!\n");
        return false;
    }
    std::FILE* dataFile = pf::OpenOwnFileToAppend(dataName);
    if (!dataFile) {
        std::fclose(header);
        if (newHeader) pf::DeleteFile(headerName);
        DebugOut("Could not open data file!\n");
        return false;
    }
    m_pairStarted = true;

    // Unbuffered: a failed write must leave nothing in a buffer that a later close would append
    // after the files were cut back.
    std::setvbuf(header, nullptr, _IONBF, 0);
    std::setvbuf(dataFile, nullptr, _IONBF, 0);

    const std::uint8_t* blob = static_cast<const std::uint8_t*>(data);
    std::uint32_t stored = size;
    std::vector<std::uint8_t> work;
    if (method != brevan::kMethodStored) {
        std::uint64_t capacity = 2 * std::uint64_t(size) + 5000;
        std::uint32_t packed = 0;
        if (capacity <= 0xFFFFFFFFu) {
            work.resize(capacity);
            packed = g_BrevanCompress[method](blob, work.data(), size, std::uint32_t(capacity), level);
        }
        // A method that cannot pack this input, or packs it larger, stores it plainly.
        if (packed == 0 || packed > size) {
            method = brevan::kMethodStored;
        } else {
            blob = work.data();
            stored = packed;
        }
    }

    // The blob goes in first: a record must never point at bytes that were not written.
    bool ok = std::fseek(dataFile, 0, SEEK_END) == 0;
    std::uint64_t offset = ok ? std::uint64_t(ftello(dataFile)) : 0;
    ok = ok && offset + stored <= 0xFFFFFFFFu;
    ok = ok && std::fwrite(blob, 1, stored, dataFile) == stored && std::fflush(dataFile) == 0;
    if (!ok) {
        if (ftruncate(fileno(dataFile), off_t(offset)) != 0) { /* the record is not written */
        }
        std::fclose(dataFile);
        std::fclose(header);
        DebugOut("Could not write data file!\n");
        return false;
    }

    std::vector<std::uint8_t> record(20 + name.size() + 1, 0);
    Put32(record.data(), std::uint32_t(name.size() + 1));
    Put32(record.data() + 4, std::uint32_t(time));
    Put32(record.data() + 8, std::uint32_t(method));
    Put32(record.data() + 12, stored);
    Put32(record.data() + 16, std::uint32_t(offset));
    std::memcpy(record.data() + 20, name.c_str(), name.size() + 1);
    std::fseek(header, 0, SEEK_END);
    std::uint64_t headerEnd = std::uint64_t(ftello(header));
    ok = std::fwrite(record.data(), 1, record.size(), header) == record.size() && std::fflush(header) == 0;
    if (!ok) {
        if (ftruncate(fileno(header), off_t(headerEnd)) != 0) { /* nothing more to undo */
        }
        if (ftruncate(fileno(dataFile), off_t(offset)) != 0) { /* as above */
        }
        DebugOut("Could not write header file!\n");
    }
    std::fclose(dataFile);
    std::fclose(header);
    return ok;
}

CBrevanNamedFile* CBrevanResourceLibrary::OpenStream(const char* name, const char* mode, bool stream) {
    if (!name || !mode || (std::strcmp(mode, "r") != 0 && std::strcmp(mode, "rb") != 0)) {
        BrevanDebugMessageStub("Mode failure for %s(%s)\nResource Files Only Allow r or rb access modes.\n",
                               name ? name : "", mode ? mode : "");
        return nullptr;
    }
    if (stream && !m_streaming) {
        BrevanDebugMessageStub("Cannot stream file because %s from resource file %s is not a streaming res\n",
                               name, m_basePath.c_str());
        return nullptr;
    }
    std::string path = LoosePath(name);
    auto* file = new CBrevanNamedFile;
    if (!file->Open(path.c_str(), mode)) {
        BrevanDebugMessageStub("Could Not Open %s(%s)\n", path.c_str(), mode);
        delete file;
        return nullptr;
    }
    return file;
}

void BrevanCloseResourceStream(CBrevanNamedFile* file) {
    if (!file) return;
    file->Close();
    delete file;
}
