#include "nvencodeapi64/encodersession.h"

#include "gpu/device.h"
#include "vendorcontrol/vendorcontrol.h"

// The library's table. A test makes the session refuse to open through the vendor control block.

namespace {

constexpr uint32_t k_unFailingVideoEncoder = 2;

CEncoderSession* Session(void* pEncoder) {
    return static_cast<CEncoderSession*>(pEncoder);
}

NVENCSTATUS OpenSession(const NvEncOpenSessionParams_t* pParams, void** ppEncoder) {
    if (!pParams || !ppEncoder || !pParams->pDevice)
        return NvEnc_InvalidParameter;
    const bool bEncoding = pParams->unApiVersion == k_unNvEncApiVersion11_1;
    if ((pParams->unApiVersion != k_unNvEncApiVersion && !bEncoding) ||
        (pParams->eDeviceType != NvEncDevice_DirectX && pParams->eDeviceType != NvEncDevice_Cuda) ||
        (bEncoding && pParams->eDeviceType != NvEncDevice_DirectX))
        return NvEnc_Unsupported;
    const std::optional<CVendorControl> control = CVendorControl::Open();
    if (control && ((*control)->unFailingEngines & k_unFailingVideoEncoder))
        return NvEnc_NoDevice;
    if (control && bEncoding)
        ++(*control)->unNvEncEncodeSessions;
    *ppEncoder = new CEncoderSession(pParams->eDeviceType == NvEncDevice_DirectX
                                         ? static_cast<gpu::IDevice*>(pParams->pDevice)
                                         : nullptr,
                                     pParams->unApiVersion);
    return NvEnc_Success;
}

NVENCSTATUS GetCaps(void* pEncoder, NvEncGuid_t codec, uint32_t unCapability, int32_t* pnValue) {
    if (!pEncoder || !pnValue)
        return NvEnc_InvalidParameter;
    return Session(pEncoder)->GetCaps(codec, unCapability, *pnValue);
}

NVENCSTATUS GetPresetConfig(void* pEncoder, NvEncGuid_t codec, NvEncGuid_t preset, uint32_t,
                            NvEncConfig_t* pConfig) {
    if (!pEncoder || !pConfig || !(codec == k_guidNvEncCodecH264) ||
        !(preset == k_guidNvEncPresetP3))
        return NvEnc_InvalidParameter;
    *pConfig = NvEncConfig_t{.unGopLength = 250,
                             .unFrameIntervalP = 1,
                             .unFrameFieldMode = 1,
                             .unMotionVectorPrecision = 3};
    return NvEnc_Success;
}

NVENCSTATUS Initialize(void* pEncoder, const NvEncInitializeParams_t* pParams) {
    if (!pEncoder || !pParams)
        return NvEnc_InvalidParameter;
    // Encoding itself is not served: an 11.1 session answers what the GPU can do.
    return Session(pEncoder)->Encodes() ? NvEnc_Unsupported
                                        : Session(pEncoder)->Initialize(*pParams);
}

NVENCSTATUS CreateBuffer(void* pEncoder, void** ppBuffer) {
    if (!pEncoder || !ppBuffer)
        return NvEnc_InvalidParameter;
    *ppBuffer = new CMotionVectorBuffer;
    return NvEnc_Success;
}

NVENCSTATUS DestroyBuffer(void* pEncoder, void* pBuffer) {
    if (!pEncoder || !pBuffer)
        return NvEnc_InvalidParameter;
    delete static_cast<CMotionVectorBuffer*>(pBuffer);
    return NvEnc_Success;
}

NVENCSTATUS RegisterEvent(void* pEncoder, os::CEvent* pEvent) {
    return pEncoder && pEvent ? NvEnc_Success : NvEnc_InvalidParameter;
}

NVENCSTATUS RegisterResource(void* pEncoder, const NvEncRegisterResource_t* pResource,
                             void** ppRegistered) {
    if (!pEncoder || !pResource || !ppRegistered)
        return NvEnc_InvalidParameter;
    return Session(pEncoder)->Register(*pResource, ppRegistered);
}

NVENCSTATUS UnregisterResource(void* pEncoder, void* pRegistered) {
    if (!pEncoder || !pRegistered)
        return NvEnc_InvalidParameter;
    delete static_cast<Registration_t*>(pRegistered);
    return NvEnc_Success;
}

NVENCSTATUS MapInput(void* pEncoder, void* pRegistered, void** ppMapped) {
    auto* pRegistration = static_cast<Registration_t*>(pRegistered);
    if (!pEncoder || !pRegistration || !ppMapped || pRegistration->bMapped)
        return NvEnc_InvalidParameter;
    pRegistration->bMapped = true;
    *ppMapped = pRegistration;
    return NvEnc_Success;
}

NVENCSTATUS UnmapInput(void* pEncoder, void* pMapped) {
    auto* pRegistration = static_cast<Registration_t*>(pMapped);
    if (!pEncoder || !pRegistration || !pRegistration->bMapped)
        return NvEnc_InvalidParameter;
    pRegistration->bMapped = false;
    return NvEnc_Success;
}

NVENCSTATUS Run(void* pEncoder, const NvEncMotionEstimationParams_t* pParams) {
    if (!pEncoder || !pParams)
        return NvEnc_InvalidParameter;
    return Session(pEncoder)->Encodes() ? NvEnc_Unsupported : Session(pEncoder)->Run(*pParams);
}

const char* GetLastErrorString(void* pEncoder) {
    return pEncoder ? Session(pEncoder)->GetLastError() : "";
}

NVENCSTATUS Lock(void* pEncoder, NvEncLockBitstream_t* pLock) {
    if (!pEncoder || !pLock || !pLock->pOutputBuffer)
        return NvEnc_InvalidParameter;
    return static_cast<CMotionVectorBuffer*>(pLock->pOutputBuffer)->Lock(*pLock);
}

NVENCSTATUS Unlock(void* pEncoder, void* pBuffer) {
    if (!pEncoder || !pBuffer)
        return NvEnc_InvalidParameter;
    return static_cast<CMotionVectorBuffer*>(pBuffer)->Unlock();
}

NVENCSTATUS DestroyEncoder(void* pEncoder) {
    if (!pEncoder)
        return NvEnc_InvalidParameter;
    delete Session(pEncoder);
    return NvEnc_Success;
}

} // namespace

