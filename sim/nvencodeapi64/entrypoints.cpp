/*
 * Fills the table of functions through which a caller drives the encoder, and checks arguments
 * before passing calls on to the session or buffer behind a handle. NvEncodeAPICreateInstance
 * gives the table, OpenSession makes the session, and the version given there decides whether it
 * estimates motion or encodes. Handles are plain pointers without type information, so Lock and
 * Unlock choose the buffer's type by the kind of session. What a create or register call returns
 * belongs to the caller until the matching destroy or unregister call, which still needs the
 * session.
 */
#include "nvencodeapi64/encodersession.h"

#include "gpu/device.h"
#include "vendorcontrol/vendorcontrol.h"

// The library's table. A test makes the session refuse to open through the vendor control block.

namespace {

// A bit of the same mask that the compute driver reads with 8: a value of 10 makes both fail, 2
// only this one.
constexpr uint32_t k_unFailingVideoEncoder = 2;

// A bare cast without a check. Callers test the handle for null first.
CEncoderSession* Session(void* pEncoder) {
    return static_cast<CEncoderSession*>(pEncoder);
}

// Of a compute context only its presence is noted: the session gets a null device and from then on
// expects registrations of memory instead of textures.
NVENCSTATUS OpenSession(const VideoEncOpenSessionParams_t* pParams, void** ppEncoder) {
    if (!pParams || !ppEncoder || !pParams->pDevice)
        return VideoEnc_InvalidParameter;
    const bool bEncoding = pParams->unApiVersion == k_unVideoEncApiVersion11_1;
    // Leaves three combinations: the newer version on a DirectX device or a compute context, and
    // 11.1 on a DirectX device.
    if ((pParams->unApiVersion != k_unVideoEncApiVersion && !bEncoding) ||
        (pParams->eDeviceType != VideoEncDevice_DirectX &&
         pParams->eDeviceType != VideoEncDevice_Cuda) ||
        (bEncoding && pParams->eDeviceType != VideoEncDevice_DirectX))
        return VideoEnc_Unsupported;
    // Comes after the tests of the arguments, so a bad call gets its own error even when the
    // engine is set to fail.
    const std::optional<CVendorControl> control = CVendorControl::Open();
    if (control && ((*control)->unFailingEngines & k_unFailingVideoEncoder))
        return VideoEnc_NoDevice;
    // Counts encoding sessions that really open; estimating ones and refused ones are left out.
    if (control && bEncoding)
        ++(*control)->unVideoEncEncodeSessions;
    *ppEncoder = new CEncoderSession(pParams->eDeviceType == VideoEncDevice_DirectX
                                         ? static_cast<gpu::IDevice*>(pParams->pDevice)
                                         : nullptr,
                                     pParams->unApiVersion);
    return VideoEnc_Success;
}

NVENCSTATUS GetCaps(void* pEncoder, VideoEncGuid_t codec, uint32_t unCapability, int32_t* pnValue) {
    if (!pEncoder || !pnValue)
        return VideoEnc_InvalidParameter;
    return Session(pEncoder)->GetCaps(codec, unCapability, *pnValue);
}

// Overwrites the whole configuration, including anything the caller had put in it. An encoding
// session knows one combination of codec, preset and tuning, an estimating one a single codec and
// preset, with the tuning ignored.
NVENCSTATUS GetPresetConfig(void* pEncoder, VideoEncGuid_t codec, VideoEncGuid_t preset,
                            uint32_t unTuning, VideoEncConfig_t* pConfig) {
    // The null tests protect the call of Encodes. A null argument falls through to the second test
    // and is refused there.
    if (pEncoder && pConfig && Session(pEncoder)->Encodes()) {
        if (!(codec == k_guidVideoEncCodecHevc) || !(preset == k_guidVideoEncPresetP2) ||
            unTuning != VideoEncTuning_UltraLowLatency)
            return VideoEnc_InvalidParameter;
        // The low-latency preset: no B pictures, an endless group, constant bit rate.
        *pConfig = VideoEncConfig_t{.unGopLength = VideoEncConfig_t::k_unInfiniteGop,
                                    .unFrameIntervalP = 1,
                                    .unFrameFieldMode = 1};
        pConfig->rateControl.eMode = VideoEncRateControl_CBR;
        return VideoEnc_Success;
    }
    if (!pEncoder || !pConfig || !(codec == k_guidVideoEncCodecH264) ||
        !(preset == k_guidVideoEncPresetP3))
        return VideoEnc_InvalidParameter;
    *pConfig = VideoEncConfig_t{.unGopLength = 250,
                                .unFrameIntervalP = 1,
                                .unFrameFieldMode = 1,
                                .unMotionVectorPrecision = 3};
    return VideoEnc_Success;
}

NVENCSTATUS Initialize(void* pEncoder, const VideoEncInitializeParams_t* pParams) {
    if (!pEncoder || !pParams)
        return VideoEnc_InvalidParameter;
    return Session(pEncoder)->Initialize(*pParams);
}

// Each buffer starts its own thread, which lives until DestroyBuffer. The session is tested for
// null but doesn't keep track of the buffer.
NVENCSTATUS CreateBuffer(void* pEncoder, void** ppBuffer) {
    if (!pEncoder || !ppBuffer)
        return VideoEnc_InvalidParameter;
    *ppBuffer = new CMotionVectorBuffer;
    return VideoEnc_Success;
}

NVENCSTATUS DestroyBuffer(void* pEncoder, void* pBuffer) {
    if (!pEncoder || !pBuffer)
        return VideoEnc_InvalidParameter;
    // Waits for the buffer's thread, so it may block while a match is running; an artificial delay
    // is cut short. A pointer obtained from Lock ends here too.
    delete static_cast<CMotionVectorBuffer*>(pBuffer);
    return VideoEnc_Success;
}

NVENCSTATUS RegisterEvent(void* pEncoder, os::CEvent* pEvent) {
    if (!pEncoder || !pEvent)
        return VideoEnc_InvalidParameter;
    // Takes effect only once an encoding session is initialised, so Initialize has to come before
    // this call. An estimating session gets its event with each run instead.
    Session(pEncoder)->Adopt(pEvent);
    return VideoEnc_Success;
}

NVENCSTATUS UnregisterEvent(void* pEncoder, os::CEvent* pEvent) {
    if (!pEncoder || !pEvent)
        return VideoEnc_InvalidParameter;
    // Has to happen before the caller destroys the event, or a picture still being encoded could
    // signal one that is gone.
    Session(pEncoder)->Forget(pEvent);
    return VideoEnc_Success;
}

NVENCSTATUS RegisterResource(void* pEncoder, const VideoEncRegisterResource_t* pResource,
                             void** ppRegistered) {
    if (!pEncoder || !pResource || !ppRegistered)
        return VideoEnc_InvalidParameter;
    return Session(pEncoder)->Register(*pResource, ppRegistered);
}

// Frees the record and its readback texture. The registered texture or memory itself stays with
// the caller.
NVENCSTATUS UnregisterResource(void* pEncoder, void* pRegistered) {
    if (!pEncoder || !pRegistered)
        return VideoEnc_InvalidParameter;
    delete static_cast<Registration_t*>(pRegistered);
    return VideoEnc_Success;
}

NVENCSTATUS MapInput(void* pEncoder, void* pRegistered, void** ppMapped) {
    auto* pRegistration = static_cast<Registration_t*>(pRegistered);
    // Mappings don't nest: a second one without an unmap between them is refused.
    if (!pEncoder || !pRegistration || !ppMapped || pRegistration->bMapped)
        return VideoEnc_InvalidParameter;
    // Nothing is copied or locked. The flag is what Run and EncodePicture ask for, and the mapped
    // handle is the registration itself, which they cast back.
    pRegistration->bMapped = true;
    *ppMapped = pRegistration;
    return VideoEnc_Success;
}

NVENCSTATUS UnmapInput(void* pEncoder, void* pMapped) {
    auto* pRegistration = static_cast<Registration_t*>(pMapped);
    if (!pEncoder || !pRegistration || !pRegistration->bMapped)
        return VideoEnc_InvalidParameter;
    pRegistration->bMapped = false;
    return VideoEnc_Success;
}

NVENCSTATUS Run(void* pEncoder, const VideoEncMotionEstimationParams_t* pParams) {
    if (!pEncoder || !pParams)
        return VideoEnc_InvalidParameter;
    // An encoding session is turned away here, so the session's own Run doesn't test for it.
    return Session(pEncoder)->Encodes() ? VideoEnc_Unsupported : Session(pEncoder)->Run(*pParams);
}

// Gives an empty string rather than null, so the result can be printed without a test.
const char* GetLastErrorString(void* pEncoder) {
    return pEncoder ? Session(pEncoder)->GetLastError() : "";
}

NVENCSTATUS CreateBitstream(void* pEncoder, void** ppBuffer) {
    if (!pEncoder || !ppBuffer || !Session(pEncoder)->Encodes())
        return VideoEnc_InvalidParameter;
    *ppBuffer = new CBitstreamBuffer;
    // The session must already be initialised at this point, otherwise it has no encoder to make
    // the buffer known to.
    Session(pEncoder)->Adopt(*ppBuffer);
    return VideoEnc_Success;
}

NVENCSTATUS DestroyBitstream(void* pEncoder, void* pBuffer) {
    if (!pEncoder || !pBuffer || !Session(pEncoder)->Encodes())
        return VideoEnc_InvalidParameter;
    // Must precede the delete: a picture still in the engine would otherwise write its bitstream
    // into freed memory.
    Session(pEncoder)->Forget(pBuffer);
    delete static_cast<CBitstreamBuffer*>(pBuffer);
    return VideoEnc_Success;
}

NVENCSTATUS Reconfigure(void* pEncoder, const VideoEncReconfigureParams_t* pParams) {
    if (!pEncoder || !pParams)
        return VideoEnc_InvalidParameter;
    return Session(pEncoder)->Reconfigure(*pParams);
}

NVENCSTATUS EncodePicture(void* pEncoder, const VideoEncPictureParams_t* pParams) {
    if (!pEncoder || !pParams)
        return VideoEnc_InvalidParameter;
    return Session(pEncoder)->EncodePicture(*pParams);
}

NVENCSTATUS Lock(void* pEncoder, VideoEncLockBitstream_t* pLock) {
    if (!pEncoder || !pLock || !pLock->pOutputBuffer)
        return VideoEnc_InvalidParameter;
    // The handle doesn't tell what it points to. A buffer made with CreateBuffer belongs to an
    // estimating session and one made with CreateBitstream to an encoding one; mixing them would
    // make this cast wrong.
    if (Session(pEncoder)->Encodes())
        return static_cast<CBitstreamBuffer*>(pLock->pOutputBuffer)->Lock(*pLock);
    return static_cast<CMotionVectorBuffer*>(pLock->pOutputBuffer)->Lock(*pLock);
}

NVENCSTATUS Unlock(void* pEncoder, void* pBuffer) {
    if (!pEncoder || !pBuffer)
        return VideoEnc_InvalidParameter;
    // Must choose as Lock does, since the handle is the same one.
    if (Session(pEncoder)->Encodes())
        return static_cast<CBitstreamBuffer*>(pBuffer)->Unlock();
    return static_cast<CMotionVectorBuffer*>(pBuffer)->Unlock();
}

NVENCSTATUS DestroyEncoder(void* pEncoder) {
    if (!pEncoder)
        return VideoEnc_InvalidParameter;
    // Deletes the session with its HEVC encoder, but not the registrations and buffers made
    // through it. These have to be given back earlier, as DestroyBitstream and UnregisterEvent
    // still read the session.
    delete Session(pEncoder);
    return VideoEnc_Success;
}

} // namespace

