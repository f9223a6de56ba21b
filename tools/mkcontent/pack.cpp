// The packing family (last stage): writes "resource.cfg", the seven resource libraries, the
// loose files and the resource table "ZANK.rtb" from every asset the other families added,
// through the game's own library and table writers. Also a small family of sample documents,
// so that the set is never empty.
//
// Layout of the set (the working directory of the game):
//   resource.cfg        [ResourcePath] . and the seven library sets below
//   ZANK.rtb            every asset with an id: id -> logical path; all four directories empty
//   lib\main0001.*      [Library]: every packed asset under its whole logical path
//   lib\jungle0001.*    [Library6], ids 15000-15999 \  theme pieces under the text after the
//   lib\ice0001.*       [Library7], ids 16000-16999  | second backslash of their path, when no
//   lib\city0001.*      [Library4], ids 17000-17999  | other asset of the set has that text
//   lib\desert0001.*    [Library5], ids 18000-18999 /  (else in [Library])
//   lib\shared*         [Library2], [Library3]: present, empty
//   <logical path>      loose assets, under the resource path
//   content.lst         the files above, one a line: what the disc takes (cmake/MakeDisc.cmake)
// The asset manager asks a theme library first by the text after the second backslash, both by
// id and by path, so that text must name one asset only for a theme library to hold it.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ContentList.h"
#include "Family.h"
#include "base/BrevanCompress.h"
#include "base/BrevanReport.h"
#include "base/BrevanResourceLibrary.h"
#include "platform/fs.h"
#include "restable/PovTableWriter.h"

