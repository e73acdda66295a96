/*
 * Lends buffers for incoming frames, decodes the finished HEVC frames on one worker thread and
 * keeps the newest picture for readers. SubmitFrame copies a frame into a queue, Decoder takes it
 * out, Decode feeds libde265, KeepPicture stores the result and Acknowledge reports back. Three
 * mutexes guard the buffers, the queue and the shared results, and no method here takes one while
 * holding another. The libde265 context and m_bAwaitingKey have no lock, because once the thread
 * runs only that thread uses them; ResetDecoder therefore just leaves a flag for it. A description
 * has to arrive before its frame is submitted or decoded to be matched with it.
 */
#include "tethraheadset/headsetvideo.h"

#include "vrcommon/images/png.h"
#include "vrcore/encoding.h"
#include "vrcore/log.h"

#include <libde265/de265.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

using namespace TRLFECLayout;

/// Descriptions kept for frames not yet decoded.
constexpr size_t k_unDescriptionsKept = 64;

de265_decoder_context* Context(void* pDecoder) {
    return static_cast<de265_decoder_context*>(pDecoder);
}

/// HEVC's NAL unit types that a stream starts with.
constexpr uint8_t k_unVpsUnit = 32;
constexpr uint8_t k_unFirstIdrUnit = 19;
constexpr uint8_t k_unLastIdrUnit = 20;

/// Whether an Annex B access unit opens with its parameter sets and holds an IDR picture, so
/// that a decoder can start a stream with it.
bool StartsAStream(const std::vector<std::byte>& bytes) {
    bool bFirst = true;
    bool bVpsFirst = false;
    bool bIdr = false;
    // The bound leaves room for the header byte after the start code. A four-byte start code
    // matches too, one byte later, at its second zero.
    for (size_t i = 0; i + 3 < bytes.size(); ++i) {
        if (bytes[i] != std::byte{0} || bytes[i + 1] != std::byte{0} ||
            bytes[i + 2] != std::byte{1})
            continue;
        // The type sits in bits 1 to 6 of the header byte: 0x40 gives 32, a VPS, and 0x26 gives
        // 19, an IDR picture.
        const auto unType =
            static_cast<uint8_t>(std::to_integer<uint8_t>(bytes[i + 3]) >> 1 & 0x3F);
        if (bFirst)
            bVpsFirst = unType == k_unVpsUnit;
        bFirst = false;
        bIdr = bIdr || (unType >= k_unFirstIdrUnit && unType <= k_unLastIdrUnit);
        // Together with the loop's own step this lands on the header byte just read.
        i += 2;
    }
    return bVpsFirst && bIdr;
}

// Adding 0.5 before the cast truncates rounds to nearest: 99.6 becomes 100, while -3 ends at 0 and
// 300 at 255.
uint8_t Clamp8(double flValue) {
    return static_cast<uint8_t>(std::clamp(flValue + 0.5, 0.0, 255.0));
}

} // namespace

CHeadsetVideo::CHeadsetVideo(Clock_t clock, Sender_t send)
    : m_clock(std::move(clock)), m_send(std::move(send)), m_pDecoder(de265_new_decoder()) {
    // Started last, when the decoder context and all the members that the thread uses exist.
    m_decoder = std::jthread([this](std::stop_token stop) { Decoder(stop); });
}

CHeadsetVideo::~CHeadsetVideo() {
    // The wait in Decoder still returns true while work is queued, so frames already submitted are
    // decoded, and possibly acknowledged, before join returns. The sender must stay callable until
    // then, and the context may be freed only afterwards.
    m_decoder.request_stop();
    m_decoder.join();
    de265_free_decoder(Context(m_pDecoder));
}

// Allocates only when no returned buffer is free, so free and lent ones together stay within
// k_unBuffers. With all of them lent the caller gets an empty span. A reused buffer still holds
// the bytes of its earlier frame.
std::span<std::byte> CHeadsetVideo::AcquireFrameBuffer(uint16_t) {
    const std::scoped_lock lock(m_bufferMutex);
    std::unique_ptr<std::byte[]> pBuffer;
    if (!m_freeBuffers.empty()) {
        pBuffer = std::move(m_freeBuffers.back());
        m_freeBuffers.pop_back();
    } else if (m_lentBuffers.size() < k_unBuffers) {
        pBuffer = std::make_unique<std::byte[]>(k_unMaxExpectedFrameBytes);
    } else {
        return {};
    }
    std::byte* pData = pBuffer.get();
    m_lentBuffers.emplace(pData, std::move(pBuffer));
    return {pData, k_unMaxExpectedFrameBytes};
}

