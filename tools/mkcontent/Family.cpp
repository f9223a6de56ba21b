/*
 * Collects the writers that static registrars hand in, then runs them one at a time over one
 * shared ContentSet, stopping at the first that reports failure.
 */
#include "Family.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace mkcontent {
namespace {

struct Family {
    int stage;
    const char* name;
    FamilyWriter writer;
};

std::vector<Family>& Families() {
    // Built on first use, so it exists before the first registrar's push_back, whatever order the
    // source files' statics are initialised in.
    static std::vector<Family> families;
    return families;
}

}  // namespace

FamilyRegistrar::FamilyRegistrar(int stage, const char* name, FamilyWriter writer) {
    Families().push_back({stage, name, writer});
}

bool RunFamilies(ContentSet& set) {
    std::vector<Family> order = Families();
    std::sort(order.begin(), order.end(), [](const Family& a, const Family& b) {
        return a.stage != b.stage ? a.stage < b.stage : std::strcmp(a.name, b.name) < 0;
    });
    for (const Family& f : order) {
        if (!f.writer(set)) {
            std::fprintf(stderr, "mkcontent: family '%s' failed\n", f.name);
            return false;
        }
    }
    return true;
}

}  // namespace mkcontent
