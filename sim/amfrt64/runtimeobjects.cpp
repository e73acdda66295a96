/*
 * Runs an asynchronous HEVC encoder behind reference-counted objects with named properties.
 * SubmitInput queues a surface, a worker thread encodes it with CHevcEncoder, and QueryOutput
 * hands out the result; the two queues and the state flags are guarded by m_mutex, which is let go
 * during the encoding itself. Properties have a mutex of their own, taken after m_mutex where both
 * are held. Init must succeed before pictures are accepted, and Terminate joins the thread before
 * it empties the queues. The vendor control block, where present, can limit, stall or fail the
 * work.
 */
#include "amfrt64/runtimeobjects.h"

#include "vendorcontrol/vendorcontrol.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

/// The encoder's properties: the type of each and the values it takes.
struct EncoderProperty_t {
    // Both bounds are inclusive. For a rate they apply to the numerator, for a flag to 0 or 1.
    std::string_view svName;
    EVideoRuntimeVariantType eType;
    int64_t nMin;
    int64_t nMax;
};

// Stands for no upper limit in the table; the target bit rate still meets MaxBitrate in
// SetProperty.
constexpr int64_t k_nAny = INT64_MAX;
// A name that is absent here is refused by CRuntimeEncoder::SetProperty. The array's length has to
// grow with the rows.
constexpr std::array<EncoderProperty_t, 24> k_encoderProperties{{
    {"HevcUsage", VideoRuntimeVariant_Int64, 0, 3},
    {"HevcProfile", VideoRuntimeVariant_Int64, 1, 2},
    {"HevcColorBitDepth", VideoRuntimeVariant_Int64, 8, 10},
    {"HevcInColorProfile", VideoRuntimeVariant_Int64, 0, 10},
    {"HevcInColorTransferChar", VideoRuntimeVariant_Int64, 0, 18},
    {"HevcInColorPrimaries", VideoRuntimeVariant_Int64, 0, 22},
    {"HevcNominalRange", VideoRuntimeVariant_Int64, 0, 1},
    {"HevcOutColorProfile", VideoRuntimeVariant_Int64, 0, 10},
    {"HevcOutColorPrimaries", VideoRuntimeVariant_Int64, 0, 22},
    {"HevcOutColorTransferChar", VideoRuntimeVariant_Int64, 0, 18},
    {"HevcVBVBufferSize", VideoRuntimeVariant_Int64, 0, k_nAny},
    {"HevcInitialVBVBufferFullness", VideoRuntimeVariant_Int64, 0, 64},
    {"HevcOutputMode", VideoRuntimeVariant_Int64, 0, 1},
    {"HevcSlicesPerFrame", VideoRuntimeVariant_Int64, 1, 16},
    {"HevcRateControlSkipFrameEnable", VideoRuntimeVariant_Bool, 0, 1},
    {"HevcEnforceHRD", VideoRuntimeVariant_Bool, 0, 1},
    {"HevcGOPSize", VideoRuntimeVariant_Int64, 0, 1000},
    {"HevcFrameRate", VideoRuntimeVariant_Rate, 1, 1000},
    {"HevcMaxAUSize", VideoRuntimeVariant_Int64, 0, k_nAny},
    {"HevcTargetBitrate", VideoRuntimeVariant_Int64, 10000, k_nAny},
    {"HevcPeakBitrate", VideoRuntimeVariant_Int64, 10000, k_nAny},
    {"HevcInsertHeader", VideoRuntimeVariant_Bool, 0, 1},
    {"HevcInsertAUD", VideoRuntimeVariant_Bool, 0, 1},
    {"HevcForcePictureType", VideoRuntimeVariant_Int64, 0, 3},
}};
// The type asked of an input and the type reported on an output are numbered apart: IDR is 2 going
// in and 0 coming out, while 2 coming out is a P picture.
constexpr int64_t k_nPictureIdr = 2;
constexpr int64_t k_nDataTypeIdr = 0;
constexpr int64_t k_nDataTypeP = 2;
// The limit when there is no control block or its own limit is 0.
constexpr uint64_t k_ulOwnMaxBitrate = 1000000000;
constexpr int64_t k_nOwnThroughput = 8000000; ///< 64 x 64 blocks per second.

// Names match exactly, case included; null means that the encoder has no such property.
const EncoderProperty_t* FindEncoderProperty(const std::string& sName) {
    for (const EncoderProperty_t& property : k_encoderProperties) {
        if (property.svName == sName)
            return &property;
    }
    return nullptr;
}