// A pointer that is not on loan, such as one that ResetDecoder has already taken back, is ignored.
void CHeadsetVideo::ReturnBuffer(const std::byte* pData) {
    const std::scoped_lock lock(m_bufferMutex);
    const auto found = m_lentBuffers.find(pData);
    if (found != m_lentBuffers.end()) {
        m_freeBuffers.push_back(std::move(found->second));
        m_lentBuffers.erase(found);
    }
}

void CHeadsetVideo::SetFrameDescription(const TRLFrameDescription_t& description, uint16_t usFrame,
                                        uint32_t) {
    const std::scoped_lock lock(m_stateMutex);
    m_descriptions[usFrame] = description;
    // KeepPicture removes the description of a decoded frame; those of frames that yield no
    // picture stay behind, and this bounds them.
    while (m_descriptions.size() > k_unDescriptionsKept) {
        m_descriptions.erase(m_descriptions.begin());
    }
}

void CHeadsetVideo::ClearFrameDescription(uint32_t unFrameIndex) {
    const std::scoped_lock lock(m_stateMutex);
    // The map is keyed by the 16-bit frame number, not by the frame index, so every entry has to
    // be looked at.
    std::erase_if(m_descriptions,
                  [&](const auto& entry) { return entry.second.unFrameIndex == unFrameIndex; });
}

void CHeadsetVideo::SubmitFrame(std::span<const std::byte> frame, uint16_t usFrame, bool) {
    // The bytes are copied before the buffer goes back, since it may be lent again at once; from
    // then on only work.bytes may be read.
    Work_t work{usFrame, m_clock(), {frame.begin(), frame.end()}};
    ReturnBuffer(frame.data());
    {
        const std::scoped_lock lock(m_stateMutex);
        // For the check below, 65535 followed by 0 gives 0 and is in order, while a repeated
        // number gives 65535 and is counted.
        ++m_counts.unFramesSubmitted;
        // Frame numbers wrap at 16 bits: the next one is less than half the range ahead.
        if (m_lastSubmitted && static_cast<uint16_t>(usFrame - *m_lastSubmitted - 1) >= 0x8000)
            ++m_counts.unOutOfOrder;
        // Set for a late frame too, so 5, 7, 6, 8 counts only the 6.
        m_lastSubmitted = usFrame;
        Assembled_t assembled{usFrame, -1, static_cast<uint32_t>(work.bytes.size()),
                              ComputeCRC32(0, work.bytes.data(), work.bytes.size())};
        // Only looked up here; the entry stays for KeepPicture, which attaches it to the picture.
        if (const auto found = m_descriptions.find(usFrame); found != m_descriptions.end())
            assembled.nFrameIndex = found->second.unFrameIndex;
        m_assembled.push_back(assembled);
        while (m_assembled.size() > k_unAssembledKept)
            m_assembled.pop_front();
    }
    {
        const std::scoped_lock lock(m_workMutex);
        m_work.push_back(std::move(work));
    }
    m_workReady.notify_one();
}

// Queued frames are dropped, but one already being decoded is finished first. Frames submitted
// after this call wait behind the reset, because Decoder checks the flag before the queue.
void CHeadsetVideo::ResetDecoder() {
    {
        const std::scoped_lock lock(m_stateMutex);
        m_lastSubmitted.reset();
    }
    {
        const std::scoped_lock lock(m_bufferMutex);
        // Spans lent before the reset no longer belong to their holder, as these buffers can be
        // handed out again.
        for (auto& [pData, pBuffer] : m_lentBuffers) {
            m_freeBuffers.push_back(std::move(pBuffer));
        }
        m_lentBuffers.clear();
    }
    {
        const std::scoped_lock lock(m_workMutex);
        m_work.clear();
        m_bResetPending = true;
    }
    m_workReady.notify_one();
}

void CHeadsetVideo::Decoder(std::stop_token stop) {
    while (true) {
        Work_t work;
        {
            std::unique_lock lock(m_workMutex);
            // False only when a stop is requested with neither work nor a reset left.
            if (!m_workReady.wait(lock, stop, [&] { return !m_work.empty() || m_bResetPending; }))
                return;
            // Resets requested before the thread gets here merge into one, and unResets counts
            // them once.
            if (std::exchange(m_bResetPending, false)) {
                // Released so that SubmitFrame is not held up while libde265 resets.
                lock.unlock();
                de265_reset(Context(m_pDecoder));
                m_bAwaitingKey = true;
                const std::scoped_lock stateLock(m_stateMutex);
                ++m_counts.unResets;
                continue;
            }
            work = std::move(m_work.front());
            m_work.pop_front();
        }
        Decode(work);
    }
}

