#pragma once
// The binary mesh file: a tree of meshes with vertices, faces, texture names, vertex colours,
// smoothing groups, morph and keyframe animation, after an optional block of application
// data. All numbers little-endian.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CEntity;
class CMesh;

struct QBFAppData {
    std::vector<uint8_t> bytes;
};

// Parses a whole QBF image; its top-level nodes become children of root. A damaged image is
// refused: root is left as it was, and the reason (naming `source`) is kept for
// QUMeshLoadError(). appData, when given, receives the application data block. A header word
// other than 0 or 1 is the game's fatal error "invalid header" (QUFatalError): a caller that may
// meet other files checks QUIsQBF first.
bool QUORLOLoadQBF(CMesh* root, const uint8_t* bytes, size_t size, const char* source = "(memory)",
                   QBFAppData* appData = nullptr);

// Writes the children of root and their subtrees (written to a temporary name, then renamed).
bool WriteQBF(const char* path, CEntity* root);
bool WriteQBFWithData(const char* path, CEntity* root, const QBFAppData* appData);
// The same file image in memory.
std::vector<uint8_t> SaveQBF(CEntity* root, const QBFAppData* appData);

// Why the last mesh load (QAF or QBF) failed; empty after a successful one.
const std::string& QUMeshLoadError();
void QUSetMeshLoadError(std::string message);

// True when the bytes look like a QBF image rather than QAF text.
bool QUIsQBF(const uint8_t* bytes, size_t size);
