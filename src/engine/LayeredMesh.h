#pragma once
// A drawable frame whose geometry lives in a range of a shared device vertex buffer (position and
// up to eight texture-coordinate sets per vertex, no normal, no colour: it is drawn unlit) with
// up to eight texture layers, each with its own texture per face and its own texture-stage
// settings. Its faces can be turned into triangle strips. It needs a Direct3D device: on the
// software path nothing of it is drawn.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Frame.h"

class CMesh;
class CRenderDevice;
class CViewport;
class CTexture;
struct CVertexRange;

class CLayeredMesh : public CFrame {
public:
    static constexpr int kMaxLayers = 8;
    static constexpr int kMaxCoordinateSets = 8;
    // Indices are 16-bit.
    static constexpr uint32_t kMaxVertices = 65536;
    // A batch is one draw of at most kMaxDrawTriangles triangles, so a mesh has at most that
    // many faces; a strip is one draw too, so a batch whose strip (joins included) would be
    // longer keeps the whole mesh in triangle lists.
    static constexpr uint32_t kMaxDrawTriangles = 65535;
    static constexpr uint32_t kMaxFaces = kMaxDrawTriangles;

    // Colour argument 1, colour argument 2, colour operation, alpha argument 1, alpha argument 2,
    // alpha operation, and a seventh integer kept with them and not used in drawing.
    struct StageRecord {
        int32_t values[7] = {2, 1, 13, 2, 1, 2, 0};
    };

    // One run of faces drawn with the same texture in every layer.
    struct Batch {
        std::vector<CTexture*> textures;  // one per layer
        uint32_t firstVertex = 0;         // absolute in the pool's buffer
        uint32_t vertexCount = 0;
        uint32_t firstFace = 0;
        uint32_t faceCount = 0;
        uint32_t indexStart = 0;  // into the draw indices, which count from firstVertex
        uint32_t indexCount = 0;
    };

    explicit CLayeredMesh(CRenderDevice* device);
    CLayeredMesh(CRenderDevice* device, CEntity* parent);
    ~CLayeredMesh() override;

    // Name, position, orientation, hidden, centre and radius, the counts, the faces and the layers'
    // textures. The vertices and the batches are not copied: the copy draws nothing until its
    // owner writes its vertices and builds its batches.
    CEntity* Clone(CEntity* newParent, bool flag) override;
    int GetType() const override { return kTypeLayeredMesh; }
    void Render(CRenderContext* context, bool update) override;
    void Prepare(CRenderContext* context, bool update) override;
    void WalkChildrenA(float, bool) override {}
    void WalkChildrenB() override {}

    // Takes the mesh's local matrix, device vertices (welded as the mesh's own device data is),
    // faces and textures: layer 0 those of face list 0, layer 1 those of list 1 when the mesh has
    // a second layer and two coordinate sets are asked for. coordinateSets -1: one per layer.
    // False (and nothing left to draw) for a mesh without faces or vertices, one that needs more
    // than kMaxVertices device vertices or has more than kMaxFaces faces, or counts out of range.
    bool BuildFromMesh(const CMesh* mesh, int layers, int coordinateSets = -1);
    // Frees the old geometry and makes room for the counts: vertices 1..kMaxVertices, faces
    // 0..kMaxFaces, layers 1..kMaxLayers, coordinate sets 1..kMaxCoordinateSets. False (and an
    // empty mesh) for counts out of range or when the device cannot hold the vertices.
    bool Reset(uint32_t vertices, uint32_t faces, int layers, int coordinateSets);

    // The vertex range, x y z then u v per coordinate set (StrideDwords() floats a vertex).
    float* Lock();
    void Unlock();
    // Out-of-range vertices or sets are ignored (or read as zero).
    void SetVertexPosition(uint32_t i, float x, float y, float z);
    void SetVertexTexCoord(uint32_t i, int set, float u, float v);
    QUVector GetVertexPosition(uint32_t i);
    void GetVertexTexCoord(uint32_t i, int set, float* u, float* v);
    void SetVertexColour(uint32_t, uint32_t) {}  // the vertices carry no colour

