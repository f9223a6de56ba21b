#include "assets/FileSaver.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "app/ErrorMan.h"
#include "platform/fs.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

void LogFailure(const char* text, const std::string& path) {
    CErrorMan::LogError(CFileSaver::kErrorLogChannel, (std::string(text) + path).c_str());
}

// The root of a location's directory: its text up to and including the first backslash after
// its first character. The game's locations are a folder found on the disk followed by "\" and
// their own names (the game's folder, the player's, the medium's), or a drive as "a:\".
std::string RootOf(const std::string& dir) {
    const std::size_t slash = dir.find('\\', 1);
    return slash == std::string::npos ? dir : dir.substr(0, slash + 1);
}

// The folder the files of a location's directory stay in: its root (above) and the rest of it.
pf::StoreFolder StoreFolderOf(const std::string& dir) {
    const std::string root = RootOf(dir);
    return {pf::ToNative(root), pf::ToNative(std::string_view(dir).substr(root.size()))};
}

bool IsDriveRoot(const std::string& dir) {
    return dir.size() >= 3 && ((dir[0] >= 'a' && dir[0] <= 'z') || (dir[0] >= 'A' && dir[0] <= 'Z')) &&
           dir[1] == ':' && IsSeparator(dir[2]);
}

}  // namespace

CFileSaver::CFileSaver() = default;
CFileSaver::~CFileSaver() = default;

void CFileSaver::SetDirectory(const char* path, int location) {
    if (!Valid(location)) return;
    m_dirs[location] = path ? path : "";
    if (m_dirs[location].empty() || !IsSeparator(m_dirs[location].back())) m_dirs[location] += '\\';
}

void CFileSaver::SetReadAlsoDirectory(const char* path, int location) {
    if (!Valid(location)) return;
    m_readAlso[location] = path ? path : "";
    std::string& dir = m_readAlso[location];
    if (!dir.empty() && !IsSeparator(dir.back())) dir += '\\';
}

const std::string& CFileSaver::GetDirectory(int location) const {
    static const std::string none;
    return Valid(location) ? m_dirs[location] : none;
}

std::string CFileSaver::BuildPath(const char* name, int location) const {
    // No path at all for a removable medium that is not there: never a file of the working folder.
    if (Unmounted(location)) return {};
    return GetDirectory(location) + (name ? name : "");
}

const std::string& CFileSaver::ReadDirectory(const char* name, int location) const {
    const std::string& own = GetDirectory(location);
    if (!Valid(location) || m_readAlso[location].empty() || !name || !*name || pf::Exists(own + name))
        return own;
    return pf::IsRegularFile(m_readAlso[location] + name) ? m_readAlso[location] : own;
}

std::string CFileSaver::ReadPath(const char* name, int location) const {
    if (Unmounted(location)) return {};
    return ReadDirectory(name, location) + (name ? name : "");
}

bool CFileSaver::WriteWholeFile(const std::string& folder, const char* name, const void* data,
                                std::uint32_t size, bool exactName, int pauseMidwayMs) {
    if ((!data && size) || !name || !*name) {
        LogFailure("CreateFile failure", folder + (name ? name : ""));
        return false;
    }
    if (!pf::WriteStoreFileAtomic(StoreFolderOf(folder), name, data, size, exactName, pauseMidwayMs)) {
        // A link in the folder that leads out of it is a name that is a path: a save through it
        // would write (or make) a file elsewhere, another folder's track or one outside the game.
        LogFailure(errno == EXDEV ? "Refused: the name leads out of its folder: " : "CreateFile failure",
                   folder + name);
        return false;
    }
    return true;
}

bool CFileSaver::ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& data, std::size_t maxBytes,
                               bool exactName) {
    data.clear();
    if (!pf::ReadFileStart(path, data, maxBytes, exactName) || data.size() > 0xFFFFFFFFu) {
        data.clear();
        LogFailure("Error: ReadFile failure", path);
        return false;
    }
    return true;
}

bool CFileSaver::SaveFile(const char* name, int location, const void* data, std::uint32_t size,
                          bool exactName) {
    if (!Valid(location) || Unmounted(location) || !name || !*name) return false;
    return WriteWholeFile(GetDirectory(location), name, data, size, exactName, m_writePauseMs);
}

bool CFileSaver::LoadFile(int location, const char* name, std::vector<std::uint8_t>& data,
                          std::size_t maxBytes, bool exactName) {
    data.clear();
    if (!Valid(location) || Unmounted(location) || !name || !*name) return false;
    return ReadWholeFile(ReadPath(name, location), data, maxBytes, exactName);
}

