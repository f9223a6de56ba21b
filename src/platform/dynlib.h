#pragma once
// Libraries the game needs only now and then (FFmpeg for a video, FluidSynth for the music) are
// loaded when first needed rather than by the program loader at start: together they pull in
// about a hundred further libraries, most of the start's loading time and page faults.
//
// A LibrarySet opens its libraries by soname, once, and binds the functions of a table to them;
// it stays loaded for the rest of the run (nothing unloads it, so a function bound stays valid
// on every thread). Load is safe to call from several threads; the first call does the work.
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

// A library's table is a list macro of its function names, LIST(X) calling X(name) for each:
// `struct T { LIST(SKARVEL_LIBRARY_FUNCTION) };` declares one pointer per function, and inside
// the bind callback, with `set` the LibrarySet and `table` the T to fill,
// `LIST(SKARVEL_BIND_LIBRARY_FUNCTION)` resolves them all.
#define SKARVEL_LIBRARY_FUNCTION(name) decltype(&::name) name = nullptr;
#define SKARVEL_BIND_LIBRARY_FUNCTION(name) set.Bind(table.name, #name);

namespace pf {

class LibrarySet {
public:
    // sonames: the libraries, tried in order for each function.
    explicit LibrarySet(std::initializer_list<const char*> sonames) : m_sonames(sonames) {}
    LibrarySet(const LibrarySet&) = delete;
    LibrarySet& operator=(const LibrarySet&) = delete;

    // Opens the libraries and calls bind(*this) once; bind resolves its table with Bind. True
    // when every library opened and every function was found; otherwise false with the reason
    // in *error (the same reason on every later call).
    template <class BindAll>
    bool Load(BindAll bind, std::string* error) {
        std::call_once(m_once, [&] {
            if (Open()) bind(*this);
        });
        if (!m_failure.empty() && error) *error = m_failure;
        return m_failure.empty();
    }

    // Resolves one function into fn; a missing one makes the whole set fail.
    template <class F>
    void Bind(F*& fn, const char* name) {
        fn = reinterpret_cast<F*>(Symbol(name));
    }

private:
    bool Open();
    void* Symbol(const char* name);

    std::vector<const char*> m_sonames;
    std::vector<void*> m_handles;
    std::once_flag m_once;
    std::string m_failure;
};

}  // namespace pf
