/*
 * Keeps one global data source; setting null restores the do-nothing one.
 */
#include "assets/ObjectData.h"

namespace {
IObjectData g_none;
IObjectData* g_source = &g_none;
}  // namespace

IObjectData& ObjectData() {
    return *g_source;
}

void SetObjectData(IObjectData* source) {
    g_source = source ? source : &g_none;
}
