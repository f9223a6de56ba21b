#include "platform/print.h"

#include "platform/clipboard.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>

namespace pf {

// Made in print_cups.cpp: the CUPS printer when a default destination exists, else none.
std::unique_ptr<Printer> MakeSystemPrinter();

namespace {

Printer* g_printer = nullptr;
std::unique_ptr<Printer> g_systemPrinter;
// The system's printer being chosen on a thread of its own (PrepareSystemPrinter).
std::future<std::unique_ptr<Printer>> g_systemPrinterComing;
std::unique_ptr<RecordingPrinter> g_environmentPrinter;

}  // namespace

bool Printer::CopyToClipboard(const Image& page) { return GetClipboard().PutImage(page); }

bool RecordingPrinter::PrintPage(const Image& page, const std::string& documentName) {
    if (!present || !accepts) return false;
    pages.push_back(page);
    documentNames.push_back(documentName);
    if (m_folder.empty()) return true;
    const std::string path = m_folder + "/page-" + std::to_string(pages.size()) + ".png";
    return WritePng(path, page);
}

bool PlacePageOnPrintableArea(int pageWidth, int pageHeight, int areaWidth, int areaHeight,
                              PrintPlacement& out) {
    if (pageWidth <= 0 || pageHeight <= 0 || areaWidth <= 0 || areaHeight <= 0) return false;
    // A tenth of each side is left free.
    long long limitW = areaWidth - areaWidth / 10;
    long long limitH = areaHeight - areaHeight / 10;
    while (limitW > 0 && limitH > 0) {
        // The full width when the height that goes with it fits, else the full height.
        long long w = limitW;
        long long h = limitW * pageHeight / pageWidth;
        if (h > limitH) {
            h = limitH;
            w = limitH * pageWidth / pageHeight;
        }
        if (w <= limitW && h <= limitH && w > 0 && h > 0) {
            out.width = int(w);
            out.height = int(h);
            out.left = int((areaWidth - w) / 2);
            out.top = int((areaHeight - h) / 2);
            return true;
        }
        // Neither fits (only rounding could do that): both limits come down by 1 % and again.
        limitW -= std::max(1LL, limitW / 100);
        limitH -= std::max(1LL, limitH / 100);
    }
    return false;
}

std::string PostScriptDocument(const Image& page, const PrintPlacement& at, int paperWidth, int paperHeight,
                               const std::string& title) {
    std::string safeTitle;
    for (char c : title) safeTitle += (c == '(' || c == ')' || c == '\\' || c == '\n') ? ' ' : c;
    std::string out;
    out.reserve(size_t(page.width) * size_t(page.height) * 6 + 1024);
    char line[256];
    std::snprintf(line, sizeof line,
                  "%%!PS-Adobe-3.0\n%%%%Title: %s\n%%%%Creator: Skarvel\n%%%%BoundingBox: 0 0 %d %d\n"
                  "%%%%Pages: 1\n%%%%EndComments\n%%%%Page: 1 1\n",
                  safeTitle.c_str(), paperWidth, paperHeight);
    out += line;
    // PostScript measures from the bottom left; the placement from the top left.
    const int bottom = paperHeight - at.top - at.height;
    std::snprintf(line, sizeof line,
                  "gsave\n%d %d translate %d %d scale\n/row %d string def\n"
                  "%d %d 8 [%d 0 0 -%d 0 %d]\n{currentfile row readhexstring pop} false 3 colorimage\n",
                  at.left, bottom, at.width, at.height, page.width * 3, page.width, page.height, page.width,
                  page.height, page.height);
    out += line;
    static const char kHex[] = "0123456789abcdef";
    const size_t rowBytes = size_t(page.width) * 3;
    for (int y = 0; y < page.height; ++y) {
        const uint8_t* row = page.rgb.data() + size_t(y) * rowBytes;
        for (size_t i = 0; i < rowBytes; ++i) {
            out += kHex[row[i] >> 4];
            out += kHex[row[i] & 15];
            if (i % 36 == 35) out += '\n';
        }
        out += '\n';
    }
    out += "grestore\nshowpage\n%%EOF\n";
    return out;
}

Printer& GetPrinter() {
    if (g_printer) return *g_printer;
    // Chosen once, at the first need: asking the print system again for every question would
    // cost a round trip each time.
    if (!g_systemPrinter)
        g_systemPrinter = g_systemPrinterComing.valid() ? g_systemPrinterComing.get() : MakeSystemPrinter();
    return *g_systemPrinter;
}

void PrepareSystemPrinter() {
    if (g_systemPrinter || g_systemPrinterComing.valid()) return;
    // At the game's own priority: the print manager's start waits for the answer, and a thread
    // lowered below other programs could keep it waiting on a busy machine. With a second
    // processor it is done beside the start; on one, it costs what asking there would.
    g_systemPrinterComing = std::async(std::launch::async, [] { return MakeSystemPrinter(); });
    // A start that ends early leaves the question running; the libraries it loads through are
    // statics of another file, which may go before this future does. Waiting at exit, before
    // any static made ahead of main is destroyed, keeps the thread from reading one that is gone.
    static const bool waitsAtExit = std::atexit([] {
        if (g_systemPrinterComing.valid()) g_systemPrinterComing.wait();
    }) == 0;
    (void)waitsAtExit;
}

void SetPrinter(Printer* printer) { g_printer = printer; }

bool InstallPrinterFromEnvironment() {
    const char* folder = std::getenv("SKARVEL_PRINT_FOLDER");
    if (!folder || !*folder) return false;
    g_environmentPrinter = std::make_unique<RecordingPrinter>(folder);
    SetPrinter(g_environmentPrinter.get());
    return true;
}

}  // namespace pf
