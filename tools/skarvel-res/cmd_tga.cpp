// "tga-info FILE [X Y]...": size and depth of a TGA image as the engine decodes it, then the
// colour of each asked point (counted from the image's top-left corner) as RRGGBBAA. Images
// without alpha read as the engine sees them: the magenta key is transparent (alpha 00).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Command.h"
#include "engine/Texture.h"
#include "platform/fs.h"

namespace {

// Checks everything before printing anything: RunTgaInfo turns the point arguments into numbers
// through ParseInt, reads the whole file, decodes it and tests each point against the image's
// size, and only then writes to stdout. A failing run therefore leaves no partial output there.
// Arguments that do not fit the usage return 2, which main turns into a usage message; a file or
// point that cannot be used returns 1.
bool ParseInt(const std::string& text, long& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    // strtol reports overflow through errno and does not clear it on success, so a value left by
    // an earlier call would make a good number fail.
    errno = 0;
    out = std::strtol(text.c_str(), &end, 10);
    // The end pointer must have reached the terminator: "12x" stops at the x and is refused.
    return errno == 0 && end && *end == '\0';
}

int RunTgaInfo(const std::vector<std::string>& args) {
    // The first argument is the file and the rest must pair up: FILE 3 4 leaves two and passes,
    // FILE 3 leaves one and is refused.
    if (args.empty() || (args.size() - 1) % 2 != 0) return 2;
    std::vector<long> coords;
    for (std::size_t i = 1; i < args.size(); ++i) {
        long v = 0;
        if (!ParseInt(args[i], v)) {
            std::fprintf(stderr, "skarvel-res: tga-info: '%s' is not a whole number\n", args[i].c_str());
            return 2;
        }
        coords.push_back(v);
    }

    std::vector<uint8_t> bytes;
    if (!pf::ReadWholeFile(args[0], bytes)) {
        std::fprintf(stderr, "skarvel-res: tga-info: cannot read '%s': %s\n", args[0].c_str(),
                     pf::Exists(args[0]) ? "not a readable file" : "no such file");
        return 1;
    }
    QUTgaImage image;
    std::string why;
    if (!QUDecodeTGA(bytes.data(), bytes.size(), image, &why)) {
        std::fprintf(stderr, "skarvel-res: tga-info: '%s' is not a usable TGA image: %s\n", args[0].c_str(),
                     why.c_str());
        return 1;
    }
    // Compared while still long, so a huge value is refused here and cannot wrap into range when
    // it is narrowed to int below.
    for (std::size_t i = 0; i < coords.size(); i += 2) {
        if (coords[i] < 0 || coords[i + 1] < 0 || coords[i] >= image.width || coords[i + 1] >= image.height) {
            std::fprintf(stderr, "skarvel-res: tga-info: point %ld, %ld is outside the %d x %d image %s\n",
                         coords[i], coords[i + 1], image.width, image.height, args[0].c_str());
            return 1;
        }
    }

    std::printf("%d\t%d\t%d\n", image.width, image.height, image.bits);
    for (std::size_t i = 0; i < coords.size(); i += 2) {
        const int x = static_cast<int>(coords[i]), y = static_cast<int>(coords[i + 1]);
        int r, g, b, a;
        GetTexturePixel(x, y, image.width, image.pixels.data(), image.format, r, g, b, a);
        std::printf("%d\t%d\t%02X%02X%02X%02X\n", x, y, r, g, b, a);
    }
    return 0;
}

constexpr const char* kHelp =
    "  FILE    a TGA image\n"
    "  X Y     points to read, counted from the image's top-left corner (any number of pairs)\n"
    "\nOutput: first WIDTH, HEIGHT and BITS (bits per pixel as the engine decodes it), then one\n"
    "line per point: X, Y and its colour as RRGGBBAA in hexadecimal. Images without alpha read as\n"
    "the engine sees them: the magenta key is transparent (alpha 00).\n"
    "\nExample:\n"
    "  $ skarvel-res tga-info pointer.tga 0 0\n"
    "  32\t32\t32\n"
    "  0\t0\tFF00FF00\n";

skarvelres::SubcommandRegistrar reg({"tga-info", "tga-info FILE [X Y]...",
                                     "size, depth and colours of a TGA image", kHelp, RunTgaInfo});

}  // namespace
