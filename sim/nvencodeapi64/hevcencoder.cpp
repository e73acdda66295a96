/*
 * Encodes GPU textures to HEVC in software with x265, behind an asynchronous session interface.
 * Encode runs on the caller's thread: it records a copy into a readback texture and queues a job,
 * which a single worker thread reads back, encodes and delivers to a bitstream buffer before
 * setting the completion event. Settings and jobs cross between the threads under m_mutex, while
 * the x265 objects and m_inFlight belong to the worker until the destructor has joined it.
 * Initialize has to succeed before Encode or Reconfigure is accepted. Shared control values can
 * pause the worker, make it hang or inflate its pictures.
 */
#include "nvencodeapi64/hevcencoder.h"

#include "gpu/context.h"
#include "gpu/device.h"
#include "gpu/resource.h"
#include "motionmatch/lumapicture.h"
#include "vendorcontrol/vendorcontrol.h"

#include <x265.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

// HEVC numbers its parameter sets consecutively, VPS 32, SPS 33 and PPS 34, so FinishOldest can
// select all three with one range check between these two constants.
constexpr uint8_t k_unVpsNalType = 32;
constexpr uint8_t k_unPpsNalType = 34;
/// Two planes of 16-bit samples, the 10-bit counterpart of NV12.
constexpr auto k_eP010 = static_cast<gpu::EFormat>(104);
constexpr uint8_t k_unFillerNalType = 38;
/// Beyond the frame transport's limit of 2 MiB.
constexpr size_t k_unOversizedBytes = 0x200000 + 0x10000;
constexpr auto k_pausedPollInterval = std::chrono::milliseconds(5);

// Copies the payloads because x265 owns that memory and reuses it on its next encode call. The
// payloads already carry start codes, so plain concatenation gives a valid byte stream.
void AppendNals(const x265_nal* pNals, uint32_t unCount, std::vector<std::byte>& bits) {
    for (uint32_t i = 0; i < unCount; ++i) {
        const auto* pBytes = reinterpret_cast<const std::byte*>(pNals[i].payload);
        bits.insert(bits.end(), pBytes, pBytes + pNals[i].sizeBytes);
    }
}

bool HasVps(const x265_nal* pNals, uint32_t unCount) {
    return std::any_of(pNals, pNals + unCount,
                       [](const x265_nal& nal) { return nal.type == k_unVpsNalType; });
}

/// A filler unit that decoders skip, making the picture as large as a test asks.
void PadBeyondLimit(std::vector<std::byte>& bits) {
    // The min keeps the unsigned subtraction from wrapping when the picture is already larger. A
    // picture of 100,000 bytes gets 2,162,688 - 100,000 = 2,062,688 filler bytes and, with the
    // five header bytes and the trailing one, ends at 2,162,694.
    const size_t unFill = k_unOversizedBytes - std::min(bits.size(), k_unOversizedBytes);
    // A three-byte start code, then the two-byte NAL header: the type sits one bit up in the first
    // byte (38 << 1 = 0x4C), and the 1 in the second means layer 0, lowest temporal level.
    const std::byte header[] = {std::byte{0}, std::byte{0}, std::byte{1},
                                std::byte{k_unFillerNalType << 1}, std::byte{1}};
    bits.insert(bits.end(), std::begin(header), std::end(header));
    // Runs of 0xFF cannot imitate a start code, so no emulation prevention bytes are needed. The
    // closing 0x80 is the stop bit with its alignment zeros.
    bits.insert(bits.end(), unFill, std::byte{0xFF});
    bits.push_back(std::byte{0x80});
}

} // namespace

// Marks the buffer as awaiting a picture, so that a Lock right after Encode waits or reports
// VideoEnc_NotReady instead of handing out the previous picture.
void CBitstreamBuffer::Begin() {
    const std::scoped_lock lock(m_mutex);
    m_bBusy = true;
}

// Replaces the bits and their metadata under one lock, so a waiter in Lock sees values of the same
// picture. The notification comes after the lock is released, so the woken thread need not block
// on the mutex again.
void CBitstreamBuffer::Finish(std::vector<std::byte> bits, uint32_t unFrameIndex,
                              uint64_t ulTimeStamp, bool bIdr) {
    {
        const std::scoped_lock lock(m_mutex);
        m_bits = std::move(bits);
        m_unFrameIndex = unFrameIndex;
        m_ulTimeStamp = ulTimeStamp;
        m_bIdr = bIdr;
        m_bBusy = false;
    }
    m_finished.notify_all();
}

