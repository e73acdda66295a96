#include "vrcommon/displays/rtpanelloader.h"

#include "outside/outsidelibrary.h"
#include "vrcore/log.h"

#include <mutex>

namespace {

std::mutex g_mutex;
std::optional<RtPanelApi_t> g_api;
int g_nUsers = 0;

template <typename Function>
bool Bind(const os::CLibrary& library, const char* pchName, Function*& pFunction) {
    if (!library.Bind(pchName, pFunction))
        LogWithLevel(LogLevel_Error, "Failed to find entrypoint %s\n", pchName);
    return pFunction != nullptr;
}

std::optional<RtPanelApi_t> RtPanel_Load() {
    auto library = LoadOutsideLibrary("rtpanel.so");
    RtPanelApi_t api;
#define RTPANEL_BIND_ENTRY_POINT(name) &&Bind(*library, #name, api.name)
    if (!(library RTPANEL_ENTRY_POINTS(RTPANEL_BIND_ENTRY_POINT)))
        return std::nullopt;
#undef RTPANEL_BIND_ENTRY_POINT
    library->Leak(); // Graphics drivers take unloading badly.
    return api;
}

/// The library has one state for the whole process, but each module counts its own users. So a
/// question never releases it: the display may be another module's.
const RtPanelApi_t* LoadAndInitialize() {
    if (!g_api)
        g_api = RtPanel_Load();
    return g_api && g_api->WINRT_Initialize() ? &*g_api : nullptr;
}

} // namespace

bool RtPanel_Initialize() {
    const std::scoped_lock lock(g_mutex);
    if (!LoadAndInitialize())
        return false;
    ++g_nUsers;
    return true;
}

void RtPanel_Shutdown() {
    const std::scoped_lock lock(g_mutex);
    if (g_nUsers > 0 && --g_nUsers == 0)
        g_api->WINRT_Release();
}

const RtPanelApi_t* GetRtPanel() {
    const std::scoped_lock lock(g_mutex);
    return g_nUsers > 0 ? &*g_api : nullptr;
}

bool WinRT_HasDisplayForEdidVendor(int32_t nEdidVendorId) {
    const std::scoped_lock lock(g_mutex);
    const RtPanelApi_t* pApi = LoadAndInitialize();
    return pApi && pApi->WINRT_HasDisplay(nEdidVendorId);
}

bool WinRT_GetAdapterLuidForEdidVendor(int32_t nEdidVendorId, uint64_t* pulLuid) {
    const std::scoped_lock lock(g_mutex);
    const RtPanelApi_t* pApi = LoadAndInitialize();
    return pApi && pApi->WINRT_GetAdapterLuid(nEdidVendorId, pulLuid);
}
