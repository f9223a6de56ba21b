#include "restable/PovTableWriter.h"

#include <algorithm>
#include <cstring>

#include "platform/fs.h"

namespace {

bool EndsInSeparator(const char* dir) {
    std::size_t n = std::strlen(dir);
    return n > 0 && (dir[n - 1] == '\\' || dir[n - 1] == '/');
}

}  // namespace

void CPovTableWriter::NewTable() {
    m_block.assign(kHeaderSize, 0);
    std::memcpy(m_block.data(), kSignature, 11);
    BuildIndex();
}

bool CPovTableWriter::AddEntry(std::uint32_t id, std::int32_t holder, const char* path) {
    if (m_block.size() < kHeaderSize || id < 1 || id > kMaxId || !path) return false;
    std::size_t n = std::strlen(path);
    if (n == 0 || n > kMaxPath) return false;
    // Entries past the count or past an end marker carry no meaning: the new one goes right
    // after the entries the table holds, and the count says how many there are now.
    std::int32_t taken = 0;
    std::uint32_t end = EntriesEnd(&taken);
    m_block.resize(end);
    std::uint8_t head[8];
    for (int i = 0; i < 4; ++i) {
        head[i] = std::uint8_t(id >> (8 * i));
        head[4 + i] = std::uint8_t(std::uint32_t(holder) >> (8 * i));
    }
    m_block.insert(m_block.end(), head, head + 8);
    m_block.insert(m_block.end(), path, path + n + 1);
    m_block.insert(m_block.end(), 3, 0);
    SetCount(taken + 1);
    BuildIndex();
    return true;
}

bool CPovTableWriter::RemoveEntry(std::uint32_t id) {
    if (!HasEntry(id)) return false;
    std::uint32_t at = m_index[id];
    std::size_t n = std::strlen(reinterpret_cast<const char*>(m_block.data()) + at + 8);
    m_block.erase(m_block.begin() + at, m_block.begin() + at + 12 + n);
    SetCount(Count() - 1);
    BuildIndex();
    return true;
}

bool CPovTableWriter::SetHolder(std::uint32_t id, std::int32_t holder) {
    if (!HasEntry(id)) return false;
    for (int i = 0; i < 4; ++i) m_block[m_index[id] + 4 + i] = std::uint8_t(std::uint32_t(holder) >> (8 * i));
    return true;
}

bool CPovTableWriter::SetDirectory(int n, const char* path) {
    if (n < 0 || n > 3 || !path || m_block.size() < kHeaderSize) return false;
    std::size_t len = std::strlen(path);
    // Room for the path, a backslash that may be added and the terminator.
    if (len + 2 > kDirectorySize) return false;
    std::uint8_t* dir = m_block.data() + kDirectoryOffset + n * kDirectorySize;
    std::memset(dir, 0, kDirectorySize);
    std::memcpy(dir, path, len);
    for (int d = 0; d < 4; ++d) {
        char* text = reinterpret_cast<char*>(m_block.data() + kDirectoryOffset + d * kDirectorySize);
        std::size_t l = std::strlen(text);
        if (l > 0 && !EndsInSeparator(text) && l + 2 <= kDirectorySize) text[l] = '\\';
    }
    return true;
}

bool CPovTableWriter::Save(const char* path, std::string* error) const {
    if (!path || !*path || m_block.size() < kHeaderSize) {
        if (error) *error = "CreateFile failure";
        return false;
    }
    // The table is a file of the game's own: a link or a device at its name is replaced, never
    // written through.
    if (!pf::WriteOwnFileAtomic(path, m_block.data(), m_block.size())) {
        if (error) *error = "CreateFile failure";
        return false;
    }
    return true;
}
