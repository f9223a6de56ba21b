/*
 * Turns the bytes of a data file into a table of records indexed by data id, answers typed reads
 * from it and writes the table back out. Both loaders end in LoadFromMemory, which checks each
 * record before its slot points at it, so the read methods rely on sizes that already fit. A read
 * goes through Find to the slot, then View decodes the header, and the dictionary supplies the
 * value the slot lacks. Setters build a complete record in a buffer of their own and pass it to
 * SetRecord, which applies the same checks as loading.
 */
#include "assets/DataFile.h"

#include <algorithm>
#include <cstring>

#include "assets/AssetLog.h"

using namespace datafmt;

namespace {

int g_liveDataFiles = 0;

size_t ValueSize(uint32_t type) {
    switch (type) {
    case CDataDictionary::TYPE_INT:
    case CDataDictionary::TYPE_FLOAT: return 4;
    case CDataDictionary::TYPE_VECTOR: return 12;
    default: return 1;
    }
}

// A record whose header claims more values than its bytes hold, or a type we do not know,
// would make every later read go outside the record.
bool RecordIsSound(uint32_t type, int16_t size, uint16_t lastIndex) {
    if (size < 0) return false;
    switch (type) {
    case CDataDictionary::TYPE_INT:
    case CDataDictionary::TYPE_FLOAT:
    // Three floats have lastIndex 2 and need (2 + 1) * 4 = 12 bytes. A larger size passes as well,
    // since the extra bytes are never read as values.
    case CDataDictionary::TYPE_VECTOR: return (size_t(lastIndex) + 1) * ValueSize(type) <= size_t(size);
    // No terminator is demanded here, because GetString also stops at the record's size.
    case CDataDictionary::TYPE_STRING: return size >= 1;
    default: return false;
    }
}

// Checks nothing, so the caller must have 12 readable bytes at rec. The result's values pointer
// aims into the same memory and lives no longer than the record does.
CDataFile::SRecord View(const uint8_t* rec) {
    CDataFile::SRecord r;
    r.dataId = GetI32(rec);
    r.type = GetU32(rec + 4);
    r.size = GetI16(rec + 8);
    r.lastIndex = GetU16(rec + 10);
    r.values = rec + CDataFile::kRecordHeaderSize;
    return r;
}

}  // namespace

CDataFile::CDataFile(const CDataDictionary* dictionary) : m_dictionary(dictionary) {
    // The table gets its length here and keeps it. Without a dictionary it has no slots, so every
    // id fails the range checks.
    m_slots.resize(dictionary ? dictionary->GetTableLength() : 0);
    ++g_liveDataFiles;
}

CDataFile::~CDataFile() { --g_liveDataFiles; }

int CDataFile::GetLiveCount() { return g_liveDataFiles; }

// Slots are emptied along with m_bytes because in-place records point into it. The table length
// and the user name survive, so a name set before loading is still there afterwards.
void CDataFile::Reset() {
    for (Slot& s : m_slots) {
        s.record = nullptr;
        s.own.clear();
    }
    m_bytes.clear();
    m_byteCount = -1;
    m_loaded = false;
    m_fileOrder.clear();
    m_fileOffsets.clear();
    m_rejected = 0;
}

// --- reading ---------------------------------------------------------------------------------

bool CDataFile::LoadFromMemory(std::vector<uint8_t> bytes, bool inPlace) {
    Reset();
    m_inPlace = inPlace;
    m_bytes = std::move(bytes);
    m_byteCount = long(m_bytes.size());
    const size_t length = m_bytes.size();
    if (length == 0) {  // an empty file is a data file without records
        m_loaded = true;
        return true;
    }
    // Anything shorter than 8 bytes cannot hold the two words compared here. A file that passes
    // but ends within the header skips the loop and loads without records.
    if (length < 8 || GetU32(m_bytes.data()) != 2 || GetU32(m_bytes.data() + 4) != 2) {
        m_bytes.clear();
        m_byteCount = -1;
        return false;
    }
    size_t off = CDataDictionary::kHeaderSize;
    while (off < length) {
        // Cannot wrap, as off is below length here. Leftover bytes too few for a record header
        // count as one rejected record.
        if (length - off < kRecordHeaderSize) {
            ++m_rejected;
            break;
        }
        const uint8_t* rec = m_bytes.data() + off;
        SRecord r = View(rec);
        // Past a negative size or a record running off the end nothing can be trusted.
        if (r.size < 0 || off + kRecordHeaderSize + size_t(r.size) > length) {
            ++m_rejected;
            break;
        }
        size_t total = kRecordHeaderSize + size_t(r.size);
        if (r.dataId < 0 || size_t(r.dataId) >= m_slots.size() ||
            !RecordIsSound(r.type, r.size, r.lastIndex)) {
            ++m_rejected;
        } else {
            // When an id occurs twice the later record takes the slot, while m_fileOrder keeps
            // both entries.
            Slot& slot = m_slots[size_t(r.dataId)];
            if (inPlace) {
                slot.own.clear();
                // Points straight into m_bytes, which therefore must not change or reallocate
                // until the next Reset.
                slot.record = rec;
            } else {
                slot.own.assign(rec, rec + total);
                slot.record = slot.own.data();
            }
            m_fileOrder.push_back(r.dataId);
            if (inPlace) m_fileOffsets.push_back(off);
        }
        // Refused records are stepped over too, since their size was plausible: with size 8 the
        // next record starts 20 bytes on, and one bad record costs only itself.
        off += total;
    }
    // Every slot now has its own copy, so the loaded bytes can go.
    if (!inPlace) {
        m_bytes.clear();
        m_bytes.shrink_to_fit();
    }
    m_loaded = true;
    return true;
}