bool CFileSaver::LoadFile(int location, const char* name, std::uint8_t*& data, std::uint32_t& size) {
    data = nullptr;
    size = 0;
    std::vector<std::uint8_t> bytes;
    if (!LoadFile(location, name, bytes)) return false;
    std::uint8_t* block = new (std::nothrow) std::uint8_t[bytes.empty() ? 1 : bytes.size()];
    if (!block) {
        LogFailure("out of memory trying to load file", BuildPath(name, location));
        return false;
    }
    if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
    data = block;
    size = std::uint32_t(bytes.size());
    return true;
}

bool CFileSaver::DeleteFile(int location, const char* name, bool exactName) {
    const std::string path = BuildPath(name, location);
    if (Valid(location) && !Unmounted(location) && name && *name && pf::DeleteFile(path, exactName))
        return true;
    CErrorMan::LogFormatted(nullptr, kErrorLogChannel, "CFileSaver", "Failed to delete file %s",
                            path.c_str());
    return false;
}

bool CFileSaver::CopyFile(int sourceLocation, const char* sourceName, int targetLocation,
                          const char* targetName, bool exactTarget) {
    const std::string from = ReadPath(sourceName, sourceLocation);
    const std::string to = BuildPath(targetName, targetLocation);
    bool ok = Valid(sourceLocation) && Valid(targetLocation) && !Unmounted(sourceLocation) &&
              !Unmounted(targetLocation) && sourceName && *sourceName && targetName && *targetName;
    // The source is read as the game's own file (the working copies are the usual ones): reached
    // within its folder, a regular file opened without following a link at its name. Read whole,
    // then written through a temporary name: a failed copy never leaves a damaged track in place
    // of a good one, and a file copied onto itself stays whole. The copy is always writable.
    std::vector<std::uint8_t> bytes;
    ok = ok &&
         pf::ReadStoreFile(StoreFolderOf(ReadDirectory(sourceName, sourceLocation)), sourceName, bytes,
                           kMaxCopyBytes) &&
         WriteWholeFile(GetDirectory(targetLocation), targetName, bytes.data(), std::uint32_t(bytes.size()),
                        exactTarget, m_writePauseMs);
    if (!ok) {
        CErrorMan::LogFormatted(nullptr, kErrorLogChannel, "CFileSaver", "Failed to copy file %s to file %s",
                                from.c_str(), to.c_str());
        return false;
    }
    return true;
}

bool CFileSaver::ScanDirectory(std::vector<std::string>& list, int location, const char* pattern) {
    if (!Valid(location) || Unmounted(location)) return false;
    const std::string wild = pattern && *pattern ? pattern : "*.*";
    const std::string& dir = m_dirs[location];
    std::size_t before = list.size();
    if (pf::IsDirectory(dir.empty() ? "." : dir)) {
        for (const char* special : {".", ".."})
            if (pf::WildcardMatch(wild, special)) list.emplace_back(special);
    }
    // A link that leads out of the folder is no file of it, and is not listed.
    for (const pf::FindEntry& e : pf::FindFiles(dir + wild))
        if (pf::StaysInFolder(dir, dir + e.name)) list.push_back(e.name);
    // The second directory's names that the first lacks (the first one's file is the one read).
    if (!m_readAlso[location].empty()) {
        const std::size_t own = list.size();
        for (const pf::FindEntry& e : pf::FindFiles(m_readAlso[location] + wild)) {
            if (!pf::StaysInFolder(m_readAlso[location], m_readAlso[location] + e.name)) continue;
            bool seen = false;
            for (std::size_t i = before; i < own && !seen; ++i) seen = pf::EqualNoCase(list[i], e.name);
            if (!seen) list.push_back(e.name);
        }
    }
    if (list.size() == before) {
        CErrorMan::LogError(kErrorLogChannel, "FindClose failure in CFileSaver::ScanDirectory");
        return false;
    }
    return true;
}

void CFileSaver::SetMediaLocation(int location, std::vector<std::string> roots) {
    if (!Valid(location)) return;
    m_mediaLocation = location;
    m_mediaRoots = std::move(roots);
    m_dirs[location].clear();
}

bool CFileSaver::LocationExists(int location, int* error) {
    if (location == m_mediaLocation) {
        const std::string medium = pf::FirstRemovableMedium(m_mediaRoots);
        if (medium.empty()) {
            // No medium: the location names no folder at all, so nothing is read or written there.
            m_dirs[location].clear();
            if (error) *error = kErrorNotReady;
            return false;
        }
        SetDirectory(medium.c_str(), location);
    }
    const std::string& dir = GetDirectory(location);
    const std::string probe = IsDriveRoot(dir) ? dir.substr(0, 3) : dir;
    const bool exists = !probe.empty() && pf::IsDirectory(probe);
    if (error) *error = exists ? 0 : kErrorNotReady;
    return exists;
}
