/*
 * Splits a small text file into name and path pairs once, at construction, and from then on only
 * looks names up in the resulting list. Opening a set creates a library on its path and records
 * it, so a second request for the same set and sub-name gets the same pointer. Closing takes the
 * record out again, and destruction closes whatever is still recorded.
 */
#include "base/BrevanResourceConfig.h"

#include <cstring>

#include "base/BrevanReport.h"
#include "base/BrevanResourceLibrary.h"
#include "platform/fs.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

CBrevanResourceConfig::CBrevanResourceConfig() { Read("resource.cfg"); }

CBrevanResourceConfig::CBrevanResourceConfig(const char* path) { Read(path); }

// Pointers handed out by OpenLibrary and GetPath die with the config.
CBrevanResourceConfig::~CBrevanResourceConfig() {
    for (OpenLib& open : m_open) {
        BrevanDebugMessageStub("Resource [%s]%s left open\n", open.setName.c_str(), open.subName.c_str());
        open.library->CloseDataFiles();
        delete open.library;
    }
}

// Tokens are runs of non-blank characters taken in pairs. A token longer than kMaxToken
// characters cannot be a name or path the game can use; reading stops there rather than
// splitting it into pieces that would pair up wrongly.
void CBrevanResourceConfig::Read(const char* path) {
    std::vector<std::uint8_t> bytes;
    if (!path || !pf::ReadWholeFile(path, bytes)) {
        // A file that cannot be read leaves no sets but m_valid still true, so IsValid alone does
        // not show that one was found.
        BrevanDebugNoteStub("Could not open RESOURCE.CFG\n");
        return;
    }
    std::vector<std::string> tokens;
    std::size_t i = 0, n = bytes.size();
    while (i < n) {
        while (i < n && IsBlank(char(bytes[i]))) ++i;
        std::size_t start = i;
        while (i < n && !IsBlank(char(bytes[i])) && bytes[i] != 0) ++i;
        // The break comes before the token is stored, so the token the zero byte interrupts is
        // dropped.
        if (i < n && bytes[i] == 0) {
            BrevanDebugNoteStub("RESOURCE.CFG holds a zero byte\n");
            m_valid = false;
            break;
        }
        // Only blanks were left before the end of the data.
        if (i == start) break;
        if (i - start > kMaxToken) {
            BrevanDebugNoteStub("Token too long in RESOURCE.CFG\n");
            m_valid = false;
            break;
        }
        tokens.emplace_back(reinterpret_cast<const char*>(bytes.data()) + start, i - start);
    }
    // A set whose path was refused is not defined at all.
    if (!m_valid && tokens.size() % 2 == 1) tokens.pop_back();
    for (std::size_t t = 0; t < tokens.size(); t += 2) {
        Set set;
        set.name = tokens[t];
        if (t + 1 < tokens.size()) {
            set.path = tokens[t + 1];
        } else {
            // With the default output handler this call ends the program; the fallback below is
            // reached only when an installed handler returns.
            BrevanPrintf("Failed to find second line in RESOURCE.CFG\n%s\n", set.name.c_str());
            set.path = set.name;
        }
        // Inserting at the front lets the forward searches meet the latest definition first: "A x
        // B y A z" is kept as A z, B y, A x, and A gives z.
        m_sets.insert(m_sets.begin(), std::move(set));
    }
}

CBrevanResourceLibrary* CBrevanResourceConfig::OpenLibrary(const char* setName, const char* subName,
                                                           bool streaming) {
    if (!setName) return nullptr;
    for (const OpenLib& open : m_open) {
        // A null subName matches only a null one, so null and "" open two separate libraries.
        bool sameSub = open.hasSubName == (subName != nullptr) && (!subName || open.subName == subName);
        if (open.setName == setName && sameSub) {
            BrevanDebugMessageStub("Resource [%s]%s already open!\n", setName, subName ? subName : "");
            return open.library;
        }
    }
    for (const Set& set : m_sets) {
        if (set.name != setName) continue;
        auto* library = new CBrevanResourceLibrary;
        library->Init(set.path.c_str(), streaming, false);
        m_open.insert(m_open.begin(), OpenLib{set.name, subName ? subName : "", subName != nullptr, library});
        return library;
    }
    return nullptr;
}

// Opens are not counted: one close ends the library for every caller that was given this pointer.
// A pointer not in the list, null included, is ignored.
void CBrevanResourceConfig::CloseLibrary(CBrevanResourceLibrary* library) {
    for (auto it = m_open.begin(); it != m_open.end(); ++it) {
        if (it->library == library) {
            library->CloseDataFiles();
            delete library;
            m_open.erase(it);
            return;
        }
    }
}

const char* CBrevanResourceConfig::GetPath(const char* setName) const {
    if (setName) {
        for (const Set& set : m_sets) {
            if (pf::EqualNoCase(set.name, setName)) return set.path.c_str();
        }
    }
    BrevanDebugMessageStub("Failed to find resource %s\n", setName ? setName : "");
    return nullptr;
}
