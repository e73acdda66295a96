#pragma once

#include "tethra/driver_tethra/link/trlvideorecords.h"

#include <atomic>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

/// One of the receiver's 16 frame slots (frame number AND 15): where the packets of a frame are
/// collected, which ids arrived, and what is still to be asked for. The data goes straight into
/// the decoder's buffer; parity into the slot's own area.
struct TRLFECRXFrame_t {
    static constexpr uint32_t k_unParityAreaBytes =
        uint32_t{TRLFECLayout::k_unMaxPacketId + 1 - TRLFECLayout::k_unFirstParityId} *
        TRLFECLayout::k_unPacketBytes;

    int32_t nFrame = -1; ///< -1: free.
    bool bHasMetadata = false;
    bool bReRequested = false;
    /// Known once the metadata or a short packet told it; until then the buffer limit.
    uint32_t unExpectedSize = 0;
    bool bSizeKnown = false;
    uint16_t usHighestDataId = 0;
    uint16_t usHighestParityId = TRLFECLayout::k_unFirstParityId;
    /// Every id below these arrived.
    uint16_t usLowestMissingDataId = 0;
    uint16_t usLowestMissingParityId = TRLFECLayout::k_unFirstParityId;
    uint32_t unLastPacketTime = 0;
    uint32_t unLastRequestTime = 0;
    uint16_t usHighestGroup = 0;
    /// The decoder's buffer for this frame; empty when the slot has none.
    std::span<std::byte> data;
    std::bitset<TRLFECLayout::k_unMaxPacketId + 1> received;

    std::mutex descriptionMutex;
    TRLFrameDescription_t description{};
    std::unique_ptr<std::byte[]> pParityArea;

    bool HasBuffer() const { return data.data() != nullptr; }
    /// Data packets of the frame once its size is known.
    uint16_t DataPacketCount() const {
        return static_cast<uint16_t>((unExpectedSize + TRLFECLayout::k_unPacketBytes - 1) /
                                     TRLFECLayout::k_unPacketBytes);
    }
    std::byte* ParityPacket(uint16_t usId) {
        return pParityArea.get() +
               size_t(usId - TRLFECLayout::k_unFirstParityId) * TRLFECLayout::k_unPacketBytes;
    }
    void Free() {
        nFrame = -1;
        data = {};
        bHasMetadata = false;
    }
};
