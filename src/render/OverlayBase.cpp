/*
 * Draws an overlay by copying its surface to a target through CEngineMan::Blt, and supplies the
 * overlay whose surface comes from a bitmap it owns and deletes.
 */
#include "render/OverlayBase.h"

#include "assets/Bitmap.h"
#include "engine/RenderDevice.h"
#include "render/EngineMan.h"

void COverlayBase::DrawTo(CRenderDevice* device) {
    if (device) BlitTo(device->GetBackBuffer());
}

void COverlayBase::BlitTo(pf::Surface* target) {
    pf::Surface* surface = GetSurface();
    // A bitmap overlay without a bitmap stops here, with no surface and zero size.
    if (!surface || !target || m_width <= 0 || m_height <= 0) return;
    pf::Rect dest{m_x, m_y, m_x + m_width, m_y + m_height};
    pf::Rect src{0, 0, m_width, m_height};
    CEngineMan::Blt(target, &dest, surface, &src, pf::DDBLT_KEYSRC, nullptr);
}

CBitmapOverlay::CBitmapOverlay(int bitmapId) : CBitmapOverlay(CEngineMan::LoadBitmap(bitmapId)) {}

CBitmapOverlay::CBitmapOverlay(CBitmap* bitmap) : m_bitmap(bitmap) {
    if (m_bitmap) {
        m_width = m_bitmap->GetWidth();
        m_height = m_bitmap->GetHeight();
    }
}

CBitmapOverlay::~CBitmapOverlay() { delete m_bitmap; }

pf::Surface* CBitmapOverlay::GetSurface() { return m_bitmap ? m_bitmap->GetSurface() : nullptr; }
