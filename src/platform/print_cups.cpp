// The system's printer through CUPS: the default destination, its default paper and margins, and
// a one-page PostScript file handed to it with cupsPrintFile2.
#include <cups/cups.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "platform/dynlib.h"
#include "platform/print.h"

namespace pf {

namespace {

// CUPS is loaded by name when the system's printer is first asked for (platform/dynlib.h), as
// the video and music libraries are: it and the network and security libraries it pulls in are
// not loaded with the program.
#define SKARVEL_CUPS_FUNCTIONS(X) \
    X(cupsCopyDestInfo) \
    X(cupsFreeDestInfo) \
    X(cupsFreeDests) \
    X(cupsGetDestMediaDefault) \
    X(cupsGetNamedDest) \
    X(cupsGetOption) \
    X(cupsLastErrorString) \
    X(cupsPrintFile2)

struct Cups {
    SKARVEL_CUPS_FUNCTIONS(SKARVEL_LIBRARY_FUNCTION)
};

Cups g_cups;
LibrarySet g_cupsLibrary{SKARVEL_SONAME_CUPS};

bool LoadCups() {
    return g_cupsLibrary.Load(
        [](LibrarySet& set) {
            auto& table = g_cups;
            SKARVEL_CUPS_FUNCTIONS(SKARVEL_BIND_LIBRARY_FUNCTION)
        },
        nullptr);
}

// MakeSystemPrinter loads CUPS before any CupsPrinter exists.
const Cups& Cp() { return g_cups; }

// Hundredths of a millimetre to PostScript points.
int Points(int hundredthsOfMm) { return int((long long)hundredthsOfMm * 72 / 2540); }

struct DestDeleter {
    void operator()(cups_dest_t* dest) const { Cp().cupsFreeDests(1, dest); }
};
using DestPtr = std::unique_ptr<cups_dest_t, DestDeleter>;

DestPtr DefaultDest() { return DestPtr(Cp().cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr)); }

// The paper and the printable area inside its margins, in points. A4 with quarter-inch margins
// when the printer does not say.
struct Paper {
    int width = 595, height = 842;
    int left = 18, top = 18, right = 18, bottom = 18;
};

Paper DefaultPaper(cups_dest_t* dest) {
    Paper paper;
    cups_dinfo_t* info = Cp().cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
    if (!info) return paper;
    cups_size_t size{};
    if (Cp().cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest, info, 0, &size) && size.width > 0 &&
        size.length > 0) {
        paper.width = Points(size.width);
        paper.height = Points(size.length);
        paper.left = Points(size.left);
        paper.right = Points(size.right);
        paper.top = Points(size.top);
        paper.bottom = Points(size.bottom);
    }
    Cp().cupsFreeDestInfo(info);
    return paper;
}

class CupsPrinter : public Printer {
public:
    bool HasDefaultPrinter() override { return DefaultDest() != nullptr; }

    bool PrintPage(const Image& page, const std::string& documentName) override {
        DestPtr dest = DefaultDest();
        if (!dest) return false;
        const Paper paper = DefaultPaper(dest.get());
        const int areaW = paper.width - paper.left - paper.right;
        const int areaH = paper.height - paper.top - paper.bottom;
        PrintPlacement at;
        if (!PlacePageOnPrintableArea(page.width, page.height, areaW, areaH, at)) return false;
        at.left += paper.left;
        at.top += paper.top;
        const std::string document = PostScriptDocument(page, at, paper.width, paper.height, documentName);

        std::error_code ec;
        std::string path = (std::filesystem::temp_directory_path(ec) / "skarvel-print-XXXXXX").string();
        if (ec) path = "/tmp/skarvel-print-XXXXXX";
        const int fd = mkstemp(path.data());
        if (fd < 0) return false;
        FILE* file = fdopen(fd, "wb");
        if (!file) {
            close(fd);
            std::remove(path.c_str());
            return false;
        }
        const bool written = std::fwrite(document.data(), 1, document.size(), file) == document.size();
        const bool closed = std::fclose(file) == 0;
        // The file is sent to the scheduler while the call runs, so it can go at once after.
        const int job = (written && closed) ? Cp().cupsPrintFile2(CUPS_HTTP_DEFAULT, dest->name, path.c_str(),
                                                                  documentName.c_str(), 0, nullptr)
                                            : 0;
        std::remove(path.c_str());
        if (job == 0 && written && closed)
            std::fprintf(stderr, "Printing failed: %s\n", Cp().cupsLastErrorString());
        return job != 0;
    }

    bool IsIdle() override {
        DestPtr dest = DefaultDest();
        if (!dest) return true;
        // IPP printer states: 3 idle, 4 processing, 5 stopped. Only "processing" is busy.
        const char* state = Cp().cupsGetOption("printer-state", dest->num_options, dest->options);
        return !state || std::string(state) != "4";
    }
};

}  // namespace

std::unique_ptr<Printer> MakeSystemPrinter() {
    // Without CUPS's library there is no printer to print on, as without a default one.
    if (LoadCups() && DefaultDest()) return std::make_unique<CupsPrinter>();
    return std::make_unique<NoPrinter>();
}

}  // namespace pf
