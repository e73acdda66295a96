// The second GPU maker's media runtime: a factory whose contexts live on a device of the gpu
// layer, and whose HEVC encoder encodes with libx265 what the device's textures hold.

#include "amfrt64/runtimeobjects.h"

#include "gpu/context.h"
#include "gpu/device.h"
#include "motionmatch/lumapicture.h"
#include "vendorcontrol/vendorcontrol.h"

#include <array>
#include <cstring>
#include <string_view>

namespace {

// Comes to 0x0001000000030000. The factory and VideoRuntimeInit report the same value.
constexpr uint64_t k_ulVersion = uint64_t{1} << 48 | uint64_t{3} << 16;
/// DXGI's P010, which the gpu layer numbers as DXGI does.
constexpr auto k_eP010 = static_cast<gpu::EFormat>(104);

bool Fails(EVideoRuntimeCall eCall) {
    // Opened anew at each call, so a change to the mask counts from the next one. Without the
    // control nothing is made to fail.
    const std::optional<CVendorControl> control = CVendorControl::Open();
    return control && ((*control)->unFailingVideoRuntimeCalls & eCall);
}

template <typename T>
T* As(VideoRuntimeObject_t* pObject, VideoRuntimeObject_t::EKind eKind) {
    // The cast itself checks nothing: it relies on eKind matching the object's real class. A null
    // object or one of another kind gives null, which callers turn into an invalid argument or an
    // empty answer.
    return pObject && pObject->eKind == eKind ? static_cast<T*>(pObject) : nullptr;
}

CRuntimeEncoder* Encoder(VideoRuntimeObject_t* pObject) {
    return As<CRuntimeEncoder>(pObject, VideoRuntimeObject_t::EKind::Component);
}

struct ResultText_t {
    EVideoRuntimeResult eResult;
    const char* pchText;
};
// The count goes with the list: a shorter list would still compile and leave entries with a null
// text.
constexpr std::array<ResultText_t, 12> k_resultTexts{{
    {VideoRuntime_Ok, "AMF_OK"},
    {VideoRuntime_Fail, "failed"},
    {VideoRuntime_InvalidArgument, "invalid argument"},
    {VideoRuntime_NotInitialized, "not initialised"},
    {VideoRuntime_OutOfRange, "AMF_OUT_OF_RANGE"},
    {VideoRuntime_NotFound, "no such property or component"},
    {VideoRuntime_WrongType, "wrong value type"},
    {VideoRuntime_InvalidFormat, "wrong surface format or size"},
    {VideoRuntime_Eof, "AMF_EOF"},
    {VideoRuntime_Repeat, "AMF_REPEAT"},
    {VideoRuntime_InputFull, "AMF_INPUT_FULL"},
    {VideoRuntime_NoFreeSurfaces, "AMF_DECODER_NO_FREE_SURFACES"},
}};

// The texts are constants that the caller does not free, and an unlisted result gets a text too,
// so the answer is not null.
const char* GetResultText(EVideoRuntimeResult eResult) {
    for (const ResultText_t& text : k_resultTexts) {
        if (text.eResult == eResult)
            return text.pchText;
    }
    return "unknown result";
}

void Acquire(VideoRuntimeObject_t* pObject) {
    if (pObject)
        pObject->Acquire();
}

void Release(VideoRuntimeObject_t* pObject) {
    if (pObject)
        pObject->Release();
}

EVideoRuntimeResult SetProperty(VideoRuntimeObject_t* pObject, const char* pchName,
                                const VideoRuntimeVariant_t* pValue) {
    // The kind is not checked here: the object itself answers for the names and value types it
    // takes.
    if (!pObject || !pchName || !pValue)
        return VideoRuntime_InvalidArgument;
    return pObject->SetProperty(pchName, *pValue);
}

EVideoRuntimeResult GetProperty(VideoRuntimeObject_t* pObject, const char* pchName,
                                VideoRuntimeVariant_t* pValue) {
    if (!pObject || !pchName || !pValue)
        return VideoRuntime_InvalidArgument;
    return pObject->GetProperty(pchName, *pValue);
}

EVideoRuntimeResult CreateContext(VideoRuntimeObject_t** ppContext) {
    if (!ppContext)
        return VideoRuntime_InvalidArgument;
    // Here as in the other calls, arguments are checked first, so a bad one is reported as such
    // even when a failure is asked for.
    if (Fails(VideoRuntimeCall_CreateContext))
        return VideoRuntime_Fail;
    *ppContext = new CRuntimeContext;
    return VideoRuntime_Ok;
}

EVideoRuntimeResult InitDX11(VideoRuntimeObject_t* pObject, gpu::IDevice* pDevice, int32_t nLevel) {
    auto* pContext = As<CRuntimeContext>(pObject, VideoRuntimeObject_t::EKind::Context);
    if (!pContext || !pDevice || nLevel < k_nVideoRuntimeDX11Level)
        return VideoRuntime_InvalidArgument;
    if (Fails(VideoRuntimeCall_InitDX11))
        return VideoRuntime_Fail;
    // A second call replaces the device. Surfaces made before are not affected, since they hold
    // copied pixels and not the texture.
    pContext->pDevice = pDevice;
    return VideoRuntime_Ok;
}

EVideoRuntimeResult TerminateContext(VideoRuntimeObject_t* pObject) {
    auto* pContext = As<CRuntimeContext>(pObject, VideoRuntimeObject_t::EKind::Context);
    if (!pContext)
        return VideoRuntime_InvalidArgument;
    // Puts the context back to where surfaces and encoders are refused as not initialised, until
    // InitDX11 is called again. Calling it twice does no harm.
    pContext->pDevice = nullptr;
    return VideoRuntime_Ok;
}

/// The texture's planes as the CPU sees them, through a staging copy on the device's immediate
/// context: on the thread that submits, which owns that context.
bool ReadPicture(gpu::ITexture& texture, InterleavedPicture_t& picture) {
    const gpu::TextureDesc_t& desc = texture.GetDesc();
    const bool bTenBit = desc.eFormat == k_eP010;
    // Two layouts are read, NV12 with one byte a sample and P010 with two. Multisampled textures
    // are refused.
    if ((desc.eFormat != gpu::EFormat::NV12 && !bTenBit) || desc.unSampleCount != 1)
        return false;
    gpu::CRef<gpu::ITexture> pStaging;
    gpu::Mapped_t mapped;
    if (!MapThroughStaging(pStaging, texture, mapped))
        return false;
    // Bytes in a row without padding: 1920 for NV12 at a width of 1920, 3840 for P010. A chroma
    // row is as long, having half as many samples of two components each, and there are half as
    // many rows.
    const size_t unRow = static_cast<size_t>(desc.unWidth) * (bTenBit ? 2 : 1);
    picture = {.unWidth = desc.unWidth, .unHeight = desc.unHeight, .bTenBit = bTenBit};
    picture.luma.resize(unRow * desc.unHeight);
    picture.chroma.resize(unRow * (desc.unHeight / 2));
    const auto* pRows = static_cast<const uint8_t*>(mapped.pData);
    // Copied row by row because the mapped pitch may be longer than a row, while the picture is
    // packed. At a pitch of 2048 and a height of 1080, chroma starts at byte 2211840 of the
    // mapping but has a vector of its own in the picture.
    for (uint32_t y = 0; y < desc.unHeight; ++y)
        std::memcpy(&picture.luma[y * unRow], pRows + size_t{y} * mapped.unRowPitch, unRow);
    // The chroma rows follow the luma rows at the same pitch.
    const uint8_t* pChroma = pRows + size_t{desc.unHeight} * mapped.unRowPitch;
    for (uint32_t y = 0; y < desc.unHeight / 2; ++y)
        std::memcpy(&picture.chroma[y * unRow], pChroma + size_t{y} * mapped.unRowPitch, unRow);
    // Comes after both copies, since the row pointers lead into the mapping.
    texture.GetDevice().GetImmediateContext().Unmap(*pStaging, 0);
    return true;
}

EVideoRuntimeResult CreateSurfaceFromDX11Native(VideoRuntimeObject_t* pObject,
                                                gpu::ITexture* pTexture,
                                                VideoRuntimeObject_t** ppSurface) {
    auto* pContext = As<CRuntimeContext>(pObject, VideoRuntimeObject_t::EKind::Context);
    if (!pContext || !pTexture || !ppSurface)
        return VideoRuntime_InvalidArgument;
    if (!pContext->pDevice)
        return VideoRuntime_NotInitialized;
    // ReadPicture works on the immediate context of the texture's own device, so this check keeps
    // it to the device the context was given.
    if (&pTexture->GetDevice() != pContext->pDevice.Get())
        return VideoRuntime_InvalidArgument;
    if (Fails(VideoRuntimeCall_CreateSurface))
        return VideoRuntime_Fail;
    // The pixels are read now and not at SubmitInput, so what is drawn into the texture after this
    // call does not reach the surface.
    auto* pSurface = new CRuntimeSurface;
    if (!ReadPicture(*pTexture, pSurface->picture)) {
        // Gives up the new surface on failure, and the caller's pointer is left as it was.
        pSurface->Release();
        return VideoRuntime_InvalidFormat;
    }
    *ppSurface = pSurface;
    return VideoRuntime_Ok;
}

EVideoRuntimeResult CreateComponent(VideoRuntimeObject_t* pObject, const char* pchId,
                                    VideoRuntimeObject_t** ppComponent) {
    auto* pContext = As<CRuntimeContext>(pObject, VideoRuntimeObject_t::EKind::Context);
    if (!pContext || !pchId || !ppComponent)
        return VideoRuntime_InvalidArgument;
    // Compares the text, not the pointer. An unknown name is reported as not found even when the
    // context has no device yet.
    if (std::string_view(pchId) != k_pchVideoRuntimeHevcEncoder)
        return VideoRuntime_NotFound;
    if (!pContext->pDevice)
        return VideoRuntime_NotInitialized;
    if (Fails(VideoRuntimeCall_CreateComponent))
        return VideoRuntime_Fail;
    *ppComponent = new CRuntimeEncoder(*pContext);
    return VideoRuntime_Ok;
}

EVideoRuntimeResult Init(VideoRuntimeObject_t* pObject, EVideoRuntimeSurfaceFormat eFormat,
                         int32_t nWidth, int32_t nHeight) {
    CRuntimeEncoder* pEncoder = Encoder(pObject);
    // Size and format go on unchecked; the encoder judges them.
    return pEncoder ? pEncoder->Init(eFormat, nWidth, nHeight) : VideoRuntime_InvalidArgument;
}

EVideoRuntimeResult GetCaps(VideoRuntimeObject_t* pObject, VideoRuntimeObject_t** ppCaps) {
    CRuntimeEncoder* pEncoder = Encoder(pObject);
    if (!pEncoder || !ppCaps)
        return VideoRuntime_InvalidArgument;
    // The encoder fills a pointer of the derived type, which cannot be bound to the caller's base
    // pointer directly. It starts as null, so if the encoder sets nothing the caller gets null
    // along with the result.
    CRuntimeCaps* pCaps = nullptr;
    const EVideoRuntimeResult eResult = pEncoder->GetCaps(pCaps);
    *ppCaps = pCaps;
    return eResult;
}

EVideoRuntimeResult GetInputCaps(VideoRuntimeObject_t* pObject,
                                 VideoRuntimeInputCaps_t* pInputCaps) {
    auto* pCaps = As<CRuntimeCaps>(pObject, VideoRuntimeObject_t::EKind::Caps);
    // The values are copied out, so they stay good after the caps object is released.
    if (!pCaps || !pInputCaps)
        return VideoRuntime_InvalidArgument;
    *pInputCaps = pCaps->input;
    return VideoRuntime_Ok;
}

EVideoRuntimeResult SubmitInput(VideoRuntimeObject_t* pObject, VideoRuntimeObject_t* pInput) {
    CRuntimeEncoder* pEncoder = Encoder(pObject);
    auto* pSurface = As<CRuntimeSurface>(pInput, VideoRuntimeObject_t::EKind::Surface);
    // Both kinds have to fit: a context or a data object passed as input is refused before the
    // encoder sees it.
    return pEncoder && pSurface ? pEncoder->SubmitInput(*pSurface) : VideoRuntime_InvalidArgument;
}

EVideoRuntimeResult QueryOutput(VideoRuntimeObject_t* pObject, VideoRuntimeObject_t** ppData) {
    CRuntimeEncoder* pEncoder = Encoder(pObject);
    if (!pEncoder || !ppData)
        return VideoRuntime_InvalidArgument;
    // As in GetCaps, the caller's pointer is written whatever the result, and is null when the
    // encoder hands out no data.
    CRuntimeData* pData = nullptr;
    const EVideoRuntimeResult eResult = pEncoder->QueryOutput(pData);
    *ppData = pData;
    return eResult;
}

EVideoRuntimeResult Flush(VideoRuntimeObject_t* pObject) {
    CRuntimeEncoder* pEncoder = Encoder(pObject);
    return pEncoder ? pEncoder->Flush() : VideoRuntime_InvalidArgument;
}

EVideoRuntimeResult Drain(VideoRuntimeObject_t* pObject) {
    CRuntimeEncoder* pEncoder = Encoder(pObject);
    // Like Flush and Terminate, passes the encoder's own result on; a null object or one of
    // another kind is an invalid argument.
    return pEncoder ? pEncoder->Drain() : VideoRuntime_InvalidArgument;
}

EVideoRuntimeResult Terminate(VideoRuntimeObject_t* pObject) {
    CRuntimeEncoder* pEncoder = Encoder(pObject);
    return pEncoder ? pEncoder->Terminate() : VideoRuntime_InvalidArgument;
}

EVideoRuntimeResult QueryBuffer(VideoRuntimeObject_t* pObject, VideoRuntimeObject_t** ppBuffer) {
    auto* pData = As<CRuntimeData>(pObject, VideoRuntimeObject_t::EKind::Data);
    // Only data objects from QueryOutput have a buffer. Each call makes a new buffer object, which
    // the caller releases.
    if (!pData || !ppBuffer)
        return VideoRuntime_InvalidArgument;
    *ppBuffer = new CRuntimeBuffer(*pData);
    return VideoRuntime_Ok;
}

const void* GetNative(VideoRuntimeObject_t* pObject) {
    auto* pBuffer = As<CRuntimeBuffer>(pObject, VideoRuntimeObject_t::EKind::Buffer);
    // The pointer leads into the buffer object's own bytes, so it is good only while that object
    // is held. For an object of another kind it is null, and GetSize gives 0 to match.
    return pBuffer ? pBuffer->data.bits.data() : nullptr;
}

uint64_t GetSize(VideoRuntimeObject_t* pObject) {
    auto* pBuffer = As<CRuntimeBuffer>(pObject, VideoRuntimeObject_t::EKind::Buffer);
    return pBuffer ? pBuffer->data.bits.size() : 0;
}

// Designated initialisers have to follow the order in which the struct declares its members, so a
// new entry goes in the same place in both.
VideoRuntimeFactory_t g_factory{
    .ulVersion = k_ulVersion,
    .Acquire = Acquire,
    .Release = Release,
    .GetResultText = GetResultText,
    .SetProperty = SetProperty,
    .GetProperty = GetProperty,
    .CreateContext = CreateContext,
    .InitDX11 = InitDX11,
    .TerminateContext = TerminateContext,
    .CreateSurfaceFromDX11Native = CreateSurfaceFromDX11Native,
    .CreateComponent = CreateComponent,
    .Init = Init,
    .GetCaps = GetCaps,
    .GetInputCaps = GetInputCaps,
    .SubmitInput = SubmitInput,
    .QueryOutput = QueryOutput,
    .Flush = Flush,
    .Drain = Drain,
    .Terminate = Terminate,
    .QueryBuffer = QueryBuffer,
    .GetNative = GetNative,
    .GetSize = GetSize,
};

} // namespace

// C linkage and default visibility keep the plain name exported, so that a program can look it up
// after loading the library. On a refusal neither output is written. Each successful call hands
// out the same static factory, which is not released.
extern "C" __attribute__((visibility("default"))) EVideoRuntimeResult
VideoRuntimeInit(uint64_t* pulVersion, VideoRuntimeFactory_t** ppFactory) {
    if (!pulVersion || !ppFactory)
        return VideoRuntime_InvalidArgument;
    if (Fails(VideoRuntimeCall_Init))
        return VideoRuntime_Fail;
    *pulVersion = k_ulVersion;
    *ppFactory = &g_factory;
    return VideoRuntime_Ok;
}
