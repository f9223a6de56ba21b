/*
 * Builds the list of saved tracks a player can pick from. A scan collects and sorts a location's
 * file names, each remaining file is read and its header checked, and records that pass the filter
 * flags become entries. Refresh starts from an empty list, while further Build calls append other
 * locations to the same entries. The header check in trackrecord stands apart from the list so
 * that other readers can apply the same rules.
 */
#include "assets/TrackFileList.h"

#include <algorithm>
#include <cstring>

#include "assets/FileSaver.h"
#include "assets/PieceTables.h"
#include "platform/fs.h"
#include "platform/text.h"

namespace {

// Joins the bytes as unsigned values, so a high top byte does not shift into a sign bit: FF FF FF
// FF gives -1.
int32_t ReadInt32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                uint32_t(p[3]) << 24);
}

int CompareNoCase(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // The cast matters because tolower is undefined for negative values other than EOF, which
        // bytes above 0x7F become where char is signed.
        const int x = std::tolower(static_cast<unsigned char>(a[i]));
        const int y = std::tolower(static_cast<unsigned char>(b[i]));
        if (x != y) return x - y;
    }
    // When one name is the start of the other, the shorter sorts first: "oval" comes before
    // "Oval2".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool EndsWith(const std::string& s, const char* tail) {
    const std::size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

}  // namespace

namespace trackrecord {

int GridCellsForIndex(int gridSizeIndex) {
    switch (gridSizeIndex) {
    case gridsize::kSmall: return 8;
    case gridsize::kLarge: return 16;
    default: return 0;
    }
}

bool ReadCurrentHeader(const uint8_t* data, std::size_t size, SHeader& out, std::string* why) {
    auto refuse = [why](const std::string& text) {
        if (why) *why = text;
        return false;
    };
    // 28 bytes reach just past the theme, the last field read here, at offset 24.
    if (!data || size < 28) return refuse("too short for a track header");
    const int version = ReadInt32(data + 12);
    // Checked before the record size, so a record of another version is refused for its version
    // and not for its length.
    if (version != kCurrentVersion) return refuse("track version " + std::to_string(version) + ", not 5");
    if (size < kRecordSize)
        return refuse("version 5 track of " + std::to_string(size) + " bytes, not " + std::to_string(kRecordSize));
    const int index = ReadInt32(data + 20);
    const int theme = ReadInt32(data + 24);
    // GridCellsForIndex answers 0 for an unknown index, which serves here as the validity test.
    if (GridCellsForIndex(index) == 0) return refuse("grid size index " + std::to_string(index) + " is not 0 or 1");
    if (CPieceTables::GetThemeBase(theme) < 0) return refuse("world theme " + std::to_string(theme) + " is not 0 to 3");
    // Written only after all checks have passed, so a refused record leaves out unchanged.
    out.gridSizeIndex = index;
    out.theme = theme;
    out.routeByte = data[kRouteByteOffset];
    return true;
}

}  // namespace trackrecord

bool CTrackFileList::IsPlainFileName(const std::string& name) {
    // "." and ".." are the folder and its parent; dots inside a name are its own.
    if (name.empty() || name == "." || name == "..") return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        // Without the cast, bytes above 0x7F could be negative and count as control characters,
        // refusing names with accented letters.
        const unsigned char u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F || c == '/' || c == '\\' || c == ':';
    });
}

bool CTrackFileList::Open() {
    Close();
    m_open = true;
    return true;
}

void CTrackFileList::Close() {
    m_open = false;
    m_entries.clear();
    m_names.clear();
}

// Open empties the list first; to add a second location, call Build instead.
void CTrackFileList::Refresh(int location, int flags) {
    Open();
    Build(location, flags);
}