// Opens the control block on each call, so a changed limit counts from the next property set or
// capability query.
uint64_t MaxBitrate() {
    const std::optional<CVendorControl> control = CVendorControl::Open();
    return control && (*control)->ulVideoRuntimeMaxBitrate ? (*control)->ulVideoRuntimeMaxBitrate
                                                           : k_ulOwnMaxBitrate;
}

// Without a control block the encoder is not stalled.
bool IsStalled() {
    const std::optional<CVendorControl> control = CVendorControl::Open();
    return control && (*control)->bVideoRuntimeStalled;
}

} // namespace

// Adds the property or replaces its value, with no check of name or type; the encoder's override
// does its checks and then ends here.
EVideoRuntimeResult VideoRuntimeObject_t::SetProperty(const std::string& sName,
                                                      const VideoRuntimeVariant_t& value) {
    const std::scoped_lock lock(m_propertyMutex);
    m_properties[sName] = value;
    return VideoRuntime_Ok;
}

// Leaves value as it was when the name is missing, so callers must look at the result first.
EVideoRuntimeResult VideoRuntimeObject_t::GetProperty(const std::string& sName,
                                                      VideoRuntimeVariant_t& value) {
    const std::scoped_lock lock(m_propertyMutex);
    const auto found = m_properties.find(sName);
    if (found == m_properties.end())
        return VideoRuntime_NotFound;
    value = found->second;
    return VideoRuntime_Ok;
}

// Returns a snapshot, so the caller can walk it without holding the mutex.
std::map<std::string, VideoRuntimeVariant_t> VideoRuntimeObject_t::CopyProperties() {
    const std::scoped_lock lock(m_propertyMutex);
    return m_properties;
}

// The reference keeps the context alive as long as m_context refers to it.
CRuntimeEncoder::CRuntimeEncoder(CRuntimeContext& context)
    : VideoRuntimeObject_t(EKind::Component), m_context(context) {
    m_context.Acquire();
}

// The thread uses the members, so it has to be joined before they are destroyed; Terminate does
// that and also gives back the queued objects.
CRuntimeEncoder::~CRuntimeEncoder() {
    Terminate();
    m_context.Release();
}

// Ten bits are allowed unless a control block says otherwise.
bool CRuntimeEncoder::TenBitAllowed() {
    const std::optional<CVendorControl> control = CVendorControl::Open();
    return !control || !(*control)->bVideoRuntimeWithout10Bit;
}

// Checks run from name to type to range, and a refused value leaves the stored one in place. A new
// bit rate or buffer size takes effect at the next picture, when EncodeOne compares it with the
// applied one.
EVideoRuntimeResult CRuntimeEncoder::SetProperty(const std::string& sName,
                                                 const VideoRuntimeVariant_t& value) {
    const EncoderProperty_t* pProperty = FindEncoderProperty(sName);
    if (!pProperty)
        return VideoRuntime_NotFound;
    if (value.eType != pProperty->eType)
        return VideoRuntime_WrongType;
    const int64_t nValue = value.eType == VideoRuntimeVariant_Int64  ? value.nValue
                           : value.eType == VideoRuntimeVariant_Rate ? value.rate.unNumerator
                                                                     : value.bValue;
    // Integer divides by the denominator later and relies on this refusal.
    if (value.eType == VideoRuntimeVariant_Rate && value.rate.unDenominator == 0)
        return VideoRuntime_InvalidArgument;
    if (nValue < pProperty->nMin || nValue > pProperty->nMax)
        return VideoRuntime_OutOfRange;
    // Either property alone counts as a request for ten bits, so both are refused where ten bits
    // are not allowed.
    const bool bTenBit =
        (sName == "HevcProfile" && nValue == 2) || (sName == "HevcColorBitDepth" && nValue == 10);
    if (bTenBit && !TenBitAllowed())
        return VideoRuntime_InvalidArgument;
    // The cast loses nothing: the table has already held the value to at least 10000.
    if (sName == "HevcTargetBitrate" && static_cast<uint64_t>(nValue) > MaxBitrate())
        return VideoRuntime_OutOfRange;
    return VideoRuntimeObject_t::SetProperty(sName, value);
}

// Reads a property as a whole number, or gives nDefault if it was not set. Flags become 0 or 1,
// and a rate loses its fraction: 119 / 2 gives 59.
int64_t CRuntimeEncoder::Integer(const char* pchName, int64_t nDefault) {
    VideoRuntimeVariant_t value;
    if (GetProperty(pchName, value) != VideoRuntime_Ok)
        return nDefault;
    return value.eType == VideoRuntimeVariant_Int64  ? value.nValue
           : value.eType == VideoRuntimeVariant_Bool ? value.bValue
           : value.eType == VideoRuntimeVariant_Rate
               ? value.rate.unNumerator / value.rate.unDenominator
               : nDefault;
}