bool CDataFile::LoadFromAsset(IAssetSource& source, int assetId, bool inPlace) {
    Reset();
    m_assetId = assetId;
    std::vector<uint8_t> bytes;
    // An asset without bytes is a failure here, although LoadFromMemory accepts empty input as a
    // file without records.
    if (!source.LoadAsset(assetId, bytes) || bytes.empty()) {
        assetlog::Printf("Unable to load asset %d", assetId);
        return false;
    }
    if (!LoadFromMemory(std::move(bytes), inPlace)) {
        assetlog::Printf("Invalid or missing ZANK Data file (asset %d)", assetId);
        return false;
    }
    m_assetId = assetId;
    if (m_rejected > 0)
        assetlog::Printf("Data file of asset %d: %d damaged record(s) ignored", assetId, m_rejected);
    return true;
}

bool CDataFile::Load(const std::string& path, bool inPlace) {
    Reset();
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) return false;
    return LoadFromMemory(std::move(bytes), inPlace);
}

const uint8_t* CDataFile::Find(TDataID id) const {
    if (id < 0 || size_t(id) >= m_slots.size()) return nullptr;
    return m_slots[size_t(id)].record;
}

// The values in out are not copied: they point into the file's storage, and replacing this record
// or loading again ends their validity.
bool CDataFile::GetRecord(TDataID id, SRecord& out) const {
    const uint8_t* rec = Find(id);
    if (!rec) return false;
    out = View(rec);
    return true;
}

// Reads the loaded bytes rather than the slots, so records changed by SetRecord still appear here
// as they were loaded.
bool CDataFile::GetRecordInFileOrder(size_t n, SRecord& out) const {
    if (!m_inPlace || n >= m_fileOffsets.size()) return false;
    out = View(m_bytes.data() + m_fileOffsets[n]);
    return true;
}

bool CDataFile::HasRecord(TDataID id) const { return Find(id) != nullptr; }

// The file type comes through GetInt, so a file that stores none is judged by the dictionary's
// default for id 0. Success of that read also proves m_dictionary is not null.
bool CDataFile::IsValidDataId(TDataID id) const {
    int32_t fileType = 0;
    if (!GetInt(0, fileType)) return false;
    const CDataDictionary::SFileEntry* entry = m_dictionary->GetFileEntry(fileType);
    return entry && entry->Lists(id);
}

bool CDataFile::GetScalar(TDataID id, uint32_t type, void* out, size_t valueSize, int index) const {
    if (!m_dictionary) return false;
    // Id 0 must skip this check: IsValidDataId reads id 0 through this very method and would
    // recurse without end.
    if (id != 0 && !IsValidDataId(id)) return false;
    const CDataDictionary::SEntry* e = m_dictionary->GetEntry(id);
    if (!e || e->type != type) return false;
    // With lastIndex 2 in a float record, index 2 copies the 4 bytes at offset 8, while index 3
    // falls through to the default and still returns true.
    if (StoresValue(id, type, index)) {
        std::memcpy(out, View(Find(id)).values + size_t(index) * valueSize, valueSize);
        return true;
    }
    std::memcpy(out, e->defaultValue, valueSize);
    return true;
}

bool CDataFile::StoresValue(TDataID id, uint32_t type, int index) const {
    const uint8_t* rec = Find(id);
    if (!rec) return false;
    const SRecord r = View(rec);
    // A negative index would read in front of the values: it gets the default.
    return r.type == type && index >= 0 && index <= int(r.lastIndex);
}

