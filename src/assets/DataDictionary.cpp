/*
 * Keeps two id-indexed tables, one of data value records and one of file type entries, and
 * converts both to and from their binary form. The path-based loads and saves only move whole
 * files and leave the format to the memory versions. Loading clears the old table first, so a
 * failed load leaves it empty, and then feeds each accepted record through AddEntry or
 * SetFileEntry, which check the index, store a private copy and repair its texts. Empty slots
 * stand for ids without a record and are not written out.
 */
#include "assets/DataDictionary.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "base/BrevanBytes.h"
#include "platform/fs.h"

namespace datafmt {

uint32_t GetU32(const uint8_t* p) { return brevan::Get32(p); }
int32_t GetI32(const uint8_t* p) { return int32_t(GetU32(p)); }
uint16_t GetU16(const uint8_t* p) { return brevan::Get16(p); }
int16_t GetI16(const uint8_t* p) { return int16_t(GetU16(p)); }

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    // Lowest byte first: 0x01020304 is stored as 04 03 02 01, whatever the byte order of the
    // machine.
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
    return pf::ReadWholeFile(path, out);
}

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    return pf::WriteFileAtomic(path, bytes.data(), bytes.size());
}

}  // namespace datafmt

using namespace datafmt;

// --- records -------------------------------------------------------------------------------

int32_t CDataDictionary::SEntry::DefaultInt() const { return GetI32(defaultValue); }

float CDataDictionary::SEntry::DefaultFloat() const {
    // The default value starts at byte 289 of the record, which is not aligned for a float, so its
    // bytes are copied rather than read through a cast pointer.
    float f;
    std::memcpy(&f, defaultValue, 4);
    return f;
}

void CDataDictionary::SEntry::DefaultVector(float out[3]) const { std::memcpy(out, defaultValue, 12); }

bool CDataDictionary::SFileEntry::Lists(TDataID id) const {
    // The binary search relies on m_listed being sorted by Rebuild. The scan below serves an entry
    // whose ids are filled in but whose lookup is still empty, such as one not yet passed through
    // SetFileEntry.
    if (m_listed.size() != 0 || ids.empty()) return std::binary_search(m_listed.begin(), m_listed.end(), id);
    for (TDataID v : ids)
        if (v == id) return true;
    return false;
}

// The listed ids sorted, rather than a flag per possible id: a file of many short entries each
// naming a high id must not cost a table of every id for each entry.
void CDataDictionary::SFileEntry::Rebuild() {
    m_listed.clear();
    for (TDataID v : ids)
        if (v >= 0 && v <= kMaxDataId) m_listed.push_back(v);
    std::sort(m_listed.begin(), m_listed.end());
    // Unique removes only neighbouring duplicates, hence the sort before it. Ids 7, 3, 7 become 3,
    // 7 in the lookup, while ids itself keeps its order and repeats and is what gets saved.
    m_listed.erase(std::unique(m_listed.begin(), m_listed.end()), m_listed.end());
}

CDataDictionary::SEntry CDataDictionary::MakeEntry(TDataID id, EType type, const char* name,
                                                   const char* description) {
    SEntry e;
    // Records are saved as raw bytes, so the whole struct is cleared: the default value and the
    // space after each text are then zero rather than leftover memory.
    std::memset(&e, 0, sizeof e);
    e.dataId = uint32_t(id);
    e.type = type;
    // A string's size of 1024 is larger than the 39 bytes kept for a default, so size must not be
    // used unchecked as a length for defaultValue.
    e.size = type == TYPE_VECTOR ? 12 : type == TYPE_STRING ? 1024 : 4;
    // Longer texts are cut to fit with their terminator: 20 characters for the name and 255 for
    // the description. A null text becomes an empty one.
    std::snprintf(e.name, sizeof e.name, "%s", name ? name : "");
    std::snprintf(e.description, sizeof e.description, "%s", description ? description : "");
    return e;
}

bool DataDictionaryEntryEquals(const CDataDictionary::SEntry& a, const CDataDictionary::SEntry& b) {
    if (a.dataId != b.dataId || a.type != b.type || a.size != b.size) return false;
    // The comparison stops at the terminator, so bytes left behind it don't make two records
    // differ.
    if (std::strncmp(a.name, b.name, sizeof a.name) != 0) return false;
    if (std::strncmp(a.description, b.description, sizeof a.description) != 0) return false;
    // Only the bytes the value uses are compared, up to the space there is: 4 for an int, 12 for a
    // vector, and 39 for a string with its size of 1024.
    size_t n = a.size < CDataDictionary::kDefaultSize ? a.size : CDataDictionary::kDefaultSize;
    return std::memcmp(a.defaultValue, b.defaultValue, n) == 0;
}

