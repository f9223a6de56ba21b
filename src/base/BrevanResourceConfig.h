#pragma once
// "resource.cfg": whitespace-separated pairs of tokens, a set name (such as "[Library]") and the
// set's base path, used exactly as written. The config answers set paths and opens and closes
// the libraries of the sets; it owns every library it opened.
#include <string>
#include <vector>

class CBrevanResourceLibrary;

class CBrevanResourceConfig {
public:
    static constexpr std::size_t kMaxToken = 399;

    // Reads "resource.cfg" from the working directory.
    CBrevanResourceConfig();
    // Reads the configuration file at path (tools and tests).
    explicit CBrevanResourceConfig(const char* path);
    ~CBrevanResourceConfig();
    CBrevanResourceConfig(const CBrevanResourceConfig&) = delete;
    CBrevanResourceConfig& operator=(const CBrevanResourceConfig&) = delete;

    // The open library of setName (exact, with case) and subName, or a newly opened one; null
    // when no set has that name.
    CBrevanResourceLibrary* OpenLibrary(const char* setName, const char* subName, bool streaming);
    void CloseLibrary(CBrevanResourceLibrary* library);
    // Base path of the set, the name compared ignoring case; null when none. The text belongs
    // to the config.
    const char* GetPath(const char* setName) const;

    // False when the file held a token longer than kMaxToken characters: reading stopped there
    // and only the pairs before it are defined.
    bool IsValid() const { return m_valid; }
    std::size_t GetSetCount() const { return m_sets.size(); }

private:
    struct Set {
        std::string name;
        std::string path;
    };
    struct OpenLib {
        std::string setName;
        std::string subName;
        bool hasSubName;
        CBrevanResourceLibrary* library;
    };

    void Read(const char* path);

    std::vector<Set> m_sets;      // newest first: a name defined twice resolves to the later
    std::vector<OpenLib> m_open;  // newest first
    bool m_valid = true;
};