bool CDataFile::GetInt(TDataID id, int32_t& out, int index) const {
    uint8_t v[4];
    if (!GetScalar(id, CDataDictionary::TYPE_INT, v, 4, index)) return false;
    out = GetI32(v);
    return true;
}

bool CDataFile::GetFloat(TDataID id, float& out, int index) const {
    return GetScalar(id, CDataDictionary::TYPE_FLOAT, &out, 4, index);
}

bool CDataFile::GetVector(TDataID id, float out[3], int index) const {
    return GetScalar(id, CDataDictionary::TYPE_VECTOR, out, 12, index);
}

// Returns true with an empty buffer when the file stores no text; on false the buffer is
// untouched. Long text is cut to fit: "hello" with length 4 becomes "hel".
bool CDataFile::GetString(TDataID id, char* buffer, size_t length) const {
    if (!m_dictionary || !buffer || length == 0) return false;
    if (id != 0 && !IsValidDataId(id)) return false;
    const CDataDictionary::SEntry* e = m_dictionary->GetEntry(id);
    if (!e || e->type != CDataDictionary::TYPE_STRING) return false;
    buffer[0] = '\0';
    const uint8_t* rec = Find(id);
    if (rec) {
        SRecord r = View(rec);
        if (r.type == CDataDictionary::TYPE_STRING) {
            // The text ends at its terminator or at the end of the record, whichever is first.
            const char* text = reinterpret_cast<const char*>(r.values);
            size_t n = strnlen(text, size_t(r.size));
            n = std::min(n, length - 1);
            std::memcpy(buffer, text, n);
            buffer[n] = '\0';
        }
    }
    return true;
}

// Counts stored values only: 0 means that reads get the default, not that they fail.
int CDataFile::GetValueCount(TDataID id) const {
    const uint8_t* rec = Find(id);
    return rec ? int(View(rec).lastIndex) + 1 : 0;
}

// --- writing ---------------------------------------------------------------------------------

bool CDataFile::SetRecord(const uint8_t* record, size_t length) {
    if (!record || length < kRecordHeaderSize) return false;
    SRecord r = View(record);
    if (r.size < 0 || kRecordHeaderSize + size_t(r.size) > length) return false;
    if (r.dataId < 0 || size_t(r.dataId) >= m_slots.size()) return false;
    if (!RecordIsSound(r.type, r.size, r.lastIndex)) return false;
    Slot& slot = m_slots[size_t(r.dataId)];
    // Replacing a record keeps its place in the order; only an id new to the table is appended.
    if (!slot.record) m_fileOrder.push_back(r.dataId);
    slot.own.assign(record, record + kRecordHeaderSize + size_t(r.size));
    slot.record = slot.own.data();
    m_loaded = true;
    return true;
}

// Leaves lastIndex at 0, so the result counts as one value, the default. The buffer is oversized
// and SetScalar trims it.
void CDataFile::InitRecordFromDefault(TDataID id, std::vector<uint8_t>& rec) const {
    rec.assign(kRecordHeaderSize + kMaxStringSize + 1, 0);
    uint32_t uid = uint32_t(id);
    std::memcpy(rec.data(), &uid, 4);
    const CDataDictionary::SEntry* e = m_dictionary ? m_dictionary->GetEntry(id) : nullptr;
    if (!e) return;
    std::memcpy(rec.data() + 4, &e->type, 4);
    uint16_t size = uint16_t(e->size);
    std::memcpy(rec.data() + 8, &size, 2);
    if (e->type <= CDataDictionary::TYPE_VECTOR)
        std::memcpy(rec.data() + kRecordHeaderSize, e->defaultValue, ValueSize(e->type));
}

// Does not ask whether the file type lists the id. A value set on an unlisted id is stored, but it
// can be neither read nor saved until the type lists it.
bool CDataFile::SetScalar(TDataID id, uint32_t type, const void* value, size_t valueSize, int index,
                          int limit) {
    if (!m_dictionary || id < 0 || size_t(id) >= m_slots.size()) return false;
    const CDataDictionary::SEntry* e = m_dictionary->GetEntry(id);
    if (!e || e->type != type) return false;
    // A separate buffer is needed because old may point into slot.own, which SetRecord overwrites.
    std::vector<uint8_t> rec;
    const uint8_t* old = Find(id);
    int last = 0;
    if (old && View(old).type == type) {
        SRecord r = View(old);
        last = r.lastIndex;
        rec.assign(old, old + kRecordHeaderSize + size_t(r.size));
    } else {
        InitRecordFromDefault(id, rec);
    }
    // Allows replacing a value or appending the next one, never leaving a gap. An id without a
    // record starts with last 0, so setting index 1 succeeds and index 0 then holds the default;
    // index 2 is refused.
    if (index < 0 || index > last + 1 || index >= limit) return false;
    last = std::max(last, index);
    // Derived from the value count: appending index 3 to three ints gives 4 * 4 = 16 bytes. Spare
    // bytes the old record carried are dropped.
    size_t size = size_t(last + 1) * valueSize;
    rec.resize(kRecordHeaderSize + size, 0);
    uint16_t size16 = uint16_t(size), last16 = uint16_t(last);
    std::memcpy(rec.data() + 4, &type, 4);
    std::memcpy(rec.data() + 8, &size16, 2);
    std::memcpy(rec.data() + 10, &last16, 2);
    std::memcpy(rec.data() + kRecordHeaderSize + size_t(index) * valueSize, value, valueSize);
    return SetRecord(rec.data(), rec.size());
}

