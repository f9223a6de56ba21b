#pragma once
// The mesh class of every visible object of the game: an engine mesh that clones into game
// meshes, bakes the scene lights into its vertex colours, and offers operations over the whole
// tree of meshes below it. Tree walks work on any engine mesh (loaders and clones make plain
// CMesh children).
#include <vector>

#include "assets/MeshCache.h"
#include "engine/Mesh.h"
#include "platform/d3d.h"

class CZankMesh : public CMesh {
public:
    CZankMesh();
    ~CZankMesh() override;

    // The entity's two-argument clone stays callable beside the game mesh's own.
    using CMesh::Clone;
    virtual CZankMesh* Clone(CEntity* newParent);

    // Lights every mesh of the tree from the engine manager's active lights; nothing while a
    // track is being loaded.
    void ApplySceneLighting();
    // The same from a given list of lights (the ambient base is the largest ambient per channel).
    void ApplyLighting(const std::vector<pf::Light>& lights);

    void SetFlatColour(bool flat, float r, float g, float b);
    void SetVisible(bool visible);
    bool ReplaceTexture(CTexture* oldTexture, CTexture* newTexture);
    void MarkTreeChanged();
    void ComputeNormals(bool recursive);
    void RefreshTree();
    // Local to world, multiplied up from the local matrices of this node and its ancestors (so
    // it is right before the scene has walked the tree).
    void ComputeWorldMatrix(QUMatrix* out) const;
    // The game asks a game mesh for its world matrix where it has just moved it: the computed
    // one, never the engine's cache of the last frame.
    void GetWorldMatrix(QUMatrix* out) const override { ComputeWorldMatrix(out); }
    void GetWorldRotation(QUMatrix* out) const;
    void TransformPoint(QUVector* out, const QUVector& v) const;
    float GetMaxY();
    void ScaleBoundingRadius(float factor);
};

// Lights every mesh below the node (any engine mesh), as ApplySceneLighting does.
void ApplySceneLightingToTree(CEntity* root);
void ApplyLightingToTree(CEntity* root, const std::vector<pf::Light>& lights);

// The mesh cache makes game meshes through this host (the program installs it with the engine
// manager).
class CGameMeshHost : public CMeshCacheHost {
public:
    CMesh* CreateMesh() override;
    CMesh* CloneMesh(CMesh* master) override;
    void RefreshTree(CMesh* mesh) override;
};

// The world manager raises this while it reads and rebuilds a track; lighting waits for it.
void SetTrackLoading(bool loading);
bool IsTrackLoading();

// Adds one light to a vertex colour (r, g, b bytes): point lights by position, others by
// direction; linear fall-off to the range, saturating at 255.
void AddLightToVertex(const pf::Light& light, const QUVector& position, const QUVector& unitNormal,
                      uint8_t colour[3]);
// Recomputes the vertex normals of one mesh from its face list 0, ignoring faces within 0.01 of
// vertical; a vertex with no usable face keeps a zero normal.
void ComputeMeshNormals(CMesh* mesh);
