#pragma once
// The text mesh format: materials with texture names, nested objects with matrices, meshes with
// vertices, faces, texture coordinates, smoothing groups, vertex lighting and morph frames, and
// keyframe animation.
#include <cstddef>
#include <string>

class CMesh;

// Loads a file; its top-level objects become children of root. False when the file cannot be
// opened or is damaged (root then stays as it was; QUMeshLoadError() tells why).
bool QAFLoad(const char* path, CMesh* root, bool keepSmoothing = false);
// The same from text in memory; `source` names it in errors.
bool QAFLoadText(const char* text, size_t size, const char* source, CMesh* root, bool keepSmoothing = false);
