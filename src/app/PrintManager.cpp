/*
 * Copies a region of a surface onto a white page picture and sends that page to the clipboard at
 * once or to the printer later. PrintRect checks the request, lays the region out and fills the
 * picture; for the printer it then sets m_captured, which keeps the picture from being cleared or
 * refilled until Print or StopManager releases it. Update separately restores a minimised window
 * after a print. StartManager must come first, since PrintRect refuses while the picture is empty.
 */
#include "app/PrintManager.h"

#include <algorithm>
#include <bit>

#include "app/App.h"
#include "app/ShellServices.h"
#include "app/Win.h"
#include "platform/ddraw.h"
#include "platform/print.h"

namespace {

// One channel of a pixel format: where its bits sit and how many there are.
struct Channel {
    int shift = 0;
    int bits = 0;
    // A zero mask leaves both fields 0, and Read then gives 0 for the channel. The mask 0xF800
    // gives shift 11 and 5 bits, so a stored 31 reads as 255 and 16 as 131.
    explicit Channel(uint32_t mask) {
        if (!mask) return;
        shift = std::countr_zero(mask);
        bits = std::popcount(mask);
    }
    uint8_t Read(uint32_t pixel) const {
        if (bits == 0) return 0;
        const uint32_t v = (pixel >> shift) & ((1u << bits) - 1u);
        // Widened to eight bits so that full intensity stays full.
        return bits >= 8 ? uint8_t(v >> (bits - 8)) : uint8_t(v * 255u / ((1u << bits) - 1u));
    }
};

// Puts the pixel together low byte first, so it needs no alignment and a 3-byte pixel reads
// nothing beyond its own bytes.
uint32_t ReadPixel(const uint8_t* at, uint32_t bytes) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < bytes; ++i) v |= uint32_t(at[i]) << (8 * i);
    return v;
}

}  // namespace

pf::Printer& CPrintManager::Printer() const { return m_printer ? *m_printer : pf::GetPrinter(); }

int CPrintManager::StartManager() {
    // Stopping first resets m_captured, without which ClearSurface would leave the new picture
    // black.
    StopManager();
    if (m_available && Printer().HasDefaultPrinter()) {
        m_surface.width = kSurfaceSize;
        m_surface.height = kSurfaceSize;
        m_surface.rgb.assign(std::size_t(kSurfaceSize) * kSurfaceSize * 3, 0);
        ClearSurface();
    } else {
        // Nothing in the class sets this back to true, so later starts stay without printing even
        // if a printer has appeared by then.
        m_available = false;
    }
    m_bStarted = true;
    return 0;
}

int CPrintManager::StopManager() {
    m_bStarted = false;
    m_surface = pf::Image();
    m_captured = false;
    m_pending = false;
    m_busy = false;
    return 0;
}

void CPrintManager::ClearSurface() {
    // White paper, unless a page waits on it.
    if (m_surface.rgb.empty() || m_captured) return;
    std::fill(m_surface.rgb.begin(), m_surface.rgb.end(), uint8_t(255));
}

// A 640 x 480 source is first centred at (-20, 160) to (620, 640). The excess of 40 brings the
// sides in to 0 and 600, and the cut of 480 / 16 / 2 = 15 gives 175 to 625, so it lands as 600 x
// 450. The excess is always smaller than the width, so width / excess is at least 1 and can be
// divided by; the same holds for the height.
void CPrintManager::FitIntoPage(int width, int height, int& left, int& top, int& right, int& bottom) {
    left = kPageWidth / 2 - width / 2;
    top = kPageHeight / 2 - height / 2;
    right = left + width;
    bottom = top + height;
    if (width > kPageWidth) {
        const int excess = width - kPageWidth;
        left += excess / 2;
        right -= excess / 2;
        const int cut = height / (width / excess) / 2;
        top += cut;
        bottom -= cut;
    }
    const int w = right - left, h = bottom - top;
    if (h > kPageHeight) {
        const int excess = h - kPageHeight;
        top += excess / 2;
        bottom -= excess / 2;
        const int cut = w / (h / excess) / 2;
        left += cut;
        right -= cut;
    }
}

