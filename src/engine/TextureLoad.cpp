/*
 * Turns a texture name into a loaded texture and keeps the material list, quoted-string readers,
 * id-based list and folder finder around it. QULoadTexture settles on a path first, from the mesh
 * folder, then the finder, then the bare name, and hands it to the installed load function or the
 * TGA loader. The mesh folder, finder, load function and search switch are shared module state, so
 * they affect only the loads that come after they are set. CFileFinder keeps its folder strings in
 * a vector and uses a CEngineList for their search order and enabled state.
 */
#include "engine/TextureLoad.h"

#include <cctype>
#include <cstring>

#include "base/BrevanReport.h"
#include "engine/EngineFatal.h"
#include "engine/EngineLog.h"
#include "engine/Texture.h"
#include "platform/fs.h"

namespace {

QUUserLoadFunction g_userLoad = nullptr;
bool g_textureSearch = true;
std::string g_meshFolder;
// Head of an owned list in creation order; QUFindMaterial falls back to this first entry.
QAFMaterial* g_materials = nullptr;
// Null until QUCreateFinder runs, and QULoadTexture then skips the folder search without a
// warning.
CFileFinder* g_finder = nullptr;

// Longest working path the engine handles; longer names are cut rather than overrunning.
constexpr std::size_t kMaxPath = 259;

std::string Cut(std::string s) {
    if (s.size() > kMaxPath) s.resize(kMaxPath);
    return s;
}

}  // namespace

void SetUserLoadFunction(QUUserLoadFunction function) { g_userLoad = function; }

QUUserLoadFunction GetUserLoadFunction() { return g_userLoad; }

void QUSetTextureSearch(bool on) { g_textureSearch = on; }

void QUSetMeshFolder(const char* folder) { g_meshFolder = folder ? Cut(folder) : std::string(); }

const std::string& QUGetMeshFolder() { return g_meshFolder; }

CTexture* QULoadTexture(const char* name) {
    const std::string asked = Cut((name && *name) ? name : "MISSING");
    std::string path = asked;

    if (g_textureSearch) {
        bool found = false;
        if (!g_meshFolder.empty()) {
            // Joined with no separator, so the folder must already end in one: "mesh\" and "a.tga"
            // give "mesh\a.tga".
            const std::string candidate = Cut(g_meshFolder + asked);
            // Opening the file is only an existence test; it is closed at once and the loader gets
            // the path.
            if (std::FILE* f = pf::OpenFile(candidate, "rb")) {
                std::fclose(f);
                path = candidate;
                found = true;
            }
        }
        if (!found && g_finder) {
            std::string located;
            // A failed search only warns: path still holds the asked name, which the loader below
            // then tries.
            if (g_finder->Find(asked.c_str(), located))
                path = Cut(located);
            else
                BrevanDebugWarningStub("QULoadTexture: Find failed to locate texture: %s.\n", asked.c_str());
        }
    }

    CTexture* texture = nullptr;
    if (g_userLoad) {
        texture = g_userLoad(path.c_str());
        if (!texture) {
            // The load function must always answer; stand in for it rather than hand on null.
            QULog("LoadTexture", "User load function failed to find texture %s", path.c_str());
            texture = QUCreateTexture();
            texture->MakeMissingPattern();
        } else if (texture->width == 0) {
            // A zero width is taken as the load function's sign of failure. It is logged, but the
            // texture is still returned.
            QULog("LoadTexture", "User load function failed to find texture %s", path.c_str());
        }
    } else {
        texture = QUCreateTexture();
        const std::size_t dot = path.rfind('.');
        // At most three characters after the last dot are compared, so "a.tga" and "a.tgax" both
        // give "TGA". A name without a dot gives an empty extension and ends in the fatal error.
        std::string ext = dot == std::string::npos ? std::string() : path.substr(dot + 1, 3);
        // The cast matters because toupper is undefined for negative char values other than EOF.
        for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (ext != "TGA")
            QUFatalError("QUORLOLoadTexture", "Texture %s is an Invalid File Format", path.c_str());
        texture->LoadTGA(path.c_str());
    }
    // A name set during loading is kept; otherwise the texture gets the asked name, not the folder
    // path it was found under.
    if (!texture->name) texture->SetName(asked.c_str());
    return texture;
}

