/*
 * Keeps a content set's file list as sorted text. Reading gives a set of paths, which the caller
 * can pass back to be merged with what now lies under "lib" and written out, so a path found both
 * ways appears once.
 */
#include "ContentList.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/fs.h"

namespace mkcontent {

std::set<std::string> ReadContentList(const std::string& root) {
    std::set<std::string> listed;
    std::vector<std::uint8_t> bytes;
    if (!pf::ReadWholeFile(root + "/" + kContentListName, bytes)) return listed;
    const std::string text(bytes.begin(), bytes.end());
    // A path counts only once its newline is found, and empty lines are skipped: "a\n\nb\n" gives
    // "a" and "b".
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        if (end > at) listed.insert(text.substr(at, end - at));
    return listed;
}

bool WriteContentList(const std::string& root, std::set<std::string> made, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(root + "/lib", ec))
        if (e.is_regular_file()) made.insert(fs::relative(e.path(), root).generic_string());
    // A folder that cannot be opened gives an empty loop, so the error shows only here, before the
    // old list is replaced.
    if (ec) {
        error = "cannot list " + root + "/lib: " + ec.message();
        return false;
    }
    std::string text;
    for (const std::string& path : made) text += path + "\n";
    if (!pf::WriteFileAtomic(root + "/" + kContentListName, text.data(), text.size())) {
        error = std::string("cannot write ") + kContentListName;
        return false;
    }
    return true;
}

}  // namespace mkcontent
