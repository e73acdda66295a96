#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

/// An object that deletes itself when its last holder lets go. The count starts at 0; each holder
/// adds one when it stores a pointer, through CRefPtr.
class CRefCount {
public:
    CRefCount() = default;
    CRefCount(const CRefCount&) = delete;
    CRefCount& operator=(const CRefCount&) = delete;

    void AddRef() const { m_unCount.fetch_add(1, std::memory_order_relaxed); }
    void Release() const {
        if (m_unCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    uint32_t GetRefCount() const { return m_unCount.load(std::memory_order_relaxed); }

protected:
    virtual ~CRefCount() = default;

private:
    mutable std::atomic<uint32_t> m_unCount{0};
};

/// A counted reference to a CRefCount.
template <typename T>
class CRefPtr {
public:
    CRefPtr() = default;
    CRefPtr(T* p) : m_p(p) { // NOLINT: a new object is handed over as a pointer.
        if (m_p)
            m_p->AddRef();
    }
    CRefPtr(const CRefPtr& other) : CRefPtr(other.m_p) {}
    CRefPtr(CRefPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    template <typename U>
    CRefPtr(const CRefPtr<U>& other) : CRefPtr(other.Get()) {}
    ~CRefPtr() {
        if (m_p)
            m_p->Release();
    }
    CRefPtr& operator=(CRefPtr other) noexcept {
        std::swap(m_p, other.m_p);
        return *this;
    }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};