extern "C" NVENCSTATUS NvEncodeAPIGetMaxSupportedVersion(uint32_t* punVersion) {
    if (!punVersion)
        return NvEnc_InvalidParameter;
    *punVersion = NvEncPackedVersion(k_unNvEncApiMajorVersion, k_unNvEncApiMinorVersion);
    return NvEnc_Success;
}

extern "C" NVENCSTATUS NvEncodeAPICreateInstance(NvEncFunctionTable_t* pTable) {
    if (!pTable)
        return NvEnc_InvalidParameter;
    if (pTable->unVersion != k_unNvEncApiVersion && pTable->unVersion != k_unNvEncApiVersion11_1)
        return NvEnc_Unsupported;
    const uint32_t unVersion = pTable->unVersion;
    *pTable = NvEncFunctionTable_t{.unVersion = unVersion,
                                   .nvEncOpenEncodeSessionEx = OpenSession,
                                   .nvEncGetEncodeCaps = GetCaps,
                                   .nvEncGetEncodePresetConfigEx = GetPresetConfig,
                                   .nvEncInitializeEncoder = Initialize,
                                   .nvEncCreateMVBuffer = CreateBuffer,
                                   .nvEncDestroyMVBuffer = DestroyBuffer,
                                   .nvEncRegisterAsyncEvent = RegisterEvent,
                                   .nvEncUnregisterAsyncEvent = RegisterEvent,
                                   .nvEncRegisterResource = RegisterResource,
                                   .nvEncUnregisterResource = UnregisterResource,
                                   .nvEncMapInputResource = MapInput,
                                   .nvEncUnmapInputResource = UnmapInput,
                                   .nvEncRunMotionEstimationOnly = Run,
                                   .nvEncLockBitstream = Lock,
                                   .nvEncUnlockBitstream = Unlock,
                                   .nvEncDestroyEncoder = DestroyEncoder,
                                   .nvEncGetLastErrorString = GetLastErrorString};
    return NvEnc_Success;
}
