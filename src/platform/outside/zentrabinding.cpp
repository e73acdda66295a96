#include "outside/zentrabinding.h"

#include "outside/outsidelibrary.h"

int32_t ZentraBinding::CreateInstance(void* pInstance) {
    const std::lock_guard lock(m_mutex);
    if (!m_library) {
        std::optional<os::CLibrary> library = LoadOutsideLibrary(m_sFileName);
        if (!library || !Resolve(*library))
            return k_nFailed;
        m_library = std::move(library);
    }
    const int32_t nResult = Get<int32_t(void*)>(EEntry::ZENTRA_CreateInstance)(pInstance);
    if (nResult == 0)
        ++m_unInstances;
    UnloadIfUnused();
    return nResult;
}

int32_t ZentraBinding::DestroyInstance(void* pInstance) {
    const std::lock_guard lock(m_mutex);
    if (m_unInstances == 0)
        return k_nFailed;
    const int32_t nResult = Get<int32_t(void*)>(EEntry::ZENTRA_DestroyInstance)(pInstance);
    if (nResult == 0)
        --m_unInstances;
    UnloadIfUnused();
    return nResult;
}

int32_t ZentraBinding::LoadPluginInterfaceOnce() {
    const std::lock_guard lock(m_mutex);
    if (m_bPluginBound)
        return 0;
    const auto library = os::CLibrary::FindLoaded(m_sFileName);
    const auto ownModule = os::CLibrary::FindLoaded(os::GetThisModulePath());
    if (!library || !ownModule || !Resolve(*library))
        return k_nFailed;

    m_hOwnModule = ownModule->GetNativeHandle();
    const int32_t nResult = Get<int32_t()>(EEntry::ZENTRA_LoadPluginInterfaceOnce)();
    m_bPluginBound = nResult == 0;
    return nResult;
}

int32_t ZentraBinding::GetPluginModuleHandle(void** phModule) {
    const std::lock_guard lock(m_mutex);
    if (!m_hOwnModule || !phModule)
        return k_nFailed;
    *phModule = m_hOwnModule;
    return 0;
}

bool ZentraBinding::Resolve(const os::CLibrary& library) {
#define ZENTRA_LOOK_UP(name) library.GetSymbol(#name),
    const decltype(m_entries) entries = {ZENTRA_ENTRY_POINTS(ZENTRA_LOOK_UP)};
#undef ZENTRA_LOOK_UP
    for (const void* pEntry : entries) {
        if (!pEntry)
            return false;
    }
    m_entries = entries;
    return true;
}

void ZentraBinding::UnloadIfUnused() {
    if (m_unInstances != 0)
        return;
    if (!m_bPluginBound)
        m_entries = {};
    m_library.reset();
}
