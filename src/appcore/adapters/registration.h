#pragma once

#include "appcore/adapters/adapters.h"
#include "appcore/adapters/latest.h"
#include "vrcommon/registry/interfaceregistry.h"

// What the generated code is built from.

/// Hands out an adapter or a function table, provided that the object it calls exists.
class CVersionRegistration final : public InterfaceRegistrationBase {
public:
    CVersionRegistration(std::string_view svVersion, void* pInterface,
                         const std::atomic<void*>& pLatest)
        : InterfaceRegistrationBase(svVersion), m_pInterface(pInterface), m_pLatest(pLatest) {}

    void* CreateInterface() override { return m_pLatest ? m_pInterface : nullptr; }

private:
    void* m_pInterface;
    const std::atomic<void*>& m_pLatest;
};

/// Keeps a CVersionRegistration until the module is unloaded.
void RegisterVersion(std::string_view svVersion, void* pInterface,
                     const std::atomic<void*>& pLatest);

template <class LatestInterface, class Interface, class Adapter>
void RegisterAdapter(std::string_view svVersion) {
    static Adapter s_adapter;
    RegisterVersion(svVersion, static_cast<Interface*>(&s_adapter), g_pLatest<LatestInterface>);
}

template <class LatestInterface, auto... Functions>
void RegisterFnTable(std::string_view svName) {
    static void* s_table[] = {reinterpret_cast<void*>(Functions)...};
    RegisterVersion(svName, s_table, g_pLatest<LatestInterface>);
}

template <class Interface>
void CacheLatest(std::string_view svVersion) {
    g_pLatest<Interface> = CreateRegisteredInterface(svVersion);
}

/// Registers what the tables describe.
void RegisterTabulatedVersions();

/// Registers the earlier versions that the server offers to drivers too.
void RegisterSharedAdapters();
