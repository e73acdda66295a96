#pragma once

// Binds an API of the outside headset maker's runtime at run time, as that maker's own loader
// would: the library by its file name, on the loader's path and then in the folders of PATH.

#include "os/library.h"
#include "outside/libovrtypes.h"

#include <atomic>
#include <mutex>
#include <string>

/// The library of that file name (mapped to this platform's form) that the dynamic loader finds,
/// else the first copy in a folder of PATH that loads. Null when there is none.
std::optional<os::CLibrary> FindOvrRuntime(const std::string& sFileName);

/// One API of the runtime, LibOvrApi_t or LegacyOvrApi_t. The library is loaded by the first Load
/// that finds it complete and stays loaded for the life of the process. Any thread may call this.
template <class Api>
class COvrBinding {
public:
    explicit COvrBinding(std::string sFileName = Api::k_pchFileName)
        : m_sFileName(std::move(sFileName)) {}

    /// OvrSuccess once the library is bound; otherwise OvrError_LibLoad when no copy was found, or
    /// OvrError_LibSymbols when the one found lacks an entry point. A failed load is tried again
    /// at the next call, so that a caller may change PATH in between.
    OvrResult_t Load() {
        const std::lock_guard lock(m_mutex);
        if (m_pApi.load())
            return OvrSuccess;
        std::optional<os::CLibrary> library = FindOvrRuntime(m_sFileName);
        if (!library)
            return OvrError_LibLoad;
        bool bComplete = true;
        m_api.VisitEntryPoints([&](const char* pchName, auto*& pfnEntry) {
            bComplete = library->Bind(pchName, pfnEntry) && bComplete;
        });
        if (!bComplete)
            return OvrError_LibSymbols;
        library->Leak();
        m_pApi = &m_api;
        return OvrSuccess;
    }

    /// Null until Load has succeeded; never null after.
    const Api* Get() const { return m_pApi.load(); }

private:
    const std::string m_sFileName;
    std::mutex m_mutex;
    Api m_api;
    std::atomic<const Api*> m_pApi = nullptr;
};
