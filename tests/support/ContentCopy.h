#pragma once
// The game and its asset manager start only beside their resources, and write into that folder:
// a test gets a copy of the generated content set of its own.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

inline bool CopyContentSet(const std::string& dir) {
    namespace fs = std::filesystem;
    const fs::path content = fs::path(SKARVEL_BUILD_DIR) / "content";
    std::error_code ec;
    if (!fs::exists(content / "ZANK.rtb", ec)) return false;
    for (const auto& entry : fs::directory_iterator(content, ec)) {
        if (entry.path().filename() == "content.stamp") continue;
        // The videos are only read, and large: linked rather than copied.
        const auto how = entry.path().filename() == "videos" ? fs::copy_options::create_hard_links
                                                             : fs::copy_options::overwrite_existing;
        fs::copy(entry.path(), fs::path(dir) / entry.path().filename(), fs::copy_options::recursive | how,
                 ec);
        if (ec) return false;
    }
    return true;
}

// A private copy of the content set in a fresh temporary folder, made the current folder while
// it lives; the old current folder comes back and the copy is removed at the end. Ready() is
// false when no content set is built (or the copy failed): the test fails, since the build
// always makes the set and a test that skipped would hide a broken one.
class ContentFolder {
public:
    ContentFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "skarvel-content-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return;
        m_path = pattern;
        char cwd[4096];
        m_old = ::getcwd(cwd, sizeof(cwd)) ? cwd : ".";
        m_ready = CopyContentSet(m_path) && ::chdir(m_path.c_str()) == 0;
    }
    ~ContentFolder() {
        if (m_path.empty()) return;
        if (::chdir(m_old.c_str()) != 0) std::perror("test: cannot return to the old folder");
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    ContentFolder(const ContentFolder&) = delete;
    ContentFolder& operator=(const ContentFolder&) = delete;

    bool Ready() const { return m_ready; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path, m_old;
    bool m_ready = false;
};
