#pragma once
// The families of the sample content set. A family is one source file that writes one kind of
// asset; it registers itself with a static FamilyRegistrar. Families run by ascending stage
// (files a later family packs must exist first), then by name, so the output is deterministic.
#include <cstdint>
#include <string>
#include <vector>

namespace mkcontent {

// Where the content set is written, and the shared state the families add to.
class ContentSet {
public:
    // How an asset is stored: packed into a resource library (by compression method) or
    // left as a loose file under the set's root.
    enum class Storage { Stored, Huffman, Zlib, Loose };

    struct Asset {
        int id;            // resource-table id, 1 to 65535 (0: packed but not in the table)
        std::string path;  // logical path, with "\\" separators, as the game asks for it
        std::vector<uint8_t> bytes;
        Storage storage;
    };

    explicit ContentSet(std::string root) : m_root(std::move(root)) {}
    const std::string& Root() const { return m_root; }
    // Absolute path of a file inside the set, from a path with "/" separators.
    std::string PathOf(const std::string& relative) const { return m_root + "/" + relative; }

    // Families add their assets here; the packing family (the last stage) writes the
    // libraries, the loose files and the resource table from this list.
    void AddAsset(int id, std::string logicalPath, std::vector<uint8_t> bytes,
                  Storage storage = Storage::Zlib) {
        m_assets.push_back({id, std::move(logicalPath), std::move(bytes), storage});
    }
    const std::vector<Asset>& Assets() const { return m_assets; }

private:
    std::string m_root;
    std::vector<Asset> m_assets;
};

// Stages: families that make assets run at stages 10 to 80; packing runs at stage 90, and the
// list of the files the set is made of last.
constexpr int kStagePack = 90;
constexpr int kStageList = 95;

using FamilyWriter = bool (*)(ContentSet& set);

struct FamilyRegistrar {
    FamilyRegistrar(int stage, const char* name, FamilyWriter writer);
};

bool RunFamilies(ContentSet& set);

}  // namespace mkcontent
