/*
 * Wraps C-library streams in two classes: a quiet one that answers calls on a closed file with a
 * plain default, and one that also prints a message when it is read, written, sought or queried
 * while closed. Both get their stream from pf::OpenFile and close it in the destructor. Files
 * opened through BrevanOpenFile also go on the linked list g_openFiles, which owns them until
 * BrevanCloseFile or BrevanReportOpenFiles destroys them. The list has no lock, so calls that
 * touch it must not overlap.
 */
#include "base/BrevanFile.h"

#include "base/BrevanHelpers.h"
#include "base/BrevanReport.h"
#include "platform/fs.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

// Asks the system for the length through the descriptor, where measuring by seeking would move the
// position. A failed fstat gives 0, the same answer as an empty file.
long StreamSize(std::FILE* f) {
    struct stat st;
    std::fflush(f);  // pending writes count towards the length
    if (::fstat(::fileno(f), &st) != 0) return 0;
    return static_cast<long>(st.st_size);
}

// The order matters: fflush hands the stream's buffer to the system, then fsync pushes the
// system's copy to the disk. Without the first step fsync would miss bytes still held in the
// stream.
void CommitStream(std::FILE* f) {
    std::fflush(f);
    ::fsync(::fileno(f));
}

}  // namespace

// ---- CBrevanFile -----------------------------------------------------------------------------

CBrevanFile::~CBrevanFile() { Close(); }

bool CBrevanFile::Open(const char* name, const char* mode) {
    if (m_file || !name || !mode) return false;
    m_file = pf::OpenFile(name, mode);
    return m_file != nullptr;
}

int CBrevanFile::Close() {
    if (!m_file) return 0;
    int result = std::fclose(m_file);
    // The pointer is cleared even when fclose reports an error, because the stream is gone either
    // way. A second Close, or the destructor after an explicit Close, then finds nothing to do,
    // and the object can be opened again.
    m_file = nullptr;
    return result;
}

std::size_t CBrevanFile::Read(void* buf, std::size_t n) {
    if (!m_file || !buf) return 0;
    return std::fread(buf, 1, n, m_file);
}

std::size_t CBrevanFile::Write(const void* buf, std::size_t n) {
    if (!m_file || !buf) return 0;
    return std::fwrite(buf, 1, n, m_file);
}

char* CBrevanFile::Get(char* buf, int n) {
    if (!m_file || !buf || n <= 0) return nullptr;
    return std::fgets(buf, n, m_file);
}

// A line longer than the buffer arrives in pieces: with n = 4, "abcdef\n" gives "abc", then "def",
// then "" for the line feed alone.
char* CBrevanFile::GetLine(char* buf, int n) {
    if (!m_file || !buf || n <= 0) return buf;
    char* result = std::fgets(buf, n, m_file);
    CutAtNewline(buf);
    return result;
}

int CBrevanFile::Seek(long offset, int origin) {
    if (!m_file) return 0;
    return std::fseek(m_file, offset, origin);
}

void CBrevanFile::Commit() {
    if (m_file) CommitStream(m_file);
}

// The end is noticed by a read that runs into it, so this is still false right after reading
// exactly the last byte.
bool CBrevanFile::Eof() const {
    if (!m_file) return true;
    return std::feof(m_file) != 0;
}

long CBrevanFile::GetSize() const {
    if (!m_file) return 0;
    return StreamSize(m_file);
}

void CBrevanFile::Print(const char* text) {
    // Written as is: a "%" in the text is a character, not a format.
    if (m_file && text) std::fputs(text, m_file);
}

// The result is the number of items stored, or EOF when the input ends before the first
// conversion.
int CBrevanFile::Scan(const char* format, ...) {
    if (!m_file || !format) return 0;
    va_list args;
    va_start(args, format);
    int result = std::vfscanf(m_file, format, args);
    va_end(args);
    return result;
}

std::size_t CBrevanFile::WriteString(const char* text) {
    if (!m_file || !text) return 0;
    // The count includes the zero, so the longest text that fits the u16 is 65534 characters. For
    // "abc" len is 4, the head is 04 00 and the result is 6.
    std::size_t len = std::strlen(text) + 1;
    if (len > 0xFFFF) return 0;
    unsigned char head[2] = {static_cast<unsigned char>(len & 0xFF), static_cast<unsigned char>(len >> 8)};
    if (std::fwrite(head, 1, 2, m_file) != 2) return 0;
    return 2 + std::fwrite(text, 1, len, m_file);
}

std::size_t CBrevanFile::ReadString(char* buf, std::size_t capacity) {
    if (buf && capacity > 0) buf[0] = '\0';
    if (!m_file || !buf || capacity == 0) return 0;
    unsigned char head[2];
    if (std::fread(head, 1, 2, m_file) != 2) return 0;
    std::size_t len = static_cast<std::size_t>(head[0]) | (static_cast<std::size_t>(head[1]) << 8);
    // A string whose length equals capacity still fits, as len already counts the zero. A longer
    // one is skipped so that the next read starts at the following item.
    if (len > capacity) {
        std::fseek(m_file, static_cast<long>(len), SEEK_CUR);
        return 0;
    }
    if (std::fread(buf, 1, len, m_file) != len) {
        buf[0] = '\0';
        return 0;
    }
    // Stored data may lack its zero; the text ends inside the buffer whatever it holds.
    if (len == 0)
        buf[0] = '\0';
    else
        buf[len - 1] = '\0';
    return len;
}

