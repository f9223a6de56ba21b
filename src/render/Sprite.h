#pragma once
// Camera-facing textured squares at 3D positions: lamps, glows and lights on world objects and
// cars. A sprite is a one-decal list in scene root 0's decal chain for as long as it lives; a
// sprite set gives an object the sprites its asset describes (data ids 230 to 234), each at a
// fixed offset in the object's mesh, and moves them with the mesh.
#include <cstdint>
#include <list>
#include <memory>

#include "render/Vector.h"

class CDecalList;
class CTexture;
class CZankMesh;

class CZankSprite {
public:
    CZankSprite(float size, const CVector& position, CTexture* texture, uint32_t colour);
    virtual ~CZankSprite();
    CZankSprite(const CZankSprite&) = delete;
    CZankSprite& operator=(const CZankSprite&) = delete;

    void SetPosition(const CVector& position);
    CVector GetPosition() const;
    void SetSize(float size);
    float GetSize() const;
    void SetColour(uint32_t colour);
    uint32_t GetColour() const;
    // Bytes r, g, b; the alpha byte becomes 0.
    void SetColourRGB(uint8_t r, uint8_t g, uint8_t b) {
        SetColour(uint32_t(r) << 16 | uint32_t(g) << 8 | b);
    }
    CDecalList* GetDecalList() const { return m_list.get(); }

private:
    std::unique_ptr<CDecalList> m_list;
    bool m_inScene = false;
};

class CSpriteSet {
public:
    // Most sprites one object may describe; a damaged count beyond it is refused.
    static constexpr int kMaxSprites = 64;

    explicit CSpriteSet(CZankMesh* mesh) : m_mesh(mesh) {}
    ~CSpriteSet();
    CSpriteSet(const CSpriteSet&) = delete;
    CSpriteSet& operator=(const CSpriteSet&) = delete;

    // A new set filled from the asset, owned by the caller; null unless the description was
    // read completely.
    static std::unique_ptr<CSpriteSet> Create(int assetId, CZankMesh* mesh);
    // Null when the texture asset cannot be had.
    CZankSprite* AddSprite(float size, int textureId, const CVector& offset, float r, float g, float b);
    void RemoveSprite(CZankSprite* sprite);
    void UpdatePositions();
    bool IsLoaded() const { return m_loaded; }
    size_t GetCount() const { return m_sprites.size(); }
    CZankSprite* GetSprite(size_t i) const;

private:
    CVector Place(const CVector& offset) const;

    std::list<std::unique_ptr<CZankSprite>> m_sprites;
    std::list<CVector> m_offsets;
    CZankMesh* m_mesh = nullptr;
    bool m_loaded = false;
};

// The decal colour of r, g, b from 0 to 1: opaque alpha, each channel held within its byte.
uint32_t SpriteColour(float r, float g, float b);
