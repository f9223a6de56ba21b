#pragma once
// Printing on the system's default printer. The game lays out what it prints as a portrait page
// (an RGB picture) and hands it to the installed Printer: the system's own, chosen once (CUPS
// when it names a default destination, otherwise a printer that is never there), or one that a
// test or a scripted run installs to keep the pages.

#include <string>
#include <vector>

#include "platform/window.h"

namespace pf {

class Printer {
public:
    virtual ~Printer() = default;
    // True when there is a default printer to print on (the game asks once, at start).
    virtual bool HasDefaultPrinter() = 0;
    // Prints the page as one document of that name, as large as 90 % of the printable area
    // allows and centred on it. False when the page could not be handed to the printer.
    virtual bool PrintPage(const Image& page, const std::string& documentName) = 0;
    // False while the default printer reports that it is busy with a job; true when it is not,
    // or when it cannot be asked.
    virtual bool IsIdle() { return true; }
    // Puts the page on the desktop's clipboard as a picture (platform/clipboard.h); false when
    // there is no clipboard to put it on (headless).
    virtual bool CopyToClipboard(const Image& page);
};

// No printer at all: nothing is ever printed.
class NoPrinter : public Printer {
public:
    bool HasDefaultPrinter() override { return false; }
    bool PrintPage(const Image&, const std::string&) override { return false; }
};

// Keeps every page it is given, and, with a folder, also writes each as "page-N.png" there
// (N from 1). The fields say how the printer behaves and may be changed at any time.
class RecordingPrinter : public Printer {
public:
    explicit RecordingPrinter(std::string folder = {}) : m_folder(std::move(folder)) {}
    bool HasDefaultPrinter() override { return present; }
    bool PrintPage(const Image& page, const std::string& documentName) override;
    bool IsIdle() override { return idle; }

    bool present = true;  // a default printer exists
    bool accepts = true;  // pages are taken
    bool idle = true;     // the printer reports no job under way
    std::vector<Image> pages;
    std::vector<std::string> documentNames;

private:
    std::string m_folder;
};

// Where a page goes on the printable area, in the printer's units.
struct PrintPlacement {
    int left = 0, top = 0, width = 0, height = 0;
};
// The page (pageWidth x pageHeight) scaled to the largest size of the same shape inside 90 % of
// the printable area (areaWidth x areaHeight), centred on the whole area. False when nothing of
// the page fits (an empty page or area).
bool PlacePageOnPrintableArea(int pageWidth, int pageHeight, int areaWidth, int areaHeight,
                              PrintPlacement& out);

// A one-page PostScript document of the given paper size (points) that draws the page into the
// placement (points, measured from the paper's top left corner).
std::string PostScriptDocument(const Image& page, const PrintPlacement& at, int paperWidth, int paperHeight,
                               const std::string& title);

// The installed printer; the system's own until SetPrinter. SetPrinter(nullptr) restores it.
// The caller keeps ownership of the printer it installs.
Printer& GetPrinter();
void SetPrinter(Printer* printer);

// Begins choosing the system's printer on a thread of its own: loading CUPS (and the network and
// security libraries it pulls in) and asking the print system for a default destination take
// longer than anything else the game's start does for printing, and need not hold the start up.
// The first GetPrinter that needs the system's printer takes the one chosen there, waiting for it
// if it is not chosen yet. Nothing when it is chosen or being chosen already.
void PrepareSystemPrinter();

// SKARVEL_PRINT_FOLDER=<folder>: installs a RecordingPrinter that writes the pages there instead
// of printing them, so that scripted runs can be looked at. True when it did.
bool InstallPrinterFromEnvironment();

}  // namespace pf
