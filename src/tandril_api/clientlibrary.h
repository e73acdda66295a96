#pragma once

#include "os/library.h"
#include "tandril/appcorecore.h"

/// The runtime's client library, loaded for as long as this object lives.
class CClientLibrary {
public:
    /// Loads the library of the runtime that the path registry names. Null on failure.
    static std::shared_ptr<CClientLibrary> Load(vr::EVRInitError& eError);

    /// Whether there is such a library to load.
    static bool IsInstalled();

    CClientLibrary(os::CLibrary library, vr::IAppCoreCore& core)
        : m_library(std::move(library)), m_core(core) {}

    vr::IAppCoreCore& GetCore() const { return m_core; }

private:
    os::CLibrary m_library;
    vr::IAppCoreCore& m_core;
};
