/*
 * Keeps small lit squares in the scene in step with the objects that carry them. Each sprite owns
 * a list of one decal and edits slot 0 of it directly, while the scene holds only a borrowed
 * pointer to that list, so the sprite must unlink itself before it dies. A set keeps its sprites
 * and their mesh-local offsets in two lists of the same order and length. Offsets become scene
 * positions through the mesh's matrix when a sprite is added, and again only when UpdatePositions
 * is called.
 */
#include "render/Sprite.h"

#include <cmath>
#include <iterator>

#include "assets/ObjectData.h"
#include "base/BrevanReport.h"
#include "engine/DecalList.h"
#include "engine/Scene.h"
#include "engine/Texture.h"
#include "render/EngineMan.h"
#include "render/ZankMesh.h"

namespace {

CScene* SpriteScene() {
    CEngineMan* engine = CEngineMan::Instance();
    return engine ? engine->GetScene() : nullptr;
}

// Truncates rather than rounds: 0.5 gives 127. The negated test also turns NaN into 0, and
// infinity ends as 255, so the cast stays in range.
uint32_t Byte(float v) {
    const float b = v * 255.0f;
    if (!(b > 0.0f)) return 0;
    return b >= 255.0f ? 255u : uint32_t(b);
}

}  // namespace

// For example (1, 0.5, 0) gives 0xFFFF7F00.
uint32_t SpriteColour(float r, float g, float b) {
    return 0xFF000000u | Byte(r) << 16 | Byte(g) << 8 | Byte(b);
}

CZankSprite::CZankSprite(float size, const CVector& position, CTexture* texture, uint32_t colour)
    : m_list(std::make_unique<CDecalList>()) {
    // The capacity must be set first, because slot 0 is written next and the accessors below go on
    // using it.
    m_list->SetCapacity(1);
    QUDecal& d = m_list->GetDecals()[0];
    d.size = size;
    d.texture = texture;
    d.colour = colour;
    d.x = position.x;
    d.y = position.y;
    d.z = position.z;
    m_list->SetCount(1);
    // Without a scene the sprite still works as a value but is linked nowhere, which m_inScene
    // records for the destructor.
    if (CScene* scene = SpriteScene()) {
        scene->AddDecalList(m_list.get(), 0);
        m_inScene = true;
    }
}

CZankSprite::~CZankSprite() {
    // The scene is looked up afresh because it may have gone since the sprite was made. Unlinking
    // comes before m_list is freed with the members.
    if (m_inScene)
        if (CScene* scene = SpriteScene()) scene->RemoveDecalList(m_list.get(), 0);
}

void CZankSprite::SetPosition(const CVector& p) {
    QUDecal& d = m_list->GetDecals()[0];
    d.x = p.x;
    d.y = p.y;
    d.z = p.z;
}
CVector CZankSprite::GetPosition() const {
    const QUDecal& d = m_list->GetDecals()[0];
    return CVector(d.x, d.y, d.z);
}
void CZankSprite::SetSize(float size) { m_list->GetDecals()[0].size = size; }
float CZankSprite::GetSize() const { return m_list->GetDecals()[0].size; }
void CZankSprite::SetColour(uint32_t colour) { m_list->GetDecals()[0].colour = colour; }
uint32_t CZankSprite::GetColour() const { return m_list->GetDecals()[0].colour; }

CSpriteSet::~CSpriteSet() {
    m_sprites.clear();
    m_offsets.clear();
}

std::unique_ptr<CSpriteSet> CSpriteSet::Create(int assetId, CZankMesh* mesh) {
    auto set = std::make_unique<CSpriteSet>(mesh);
    IObjectData& data = ObjectData();
    int32_t count = 0;
    // Each early return drops the partly filled set, whose sprites then unlink themselves. A count
    // of 0 gives an empty set that is loaded.
    if (!data.GetDataInt(assetId, 230, count)) return nullptr;
    if (count < 0 || count > kMaxSprites) {
        char text[120];
        std::snprintf(text, sizeof text, "Sprite set of asset %d refused: %d sprites", assetId, int(count));
        BrevanReportWarning(text);
        return nullptr;
    }
    for (int i = 0; i < count; ++i) {
        int32_t texture = 0;
        float size = 0, offset[3], colour[3];
        if (!data.GetDataInt(assetId, 231, texture, i) || !data.GetDataFloat(assetId, 232, size, i) ||
            !data.GetDataVector(assetId, 233, offset, i) || !data.GetDataVector(assetId, 234, colour, i))
            return nullptr;
        // Colours need no such test, as Byte brings NaN and infinities into range.
        if (!std::isfinite(size) || !std::isfinite(offset[0]) || !std::isfinite(offset[1]) ||
            !std::isfinite(offset[2])) {
            char text[120];
            std::snprintf(text, sizeof text, "Sprite %d of asset %d refused: size or offset not a number", i,
                          assetId);
            BrevanReportWarning(text);
            return nullptr;
        }
        if (!set->AddSprite(size, texture, CVector(offset[0], offset[1], offset[2]), colour[0], colour[1],
                            colour[2]))
            return nullptr;
    }
    set->m_loaded = true;
    return set;
}

CVector CSpriteSet::Place(const CVector& offset) const {
    if (!m_mesh) return offset;
    QUVector out;
    m_mesh->TransformPoint(&out, offset.ToQU());
    return CVector(out.x, out.y, out.z);
}

CZankSprite* CSpriteSet::AddSprite(float size, int textureId, const CVector& offset, float r, float g,
                                   float b) {
    CTexture* texture = ObjectData().GetEngineTexture(textureId);
    if (!texture) return nullptr;
    // The flag is set on the texture itself, so other users of the same texture object see it too.
    texture->flags |= kTexAlphaBlend;
    m_sprites.push_back(std::make_unique<CZankSprite>(size, Place(offset), texture, SpriteColour(r, g, b)));
    m_offsets.push_back(offset);
    return m_sprites.back().get();
}

void CSpriteSet::RemoveSprite(CZankSprite* sprite) {
    auto offset = m_offsets.begin();
    // Both iterators advance together so that the sprite and its own offset go at once; a pointer
    // that is not in the set changes nothing.
    for (auto it = m_sprites.begin(); it != m_sprites.end(); ++it, ++offset) {
        if (it->get() == sprite) {
            m_sprites.erase(it);
            m_offsets.erase(offset);
            return;
        }
    }
}

void CSpriteSet::UpdatePositions() {
    auto offset = m_offsets.begin();
    for (auto& sprite : m_sprites) sprite->SetPosition(Place(*offset++));
}

CZankSprite* CSpriteSet::GetSprite(size_t i) const {
    if (i >= m_sprites.size()) return nullptr;
    return std::next(m_sprites.begin(), long(i))->get();
}