// --- data dictionary -----------------------------------------------------------------------

CDataDictionary::CDataDictionary() = default;
CDataDictionary::~CDataDictionary() = default;

void CDataDictionary::Clear() { m_entries.clear(); }

void CDataDictionary::AddEntry(const SEntry& entry) {
    // The id is unsigned here, so a negative one turned into a record id is far above the limit
    // and is dropped as well.
    if (entry.dataId > uint32_t(kMaxDataId)) return;
    size_t id = entry.dataId;
    if (id >= m_entries.size()) m_entries.resize(id + 1);
    auto copy = std::make_unique<SEntry>(entry);
    // Texts read from a file may lack their terminator; every reader relies on one.
    copy->name[kNameSize - 1] = '\0';
    copy->description[kDescriptionSize - 1] = '\0';
    // Replaces and frees an earlier record with the same id, which ends pointers GetEntry gave out
    // for it. Pointers to other records survive even when the table grows, because only the owning
    // pointers move.
    m_entries[id] = std::move(copy);
}

const CDataDictionary::SEntry* CDataDictionary::GetEntry(TDataID id) const {
    // Null also comes back for an id inside the table that has no record, so callers must check
    // the result even below GetTableLength.
    if (id < 0 || size_t(id) >= m_entries.size()) return nullptr;
    return m_entries[size_t(id)].get();
}

bool CDataDictionary::LoadFromMemory(const uint8_t* buffer, size_t length) {
    Clear();
    if (!buffer || length < 8) return false;
    // The first word tells the two dictionaries apart: 0 here, 1 for the file dictionary.
    if (GetU32(buffer) != 0 || GetU32(buffer + 4) != 2) return false;
    if (length >= kHeaderSize) {
        // The count only sets the table length; it doesn't limit the records read below, and
        // AddEntry grows the table for a higher id. A buffer of 8 to 11 bytes has no count and
        // loads as an empty dictionary.
        uint32_t count = GetU32(buffer + 8);
        if (count > uint32_t(kMaxDataId) + 1) count = uint32_t(kMaxDataId) + 1;
        m_entries.resize(count);
    }
    // A trailing partial record is ignored rather than read past the end.
    for (size_t off = kHeaderSize; off + kRecordSize <= length; off += kRecordSize) {
        SEntry e;
        std::memcpy(&e, buffer + off, kRecordSize);
        AddEntry(e);
    }
    return true;
}

bool CDataDictionary::Load(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) {
        Clear();
        return false;
    }
    return LoadFromMemory(bytes.data(), bytes.size());
}

void CDataDictionary::SaveToMemory(std::vector<uint8_t>& out) const {
    out.clear();
    PutU32(out, 0);
    PutU32(out, 2);
    // This is the table length, not the number of records that follow. Gaps are skipped, which
    // loses nothing because each record carries its own id.
    PutU32(out, uint32_t(m_entries.size()));
    for (const auto& e : m_entries) {
        if (!e) continue;
        const uint8_t* p = reinterpret_cast<const uint8_t*>(e.get());
        // Copying the struct as it lies in memory works only while SEntry has no padding and
        // matches the stored layout; the size check in the header guards its length.
        out.insert(out.end(), p, p + kRecordSize);
    }
}

bool CDataDictionary::Save(const std::string& path) const {
    std::vector<uint8_t> bytes;
    SaveToMemory(bytes);
    return WriteWholeFile(path, bytes);
}

bool CDataDictionary::GetDefaultInt(TDataID id, int32_t& out) const {
    const SEntry* e = GetEntry(id);
    // A missing record or one of another type gives false and leaves out unchanged; values are not
    // converted between types. The float and vector versions keep the same rule.
    if (!e || e->type != TYPE_INT) return false;
    out = e->DefaultInt();
    return true;
}

bool CDataDictionary::GetDefaultFloat(TDataID id, float& out) const {
    const SEntry* e = GetEntry(id);
    if (!e || e->type != TYPE_FLOAT) return false;
    out = e->DefaultFloat();
    return true;
}

bool CDataDictionary::GetDefaultVector(TDataID id, float out[3]) const {
    const SEntry* e = GetEntry(id);
    if (!e || e->type != TYPE_VECTOR) return false;
    e->DefaultVector(out);
    return true;
}

// --- file dictionary -----------------------------------------------------------------------

void CDataDictionary::ClearFileDictionary() { m_fileEntries.clear(); }

