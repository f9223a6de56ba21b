/*
 * Finds, loads and keeps the game's assets. An id is turned into a path by the resource table, and
 * the bytes come from the resource libraries in library mode or otherwise from disk. Data values,
 * fonts, sounds, music, videos and piece tables are built on that path. StartManager sets these
 * parts up in an order where each relies on earlier ones, and StopManager takes them down. Sound,
 * music, scripts and theme changes pass through the asset host, which must stay installed from
 * start to stop.
 */
#include "assets/AssetMan.h"
#include "app/ScreenMode.h"
#include "assets/ObjectAssets.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "assets/AssetIds.h"
#include "assets/AssetLog.h"
#include "assets/DataFileCache.h"
#include "assets/DataReads.h"
#include "assets/FileSaver.h"
#include "assets/MeshCache.h"
#include "assets/TextureCache.h"
#include "base/BrevanReport.h"
#include "base/BrevanResourceConfig.h"
#include "base/BrevanResourceLibrary.h"
#include "engine/Mesh.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/writefolder.h"
#include "restable/PovConfigEditor.h"

namespace {

// The position is the library number used by the loading code, one less than the number in the
// name: index 5 is "[Library6]".
const char* const kLibrarySets[CAssetMan::kLibraryCount] = {
    "[Library]", "[Library2]", "[Library3]", "[Library4]", "[Library5]", "[Library6]", "[Library7]"};

constexpr const char* kCaption = "Zibo Skarvel";

void ShowTableError(const char* text) {
    pf::MessageBox(text ? text : "", "PovConfig error", pf::MbIcon::None, pf::MbButtons::Ok);
}

// Text after the n-th backslash (1 or 2), or empty when the path has fewer.
std::string AfterBackslash(const std::string& path, int n) {
    size_t pos = std::string::npos;
    size_t from = 0;
    // For "A\B\c.x" and n = 2, the first pass moves from to 2 and the second to 4, leaving "c.x".
    // With n = 3 the search fails and the result is empty, which ExtractFrom refuses.
    for (int i = 0; i < n; ++i) {
        pos = path.find('\\', from);
        if (pos == std::string::npos) return std::string();
        from = pos + 1;
    }
    return path.substr(from);
}

// The path with its four-character extension replaced by ".msc".
bool ScriptPathOf(const std::string& path, std::string& out) {
    // The last four characters are cut without looking at them: "A\car.qbf" gives "A\car.msc".
    // Only paths shorter than four characters fail.
    if (path.size() < 4) return false;
    out = path.substr(0, path.size() - 4) + ".msc";
    return true;
}

// Text of a script: the bytes up to the first zero byte or the end.
CDStr TextUpToZero(const std::vector<uint8_t>& bytes) {
    const char* p = reinterpret_cast<const char*>(bytes.data());
    // The scan is bounded by the size because the bytes of a file need not contain a zero.
    return CDStr(std::string(p, strnlen(p, bytes.size())));
}

}  // namespace

CAssetMan::CAssetMan() = default;

CAssetMan::~CAssetMan() {
    // Also cleans up after a start that failed, because the started flag is set before anything
    // else in StartManager.
    if (m_bStarted) StopManager();
    // Covers an object that was set as the object data source without being started; after
    // StopManager this finds nothing to do.
    if (&ObjectData() == this) SetObjectData(nullptr);
}

bool CAssetMan::IsValidAssetId(int id) { return assetid::IsValidAssetId(id); }

CBrevanResourceLibrary* CAssetMan::GetLibrary(int index) const {
    // An index out of range gives null, the same answer as a library that did not open, so callers
    // need one check.
    return index >= 0 && index < kLibraryCount ? m_libraries[index] : nullptr;
}

// ---- start and stop ------------------------------------------------------------------------

void CAssetMan::AdoptResourceConfig(std::unique_ptr<CBrevanResourceConfig> config) {
    m_pAdoptedConfig = std::move(config);
}

int CAssetMan::StartManager() {
    // Set first, so that a start which returns early is still undone by StopManager.
    m_bStarted = true;

    // A library the adopted configuration holds open is handed out again by OpenLibrary.
    m_pResourceConfig =
        m_pAdoptedConfig ? std::move(m_pAdoptedConfig) : std::make_unique<CBrevanResourceConfig>();
    // Without any sets the library pointers stay null, and each extraction simply fails over to
    // the next source.
    if (m_pResourceConfig->GetSetCount() > 0) {
        for (int i = 0; i < kLibraryCount; ++i)
            m_libraries[i] = m_pResourceConfig->OpenLibrary(kLibrarySets[i], nullptr, false);
    }

    m_pResourceTable = new CPovConfigEditor();
    m_pResourceTable->SetErrorCallback(ShowTableError);

    std::string cwd = pf::CurrentDirectory();
    // The folder must end in a separator because file and folder names are appended to it directly
    // from here on.
    if (cwd.empty() || (cwd.back() != '\\' && cwd.back() != '/')) cwd += '\\';
    // Everything below needs the table to turn ids into paths, so a failure ends the start with 1.
    if (!OpenTable(cwd)) return 1;

    // Loads the interface font by its id, so it can run only once the table is open.
    CreateFonts();
    m_worldTheme = theme::kJungle;

    // The mesh and texture caches are created here, before the file store.
    StartMeshAndTextureCaches();
    m_pFileSaver = new CFileSaver();
    SetStoreLocations(cwd);
    // The cache is given the dictionary while that is still empty. LoadDictionaries fills it
    // before BuildPieceTables reads values through the cache.
    m_pDataFileCache = std::make_unique<CDataFileCache>(*this, m_dataDictionary);
    LoadDictionaries();
    // The engine's texture callback is installed here by the texture cache's module.
    BuildPieceTables();

    m_pScriptCache = AssetHost().CreateScriptCache();
    // Mesh conversion ("/QAFTOQBF") belongs to the mesh cache's module and runs here.
    ConvertMeshesOnRequest();
    // Made the source of object data last, when the tables and caches it draws on exist.
    SetObjectData(this);
    return 0;
}

