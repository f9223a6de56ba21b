#pragma once
// The data values of the content set. Every family that writes data files declares the data
// ids it uses and the file types that hold them with static registrars, so the dictionary is
// complete before any family runs; DataFileBuilder then writes data files through the game's
// own writer against that dictionary. The dictionary family writes assets 1 and 2 from it.
//
//   static mkcontent::DataIdRegistrar ids({
//       mkcontent::IntId(266, "particle capacity", 0),
//       mkcontent::VectorId(250, "spawn box", 0, 0, 0)});
//   static mkcontent::FileTypeRegistrar type(27, "particle", {250, 251, 266});
//   ...
//   mkcontent::DataFileBuilder f(27);
//   f.File().SetInt(266, 40);
//   set.AddAsset(9001, "particles\\smoke.zdf", f.Bytes());
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "assets/DataDictionary.h"
#include "assets/DataFile.h"

namespace mkcontent {

struct DataIdDef {
    int id;
    CDataDictionary::EType type;
    const char* name;
    const char* description;
    int32_t intDefault;
    float floatDefault[3];
};

inline DataIdDef IntId(int id, const char* name, int32_t def, const char* description = "") {
    return {id, CDataDictionary::TYPE_INT, name, description, def, {0, 0, 0}};
}
inline DataIdDef FloatId(int id, const char* name, float def, const char* description = "") {
    return {id, CDataDictionary::TYPE_FLOAT, name, description, 0, {def, 0, 0}};
}
inline DataIdDef VectorId(int id, const char* name, float x, float y, float z, const char* description = "") {
    return {id, CDataDictionary::TYPE_VECTOR, name, description, 0, {x, y, z}};
}
inline DataIdDef StringId(int id, const char* name, const char* description = "") {
    return {id, CDataDictionary::TYPE_STRING, name, description, 0, {0, 0, 0}};
}

// Declares data ids. Declaring an id twice is fine when both say the same type.
struct DataIdRegistrar {
    DataIdRegistrar(std::initializer_list<DataIdDef> defs);
};

// Declares (or adds ids to) a file type. Data ids 0 (file type) and 1 (author) are always listed.
struct FileTypeRegistrar {
    FileTypeRegistrar(int fileType, const char* name, std::initializer_list<int> ids);
};

// The dictionary built from every declaration; false from DictionaryIsSound when two
// declarations disagree or a file type lists an undeclared id (the message says which).
const CDataDictionary& Dictionary();
bool DictionaryIsSound(std::string& problem);

// One data file of a file type, written by the game's own data-file writer.
class DataFileBuilder {
public:
    explicit DataFileBuilder(int fileType);
    CDataFile& File() { return m_file; }
    // Sets value index 0, 1, 2... of a data id.
    void Ints(int id, const std::vector<int32_t>& values);
    void Floats(int id, const std::vector<float>& values);
    std::vector<uint8_t> Bytes();

private:
    CDataFile m_file;
};

// The control table of a panel's data file: each control's kind, rectangle and four pictures
// (active, normal, pressed, hover) and its help line, in the columns the panels read.
struct PanelControls {
    std::vector<int32_t> kinds, xs, ys, ws, hs, active, normal, pressed, hover, help;
    // help: the line the guide speaks when the pointer rests on the control (-1 none).
    void Add(int kind, int x, int y, int w, int h, const int looks[4], int helpLine = -1);
    void WriteTo(DataFileBuilder& f) const;
};

// Keeps a panel's controls where a player can click them: inside the reachable screen, clear of
// the help button's corner (left of helpW and below helpY) and apart from one another. Take
// says which control is misplaced ("<what> lies outside ..." / "... overlaps another").
class ControlPlacement {
public:
    ControlPlacement(int reachX, int reachY, int helpW, int helpY)
        : m_reachX(reachX), m_reachY(reachY), m_helpW(helpW), m_helpY(helpY) {}
    bool Take(int x, int y, int w, int h, const std::string& what);

private:
    int m_reachX, m_reachY, m_helpW, m_helpY;
    std::vector<std::array<int, 4>> m_taken;
};

}  // namespace mkcontent
