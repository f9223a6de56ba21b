#pragma once
// The base library's memory module: a tracker of heap blocks (switched off in this game: no
// code allocates through it, so the end of the program reports only its banner), its start and
// end around the program run, and the plain reallocation the 3D engine uses.

#include <cstddef>
#include <cstdint>
#include <new>

// Reallocation: a block of newSize keeping the first min(newSize, old size) bytes; the old
// block is freed. Null block: a plain allocation. On failure null, and the old block is left
// as it was. Blocks come from malloc and go back with free.
void* BrevanRealloc(void* block, std::size_t newSize);

void BrevanMemoryInit();
void BrevanMemoryStartup();
// Reports open files, then the leak list, and frees the tables.
void BrevanMemoryShutdown();
void BrevanMemoryLeakList();

// For the program's entry module: a static object of this type starts the module before the
// entry function and ends it after the entry function has returned.
struct BrevanMemoryLifetime {
    BrevanMemoryLifetime() { BrevanMemoryStartup(); }
    ~BrevanMemoryLifetime() { BrevanMemoryShutdown(); }
    BrevanMemoryLifetime(const BrevanMemoryLifetime&) = delete;
    BrevanMemoryLifetime& operator=(const BrevanMemoryLifetime&) = delete;
};

// ---- Tracker -------------------------------------------------------------------------------
enum BrevanAllocKind : int { kBrevanAllocNew = 0, kBrevanAllocMalloc = 1 };

enum BrevanMemoryError : int {
    kBrevanMemFreeNull = 256,
    kBrevanMemFreeOfNew = 257,
    kBrevanMemDeleteOfMalloc = 258,
    kBrevanMemNotAllocated = 259,
    kBrevanMemCannotValidate = 260,
    kBrevanMemAllocFailed = 261,
};

using BrevanMemReportHandler = void (*)(const char* text);
using BrevanMemErrorHandler = void (*)(const char* message, const char* file, int line, int code);
void BrevanMemSetReportHandler(BrevanMemReportHandler handler);  // null restores the default
void BrevanMemSetErrorHandler(BrevanMemErrorHandler handler);

struct BrevanMemSwitches {
    bool guards = false;
    bool history = false;
    bool fill = true;
};
// Refused (false) while blocks are recorded, since their layout depends on the guard switch.
bool BrevanMemSetSwitches(const BrevanMemSwitches& switches);
BrevanMemSwitches BrevanMemGetSwitches();

void* BrevanMemAlloc(std::size_t size, const char* file, int line, int kind);
void BrevanMemFree(void* block, const char* file, int line, int kind);
void* BrevanMemRealloc(void* block, std::size_t size, const char* file, int line);
// True when damage was found (or the block is unknown, which is reported as an error).
bool BrevanMemValidate(void* block, const char* file, int line);
void BrevanMemPrintHistory(void* block);
void PrintMemoryTable(int format);

struct BrevanMemCounters {
    std::size_t currentBytes;
    std::size_t peakBytes;
    std::size_t liveBlocks;
    std::size_t allocCount;
    std::size_t freeCount;
    std::size_t reallocCount;
};
BrevanMemCounters BrevanMemGetCounters();
// Capacity of the record bucket that block falls in (diagnostics, tests).
std::size_t BrevanMemBucketCapacity(const void* block);

// Standard-library allocator over plain new and delete, for the game's containers.
template <class T>
class CBrevanChAllocator {
public:
    using value_type = T;
    CBrevanChAllocator() noexcept = default;
    template <class U>
    CBrevanChAllocator(const CBrevanChAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T))); }
    void deallocate(T* p, std::size_t) noexcept { ::operator delete(p); }
    template <class U>
    bool operator==(const CBrevanChAllocator<U>&) const noexcept {
        return true;
    }
};