// Opens the resource table and tells the player how it went. With the files option, the network
// table is tried first and the local one is the fallback; without it, only the local table counts.
// False means that no table is open and the start must end.
bool CAssetMan::OpenTable(const std::string& cwd) {
    std::string local = cwd + kTableFile;
    if (m_options.files) {
        // The three conditions run in order, so an unset or absent network table is never handed
        // to the table object.
        bool fromShare = !m_options.networkTable.empty() && pf::Exists(m_options.networkTable) &&
                         m_pResourceTable->SetDataFile(m_options.networkTable.c_str());
        if (fromShare) {
            // The network table replaces the local copy, and the table is then opened again from
            // that copy. From here on it works on the local file, and a later start without the
            // network finds the last copy.
            pf::CopyFile(m_options.networkTable, local, true);
            m_pResourceTable->SetDataFile(local.c_str());
        } else {
            pf::MessageBox("Couldn't load network resource table, trying local one", kCaption,
                           pf::MbIcon::Warning, pf::MbButtons::Ok);
            if (!pf::Exists(local) || !m_pResourceTable->SetDataFile(local.c_str())) {
                pf::MessageBox("Couldn't load local resource table either", kCaption, pf::MbIcon::Error,
                               pf::MbButtons::Ok);
                return false;
            }
            pf::MessageBox("Succesfully loaded local resource table", kCaption, pf::MbIcon::Information,
                           pf::MbButtons::Ok);
        }
        // Needs the resource configuration made earlier in StartManager, from which
        // GetResourcePath takes the folder.
        m_pResourceTable->SetDirectoryPath(4, GetResourcePath().c_str());
        m_pResourceTable->SelectDirectory(0);
        m_pResourceTable->GetMostUpToDateFiles(false, -1, 0);
        return true;
    }
    // A missing table is said once, in the game's words, not also by the table's own report.
    if (!pf::Exists(local) || !m_pResourceTable->SetDataFile(local.c_str())) {
        pf::MessageBox("Resource file missing!", kCaption, pf::MbIcon::Warning, pf::MbButtons::Ok);
        // A file that exists at this point was refused by SetDataFile, so it is reported as
        // damaged rather than missing.
        const std::string line = pf::FullPath(local) + (pf::Exists(local) ? " is damaged" : " is missing") +
                                 ": rebuild the content set (cmake --build build --target content)";
        BrevanReportProblem(line.c_str());
        return false;
    }
    m_pResourceTable->SetDirectoryPath(4, GetResourcePath().c_str());
    return true;
}

void CAssetMan::LoadDictionaries() {
    // Records are copied out, so neither buffer needs to outlive its parse.
    std::vector<uint8_t> bytes;
    // The result is not checked here: a failed load leaves the buffer empty, and the parse below
    // reports it.
    LoadAsset(assetid::kDataDictionary, bytes);
    if (!m_dataDictionary.LoadFromMemory(bytes.data(), bytes.size()))
        assetlog::Printf("The data dictionary (asset %d) is missing or damaged", assetid::kDataDictionary);
    // The buffer is used again. LoadAsset clears it first, so a failed load cannot leave the data
    // dictionary's bytes to be parsed a second time.
    LoadAsset(assetid::kFileDictionary, bytes);
    if (bytes.empty()) {
        assetlog::Printf("The file dictionary (asset %d) is missing: quitting", assetid::kFileDictionary);
        // Only asks for the end: the start carries on with an empty file dictionary.
        AssetHost().RequestQuit();
    }
    // The parse runs for an empty buffer too, but the damage line is kept for bytes that were
    // there, since the missing file has already been reported.
    if (!m_dataDictionary.LoadFileDictionaryFromMemory(bytes.data(), bytes.size()) && !bytes.empty())
        assetlog::Printf("The file dictionary (asset %d) is damaged", assetid::kFileDictionary);
}

