/*
 * Picks a GPU adapter from an environment variable: the text is parsed to a LUID, which is then
 * looked up among the enumerated adapters. A LUID of 0 means that no adapter was chosen, and the
 * lookup is skipped.
 */
#include "webshell/browser/gpuadapter.h"

#include "gpu/device.h"
#include "vrcore/assert.h"
#include "vrcore/environment.h"
#include "vrcore/log.h"

#include <cerrno>
#include <cstdlib>

uint64_t ParseGpuLuid(std::string_view svText) {
    const std::string sText(svText);
    char* pchEnd = nullptr;
    // Cleared because strtoull sets errno on overflow but does not reset it on success. An end
    // pointer that has not moved means no digits. Text after the digits is ignored: "12ab" gives
    // 12.
    errno = 0;
    const unsigned long long ulValue = std::strtoull(sText.c_str(), &pchEnd, 10);
    if (pchEnd == sText.c_str() || errno == ERANGE) {
        LogWithLevel(LogLevel_Warning, "Failed to parse LUMETRA_GPU_LUID=%s. defaulting to GPU 0",
                     sText.c_str());
        return 0;
    }
    return ulValue;
}

std::optional<FoundAdapter_t> FindAdapterByLuid(uint64_t ulLuid, std::string* psError) {
    const std::vector<gpu::AdapterDesc_t> adapters = gpu::EnumerateAdapters();
    for (uint32_t unIndex = 0; unIndex < adapters.size(); ++unIndex) {
        if (adapters[unIndex].ulLuid == ulLuid)
            return FoundAdapter_t{.unIndex = unIndex, .ulLuid = ulLuid};
    }
    if (psError) {
        *psError =
            "Failed to find matching adapter!\n\nSearching for LUID: " + std::to_string(ulLuid) +
            "\n";
        for (uint32_t unIndex = 0; unIndex < adapters.size(); ++unIndex) {
            *psError += std::to_string(unIndex) +
                        ": LUID=" + std::to_string(adapters[unIndex].ulLuid) + " " +
                        adapters[unIndex].sDescription + "\n";
        }
    }
    return std::nullopt;
}

std::optional<uint64_t> ChooseGpuAdapter() {
    const uint64_t ulLuid = ParseGpuLuid(GetEnvironmentVariableAsString("LUMETRA_GPU_LUID"));
    if (ulLuid == 0)
        return std::nullopt;
    std::string sError;
    const std::optional<FoundAdapter_t> found = FindAdapterByLuid(ulLuid, &sError);
    VR_ASSERT_MSG(found, sError.c_str());
    // Index 0 is the default adapter, so naming it gives the same empty result as naming none.
    if (!found || found->unIndex == 0)
        return std::nullopt;
    return found->ulLuid;
}