// ---------------------------------------------------------------------------------------------
// QAF materials

QAFMaterial* NewQAFMaterial(const char* name) {
    // Zero-filled and copied one byte short, so the name stays terminated however long the input
    // is.
    char cut[kQAFMaterialNameSize] = {};
    if (name) std::strncpy(cut, name, kQAFMaterialNameSize - 1);
    QAFMaterial* last = nullptr;
    bool repeated = false;
    // One walk both detects a repeat and finds the tail to append to. QUFindMaterial stops at the
    // first match, so a repeated entry is reached only by index or pointer.
    for (QAFMaterial* m = g_materials; m; m = m->next) {
        if (std::strcmp(m->name, cut) == 0) repeated = true;
        last = m;
    }
    if (repeated) QULog("NewQAFMaterial", "Repeat material [%s] - Mangled textures!", cut);
    auto* entry = new QAFMaterial;
    std::memcpy(entry->name, cut, sizeof cut);
    if (last)
        last->next = entry;
    else
        g_materials = entry;
    return entry;
}

QAFMaterial* QUFindMaterial(const char* name) {
    if (name) {
        char cut[kQAFMaterialNameSize] = {};
        // Cut exactly as NewQAFMaterial cuts it, so a 25-character name still matches its stored
        // 19 characters.
        std::strncpy(cut, name, kQAFMaterialNameSize - 1);
        for (QAFMaterial* m = g_materials; m; m = m->next)
            if (std::strcmp(m->name, cut) == 0) return m;
    }
    return g_materials;
}

QAFMaterial* QUGetMaterial(int index) {
    if (index < 0) return nullptr;
    QAFMaterial* m = g_materials;
    // Stops early at the end of the list, so an index past the last entry gives null.
    for (int i = 0; m && i < index; ++i) m = m->next;
    return m;
}

void QUFreeMaterials() {
    while (g_materials) {
        // The link is read before the entry is deleted. Textures the entries point to are not
        // destroyed here.
        QAFMaterial* next = g_materials->next;
        delete g_materials;
        g_materials = next;
    }
}

void QUReadQuotedString(std::FILE* file, char* buffer, std::size_t bufferSize) {
    std::size_t n = 0;
    if (buffer && bufferSize) buffer[0] = '\0';
    if (!file) return;
    // An int, so that EOF stays distinct from every byte value.
    int c;
    while ((c = std::fgetc(file)) != EOF && c != '"') {
    }
    if (c != EOF) {
        while ((c = std::fgetc(file)) != EOF && c != '"') {
            // One byte is kept for the terminator, and characters that do not fit are still read,
            // leaving the stream past the closing quote. With a size of 4, "abcdef" is stored as
            // "abc".
            if (buffer && n + 1 < bufferSize) buffer[n++] = static_cast<char>(c);
        }
    }
    if (buffer && bufferSize) buffer[n] = '\0';
}

// Without an opening quote the cursor ends at end and the buffer is empty. A null buffer skips the
// string but still moves the cursor.
void QUReadQuotedString(const char*& cursor, const char* end, char* buffer, std::size_t bufferSize) {
    std::size_t n = 0;
    while (cursor < end && *cursor != '"') ++cursor;
    if (cursor < end) {
        ++cursor;
        while (cursor < end && *cursor != '"') {
            if (buffer && n + 1 < bufferSize) buffer[n++] = *cursor;
            ++cursor;
        }
        if (cursor < end) ++cursor;  // past the closing quote
    }
    if (buffer && bufferSize) buffer[n] = '\0';
}

// ---------------------------------------------------------------------------------------------
// Engine list

CEngineList::Node* CEngineList::Find(int id) const {
    for (Node* n = m_head; n; n = n->next)
        if (n->id == id) return n;
    return nullptr;
}

