#pragma once
// Printing a region of the screen. A print button's request copies the region at once onto a
// private 800 x 800 page picture, laid out as a portrait page, and marks a print as pending; the
// main loop prints the pending page after it has emptied the window's message queue, so the slow
// work with the print system happens outside the frame update. While a print is under way the
// manager looks every 5 s whether the game window was minimised, and shows it again once the
// printer is idle.
#include <cstdint>

#include "app/ManagerInterface.h"
#include "platform/window.h"

namespace pf {
class Surface;
struct Rect;
class Printer;
}  // namespace pf

class CPrintManager : public CManagerInterface {
public:
    static constexpr int kSurfaceSize = 800;
    // The page inside the picture: (0, 0) to (600, 800), portrait.
    static constexpr int kPageWidth = 600, kPageHeight = 800;
    static constexpr int kNoPrinterHelp = 57018;
    static constexpr int32_t kWatchIntervalMs = 5000;
    static constexpr const char* kDocumentName = "Zibo Skarvel";

    // The printer is the platform's installed one unless a test hands its own (kept by the caller).
    explicit CPrintManager(pf::Printer* printer = nullptr) : m_printer(printer) {}

    int StartManager() override;
    int StopManager() override;

    bool IsPrintingAvailable() const { return m_available; }
    // The command-line switch: printing stays off for the whole run.
    void DisablePrinting() { m_available = false; }

    // A print button's request: the source rectangle of the surface laid onto the page, then
    // either put on the clipboard at once or kept for the main loop to print. False when
    // printing is not available (the "no printer" help line is spoken), a page already waits,
    // or the rectangle is not inside the surface.
    bool PrintRect(pf::Surface* source, const pf::Rect& rect, bool toClipboard);
    bool IsPrintPending() const { return m_pending; }
    // Prints the waiting page; false when none waits or the printer is gone (the page is dropped).
    bool Print();
    // The window watch, per update.
    void Update(int ms);

    // A print in progress, from the button until the page is printed or dropped.
    void SetPrintBusy(bool busy) { m_busy = busy; }
    bool IsPrintBusy() const { return m_busy; }

    bool IsCaptured() const { return m_captured; }
    bool IsWatchingWindow() const { return m_watchWindow; }
    // The page picture (kSurfaceSize square); empty before start and without printing.
    const pf::Image& GetSurface() const { return m_surface; }

    // Where a source rectangle of w x h lands on the page (integer steps as the layout rule has
    // them: centred, then pulled in where it is too wide, then where it is too tall).
    static void FitIntoPage(int width, int height, int& left, int& top, int& right, int& bottom);

private:
    pf::Printer& Printer() const;
    void ClearSurface();
    // The page rectangle of the picture as a page of its own.
    pf::Image Page() const;

    pf::Printer* m_printer;
    pf::Image m_surface;
    bool m_available = true;
    bool m_captured = false;
    bool m_pending = false;
    bool m_busy = false;
    bool m_watchWindow = false;
    int32_t m_watchCountdown = 0;
};