int CAssetMan::StopManager() {
    CAssetHost& host = AssetHost();
    // Object data is withdrawn first, so nothing can ask this manager for values while its parts
    // are going away. Another source set in the meantime is left in place.
    if (&ObjectData() == this) SetObjectData(nullptr);
    FreeObjectAssets();
    while (!m_sounds.empty()) {
        // Slots are null where an id was skipped or its sound did not open. The sounds were made
        // by the host, so the host deletes them.
        if (m_sounds.back()) host.DeleteSound(m_sounds.back());
        m_sounds.pop_back();
    }
    while (!m_music.empty()) {
        if (m_music.back()) host.DeleteMusic(m_music.back());
        m_music.pop_back();
    }
    DeleteFonts();
    StopMeshAndTextureCaches();
    delete m_pResourceTable;
    m_pResourceTable = nullptr;
    m_pDataFileCache.reset();
    // The script cache belongs to the host that created it, so it is given back rather than
    // deleted here.
    if (m_pScriptCache) host.DeleteScriptCache(m_pScriptCache);
    m_pScriptCache = nullptr;
    delete m_pFileSaver;
    m_pFileSaver = nullptr;
    m_dataDictionary.Clear();
    m_dataDictionary.ClearFileDictionary();
    m_pieceTables.Clear();
    if (m_pResourceConfig) {
        for (CBrevanResourceLibrary*& lib : m_libraries) {
            // The libraries are closed through the configuration that opened them, and therefore
            // before it is destroyed below.
            if (lib) m_pResourceConfig->CloseLibrary(lib);
            lib = nullptr;
        }
    }
    m_pResourceConfig.reset();
    // A later start may report an invalid resource path again.
    m_resourcePathReported = false;
    m_bStarted = false;
    return 0;
}

// ---- loading bytes -------------------------------------------------------------------------

void CAssetMan::LogFailure(const std::string& text) {
    assetlog::Printf("Failed to load asset file %s", text.c_str());
}

bool CAssetMan::ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
    out.clear();
    std::FILE* f = pf::OpenFile(path, "rb");
    if (!f) {
        // The file is already known not to open; this asks for the reason, only to choose the log
        // line.
        int error = pf::MissingFileError(path);
        if (error == pf::kErrorFileNotFound)
            LogFailure("Error: file not found:" + path);
        else if (error == pf::kErrorPathNotFound)
            LogFailure("Error: path not found:" + path);
        else
            LogFailure("Error: couldn't open asset file, generic error (" + path + ")");
        return false;
    }
    bool ok = false;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    // An empty file counts as a failure too, just like a size that could not be read, where size
    // is still -1.
    if (size <= 0 || std::fseek(f, 0, SEEK_SET) != 0) {
        LogFailure("Error: couldn't get file size (" + path + ")");
    } else if (uint64_t(size) >= (uint64_t(1) << 32)) {
        // The size must fit into 32 bits: 4294967295 bytes pass this test and 4294967296 do not.
        LogFailure("Error: file size too big (>4 gig !!!) (" + path + ")");
    } else {
        out.resize(size_t(size));
        size_t got = std::fread(out.data(), 1, out.size(), f);
        if (std::ferror(f))
            LogFailure("Error: ReadFile failure (" + path + ")");
        else if (got != out.size())
            LogFailure("Error: ReadFile reported success, but bytes read counter is wrong (" + path + ")");
        else
            ok = true;
    }
    std::fclose(f);
    // A short or failed read leaves no partial bytes behind, so callers that look only at the
    // buffer see it empty.
    if (!ok) out.clear();
    return ok;
}

bool CAssetMan::ExtractFrom(int library, const std::string& name, std::vector<uint8_t>& out) {
    CBrevanResourceLibrary* lib = GetLibrary(library);
    // An empty name is what AfterBackslash returns for a path with too few folders, so such a
    // library is skipped.
    if (!lib || name.empty()) return false;
    // Straight into the caller's vector: an asset is the size of a picture or a mesh, and a
    // copy of each was a good part of the start.
    if (!lib->ExtractInto(name.c_str(), out)) return false;
    // An entry without bytes counts as not found, and the search goes on to the next library.
    return !out.empty();
}

bool CAssetMan::GetRelativeAssetPath(int id, std::string& relative) {
    relative.clear();
    const bool found = m_pResourceTable && m_pResourceTable->GetRelativePath(id, relative);
    // The observer hears of failed look-ups as well as successful ones.
    DataReadObserver().TableLookUp(id, found);
    return found;
}

bool CAssetMan::LoadAssetFromLibraries(int id, std::vector<uint8_t>& out) {
    std::string rel;
    if (!GetRelativeAssetPath(id, rel)) return false;
    // Picks a library for ids in the four piece ranges. Piece 15012 belongs to index 5, where it
    // is stored without its first two folders: "A\B\c.x" is looked up as "c.x". If that fails,
    // library 0 is asked for the whole path and libraries 1 and 2 for "B\c.x".
    int themeLib = assetid::ThemeLibraryIndex(id);
    if (themeLib >= 0 && ExtractFrom(themeLib, AfterBackslash(rel, 2), out)) return true;
    if (ExtractFrom(0, rel, out)) return true;
    std::string tail = AfterBackslash(rel, 1);
    return ExtractFrom(1, tail, out) || ExtractFrom(2, tail, out);
}

bool CAssetMan::LoadPathFromLibraries(const std::string& path, std::vector<uint8_t>& out) {
    std::string tail2 = AfterBackslash(path, 2);
    // There is no id here to tell the theme, so all four theme libraries are tried. If two hold
    // the same name, this order decides which one answers.
    for (int lib : {3, 4, 6, 5})
        if (ExtractFrom(lib, tail2, out)) return true;
    if (ExtractFrom(0, path, out)) return true;
    std::string tail1 = AfterBackslash(path, 1);
    return ExtractFrom(1, tail1, out) || ExtractFrom(2, tail1, out);
}