void CHeadsetVideo::Decode(const Work_t& work) {
    const bool bStartsAStream = StartsAStream(work.bytes);
    if (m_bAwaitingKey && !bStartsAStream) {
        // Such a frame refers to pictures that this decoder never had; neither shown nor
        // acknowledged, so the PC goes on to start a new stream.
        LogInfo("Headset video: frame %u passed over until a stream starts\n", work.usFrame);
        const std::scoped_lock lock(m_stateMutex);
        ++m_counts.unFramesBeforeKey;
        return;
    }
    de265_decoder_context* pContext = Context(m_pDecoder);
    // The frame number travels as the presentation timestamp, which is how KeepPicture learns
    // which frame a returned picture belongs to.
    de265_error eError = de265_push_data(
        pContext, work.bytes.data(), static_cast<int>(work.bytes.size()), work.usFrame, nullptr);
    // Marks the access unit as complete, so its picture can come out without waiting for the next
    // frame's data.
    de265_push_end_of_frame(pContext);
    bool bDecoded = false;
    int nMore = 1;
    while (de265_isOK(eError) && nMore != 0) {
        eError = de265_decode(pContext, &nMore);
        while (const de265_image* pImage = de265_get_next_picture(pContext)) {
            KeepPicture(pImage, static_cast<uint16_t>(de265_get_image_PTS(pImage)));
            bDecoded = true;
        }
        // Running out of input is the normal end of a frame, not a decode error.
        if (eError == DE265_ERROR_WAITING_FOR_INPUT_DATA) {
            eError = DE265_OK;
            break;
        }
    }
    // A frame that yields no picture counts as an error even if libde265 reports none. Returning
    // here also leaves m_bAwaitingKey set when the frame was to start the stream.
    if (!de265_isOK(eError) || !bDecoded) {
        LogInfo("Headset video: frame %u did not decode (%s)\n", work.usFrame,
                de265_get_error_text(eError));
        const std::scoped_lock lock(m_stateMutex);
        ++m_counts.unDecodeErrors;
        return;
    }
    if (bStartsAStream) {
        m_bAwaitingKey = false;
        const std::scoped_lock lock(m_stateMutex);
        ++m_counts.unKeyFrames;
        m_counts.nLastKeyFrame = work.usFrame;
        // KeepPicture has already counted this frame's picture, so the number includes it.
        m_counts.unDecodedAtLastKey = m_counts.unPicturesDecoded;
    }
    Acknowledge(work.usFrame, work.unSubmitTime);
}

void CHeadsetVideo::KeepPicture(const void* pImageIn, uint16_t usFrame) {
    const auto* pImage = static_cast<const de265_image*>(pImageIn);
    Picture_t picture;
    picture.usFrame = usFrame;
    picture.nBitDepth = de265_get_bits_per_pixel(pImage, 0);
    const auto copyPlane = [&](int nChannel, std::vector<uint16_t>& samples, int& nWidth,
                               int& nHeight) {
        nWidth = de265_get_image_width(pImage, nChannel);
        nHeight = de265_get_image_height(pImage, nChannel);
        int nStride = 0;
        const uint8_t* pPlane = de265_get_image_plane(pImage, nChannel, &nStride);
        // Samples deeper than 8 bits take two bytes each. The stride is in bytes and may exceed
        // the row's width, so rows are copied singly into a packed plane.
        const bool bWide = de265_get_bits_per_pixel(pImage, nChannel) > 8;
        samples.resize(size_t(nWidth) * size_t(nHeight));
        for (int nRow = 0; nRow < nHeight; ++nRow) {
            const uint8_t* pRow = pPlane + size_t(nRow) * size_t(nStride);
            for (int nColumn = 0; nColumn < nWidth; ++nColumn) {
                uint16_t usSample = pRow[nColumn];
                if (bWide) {
                    std::memcpy(&usSample, pRow + 2 * nColumn, sizeof(usSample));
                }
                samples[size_t(nRow) * size_t(nWidth) + size_t(nColumn)] = usSample;
            }
        }
    };
    copyPlane(0, picture.y, picture.nWidth, picture.nHeight);
    int nCrWidth = 0, nCrHeight = 0;
    copyPlane(1, picture.cb, picture.nChromaWidth, picture.nChromaHeight);
    copyPlane(2, picture.cr, nCrWidth, nCrHeight);

    // Locked only after the planes are copied, so readers are not held up by that work.
    const std::scoped_lock lock(m_stateMutex);
    const auto found = m_descriptions.find(usFrame);
    m_counts.nLastFrameIndex = -1;
    if (found != m_descriptions.end()) {
        picture.description = found->second;
        m_counts.nLastFrameIndex = found->second.unFrameIndex;
        m_descriptions.erase(found);
    }
    m_lastPicture = std::move(picture);
    ++m_counts.unPicturesDecoded;
    m_counts.nLastFrame = usFrame;
}

