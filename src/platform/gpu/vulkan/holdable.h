#pragma once

#include "gpu/device.h"

#include <atomic>

namespace gpu {

/// An object that the layer keeps alive for itself: while it is bound, or in use on the GPU.
/// Unlike a caller's reference, a hold does not keep the device alive, so there are no cycles.
class CHoldable {
public:
    void Hold() { m_unHolds.fetch_add(1, std::memory_order_relaxed); }
    void Unhold() {
        if (m_unHolds.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    /// A hold, unless the last one has gone and the object with it.
    bool TryHold() {
        uint32_t unHolds = m_unHolds.load(std::memory_order_relaxed);
        while (unHolds != 0) {
            if (m_unHolds.compare_exchange_weak(unHolds, unHolds + 1, std::memory_order_relaxed))
                return true;
        }
        return false;
    }
    bool HasOneHolder() const { return m_unHolds.load(std::memory_order_acquire) == 1; }

    /// The newest batch that uses it; zero if none has. For the immediate context's thread only.
    uint64_t GetLastBatch() const { return m_ulLastBatch; }
    void SetLastBatch(uint64_t ulBatch) { m_ulLastBatch = ulBatch; }

protected:
    CHoldable() = default;
    virtual ~CHoldable() = default;

private:
    std::atomic<uint32_t> m_unHolds = 0;
    uint64_t m_ulLastBatch = 0;
};

template <typename T>
class CHold {
public:
    CHold(T* pObject = nullptr) : m_pObject(pObject) {
        if (m_pObject)
            m_pObject->Hold();
    }
    CHold(const CHold& other) : CHold(other.m_pObject) {}
    CHold(CHold&& other) noexcept : m_pObject(std::exchange(other.m_pObject, nullptr)) {}
    ~CHold() {
        if (m_pObject)
            m_pObject->Unhold();
    }
    CHold& operator=(CHold other) noexcept {
        std::swap(m_pObject, other.m_pObject);
        return *this;
    }

    T* Get() const { return m_pObject; }
    T* operator->() const { return m_pObject; }
    T& operator*() const { return *m_pObject; }
    explicit operator bool() const { return m_pObject != nullptr; }

private:
    T* m_pObject;
};

/// The base of what callers get. All their references together count as one hold on the object
/// and one reference to its device.
template <typename Interface>
class CChild : public Interface, public CHoldable {
public:
    explicit CChild(IDevice& device) : m_device(device) {}

    void AddRef() final {
        if (m_unReferences.fetch_add(1, std::memory_order_relaxed) == 0) {
            Hold();
            m_device.AddRef();
        }
    }

    void Release() final {
        if (m_unReferences.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            IDevice& device = m_device;
            Unhold();
            device.Release();
        }
    }

    IDevice& GetDevice() const final { return m_device; }

private:
    IDevice& m_device;
    std::atomic<uint32_t> m_unReferences = 0;
};

} // namespace gpu
