#pragma once
// One resource set: numbered pairs of a header file ("%s%04lu.RFH", the index) and a data file
// ("%s%04lu.RFD", the packed blobs) under one base path, plus the loose files that lie directly
// in the base directory. The whole set is indexed at Init; Extract hands out any file of it by
// relative name ("\" separators, any letter case) as one block from malloc.
//
// Header record, little-endian, 20 + name length bytes, back to back to the end of the file:
//   0 u32 name length (with the zero byte)   4 i32 modification time (seconds since 1970, UTC)
//   8 u32 method (0 stored, 1 Huffman, 2 zlib) 12 u32 stored size  16 u32 offset in the data file
//   20 name, zero-terminated
// The data file holds the blobs in the order they were added.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class CBrevanNamedFile;

class CBrevanResourceLibrary {
public:
    static constexpr int kMaxLibraries = 200;  // numbers 1 to 199; slot 0 is the loose file
    static constexpr std::uint32_t kMaxNameLength = 1024;
    // No asset comes near this; a larger size word in a blob is damage, not a request for
    // hundreds of megabytes (a one-value Huffman blob can claim any length in 2060 bytes).
    static constexpr std::uint32_t kMaxExtractSize = 128u << 20;

    struct Entry {
        std::uint32_t nameLength = 0;  // with the terminator
        std::int32_t time = 0;         // seconds since 1970
        std::uint32_t method = 0;
        std::uint32_t storedSize = 0;
        std::string name;
        std::uint32_t library = 0;  // 0 for a loose file
        std::uint32_t offset = 0;   // 0 for a loose file
    };

    CBrevanResourceLibrary();
    ~CBrevanResourceLibrary();
    CBrevanResourceLibrary(const CBrevanResourceLibrary&) = delete;
    CBrevanResourceLibrary& operator=(const CBrevanResourceLibrary&) = delete;

    // Clear, then read the headers, add the loose files and open the data files. Returns
    // whether the data files opened (a set without them still serves its loose files).
    bool Init(const char* basePath, bool streaming, bool preload);

    // The file's bytes, decompressed, in a new block from malloc (the caller frees it), or
    // null: no such entry, a data file that is missing or too short, or a damaged blob.
    void* Extract(const char* name, std::uint32_t& size);
    // The same into out, resized to the file's size; false (out empty) where Extract gives null.
    bool ExtractInto(const char* name, std::vector<std::uint8_t>& out);
    // Extracts the entry named by targetPath less the base path and one separator into
    // targetPath; false when there is no such entry or the write fails.
    bool ExtractToFile(const char* targetPath);

    // Appends the file at path (the base path, one separator, then the entry name) to the pair
    // after the last one that existed at Init. Returns false with a note on the debug output
    // when the file is missing or empty, not newer than a packed copy, or cannot be written.
    bool AddFile(const char* path, int method, int level);
    // The same for bytes in memory, entered under name with the given modification time.
    bool AddData(const char* name, const void* data, std::uint32_t size, std::int32_t time, int method,
                 int level);

    // A loose file of the set opened for reading ("r" or "rb" only), or null.
    CBrevanNamedFile* OpenStream(const char* name, const char* mode, bool stream);

    bool OpenDataFiles();
    void CloseDataFiles();
    void Clear();

    // Entries in the library's own order (descending byte order of the names).
    const std::vector<Entry>& Entries() const { return m_entries; }
    const Entry* FindEntry(const char* name) const;
    const char* GetBasePath() const { return m_basePath.c_str(); }
    std::uint32_t GetNextLibraryNumber() const { return m_nextLibrary; }
    bool IsOpen() const { return m_open; }
    // Whether a header held a record cut short or a damaged name (reading of that header
    // stopped there), or was no file at all (a folder at its name; the set ends before it).
    bool HeadersDamaged() const { return m_damaged; }

    // Whether the set can serve its files, checked without reading a blob: a header that is
    // damaged, a data file that is missing or shorter than its header says. False with problem
    // naming the file at fault. (A set with no pair at all is empty, not damaged.)
    bool Check(std::string& problem) const;

    // File names of pair n: base path + four digits + ".RFH" / ".RFD".
    static std::string HeaderName(const std::string& basePath, std::uint32_t n);
    static std::string DataName(const std::string& basePath, std::uint32_t n);

private:
    void ReadHeaders();
    void ReadHeader(std::FILE* file, std::uint32_t number, std::vector<Entry>& out);
    void AddLooseFiles();
    void InsertAll(std::vector<Entry>&& batch);
    // What Check says of the first damaged header, after its name.
    static constexpr const char* kGarbled = " is damaged (a record is cut short or garbled)";
    static constexpr const char* kNoFile = " is no file (a folder stands at its name)";
    void MarkDamaged(std::uint32_t number, const char* why = kGarbled);
    std::string LoosePath(const char* name) const;
    bool ReadBlob(const Entry& e, std::uint8_t* block);
    template <class Make>
    bool ExtractWith(const char* name, std::uint32_t& size, Make&& make);

    bool m_preload = false;
    bool m_open = false;
    bool m_streaming = false;
    bool m_damaged = false;
    std::string m_damagedHeader;  // the first header found damaged
    const char* m_damagedWhy = kGarbled;
    std::string m_basePath;
    std::uint32_t m_nextLibrary = 1;
    bool m_pairStarted = false;  // an add made the new pair's header
    std::FILE* m_streams[kMaxLibraries] = {};
    std::uint64_t m_dataSizes[kMaxLibraries] = {};
    std::vector<std::uint8_t> m_preloaded[kMaxLibraries];
    std::vector<Entry> m_entries;
};

// Closes and deletes a stream from OpenStream; null is ignored.
void BrevanCloseResourceStream(CBrevanNamedFile* file);
