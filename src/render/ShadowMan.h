#pragma once
// Drop shadows and skid marks: flat textured rectangles lying on the terrain. A shadow follows
// its world object; skid marks are laid in pairs under the rear of a car, taken in turn from a
// fixed pool so that the oldest marks are reused first and laying them never allocates. One
// shadow manager serves the whole run: the screen-world set-up starts it, the world ticks call
// UpdateAll every frame, and the effects level sets the pool's size.
#include <list>
#include <memory>

#include "app/ManagerInterface.h"
#include "render/Vector.h"

class CEffectOwner;
class CTexture;
class CZankMesh;

// Shadow of an object asset: data ids 364 (texture), 365 (offset, kept but unused), 366 (size:
// x the width, z the length).
struct CShadowDesc {
    int assetId = 0;
    int textureId = 0;
    float width = 0, length = 0;
    CVector offset;
    bool valid = false;
};

class CShadowMan : public CManagerInterface {
public:
    static constexpr int kInitialBudget = 70;
    // Skid-mark textures of the themes jungle, ice, desert, city.
    static constexpr int kSkidTextures[4] = {6133, 6131, 6132, 6130};
    static constexpr float kSkidSize = 2.0f;
    // Largest pool the effects level may ask for.
    static constexpr int kMaxBudget = 1024;

    class CShadow {
    public:
        CShadow(const CShadowDesc& desc, CEffectOwner* owner);
        virtual ~CShadow();
        CShadow(const CShadow&) = delete;
        CShadow& operator=(const CShadow&) = delete;
        virtual void Update();
        CEffectOwner* GetOwner() const { return m_owner; }
        CZankMesh* GetMesh() const { return m_mesh; }
        bool HasMesh() const { return m_meshMade; }
        const CShadowDesc& GetDesc() const { return m_desc; }
        // Called by the quad when its parent frame deletes it first (the scene went away).
        void ForgetMesh() { m_mesh = nullptr; }

    protected:
        // Lays the quad of the given corners (owner's local coordinates) on the terrain, moved by
        // shift (world units) from where the owner stands.
        void Lay(const CVector corners[4], const CVector& shift = CVector());
        bool CreateShadowMesh();

        CEffectOwner* m_owner = nullptr;
        CZankMesh* m_mesh = nullptr;
        CShadowDesc m_desc;
        bool m_meshMade = false;
        int m_heightHint = -1;
        CTexture* m_texture = nullptr;
        bool m_blend = true;
    };

    class CCarSkidMark : public CShadow {
    public:
        CCarSkidMark(const CShadowDesc& desc, CEffectOwner* owner, const CVector& offset);
        void Clear();
        void LayAt(const CVector& offset, CEffectOwner* car, const CVector& shift = CVector());
        const CVector& GetOffset() const { return m_offset; }

    private:
        CVector m_offset;
    };

    CShadowMan();
    ~CShadowMan() override;
    int StartManager() override;
    int StopManager() override;

    bool AddShadow(CEffectOwner* object);
    bool RemoveShadow(CEffectOwner* object);
    void UpdateAll();
    void RemoveAllShadows();
    // Lays a pair under the car's rear wheels; shift (world units) moves it from where the car
    // stands, as to where it comes to be within the update.
    bool AddSkidMarks(CEffectOwner* car, const CVector& shift = CVector());
    void ResetSkidMarks();
    void SetSkidMarkBudget(int n);
    int GetSkidMarkBudget() const { return m_budget; }
    void SetShadowsDisabled(bool disabled) { m_disabled = disabled; }
    bool AreShadowsDisabled() const { return m_disabled; }
    std::unique_ptr<CCarSkidMark> CreateSkidMark(CEffectOwner* object, const CVector& offset);

    const CShadowDesc& FindShadowDesc(int assetId);
    size_t GetShadowCount() const { return m_shadows.size(); }
    const std::list<std::unique_ptr<CShadow>>& GetShadows() const { return m_shadows; }
    const std::list<std::unique_ptr<CCarSkidMark>>& GetSkidMarks() const { return m_skidMarks; }
    size_t GetDescriptionCount() const { return m_descriptions.size(); }

private:
    static CShadowDesc LoadShadowDesc(int assetId);
    static CShadowDesc SkidMarkDesc();
    std::unique_ptr<CShadow> CreateShadow(CEffectOwner* object);
    void FillSkidMarkPool();
    void DeleteSkidMarks();

    std::list<CShadowDesc> m_descriptions;
    std::list<std::unique_ptr<CShadow>> m_shadows;
    std::list<std::unique_ptr<CCarSkidMark>> m_skidMarks;
    int m_budget = kInitialBudget;
    bool m_disabled = false;
};

// The run's shadow manager: set by the program while the world managers exist, null otherwise.
CShadowMan* GetGlobalShadowMan();
void SetGlobalShadowMan(CShadowMan* shadows);
