/*
 * Keeps the tree of OpenXR objects and a process-wide map from handle number to live object.
 * Construction enters an object in the map and retiring takes it out, while the parent's list of
 * children decides how long it lives. Lookups go by the map alone, so a number that is not in it
 * is turned down without following a pointer.
 */
#include "appcore/openxr/core/handle.h"

#include "vrcore/assert.h"
#include "vrcore/nodestroy.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <shared_mutex>

namespace {

struct LiveHandles_t {
    std::shared_mutex mutex;
    std::map<uint64_t, CQxrParentBase*> objects;
};

LiveHandles_t& GetLiveHandles() {
    static CNoDestroy<LiveHandles_t> s_handles;
    return *s_handles;
}

/// Far from the small numbers that a confused application might pass.
std::atomic<uint64_t> g_ulNextHandle = 0x7ac0ca7'00000001;

} // namespace

CQxrParentBase::CQxrParentBase(Kind pKind) : m_ulHandle(g_ulNextHandle++), m_pKind(pKind) {
    const std::lock_guard lock(GetLiveHandles().mutex);
    GetLiveHandles().objects[m_ulHandle] = this;
}

CQxrParentBase::~CQxrParentBase() {
    DestroyAllChildren();
    Retire();
}

void CQxrParentBase::Retire() {
    const std::lock_guard childLock(m_childMutex);
    for (const std::unique_ptr<CQxrParentBase>& pChild : m_children)
        pChild->Retire();
    // Taken only after the children have retired, because each of them locks this same mutex,
    // which is not recursive. Erasing a number that is already gone does nothing, so the
    // destructor may retire a second time.
    const std::lock_guard lock(GetLiveHandles().mutex);
    GetLiveHandles().objects.erase(m_ulHandle);
}

void CQxrParentBase::Adopt(std::unique_ptr<CQxrParentBase> pChild) {
    pChild->m_pParent = this;
    const std::lock_guard lock(m_childMutex);
    m_children.push_back(std::move(pChild));
}

// Only for an object that has been adopted, as it needs m_pParent.
void CQxrParentBase::Destroy() {
    std::unique_ptr<CQxrParentBase> pSelf; // Deleted after the lock is given up.
    const std::lock_guard lock(m_pParent->m_childMutex);
    auto& siblings = m_pParent->m_children;
    const auto iSelf = std::ranges::find(siblings, this, &std::unique_ptr<CQxrParentBase>::get);
    // Moved out first, so that erasing the slot deletes nothing under the lock.
    pSelf = std::move(*iSelf);
    siblings.erase(iSelf);
}

void CQxrParentBase::DestroyAllChildren() {
    while (!m_children.empty())
        m_children.back()->Destroy();
}

CQxrParentBase* CQxrParentBase::FindLive(uint64_t ulHandle, Kind pKind) {
    LiveHandles_t& handles = GetLiveHandles();
    const std::shared_lock lock(handles.mutex);
    const auto iObject = handles.objects.find(ulHandle);
    // The kind is compared by address, and the casts in Find and Require rely on this check.
    return iObject != handles.objects.end() && iObject->second->m_pKind == pKind ? iObject->second
                                                                                 : nullptr;
}

CQxrParentBase* CQxrParentBase::RequireLive(uint64_t ulHandle, Kind pKind,
                                            const char* pchFunction) {
    CQxrParentBase* pObject = FindLive(ulHandle, pKind);
    VR_ASSERT_MSG(pObject, "%s: Invalid %s handle: %llx\n", pchFunction, *pKind,
                  static_cast<unsigned long long>(ulHandle));
    return pObject;
}
