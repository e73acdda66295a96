#pragma once

#include "tethra/driver_tethra/link/itrlframereceiver.h"
#include "tethra/driver_tethra/link/trlrecord.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

/// The headset's video decoder, where the frame transport puts whole frames: it lends the
/// buffers the frames are collected in, decodes HEVC on a thread of its own, acknowledges every
/// decoded frame to the PC, and keeps the last decoded picture with its frame description. From
/// its start and after each reset it decodes nothing until a frame starts a stream.
class CHeadsetVideo final : public ITRLFrameRender {
public:
    /// Frames collected at once; a request beyond this gets no buffer.
    static constexpr size_t k_unBuffers = 32;

    /// One decoded picture: its planes as samples (8 or 10 bits), the chroma ones subsampled.
    struct Picture_t {
        uint16_t usFrame = 0;
        int nWidth = 0;
        int nHeight = 0;
        int nChromaWidth = 0;
        int nChromaHeight = 0;
        int nBitDepth = 8;
        std::vector<uint16_t> y;
        std::vector<uint16_t> cb;
        std::vector<uint16_t> cr;
        std::optional<TRLFrameDescription_t> description;
    };
    struct Counts_t {
        uint32_t unFramesSubmitted = 0;
        uint32_t unPicturesDecoded = 0;
        uint32_t unDecodeErrors = 0;
        uint32_t unResets = 0;
        /// Frames passed over at the start and after a reset, until one that starts a stream:
        /// their references are not in the decoder.
        uint32_t unFramesBeforeKey = 0;
        uint32_t unAcknowledgements = 0;
        int32_t nLastFrame = -1;
        /// The frame index that the last picture's description gave; -1 without one.
        int64_t nLastFrameIndex = -1;
        /// Frames that start a stream: parameter sets first, then an IDR picture.
        uint32_t unKeyFrames = 0;
        int32_t nLastKeyFrame = -1;
        /// The pictures decoded up to and with the last frame that started a stream.
        uint32_t unDecodedAtLastKey = 0;
        /// Frames handed over whose number was not after the one before (since a reset).
        uint32_t unOutOfOrder = 0;
    };
    /// One frame as the frame transport assembled it, before it was decoded.
    struct Assembled_t {
        uint16_t usFrame = 0;
        /// The encoder's frame index from the frame's description; -1 without one.
        int64_t nFrameIndex = -1;
        uint32_t unSize = 0;
        uint32_t unCrc32 = 0;
    };
    /// Assembled frames kept, the newest last.
    static constexpr size_t k_unAssembledKept = 256;
    using Clock_t = std::function<uint32_t()>;
    using Sender_t = std::function<void(const TRLRecord_t&)>;

    /// clock: the headset's microseconds; send: where acknowledgements go (any thread).
    CHeadsetVideo(Clock_t clock, Sender_t send);
    ~CHeadsetVideo();
    CHeadsetVideo(const CHeadsetVideo&) = delete;
    CHeadsetVideo& operator=(const CHeadsetVideo&) = delete;

    /// While off, frames are decoded but not acknowledged.
    void SetAcknowledging(bool bOn) { m_bAcknowledging = bOn; }
    std::optional<Picture_t> LastPicture() const;
    Counts_t GetCounts() const;
    std::vector<Assembled_t> AssembledFrames() const;
    /// The last picture as an RGB PNG (BT.709, limited range). False without one.
    bool SavePicture(const std::string& sPath) const;
    /// The frame, as it was assembled, that the last picture was decoded from; nothing without
    /// a picture, or once that frame has left the assembled frames kept.
    std::optional<Assembled_t> LastPictureFrame() const;

    // ITRLFrameRender, on the link's receive thread.
    std::span<std::byte> AcquireFrameBuffer(uint16_t usFrame) override;
    void SetFrameDescription(const TRLFrameDescription_t& description, uint16_t usFrame,
                             uint32_t unTime) override;
    void ClearFrameDescription(uint32_t unFrameIndex) override;
    void SubmitFrame(std::span<const std::byte> frame, uint16_t usFrame, bool bEndOfFrame) override;
    void ResetDecoder() override;

private:
    struct Work_t {
        uint16_t usFrame;
        uint32_t unSubmitTime;
        std::vector<std::byte> bytes;
    };
    void Decoder(std::stop_token stop);
    void Decode(const Work_t& work);
    void KeepPicture(const void* pImage, uint16_t usFrame);
    void Acknowledge(uint16_t usFrame, uint32_t unSubmitTime);
    void ReturnBuffer(const std::byte* pData);

    const Clock_t m_clock;
    const Sender_t m_send;
    std::atomic<bool> m_bAcknowledging = true;

    std::mutex m_bufferMutex;
    std::vector<std::unique_ptr<std::byte[]>> m_freeBuffers;
    std::map<const std::byte*, std::unique_ptr<std::byte[]>> m_lentBuffers;

    std::mutex m_workMutex;
    std::condition_variable_any m_workReady;
    std::deque<Work_t> m_work;
    bool m_bResetPending = false;

    mutable std::mutex m_stateMutex;
    std::map<uint16_t, TRLFrameDescription_t> m_descriptions;
    std::optional<Picture_t> m_lastPicture;
    Counts_t m_counts;
    std::deque<Assembled_t> m_assembled;
    /// The last frame handed over since the decoder was reset.
    std::optional<uint16_t> m_lastSubmitted;

    void* m_pDecoder = nullptr; ///< The decoder thread's alone.
    /// The decoder thread's alone: no stream has started since the last reset.
    bool m_bAwaitingKey = true;
    std::jthread m_decoder;
};
