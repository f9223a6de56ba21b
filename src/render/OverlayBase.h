#pragma once
// What the engine manager needs of a 2D overlay: a surface at a position, visible or not, on top
// of the others or not, drawn onto the back buffer. The front end's overlays and controls derive
// from it; the engine manager's own mouse pointer is a bitmap overlay.
#include <cstdint>

#include "platform/ddraw.h"

class CBitmap;
class CRenderDevice;

class COverlayBase {
public:
    COverlayBase() = default;
    COverlayBase(int width, int height) : m_width(width), m_height(height) {}
    virtual ~COverlayBase() = default;
    COverlayBase(const COverlayBase&) = delete;
    COverlayBase& operator=(const COverlayBase&) = delete;

    virtual void SetPosition(int x, int y) {
        m_x = x;
        m_y = y;
    }
    // The overlay's pixels, or null when it has none.
    virtual pf::Surface* GetSurface() = 0;
    virtual int GetX() const { return m_x; }
    virtual int GetY() const { return m_y; }
    // Onto the device's back buffer.
    virtual void DrawTo(CRenderDevice* device);
    // The whole overlay at its position, colour-keyed and clipped.
    virtual void BlitTo(pf::Surface* target);
    virtual bool IsOnTop() const { return m_onTop; }
    virtual void SetOnTop(bool onTop) { m_onTop = onTop; }

    bool IsVisible() const { return m_visible; }
    void SetVisible(bool visible) { m_visible = visible; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }

protected:
    int m_x = 0;
    int m_y = 0;
    int m_width = 0;
    int m_height = 0;
    bool m_visible = true;
    bool m_onTop = false;
};

// An overlay that shows one bitmap asset (the mouse pointer, a logo). A bitmap that cannot be
// loaded leaves an empty overlay that draws nothing.
class CBitmapOverlay : public COverlayBase {
public:
    explicit CBitmapOverlay(int bitmapId);
    // Takes over a bitmap made elsewhere (may be null).
    explicit CBitmapOverlay(CBitmap* bitmap);
    ~CBitmapOverlay() override;
    pf::Surface* GetSurface() override;
    CBitmap* GetBitmap() const { return m_bitmap; }

private:
    CBitmap* m_bitmap = nullptr;
};
