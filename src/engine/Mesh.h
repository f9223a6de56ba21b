#pragma once
// The engine's drawable node: a frame carrying triangles, texture references, optional pre-lit
// vertex colours, vertex-morph animation and keyframe animation. Loaded from the text (QAF) and
// binary (QBF) mesh formats, cloned per placed object, drawn through device vertex buffers or
// the software rasteriser.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Frame.h"

class CTexture;
struct CMeshDeviceData;

// 24 bytes: position, normal.
struct QUMeshVertex {
    float x, y, z;
    float nx, ny, nz;
};

// 44 bytes in the files: three corners, texture, flags, u and v of each corner.
struct QUMeshFace {
    uint32_t v[3];
    CTexture* texture;
    uint32_t flags;
    float uv[6];
};

// Vertex-morph animation: every key frame's vertices in one array; each animation frame shows
// the vertices of one key.
struct QUMorph {
    uint32_t frameCount = 0;
    uint32_t currentFrame = 0;
    uint32_t keyCount = 0;
    uint32_t totalVertices = 0;
    std::vector<uint32_t> keyFrames;  // frame number of each key, ascending

    // The key an animation frame shows: the last key at or before it; frames before the first
    // key show the first. Looked up in the keys rather than tabled per frame, so a morph costs
    // memory for its keys, never for a frame count a file may set at will.
    uint32_t KeyOfFrame(uint32_t frame) const;
};

// One key entry: the keys of every channel that fall on its frame.
struct QUKeyEntry {
    float frame = 0.0f;
    bool hasScale = false, hasRotation = false, hasPosition = false;
    float scale[3] = {1, 1, 1};
    float rotation[4] = {1, 0, 0, 0};  // quaternion, scalar first: s, x, y, z
    float position[3] = {0, 0, 0};
};

// Keys and the per-frame matrix cache; shared between a master mesh and its clones.
struct QUKeyData {
    std::vector<QUKeyEntry> keys;  // sorted by frame
    std::vector<uint8_t> cached;   // per frame 0..lastFrame; empty: no cache
    std::vector<QUMatrix> cache;
    uint32_t lastFrame = 1;

    // One key of one channel as a file gives it.
    struct Record {
        uint32_t frame = 0;
        int channel = 0;
        float values[4] = {};
    };

    // Puts a key of one channel (0 scale, 1 rotation, 2 position) at frame n.
    void Insert(uint32_t frame, int channel, const float* values);
    // Puts keys given in any order, with the result of inserting them one by one: sorted by
    // frame first (records of one frame keep their order, so a later key of a channel still
    // replaces an earlier one), so that a file listing its keys backwards costs no more than
    // one listing them forwards.
    void InsertAll(std::vector<Record> records);
};

struct QUKeyframes {
    std::shared_ptr<QUKeyData> data;
    float shownFrame = -1.0e30f;  // no real frame takes this value
    QUMatrix base;                // the mesh's local matrix when the animation was attached
};

class CMesh : public CFrame {
public:
    enum : uint32_t {
        kFlagViewSpace = 0x4,
        kFlagPreLit = 0x20,
        kFlagCallerGeometry = 0x40,
        kFlagKeepMaps = 0x100,
        kFlagModulateLayer = 0x200,
        kFlagSpecular = 0x400,
    };
    enum : uint32_t {
        kFaceFlat = 0x1000,
    };
    enum : uint32_t {
        kDirtyPosition = 1,
        kDirtyUV0 = 2,
        kDirtyNormal = 4,
        kDirtyUV1 = 8,
        kDirtyColour = 0x10,
        kDirtySpecular = 0x20,
        kDirtyBatches = 0x40,
        kDirtyRebuild = 0x10000000,
    };

    CMesh();
    explicit CMesh(CEntity* parent);
    ~CMesh() override;
    // Meshes alive, of every class: what holds pointers to textures that a cache may free.
    static int LiveCount();

    CEntity* Clone(CEntity* newParent, bool flag) override;
    void PropagateFlagB(bool flag) override { Rebuild(flag); }
    int GetType() const override;
    void Render(CRenderContext* context, bool update) override;
    void Prepare(CRenderContext* context, bool update) override;
    void WalkChildrenA(float frame, bool recursive) override { UpdateKeyframes(frame, recursive); }
    void WalkChildrenB() override { AllocateAnimBuffers(); }

    virtual void Rebuild(bool recursive);
    virtual void UpdateKeyframes(float frame, bool recursive);
    virtual void AllocateAnimBuffers();
    virtual bool LoadQAF(const char* path, bool keepSmoothing);
    virtual bool LoadQBF(const char* path);
    // Loads a QBF file keeping its application data; false when it cannot be opened or is damaged.
    bool LoadQBFWithData(const char* path, struct QBFAppData* appData);