// Runs on the decoder thread and calls the sender without a lock held. The submit time was taken
// when the frame was handed over, so the difference to the fresh clock value covers queueing and
// decoding.
void CHeadsetVideo::Acknowledge(uint16_t usFrame, uint32_t unSubmitTime) {
    if (!m_bAcknowledging) {
        return;
    }
    TRLRecord_t record{};
    record.header = {TRLRecordClass_FECControl, TRLFECControl_FrameAcknowledgement, usFrame,
                     sizeof(TRLFrameAcknowledgement_t), usFrame};
    const TRLFrameAcknowledgement_t ack{m_clock(),    unSubmitTime, usFrame,
                                        unSubmitTime, usFrame,      unSubmitTime};
    std::memcpy(record.payload, &ack, sizeof(ack));
    m_send(record);
    const std::scoped_lock lock(m_stateMutex);
    ++m_counts.unAcknowledgements;
}

std::optional<CHeadsetVideo::Picture_t> CHeadsetVideo::LastPicture() const {
    const std::scoped_lock lock(m_stateMutex);
    // A full copy, planes included, so the caller can work on it while decoding goes on.
    return m_lastPicture;
}

CHeadsetVideo::Counts_t CHeadsetVideo::GetCounts() const {
    const std::scoped_lock lock(m_stateMutex);
    return m_counts;
}

std::vector<CHeadsetVideo::Assembled_t> CHeadsetVideo::AssembledFrames() const {
    const std::scoped_lock lock(m_stateMutex);
    return {m_assembled.begin(), m_assembled.end()};
}

std::optional<CHeadsetVideo::Assembled_t> CHeadsetVideo::LastPictureFrame() const {
    const std::scoped_lock lock(m_stateMutex);
    if (!m_lastPicture)
        return std::nullopt;
    // Frame numbers wrap: the newest frame of that number is the picture's.
    const auto found =
        std::find_if(m_assembled.rbegin(), m_assembled.rend(),
                     [&](const auto& frame) { return frame.usFrame == m_lastPicture->usFrame; });
    if (found == m_assembled.rend())
        return std::nullopt;
    return *found;
}

bool CHeadsetVideo::SavePicture(const std::string& sPath) const {
    const std::optional<Picture_t> picture = LastPicture();
    // A picture without chroma planes is refused too, which also keeps the division below from
    // dividing by zero.
    if (!picture || picture->nChromaWidth == 0) {
        return false;
    }
    // Brings deeper samples to the 8-bit scale: at 10 bits the factor is 1/4, so luma 940 becomes
    // 235 and, below, 255.
    const double flScale = 1.0 / double(1 << (picture->nBitDepth - 8));
    const int nSubX = picture->nWidth / picture->nChromaWidth;
    const int nSubY = picture->nHeight / picture->nChromaHeight;
    std::vector<uint8_t> rgb(size_t(picture->nWidth) * size_t(picture->nHeight) * 3);
    for (int nRow = 0; nRow < picture->nHeight; ++nRow) {
        for (int nColumn = 0; nColumn < picture->nWidth; ++nColumn) {
            const size_t unLuma = size_t(nRow) * size_t(picture->nWidth) + size_t(nColumn);
            // Takes the nearest stored chroma sample without interpolation: with nSubX 2, columns
            // 6 and 7 share chroma column 3. The minimum keeps the index inside the plane when the
            // sizes do not divide evenly.
            const size_t unChroma = size_t(std::min(nRow / nSubY, picture->nChromaHeight - 1)) *
                                        size_t(picture->nChromaWidth) +
                                    size_t(std::min(nColumn / nSubX, picture->nChromaWidth - 1));
            // Limited range BT.709 back to full-range RGB.
            const double y = (picture->y[unLuma] * flScale - 16) * (255.0 / 219);
            const double cb = (picture->cb[unChroma] * flScale - 128) * (255.0 / 224);
            const double cr = (picture->cr[unChroma] * flScale - 128) * (255.0 / 224);
            uint8_t* pPixel = &rgb[unLuma * 3];
            pPixel[0] = Clamp8(y + 1.5748 * cr);
            pPixel[1] = Clamp8(y - 0.1873 * cb - 0.4681 * cr);
            pPixel[2] = Clamp8(y + 1.8556 * cb);
        }
    }
    return WritePngFile(sPath, picture->nWidth, picture->nHeight, 3, rgb.data());
}
