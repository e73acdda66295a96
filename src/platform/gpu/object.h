#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#define GPU_API __attribute__((visibility("default")))

namespace gpu {

class IDevice;

enum class EResult : uint32_t {
    Ok,
    NotReady,
    Timeout,
    Abandoned, ///< A keyed mutex was taken, but its last owner went away without releasing it.
    Occluded,  ///< The window has no area to present to.
    InvalidArgument,
    InvalidCall,
    Unsupported,
    NotFound,
    OutOfMemory,
    DeviceLost,
    Failed,
};

GPU_API const char* GetResultName(EResult eResult);

using Timeout_t = std::chrono::nanoseconds;
inline constexpr Timeout_t k_infinite = Timeout_t::max();

/// Names a shared texture, buffer or fence in every process of one running system. Zero is none.
using SharedHandle_t = uint32_t;

/// An object with a reference count. Hold it in a CRef.
///
/// An object of unknown kind, such as an application's texture handle, is an `IObject*`; ask for
/// its kind with `dynamic_cast`.
class GPU_API IObject {
public:
    virtual void AddRef() = 0;
    virtual void Release() = 0;

protected:
    virtual ~IObject() = default;
};

/// An object that a device made. A reference to it keeps the device alive.
class GPU_API IDeviceChild : public IObject {
public:
    virtual IDevice& GetDevice() const = 0;
};

/// A counted reference. Making one from a plain pointer adds a reference.
template <typename T>
class CRef {
public:
    CRef() = default;
    CRef(std::nullptr_t) {}
    CRef(T* pObject) : m_pObject(pObject) {
        if (m_pObject)
            m_pObject->AddRef();
    }
    CRef(const CRef& other) : CRef(other.m_pObject) {}
    CRef(CRef&& other) noexcept : m_pObject(other.Detach()) {}
    template <typename U>
    requires std::is_convertible_v<U*, T*> CRef(CRef<U> other) : m_pObject(other.Detach()) {}
    ~CRef() {
        if (m_pObject)
            m_pObject->Release();
    }

    CRef& operator=(CRef other) noexcept {
        std::swap(m_pObject, other.m_pObject);
        return *this;
    }

    T* Get() const { return m_pObject; }
    T* operator->() const { return m_pObject; }
    T& operator*() const { return *m_pObject; }
    explicit operator bool() const { return m_pObject != nullptr; }
    bool operator==(const CRef&) const = default;

    /// Hands the reference to the caller, who must release it.
    [[nodiscard]] T* Detach() { return std::exchange(m_pObject, nullptr); }

private:
    T* m_pObject = nullptr;
};

} // namespace gpu
