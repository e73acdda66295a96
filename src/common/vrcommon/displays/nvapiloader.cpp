#include "vrcommon/displays/nvapiloader.h"

#include "outside/outsidelibrary.h"
#include "vrcore/log.h"

#include <algorithm>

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

std::optional<std::vector<NvAPIDisplayHandle_t>>
NvAPI_EnumerateDirectModeDisplays(uint32_t unVendorId) {
    constexpr uint32_t k_unMaxDisplays = 1024;
    constexpr uint32_t k_unDirectModeDisplays = 1;
    const auto pfnEnumerate = NvAPI_Entry<NvAPI_EnumerateDirectModeDisplays_t>(
        NvAPIInterface_EnumerateDirectModeDisplays);
    if (!pfnEnumerate)
        return std::nullopt;
    std::vector<NvAPIDisplayHandle_t> displays(8);
    for (int nTry = 0; nTry < 2;) {
        auto unCount = static_cast<uint32_t>(displays.size());
        const NvAPI_Status nStatus =
            pfnEnumerate(unVendorId, &unCount, displays.data(), k_unDirectModeDisplays);
        if (nStatus == NvAPI_InsufficientBuffer) {
            if (unCount > k_unMaxDisplays) {
                LogInfo("NvAPI: EnumerateDirectModeDisplays reported more than 1024 entries for "
                        "mode: %d!\n",
                        k_unDirectModeDisplays);
                return std::nullopt;
            }
            displays.resize(unCount); // A retry with room enough is no new try.
            continue;
        }
        if (nStatus != NvAPI_Ok)
            return std::nullopt;
        if (unCount > 0) {
            displays.resize(std::min<size_t>(unCount, displays.size()));
            return displays;
        }
        ++nTry;
    }
    return std::nullopt;
}
