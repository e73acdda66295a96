/*
 * Stores each registration in a list whose elements stay in place, and enters the shared adapters
 * before the tabulated versions.
 */
#include "appcore/adapters/registration.h"

#include <list>

void RegisterVersion(std::string_view svVersion, void* pInterface,
                     const std::atomic<void*>& pLatest) {
    static std::list<CVersionRegistration> s_registrations;
    s_registrations.emplace_back(svVersion, pInterface, pLatest);
}

void RegisterAdapters() {
    RegisterSharedAdapters();
    RegisterTabulatedVersions();
}
