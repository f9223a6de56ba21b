/*
 * Keeps a record of each block handed out by BrevanMemAlloc, in a hash table keyed by the block's
 * address, and uses it to check frees, find overwritten edges and list leaks. Optional switches
 * add guard bytes around blocks, fill patterns and a history of freed blocks. The tables are set
 * up on first use and dropped by the leak list. They take their own memory straight from the heap
 * and so never appear in their own records. Messages pass through two replaceable handlers. All of
 * this is shared state without a lock.
 */
#include "base/BrevanMemory.h"

#include "base/BrevanFile.h"
#include "base/BrevanHelpers.h"
#include "base/BrevanReport.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

void* BrevanRealloc(void* block, std::size_t newSize) {
    // realloc keeps min(old, new) bytes, leaves the old block alone on failure, and allocates
    // for a null block. A size of 0 still hands out a block, so callers never get a freed one.
    return std::realloc(block, newSize == 0 ? 1 : newSize);
}

namespace {

// 111 shares no factor with 16, so block addresses that are multiples of 16 still spread over all
// buckets.
constexpr std::size_t kBuckets = 111;
constexpr std::size_t kStartCapacity = 512;
constexpr std::size_t kGrowBy = 256;
constexpr std::size_t kGuardSize = 8;
constexpr unsigned char kGuardByte = 0xBD;
constexpr unsigned char kNewFill = 0xCD;
constexpr unsigned char kFreedFill = 0xEF;

// One node per distinct source file name, owning its text. total is scratch space that
// PrintMemoryTable fills anew on each call.
struct FileName {
    char* name;
    std::size_t total;
    FileName* next;
};

// size is what the caller asked for, without guards, and block is the address the caller holds,
// which lies past the front guard when guards are on.
struct AllocRecord {
    std::size_t size;
    void* block;
    int kind;
    const char* file;  // interned in the file-name list
    int line;
};

struct Bucket {
    std::size_t count;
    std::size_t capacity;
    AllocRecord* records;
};

// Kept for a freed block while the history switch is on. Both names point into the file-name list,
// so these nodes must not outlive it.
struct HistoryNode {
    void* block;
    std::size_t size;
    const char* allocFile;
    const char* freeFile;
    int allocLine;
    int freeLine;
    HistoryNode* next;
};

Bucket g_buckets[kBuckets];
bool g_initialised = false;
FileName* g_fileNames = nullptr;
HistoryNode* g_history = nullptr;
BrevanMemSwitches g_switches;
BrevanMemCounters g_counters = {};
bool g_inRealloc = false;

void DefaultReport(const char* text) { BrevanDebugOutput(text); }

// Never null, since the setter puts the default back for a null handler; callers use it without a
// check. The same holds for g_error.
BrevanMemReportHandler g_report = DefaultReport;

void Report(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into a fixed buffer, so longer text is cut off; a formatting error gives an empty
// message.
void Report(const char* format, ...) {
    char text[kBrevanReportSize];
    va_list args;
    va_start(args, format);
    if (std::vsnprintf(text, sizeof text, format, args) < 0) text[0] = '\0';
    va_end(args);
    g_report(text);
}

void DefaultError(const char* message, const char* file, int line, int code) {
    // The file name and the message go out as they are, not through Report, so their length is not
    // cut here and a "%" in them is harmless.
    g_report(file ? file : "");
    Report("(%d) : [CODE: %d]", line, code);
    g_report(" : MEMORY ERROR\n");
    g_report(message ? message : "");
    g_report("\n\n");
}

BrevanMemErrorHandler g_error = DefaultError;

void Error(int code, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void Error(int code, const char* file, int line, const char* format, ...) {
    char text[kBrevanReportSize];
    va_list args;
    va_start(args, format);
    if (std::vsnprintf(text, sizeof text, format, args) < 0) text[0] = '\0';
    va_end(args);
    g_error(text, file, line, code);
}

void EnsureInit() {
    if (!g_initialised) BrevanMemoryInit();
}

// Gives equal names one shared pointer, which lets PrintMemoryTable compare addresses instead of
// text. The pointer stays valid until FreeTables.
const char* InternName(const char* file) {
    if (!file) file = "";
    for (FileName* n = g_fileNames; n; n = n->next)
        if (std::strcmp(n->name, file) == 0) return n->name;
    char* copy = BrevanStrDup(file);
    if (!copy) return "";
    g_fileNames = new FileName{copy, 0, g_fileNames};
    return copy;
}

Bucket& BucketOf(const void* block) { return g_buckets[reinterpret_cast<std::uintptr_t>(block) % kBuckets]; }

// The result points into the bucket's array, so it holds only until the next AddRecord or
// RemoveRecord on that bucket, which may move or overwrite it.
AllocRecord* FindRecord(const void* block) {
    if (!g_initialised) return nullptr;
    Bucket& b = BucketOf(block);
    for (std::size_t i = 0; i < b.count; ++i)
        if (b.records[i].block == block) return &b.records[i];
    return nullptr;
}

bool AddRecord(const AllocRecord& record) {
    Bucket& b = BucketOf(record.block);
    // A full bucket grows from 512 to 768 records, then 1024. A bucket whose first allocation
    // failed has capacity 0 and a null array, and grows to 256 here on its first record.
    if (b.count == b.capacity) {
        std::size_t capacity = b.capacity + kGrowBy;
        // Sized by the record itself: records hold pointers and are larger than 24 bytes here.
        void* grown = BrevanRealloc(b.records, capacity * sizeof(AllocRecord));
        // The bucket is changed only after success, so a failed growth leaves the old array and
        // its records usable.
        if (!grown) return false;
        b.records = static_cast<AllocRecord*>(grown);
        b.capacity = capacity;
    }
    b.records[b.count++] = record;
    return true;
}

void RemoveRecord(AllocRecord* record) {
    // The bucket must be found before the record is overwritten. The last record then fills the
    // gap, which costs no shifting but does not keep the order; when the record is itself the
    // last, the copy changes nothing.
    Bucket& b = BucketOf(record->block);
    *record = b.records[b.count - 1];
    --b.count;
}

// Undoes the offset that BrevanMemAlloc adds. It goes by the present guards switch, so that switch
// must match the one in force when the block was allocated.
unsigned char* RawOf(void* block) {
    auto* p = static_cast<unsigned char*>(block);
    return g_switches.guards ? p - kGuardSize : p;
}

// Answers true when damage was found, and false when the guards are intact or switched off. Front
// and tail are tested separately, so one block can give two reports.
bool CheckGuards(const AllocRecord& r) {
    if (!g_switches.guards) return false;
    const auto* p = static_cast<const unsigned char*>(r.block);
    bool damaged = false;
    auto intact = [](const unsigned char* g) {
        for (std::size_t i = 0; i < kGuardSize; ++i)
            if (g[i] != kGuardByte) return false;
        return true;
    };
    if (!intact(p - kGuardSize)) {
        g_report("ERROR: Memory Block Has Header Damage\n**********\n");
        Report("%s(%d) : Block %8p %8d\n", r.file, r.line, r.block, static_cast<int>(r.size));
        g_report("**********\n");
        damaged = true;
    }
    if (!intact(p + r.size)) {
        g_report("ERROR: Memory Block Has Tail Damage\n**********\n");
        Report("%s(%d) : Block %8p %8d\n", r.file, r.line, r.block, static_cast<int>(r.size));
        g_report("**********\n");
        damaged = true;
    }
    return damaged;
}

// Records and history point at the interned names, so all three go together. The blocks themselves
// are not freed, and any still in use become unknown to later calls.
void FreeTables() {
    for (Bucket& b : g_buckets) {
        std::free(b.records);
        b = Bucket{0, 0, nullptr};
    }
    while (g_fileNames) {
        FileName* n = g_fileNames;
        g_fileNames = n->next;
        std::free(n->name);
        delete n;
    }
    while (g_history) {
        HistoryNode* h = g_history;
        g_history = h->next;
        delete h;
    }
    g_initialised = false;
}

}  // namespace

void BrevanMemoryInit() {
    // A repeated init starts over: the records of live blocks are dropped, and freeing such a
    // block later is reported as not allocated.
    if (g_initialised) FreeTables();
    for (Bucket& b : g_buckets) {
        b.count = 0;
        b.records = static_cast<AllocRecord*>(std::malloc(kStartCapacity * sizeof(AllocRecord)));
        b.capacity = b.records ? kStartCapacity : 0;
    }
    g_counters = {};
    g_initialised = true;
}

void BrevanMemoryStartup() { BrevanMemoryInit(); }

// The leak list comes last because it drops the tables; an allocation made afterwards sets them up
// again and resets the counters.
void BrevanMemoryShutdown() {
    BrevanReportOpenFiles();
    BrevanMemoryLeakList();
}

void BrevanMemoryLeakList() {
    g_report("\nMemory Leak List\n\n");
    g_report("Brevan DEBUG_MEMORY checking is OFF\n");
    g_report(" No DEBUG memory allocation information can be displayed.\n");
    g_report(" This game keeps no allocation records; no build switch turns them on.\n");
    if (g_initialised) {
        for (Bucket& b : g_buckets) {
            for (std::size_t i = 0; i < b.count; ++i) {
                const AllocRecord& r = b.records[i];
                // Checked before the block's own line, so a damage report stands directly above
                // the leak it belongs to.
                CheckGuards(r);
                Report("%s(%d) : Block %8p : Size %8d\n", r.file, r.line, r.block, static_cast<int>(r.size));
            }
        }
    }
    g_report("\n");
    // The tables go; leaked blocks stay with the heap, which reclaims them at exit.
    FreeTables();
}

void BrevanMemSetReportHandler(BrevanMemReportHandler handler) {
    g_report = handler ? handler : DefaultReport;
}

void BrevanMemSetErrorHandler(BrevanMemErrorHandler handler) { g_error = handler ? handler : DefaultError; }

bool BrevanMemSetSwitches(const BrevanMemSwitches& switches) {
    if (g_initialised) {
        // While blocks are live the guards switch must stay, because RawOf and CheckGuards rely on
        // it to find where a block really starts. A refused call changes none of the switches, not
        // even fill or history.
        for (const Bucket& b : g_buckets)
            if (b.count > 0 && switches.guards != g_switches.guards) return false;
    }
    g_switches = switches;
    return true;
}

BrevanMemSwitches BrevanMemGetSwitches() { return g_switches; }

void* BrevanMemAlloc(std::size_t size, const char* file, int line, int kind) {
    EnsureInit();
    if (kind == kBrevanAllocMalloc) ++g_counters.allocCount;
    std::size_t extra = g_switches.guards ? 2 * kGuardSize : 0;
    // The limit leaves room for the guards and for the one extra byte a size of 0 gets, so the sum
    // cannot wrap round to a small request.
    unsigned char* raw = size > SIZE_MAX - extra - 1
                             ? nullptr
                             : static_cast<unsigned char*>(std::malloc(size + extra + (size == 0)));
    if (!raw) {
        Error(kBrevanMemAllocFailed, file, line, "Memory Allocation Failed: %d bytes\n",
              static_cast<int>(size));
        return nullptr;
    }
    unsigned char* block = raw;
    // With guards, a request for 100 bytes takes 116: the front guard fills bytes 0 to 7, the
    // caller's block starts at 8 and the tail guard fills 108 to 115.
    if (g_switches.guards) {
        std::memset(raw, kGuardByte, kGuardSize);
        block = raw + kGuardSize;
        std::memset(block + size, kGuardByte, kGuardSize);
    }
    if (g_switches.fill) std::memset(block, kNewFill, size);
    AllocRecord record{size, block, kind, InternName(file), line};
    // Without a record BrevanMemFree would refuse the block, so it goes back to the heap at once
    // and the request counts as failed.
    if (!AddRecord(record)) {
        std::free(raw);
        Error(kBrevanMemAllocFailed, file, line, "Memory Allocation Failed: %d bytes\n",
              static_cast<int>(size));
        return nullptr;
    }
    g_counters.currentBytes += size;
    g_counters.peakBytes = std::max(g_counters.peakBytes, g_counters.currentBytes);
    ++g_counters.liveBlocks;
    return block;
}

// Addresses get reused, so one address can show several pairs of lines, the latest free first.
// Only frees made while the history switch was on appear.
void BrevanMemPrintHistory(void* block) {
    g_report("HISTORY\n");
    for (HistoryNode* h = g_history; h; h = h->next) {
        if (h->block != block) continue;
        Report("%s(%d) : Allocated as %d\n", h->allocFile, h->allocLine, static_cast<int>(h->size));
        Report("%s(%d) : Freed\n", h->freeFile, h->freeLine);
    }
    g_report("END HISTORY\n");
}

void BrevanMemFree(void* block, const char* file, int line, int kind) {
    EnsureInit();
    // Counts calls rather than freed blocks: a null or unknown pointer adds to it as well.
    if (kind == kBrevanAllocMalloc) ++g_counters.freeCount;
    if (!block) {
        Error(kBrevanMemFreeNull, file, line, "Attempting to FREE a NULL pointer.");
        return;
    }
    AllocRecord* record = FindRecord(block);
    if (!record) {
        BrevanMemPrintHistory(block);
        Error(kBrevanMemNotAllocated, file, line,
              "Trying to FREE a memory block which has not been allocated: %p", block);
        // An array allocation hands out its block a few bytes past the recorded one.
        if (FindRecord(static_cast<unsigned char*>(block) - 4))
            Error(kBrevanMemNotAllocated, file, line, "Possible Array missmatch use DELETEARRAY?");
        return;  // never hand an unknown block to the heap
    }
    // A mismatch is only reported; the block is still released below.
    if (record->kind != kind) {
        if (kind == kBrevanAllocMalloc)
            Error(kBrevanMemFreeOfNew, file, line, "Using FREE on a pointer allocated with NEW");
        else
            Error(kBrevanMemDeleteOfMalloc, file, line, "Using DELETE on a pointer allocated with MALLOC");
    }
    if (g_switches.history)
        g_history = new HistoryNode{block,        record->size, record->file, InternName(file),
                                    record->line, line,         g_history};
    CheckGuards(*record);
    // The size is copied first, because RemoveRecord overwrites this slot with another block's
    // record. The history entry and the guard check above need the record intact too.
    std::size_t size = record->size;
    RemoveRecord(record);
    if (g_switches.fill) std::memset(block, kFreedFill, size);
    std::free(RawOf(block));
    g_counters.currentBytes -= size;
    --g_counters.liveBlocks;
}

// Always moves to a new block, so the allocation and free counters rise along with the realloc
// counter when a recorded block is replaced.
void* BrevanMemRealloc(void* block, std::size_t size, const char* file, int line) {
    EnsureInit();
    ++g_counters.reallocCount;
    g_inRealloc = true;
    void* grown = BrevanMemAlloc(size, file, line, kBrevanAllocMalloc);
    if (grown && block) {
        // The old record is looked up only after the allocation, which may have grown and moved
        // the bucket's array. Copying the smaller size stays inside both blocks: going from 100 to
        // 40 bytes copies 40.
        if (AllocRecord* old = FindRecord(block)) {
            std::memcpy(grown, block, std::min(old->size, size));
            BrevanMemFree(block, file, line, kBrevanAllocMalloc);
        }
    }
    // On failure the old block stays as it was, as with realloc.
    g_inRealloc = false;
    return grown;
}

// True means trouble: either the guards are damaged or the pointer has no record. With guards off
// a known block gives false without any bytes being compared.
bool BrevanMemValidate(void* block, const char* file, int line) {
    EnsureInit();
    if (AllocRecord* record = FindRecord(block)) return CheckGuards(*record);
    Error(kBrevanMemCannotValidate, file, line, "Could not validate pointer %p.", block);
    return true;
}

void PrintMemoryTable(int format) {
    if (format != 0) {
        Report("Unknown PrintMemoryTable format %d\n", format);
        return;
    }
    // Totals from an earlier call must be cleared, or each call would add to the last.
    for (FileName* n = g_fileNames; n; n = n->next) n->total = 0;
    if (g_initialised) {
        for (const Bucket& b : g_buckets) {
            for (std::size_t i = 0; i < b.count; ++i) {
                FileName* n = g_fileNames;
                while (n && n->name != b.records[i].file) n = n->next;
                if (!n)
                    g_report("Failed to find filename!\n");
                else
                    n->total += b.records[i].size;
            }
        }
    }
    std::vector<FileName*> names;
    for (FileName* n = g_fileNames; n; n = n->next) names.push_back(n);
    // Largest total first; files with equal totals keep their list order, the latest interned name
    // first. Names whose blocks are all freed still appear, with 0.
    std::stable_sort(names.begin(), names.end(),
                     [](const FileName* a, const FileName* b) { return a->total > b->total; });
    g_report("**********\nMemory Table By File\n**********\n");
    for (const FileName* n : names) {
        std::size_t len = std::strlen(n->name);
        // Keeps the end of a long path, where the file name stands: a name of 100 characters is
        // shown from character 20 on.
        const char* shown = len > 80 ? n->name + (len - 80) : n->name;
        Report("%-80s : %d\n", shown, static_cast<int>(n->total));
    }
    g_report("**********\nTable End\n**********\n");
}

BrevanMemCounters BrevanMemGetCounters() { return g_counters; }

// The block need not be allocated, as only its address is used to pick the bucket.
std::size_t BrevanMemBucketCapacity(const void* block) {
    EnsureInit();
    return BucketOf(block).capacity;
}
