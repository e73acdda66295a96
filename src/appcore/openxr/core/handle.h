#pragma once

#include "outside/openxr.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// OpenXR objects form a tree, and each is known to the application by a number that is never given
// out again. So a stale or foreign handle is recognised without touching what it once named.

/// A node of that tree, which owns its children.
class CQxrParentBase {
public:
    CQxrParentBase(const CQxrParentBase&) = delete;
    CQxrParentBase& operator=(const CQxrParentBase&) = delete;
    virtual ~CQxrParentBase();

    /// The child lives until it is destroyed through its handle, or with this object.
    template <class Child>
    Child& RegisterChild(std::unique_ptr<Child> pChild) {
        Child& child = *pChild;
        Adopt(std::move(pChild));
        return child;
    }

    /// Takes this object from its parent, and deletes it with all its children.
    void Destroy();

    /// Makes its handle and those of its children invalid, but leaves the objects be.
    void Retire();
    bool IsRetired() const { return !FindLive(m_ulHandle, m_pKind); }

    /// None of them is destroyed meanwhile. The visitor may look at the children again.
    template <class Child, class Visitor>
    void ForEachChild(Visitor visit) const {
        const std::lock_guard lock(m_childMutex);
        for (const std::unique_ptr<CQxrParentBase>& pChild : m_children) {
            if (pChild->m_pKind == &Child::k_pchClassName)
                visit(static_cast<Child&>(*pChild));
        }
    }

    template <class Child>
    size_t CountChildren() const {
        size_t unCount = 0;
        ForEachChild<Child>([&](Child&) { ++unCount; });
        return unCount;
    }

protected:
    /// The address of a class's `k_pchClassName` stands for the class.
    using Kind = const char* const*;

    explicit CQxrParentBase(Kind pKind);

    /// Newest first. A class whose children use its members calls this in its own destructor.
    void DestroyAllChildren();

    static CQxrParentBase* FindLive(uint64_t ulHandle, Kind pKind);

    /// Reports a handle that is not a live one of that kind.
    static CQxrParentBase* RequireLive(uint64_t ulHandle, Kind pKind, const char* pchFunction);

    const uint64_t m_ulHandle;

private:
    void Adopt(std::unique_ptr<CQxrParentBase> pChild);

    const Kind m_pKind;
    CQxrParentBase* m_pParent = nullptr;
    mutable std::recursive_mutex m_childMutex;
    std::vector<std::unique_ptr<CQxrParentBase>> m_children;
};

/// The base of the class behind one type of handle. Object has a `k_pchClassName`.
template <class Object, class Handle>
class CQxrDispatchableHandle : public CQxrParentBase {
public:
    Handle GetHandle() const { return reinterpret_cast<Handle>(m_ulHandle); }

    /// Null unless the handle is a live one of this type.
    static Object* Find(Handle handle) {
        return static_cast<Object*>(
            FindLive(reinterpret_cast<uint64_t>(handle), &Object::k_pchClassName));
    }

    /// The same, but reports a bad handle in that function's name.
    static Object* Require(Handle handle, const char* pchFunction) {
        return static_cast<Object*>(
            RequireLive(reinterpret_cast<uint64_t>(handle), &Object::k_pchClassName, pchFunction));
    }

protected:
    CQxrDispatchableHandle() : CQxrParentBase(&Object::k_pchClassName) {}
};

/// Declares `Object& name` for the handle, or returns XR_ERROR_HANDLE_INVALID.
#define QXR_REQUIRE(Object, name, handle)                                                          \
    Object* const name##OrNull = Object::Require(handle, __func__);                                \
    if (!name##OrNull)                                                                             \
        return XR_ERROR_HANDLE_INVALID;                                                            \
    [[maybe_unused]] Object& name = *name##OrNull
