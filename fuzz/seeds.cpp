// fuzz_seeds CONTENT OUT: sorts a content set into seed folders for the fuzz targets.
//   OUT/<ext>/       every loose file and every library member (unpacked), by its extension
//                    in lower case ("cfg", "rtb", "tga", "qbf", ...)
//   OUT/rfh/         every library header file as it is
//   OUT/blob<m>/     every library member as it lies in the data file, packed by method m
//   OUT/libpair/     the first pair of each library set as one input: u32 header length, the
//                    header, the data file (sets of at most 1 MiB)
// Library members are read through the game's own library class, so a set it cannot read
// makes no seeds (and the fuzz tests then stop on an empty seed folder).
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/BrevanResourceLibrary.h"

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string KindOf(const std::string& name) {
    const std::size_t dot = name.find_last_of('.');
    const std::size_t sep = name.find_last_of("\\/");
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return "none";
    return Lower(name.substr(dot + 1));
}

// One flat file name per member: separators become "_".
std::string FlatName(std::string name) {
    for (char& c : name) {
        if (c == '\\' || c == '/' || c == ':') c = '_';
    }
    return name;
}

bool Write(const fs::path& path, const void* data, std::size_t size) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return bool(out);
}

bool ReadRange(const fs::path& path, std::uint64_t offset, std::uint32_t size, std::vector<char>& out) {
    std::ifstream in(path, std::ios::binary);
    out.resize(size);
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(out.data(), size);
    return bool(in);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_seeds CONTENT OUT\n");
        return 2;
    }
    const fs::path content = argv[1], out = argv[2];
    int written = 0;
    std::vector<std::string> bases;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(content)) {
        if (!e.is_regular_file()) continue;
        const std::string file = e.path().filename().string();
        const std::string kind = KindOf(file);
        if (kind == "stamp") continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (kind == "rfh") {
            Write(out / "rfh" / file, bytes.data(), bytes.size());
            ++written;
            if (file.size() > 8 && file.compare(file.size() - 8, 8, "0001.RFH") == 0)
                bases.push_back((e.path().parent_path() / file.substr(0, file.size() - 8)).string());
            continue;
        }
        if (kind == "rfd") continue;  // its members are taken one by one below
        Write(out / kind / file, bytes.data(), bytes.size());
        ++written;
    }
    for (const std::string& base : bases) {
        // The first pair of each set as one input of the library target: u32 header length, the
        // header, the data file.
        {
            std::ifstream h(base + "0001.RFH", std::ios::binary), d(base + "0001.RFD", std::ios::binary);
            std::vector<char> header((std::istreambuf_iterator<char>(h)), std::istreambuf_iterator<char>());
            std::vector<char> pair(4);
            for (int i = 0; i < 4; ++i) pair[i] = static_cast<char>(header.size() >> (8 * i));
            pair.insert(pair.end(), header.begin(), header.end());
            pair.insert(pair.end(), std::istreambuf_iterator<char>(d), std::istreambuf_iterator<char>());
            // The main library grows with the content (megabytes): mutating it costs the short
            // pass minutes and finds nothing the small theme libraries do not reach.
            constexpr std::size_t kLargestPair = 1 << 20;
            if (pair.size() <= kLargestPair) {
                Write(out / "libpair" / fs::path(base).filename(), pair.data(), pair.size());
                ++written;
            }
        }
        CBrevanResourceLibrary lib;
        if (!lib.Init(base.c_str(), false, false)) {
            std::fprintf(stderr, "fuzz_seeds: cannot open the library %s\n", base.c_str());
            return 1;
        }
        for (const CBrevanResourceLibrary::Entry& entry : lib.Entries()) {
            if (entry.library == 0) continue;  // loose files were taken above
            std::uint32_t size = 0;
            void* data = lib.Extract(entry.name.c_str(), size);
            if (!data) {
                std::fprintf(stderr, "fuzz_seeds: cannot extract %s from %s\n", entry.name.c_str(),
                             base.c_str());
                return 1;
            }
            Write(out / KindOf(entry.name) / FlatName(entry.name), data, size);
            std::free(data);
            std::vector<char> blob;
            const fs::path dataFile = CBrevanResourceLibrary::DataName(base, entry.library);
            if (ReadRange(dataFile, entry.offset, entry.storedSize, blob))
                Write(out / ("blob" + std::to_string(entry.method)) / FlatName(entry.name), blob.data(),
                      blob.size());
            written += 2;
        }
    }
    std::printf("fuzz_seeds: %d seeds in %s\n", written, out.string().c_str());
    return written > 0 ? 0 : 1;
}
