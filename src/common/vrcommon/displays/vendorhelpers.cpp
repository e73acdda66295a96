#include "vrcommon/displays/vendorhelpers.h"

#include "vrcommon/displays/liquidvrdll.h"
#include "vrcommon/displays/nvapiloader.h"
#include "vrcore/environment.h"
#include "vrcore/log.h"
#include "vrcore/strings.h"
#include "vrcore/systeminfo.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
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

std::optional<uint32_t> Nv_GetDriverVersion() {
    const auto pfnVersion = NvAPI_Entry<NvAPI_GetDriverVersion_t>(NvAPIInterface_GetDriverVersion);
    uint32_t unVersion = 0;
    char branch[64] = {};
    if (!pfnVersion || pfnVersion(&unVersion, &branch) != NvAPI_Ok)
        return std::nullopt;
    return unVersion;
}

namespace {

/// Read once for the process, by either maker's answer.
bool IsOlderSystemOverridden() {
    static const bool s_bOverride = [] {
        const bool bOverride =
            StringToInt32(GetEnvironmentVariableAsString("LUMETRA_MOTION_SMOOTHING_WIN7")) == 1;
        if (bOverride)
            LogInfo("Found environment variable LUMETRA_MOTION_SMOOTHING_WIN7=1\n");
        return bOverride;
    }();
    return s_bOverride;
}

} // namespace

bool IsLiquidVRMotionSmoothingSupported() {
    return GetWindowsVersion() >= WindowsVersion_8 || IsOlderSystemOverridden();
}

bool IsNvidiaMotionSmoothingSupported() {
    static const uint32_t s_unMinimum = [] {
        int nMajor = 0, nMinor = 0;
        std::sscanf("416.16", "%d.%d", &nMajor, &nMinor);
        return static_cast<uint32_t>(nMajor * 100 + nMinor);
    }();
    if (GetWindowsVersion() < WindowsVersion_8 && !IsOlderSystemOverridden())
        return false;
    const std::optional<uint32_t> unVersion = Nv_GetDriverVersion();
    return unVersion && *unVersion >= s_unMinimum;
}

bool Nv_HasDirectModeDisplay(int32_t nEdidVendorId) {
    return NvAPI_EnumerateDirectModeDisplays(static_cast<uint32_t>(nEdidVendorId)).has_value();
}

bool LiquidVR_HasDirectModeDisplay(int32_t nEdidVendorId) {
    LiquidVR::LiquidVRDll& dll = LiquidVR::LiquidVRDll::Get();
    IALVRDisplay* pDisplay =
        dll.Load() ? dll.FindDisplay(static_cast<uint32_t>(nEdidVendorId), ALVRDisplayKind_Hidden)
                   : nullptr;
    if (pDisplay)
        pDisplay->Release();
    return pDisplay != nullptr;
}

int32_t Nv_SetSceneFocusState(uint32_t unFlag) {
    const auto pfnDeclare =
        NvAPI_Entry<NvAPI_DeclareVRProcessType_t>(NvAPIInterface_DeclareVRProcessType);
    return pfnDeclare ? pfnDeclare(unFlag + 1) : NvAPI_NoImplementation;
}

namespace {

/// Raised to 1 by the second maker's display library; nothing in this system raises it itself.
std::atomic<uint32_t> g_unLiquidVRSignal = 0;

} // namespace

bool LiquidVR_TakeSignal() {
    uint32_t unRaised = 1;
    return g_unLiquidVRSignal.compare_exchange_strong(unRaised, 0);
}
