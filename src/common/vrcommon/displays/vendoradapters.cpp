#include "vrcommon/displays/vendoradapters.h"

#include "vrcommon/displays/liquidvrdll.h"
#include "vrcommon/displays/nvapiloader.h"
#include "vrcore/log.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

/// Headsets whose displays may report no vendor id of their own.
constexpr std::array<std::string_view, 2> k_ownHeadsetNames = {"Kelvra", "Onyxa HMD"};

uint32_t GetEdidVendorId(IALVRDisplay& display) {
    const uint32_t unVendorId = display.GetEdidVendorId();
    const std::string_view svName = display.GetName() ? display.GetName() : "";
    const bool bOwn = unVendorId == 0 && std::ranges::any_of(k_ownHeadsetNames, [&](auto svOwn) {
                          return svName.find(svOwn) != std::string_view::npos;
                      });
    return bOwn ? static_cast<uint32_t>(k_nOwnHeadsetEdidVendorId) : unVendorId;
}

} // namespace

bool Nv_GetAdapterLuidForEdidVendor(int32_t nEdidVendorId, uint64_t* pulLuid) {
    const auto displays = NvAPI_EnumerateDirectModeDisplays(static_cast<uint32_t>(nEdidVendorId));
    const auto pfnHandle = NvAPI_Entry<NvAPI_GetDisplayHandleFromDisplayId_t>(
        NvAPIInterface_GetDisplayHandleFromDisplayId);
    const auto pfnLuid = NvAPI_Entry<NvAPI_GetDxgiAdapterLuid_t>(NvAPIInterface_GetDxgiAdapter);
    NvAPIHandle_t hDisplay = nullptr;
    uint64_t ulLuid = 0;
    if (!displays || !pfnHandle || !pfnLuid || !pulLuid ||
        pfnHandle(displays->front().unDisplayId, &hDisplay) != NvAPI_Ok ||
        pfnLuid(hDisplay, &ulLuid) != NvAPI_Ok)
        return false;
    *pulLuid = ulLuid;
    return true;
}

bool LiquidVR_GetAdapterLuidForEdidVendor(int32_t nEdidVendorId, uint64_t* pulLuid) {
    LiquidVR::LiquidVRDll& dll = LiquidVR::LiquidVRDll::Get();
    if (!pulLuid || !dll.Load() || !dll.GetDisplayManager())
        return false;
    IALVRDisplayManager& manager = *dll.GetDisplayManager();
    const uint32_t unCount = manager.GetDisplayCount(ALVRDisplayKind_Hidden);
    for (uint32_t unIndex = 0; unIndex < unCount; ++unIndex) {
        IALVRDisplay* pDisplay = nullptr;
        if (manager.GetDisplay(ALVRDisplayKind_Hidden, unIndex, &pDisplay) != ALVR_OK || !pDisplay)
            continue;
        uint64_t ulLuid = 0;
        const bool bMatches = GetEdidVendorId(*pDisplay) == static_cast<uint32_t>(nEdidVendorId);
        const bool bFound = bMatches && pDisplay->GetAdapterLuid(&ulLuid) == ALVR_OK;
        pDisplay->Release();
        if (bMatches) {
            if (bFound)
                *pulLuid = ulLuid;
            return bFound;
        }
    }
    return false;
}
