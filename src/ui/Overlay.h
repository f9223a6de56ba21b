#pragma once
// 2D pictures over the 3D view. A COverlay is one off-screen 16-bit surface that the engine
// manager draws every frame (visible ones, on-top ones last). Every panel draws into one
// CCompoundOverlay: its picture cut into CSubOverlay parts that slide between their closed and
// open offsets. Magenta pixels are see-through in every keyed blit.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ddraw.h"
#include "render/OverlayBase.h"

class COverlay : public COverlayBase {
public:
    COverlay() = default;
    // Loads the bitmap asset; an asset that cannot be loaded leaves an empty overlay.
    explicit COverlay(int bitmapId);
    COverlay(int width, int height);
    // Takes the surface over; its size becomes the overlay's.
    explicit COverlay(pf::Surface* surface);
    ~COverlay() override;

    pf::Surface* GetSurface() override;
    // The parts that draw: the overlay itself, or a compound's parts.
    virtual void CollectParts(std::vector<COverlay*>& out);
    void BlitTo(pf::Surface* target) override;
    // Copies own pixels from (dx, dy) on into the whole destination.
    virtual bool BlitFrom(int dx, int dy, pf::Surface* destination);
    // Draws (part of) source into the overlay at (x, y), clipped to the overlay.
    virtual bool BlitInto(int x, int y, pf::Surface* source, bool keyed,
                          const pf::Rect* sourceRect = nullptr);
    // Colour 0x00BBGGRR; false when the rectangle lies wholly outside.
    virtual bool FillRect(uint32_t colour, pf::Rect rect);
    virtual bool IsTransparentAt(int x, int y);
    virtual uint32_t RGBToPixel(uint32_t colour);
    // A keyed system-memory surface of the stored size (null when none can be made).
    virtual pf::Surface* CreateSurface();
    // Where the overlay's pixels sit in its panel's picture (a part's open offset).
    virtual int PictureX() const { return 0; }
    virtual int PictureY() const { return 0; }

    bool LoadBitmap(int assetId);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }

protected:
    void ReplaceSurface(pf::Surface* surface);
    pf::Surface* m_surface = nullptr;
};

class CSubOverlay : public COverlay {
public:
    CSubOverlay(int openX, int openY, int closedX, int closedY, int width, int height);
    bool Contains(int x, int y) const;
    // f in 0..1: closed at 0, open at 1; added to the current position.
    void SetBlend(float f);
    void CopyFrom(pf::Surface* source);
    bool BlitFrom(int dx, int dy, pf::Surface* destination) override;
    bool BlitInto(int x, int y, pf::Surface* source, bool keyed,
                  const pf::Rect* sourceRect = nullptr) override;
    bool FillRect(uint32_t colour, pf::Rect rect) override;
    bool IsTransparentAt(int x, int y) override;
    int PictureX() const override { return m_openX; }
    int PictureY() const override { return m_openY; }
    int GetOpenX() const { return m_openX; }
    int GetOpenY() const { return m_openY; }

private:
    int m_openX, m_openY, m_closedX, m_closedY;
};

class CCompoundOverlay : public COverlay {
public:
    // Parts and pictures come from the panel data of the asset (data 130-135 and 100).
    explicit CCompoundOverlay(int assetId);
    ~CCompoundOverlay() override;

    void SetPosition(int x, int y) override;
    pf::Surface* GetSurface() override;
    void CollectParts(std::vector<COverlay*>& out) override;
    void BlitTo(pf::Surface* target) override;
    bool BlitFrom(int dx, int dy, pf::Surface* destination) override;
    bool BlitInto(int x, int y, pf::Surface* source, bool keyed,
                  const pf::Rect* sourceRect = nullptr) override;
    bool FillRect(uint32_t colour, pf::Rect rect) override;
    bool IsTransparentAt(int x, int y) override;
    uint32_t RGBToPixel(uint32_t colour) override;
    void SetBlend(float f);
    const std::vector<std::unique_ptr<CSubOverlay>>& GetParts() const { return m_parts; }

    // Damaged data can name any number of parts or pictures: no panel needs more.
    static constexpr int kMaxParts = 64;
    static constexpr int kMaxPictures = 64;

private:
    void BuildParts(int assetId);
    void LoadPictures(int assetId);
    CSubOverlay* PartAt(int x, int y) const;
    std::vector<std::unique_ptr<CSubOverlay>> m_parts;
};

// The pixel of colour 0x00BBGGRR in a surface's format (0 without a surface).
uint32_t ColourToPixel(pf::Surface* surface, uint32_t colour);
