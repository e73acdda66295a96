#include "appcore/services/vrcamerapassthroughinternal.h"

#include "tandril/events.h"
#include "tandril/internal/appcoreinternal.h"
#include "vrcommon/vrrenderer/vulkan/vulkanfunctions.h"
#include "vrcore/log.h"
#include "vrcore/timer.h"

#include <algorithm>
#include <cstring>

namespace vr {

EVRInitError CVRCameraPassthroughInternal::Init(IAppCoreInternal& root) {
    if (m_bInitialised)
        return VRInitError_None;
    m_pRoot = &root;
    LogInfo("Initializing internal camera passthrough interface\n");
    if (!m_block.Init())
        return VRInitError_IPC_SharedStateInitFailed;
    m_bInitialised = true;
    return VRInitError_None;
}

EPassthroughError CVRCameraPassthroughInternal::SetGraphicsDevice(const NativeDevice_t* pDevice) {
    if (!pDevice)
        return PassthroughError_InvalidArgument;
    if (pDevice->eType != TextureType_Vulkan) {
        LogWithLevel(LogLevel_Error, "%s: only Vulkan graphics devices are supported\n",
                     "CVRCameraPassthroughInternal::SetGraphicsDevice");
        return PassthroughError_NotVulkan;
    }
    const auto* pVulkan = static_cast<const VulkanDevice_t*>(pDevice->pHandle);
    if (!pVulkan || !pVulkan->pInstance || !pVulkan->pPhysicalDevice || !pVulkan->pDevice ||
        !pVulkan->pQueue)
        return PassthroughError_InvalidArgument;
    if (LoadVulkanLoader() && !volkGetLoadedInstance())
        volkLoadInstanceOnly(pVulkan->pInstance);
    m_graphics = {*pVulkan, true};
    return PassthroughError_None;
}

PassthroughImageRecord_t* CVRCameraPassthroughInternal::FindImage(PassthroughStreamRegion_t& region,
                                                                  EVREye eEye,
                                                                  uint32_t unImage) const {
    const uint32_t unCount = std::min(region.unImageCount, region.k_unMaxImages);
    if (uint32_t(eEye) > 1 || unImage >= unCount)
        return nullptr;
    return &region.eyeImages[eEye][unImage];
}

EPassthroughError CVRCameraPassthroughInternal::GetStreamExclusiveUse(uint32_t unStream,
                                                                      bool* pbExclusive) {
    if (!GetContext(unStream).bSetUp)
        return PassthroughError_StreamNotSetUp;
    if (!pbExclusive)
        return PassthroughError_InvalidArgument;
    const auto pBlock = m_block.Lock();
    *pbExclusive = pBlock->streams[unStream != 0].bExclusiveUse;
    return PassthroughError_None;
}

EPassthroughError CVRCameraPassthroughInternal::GetStreamImageStates(
    uint32_t unStream, EVREye eEye, EPassthroughImageState* peStates, uint32_t unBufferSize) {
    if (!GetContext(unStream).bSetUp)
        return PassthroughError_StreamNotSetUp;
    const auto pBlock = m_block.Lock();
    const PassthroughStreamRegion_t& region = pBlock->streams[unStream != 0];
    const uint32_t unCount = std::min(region.unImageCount, region.k_unMaxImages);
    if (!peStates || uint32_t(eEye) > 1 || unBufferSize < unCount * sizeof(*peStates))
        return PassthroughError_InvalidArgument;
    for (uint32_t n = 0; n < unCount; ++n)
        peStates[n] = region.eyeImages[eEye][n].eState;
    return PassthroughError_None;
}

EPassthroughError CVRCameraPassthroughInternal::SetStreamImageInUse(uint32_t unStream, EVREye eEye,
                                                                    uint32_t unImage) {
    if (!GetContext(unStream).bSetUp)
        return PassthroughError_StreamNotSetUp;
    const auto pBlock = m_block.Lock();
    PassthroughStreamRegion_t& region = pBlock->streams[unStream != 0];
    PassthroughImageRecord_t* pImage = FindImage(region, eEye, unImage);
    if (!pImage)
        return PassthroughError_InvalidArgument;
    if (region.bExclusiveUse)
        for (PassthroughImageRecord_t& other : region.eyeImages[eEye])
            if (other.eState == PassthroughImageState_InUse)
                other.eState = PassthroughImageState_Free;
    pImage->eState = PassthroughImageState_InUse;
    return PassthroughError_None;
}

EPassthroughError
CVRCameraPassthroughInternal::SetStreamImageData(uint32_t unStream, EVREye eEye, uint32_t unImage,
                                                 const PassthroughImageData_t* pData) {
    if (!GetContext(unStream).bSetUp)
        return PassthroughError_StreamNotSetUp;
    const auto pBlock = m_block.Lock();
    PassthroughImageRecord_t* pImage = FindImage(pBlock->streams[unStream != 0], eEye, unImage);
    if (!pImage || !pData)
        return PassthroughError_InvalidArgument;
    pImage->data = *pData;
    return PassthroughError_None;
}

EPassthroughError CVRCameraPassthroughInternal::GetStreamInfo(uint32_t unStream,
                                                              PassthroughStreamInfo_t* pInfo) {
    const StreamContext_t& context = GetContext(unStream);
    if (!context.bSetUp)
        return PassthroughError_StreamNotSetUp;
    if (!pInfo)
        return PassthroughError_InvalidArgument;
    *pInfo = context.info;
    return PassthroughError_None;
}

EPassthroughError CVRCameraPassthroughInternal::GetStreamImageHandle(uint32_t unStream, EVREye eEye,
                                                                     uint32_t unImage,
                                                                     uint64_t* pulImage) {
    const StreamContext_t& context = GetContext(unStream);
    if (!context.bSetUp)
        return PassthroughError_StreamNotSetUp;
    const auto pBlock = m_block.Lock();
    if (!pulImage || !FindImage(pBlock->streams[unStream != 0], eEye, unImage))
        return PassthroughError_InvalidArgument;
    *pulImage = context.eyeImages[eEye][unImage].ulImage;
    return PassthroughError_None;
}

EPassthroughError CVRCameraPassthroughInternal::GetCameraFrameFileDescriptor(
    uint32_t unStream, EVREye eEye, uint32_t unImage, int32_t* pnDescriptor) {
    if (!GetContext(unStream).bSetUp)
        return PassthroughError_StreamNotSetUp;
    const auto pBlock = m_block.Lock();
    if (!pnDescriptor || !FindImage(pBlock->streams[unStream != 0], eEye, unImage))
        return PassthroughError_InvalidArgument;
    LogInfo("[CVRCameraPassthroughInternal] GetCameraFrameFileDescriptor is only supported on "
            "Linux.\n");
    return PassthroughError_NotSupported;
}

EPassthroughError CVRCameraPassthroughInternal::GetRoomViewActive(bool* pbActive) {
    const CameraPassthroughState_t* pState = m_block.GetUnlocked();
    if (pbActive)
        *pbActive = pState && pState->bRoomViewActive;
    return PassthroughError_None;
}

void CVRCameraPassthroughInternal::SetRoomViewActive(bool bActive) {
    if (const auto pBlock = m_block.Lock())
        pBlock->bRoomViewActive = bActive;
}

bool CVRCameraPassthroughInternal::GetPassthroughSettings(PassthroughSettings_t* pSettings) {
    if (!pSettings) {
        const CameraPassthroughState_t* pState = m_block.GetUnlocked();
        return pState && ReadShared(pState->settings).bEnabled;
    }
    const auto pBlock = m_block.Lock();
    if (!pBlock)
        return false;
    *pSettings = ReadShared(pBlock->settings);
    return pSettings->bEnabled;
}

void CVRCameraPassthroughInternal::SetPassthroughSettings(const PassthroughSettings_t* pSettings) {
    if (!pSettings)
        return;
    bool bChanged = false;
    if (const auto pBlock = m_block.Lock()) {
        bChanged = !(ReadShared(pBlock->settings) == *pSettings);
        if (bChanged)
            pBlock->settings = *pSettings;
    }
    if (bChanged && m_pRoot)
        m_pRoot->PostEvent({VREvent_PassthroughSettingsChanged, k_unTrackedDeviceIndexInvalid});
}

uint8_t CVRCameraPassthroughInternal::GetPassthroughState() {
    const CameraPassthroughState_t* pState = m_block.GetUnlocked();
    return pState ? pState->ucState : 0;
}

void CVRCameraPassthroughInternal::SetPassthroughState(uint8_t ucState) {
    if (const auto pBlock = m_block.Lock())
        pBlock->ucState = ucState;
}

EPassthroughError CVRCameraPassthroughInternal::GetPassthroughStatus(int32_t* pnStatus) {
    if (!pnStatus)
        return PassthroughError_InvalidArgument;
    const auto pBlock = m_block.Lock();
    *pnStatus = pBlock ? static_cast<int32_t>(pBlock->unStatus) : 0;
    return PassthroughError_None;
}

void CVRCameraPassthroughInternal::ClearStreamRequests() {
    if (const auto pBlock = m_block.Lock())
        for (PassthroughStreamRegion_t& region : pBlock->streams)
            if (region.unRequest != 0)
                region.unRequest = 0;
}

EVRInitError CVRCameraPassthroughInternal::ChangeApplicationType(EVRApplicationType eType) {
    return m_pRoot ? m_pRoot->ChangeAppType(eType) : VRInitError_Init_NotInitialized;
}

void CVRCameraPassthroughInternal::GetPublishedRecords(double* pflTime, uint64_t* pulCount,
                                                       FloorDetectionPoint_t* pPoints,
                                                       uint64_t ulBufferSize) {
    const auto pBlock = m_block.Lock();
    if (!pBlock)
        return;
    if (pflTime)
        *pflTime =
            pBlock->nFloorPointsTicks ? TicksToSecondsSinceStart(pBlock->nFloorPointsTicks) : 0;
    if (pulCount)
        *pulCount = pBlock->ulFloorPointCount;
    const uint64_t ulCount =
        std::min<uint64_t>(pBlock->ulFloorPointCount, pBlock->k_unMaxFloorPoints);
    if (pPoints && ulBufferSize)
        std::memcpy(pPoints, pBlock->floorPoints.data(),
                    std::min(ulCount * sizeof(FloorDetectionPoint_t), ulBufferSize));
}

} // namespace vr
