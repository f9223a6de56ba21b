#pragma once
// How much memory a piece of code asks for: the largest single block and the most held at once
// while an AllocationWatch lives. It listens through the sanitizer's allocation hooks, so it only
// sees anything in a sanitizer build (the tests' build); elsewhere Available() is false and the
// tests that rely on it skip.
#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define SKARVEL_ALLOCATION_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SKARVEL_ALLOCATION_HOOKS 1
#endif
#endif

// gcc's address sanitizer has the hooks but does not ship their header: without it, no watch.
#if defined(SKARVEL_ALLOCATION_HOOKS) && !__has_include(<sanitizer/allocator_interface.h>)
#undef SKARVEL_ALLOCATION_HOOKS
#endif

#ifdef SKARVEL_ALLOCATION_HOOKS
#include <sanitizer/allocator_interface.h>
#endif

namespace allocwatch {

struct Counters {
    std::atomic<bool> on{false};
    std::atomic<std::size_t> largest{0};
    std::atomic<std::size_t> held{0};
    std::atomic<std::size_t> peak{0};
};

inline Counters& State() {
    static Counters c;
    return c;
}

#ifdef SKARVEL_ALLOCATION_HOOKS
inline void OnMalloc(const volatile void*, std::size_t size) {
    Counters& c = State();
    if (!c.on) return;
    if (size > c.largest) c.largest = size;
    const std::size_t now = c.held += size;
    if (now > c.peak) c.peak = now;
}

inline void OnFree(const volatile void* p) {
    Counters& c = State();
    if (!c.on || !p) return;
    const std::size_t size = __sanitizer_get_allocated_size(const_cast<const void*>(p));
    // Blocks made before the watch began are not counted in, so they are not counted out.
    std::size_t held = c.held;
    while (!c.held.compare_exchange_weak(held, held > size ? held - size : 0)) {
    }
}
#endif

inline bool Available() {
#ifdef SKARVEL_ALLOCATION_HOOKS
    return true;
#else
    return false;
#endif
}

class AllocationWatch {
public:
    AllocationWatch() {
#ifdef SKARVEL_ALLOCATION_HOOKS
        // Hooks cannot be removed once installed: install them once, switch them on and off.
        static const bool installed = (__sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree), true);
        (void)installed;
#endif
        Counters& c = State();
        c.largest = 0;
        c.held = 0;
        c.peak = 0;
        c.on = true;
    }
    ~AllocationWatch() { State().on = false; }
    AllocationWatch(const AllocationWatch&) = delete;
    AllocationWatch& operator=(const AllocationWatch&) = delete;

    std::size_t Largest() const { return State().largest; }
    std::size_t Peak() const { return State().peak; }
};

}  // namespace allocwatch
