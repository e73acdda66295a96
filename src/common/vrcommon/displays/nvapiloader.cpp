#include "vrcommon/displays/nvapiloader.h"

#include "outside/outsidelibrary.h"

#include <map>
#include <mutex>

namespace {

using QueryInterface_t = decltype(&nvapi_QueryInterface);

std::mutex g_mutex;

/// Null when the library is missing. Loaded once, and kept: graphics drivers take unloading badly.
QueryInterface_t GetQueryInterface() {
    static const QueryInterface_t s_pfnQuery = [] {
        QueryInterface_t pfnQuery = nullptr;
        std::optional<os::CLibrary> library = LoadSystemLibrary("nvapi64.so");
        if (!library || !library->Bind("nvapi_QueryInterface", pfnQuery))
            return QueryInterface_t{};
        library->Leak();
        return pfnQuery;
    }();
    return s_pfnQuery;
}

} // namespace

void* NvAPI_QueryEntry(ENvAPIInterface eInterface) {
    const std::scoped_lock lock(g_mutex);
    static std::map<uint32_t, void*> s_entries;
    const auto [itEntry, bNew] = s_entries.try_emplace(eInterface, nullptr);
    if (bNew) {
        if (const QueryInterface_t pfnQuery = GetQueryInterface())
            itEntry->second = pfnQuery(eInterface);
    }
    return itEntry->second;
}
