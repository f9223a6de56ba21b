// Track files: "track-dump" prints a track as the game loads it (older versions upgraded).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Command.h"
#include "assets/PieceTables.h"
#include "platform/fs.h"
#include "world/TrackFile.h"

namespace {

// Prints a track as one header line and a sparse list of its cells. The arguments give a path and
// a theme, the start of the file is parsed into a layout with the help of the piece tables, and
// the grid is then walked row by row, leaving out cells that are plain flat ground. The header is
// printed only after parsing succeeded, so a refused file writes nothing to stdout.
int RunTrackDump(const std::vector<std::string>& args) {
    // Older versions carry no theme: they load into the game's current one, jungle unless told.
    int currentTheme = theme::kJungle;
    std::string path;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // The option counts only with a value behind it, and the increment below consumes that
        // value so the next round does not take it for the path.
        if (args[i] == "--theme" && i + 1 < args.size()) {
            currentTheme = std::atoi(args[++i].c_str());
        } else if (path.empty()) {
            path = args[i];
        } else {
            return 2;
        }
    }
    if (path.empty()) return 2;
    // As the game: at most one record from the start of the file, whatever its length.
    std::vector<uint8_t> bytes;
    if (!pf::ReadFileStart(path, bytes, trackfile::kRecordSize)) {
        std::fprintf(stderr, "skarvel-res: %s: cannot be read as a track file\n", path.c_str());
        return 1;
    }
    CPieceTables tables;
    tables.Build({}, {});
    trackfile::STrackLayout track;
    std::string error;
    // The size passed is the number of bytes actually held, not the record size. The theme goes in
    // as a fallback, and track.theme holds the one that applies afterwards.
    if (!trackfile::ParseTrackRecord(bytes.data(), bytes.size(), currentTheme, tables, track, &error)) {
        std::fprintf(stderr, "skarvel-res: %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    const int n = track.GridCells();
    std::printf("%d, %d, %d\n", track.version, n, track.theme);
    // Asked for after parsing and by the track's own theme, since a version 5 track need not match
    // currentTheme.
    const int ground = CPieceTables::GetGroundPieceId(track.theme);
    for (int z = 0; z < n; ++z) {
        for (int x = 0; x < n; ++x) {
            const trackfile::SCell& c = track.At(x, z);
            const int piece = c.piece == ground ? -1 : c.piece;
            // A cell with piece -1 and height -1 or 0 is skipped, while one with height 0.5 is
            // printed with piece -1 and rotation 0, as flat ground has no rotation worth showing.
            if (piece == -1 && !(c.height > 0.0f)) continue;
            std::printf("%d, %d, %g, %d, %d\n", x, z, double(c.height), piece, piece == -1 ? 0 : c.rotation);
        }
    }
    return 0;
}

constexpr const char* kHelp =
    "  --theme N  the theme an older track (versions 1 to 4) is loaded into: 0 jungle (the\n"
    "             default), 1 ice, 2 desert, 3 city; version 5 tracks carry their own\n"
    "  FILE       a track file (.trk)\n"
    "\nOutput: first `version, grid size, theme` (grid size 8 or 16), then one line per cell\n"
    "that holds a piece of its own or raised ground, rows z from 0, columns x within a row:\n"
    "  x, z, height, piece, rotation\n"
    "height -1 is none; piece -1 is none (the flat ground piece counts as none). The track is\n"
    "read as the game reads it: an older version upgraded, pieces that are no track piece of\n"
    "the theme dropped. A file the game refuses gives exit status 1 and says why.\n"
    "\nExample: skarvel-res track-dump \"GameTracks/jungle ring.trk\"\n"
    "  5, 8, 0\n"
    "  1, 1, -1, 15203, 0\n"
    "  ...\n";

skarvelres::SubcommandRegistrar reg({"track-dump", "track-dump [--theme N] FILE",
                                     "a track file as the game loads it", kHelp, RunTrackDump});

}  // namespace