// The checks come before Terminate, so a call refused by them leaves a running encoder untouched.
// Once past them the old encoder is gone, even if opening the new one fails. Properties have to be
// set beforehand, as the settings are read from them here.
EVideoRuntimeResult CRuntimeEncoder::Init(EVideoRuntimeSurfaceFormat eFormat, int32_t nWidth,
                                          int32_t nHeight) {
    if (eFormat != VideoRuntimeSurface_NV12 && eFormat != VideoRuntimeSurface_P010)
        return VideoRuntime_InvalidFormat;
    // Sides must be even because 4:2:0 chroma has half the columns and half the rows.
    if (nWidth < k_nMinSide || nHeight < k_nMinSide || nWidth > k_nMaxWidth ||
        nHeight > k_nMaxHeight || nWidth % 2 || nHeight % 2)
        return VideoRuntime_OutOfRange;
    const bool bTenBit = eFormat == VideoRuntimeSurface_P010;
    // The picture's depth is the profile's: 10-bit pictures into a Main encoder are refused.
    if (bTenBit != (Integer("HevcProfile", 1) == 2 && Integer("HevcColorBitDepth", 8) == 10))
        return VideoRuntime_InvalidFormat;
    if (!m_context.pDevice)
        return VideoRuntime_NotInitialized;
    const std::optional<CVendorControl> control = CVendorControl::Open();
    // A bit in the control block makes this call fail on demand.
    if (control && ((*control)->unFailingVideoRuntimeCalls & VideoRuntimeCall_InitComponent))
        return VideoRuntime_Fail;
    Terminate();
    // A rate such as 1 / 2 divides down to 0, and CHevcEncoder::SetRate divides by this number.
    const int64_t nRate = std::max<int64_t>(1, Integer("HevcFrameRate", 90));
    const HevcSettings_t settings{
        .unWidth = static_cast<uint32_t>(nWidth),
        .unHeight = static_cast<uint32_t>(nHeight),
        .bTenBit = bTenBit,
        .unFrameRate = static_cast<uint32_t>(nRate),
        .nTargetBitrate = Integer("HevcTargetBitrate", 20000000),
        .nVbvBufferBits = Integer("HevcVBVBufferSize", 0),
        .unSlices = static_cast<uint32_t>(Integer("HevcSlicesPerFrame", 1)),
        .bFullRange = Integer("HevcNominalRange", 0) == 1,
        .nColorPrimaries = static_cast<int32_t>(Integer("HevcOutColorPrimaries", 1)),
        .nTransfer = static_cast<int32_t>(Integer("HevcOutColorTransferChar", 1)),
        .nMatrix = 1};
    std::unique_ptr<CHevcEncoder> pEncoder = CHevcEncoder::Open(settings);
    if (!pEncoder)
        return VideoRuntime_Fail;
    {
        // Opening the encoder is done outside the lock; only the finished one is published under
        // it.
        const std::scoped_lock lock(m_mutex);
        m_pEncoder = std::move(pEncoder);
        // EncodeOne compares against these, so the first picture causes no needless
        // reconfiguration.
        m_nAppliedBitrate = settings.nTargetBitrate;
        m_nAppliedVbv = settings.nVbvBufferBits;
        m_eFormat = eFormat;
        m_nWidth = nWidth;
        m_nHeight = nHeight;
        m_bInitialized = true;
        m_bDraining = false;
        // Makes the next submitted picture a key picture with headers, so that a new stream can be
        // decoded from its start.
        m_bFirstPicture = true;
    }
    // Started last, when the state that EncodeLoop reads is complete. Terminate has already joined
    // any earlier thread.
    m_thread = std::jthread([this](std::stop_token stop) { EncodeLoop(stop); });
    if (control)
        ++(*control)->unVideoRuntimeEncoders;
    return VideoRuntime_Ok;
}

