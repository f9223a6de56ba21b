#include "platform/dynlib.h"

#include <dlfcn.h>

namespace pf {

bool LibrarySet::Open() {
    for (const char* soname : m_sonames) {
        // Local: the libraries' symbols serve our table only, and nothing else can pick them up
        // by accident.
        void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = ::dlerror();
            m_failure = std::string(soname) + " could not be loaded (" + (why ? why : "not found") +
                        "): install it, see scripts/deps.sh";
            return false;
        }
        m_handles.push_back(handle);
    }
    return true;
}

void* LibrarySet::Symbol(const char* name) {
    for (void* handle : m_handles)
        if (void* fn = ::dlsym(handle, name)) return fn;
    if (m_failure.empty()) m_failure = std::string(name) + " is missing from " + m_sonames.front() + " and the rest";
    return nullptr;
}

}  // namespace pf
