#pragma once
// The one shape of a call upward: a lower layer owns an interface whose every operation has a
// do-nothing default, and keeps one of these slots for it. The game program installs its
// implementation when the manager behind it starts and removes it (Set(nullptr)) when that
// stops; until then, and in tests, tools and benchmarks, calls reach the do-nothing default.
// The installer keeps ownership.
template <typename Host>
class CHostSlot {
public:
    Host& Get() { return m_installed ? *m_installed : m_nothing; }
    void Set(Host* host) { m_installed = host; }
    bool IsInstalled() const { return m_installed != nullptr; }

private:
    Host m_nothing;
    Host* m_installed = nullptr;
};

// The one slot of a host interface, for interfaces whose accessors live in a header.
template <typename Host>
CHostSlot<Host>& HostSlotOf() {
    static CHostSlot<Host> slot;
    return slot;
}