// Hands out a pointer into m_bits without copying; it holds until the next Finish replaces the
// vector. A buffer already locked gives VideoEnc_LockBusy, and one still busy gives
// VideoEnc_NotReady or blocks, depending on bDoNotWait. A picture that could not be encoded still
// locks successfully, with unSize 0.
NVENCSTATUS CBitstreamBuffer::Lock(VideoEncLockBitstream_t& lock) {
    std::unique_lock guard(m_mutex);
    if (m_bLocked)
        return VideoEnc_LockBusy;
    if (m_bBusy && lock.bDoNotWait)
        return VideoEnc_NotReady;
    m_finished.wait(guard, [this] { return !m_bBusy; });
    m_bLocked = true;
    lock.pData = m_bits.data();
    lock.unSize = static_cast<uint32_t>(m_bits.size());
    lock.unFrameIndex = m_unFrameIndex;
    lock.ulOutputTimeStamp = m_ulTimeStamp;
    lock.bIdr = m_bIdr;
    return VideoEnc_Success;
}

NVENCSTATUS CBitstreamBuffer::Unlock() {
    const std::scoped_lock guard(m_mutex);
    if (!m_bLocked)
        return VideoEnc_InvalidParameter;
    m_bLocked = false;
    return VideoEnc_Success;
}

// The worker must be joined before Drain, which uses the encoder and m_inFlight without a lock.
// The parameters go last because Drain still passes them to picture_init.
CHevcEncoder::~CHevcEncoder() {
    m_thread.request_stop();
    if (m_thread.joinable())
        m_thread.join();
    Drain();
    if (m_pParam)
        m_pApi->param_free(m_pParam);
}

// Reduces the caller's parameters to what the worker needs. Without a pConfig, rate control,
// slices, IDR period and the QP map flag keep the initial values of Settings_t.
CHevcEncoder::Settings_t CHevcEncoder::SettingsFrom(const VideoEncInitializeParams_t& params) {
    Settings_t settings;
    settings.unWidth = params.unEncodeWidth;
    settings.unHeight = params.unEncodeHeight;
    // Whole frames per second, rounded down and at least 1: 90000/1001 gives 89, and a denominator
    // of 0 counts as 1.
    settings.unFrameRate = std::max<uint32_t>(
        params.unFrameRateNumerator / std::max<uint32_t>(params.unFrameRateDenominator, 1), 1);
    settings.unBitDepth = params.eBufferFormat == VideoEncBuffer_YUV420_10Bit ? 10 : 8;
    if (const VideoEncConfig_t* pConfig = params.pConfig) {
        settings.rateControl = pConfig->rateControl;
        settings.unSlices = pConfig->hevc.eSliceMode == VideoEncSlice_Count
                                ? std::max<uint32_t>(pConfig->hevc.unSliceModeData, 1)
                                : 1;
        settings.unIdrPeriod = pConfig->hevc.unIdrPeriod;
        settings.bQpMap = pConfig->rateControl.eQpMapMode == VideoEncQpMap_Delta;
        // Either the buffer format or this field can select ten bits; a value other than 2 does
        // not turn a 10-bit format back to 8.
        if (pConfig->hevc.unPixelBitDepthMinus8 == 2)
            settings.unBitDepth = 10;
    }
    return settings;
}

// Accepts one successful call per object. Asynchronous mode is required because results are
// announced through completion events.
NVENCSTATUS CHevcEncoder::Initialize(const VideoEncInitializeParams_t& params) {
    if (m_bInitialized)
        return VideoEnc_InvalidParameter;
    if (!(params.encodeGuid == k_guidVideoEncCodecHevc) || params.unEncodeWidth == 0 ||
        params.unEncodeHeight == 0 || !params.bAsynchronous)
        return VideoEnc_InvalidParameter;
    if (params.eBufferFormat != VideoEncBuffer_NV12 &&
        params.eBufferFormat != VideoEncBuffer_YUV420_10Bit)
        return VideoEnc_Unsupported;
    // Created before the thread starts, since the worker waits on this fence for each picture's
    // copy.
    m_pHandover = m_device.CreateFence(0, false);
    if (!m_pHandover)
        return VideoEnc_OutOfMemory;
    m_settings = SettingsFrom(params);
    // Makes the first picture open a stream. These fields can be written without m_mutex because
    // the worker does not exist yet.
    m_bRestart = true;
    m_bInitialized = true;
    m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
    return VideoEnc_Success;
}

