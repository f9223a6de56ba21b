/*
 * Holds the table file as one block of bytes and answers lookups straight from it, without
 * unpacking the entries. ReadFile checks the whole file once; after that the other methods trust
 * the terminators and lengths and walk the block with plain strlen. BuildIndex turns the walk into
 * an array of offsets by id, which GetEntry, HasEntry and FindPath depend on. Whatever inserts or
 * removes bytes in the block must rebuild that index, since the offsets behind the change move.
 */
#include "restable/PovTableReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/BrevanBytes.h"
#include "platform/fs.h"

namespace {

using brevan::Get32;

// Folds ASCII letters only; other characters must match byte for byte. "Art/Car" and "art\car"
// compare equal.
char Fold(char c) {
    if (c >= 'A' && c <= 'Z') return char(c - 'A' + 'a');
    return c == '/' ? '\\' : c;
}

bool EqualFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

// An empty needle is found in every text, so FindPath with an empty name and exact false returns
// the first id in its range that has an entry.
bool ContainsFolded(std::string_view hay, std::string_view needle) {
    if (needle.size() > hay.size()) return false;
    for (std::size_t i = 0; i + needle.size() <= hay.size(); ++i)
        if (EqualFolded(hay.substr(i, needle.size()), needle)) return true;
    return false;
}

void SetError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

}  // namespace

// One slot for each id from 0 to 65535, so an id is its own subscript. Offset 0 can mean "no
// entry" because entries start at 1056, behind the header.
CPovTableReader::CPovTableReader() : m_index(kMaxId + 1, 0) {}

CPovTableReader::~CPovTableReader() = default;

std::int32_t CPovTableReader::Count() const {
    return m_block.size() >= kHeaderSize ? std::int32_t(Get32(m_block.data() + 12)) : 0;
}

// Writes the low byte first, so 258 is stored as 2, 1, 0, 0. There is no size check: the block
// must already hold a header.
void CPovTableReader::SetCount(std::int32_t count) {
    for (int i = 0; i < 4; ++i) m_block[12 + i] = std::uint8_t(std::uint32_t(count) >> (8 * i));
}

std::int32_t CPovTableReader::GetCount() const { return Count(); }

bool CPovTableReader::ReadFile(const char* path, std::string* error) {
    // Both are emptied before anything can fail, because HasEntry looks only at the index and
    // would otherwise go on finding entries of the previous table.
    m_block.clear();
    std::fill(m_index.begin(), m_index.end(), 0);
    if (!path || !*path) {
        SetError(error, "couldn't open resource table file");
        return false;
    }
    std::FILE* f = pf::OpenFile(path, "rb");
    if (!f) {
        int code = pf::MissingFileError(path);
        if (code == pf::kErrorFileNotFound)
            SetError(error, std::string("file not found:") + path);
        else if (code == pf::kErrorPathNotFound)
            SetError(error, std::string("path not found:") + path);
        else
            SetError(error, "couldn't open resource table file");
        return false;
    }
    std::int64_t size = pf::FileSize(path);
    if (size <= 0) {
        std::fclose(f);
        SetError(error, "couldn't get resource table file size");
        return false;
    }
    // Offsets in the index are 32 bits wide, so a block of 4 GiB or more could not be addressed.
    if (size >= 0x100000000LL) {
        std::fclose(f);
        SetError(error, "resource table file size too big (>4 gig !!!)");
        return false;
    }
    // The file is read into a local block and handed to m_block only after the signature matches,
    // so the failures up to there leave the table empty.
    std::vector<std::uint8_t> block;
    try {
        block.resize(std::size_t(size));
    } catch (const std::bad_alloc&) {
        std::fclose(f);
        char text[80];
        std::snprintf(text, sizeof text, "out of memory, requested block size: %d bytes", int(size));
        SetError(error, text);
        return false;
    }
    std::size_t got = std::fread(block.data(), 1, block.size(), f);
    // The error flag has to be fetched before fclose, after which f may no longer be used.
    bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (readError) {
        SetError(error, "ReadFile failure");
        return false;
    }
    if (got != block.size()) {
        SetError(error, "ReadFile reported success, but bytes read counter is wrong");
        return false;
    }
    // The 11 bytes are the ten characters of the signature and its zero byte.
    if (block.size() < 11 || std::memcmp(block.data(), kSignature, 11) != 0) {
        SetError(error, "invalid file signature (file created with previous version?)");
        return false;
    }
    m_block = std::move(block);
    bool sound = m_block.size() >= kHeaderSize && Count() >= 0;
    // GetDirectory reads a directory as a C string, so each needs a zero within its own 260 bytes.
    for (int n = 0; sound && n < 4; ++n) {
        const std::uint8_t* dir = m_block.data() + kDirectoryOffset + n * kDirectorySize;
        sound = std::memchr(dir, 0, kDirectorySize) != nullptr;
    }
    if (sound) {
        // Every entry the count covers, up to an end marker, must lie whole inside the file
        // (the walk of EntriesEnd, with each step checked before it is taken).
        std::uint32_t at = kHeaderSize;
        // A count larger than the number of entries is accepted when the file ends exactly behind
        // an entry; the walk then just stops early.
        for (std::int32_t taken = 0; taken < Count() && at < m_block.size(); ++taken) {
            // 12 bytes are the least an entry takes besides the characters of its path: id,
            // holder, terminator and 3 pad bytes. The subtraction cannot wrap because the loop
            // condition keeps at below the block size.
            if (m_block.size() - at < 12) {
                sound = false;
                break;
            }
            // An end marker is not damage: sound stays true and the bytes behind it are not
            // checked.
            if (Get32(m_block.data() + at) > kMaxId) break;
            const void* end = std::memchr(m_block.data() + at + 8, 0, m_block.size() - at - 8);
            std::size_t n =
                end ? std::size_t(static_cast<const std::uint8_t*>(end) - (m_block.data() + at + 8)) : 0;
            // A path of 5 characters makes an entry of 17 bytes, so one at 1056 is followed by the
            // next at 1073. Without a terminator n is 0 and the test of end refuses the file.
            if (!end || n > kMaxPath || m_block.size() - at < 12 + n) {
                sound = false;
                break;
            }
            at += std::uint32_t(12 + n);
        }
    }
    // The index needs no clearing here, as BuildIndex has not run since it was zeroed above.
    if (!sound) {
        m_block.clear();
        SetError(error, "damaged resource table file");
        return false;
    }
    BuildIndex();
    return true;
}

