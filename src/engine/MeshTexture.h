#pragma once
// What the mesh code needs of an engine texture, in one place: its flags, name and software
// texels, and loading a texture by the name a mesh file gives.
#include <cstdint>

class CTexture;

uint32_t MeshTextureFlags(const CTexture* texture);
const char* MeshTextureName(const CTexture* texture);
// 64 × 64 texels of the screen format for the software rasteriser; null when unavailable.
const uint16_t* MeshTextureTexels64(CTexture* texture);
// Drops the texture's software texels as it is destroyed (null: every texture's).
void MeshForgetTexture(const CTexture* texture);
// Loads (or finds) the texture a mesh file names, through the engine's texture loader.
CTexture* MeshLoadTexture(const char* name);
// Tells the texture loader which folder the mesh being read lives in.
void MeshSetFolderFromPath(const char* path);
// Engine log entry for the mesh loaders.
void MeshLog(const char* tag, const char* message);
