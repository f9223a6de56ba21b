/*
 * Gathers the declarations of data ids and file types in one shared registry, then turns them into
 * the dictionary that data files are written against. The registrars fill the registry; the first
 * call of Dictionary() builds from it, and later calls return that same result. Every declaration
 * must therefore come before the first dictionary request or DataFileBuilder. The panel helpers
 * below collect controls as columns and check that their rectangles stay apart.
 */
#include "DataValues.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

namespace mkcontent {
namespace {

struct Registry {
    std::map<int, DataIdDef> ids;
    std::map<int, std::pair<std::string, std::set<int>>> fileTypes;
    std::string problem;
    bool built = false;
    CDataDictionary dictionary;
};

// A static inside the function is made on first use, so registrars in other source files can run
// before main in whatever order they come.
Registry& Reg() {
    static Registry r;
    return r;
}

}  // namespace

DataIdRegistrar::DataIdRegistrar(std::initializer_list<DataIdDef> defs) {
    Registry& r = Reg();
    for (const DataIdDef& d : defs) {
        auto it = r.ids.find(d.id);
        // The first declaration of an id stays, with its name and default. Only a differing type
        // is a problem, and only the first problem is kept.
        if (it != r.ids.end() && it->second.type != d.type && r.problem.empty())
            r.problem = "data id " + std::to_string(d.id) + " declared with two types";
        if (it == r.ids.end()) r.ids.emplace(d.id, d);
    }
}

FileTypeRegistrar::FileTypeRegistrar(int fileType, const char* name, std::initializer_list<int> ids) {
    // Several registrars may add to one file type: the first non-empty name holds, and the set
    // merges repeated ids.
    auto& entry = Reg().fileTypes[fileType];
    if (entry.first.empty()) entry.first = name;
    entry.second.insert({0, 1});
    entry.second.insert(ids.begin(), ids.end());
}

const CDataDictionary& Dictionary() {
    Registry& r = Reg();
    if (r.built) return r.dictionary;
    r.built = true;
    for (const auto& [id, d] : r.ids) {
        CDataDictionary::SEntry e = CDataDictionary::MakeEntry(id, d.type, d.name, d.description);
        // The default is stored as raw bytes: 4 for an int or a float, 12 for a vector's three
        // floats. A string gets none here.
        if (d.type == CDataDictionary::TYPE_INT) std::memcpy(e.defaultValue, &d.intDefault, 4);
        if (d.type == CDataDictionary::TYPE_FLOAT) std::memcpy(e.defaultValue, d.floatDefault, 4);
        if (d.type == CDataDictionary::TYPE_VECTOR) std::memcpy(e.defaultValue, d.floatDefault, 12);
        r.dictionary.AddEntry(e);
    }
    for (const auto& [type, entry] : r.fileTypes) {
        CDataDictionary::SFileEntry fe;
        fe.name = entry.first;
        for (int id : entry.second) {
            fe.ids.push_back(id);
            // The undeclared id is still listed; the problem reaches the caller through
            // DictionaryIsSound.
            if (!r.ids.count(id) && r.problem.empty())
                r.problem =
                    "file type " + std::to_string(type) + " lists undeclared data id " + std::to_string(id);
        }
        r.dictionary.SetFileEntry(type, fe);
    }
    return r.dictionary;
}

bool DictionaryIsSound(std::string& problem) {
    // Builds first, since undeclared ids are found only during the build.
    Dictionary();
    problem = Reg().problem;
    return problem.empty();
}

DataFileBuilder::DataFileBuilder(int fileType) : m_file(&Dictionary()) { m_file.SetInt(0, fileType); }

void DataFileBuilder::Ints(int id, const std::vector<int32_t>& values) {
    // A refused value is reported and the rest are still tried.
    for (size_t i = 0; i < values.size(); ++i)
        if (!m_file.SetInt(id, values[i], int(i)))
            std::fprintf(stderr, "mkcontent: data id %d cannot take int value %zu\n", id, i);
}

void DataFileBuilder::Floats(int id, const std::vector<float>& values) {
    for (size_t i = 0; i < values.size(); ++i)
        if (!m_file.SetFloat(id, values[i], int(i)))
            std::fprintf(stderr, "mkcontent: data id %d cannot take float value %zu\n", id, i);
}

std::vector<uint8_t> DataFileBuilder::Bytes() {
    std::vector<uint8_t> out;
    m_file.SetUserName("mkcontent");
    m_file.SaveToMemory(out);
    return out;
}

// Each call adds one entry to every column, so index i means the same control in all of them.
void PanelControls::Add(int kind, int x, int y, int w, int h, const int looks[4], int helpLine) {
    kinds.push_back(kind);
    xs.push_back(x);
    ys.push_back(y);
    ws.push_back(w);
    hs.push_back(h);
    active.push_back(looks[0]);
    normal.push_back(looks[1]);
    pressed.push_back(looks[2]);
    hover.push_back(looks[3]);
    help.push_back(helpLine);
}

void PanelControls::WriteTo(DataFileBuilder& f) const {
    f.Ints(105, kinds);
    f.Ints(106, xs);
    f.Ints(107, ys);
    f.Ints(112, ws);
    f.Ints(113, hs);
    f.Ints(108, active);
    f.Ints(109, normal);
    f.Ints(110, pressed);
    f.Ints(111, hover);
    // A panel whose controls say nothing leaves the help speech to the dictionary (none).
    if (std::any_of(help.begin(), help.end(), [](int32_t line) { return line != -1; })) f.Ints(139, help);
}

bool ControlPlacement::Take(int x, int y, int w, int h, const std::string& what) {
    const std::array<int, 4> r{x, y, x + w, y + h};
    // The edges may touch the screen's limits, but touching the help corner already counts as
    // inside it.
    if (r[0] < 0 || r[1] < 0 || r[2] > m_reachX || r[3] > m_reachY || (r[0] <= m_helpW && r[3] >= m_helpY)) {
        std::fprintf(stderr, "mkcontent: %s lies outside the reachable screen\n", what.c_str());
        return false;
    }
    // Shared edges count as overlap: after a control at x 0, 10 wide, the next in its row may
    // start at 11, not 10.
    for (const auto& o : m_taken)
        if (r[0] <= o[2] && o[0] <= r[2] && r[1] <= o[3] && o[1] <= r[3]) {
            std::fprintf(stderr, "mkcontent: %s overlaps another\n", what.c_str());
            return false;
        }
    // Only accepted rectangles are kept, so a refused one does not block later controls.
    m_taken.push_back(r);
    return true;
}

}  // namespace mkcontent