// The caller receives the new object with its one reference and has to release it.
EVideoRuntimeResult CRuntimeEncoder::GetCaps(CRuntimeCaps*& pCaps) {
    pCaps = new CRuntimeCaps;
    const uint64_t ulMaxBitrate = MaxBitrate();
    const int64_t nRate = std::max<int64_t>(1, Integer("HevcFrameRate", 90));
    // Rounds partial blocks up: 1920 x 1080 gives 30 * 17 = 510, which at 90 frames is 45900
    // blocks per second. Before the first Init the sides are 0 and so is the result.
    const int64_t nBlocks = int64_t{(m_nWidth + 63) / 64} * ((m_nHeight + 63) / 64);
    const std::array<std::pair<const char*, VideoRuntimeVariant_t>, 8> capabilities{{
        {"HevcSupportSliceOutput", VideoRuntimeVariant_t::Bool(true)},
        {"HevcMaxBitrate", VideoRuntimeVariant_t::Int64(static_cast<int64_t>(ulMaxBitrate))},
        {"HevcMaxTier", VideoRuntimeVariant_t::Int64(1)},
        {"HevcMaxLevel", VideoRuntimeVariant_t::Int64(186)},
        {"HevcMaxThroughput", VideoRuntimeVariant_t::Int64(k_nOwnThroughput)},
        {"HevcRequestedThroughput", VideoRuntimeVariant_t::Int64(nBlocks * nRate)},
        {"HevcROIMap", VideoRuntimeVariant_t::Bool(true)},
        {"HevcQueryTimeoutSupport", VideoRuntimeVariant_t::Bool(true)},
    }};
    for (const auto& [pchName, value] : capabilities)
        pCaps->VideoRuntimeObject_t::SetProperty(pchName, value);
    pCaps->input = {{k_nMinSide, k_nMaxWidth}, {k_nMinSide, k_nMaxHeight}};
    return VideoRuntime_Ok;
}

// Queues the surface without waiting for the encoding. The thread reads the pixels later and
// outside the lock, so they must not change until the picture is encoded.
EVideoRuntimeResult CRuntimeEncoder::SubmitInput(CRuntimeSurface& surface) {
    const std::optional<CVendorControl> control = CVendorControl::Open();
    if (control && ((*control)->unFailingVideoRuntimeCalls & VideoRuntimeCall_SubmitInput))
        return VideoRuntime_Fail;
    const std::scoped_lock lock(m_mutex);
    // After Drain no picture is taken until Flush or a new Init clears the flag.
    if (!m_bInitialized || m_bDraining)
        return VideoRuntime_NotInitialized;
    if (surface.picture.unWidth != static_cast<uint32_t>(m_nWidth) ||
        surface.picture.unHeight != static_cast<uint32_t>(m_nHeight) ||
        surface.picture.bTenBit != (m_eFormat == VideoRuntimeSurface_P010))
        return VideoRuntime_InvalidFormat;
    // The seventeenth waiting picture is turned away before a reference is taken, so the caller
    // can submit the same surface again once there is room.
    if (m_input.size() >= k_unInputQueue)
        return VideoRuntime_InputFull;
    VideoRuntimeVariant_t value;
    // The requests come from the surface's own properties, not the encoder's. The result is tested
    // first because value is reused and a miss does not write it.
    const bool bForcedIdr = surface.GetProperty("HevcForcePictureType", value) == VideoRuntime_Ok &&
                            value.eType == VideoRuntimeVariant_Int64 &&
                            value.nValue == k_nPictureIdr;
    const bool bHeaders = surface.GetProperty("HevcInsertHeader", value) == VideoRuntime_Ok &&
                          value.eType == VideoRuntimeVariant_Bool && value.bValue;
    // Matched by a Release in EncodeLoop after encoding, or in Flush if the picture is dropped.
    surface.Acquire();
    m_input.push_back({&surface, bForcedIdr || m_bFirstPicture, bHeaders || m_bFirstPicture});
    m_bFirstPicture = false;
    m_changed.notify_all();
    return VideoRuntime_Ok;
}

// Holds m_mutex except while waiting and inside EncodeOne's encoding, so each change of the queues
// and flags is made under it.
void CRuntimeEncoder::EncodeLoop(std::stop_token stop) {
    std::unique_lock lock(m_mutex);
    while (true) {
        // Wakes for a picture or for a stop request; the stop token is why m_changed is a
        // condition_variable_any. A stall keeps pictures in the queue.
        m_changed.wait(lock, stop, [&] { return !m_input.empty() && !IsStalled(); });
        // Tested before the queue is touched: a stop can arrive with the queue empty, and pictures
        // still waiting are left for Flush to release.
        if (stop.stop_requested())
            return;
        const Queued_t queued = m_input.front();
        m_input.pop_front();
        // While encoded, the picture is in neither queue. This flag keeps QueryOutput from
        // reporting the end of the stream in that gap.
        m_bEncoding = true;
        const bool bEncoded = EncodeOne(queued, lock);
        m_bEncoding = false;
        queued.pSurface->Release();
        m_changed.notify_all();
        if (!bEncoded)
            return;
    }
}