namespace mkcontent {
namespace {

// Every packed blob and loose file carries this time, so the set comes out the same each run.
constexpr std::int32_t kContentTime = 946684800;  // 2000-01-01 00:00 UTC
constexpr int kZlibLevel = 9;

struct LibrarySet {
    const char* name;
    const char* base;  // as written in resource.cfg, relative to the working directory
    int firstId, lastId;
};

const LibrarySet kSets[] = {
    {"[Library]", "lib\\main", -1, -1},          {"[Library2]", "lib\\shared", -1, -1},
    {"[Library3]", "lib\\shared2", -1, -1},      {"[Library4]", "lib\\city", 17000, 17999},
    {"[Library5]", "lib\\desert", 18000, 18999}, {"[Library6]", "lib\\jungle", 15000, 15999},
    {"[Library7]", "lib\\ice", 16000, 16999},
};
constexpr int kSetCount = int(sizeof kSets / sizeof kSets[0]);

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// Text after the n-th backslash, or "" when the path has fewer.
std::string After(const std::string& path, int n) {
    std::size_t at = 0;
    for (int i = 0; i < n; ++i) {
        at = path.find('\\', at);
        if (at == std::string::npos) return {};
        ++at;
    }
    return path.substr(at);
}

int ThemeSet(int id) {
    for (int k = 0; k < kSetCount; ++k)
        if (kSets[k].firstId >= 0 && id >= kSets[k].firstId && id <= kSets[k].lastId) return k;
    return -1;
}

int MethodOf(ContentSet::Storage s) {
    switch (s) {
    case ContentSet::Storage::Stored: return brevan::kMethodStored;
    case ContentSet::Storage::Huffman: return brevan::kMethodHuffman;
    default: return brevan::kMethodZlib;
    }
}

bool Fail(const std::string& text) {
    std::fprintf(stderr, "mkcontent: pack: %s\n", text.c_str());
    return false;
}

void PrintNote(const char* text) { std::fprintf(stderr, "mkcontent: pack: %s", text); }

bool Check(const std::vector<ContentSet::Asset>& assets) {
    std::set<int> ids;
    std::set<std::string> paths;
    for (const ContentSet::Asset& a : assets) {
        if (a.id < 0 || a.id > 65535) return Fail("asset id out of range: " + std::to_string(a.id));
        if (a.id > 0 && !ids.insert(a.id).second) return Fail("asset id used twice: " + std::to_string(a.id));
        if (a.path.empty() || a.path.size() > 259 || a.path.find('/') != std::string::npos ||
            a.path.front() == '\\')
            return Fail("bad logical path \"" + a.path + "\" (relative, \"\\\" separators)");
        if (!paths.insert(Lower(a.path)).second) return Fail("path used twice: " + a.path);
        if (a.bytes.empty()) return Fail("empty asset: " + a.path);
    }
    return true;
}

bool WriteText(const std::string& path, const std::string& text) {
    return pf::WriteFileAtomic(path, text.data(), text.size());
}

bool Pack(ContentSet& set) {
    const std::vector<ContentSet::Asset>& assets = set.Assets();
    if (!Check(assets)) return false;
    BrevanSetDebugSink(PrintNote);

    // What the pack writes is made anew each run; appending to old libraries would grow them.
    std::error_code ec;
    std::filesystem::remove_all(set.PathOf("lib"), ec);
    std::filesystem::create_directories(set.PathOf("lib"), ec);
    if (ec) return Fail("cannot make " + set.PathOf("lib"));

    // Texts after the second backslash, over the whole set: a theme library may hold an asset
    // under such a text only when no other asset shares it.
    std::map<std::string, int> tails;
    for (const ContentSet::Asset& a : assets) {
        std::string tail = After(a.path, 2);
        if (!tail.empty()) ++tails[Lower(tail)];
    }

    CBrevanResourceLibrary libs[kSetCount];
    for (int k = 0; k < kSetCount; ++k)
        libs[k].Init(set.PathOf(pf::ToNative(kSets[k].base)).c_str(), false, false);

    std::vector<int> perSet(kSetCount, 0);
    int loose = 0;
    for (const ContentSet::Asset& a : assets) {
        if (a.storage == ContentSet::Storage::Loose) {
            const std::string path = set.PathOf(pf::ToNative(a.path));
            std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
            if (!pf::WriteFileAtomic(path, a.bytes.data(), a.bytes.size()) ||
                !pf::SetFileTime(path, kContentTime))
                return Fail("cannot write " + path);
            ++loose;
            continue;
        }
        int k = 0;
        std::string name = a.path;
        int theme = a.id > 0 ? ThemeSet(a.id) : -1;
        std::string tail = After(a.path, 2);
        if (theme >= 0 && !tail.empty() && tails[Lower(tail)] == 1) {
            k = theme;
            name = tail;
        }
        if (a.bytes.size() > 0x7FFFFFFF) return Fail("asset too large: " + a.path);
        if (!libs[k].AddData(name.c_str(), a.bytes.data(), std::uint32_t(a.bytes.size()), kContentTime,
                             MethodOf(a.storage), kZlibLevel))
            return Fail("cannot pack " + a.path + " into " + kSets[k].name);
        ++perSet[k];
    }

    // The table: ids in ascending order, nobody holding them, no directories (the game reads
    // from its local directory, the resource path).
    std::vector<const ContentSet::Asset*> byId;
    for (const ContentSet::Asset& a : assets)
        if (a.id > 0) byId.push_back(&a);
    std::sort(byId.begin(), byId.end(), [](auto* x, auto* y) { return x->id < y->id; });
    CPovTableWriter table;
    table.NewTable();
    for (const ContentSet::Asset* a : byId)
        if (!table.AddEntry(std::uint32_t(a->id), -1, a->path.c_str()))
            return Fail("cannot enter " + a->path + " in the table");
    std::string error;
    if (!table.Save(set.PathOf("ZANK.rtb").c_str(), &error)) return Fail("ZANK.rtb: " + error);

    std::string cfg = "[ResourcePath] .\n";
    for (const LibrarySet& s : kSets) cfg += std::string(s.name) + " " + s.base + "\n";
    if (!WriteText(set.PathOf("resource.cfg"), cfg)) return Fail("cannot write resource.cfg");

    BrevanSetDebugSink(nullptr);
    std::printf("mkcontent: packed %zu assets (%d loose;", assets.size(), loose);
    for (int k = 0; k < kSetCount; ++k) std::printf(" %s %d", kSets[k].name, perSet[k]);
    std::printf("), %zu table entries\n", byId.size());
    return true;
}

// Sample documents: one for each way an asset can be stored.
std::vector<std::uint8_t> Bytes(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

bool Samples(ContentSet& set) {
    set.AddAsset(65000, "docs\\readme.txt",
                 Bytes("Skarvel sample content set\n"
                       "==========================\n\n"
                       "Everything in this folder was made by mkcontent from the game's own\n"
                       "writers: meshes, textures, sounds, music, videos, tracks and data.\n"
                       "resource.cfg names the resource path and the seven libraries under\n"
                       "lib\\; ZANK.rtb maps every asset id to its path. A file placed under\n"
                       "the resource path with the path of an asset and a newer time than the\n"
                       "packed copy is read instead of it.\n"),
                 ContentSet::Storage::Loose);
    set.AddAsset(65001, "docs\\packing.txt",
                 Bytes("Packed assets are stored plainly (method 0), with the library's own\n"
                       "Huffman coder (method 1) or with zlib (method 2).\n"
                       "  skarvel-res lib-list lib\\main      lists a library\n"
                       "  skarvel-res lib-extract BASE NAME OUT   takes a file out\n"
                       "  skarvel-res table-list ZANK.rtb    lists the resource table\n"),
                 ContentSet::Storage::Zlib);
    set.AddAsset(65002, "docs\\credits.txt",
                 Bytes("Interface font: DejaVu Sans Bold (fonts-dejavu-core).\n"
                       "Instruments: TimGM6mb (timgm6mb-soundfont).\n"
                       "Everything else: generated by mkcontent.\n"),
                 ContentSet::Storage::Huffman);
    set.AddAsset(65003, "docs\\version.txt", Bytes("content 1\n"), ContentSet::Storage::Stored);
    // A drawing of an oval track, large enough for the Huffman coder to pay off (its blob
    // carries a 2056-byte tree).
    std::string track;
    for (int y = -24; y <= 24; ++y) {
        for (int x = -60; x <= 60; ++x) {
            double d = (x * x) / 3600.0 + (y * y) / 576.0;
            track += d > 1.0 ? '.' : d > 0.72 ? '#' : d > 0.66 ? '=' : ' ';
        }
        track += '\n';
    }
    set.AddAsset(65004, "docs\\track.txt", Bytes(track), ContentSet::Storage::Huffman);
    return true;
}

// The list of the files the set is made of, written once the libraries are closed. The folder is
// also where the game is played (scripts/play.sh), so it soon holds the player's saved tracks,
// user list, logs and screenshots beside the set: the disc is made from this list, never from
// what lies in the folder.
bool ListContent(ContentSet& set) {
    std::set<std::string> made = {"ZANK.rtb", "resource.cfg"};
    for (const ContentSet::Asset& a : set.Assets())
        if (a.storage == ContentSet::Storage::Loose) made.insert(pf::ToNative(a.path));
    std::string error;
    if (!WriteContentList(set.Root(), std::move(made), error)) return Fail(error);
    return true;
}

FamilyRegistrar regSamples(10, "samples", Samples);
FamilyRegistrar regPack(kStagePack, "pack", Pack);
FamilyRegistrar regList(kStageList, "list", ListContent);

}  // namespace
}  // namespace mkcontent