// Only stores the new settings; the worker picks them up with the next job it takes. Changes of
// bit rate or frame rate alone go through ApplyRate and keep the stream running.
NVENCSTATUS CHevcEncoder::Reconfigure(const VideoEncReconfigureParams_t& params) {
    if (!m_bInitialized)
        return VideoEnc_InvalidParameter;
    const VideoEncInitializeParams_t& init = params.reInitEncodeParams;
    if (init.unEncodeWidth == 0 || init.unEncodeHeight == 0 ||
        init.unEncodeWidth > init.unMaxEncodeWidth || init.unEncodeHeight > init.unMaxEncodeHeight)
        return VideoEnc_InvalidParameter;
    const Settings_t settings = SettingsFrom(init);
    const std::scoped_lock lock(m_mutex);
    // A restart already pending is kept: if one call changes the size and a second changes only
    // the bit rate before the next job, the new size still needs a new stream.
    m_bRestart =
        m_bRestart || params.bResetEncoder || settings.unWidth != m_settings.unWidth ||
        settings.unHeight != m_settings.unHeight || settings.unSlices != m_settings.unSlices ||
        settings.unBitDepth != m_settings.unBitDepth || settings.bQpMap != m_settings.bQpMap;
    m_settings = settings;
    return VideoEnc_Success;
}

// Gives back a null reference for a texture of another device or of a format other than NV12 and
// P010, and Encode refuses a null readback.
gpu::CRef<gpu::ITexture> CHevcEncoder::MakeReadback(gpu::ITexture& texture) {
    const gpu::TextureDesc_t& desc = texture.GetDesc();
    gpu::CRef<gpu::ITexture> pReadback;
    if (&texture.GetDevice() == &m_device &&
        (desc.eFormat == gpu::EFormat::NV12 || desc.eFormat == k_eP010))
        (void)MatchStagingTexture(pReadback, texture);
    return pReadback;
}

// Runs on the worker and fills the job's planes with tightly packed rows. False means that
// stopping was requested before the copy finished, or that the map failed; Run then delivers an
// empty picture.
bool CHevcEncoder::ReadPicture(Job_t& job, std::stop_token stop) {
    // In steps, so that a device that never finishes the copy does not keep the engine from
    // stopping.
    while (!m_pHandover->WaitForValue(job.ulHandover, std::chrono::milliseconds(100)))
        if (stop.stop_requested())
            return false;
    gpu::ITexture& texture = *job.pReadback;
    const gpu::TextureDesc_t& desc = texture.GetDesc();
    // The copy is done, so the map does not wait: the lock is held only while the bytes move.
    const std::scoped_lock lock(m_device.GetContextMutex());
    gpu::IContext& context = m_device.GetImmediateContext();
    gpu::Mapped_t mapped;
    if (context.Map(texture, 0, gpu::EMapType::Read, mapped) != gpu::EResult::Ok)
        return false;
    // Each plane read on its own: the chroma rows follow the luma rows.
    const uint32_t unSample = desc.eFormat == k_eP010 ? 2 : 1;
    // Serves both planes: a chroma row holds half as many positions but two samples at each. At a
    // width of 1920 that is 1920 bytes for NV12 and 3840 for P010.
    const uint32_t unRowBytes = desc.unWidth * unSample;
    const auto* pBytes = static_cast<const uint8_t*>(mapped.pData);
    // Goes row by row because the mapped pitch may exceed the row's bytes. With 1920-byte rows and
    // a pitch of 2048, row 2 is read at offset 4096 and written at 3840.
    const auto copyPlane = [&](Plane_t& plane, const uint8_t* pFirst, uint32_t unRows) {
        plane.unStride = unRowBytes;
        plane.bytes.resize(static_cast<size_t>(unRowBytes) * unRows);
        for (uint32_t unRow = 0; unRow < unRows; ++unRow)
            std::memcpy(plane.bytes.data() + static_cast<size_t>(unRow) * unRowBytes,
                        pFirst + static_cast<size_t>(unRow) * mapped.unRowPitch, unRowBytes);
    };
    copyPlane(job.luma, pBytes, desc.unHeight);
    // The chroma offset counts in mapped pitch, not in packed rows: a pitch of 2048 and a height
    // of 1080 put it at byte 2,211,840, followed by 540 rows.
    copyPlane(job.chroma, pBytes + static_cast<size_t>(mapped.unRowPitch) * desc.unHeight,
              desc.unHeight / 2);
    context.Unmap(texture, 0);
    job.pReadback = nullptr;
    return true;
}