void CDataDictionary::SetFileEntry(int32_t fileType, const SFileEntry& entry) {
    if (fileType < 0 || fileType > kMaxFileType) return;
    if (size_t(fileType) >= m_fileEntries.size()) m_fileEntries.resize(size_t(fileType) + 1);
    auto copy = std::make_unique<SFileEntry>(entry);
    if (copy->name.size() >= kNameSize) copy->name.resize(kNameSize - 1);
    // The lookup is rebuilt on the stored copy, so callers may fill in ids alone and needn't call
    // Rebuild themselves.
    copy->Rebuild();
    m_fileEntries[size_t(fileType)] = std::move(copy);
}

const CDataDictionary::SFileEntry* CDataDictionary::GetFileEntry(int32_t fileType) const {
    if (fileType < 0 || size_t(fileType) >= m_fileEntries.size()) return nullptr;
    return m_fileEntries[size_t(fileType)].get();
}

bool CDataDictionary::LoadFileDictionaryFromMemory(const uint8_t* buffer, size_t length) {
    ClearFileDictionary();
    if (!buffer || length < 8) return false;
    if (GetU32(buffer) != 1 || GetU32(buffer + 4) != 2) return false;
    if (length >= kHeaderSize) {
        uint32_t count = GetU32(buffer + 8);
        if (count > uint32_t(kMaxFileType) + 1) count = uint32_t(kMaxFileType) + 1;
        m_fileEntries.resize(count);
    }
    size_t off = kHeaderSize;
    while (off + 12 <= length) {
        const uint8_t* rec = buffer + off;
        int32_t fileType = GetI32(rec);
        int32_t kind = GetI32(rec + 4);
        // Size counts only the bytes after this 12-byte record head, which is why 12 is added
        // wherever the record's end is worked out. Even a size of 0 moves the loop forward.
        int16_t size = GetI16(rec + 8);
        uint16_t lastIndex = GetU16(rec + 10);
        // A negative size would walk backwards for ever, and one past the end would read
        // outside the buffer: the rest of the buffer is damaged, so stop there.
        if (size < 0 || off + 12 + size_t(size) > length) break;
        // Records of another kind, or too short to hold a name, are stepped over by their size.
        if (kind == kIdListRecord && size >= int16_t(kNameSize)) {
            SFileEntry entry;
            char name[kNameSize];
            std::memcpy(name, rec + 12, kNameSize);
            name[kNameSize - 1] = '\0';
            entry.name = name;
            // The id count must fit the record: an entry without ids stores last index 0xFFFF.
            size_t room = (size_t(size) - kNameSize) / 4;
            size_t n = size_t(lastIndex) + 1;
            if (n > room) n = room;
            for (size_t i = 0; i < n; ++i) entry.ids.push_back(GetI32(rec + 12 + kNameSize + 4 * i));
            SetFileEntry(fileType, entry);
        }
        off += 12 + size_t(size);
    }
    return true;
}

bool CDataDictionary::LoadFileDictionary(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) {
        ClearFileDictionary();
        return false;
    }
    return LoadFileDictionaryFromMemory(bytes.data(), bytes.size());
}

void CDataDictionary::SaveFileDictionaryToMemory(std::vector<uint8_t>& out) const {
    out.clear();
    PutU32(out, 1);
    PutU32(out, 2);
    PutU32(out, uint32_t(m_fileEntries.size()));
    for (size_t type = 0; type < m_fileEntries.size(); ++type) {
        const SFileEntry* e = m_fileEntries[type].get();
        if (!e) continue;
        // An id list longer than a record can say is cut to what fits.
        size_t n = e->ids.size();
        // The size field is read back as a signed 16-bit number, so a record may hold 32767 bytes
        // at most. That allows 8186 ids, taking 21 + 4 * 8186 = 32765 bytes.
        size_t maxIds = (32767 - kNameSize) / 4;
        if (n > maxIds) n = maxIds;
        PutU32(out, uint32_t(type));
        PutU32(out, uint32_t(kIdListRecord));
        // Three ids give a size of 33 and a last index of 2, and the record takes 45 bytes with
        // its head.
        PutU16(out, uint16_t(kNameSize + 4 * n));
        PutU16(out, uint16_t(n - 1));  // 0xFFFF for an empty list, as readers expect
        // Cleared first because all 21 bytes are written, including those after a short name.
        char name[kNameSize] = {};
        std::snprintf(name, sizeof name, "%s", e->name.c_str());
        out.insert(out.end(), name, name + kNameSize);
        for (size_t i = 0; i < n; ++i) PutU32(out, uint32_t(e->ids[i]));
    }
}

bool CDataDictionary::SaveFileDictionary(const std::string& path) const {
    std::vector<uint8_t> bytes;
    SaveFileDictionaryToMemory(bytes);
    return WriteWholeFile(path, bytes);
}