// Reports the newer interface alone, although sessions of version 11.1 are accepted as well. It
// needs no table or session, so a caller can ask before anything else.
extern "C" NVENCSTATUS NvEncodeAPIGetMaxSupportedVersion(uint32_t* punVersion) {
    if (!punVersion)
        return VideoEnc_InvalidParameter;
    *punVersion = VideoEncPackedVersion(k_unVideoEncApiMajorVersion, k_unVideoEncApiMinorVersion);
    return VideoEnc_Success;
}

extern "C" NVENCSTATUS NvEncodeAPICreateInstance(VideoEncFunctionTable_t* pTable) {
    if (!pTable)
        return VideoEnc_InvalidParameter;
    // The caller states its version in the table before the call. It isn't remembered here;
    // OpenSession checks the version in its own parameters.
    if (pTable->unVersion != k_unVideoEncApiVersion &&
        pTable->unVersion != k_unVideoEncApiVersion11_1)
        return VideoEnc_Unsupported;
    // Saved because the assignment below replaces the entire table, and the caller should find its
    // own version in it afterwards.
    const uint32_t unVersion = pTable->unVersion;
    *pTable = VideoEncFunctionTable_t{.unVersion = unVersion,
                                      .nvEncOpenEncodeSessionEx = OpenSession,
                                      .nvEncGetEncodeCaps = GetCaps,
                                      .nvEncGetEncodePresetConfigEx = GetPresetConfig,
                                      .nvEncInitializeEncoder = Initialize,
                                      .nvEncCreateMVBuffer = CreateBuffer,
                                      .nvEncDestroyMVBuffer = DestroyBuffer,
                                      .nvEncRegisterAsyncEvent = RegisterEvent,
                                      .nvEncUnregisterAsyncEvent = UnregisterEvent,
                                      .nvEncRegisterResource = RegisterResource,
                                      .nvEncUnregisterResource = UnregisterResource,
                                      .nvEncMapInputResource = MapInput,
                                      .nvEncUnmapInputResource = UnmapInput,
                                      .nvEncRunMotionEstimationOnly = Run,
                                      .nvEncLockBitstream = Lock,
                                      .nvEncUnlockBitstream = Unlock,
                                      .nvEncDestroyEncoder = DestroyEncoder,
                                      .nvEncGetLastErrorString = GetLastErrorString,
                                      .nvEncCreateBitstreamBuffer = CreateBitstream,
                                      .nvEncDestroyBitstreamBuffer = DestroyBitstream,
                                      .nvEncReconfigureEncoder = Reconfigure,
                                      .nvEncEncodePicture = EncodePicture};
    return VideoEnc_Success;
}
