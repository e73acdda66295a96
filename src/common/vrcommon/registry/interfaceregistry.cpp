/*
 * Keeps the registrations in a linked list with the newest at its head, which is how the newest
 * one of a name wins. Constructors link themselves in, destructors take themselves out, and
 * lookups by name go through FindInterfaceRegistration, which passes over hidden ones. One lock
 * guards the list and the hidden flags.
 */
#include "vrcommon/registry/interfaceregistry.h"

#include <vector>

namespace {

// Both are usable before any static constructor and after every static destructor. The lock is
// recursive because a registration may look up the interface that its adapter stands on.
constinit std::recursive_mutex s_mutex;
constinit InterfaceRegistrationBase* s_pHead = nullptr;

} // namespace

InterfaceRegistrationBase::InterfaceRegistrationBase(std::string_view svVersion)
    : m_sVersion(svVersion) {
    const std::lock_guard lock(s_mutex);
    m_pNext = s_pHead;
    s_pHead = this;
}

InterfaceRegistrationBase::~InterfaceRegistrationBase() {
    const std::lock_guard lock(s_mutex);
    InterfaceRegistrationBase** ppLink = &s_pHead;
    // Walks the links rather than the entries, so that removing the head needs no special case. It
    // counts on this registration being in the list.
    while (*ppLink != this)
        ppLink = &(*ppLink)->m_pNext;
    *ppLink = m_pNext;
}

InterfaceRegistrationBase* FindInterfaceRegistration(std::string_view svVersion) {
    const std::lock_guard lock(s_mutex);
    for (InterfaceRegistrationBase* pEntry = s_pHead; pEntry; pEntry = pEntry->m_pNext) {
        if (!pEntry->m_bHidden && pEntry->m_sVersion == svVersion)
            return pEntry;
    }
    return nullptr;
}

void* CreateRegisteredInterface(std::string_view svVersion) {
    // Held while the object is made too; Find takes the lock a second time.
    const std::lock_guard lock(s_mutex);
    InterfaceRegistrationBase* pEntry = FindInterfaceRegistration(svVersion);
    return pEntry ? pEntry->CreateInterface() : nullptr;
}

void* CreateRegisteredInterfaceFor(std::string_view svVersion, void* pOwner) {
    // Here the lock is free again once Find returns, so CreateInterfaceFor runs without it.
    InterfaceRegistrationBase* pEntry = FindInterfaceRegistration(svVersion);
    return pEntry ? pEntry->CreateInterfaceFor(pOwner) : nullptr;
}

bool IsInterfaceVersionRegistered(std::string_view svVersion) {
    return FindInterfaceRegistration(svVersion) != nullptr;
}

InterfaceRegistrationBase* RegisterGenericInterface(std::string_view svVersion, void* pInterface) {
    static std::vector<std::unique_ptr<GenericInterfaceRegistration>> s_registrations;

    // Held throughout, so that no lookup meets a registration that is only half made.
    const std::lock_guard lock(s_mutex);
    s_registrations.push_back(
        std::make_unique<GenericInterfaceRegistration>(svVersion, pInterface));
    return s_registrations.back().get();
}

void ReplaceInterfaceRegistration(std::string_view svVersion, void* pInterface) {
    const std::lock_guard lock(s_mutex);
    // The old registration is hidden, not destroyed, so pointers to it stay valid. If the name has
    // none, this only registers.
    if (InterfaceRegistrationBase* pOld = FindInterfaceRegistration(svVersion))
        pOld->m_bHidden = true;
    RegisterGenericInterface(svVersion, pInterface);
}
