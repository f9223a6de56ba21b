#pragma once
// The base library's file classes over the C-library buffered streams, and the list of files
// opened through the library, reported when the program ends with files still open.
// Paths are data paths: "\" separators and any letter case resolve on disk (platform/fs).

#include <cstddef>
#include <cstdint>
#include <cstdio>

class CBrevanFile {
public:
    CBrevanFile() = default;
    ~CBrevanFile();
    CBrevanFile(const CBrevanFile&) = delete;
    CBrevanFile& operator=(const CBrevanFile&) = delete;

    // fopen with a C-library mode string. A stream already held is not closed: opening an
    // open file fails instead, so no stream is ever lost.
    bool Open(const char* name, const char* mode);
    int Close();                                 // fclose's result; 0 when closed
    std::size_t Read(void* buf, std::size_t n);  // bytes read
    std::size_t Write(const void* buf, std::size_t n);
    char* Get(char* buf, int n);        // fgets; null at end of file
    char* GetLine(char* buf, int n);    // fgets without the line end
    int Seek(long offset, int origin);  // fseek's result; 0 when closed
    void Commit();                      // flush to disk
    bool Eof() const;                   // true when closed
    long GetSize() const;               // length; the position does not move
    void Print(const char* text);       // writes text as is
    int Scan(const char* format, ...) __attribute__((format(scanf, 2, 3)));
    bool IsOpen() const { return m_file != nullptr; }

    // Counted string: u16 little-endian length counting the zero byte, then the bytes and the
    // zero. WriteString answers the bytes written (0 when closed, on failure, or when the text
    // is too long for the length field).
    std::size_t WriteString(const char* text);
    // Reads a counted string into buf of capacity bytes. Answers the stored length (zero
    // included), or 0 when closed, at end of file, on a short read, or when the string does not
    // fit (then the string is skipped and buf holds ""). buf always ends with a zero.
    std::size_t ReadString(char* buf, std::size_t capacity);
    // Reads a counted string into a new block from malloc (freed by the caller with free);
    // null on failure. length (optional) receives the stored length.
    char* ReadStringAlloc(std::size_t* length = nullptr);
    void SetUnbuffered();

    std::FILE* Stream() const { return m_file; }

private:
    std::FILE* m_file = nullptr;
};

// The reporting twin: remembers its path and reports every use while closed.
class CBrevanNamedFile {
public:
    CBrevanNamedFile() = default;
    ~CBrevanNamedFile();
    CBrevanNamedFile(const CBrevanNamedFile&) = delete;
    CBrevanNamedFile& operator=(const CBrevanNamedFile&) = delete;

    bool Open(const char* path, const char* mode);
    int Close();
    std::size_t Read(void* buf, std::size_t n);
    std::size_t Write(const void* buf, std::size_t n);
    char* Get(char* buf, int n);
    int Seek(long offset, int origin);
    void Commit();
    bool Eof() const;
    long GetSize() const;
    void Print(const char* text);
    bool IsOpen() const { return m_file != nullptr; }

    const char* GetPath() const { return m_path; }  // null while closed
    std::FILE* Stream() const { return m_file; }

private:
    char* m_path = nullptr;
    std::FILE* m_file = nullptr;
};

// Open-file list.
CBrevanNamedFile* BrevanOpenFile(const char* path, const char* mode);
void BrevanCloseFile(CBrevanNamedFile* file);
void BrevanReportOpenFiles();
// Number of files in the list (for diagnostics and tests).
int BrevanOpenFileCount();