// Entered and left with the lock held, but released in between, so that submitting and querying go
// on during a slow encode.
bool CRuntimeEncoder::EncodeOne(const Queued_t& queued, std::unique_lock<std::mutex>& lock) {
    const int64_t nBitrate = Integer("HevcTargetBitrate", m_nAppliedBitrate);
    const int64_t nVbv = Integer("HevcVBVBufferSize", m_nAppliedVbv);
    // The reference stays good without the lock, because Terminate joins this thread before it
    // resets m_pEncoder.
    CHevcEncoder& encoder = *m_pEncoder;
    lock.unlock();
    // A rate set while pictures wait applies to the next one encoded, not to the next one
    // submitted.
    if (nBitrate != m_nAppliedBitrate || nVbv != m_nAppliedVbv) {
        encoder.Reconfigure(nBitrate, nVbv);
        m_nAppliedBitrate = nBitrate;
        m_nAppliedVbv = nVbv;
    }
    EncodedPicture_t encoded;
    const bool bEncoded =
        encoder.Encode(queued.pSurface->picture, queued.bKey, queued.bHeaders, encoded);
    auto* pData = new CRuntimeData;
    // The output carries its surface's properties, which lets a caller match the two. The data
    // type is written afterwards and so wins over a copied property of that name.
    for (const auto& [sName, value] : queued.pSurface->CopyProperties())
        pData->VideoRuntimeObject_t::SetProperty(sName, value);
    pData->VideoRuntimeObject_t::SetProperty(
        "HevcOutputDataType",
        VideoRuntimeVariant_t::Int64(encoded.bKey ? k_nDataTypeIdr : k_nDataTypeP));
    pData->bits = std::move(encoded.bits);
    lock.lock();
    if (!bEncoded) {
        // Nobody else has seen the object yet, so this deletes it.
        pData->Release();
        return false;
    }
    // The queue takes over the reference that the object was created with.
    m_output.push_back(pData);
    if (const std::optional<CVendorControl> control = CVendorControl::Open())
        ++(*control)->unVideoRuntimePictures;
    return true;
}

// Does not wait. On success the queue's reference passes to the caller; otherwise pData is null.
EVideoRuntimeResult CRuntimeEncoder::QueryOutput(CRuntimeData*& pData) {
    const std::scoped_lock lock(m_mutex);
    pData = nullptr;
    if (!m_bInitialized)
        return VideoRuntime_NotInitialized;
    // Finished pictures go out first, even while draining, so the end is reported only after the
    // last of them.
    if (!m_output.empty()) {
        pData = m_output.front();
        m_output.pop_front();
        return VideoRuntime_Ok;
    }
    // The end needs all three: no new input allowed, none waiting and none being encoded.
    // Otherwise the caller is told to ask again.
    if (m_bDraining && m_input.empty() && !m_bEncoding)
        return VideoRuntime_Eof;
    return VideoRuntime_Repeat;
}

// Drops waiting pictures and uncollected output with their references, and accepts input again
// after a Drain. The encoder and its thread stay as they are.
EVideoRuntimeResult CRuntimeEncoder::Flush() {
    const std::scoped_lock lock(m_mutex);
    if (!m_bInitialized)
        return VideoRuntime_NotInitialized;
    for (const Queued_t& queued : m_input)
        queued.pSurface->Release();
    m_input.clear();
    for (CRuntimeData* pData : m_output)
        pData->Release();
    m_output.clear();
    m_bDraining = false;
    return VideoRuntime_Ok;
}

// Only closes the input; the thread goes on with what is queued, and QueryOutput tells when it is
// done.
EVideoRuntimeResult CRuntimeEncoder::Drain() {
    const std::scoped_lock lock(m_mutex);
    if (!m_bInitialized)
        return VideoRuntime_NotInitialized;
    m_bDraining = true;
    return VideoRuntime_Ok;
}

// Must be called without m_mutex, which the thread needs to wake and to finish its picture. Does
// nothing if no thread was started or it was already joined.
void CRuntimeEncoder::StopThread() {
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
    }
}

// Joining first means that a picture in progress has landed in a queue or been released before
// Flush empties them. The lock is taken only after Flush, which locks the same non-recursive
// mutex. Calling it again, or before Init, does no harm.
EVideoRuntimeResult CRuntimeEncoder::Terminate() {
    StopThread();
    Flush();
    const std::scoped_lock lock(m_mutex);
    m_pEncoder.reset();
    m_bInitialized = false;
    return VideoRuntime_Ok;
}