int CEngineList::Append(int32_t value) {
    auto* node = new Node;
    node->value = value;
    // m_count is not lowered by Delete, Pop or Clear, so ids are not reused: after three appends
    // and a deletion the next id is 4.
    node->id = ++m_count;
    if (!m_head) {
        m_head = node;
    } else {
        Node* tail = m_head;
        while (tail->next) tail = tail->next;
        tail->next = node;
    }
    return node->id;
}

int CEngineList::InsertBefore(int32_t value, int id) {
    if (!m_head) {
        BrevanDebugOutput("Attempting to insert into an empty list.\n");
        return -1;
    }
    // Working on the link rather than the node lets the head and inner nodes be handled by the
    // same code.
    Node** link = LinkTo(id);
    if (!link) return -1;
    auto* node = new Node;
    node->value = value;
    node->id = ++m_count;
    node->next = *link;
    *link = node;
    return node->id;
}

void CEngineList::Delete(int id) {
    if (!m_head) {
        BrevanDebugOutput("Attempting to delete from an empty list.\n");
        return;
    }
    Node** link = LinkTo(id);
    if (!link) return;
    Node* cur = *link;
    *link = cur->next;
    delete cur;
}

void CEngineList::Pop() {
    if (!m_head) {
        BrevanDebugOutput("Attempting to pop from an empty stack.\n");
        return;
    }
    // Trails one node behind cur, since a singly linked tail can only be cut off from its
    // predecessor. It stays null when the list has one node.
    Node* prev = nullptr;
    Node* cur = m_head;
    while (cur->next) {
        prev = cur;
        cur = cur->next;
    }
    if (prev)
        prev->next = nullptr;
    else
        m_head = nullptr;
    delete cur;
}

void CEngineList::Clear() {
    while (m_head) {
        Node* next = m_head->next;
        delete m_head;
        m_head = next;
    }
}

CEngineList::Node** CEngineList::LinkTo(int id) {
    Node** link = &m_head;
    while (*link && (*link)->id != id) link = &(*link)->next;
    // A null *link means the walk ran off the end, so no node has that id.
    return *link ? link : nullptr;
}

void CEngineList::Enable(int id) {
    if (Node* n = Find(id)) n->enabled = true;
}

void CEngineList::Disable(int id) {
    if (Node* n = Find(id)) n->enabled = false;
}

void CEngineList::EnableAll() {
    for (Node* n = m_head; n; n = n->next) n->enabled = true;
}

void CEngineList::DisableAll() {
    for (Node* n = m_head; n; n = n->next) n->enabled = false;
}

// ---------------------------------------------------------------------------------------------
// File finder

int CFileFinder::AddFolder(const char* folder) {
    m_folders.emplace_back(folder ? folder : "");
    // The node's value is the folder's index in m_folders. Folders are only ever added to that
    // vector, so the index stays valid when list nodes are deleted or reordered.
    return m_list.Append(static_cast<int32_t>(m_folders.size() - 1));
}

bool CFileFinder::Find(const char* name, std::string& outPath) const {
    if (!name) return false;
    for (const CEngineList::Node* n = m_list.Head(); n; n = n->next) {
        // Folders() lets callers put any value in the list, so the index is checked before use.
        if (!n->enabled || n->value < 0 || static_cast<std::size_t>(n->value) >= m_folders.size()) continue;
        const std::string path = m_folders[static_cast<std::size_t>(n->value)] + "\\" + name;
        if (pf::Exists(path)) {
            // Written only on success; the caller's string is unchanged when no folder has the
            // file.
            outPath = path;
            return true;
        }
    }
    return false;
}

CFileFinder* QUCreateFinder() {
    // Repeated calls return the same finder with the folders already added to it.
    if (!g_finder) g_finder = new CFileFinder;
    return g_finder;
}

void QUDestroyFinder() {
    delete g_finder;
    // Cleared so that QULoadTexture skips the finder and a later QUCreateFinder makes a new one.
    g_finder = nullptr;
}

CFileFinder* QUGetFinder() { return g_finder; }