    // Corners of a face (device vertex numbers); false for a face or corner out of range.
    bool SetFace(uint32_t face, uint16_t a, uint16_t b, uint16_t c);
    const uint16_t* GetFace(uint32_t face) const;
    bool SetFaceTexture(int layer, uint32_t face, CTexture* texture);
    CTexture* GetFaceTexture(int layer, uint32_t face) const;

    bool SetStageRecord(int layer, const StageRecord& record);
    bool GetStageRecord(int layer, StageRecord* record) const;

    // One batch per run of faces whose texture in every layer is the same; uploads the layers'
    // textures. Draws as triangle lists (undoes BuildStrips).
    void BuildBatches();
    // Turns each batch into one strip (greedy, joined by degenerate triangles). False, leaving
    // the lists, without batches or when a strip would be longer than one draw may be.
    bool BuildStrips();
    // Bounding sphere from the vertices in the buffer, then the same for every child that is a
    // mesh or a layered mesh.
    void ComputeBounds();
    // Copies the vertex coordinates axis by axis and keeps their smallest and largest values.
    void ComputeBox();

    CRenderDevice* Device() const { return m_device; }
    uint32_t GetVertexCount() const { return m_vertexCount; }
    uint32_t GetFaceCount() const { return m_faceCount; }
    int GetLayerCount() const { return m_layerCount; }
    int GetCoordinateSets() const { return m_coordinateSets; }
    int GetTexCoordIndex(int layer) const {
        return layer >= 0 && layer < kMaxLayers ? m_texCoordIndex[layer] : 0;
    }
    int StrideDwords() const { return 3 + 2 * m_coordinateSets; }
    uint32_t Fvf() const;
    bool IsStripped() const { return m_stripped; }
    bool IsHidden() const { return m_hidden; }
    void SetHidden(bool hidden) { m_hidden = hidden; }
    const std::vector<Batch>& Batches() const { return m_batches; }
    // What the batches draw from (strips once stripped), counting from each batch's first vertex.
    const std::vector<uint16_t>& DrawIndices() const { return m_drawIndices; }
    const CVertexRange* Range() const { return m_range; }

    const QUVector& GetCentre() const { return m_centre; }
    const QUVector& GetWorldCentre() const { return m_worldCentre; }
    float GetRadius() const { return m_radius; }
    void SetBounds(const QUVector& centre, float radius) {
        m_centre = centre;
        m_radius = radius;
    }
    void SetCulled(bool culled) { m_culled = culled ? 1 : 0; }
    const QUVector& GetBoxMin() const { return m_boxMin; }
    const QUVector& GetBoxMax() const { return m_boxMax; }
    const std::vector<float>& BoxCoordinates(int axis) const {
        return m_axis[axis < 0 ? 0 : (axis > 2 ? 2 : axis)];
    }

private:
    void Clear();
    // A vertex's floats in the locked range (null when out of range or not lockable).
    float* VertexAt(uint32_t i);

    CRenderDevice* m_device;
    CVertexRange* m_range = nullptr;
    int m_layerCount = 0;
    int m_coordinateSets = 0;
    int m_texCoordIndex[kMaxLayers] = {};
    std::vector<CTexture*> m_layerTextures[kMaxLayers];  // one per face
    StageRecord m_stageRecords[kMaxLayers];
    uint32_t m_vertexCount = 0, m_faceCount = 0;
    std::vector<uint16_t> m_faceIndices;  // three device vertex numbers per face
    std::vector<uint16_t> m_drawIndices;
    std::vector<Batch> m_batches;
    bool m_stripped = false;
    bool m_hidden = false;
    QUVector m_centre{0, 0, 0}, m_worldCentre{0, 0, 0};
    float m_radius = 0.0f;
    float* m_locked = nullptr;
    QUVector m_boxMin{0, 0, 0}, m_boxMax{0, 0, 0};
    std::vector<float> m_axis[3];
};

// The layered meshes' renderer: set up with the mesh renderer for each scene pass.
class CLayeredMeshRenderer {
public:
    static void Begin(CViewport* viewport, bool software);
    static void End();
    // The five-plane test of the mesh renderer with the mesh's world centre and radius (radius 0
    // is never culled).
    static void TestVisibility(CLayeredMesh* mesh);
    static void Draw(CLayeredMesh* mesh);
};