bool CPrintManager::PrintRect(pf::Surface* source, const pf::Rect& rect, bool toClipboard) {
    if (!m_available) ShellServices().SpeakHelp(kNoPrinterHelp, 1);
    // A page that already waits keeps its busy mark, because the mark belongs to that earlier
    // print.
    const auto refuse = [this] {
        // A refused request ends the print its button began.
        if (!m_captured) m_busy = false;
        return false;
    };
    if (m_surface.rgb.empty() || m_captured || !m_available) return refuse();
    const int srcW = rect.right - rect.left, srcH = rect.bottom - rect.top;
    if (!source || srcW <= 0 || srcH <= 0 || rect.left < 0 || rect.top < 0 ||
        rect.right > int(source->Width()) || rect.bottom > int(source->Height()))
        return refuse();
    const uint32_t bytes = source->BytesPerPixel();
    if (bytes < 2 || bytes > 4) return refuse();

    ClearSurface();
    int left, top, right, bottom;
    FitIntoPage(srcW, srcH, left, top, right, bottom);
    const int dstW = right - left, dstH = bottom - top;
    // A long thin strip can lose all its height: 1300 x 100 has an excess of 700 and a cut of 50
    // at each edge. The scaling below would then divide by zero.
    if (dstW <= 0 || dstH <= 0) return refuse();

    pf::SurfaceDesc desc;
    if (pf::Failed(source->Lock(nullptr, &desc, pf::DDLOCK_READONLY | pf::DDLOCK_WAIT))) return refuse();
    const pf::PixelFormat& f = source->Format();
    const Channel r(f.rBitMask), g(f.gBitMask), b(f.bBitMask);
    const auto* bits = static_cast<const uint8_t*>(desc.surface);
    // Stretched by nearest sampling; rows and columns that the rule pushed off the page are
    // left out.
    for (int y = std::max(top, 0); y < std::min(bottom, kSurfaceSize); ++y) {
        // For a 640 x 480 source, page row 400 reads row (400 - 175) * 480 / 450 = 240 of the
        // rectangle. As y stays below bottom, the result stays inside the rectangle.
        const int sy = rect.top + int((long long)(y - top) * srcH / dstH);
        const uint8_t* row = bits + std::ptrdiff_t(sy) * desc.pitch;
        uint8_t* out = m_surface.rgb.data() + (std::size_t(y) * kSurfaceSize) * 3;
        for (int x = std::max(left, 0); x < std::min(right, kSurfaceSize); ++x) {
            const int sx = rect.left + int((long long)(x - left) * srcW / dstW);
            const uint32_t p = ReadPixel(row + std::size_t(sx) * bytes, bytes);
            out[x * 3] = r.Read(p);
            out[x * 3 + 1] = g.Read(p);
            out[x * 3 + 2] = b.Read(p);
        }
    }
    source->Unlock(nullptr);

    if (toClipboard) {
        const bool copied = Printer().CopyToClipboard(Page());
        m_captured = false;
        m_busy = false;
        ClearSurface();
        return copied;
    }
    m_captured = true;
    m_pending = true;
    m_watchWindow = true;
    return true;
}

pf::Image CPrintManager::Page() const {
    pf::Image page;
    page.width = kPageWidth;
    page.height = kPageHeight;
    page.rgb.resize(std::size_t(kPageWidth) * kPageHeight * 3);
    // Copied row by row because picture rows are 800 pixels wide and page rows 600.
    for (int y = 0; y < kPageHeight; ++y)
        std::copy_n(m_surface.rgb.data() + std::size_t(y) * kSurfaceSize * 3, std::size_t(kPageWidth) * 3,
                    page.rgb.data() + std::size_t(y) * kPageWidth * 3);
    return page;
}

bool CPrintManager::Print() {
    if (!m_pending || !m_available) return false;
    m_pending = false;
    // Whatever happens the page is done with: a printer lost since the request drops it, so
    // that the next request is not refused for a page that can never be printed.
    const bool printed = Printer().HasDefaultPrinter() && Printer().PrintPage(Page(), kDocumentName);
    // Released before ClearSurface, which would otherwise keep the old page.
    m_captured = false;
    m_busy = false;
    ClearSurface();
    return printed;
}

void CPrintManager::Update(int ms) {
    if (!m_available || !m_watchWindow) return;
    m_watchCountdown -= ms;
    if (m_watchCountdown > 0) return;
    m_watchCountdown = kWatchIntervalMs;
    pf::Window* window = (g_pApp && g_pApp->GetWin()) ? g_pApp->GetWin()->GetHandle() : nullptr;
    if (!window || !window->IsMinimised()) return;
    if (!Printer().HasDefaultPrinter()) {
        // With the printer gone the watch ends and the window stays minimised.
        m_watchWindow = false;
        return;
    }
    if (Printer().IsIdle()) {
        m_watchWindow = false;
        window->ShowMaximised();
    }
}
