#pragma once
// Device-side data of a mesh: its range in a shared vertex buffer, the 16-bit index list and the
// batches (one draw per run of faces sharing a texture). Built on first draw, rewritten in part
// after CMesh::MarkDirty, shared by a clone with its source until the clone's first change.
#include <cstdint>
#include <memory>
#include <vector>

class CMesh;
class CRenderDevice;
class CVertexBufferPool;
struct CVertexRange;

// Dword position of each component in a device vertex (-1 when absent) and the stride.
struct QUVertexLayout {
    uint32_t fvf;
    int x, y, z, nx, ny, nz, diffuse, specular, tu0, tv0, tu1, tv1;
    int strideDwords;
};
// The layout of one of the eight mesh formats; null for any other code.
const QUVertexLayout* QUGetVertexLayout(uint32_t fvf);
// The format for a mesh with or without colours, specular words and a second layer.
uint32_t QUChooseMeshFormat(bool colours, bool specular, bool twoLayers);

struct QUMeshBatch {
    uint32_t firstVertex = 0;  // absolute in the pool's buffer once built
    uint32_t vertexCount = 0;
    uint32_t firstFace = 0;  // the run's first face in list 0 (its texture is the batch's)
    uint32_t faceCount = 0;
    uint32_t indexStart = 0;  // into the index list
    uint32_t indexCount = 0;
};

// One device vertex made by welding: where it came from and its texture coordinates.
struct QUBuildRecord {
    uint32_t source = 0;
    uint32_t face = 0;
    int corner = 0;
    float nx = 0, ny = 0, nz = 1;
    float tu0 = 0, tv0 = 0, tu1 = 0, tv1 = 0;
};

struct CMeshDeviceData {
    ~CMeshDeviceData();
    CRenderDevice* device = nullptr;
    CVertexBufferPool* pool = nullptr;
    CVertexRange* range = nullptr;
    uint32_t deviceVertexCount = 0;
    std::vector<uint16_t> indices;
    std::vector<QUMeshBatch> batches;
    std::vector<QUBuildRecord> maps;  // kept with mesh flag 0x100 (partial updates)
    const QUVertexLayout* layout = nullptr;
    bool hasColours = false, hasSpecular = false, twoLayers = false;
};

// Welds the faces of list 0 into device vertices (per texture run, by source vertex and exact
// u, v) and fills three indices per face. False when more than 65536 device vertices would be
// needed.
bool BuildDeviceVertices(const CMesh* mesh, std::vector<QUBuildRecord>* records,
                         std::vector<uint16_t>* indices);

void ConvertToDevice(CMesh* mesh, CRenderDevice* device);
void ReleaseDeviceData(CMesh* mesh);
void ShareDeviceData(const CMesh* source, CMesh* copy);
