#pragma once
// The resource table file ("ZANK.rtb"): asset id -> path relative to one of four directories,
// with the check-out holder of each entry. Little-endian:
//   0    11   "PovRTB 1.0" and a zero byte        11  1  pad
//   12   i32  entry count (0: no entries)
//   16   4 x 260  directories: working, test, release, archive (zero-terminated, empty or
//                 ending in a separator)
//   1056 entries back to back: u32 id (1-65535; 65536 or more ends the entries), i32 holder
//        (-1 free, else a user id), the path zero-terminated, 3 pad bytes (12 + n bytes in all)
// When an id occurs twice the later entry is the one found.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CPovTableReader {
public:
    static constexpr std::uint32_t kHeaderSize = 1056;
    static constexpr std::uint32_t kDirectorySize = 260;
    static constexpr std::uint32_t kDirectoryOffset = 16;
    static constexpr std::uint32_t kMaxId = 65535;
    static constexpr std::uint32_t kMaxPath = 259;  // characters of a path, terminator aside
    static constexpr const char* kSignature = "PovRTB 1.0";

    struct Entry {
        std::uint32_t id = 0;
        std::int32_t holder = -1;
        std::string_view path;  // points into the table; valid until the table changes
    };

    CPovTableReader();
    virtual ~CPovTableReader();
    CPovTableReader(const CPovTableReader&) = delete;
    CPovTableReader& operator=(const CPovTableReader&) = delete;

    // Loads and indexes the file. On failure error (when given) holds the reason and the table
    // is empty. A damaged file (a directory or path without its terminator, an entry cut
    // short, a negative count) is refused as a whole.
    bool ReadFile(const char* path, std::string* error);

    std::int32_t GetCount() const;
    bool GetEntry(std::uint32_t id, Entry& entry) const;
    bool HasEntry(std::uint32_t id) const { return id <= kMaxId && m_index[id] != 0; }
    // Lowest id in [first, end) whose path equals name (exact) or contains it (not exact),
    // ignoring case and treating "\" and "/" alike; -1 when none.
    int FindPath(const char* name, bool exact, int first, int end) const;
    // Directory n (0 to 3); false and an empty text for any other n.
    bool GetDirectory(std::string& out, int n) const;

    std::uint32_t GetTotalSize() const { return std::uint32_t(m_block.size()); }
    bool IsLoaded() const { return !m_block.empty(); }

protected:
    void BuildIndex();
    // End of the entries the table holds: those the count covers, up to the first entry whose
    // id is past kMaxId (an end marker, which holds nothing and is never read further). taken,
    // when given, receives how many there are. The one walk ReadFile checks, BuildIndex indexes
    // and AddEntry appends after.
    std::uint32_t EntriesEnd(std::int32_t* taken = nullptr) const;
    std::int32_t Count() const;
    void SetCount(std::int32_t count);

    std::vector<std::uint8_t> m_block;   // the file image
    std::vector<std::uint32_t> m_index;  // offset of each id's entry, 0 for none
};
