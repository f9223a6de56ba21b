#pragma once
// Owns one reference of a platform object (surface, device, buffer...) and releases it at the
// end of the scope.

namespace {

template <class T>
struct Ref {
    T* p = nullptr;
    Ref() = default;
    ~Ref() {
        if (p) p->Release();
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    T* operator->() const { return p; }
    T** operator&() { return &p; }
    operator T*() const { return p; }
};

}  // namespace