bool CDataFile::SetInt(TDataID id, int32_t value, int index) {
    // Low byte first, so 258 is stored as 02 01 00 00.
    uint8_t v[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    return SetScalar(id, CDataDictionary::TYPE_INT, v, 4, index, kMaxIntValues);
}

bool CDataFile::SetFloat(TDataID id, float value, int index) {
    return SetScalar(id, CDataDictionary::TYPE_FLOAT, &value, 4, index, kMaxIntValues);
}

bool CDataFile::SetVector(TDataID id, float x, float y, float z, int index) {
    float v[3] = {x, y, z};
    return SetScalar(id, CDataDictionary::TYPE_VECTOR, v, 12, index, kMaxVectorValues);
}

bool CDataFile::SetString(TDataID id, const char* text) {
    if (!m_dictionary || id < 0 || size_t(id) >= m_slots.size() || !text) return false;
    const CDataDictionary::SEntry* e = m_dictionary->GetEntry(id);
    if (!e || e->type != CDataDictionary::TYPE_STRING) return false;
    // At most 1023 characters are kept, leaving room for the terminator, which the zero-filled
    // buffer already provides.
    size_t len = std::min(std::strlen(text), kMaxStringSize - 1);
    std::vector<uint8_t> rec(kRecordHeaderSize + len + 1, 0);
    uint32_t uid = uint32_t(id), type = CDataDictionary::TYPE_STRING;
    uint16_t size = uint16_t(len + 1), last = 0;
    std::memcpy(rec.data(), &uid, 4);
    std::memcpy(rec.data() + 4, &type, 4);
    std::memcpy(rec.data() + 8, &size, 2);
    std::memcpy(rec.data() + 10, &last, 2);
    std::memcpy(rec.data() + kRecordHeaderSize, text, len);
    return SetRecord(rec.data(), rec.size());
}

bool CDataFile::IsWrittenOnSave(TDataID id) const {
    const uint8_t* rec = Find(id);
    if (!rec) return false;
    // The file type is what makes the rest of the file readable, so it is always kept.
    if (id != 0 && !IsValidDataId(id)) return false;
    SRecord r = View(rec);
    if (r.type == CDataDictionary::TYPE_STRING) return r.size > 0 && r.values[0] != '\0';
    // A found record implies a table with slots, and so a dictionary.
    const CDataDictionary::SEntry* e = m_dictionary->GetEntry(id);
    // Only a single value equal to the default can be left out. Dropping a longer record would
    // also lose its count, even if each value matched.
    if (r.lastIndex == 0 && e && e->type == r.type &&
        std::memcmp(r.values, e->defaultValue, ValueSize(r.type)) == 0)
        return false;
    return true;
}

// Not const: the user name becomes a record of this file and stays after saving. Output runs by
// data id with one record per slot, so the loaded order and duplicates are not reproduced.
void CDataFile::SaveToMemory(std::vector<uint8_t>& out) {
    if (!m_userName.empty()) SetString(1, m_userName.c_str());
    out.clear();
    // LoadFromMemory requires the first two words to be 2 and does not look at the third.
    PutU32(out, 2);
    PutU32(out, 2);
    PutU32(out, 0xFFFFFFFFu);
    for (size_t id = 0; id < m_slots.size(); ++id) {
        if (!IsWrittenOnSave(TDataID(id))) continue;
        const uint8_t* rec = m_slots[id].record;
        out.insert(out.end(), rec, rec + kRecordHeaderSize + size_t(View(rec).size));
    }
}

bool CDataFile::Save(const std::string& path) {
    std::vector<uint8_t> bytes;
    SaveToMemory(bytes);
    return WriteWholeFile(path, bytes);
}