bool CAssetMan::LoadAsset(int id, std::vector<uint8_t>& out) {
    out.clear();
    // Id 0 is never looked for in the libraries. A miss there is not logged, because the file on
    // disk can still answer.
    if (m_options.libraryMode && id != 0 && LoadAssetFromLibraries(id, out)) return true;
    std::string path;
    if (!GetAssetPath(id, path)) {
        // This case needs its own log line, since ReadWholeFile logs only files it was asked to
        // open.
        LogFailure("asset not found in resource table (asset " + std::to_string(id) + ")");
        DataReadObserver().LoadFailed(id);
        return false;
    }
    if (ReadWholeFile(path, out)) return true;
    DataReadObserver().LoadFailed(id);
    return false;
}

// Works like LoadAsset for a path already known, but without the table, so the observer is told
// nothing.
bool CAssetMan::LoadAssetByPath(const std::string& path, std::vector<uint8_t>& out) {
    out.clear();
    if (m_options.libraryMode && !path.empty() && LoadPathFromLibraries(path, out)) return true;
    if (path.empty()) return false;
    return ReadWholeFile(path, out);
}

bool CAssetMan::LoadAssetText(int id, CDStr& text) {
    std::vector<uint8_t> bytes;
    // On failure text keeps its old value, unlike LoadScriptAsset, which empties it first.
    if (!LoadAsset(id, bytes) || bytes.empty()) return false;
    // The whole file is passed on, without stopping at a zero byte as the script loaders do.
    text = CDStr(std::string(bytes.begin(), bytes.end()));
    return true;
}

bool CAssetMan::LoadScriptAsset(int id, CDStr& text) {
    std::vector<uint8_t> bytes;
    text = CDStr();
    if (!LoadAsset(id, bytes) || bytes.empty()) return false;
    text = TextUpToZero(bytes);
    return true;
}

// Finds an object's event script in up to three places. A script asset named in the object's data
// is final: if it does not load, nothing else is tried. Otherwise the ".msc" beside the object is
// looked for, first by relative path and then by full path.
bool CAssetMan::GetScriptText(int objectId, CDStr& text) {
    int32_t scriptId = 0;
    if (!GetDataInt(objectId, 64, scriptId, 0)) scriptId = 0;
    std::vector<uint8_t> bytes;
    if (scriptId != 0) {
        if (!LoadAsset(scriptId, bytes) || bytes.empty()) return false;
        text = TextUpToZero(bytes);
        return true;
    }
    std::string rel, scriptPath;
    if (!GetRelativeAssetPath(objectId, rel)) return false;
    // A script of five bytes or fewer counts as none.
    if (ScriptPathOf(rel, scriptPath) && LoadAssetByPath(scriptPath, bytes) && bytes.size() > 5) {
        text = TextUpToZero(bytes);
        return true;
    }
    std::string full;
    if (GetAssetPath(objectId, full) && ScriptPathOf(full, scriptPath) &&
        pf::ReadWholeFile(scriptPath, bytes) && bytes.size() > 5) {
        text = TextUpToZero(bytes);
        return true;
    }
    return false;
}

bool CAssetMan::GetScriptPath(int objectId, CDStr& path) {
    std::string full, script;
    // Only builds the name; whether a script exists there is not checked.
    if (!GetAssetPath(objectId, full) || !ScriptPathOf(full, script)) return false;
    path = CDStr(script);
    return true;
}

// ---- paths and ids -------------------------------------------------------------------------

bool CAssetMan::GetAssetPath(int id, std::string& path) {
    path.clear();
    const bool found = m_pResourceTable && m_pResourceTable->GetPath(id, path, true);
    DataReadObserver().TableLookUp(id, found);
    return found;
}

bool CAssetMan::GetAssetPath(int id, char* buffer, size_t length) {
    if (!buffer || length == 0) return false;
    buffer[0] = '\0';
    std::string path;
    // A path needs one more byte for its end: a buffer of 10 takes at most 9 characters. A longer
    // path fails instead of being cut, and the buffer is then an empty string.
    if (!GetAssetPath(id, path) || path.size() >= length) return false;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return true;
}

int CAssetMan::GetResID(const char* path, bool exact) { return GetResIDInRange(path, exact, 0, 65536); }

int CAssetMan::GetResIDInRange(const char* path, bool exact, int first, int end) {
    // -1 stands for no table or no path.
    if (!m_pResourceTable || !path) return -1;
    return m_pResourceTable->GetResID(path, exact, first, end);
}