    QUMeshVertex* GetVertices() { return m_vertices; }
    const QUMeshVertex* GetVertices() const { return m_vertices; }
    uint32_t GetVertexCount() const { return m_vertexCount; }
    uint32_t GetFaceCount(int list) const { return m_faceCount[list & 1]; }
    QUMeshFace* GetFaces(int list) { return m_faces[list & 1]; }
    const QUMeshFace* GetFaces(int list) const { return m_faces[list & 1]; }
    uint8_t* GetVertexColours() { return m_colours.empty() ? nullptr : m_colours.data(); }
    const uint8_t* GetVertexColours() const { return m_colours.empty() ? nullptr : m_colours.data(); }
    uint32_t* GetVertexSpecular() { return m_specular.empty() ? nullptr : m_specular.data(); }
    uint32_t* GetFaceSmoothing() { return m_smoothing.empty() ? nullptr : m_smoothing.data(); }
    QUMorph* GetMorph() { return m_morph.get(); }
    const QUMorph* GetMorph() const { return m_morph.get(); }
    QUKeyframes* GetKeyframes() { return m_keyframes.get(); }
    const QUKeyframes* GetKeyframes() const { return m_keyframes.get(); }
    // All vertex records of every morph key (or the plain vertex array without a morph).
    QUMeshVertex* GetVertexStore() { return m_vertexStore.empty() ? m_vertices : m_vertexStore.data(); }
    uint32_t GetStoredVertexCount() const { return m_morph ? m_morph->totalVertices : m_vertexCount; }

    void SetVertexCount(uint32_t n);
    void SetFaceCount(uint32_t n, int list);
    void AllocVertexColours(uint32_t n);
    void AllocVertexSpecular(uint32_t n);
    void AllocFaceSmoothing(uint32_t n);
    void FreeFaceSmoothing() { m_smoothing.clear(); }
    // Morph key frames: total = keyCount × per-key vertex count records, filled by the caller
    // through GetVertexStore() after SetMorphStore; SetMorph then attaches the frame table.
    void SetMorphStore(uint32_t totalVertices);
    void SetMorph(std::unique_ptr<QUMorph> morph);
    void SetKeyframes(std::unique_ptr<QUKeyframes> keyframes);

    void SetFlags(uint32_t flags) { m_flags = flags; }
    uint32_t GetFlags() const { return m_flags; }
    bool IsHidden() const { return m_hidden != 0; }
    void SetHidden(bool hidden) { m_hidden = hidden ? 1 : 0; }
    float GetSpecularPower() const { return m_specularPower; }
    void SetSpecularPower(float p) { m_specularPower = p; }

    void AttachGeometry(QUMeshFace* faces, uint32_t faceCount, QUMeshVertex* vertices, int ignored,
                        uint32_t vertexCount, int list);
    void DetachGeometry(int list);
    void MarkDirty(uint32_t bits) { m_dirty |= bits; }
    uint32_t GetDirty() const { return m_dirty; }
    void ClearDirty() { m_dirty = 0; }
    void ComputeBounds();
    void SetVisible(bool visible, bool recursive);
    void GetPositionsRelative(CEntity* frame, const QUMeshVertex* vertices, float* out, uint32_t count);
    void GetNormalsRelative(CEntity* frame, const QUMeshVertex* vertices, float* out, uint32_t count);
    void CopyMeshData(CMesh* copy) const;

    const QUVector& GetCentre() const { return m_centre; }
    const QUVector& GetWorldCentre() const { return m_worldCentre; }
    float GetRadius() const { return m_radius; }
    void SetBounds(const QUVector& centre, float radius) {
        m_centre = centre;
        m_radius = radius;
    }
    void SetCulled(bool culled) { m_culled = culled ? 1 : 0; }

    // Device-side data (vertex-buffer range, indices, batches); built by the draw path.
    std::shared_ptr<CMeshDeviceData>& DeviceData() { return m_device; }
    bool OwnsDeviceData() const { return m_ownsDevice; }
    void SetOwnsDeviceData(bool owns) { m_ownsDevice = owns; }

    // Keeps face list 1, the smoothing groups and the vertex colours sized to their lists so
    // that no later walk can read past them (used by the loaders after filling a mesh).
    void FixArraySizes();

protected:
    void FreeGeometry();
    // Positions (or normals, turned only) of the vertices in the space of frame, an ancestor.
    void TransformRelative(CEntity* frame, const QUMeshVertex* vertices, float* out, uint32_t count,
                           bool normals);

    uint32_t m_vertexCount = 0;
    QUMeshVertex* m_vertices = nullptr;
    std::vector<QUMeshVertex> m_vertexStore;
    uint32_t m_faceCount[2] = {0, 0};
    QUMeshFace* m_faces[2] = {nullptr, nullptr};
    std::vector<QUMeshFace> m_faceStore[2];
    std::vector<uint8_t> m_colours;
    std::vector<uint32_t> m_specular;
    std::vector<uint32_t> m_smoothing;
    QUVector m_worldCentre{0, 0, 0};
    QUVector m_centre{0, 0, 0};
    float m_radius = 0.0f;
    std::unique_ptr<QUMorph> m_morph;
    std::unique_ptr<QUKeyframes> m_keyframes;
    uint8_t m_hidden = 0;
    uint32_t m_flags = 8;
    float m_specularPower = 0.0f;
    uint32_t m_dirty = 0;
    std::shared_ptr<CMeshDeviceData> m_device;
    bool m_ownsDevice = false;
};
