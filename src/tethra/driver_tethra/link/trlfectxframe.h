#pragma once

#include "tethra/driver_tethra/link/trlrecord.h"
#include "tethra/driver_tethra/link/trlvideorecords.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

/// One of the sender's 16 frame slots (frame number AND 15): the frame's data and parity records
/// as they were sent, kept for retransmission until the slot is reused, with the time each packet
/// last left. Packet storage is made once, on the slot's first frame.
struct TRLFECTXFrame_t {
    static constexpr uint32_t k_unNeverSent = 0;

    /// Held while the sender builds a record or changes the slot, and while a request is served
    /// from it, so that a request never reads a record as it is written or sees the slot change
    /// frames. Not held while the sender's records go out: a request for a frame that is still
    /// being sent is served at once, from the records built so far.
    std::mutex mutex;

    uint16_t usFrame = 0;
    bool bHoldsFrame = false;
    std::atomic<bool> bBusy = false;
    /// Counts of this frame; the sent counts bound what a request may have served.
    std::atomic<uint16_t> usDataSent = 0;
    uint16_t usDataCount = 0;
    std::atomic<uint16_t> usParitySent = 0;
    uint16_t usParityCount = 0;
    bool bDoubleParity = true;

    std::unique_ptr<TRLRecord_t[]> pDataRecords;
    std::unique_ptr<TRLRecord_t[]> pParityRecords;
    TRLRecord_t metadata{};
    /// µs, low 32 bits; by packet id, and one for the metadata.
    std::unique_ptr<std::atomic<uint32_t>[]> pSendTimes;
    std::atomic<uint32_t> unMetadataSendTime = 0;

    void EnsureStorage() {
        if (pDataRecords) {
            return;
        }
        pDataRecords = std::make_unique<TRLRecord_t[]>(TRLFECLayout::k_unMaxDataPackets);
        pParityRecords = std::make_unique<TRLRecord_t[]>(TRLFECLayout::k_unMaxParityPackets);
        pSendTimes = std::make_unique<std::atomic<uint32_t>[]>(TRLFECLayout::k_unMaxPacketId + 1);
    }
};