char* CBrevanFile::ReadStringAlloc(std::size_t* length) {
    if (length) *length = 0;
    if (!m_file) return nullptr;
    unsigned char head[2];
    if (std::fread(head, 1, 2, m_file) != 2) return nullptr;
    std::size_t len = static_cast<std::size_t>(head[0]) | (static_cast<std::size_t>(head[1]) << 8);
    // One byte more than stored, so a length of 0 still gives a valid block holding "". A null
    // result therefore means failure, and an empty string is told apart from it.
    char* block = static_cast<char*>(std::malloc(len + 1));
    if (!block) return nullptr;
    if (std::fread(block, 1, len, m_file) != len) {
        std::free(block);
        return nullptr;
    }
    block[len] = '\0';
    if (len > 0) block[len - 1] = '\0';
    if (length) *length = len;
    return block;
}

// The C library allows setvbuf only before any other operation on the stream, so this belongs
// directly after Open.
void CBrevanFile::SetUnbuffered() {
    if (m_file) std::setvbuf(m_file, nullptr, _IONBF, 0);
}

// ---- CBrevanNamedFile ------------------------------------------------------------------------

CBrevanNamedFile::~CBrevanNamedFile() { Close(); }

bool CBrevanNamedFile::Open(const char* path, const char* mode) {
    if (m_file || !path || !mode) return false;
    m_file = pf::OpenFile(path, mode);
    if (!m_file) return false;
    // The object keeps its own copy, so the caller's string may go away while the file is open.
    m_path = BrevanStrDup(path);
    return true;
}

int CBrevanNamedFile::Close() {
    int result = 0;
    if (m_file) {
        result = std::fclose(m_file);
        m_file = nullptr;
    }
    // Runs for a closed file too; free accepts null, and clearing the pointer keeps a repeated
    // Close from freeing the path twice.
    std::free(m_path);
    m_path = nullptr;
    return result;
}

std::size_t CBrevanNamedFile::Read(void* buf, std::size_t n) {
    // The closed check comes first, so a closed file is reported even with a null buffer, while a
    // null buffer on an open file quietly gives 0.
    if (!m_file) {
        BrevanPrintf("Cannot Read from closed file\n");
        return 0;
    }
    return buf ? std::fread(buf, 1, n, m_file) : 0;
}

std::size_t CBrevanNamedFile::Write(const void* buf, std::size_t n) {
    if (!m_file) {
        BrevanPrintf("Cannot Write to closed file\n");
        return 0;
    }
    return buf ? std::fwrite(buf, 1, n, m_file) : 0;
}

char* CBrevanNamedFile::Get(char* buf, int n) {
    if (!m_file) {
        BrevanPrintf("Cannot Get from closed file\n");
        return nullptr;
    }
    return (buf && n > 0) ? std::fgets(buf, n, m_file) : nullptr;
}

int CBrevanNamedFile::Seek(long offset, int origin) {
    if (!m_file) {
        BrevanPrintf("Cannot Seek on closed file\n");
        return 0;
    }
    return std::fseek(m_file, offset, origin);
}

void CBrevanNamedFile::Commit() {
    if (!m_file) {
        BrevanPrintf("Cannot Commit to closed file\n");
        return;
    }
    CommitStream(m_file);
}

bool CBrevanNamedFile::Eof() const {
    if (!m_file) {
        BrevanPrintf("Cannot EOF closed file\n");
        return true;
    }
    return std::feof(m_file) != 0;
}

long CBrevanNamedFile::GetSize() const {
    if (!m_file) {
        BrevanPrintf("Cannot GetSize closed file\n");
        return 0;
    }
    return StreamSize(m_file);
}

void CBrevanNamedFile::Print(const char* text) {
    if (!m_file) {
        BrevanPrintf("Cannot Print to closed file\n");
        return;
    }
    if (text) std::fputs(text, m_file);
}

// ---- Open-file list --------------------------------------------------------------------------

namespace {

// Each node stands for one live file, and the two are destroyed together.
struct OpenFileNode {
    CBrevanNamedFile* file;
    OpenFileNode* next;
};

OpenFileNode* g_openFiles = nullptr;

void DestroyFile(CBrevanNamedFile* file) {
    file->Close();
    delete file;
}

}  // namespace

CBrevanNamedFile* BrevanOpenFile(const char* path, const char* mode) {
    auto* file = new CBrevanNamedFile;
    if (!file->Open(path, mode)) {
        BrevanDebugMessageStub("Failed to open file %s (%s)\n", path ? path : "(null)",
                               mode ? mode : "(null)");
        delete file;
        return nullptr;
    }
    // New files go to the head, so the report of open files names the latest first.
    g_openFiles = new OpenFileNode{file, g_openFiles};
    return file;
}

void BrevanCloseFile(CBrevanNamedFile* file) {
    // Walks the links rather than the nodes, so removing the head needs no special case. The
    // pointer is only compared until a match is found, so null or a file already closed is
    // reported and not touched.
    for (OpenFileNode** link = &g_openFiles; *link; link = &(*link)->next) {
        if ((*link)->file == file) {
            OpenFileNode* node = *link;
            *link = node->next;  // only this node leaves the list
            delete node;
            DestroyFile(file);
            return;
        }
    }
    BrevanPrintf("Attemping to close a file pointer that does not exist!\n");
}

void BrevanReportOpenFiles() {
    if (!g_openFiles) return;
    BrevanDebugWarningStub("\nFILES LEFT OPEN\n\n");
    while (g_openFiles) {
        OpenFileNode* node = g_openFiles;
        // The path must be used before DestroyFile, since closing the file frees it.
        const char* path = node->file->GetPath();
        BrevanDebugWarningStub("Failed to close file %s \n", path ? path : "(null)");
        g_openFiles = node->next;
        DestroyFile(node->file);
        delete node;
    }
    BrevanDebugWarningStub("\nEND\n\n");
}

int BrevanOpenFileCount() {
    int count = 0;
    for (OpenFileNode* n = g_openFiles; n; n = n->next) ++count;
    return count;
}
