#pragma once
// How the engine's mesh readers get their textures (QULoadTexture, through a load function the
// program installs), the QAF material list and quoted-string reader, the engine's file finder
// and its small list container.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class CTexture;

// The program's texture source: given a name or path, returns a texture; it must always return
// one (its own missing-image texture when it has nothing better).
using QUUserLoadFunction = CTexture* (*)(const char* name);
void SetUserLoadFunction(QUUserLoadFunction function);
QUUserLoadFunction GetUserLoadFunction();
void QUSetTextureSearch(bool on);

// Folder (with its trailing separator) of the mesh file being read; the mesh readers set it
// before reading. Textures are looked for there first.
void QUSetMeshFolder(const char* folder);
const std::string& QUGetMeshFolder();

// The texture a mesh names: "<mesh folder><name>" when that file exists, else the finder's
// path, else the name itself, handed to the user load function (or loaded as a TGA by the
// engine itself when none is installed). An empty name asks for "MISSING".
CTexture* QULoadTexture(const char* name);

// --- QAF materials -----------------------------------------------------------------------------
constexpr std::size_t kQAFMaterialNameSize = 20;  // 19 characters and the terminator

struct QAFMaterial {
    char name[kQAFMaterialNameSize] = {};
    CTexture* texture = nullptr;
    uint32_t flags = 0;
    QAFMaterial* next = nullptr;
};

// Appends a material (a repeated name is logged and kept); longer names are cut to 19
// characters.
QAFMaterial* NewQAFMaterial(const char* name);
// The material of that name, else the first one (null for an empty list).
QAFMaterial* QUFindMaterial(const char* name);
QAFMaterial* QUGetMaterial(int index);
void QUFreeMaterials();

// Skips to and past the next '"', then copies up to the next '"' into buffer (cut to fit,
// always terminated). Stops at the end of the input with what it has. The stream form reads
// from the QAF file; the memory form from [cursor, end) and moves cursor.
void QUReadQuotedString(std::FILE* file, char* buffer, std::size_t bufferSize);
void QUReadQuotedString(const char*& cursor, const char* end, char* buffer, std::size_t bufferSize);

// --- The engine's list ------------------------------------------------------------------------
class CEngineList {
public:
    struct Node {
        int32_t value = 0;
        int32_t id = 0;
        bool enabled = true;
        Node* next = nullptr;
    };

    CEngineList() = default;
    ~CEngineList() { Clear(); }
    CEngineList(const CEngineList&) = delete;
    CEngineList& operator=(const CEngineList&) = delete;

    // Appends an enabled node; its id is the count so far + 1.
    int Append(int32_t value);
    // New node before the node with that id; -1 on an empty list (or an unknown id).
    int InsertBefore(int32_t value, int id);
    void Delete(int id);
    void Pop();
    void Clear();
    void Enable(int id);
    void Disable(int id);
    void EnableAll();
    void DisableAll();
    Node* Head() const { return m_head; }
    int Count() const { return m_count; }

private:
    Node* Find(int id) const;
    // The link (the head, or a node's next) that points at the node with that id; null if none.
    Node** LinkTo(int id);
    Node* m_head = nullptr;
    int m_count = 0;
};

// --- File finder ---------------------------------------------------------------------------------
class CFileFinder {
public:
    // Adds a folder (enabled); returns its id in the folder list.
    int AddFolder(const char* folder);
    // The first "<folder>\<name>" of an enabled folder that exists.
    bool Find(const char* name, std::string& outPath) const;
    CEngineList& Folders() { return m_list; }

private:
    CEngineList m_list;
    std::vector<std::string> m_folders;  // by id - 1
};

CFileFinder* QUCreateFinder();
void QUDestroyFinder();
CFileFinder* QUGetFinder();