void CTrackFileList::ScanNames(int location) {
    m_names.clear();
    m_store.ScanDirectory(m_names, location, "*.*");
    std::stable_sort(m_names.begin(), m_names.end(),
                     [](const std::string& a, const std::string& b) { return CompareNoCase(a, b) < 0; });
    // The length test drops a file named just ".trk", which would have an empty display name.
    std::erase_if(m_names, [](const std::string& n) {
        return !IsPlainFileName(n) || CompareNoCase(n, "AutoSaved.trk") == 0 || n.size() < 5 ||
               !EndsWith(n, ".trk");
    });
}

void CTrackFileList::Build(int location, int flags) {
    ScanNames(location);
    for (const std::string& name : m_names) {
        auto entry = std::make_unique<STrackEntry>();
        // An entry that fails either step is freed with its unique_ptr and never reaches the list.
        if (ReadTrackHeader(name, location, *entry) && Passes(*entry, flags))
            m_entries.push_back(std::move(entry));
    }
    m_names.clear();
}

// Demands the exact length, where ReadCurrentHeader alone also accepts longer data.
bool CTrackFileList::ParseHeader(const uint8_t* bytes, std::size_t size, STrackEntry& entry) {
    trackrecord::SHeader header;
    if (!bytes || size != kTrackBytes || !trackrecord::ReadCurrentHeader(bytes, size, header)) {
        entry.gridSize = entry.theme = -1;
        return false;
    }
    entry.gridSize = header.gridSizeIndex;
    entry.theme = header.theme;
    entry.flagByte = header.routeByte;
    return true;
}

bool CTrackFileList::ReadTrackHeader(const std::string& fileName, int location, STrackEntry& entry) {
    std::vector<uint8_t> bytes;
    // Only a file of a record's length is read: anything else in the folder costs no more than
    // its size.
    if (pf::FileSize(m_store.ReadPath(fileName.c_str(), location)) != static_cast<int64_t>(kTrackBytes) ||
        !m_store.LoadFile(location, fileName.c_str(), bytes) ||
        !ParseHeader(bytes.data(), bytes.size(), entry)) {
        // Set here as well because a wrong size or a failed load skips ParseHeader, which
        // otherwise resets these fields.
        entry.gridSize = entry.theme = -1;
        return false;
    }
    entry.displayName.clear();
    if (fileName.size() > 4 && EndsWith(fileName, ".trk")) {
        const std::size_t cut = fileName.find_last_of("\\/:");
        const std::size_t from = cut == std::string::npos ? 0 : cut + 1;
        // "Oval.trk" has 8 characters, so from 0 and a length of 8 - 4 - 0 give "Oval".
        entry.displayName = fileName.substr(from, fileName.size() - 4 - from);
    }
    entry.shownName = pf::text::TextAsUtf8(entry.displayName);
    entry.fileName = fileName;
    entry.location = location;
    return true;
}

// With flags 0x101 a small grid passes unless it is jungle or its flag byte is 0; a large grid
// needs bit 2 and fails. Bit 4 would also be the mask bit of grid index 2, but parsed headers hold
// only 0 or 1.
bool CTrackFileList::Passes(const STrackEntry& entry, int flags) {
    if (!(flags & kAnyFlagByte) && entry.flagByte == 0) return false;
    // A grid size outside the mask's eight bits never passes (the header may hold any number).
    if (entry.gridSize < 0 || entry.gridSize > 7 || !(flags & (1 << entry.gridSize))) return false;
    if ((flags & kNoJungle) && entry.theme == theme::kJungle) return false;
    if ((flags & kNoIce) && entry.theme == theme::kIce) return false;
    return true;
}

int CTrackFileList::FindByName(const std::string& name) const {
    for (int i = GetCount() - 1; i >= 0; --i)
        if (m_entries[static_cast<std::size_t>(i)]->displayName == name) return i;
    return -1;
}

// Orders display names descending by byte value, so "a" comes before "B". Indices obtained
// earlier, such as from FindByName, may then point to other entries.
void CTrackFileList::SortEntries() {
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const auto& a, const auto& b) { return a->displayName > b->displayName; });
}
