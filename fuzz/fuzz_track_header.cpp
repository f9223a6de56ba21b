// The track list on any bytes: the record's header as the list reads it (the length check, the
// header the track reader also checks, the filter under every flag combination that matters),
// and the list of a folder whose file names come from the input, acted on as the track file
// screen acts on a listed line (load copies it, delete removes it). Nothing outside the folder
// may change: a whole track beside it stands for the game tracks and must stay.
//
// Input: names, one a line, up to a blank line (each becomes a file holding the bytes after the
// blank line); then the record bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/FileSaver.h"
#include "assets/TrackFileList.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSaved = 1, kGame = 5;
constexpr std::size_t kMaxNames = 8, kMaxNameBytes = 80;
// A name with a backslash ("GameTracks\\ring.trk") must never make the folder of its first part.
constexpr const char* kMadeByNoOne = "GameTracks";

struct Folders {
    std::string root;
    CFileSaver store;
    Folders() {
        char folder[] = "/tmp/skarvel-fuzz-track-list-XXXXXX";
        if (!mkdtemp(folder)) std::abort();
        root = folder;
        store.SetDirectory((root + "/Tracks/SavedTracks").c_str(), kSaved);
        store.SetDirectory((root + "/Tracks/GameTracks").c_str(), kGame);
    }
    fs::path Saved() const { return fs::path(root) / "Tracks/SavedTracks"; }
    fs::path Sentinel() const { return fs::path(root) / "Tracks/GameTracks/city ring.trk"; }
};

void ListAndAct(Folders& f, const std::vector<std::string>& names, const uint8_t* record, size_t size) {
    std::error_code ec;
    fs::remove_all(f.Saved(), ec);
    fs::create_directories(f.Saved(), ec);
    fs::create_directories(f.Sentinel().parent_path(), ec);
    // A whole track, so that a name that reaches it through the store is taken for one.
    std::vector<char> track(CTrackFileList::kTrackBytes, 0);
    track[12] = char(trackrecord::kCurrentVersion);
    track[24] = 3;
    track[trackrecord::kRouteByteOffset] = 1;
    std::ofstream(f.Sentinel(), std::ios::binary).write(track.data(), std::streamsize(track.size()));
    for (const std::string& n : names) {
        // Only what a folder can hold: a name is one path element. Never the name the check
        // below forbids: that one is the store's doing or nobody's.
        if (n.empty() || n == "." || n == ".." || n.find('/') != std::string::npos || n == kMadeByNoOne)
            continue;
        std::ofstream(f.Saved() / n, std::ios::binary)
            .write(reinterpret_cast<const char*>(record), std::streamsize(size));
    }
    CTrackFileList list(f.store);
    list.Refresh(kSaved, 7);
    for (int i = 0; i < list.GetCount(); ++i) {
        const STrackEntry& e = list.GetEntry(i);
        if (!CTrackFileList::IsPlainFileName(e.fileName)) std::abort();
        f.store.CopyFile(e.location, e.fileName.c_str(), kSaved, "AutoSaved.trk");
        f.store.DeleteFile(e.location, e.fileName.c_str(), true);
    }
    if (!fs::exists(f.Sentinel()) || fs::exists(f.Saved() / kMadeByNoOne)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Folders folders;  // one folder for the whole run
    std::vector<std::string> names;
    size_t at = 0;
    for (std::string line; at < size && names.size() < kMaxNames;) {
        const char c = char(data[at++]);
        if (c == '\n') {
            if (line.empty()) break;
            names.push_back(line);
            line.clear();
        } else if (c != '\0' && line.size() < kMaxNameBytes) {
            line += c;
        }
    }
    const uint8_t* record = data + at;
    const size_t recordSize = size - at;

    STrackEntry entry;
    if (CTrackFileList::ParseHeader(record, recordSize, entry))
        for (int flags : {0, 1, 2, 3, 4, 7, 0x103, 0x302, 0xFFFF, -1})
            (void)CTrackFileList::Passes(entry, flags);
    if (!names.empty()) ListAndAct(folders, names, record, recordSize);
    return 0;
}
