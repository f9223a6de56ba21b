#include "base/BrevanMemory.h"

#include "base/BrevanFile.h"
#include "base/BrevanReport.h"

#include <cstdlib>
#include <malloc.h>

void* BrevanRealloc(void* block, std::size_t newSize)
{
    // realloc keeps min(old, new) bytes, leaves the old block alone on failure, and allocates
    // for a null block: exactly what callers expect.
    return std::realloc(block, newSize == 0 ? 1 : newSize);
}

void BrevanMemoryInit() {}
void BrevanMemoryStartup() { BrevanMemoryInit(); }
void BrevanMemoryLeakList() {}

void BrevanMemoryShutdown()
{
    BrevanReportOpenFiles();
    BrevanMemoryLeakList();
}