std::string CAssetMan::GetResourcePath() {
    // Without a "[ResourcePath]" the resources lie in the working directory.
    std::string dir;
    const char* set = m_pResourceConfig ? m_pResourceConfig->GetPath("[ResourcePath]") : nullptr;
    dir = pf::FullPath(set ? set : "");
    // A separator at the end is removed so that the result ends in exactly one backslash, however
    // the configuration wrote it.
    if (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
    if (!pf::IsDirectory(dir) && !m_resourcePathReported) {
        // Said once: later callers (the drivers' files) would otherwise repeat the box.
        m_resourcePathReported = true;
        pf::MessageBox(dir, "Invalid Resource Path", pf::MbIcon::Warning, pf::MbButtons::Ok);
    }
    // Returned even when the folder is invalid; callers see the problem only when their files do
    // not open.
    return dir + '\\';
}

void CAssetMan::GetResourcePath(char* buffer, size_t length) {
    if (!buffer || length == 0 || !m_pResourceConfig) return;
    std::string dir = GetResourcePath();
    // Unlike GetAssetPath, a long folder is cut to fit: with a length of 10, nine characters and
    // the end are written. Without a configuration the buffer is not touched.
    size_t n = std::min(dir.size(), length - 1);
    std::memcpy(buffer, dir.data(), n);
    buffer[n] = '\0';
}

// ---- data values ---------------------------------------------------------------------------

namespace {

// Tells the data-read observer what answered a read of a value of the given type.
bool Reported(bool answered, const CDataFile* f, int assetId, int dataId, int index, uint32_t type) {
    using datareads::EAnswer;
    // f is used only after a successful read, which the callers report only for a file that is not
    // null. A value that was read but is not stored in the file counts as a default.
    const EAnswer answer = !answered                             ? EAnswer::kNone
                           : f->StoresValue(dataId, type, index) ? EAnswer::kRecord
                                                                 : EAnswer::kDefault;
    DataReadObserver().DataRead(assetId, dataId, index, answer);
    return answered;
}

}  // namespace

// False means that there is no cache, no data file for the asset, or no such value. The other
// typed reads below follow the same pattern, and each reports its outcome to the observer.
bool CAssetMan::GetDataInt(int assetId, int dataId, int32_t& out, int index) {
    CDataFile* f = m_pDataFileCache ? m_pDataFileCache->Get(assetId) : nullptr;
    return Reported(f && f->GetInt(dataId, out, index), f, assetId, dataId, index, CDataDictionary::TYPE_INT);
}

bool CAssetMan::GetDataFloat(int assetId, int dataId, float& out, int index) {
    CDataFile* f = m_pDataFileCache ? m_pDataFileCache->Get(assetId) : nullptr;
    return Reported(f && f->GetFloat(dataId, out, index), f, assetId, dataId, index,
                    CDataDictionary::TYPE_FLOAT);
}

bool CAssetMan::GetDataVector(int assetId, int dataId, float out[3], int index) {
    CDataFile* f = m_pDataFileCache ? m_pDataFileCache->Get(assetId) : nullptr;
    return Reported(f && f->GetVector(dataId, out, index), f, assetId, dataId, index,
                    CDataDictionary::TYPE_VECTOR);
}

bool CAssetMan::GetDataString(int assetId, int dataId, char* buffer, size_t length) {
    CDataFile* f = m_pDataFileCache ? m_pDataFileCache->Get(assetId) : nullptr;
    return Reported(f && f->GetString(dataId, buffer, length), f, assetId, dataId, 0,
                    CDataDictionary::TYPE_STRING);
}

int CAssetMan::GetDataCount(int assetId, int dataId) {
    using datareads::EAnswer;
    CDataFile* f = m_pDataFileCache ? m_pDataFileCache->Get(assetId) : nullptr;
    // A missing data file and a file without values both give 0; only the observer is told the
    // difference.
    const int count = f ? f->GetValueCount(dataId) : 0;
    DataReadObserver().DataRead(assetId, dataId, datareads::kCountIndex,
                                !f          ? EAnswer::kNone
                                : count > 0 ? EAnswer::kRecord
                                            : EAnswer::kDefault);
    return count;
}

// ---- world theme and piece tables ------------------------------------------------------------

void CAssetMan::SetWorldTheme(int theme, bool quiet) {
    // Stored before the host is told, because the engine manager gets no theme number and reads it
    // back from here.
    m_worldTheme = theme;
    if (!quiet) AssetHost().WorldThemeChanged(theme);
}

void CAssetMan::BuildPieceTables() {
    // The tables read their contents through these two callbacks, so the data file cache and the
    // dictionary must be ready. Later lookups use the tables that were built.
    m_pieceTables.Build(
        [this](int dataId, int index, int32_t& out) {
            return GetDataInt(assetid::kPieceTables, dataId, out, index);
        },
        [this](int dataId) { return GetDataCount(assetid::kPieceTables, dataId); });
}

int CAssetMan::RemapPieceToTheme(int pieceId, int theme) const {
    return m_pieceTables.RemapPieceToTheme(pieceId, theme);
}
int CAssetMan::GetPaletteEntry(int position, int set, int group) const {
    return m_pieceTables.GetPaletteEntry(position, set, group);
}
int CAssetMan::GetPaletteImageId(int position, int set, int group) const {
    // The image depends on the screen resolution as well, which is why this call is not a plain
    // pass to the tables with the caller's values.
    return m_pieceTables.GetPaletteImageId(position, set, group, m_options.resolution);
}
int CAssetMan::GetPieceGroup(int id) const { return m_pieceTables.GetPieceGroup(id); }
int CAssetMan::GetPieceIndex(int id) const { return m_pieceTables.GetPieceIndex(id); }
int CAssetMan::GetPaletteGroup0Entry(int theme, int position) {
    // The theme is narrowed to eight bits, so 256 would be read as theme 0.
    return CPieceTables::GetPaletteGroupEntry(0, uint8_t(theme), position);
}
int CAssetMan::GetPaletteGroup1Entry(int theme, int position) {
    return CPieceTables::GetPaletteGroupEntry(1, uint8_t(theme), position);
}
int CAssetMan::GetPaletteGroup2Entry(int theme, int position) {
    return CPieceTables::GetPaletteGroupEntry(2, uint8_t(theme), position);
}
// The argument is ignored; the current world theme alone decides the piece.
int CAssetMan::GetGroundPieceId(int) const { return CPieceTables::GetGroundPieceId(m_worldTheme); }
int CAssetMan::GetThemeStartPieceId() const { return CPieceTables::GetStartPieceId(m_worldTheme); }
int CAssetMan::GetBaseplateId(int, bool largeGrid) const {
    // Campaign node 20 has a baseplate of its own, whatever the theme and grid size. Without a
    // campaign the host's default node is -1, so the usual choice applies.
    if (AssetHost().GetCampaignNode() == 20) return 17296;
    return CPieceTables::GetBaseplateId(m_worldTheme, largeGrid);
}
int CAssetMan::GetThemePieceId(int index) const { return CPieceTables::GetThemePieceId(m_worldTheme, index); }
int CAssetMan::GetThemePieceIndex(int pieceId, float height) {
    // The callback lets the static table code read a piece's ground tile kind (data id 87) through
    // this manager.
    return CPieceTables::GetThemePieceIndex(
        pieceId, height, [this](int piece, int32_t& kind) { return GetDataInt(piece, 87, kind, 0); });
}
uint32_t CAssetMan::GetThemeColourA() const { return CPieceTables::GetThemeColourA(m_worldTheme); }
uint32_t CAssetMan::GetThemeColourB() const { return CPieceTables::GetThemeColourB(m_worldTheme); }

// ---- sounds and music ------------------------------------------------------------------------

CSound* CAssetMan::GetSound(int id) {
    if (id < assetid::kFirstSound || id > assetid::kMaxValidAssetId) return nullptr;
    size_t slot = size_t(id - assetid::kFirstSound);
    // The slot is the id less 40000, so sound 40150 uses slot 150 and the table grows to 151
    // entries. The id check above keeps it at 40001 entries or fewer.
    if (slot >= m_sounds.size()) m_sounds.resize(slot + 1, nullptr);
    if (!m_sounds[slot] && AssetHost().OpensSounds()) {
        std::vector<uint8_t> bytes;
        if (LoadAsset(id, bytes)) m_sounds[slot] = AssetHost().OpenSound(id, bytes.data(), bytes.size());
    }
    return m_sounds[slot];
}

CSound* CAssetMan::GetFrontEndSound(int index, const char* screenName) {
    // Each screen owns 50 ids, from its base to the base plus 49. A larger index would run into
    // the next screen's range.
    if (!screenName || index < 0 || index >= 50) return nullptr;
    static const struct {
        const char* name;
        int base;
    } kScreens[] = {{"MAINSCREEN", 40150},
                    {"PRERACE", 40200},
                    {"WORKSHOP", 40250},
                    {"LOADSAVE", 40300},
                    {"CONSTRUCTION", 40350}};
    int base = -1;
    for (const auto& s : kScreens) {
        // The name has to contain one of these words in capitals, and the first match in the list
        // wins.
        if (std::strstr(screenName, s.name)) {
            base = s.base;
            break;
        }
    }
    if (base < 0) return nullptr;
    // Index 3 on "PRERACE" is id 40203 and slot 203. GetSound(40203) uses the same slot, so
    // whichever call loads it first supplies both.
    size_t slot = size_t(index + base - assetid::kFirstSound);
    if (slot >= m_sounds.size()) m_sounds.resize(slot + 1, nullptr);
    if (!m_sounds[slot] && AssetHost().OpensSounds()) {
        char name[512];
        std::snprintf(name, sizeof name, "SOUNDS\\FRONT END\\%s\\%d.wav", screenName, index);
        std::vector<uint8_t> bytes;
        bool ok = m_options.libraryMode && LoadAssetByPath(name, bytes);
        // The libraries are tried first and the resource folder second. The file is named after
        // the full screenName, not the word that matched.
        if (!ok) ok = ReadWholeFile(GetResourcePath() + name, bytes);
        if (ok) m_sounds[slot] = AssetHost().OpenSound(index + base, bytes.data(), bytes.size());
    }
    return m_sounds[slot];
}

CMusic* CAssetMan::GetMusic(int id) {
    if (id < assetid::kFirstMusic || id > assetid::kMaxValidAssetId) return nullptr;
    // Music has a table of its own, starting at 49900: id 49950 uses slot 50. As with sounds, an
    // empty slot is tried again on the next request.
    size_t slot = size_t(id - assetid::kFirstMusic);
    if (slot >= m_music.size()) m_music.resize(slot + 1, nullptr);
    if (!m_music[slot] && AssetHost().OpensMusic()) {
        std::vector<uint8_t> bytes;
        if (LoadAsset(id, bytes)) m_music[slot] = AssetHost().LoadMusic(id, bytes.data(), bytes.size());
    }
    return m_music[slot];
}

// ---- fonts ---------------------------------------------------------------------------------

void CAssetMan::CreateFonts() {
    // The font file goes beside the game ("Path"), or into the working directory when that
    // value is missing, so that text shows either way.
    std::string folder = m_options.installFolder;
    // Three folders in rising order of priority: the working directory only when no install folder
    // is set, and the write folder over both when there is one.
    if (folder.empty()) folder = pf::CurrentDirectory();
    // Where the game may write, when that is not beside the game (an install the player cannot
    // write).
    if (!pf::WriteFolder().empty()) folder = pf::WriteFolder();
    m_fontFilePath = folder + "\\" + kFontFileName;
    if (!LoadAsset(assetid::kInterfaceFont, m_fontBytes)) {
        assetlog::Printf("The interface font (asset %d) is missing", assetid::kInterfaceFont);
        // An empty path tells DeleteFonts that no file was installed by this run.
        m_fontFilePath.clear();
        return;
    }
    // The file is installed beside the game while it runs (DeleteFonts removes it); nothing
    // waits for the disk to hold it, and a run that ended without stopping leaves bytes that
    // need no writing again. It is the game's own: a link, a device or a pipe in its place is
    // replaced, not written through.
    if (!pf::WriteOwnFileAtomic(m_fontFilePath, m_fontBytes.data(), m_fontBytes.size(), pf::Sync::NoWait)) {
        assetlog::Printf("The interface font (asset %d) could not be written to %s", assetid::kInterfaceFont,
                         m_fontFilePath.c_str());
        m_fontFilePath.clear();
    }
    // The fonts are made from the bytes already in memory, not read back from the file: four
    // faces of one file, and text shows even where the file could not be written.
    static const int kHeights[2][kFontCount] = {{14, 38, 19, 78}, {18, 48, 24, 96}};
    // The first row is for the 640 screen mode and the second for every other one.
    const int* heights = kHeights[m_options.resolution == kScreen640 ? 0 : 1];
    // Font 3 is the only one made with weight 800; the others use 400.
    for (int i : {1, 0, 2, 3})
        m_fonts[i] = pf::text::CreateFontFromMemory(m_fontBytes.data(), m_fontBytes.size(), heights[i],
                                                    i == 3 ? 800 : 400);
    if (!m_fonts[0]) assetlog::Printf("The interface font (asset %d) is no font", assetid::kInterfaceFont);
}

void CAssetMan::DeleteFonts() {
    // The fonts go before the bytes they were made from. Clearing the pointers makes GetFont
    // answer null afterwards.
    for (pf::text::Font*& font : m_fonts) {
        pf::text::DeleteFont(font);
        font = nullptr;
    }
    // Swapping with an empty vector gives the memory back, while clear would keep it reserved.
    std::vector<uint8_t>().swap(m_fontBytes);
    // Only a file is the one the start wrote: a device or a pipe put at the name since stays.
    if (!m_fontFilePath.empty() && pf::IsRegularFile(m_fontFilePath)) pf::DeleteFile(m_fontFilePath);
    m_fontFilePath.clear();
}

pf::text::Font* CAssetMan::GetFont(int index) const {
    return index >= 0 && index < kFontCount ? m_fonts[index] : nullptr;
}

// ---- videos --------------------------------------------------------------------------------

bool CAssetMan::GetVideoPath(int videoId, char* buffer, size_t length) {
    // With the videos installed, the table's path is the answer, and the discs are not looked at.
    if (m_options.avisInstalled != 0) return GetAssetPath(videoId, buffer, length);

    // The videos were left on the disc: look for "_avi_" on the mounted optical discs.
    std::string tablePath;
    if (GetAssetPath(videoId, tablePath)) {
        size_t cut = tablePath.find_last_of('\\');
        // Keeps the backslash in front of the file name, so that it can be joined directly to the
        // disc folder.
        std::string last = cut == std::string::npos ? "\\" + tablePath : tablePath.substr(cut);
        std::ifstream mounts("/proc/mounts");
        std::string device, mountPoint, type, rest;
        // Reads the first three fields of each line and drops the rest. From "/dev/sr0 /media/cd
        // udf ro 0 0" it takes the mount point /media/cd and the type udf.
        while (mounts >> device >> mountPoint >> type && std::getline(mounts, rest)) {
            if (type != "iso9660" && type != "udf") continue;
            std::string dir = mountPoint + "/_avi_";
            // Only the folder is checked, and the first disc that has it wins. Whether the video
            // itself is there is left to the caller, as CStartupVideos::Prepare does.
            if (!pf::IsDirectory(dir)) continue;
            std::string path = dir + last;
            if (path.size() >= length) return false;
            std::memcpy(buffer, path.c_str(), path.size() + 1);
            return true;
        }
    }
    // Without a disc a substitute is shown: 5135 becomes 5143, and 5128, outside the range,
    // becomes 5129.
    int substitute = videoId >= 5130 && videoId <= 5142 ? 5143 : 5129;
    return GetAssetPath(substitute, buffer, length);
}

// ---- race preload --------------------------------------------------------------------------

void CAssetMan::WalkPreloadList(int dataId, void (*each)(CAssetMan& self, int value)) {
    // Each list ends at -1. A list whose reads fail, or whose default is not -1, also ends:
    // with the values the file stores.
    int stored = GetDataCount(assetid::kRacePreload, dataId);
    for (int index = 0; index < stored; ++index) {
        int32_t value = -1;
        // Stored values 12, 15, -1, 9 hand on 12 and 15 and stop at the -1. A failed read ends the
        // list in the same way.
        if (!GetDataInt(assetid::kRacePreload, dataId, value, index) || value == -1) break;
        // With no callback the list is still read, but nothing is done with its values.
        if (each) each(*this, value);
    }
}

void CAssetMan::PreloadRaceAssets() {
    // The callbacks capture nothing, since they are passed as plain function pointers; that is why
    // the manager comes in as self.
    WalkPreloadList(dataid::kPreloadScripts, [](CAssetMan& self, int id) {
        if (self.m_pScriptCache) AssetHost().ParseScript(self.m_pScriptCache, id);
    });
    WalkPreloadList(dataid::kPreloadUnused, nullptr);
    // The returned texture is ignored: the call is made so that the texture is loaded before the
    // race asks for it.
    WalkPreloadList(dataid::kPreloadTextures, [](CAssetMan& self, int id) { self.GetTexture(id); });
    WalkPreloadList(dataid::kPreloadDataFiles, [](CAssetMan& self, int id) {
        if (self.m_pDataFileCache) self.m_pDataFileCache->Get(id);
    });
}

bool CAssetMan::ReloadThemeAssets() {
    // A mesh other than the cached masters (an instance, a mesh built by hand from cached
    // textures) keeps pointers to the textures this deletes: the caches stay as they are.
    const int others = CMesh::LiveCount() - (m_pMeshCache ? m_pMeshCache->MeshCount() : 0);
    if (others > 0) {
        assetlog::Printf(
            "The theme's assets are not reloaded while meshes besides the cached ones are alive (%d)",
            others);
        return false;
    }
    // Meshes first: they name textures the texture cache owns.
    if (m_pMeshCache) m_pMeshCache->Clear();
    if (m_pTextureCache) m_pTextureCache->Clear();
    // Clearing the caches is all there is to do without scripts, and it counts as success.
    if (!m_pScriptCache) return true;
    for (int group = 0; group < kPaletteGroups; ++group)
        for (int position = 0; position < kPalettePositions; ++position) {
            // Uses the current world theme, so SetWorldTheme has to come before this call. An
            // entry of -1 is an empty palette place.
            const int piece = GetPaletteEntry(position, m_worldTheme, group);
            if (piece != -1) AssetHost().ParseObjectScript(m_pScriptCache, piece);
        }
    return true;
}

// ---- file store ------------------------------------------------------------------------------

void CAssetMan::SetStoreLocations(const std::string& cwd) {
    // cwd must end in a separator, as StartManager makes sure, because the folder names are
    // appended directly.
    m_pFileSaver->SetDirectory(cwd.c_str(), filestore::kWorkingFolder);
    m_pFileSaver->SetDirectory((cwd + "CampaignTracks").c_str(), filestore::kCampaignTracks);
    m_pFileSaver->SetDirectory((cwd + "GameTracks").c_str(), filestore::kGameTracks);
    m_pFileSaver->SetDirectory((cwd + "GameTracks\\Images").c_str(), filestore::kGameImages);
    // The player's tracks and thumbnails go where the game may write; when that is a folder of
    // the player's own, the install's own saved tracks are still listed and read.
    std::string saved = cwd;
    if (!pf::WriteFolder().empty()) saved = pf::WriteFolder() + "\\";
    m_pFileSaver->SetDirectory((saved + "SavedTracks").c_str(), filestore::kSavedTracks);
    m_pFileSaver->SetDirectory((saved + "SavedTracks\\Images").c_str(), filestore::kSavedImages);
    // Compared as full native paths, so that two spellings of one folder do not list the same
    // tracks twice.
    if (pf::FullPath(pf::ToNative(saved)) != pf::FullPath(pf::ToNative(cwd))) {
        m_pFileSaver->SetReadAlsoDirectory((cwd + "SavedTracks").c_str(), filestore::kSavedTracks);
        m_pFileSaver->SetReadAlsoDirectory((cwd + "SavedTracks\\Images").c_str(), filestore::kSavedImages);
    }
    // The second folder of the track file screen: the removable medium the desktop mounted.
    m_pFileSaver->SetMediaLocation(filestore::kRemovableMedia, pf::RemovableMediaRoots());
}

bool CAssetMan::SaveStoreFile(const char* name, int location, const void* data, size_t size) {
    // The store takes a 32-bit size. Without this check 4294967301 bytes would be cut to 5 and
    // reported as saved.
    if (!m_pFileSaver || size > UINT32_MAX) return false;
    return m_pFileSaver->SaveFile(name, location, data, uint32_t(size));
}

bool CAssetMan::LoadStoreFile(int location, const char* name, std::vector<uint8_t>& data, size_t maxBytes) {
    // Emptied even when there is no store, so old contents cannot be taken for the file.
    data.clear();
    return m_pFileSaver && m_pFileSaver->LoadFile(location, name, data, maxBytes);
}

bool CAssetMan::DeleteStoreFile(int location, const char* name) {
    return m_pFileSaver && m_pFileSaver->DeleteFile(location, name);
}

bool CAssetMan::CopyStoreFile(int fromLocation, const char* fromName, int toLocation, const char* toName) {
    return m_pFileSaver && m_pFileSaver->CopyFile(fromLocation, fromName, toLocation, toName);
}

bool CAssetMan::ScanStoreDirectory(std::vector<std::string>& names, int location) {
    return m_pFileSaver && m_pFileSaver->ScanDirectory(names, location, nullptr);
}

bool CAssetMan::StoreLocationExists(int location, int& error) {
    // Without a store the result is false with error 0, so a zero error does not mean that the
    // location exists.
    error = 0;
    return m_pFileSaver && m_pFileSaver->LocationExists(location, &error);
}