// Walks the entries the count covers; the checks of ReadFile (or the writer's own edits) make
// every step stay inside the block.
std::uint32_t CPovTableReader::EntriesEnd(std::int32_t* taken) const {
    // Two entries with paths of 5 and 8 characters give 1056 + 17 + 20 = 1093 and a taken of 2. An
    // empty block gives 1056 and 0.
    std::int32_t n = 0;
    std::uint32_t at = kHeaderSize;
    if (m_block.size() >= kHeaderSize) {
        for (; n < Count() && at + 12 <= m_block.size(); ++n) {
            if (Get32(m_block.data() + at) > kMaxId) break;
            at += std::uint32_t(12 + std::strlen(reinterpret_cast<const char*>(m_block.data()) + at + 8));
        }
    }
    if (taken) *taken = n;
    return at;
}

void CPovTableReader::BuildIndex() {
    std::fill(m_index.begin(), m_index.end(), 0);
    if (m_block.size() < kHeaderSize) return;
    std::uint32_t at = kHeaderSize;
    for (std::int32_t taken = 0; taken < Count() && at + 12 <= m_block.size(); ++taken) {
        std::uint32_t id = Get32(m_block.data() + at);
        if (id > kMaxId) break;
        // A later entry with the same id overwrites the offset of the earlier one. Once the later
        // one is removed and the index rebuilt, the earlier one is found again.
        m_index[id] = at;
        at += std::uint32_t(12 + std::strlen(reinterpret_cast<const char*>(m_block.data()) + at + 8));
    }
}

// On failure entry is left as it was. The path is a view into m_block, so it must not be used
// after an edit or another ReadFile.
bool CPovTableReader::GetEntry(std::uint32_t id, Entry& entry) const {
    if (id > kMaxId || m_index[id] == 0) return false;
    const std::uint8_t* p = m_block.data() + m_index[id];
    entry.id = Get32(p);
    entry.holder = std::int32_t(Get32(p + 4));
    entry.path = reinterpret_cast<const char*>(p + 8);
    return true;
}

int CPovTableReader::FindPath(const char* name, bool exact, int first, int end) const {
    if (!name) return -1;
    if (first < 0) first = 0;
    if (end > int(kMaxId) + 1) end = int(kMaxId) + 1;
    std::string_view wanted(name);
    // Goes through the ids in order, not through the entries as they lie in the file, which is
    // what makes the lowest id win. A range that is empty after clamping gives -1.
    for (int id = first; id < end; ++id) {
        Entry e;
        if (!GetEntry(std::uint32_t(id), e)) continue;
        if (exact ? EqualFolded(e.path, wanted) : ContainsFolded(e.path, wanted)) return id;
    }
    return -1;
}

// A directory that is not set gives true with an empty text, so callers have to test the text as
// well as the result.
bool CPovTableReader::GetDirectory(std::string& out, int n) const {
    out.clear();
    if (n < 0 || n > 3 || m_block.size() < kHeaderSize) return false;
    out = reinterpret_cast<const char*>(m_block.data() + kDirectoryOffset + n * kDirectorySize);
    return true;
}