// Returns once the job is queued, so success says nothing yet about the encoded result. An
// end-of-stream job needs only its completion event; textures, sizes and output buffer are checked
// for pictures alone.
NVENCSTATUS CHevcEncoder::Encode(const VideoEncPictureParams_t& params, gpu::ITexture* pInput,
                                 gpu::ITexture* pReadback) {
    if (!m_bInitialized || !params.pCompletionEvent)
        return VideoEnc_InvalidParameter;
    Job_t job{.params = params};
    job.bEndOfStream = (params.unEncodePicFlags & VideoEncPicture_EndOfStream) != 0;
    if (!job.bEndOfStream) {
        if (!pInput || !pReadback || !params.pOutputBitstream || params.unInputWidth == 0)
            return VideoEnc_InvalidParameter;
        {
            const std::scoped_lock lock(m_mutex);
            if (params.unInputWidth != m_settings.unWidth ||
                params.unInputHeight != m_settings.unHeight)
                return VideoEnc_InvalidParameter;
        }
        // ReadPicture takes size and sample width from the readback's description, so the two
        // textures have to agree.
        const gpu::TextureDesc_t& desc = pInput->GetDesc();
        const gpu::TextureDesc_t& readback = pReadback->GetDesc();
        if (&pInput->GetDevice() != &m_device || desc.unWidth != readback.unWidth ||
            desc.unHeight != readback.unHeight || desc.eFormat != readback.eFormat)
            return VideoEnc_InvalidParameter;
        // Recorded behind the caller's own work on the texture; nothing here waits for the GPU.
        const std::scoped_lock lock(m_device.GetContextMutex());
        gpu::IContext& context = m_device.GetImmediateContext();
        context.CopyTextureRegion(*pReadback, 0, 0, 0, *pInput, 0, nullptr);
        // Signalled after the copy on the same context, so the fence reaches this value only once
        // the copy is done. Counting under the context mutex keeps the values rising in submission
        // order.
        context.Signal(*m_pHandover, ++m_ulHandovers);
        // Submits the recorded commands; otherwise the copy and signal could stay in the context's
        // buffer while the worker waits for them.
        context.Flush();
        job.pReadback = pReadback;
        job.ulHandover = m_ulHandovers;
        // Copied into the job, because the worker reads the map after this call has returned.
        if (params.pQpDeltaMap)
            job.qpMap.assign(params.pQpDeltaMap, params.pQpDeltaMap + params.unQpDeltaMapSize);
        // Has to precede queueing. If the worker could finish the picture first, this Begin would
        // mark the buffer busy again with no Finish to follow.
        static_cast<CBitstreamBuffer*>(params.pOutputBitstream)->Begin();
    }
    {
        const std::scoped_lock lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_jobAdded.notify_one();
    return VideoEnc_Success;
}

// The worker's loop: each round takes one job with the settings current at that moment, then
// encodes it, ends the stream or delivers it empty.
void CHevcEncoder::Run(std::stop_token stop) {
    const std::optional<CVendorControl> control = CVendorControl::Open();
    while (true) {
        Job_t job;
        Settings_t settings;
        bool bRestart = false;
        {
            std::unique_lock lock(m_mutex);
            // After a stop request this wait still returns true while jobs are queued, so the loop
            // works through them before it ends. If the engine is paused, WaitWhilePaused returns
            // false instead and the queued jobs are left undelivered.
            if (!m_jobAdded.wait(lock, stop, [this] { return !m_jobs.empty(); }) ||
                !WaitWhilePaused(control, lock, stop))
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            settings = m_settings;
            // An end-of-stream job also clears the request, which loses nothing: its Drain closes
            // the encoder, and a null m_pEncoder makes the next picture open a stream anyway.
            bRestart = std::exchange(m_bRestart, false) && !job.bEndOfStream;
        }
        if (HangsOn(job))
            continue;
        if (job.bEndOfStream) {
            // Every picture before it comes out, then its event tells the caller so; the next
            // picture starts a new stream.
            Drain();
            SetEvent(job.params.pCompletionEvent);
            continue;
        }
        if (!ReadPicture(job, stop)) {
            // The stream that was asked for starts with the next picture that can be read.
            if (bRestart) {
                const std::scoped_lock lock(m_mutex);
                m_bRestart = true;
            }
            FinishEmpty(job.params);
            continue;
        }
        if ((bRestart || !m_pEncoder) && !OpenStream(settings)) {
            FinishEmpty(job.params);
            continue;
        }
        // Does nothing right after OpenStream, which has just recorded these same settings as the
        // stream's own.
        ApplyRate(settings);
        EncodeJob(job);
    }
}

bool CHevcEncoder::OpenStream(const Settings_t& settings) {
    // Comes first because the old stream's remaining pictures are flushed with the old m_pApi and
    // m_pParam, both replaced below.
    Drain();
    if (m_pParam)
        m_pApi->param_free(m_pParam);
    // x265 has a separate function table for each bit depth, and null means that this depth is not
    // available. Parameters, pictures and encoder all have to come from the same table.
    m_pApi = x265_api_get(static_cast<int>(settings.unBitDepth));
    if (!m_pApi)
        return false;
    m_pParam = m_pApi->param_alloc();
    // The preset writes many fields, so it must run before the individual assignments below or it
    // would overwrite them.
    m_pApi->param_default_preset(m_pParam, "ultrafast", "zerolatency");
    x265_param& param = *m_pParam;
    param.logLevel = X265_LOG_NONE;
    param.sourceWidth = static_cast<int>(settings.unWidth);
    param.sourceHeight = static_cast<int>(settings.unHeight);
    param.internalCsp = X265_CSP_I420;
    param.internalBitDepth = static_cast<int>(settings.unBitDepth);
    param.fpsNum = settings.unFrameRate;
    param.fpsDenom = 1;
    // Without B-frames, lookahead or parallel frames, x265 has no need to hold pictures back, and
    // they leave in the order they entered. FinishOldest relies on that order.
    param.bframes = 0;
    param.lookaheadDepth = 0;
    param.frameNumThreads = 1;
    param.numaPools = "none";
    // Key pictures then carry their parameter sets in the output itself, which is where
    // FinishOldest collects them.
    param.bRepeatHeaders = 1;
    param.bAnnexB = 1;
    // A period of 0 becomes -1, x265's value for no periodic key pictures. Closed GOPs make key
    // pictures IDR, the type FinishOldest tests for.
    param.keyframeMax = settings.unIdrPeriod ? static_cast<int>(settings.unIdrPeriod) : -1;
    param.bOpenGOP = 0;
    // The slice count is kept with the stream, but its pictures are one slice each: the
    // headset's decoder does not rebuild x265's predicted pictures of several slices.
    param.maxSlices = 1;
    // The block offsets ride on x265's adaptive quantisation, at a strength that leaves the map
    // alone to count (at 0 exactly, x265 skips the offsets).
    param.rc.aqMode = settings.bQpMap ? X265_AQ_VARIANCE : X265_AQ_NONE;
    param.rc.aqStrength = 0.01f;
    // Matches the 16×16 blocks for which EncodeJob writes offsets.
    param.rc.qgSize = 16;
    param.rc.rateControlMode = X265_RC_ABR;
    // x265 counts in kilobits: 50,000,000 bits per second becomes 50,000. Anything below 1000
    // would round to 0, so it is raised to 1.
    param.rc.bitrate =
        std::max<int>(static_cast<int>(settings.rateControl.unAverageBitRate / 1000), 1);
    param.rc.vbvMaxBitrate = static_cast<int>(settings.rateControl.unMaxBitRate / 1000);
    param.rc.vbvBufferSize = static_cast<int>(settings.rateControl.unVbvBufferSize / 1000);
    m_pEncoder = m_pApi->encoder_open(m_pParam);
    if (!m_pEncoder)
        return false;
    // Sets kept from the previous stream must not be put in front of this one's pictures.
    m_parameterSets.clear();
    m_streamSettings = settings;
    return true;
}

// Adjusts rate and frame rate on the open encoder, without a new stream or key picture. It
// compares with what the stream runs at, so unchanged settings cost no reconfiguration.
void CHevcEncoder::ApplyRate(const Settings_t& settings) {
    const VideoEncRateControl_t& rate = settings.rateControl;
    const VideoEncRateControl_t& applied = m_streamSettings.rateControl;
    if (rate.unAverageBitRate == applied.unAverageBitRate &&
        rate.unMaxBitRate == applied.unMaxBitRate &&
        rate.unVbvBufferSize == applied.unVbvBufferSize &&
        settings.unFrameRate == m_streamSettings.unFrameRate)
        return;
    m_pParam->rc.bitrate = std::max<int>(static_cast<int>(rate.unAverageBitRate / 1000), 1);
    m_pParam->rc.vbvMaxBitrate = static_cast<int>(rate.unMaxBitRate / 1000);
    m_pParam->rc.vbvBufferSize = static_cast<int>(rate.unVbvBufferSize / 1000);
    m_pParam->fpsNum = settings.unFrameRate;
    // The new values are recorded only if x265 accepts them, so a refused change is tried again
    // with the next picture.
    if (m_pApi->encoder_reconfig(m_pEncoder, m_pParam) == 0)
        m_streamSettings = settings;
}

// Converts the job's planes to the layout x265 takes, attaches the optional QP offsets and submits
// the picture. Sizes and depth come from m_streamSettings, the settings the open encoder was made
// with.
void CHevcEncoder::EncodeJob(Job_t& job) {
    x265_picture picture;
    m_pApi->picture_init(m_pParam, &picture);
    picture.planes[0] = job.luma.bytes.data();
    picture.stride[0] = static_cast<int>(job.luma.unStride);
    // x265 takes planar chroma: the interleaved plane is split into Cb and Cr.
    const uint32_t unSample = m_streamSettings.unBitDepth > 8 ? 2 : 1;
    const uint32_t unChromaWidth = m_streamSettings.unWidth / 2;
    const uint32_t unChromaRows = m_streamSettings.unHeight / 2;
    std::vector<uint8_t> cb(static_cast<size_t>(unChromaWidth) * unChromaRows * unSample);
    std::vector<uint8_t> cr(cb.size());
    for (uint32_t unRow = 0; unRow < unChromaRows; ++unRow)
        for (uint32_t unColumn = 0; unColumn < unChromaWidth; ++unColumn) {
            const uint8_t* pPair =
                job.chroma.bytes.data() + unRow * job.chroma.unStride + 2 * unColumn * unSample;
            const size_t unAt = (static_cast<size_t>(unRow) * unChromaWidth + unColumn) * unSample;
            // For column 3 in 8 bits, Cb is byte 6 and Cr byte 7 of the row, and both go to
            // position 3 of their planes. In 10 bits they are at bytes 12 and 14 and go to byte 6.
            std::memcpy(&cb[unAt], pPair, unSample);
            std::memcpy(&cr[unAt], pPair + unSample, unSample);
        }
    if (unSample == 2) {
        // P010 keeps its ten bits at the top of each sample.
        for (std::vector<uint8_t>* pPlane : {&job.luma.bytes, &cb, &cr}) {
            auto* pSamples = reinterpret_cast<uint16_t*>(pPlane->data());
            // Moves full scale 0xFFC0 down to 1023, the range x265 expects at a bit depth of 10.
            // The luma is changed in place, as the job's copy is not used again.
            for (size_t i = 0; i < pPlane->size() / 2; ++i)
                pSamples[i] = static_cast<uint16_t>(pSamples[i] >> 6);
        }
    }
    picture.planes[1] = cb.data();
    picture.planes[2] = cr.data();
    picture.stride[1] = picture.stride[2] = static_cast<int>(unChromaWidth * unSample);
    picture.bitDepth = static_cast<int>(m_streamSettings.unBitDepth);
    picture.pts = static_cast<int64_t>(job.params.ulInputTimeStamp);
    const uint32_t unFlags = job.params.unEncodePicFlags;
    // A request for a plain intra picture also gives an IDR. Without either flag, the type set by
    // picture_init leaves the choice to x265.
    if (unFlags & (VideoEncPicture_ForceIdr | VideoEncPicture_ForceIntra))
        picture.sliceType = X265_TYPE_IDR;

    // Offsets per 16×16 block, from the map's 32×32 blocks.
    std::vector<float> offsets;
    if (m_streamSettings.bQpMap && !job.qpMap.empty()) {
        // The 16×16 grid rounds up but the map's grid rounds down, so edge blocks reuse the last
        // map entry. A height of 1080 gives 68 rows of 16 and 33 of 32: row 67 would fall on map
        // row 33 and is clamped to 32.
        const uint32_t unColumns16 = (m_streamSettings.unWidth + 15) / 16;
        const uint32_t unRows16 = (m_streamSettings.unHeight + 15) / 16;
        const uint32_t unColumns32 = m_streamSettings.unWidth / 32;
        const uint32_t unRows32 = m_streamSettings.unHeight / 32;
        offsets.resize(static_cast<size_t>(unColumns16) * unRows16);
        for (uint32_t unRow = 0; unRow < unRows16; ++unRow)
            for (uint32_t unColumn = 0; unColumn < unColumns16; ++unColumn) {
                const uint32_t unMapRow = std::min(unRow / 2, unRows32 - 1);
                const uint32_t unMapColumn = std::min(unColumn / 2, unColumns32 - 1);
                const size_t unAt = static_cast<size_t>(unMapRow) * unColumns32 + unMapColumn;
                // Blocks beyond the end of a map that is too short get no offset.
                offsets[static_cast<size_t>(unRow) * unColumns16 + unColumn] =
                    unAt < job.qpMap.size() ? job.qpMap[unAt] : 0;
            }
        picture.quantOffsets = offsets.data();
    }

    // Queued before the encode call, because the picture may come out of that same call and
    // FinishOldest takes its parameters from here.
    m_inFlight.push_back(job.params);
    x265_nal* pNals = nullptr;
    uint32_t unNals = 0;
    x265_picture output;
    m_pApi->picture_init(m_pParam, &output);
    // When no picture comes out, the entry stays in m_inFlight until a later call or Drain
    // finishes it.
    if (m_pApi->encoder_encode(m_pEncoder, &pNals, &unNals, &picture, &output) > 0)
        FinishOldest(pNals, unNals, output);
}

// Ends the stream: a null input picture makes x265 flush, one picture per call, until it has none
// left or nothing is awaited. m_pEncoder is null afterwards, which makes a second call harmless
// and the next picture open a new stream.
void CHevcEncoder::Drain() {
    if (!m_pEncoder)
        return;
    x265_nal* pNals = nullptr;
    uint32_t unNals = 0;
    x265_picture output;
    m_pApi->picture_init(m_pParam, &output);
    while (!m_inFlight.empty() &&
           m_pApi->encoder_encode(m_pEncoder, &pNals, &unNals, nullptr, &output) > 0)
        FinishOldest(pNals, unNals, output);
    // What x265 kept back is lost with its stream: those pictures come out empty.
    while (!m_inFlight.empty()) {
        FinishEmpty(m_inFlight.front());
        m_inFlight.pop_front();
    }
    m_pApi->encoder_close(m_pEncoder);
    m_pEncoder = nullptr;
}

// Called with m_mutex held. Each timed wait releases it, so Encode can go on adding jobs, and the
// published count is refreshed on every round. False means that a stop was requested during the
// pause.
bool CHevcEncoder::WaitWhilePaused(const std::optional<CVendorControl>& control,
                                   std::unique_lock<std::mutex>& lock, std::stop_token stop) {
    if (!control || !(*control)->bVideoEncPaused)
        return true;
    // No event crosses from the test's process: the engine looks at the flag again every few
    // milliseconds.
    while ((*control)->bVideoEncPaused) {
        (*control)->unVideoEncWaitingJobs = static_cast<uint32_t>(m_jobs.size());
        m_jobAdded.wait_for(lock, stop, k_pausedPollInterval,
                            [&] { return !(*control)->bVideoEncPaused; });
        if (stop.stop_requested())
            return false;
    }
    (*control)->unVideoEncWaitingJobs = 0;
    return true;
}

bool CHevcEncoder::HangsOn(const Job_t& job) {
    if (m_unHang == VideoEncHang_None) {
        const std::optional<CVendorControl> control = CVendorControl::Open();
        if (!control || (*control)->unVideoEncHang == VideoEncHang_None)
            return false;
        // The mode is latched for the life of this encoder: clearing the shared value later does
        // not revive it, and the session is counted as hung only once.
        m_unHang = (*control)->unVideoEncHang;
        ++(*control)->unVideoEncHungSessions;
    }
    // The job is dropped unfinished: its buffer stays busy and its event unset.
    if (job.bEndOfStream && m_unHang == VideoEncHang_Pictures)
        SetEvent(job.params.pCompletionEvent);
    return true;
}

// A new buffer or event may be allocated at the address of a forgotten one; without this,
// deliveries to it would be dropped.
void CHevcEncoder::Adopt(const void* pObject) {
    const std::scoped_lock lock(m_deliveryMutex);
    m_forgotten.erase(pObject);
}

// Once this returns, Deliver and SetEvent skip the pointer without dereferencing it, so its owner
// may destroy the object even while jobs still name it.
void CHevcEncoder::Forget(const void* pObject) {
    // Waits for a delivery to it that has begun.
    const std::scoped_lock lock(m_deliveryMutex);
    m_forgotten.insert(pObject);
}

// The buffer is finished before the event is set, so a caller woken by the event finds the picture
// ready. If either object has been forgotten, neither is touched.
void CHevcEncoder::Deliver(const VideoEncPictureParams_t& params, std::vector<std::byte> bits,
                           bool bIdr) {
    const std::scoped_lock lock(m_deliveryMutex);
    if (m_forgotten.contains(params.pOutputBitstream) ||
        m_forgotten.contains(params.pCompletionEvent))
        return;
    static_cast<CBitstreamBuffer*>(params.pOutputBitstream)
        ->Finish(std::move(bits), params.unFrameIndex, params.ulInputTimeStamp, bIdr);
    params.pCompletionEvent->Set();
}

void CHevcEncoder::SetEvent(os::CEvent* pEvent) {
    const std::scoped_lock lock(m_deliveryMutex);
    if (!m_forgotten.contains(pEvent))
        pEvent->Set();
}

// Completes a picture that has no output, so a caller waiting on its event or buffer wakes up with
// zero bytes instead of waiting on.
void CHevcEncoder::FinishEmpty(const VideoEncPictureParams_t& params) {
    Deliver(params, {}, false);
}

// Pairs x265's output with the oldest submitted parameters purely by order, then assembles the
// bytes and delivers them.
void CHevcEncoder::FinishOldest(const x265_nal* pNals, uint32_t unNals,
                                const x265_picture& output) {
    if (m_inFlight.empty())
        return;
    const VideoEncPictureParams_t params = m_inFlight.front();
    m_inFlight.pop_front();
    std::vector<std::byte> bits;
    const bool bIdr = output.sliceType == X265_TYPE_IDR;
    // Parameter sets go with key pictures: a decoder may take sets repeated in the middle of
    // a stream for the start of a new one.
    const bool bNeedsHeaders =
        bIdr && (params.unEncodePicFlags & VideoEncPicture_OutputSpsPps) && !HasVps(pNals, unNals);
    if (HasVps(pNals, unNals)) {
        // The key picture's own parameter sets, for the pictures after it that are to repeat
        // them: a decoder takes sets that differ from those of the stream as a new stream.
        m_parameterSets.clear();
        for (uint32_t i = 0; i < unNals; ++i)
            if (pNals[i].type >= k_unVpsNalType && pNals[i].type <= k_unPpsNalType)
                AppendNals(&pNals[i], 1, m_parameterSets);
    }
    // The sets have to come before the slices that refer to them.
    if (bNeedsHeaders)
        bits = m_parameterSets;
    AppendNals(pNals, unNals, bits);
    const std::optional<CVendorControl> control = CVendorControl::Open();
    if (control && !bits.empty()) {
        uint32_t unOversized = (*control)->unVideoEncOversizedPictures;
        // Takes one unit from a counter that other threads or processes may change too. A failed
        // exchange reloads unOversized, and the loop gives up at 0, so the counter cannot wrap:
        // from 2, this picture leaves 1 and is padded.
        while (unOversized != 0 && !(*control)->unVideoEncOversizedPictures.compare_exchange_weak(
                                       unOversized, unOversized - 1)) {
        }
        if (unOversized != 0)
            PadBeyondLimit(bits);
        // Counted before Deliver, so the totals already include this picture when the caller's
        // event fires. Pictures without bytes are not counted.
        ++(*control)->unVideoEncPictures;
        if (bIdr)
            ++(*control)->unVideoEncIdrPictures;
    }
    Deliver(params, std::move(bits), bIdr);
}
