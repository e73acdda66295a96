/*
 * Splits what one CVariableTransport builds into acks and chunks that can be compared one by one,
 * and passes the raw bytes on to another transport. Build fills a Payload_t, Deliver feeds its
 * bytes to the receiving side, and Received reads the value back there. Pattern supplies the bytes
 * to send, and ListenerCounts_t tallies the callbacks on the way.
 */
#pragma once

// Reading and writing value-transport payloads byte by byte, as the peer sees them.

#include "tethra/driver_tethra/link/cvariabletransport.h"

#include <cstring>
#include <vector>

namespace valuestest {

struct Chunk_t {
    uint8_t unGeneration;
    uint8_t unId;
    uint16_t usChunk;
    uint32_t unTotal;
    size_t unLength;
    friend bool operator==(const Chunk_t&, const Chunk_t&) = default;
};

struct Payload_t {
    std::vector<VariableAckRecord_t> acks;
    std::vector<Chunk_t> chunks;
    std::vector<std::byte> bytes;
};

/// One BuildPayload, split into its records.
inline Payload_t Build(CVariableTransport& transport, size_t unCapacity = 1024) {
    Payload_t payload;
    // The buffer is first made as large as the transport may fill, then cut to the count it
    // returns, so the loop below stops at the last byte written.
    payload.bytes.resize(unCapacity);
    payload.bytes.resize(transport.BuildPayload(payload.bytes.data(), unCapacity));
    for (size_t unOffset = 0; unOffset < payload.bytes.size();) {
        const auto* pRecord = payload.bytes.data() + unOffset;
        // The top bit of a record's first byte tells the two kinds apart: clear for an ack, set
        // for a chunk. That leaves seven bits of generation, hence the 0x7f mask below.
        if ((static_cast<uint8_t>(pRecord[0]) & 0x80) == 0) {
            VariableAckRecord_t ack;
            // Records follow each other without padding, so they are copied out and not read
            // through a cast pointer that might be misaligned.
            std::memcpy(&ack, pRecord, sizeof(ack));
            payload.acks.push_back(ack);
            unOffset += sizeof(ack);
            continue;
        }
        VariableChunkHead_t head;
        std::memcpy(&head, pRecord, sizeof(head));
        // A chunk head holds no length of its own, so it is worked out: full chunks carry 128
        // bytes and the last one the rest. With a total of 300, chunk 2 has min(128, 300 - 256) =
        // 44. A wrong length here would misplace each record after it.
        const size_t unLength = std::min<size_t>(128, head.unTotalLength - head.usChunk * 128u);
        payload.chunks.push_back({static_cast<uint8_t>(head.unGeneration & 0x7f), head.unId,
                                  head.usChunk, head.unTotalLength, unLength});
        unOffset += sizeof(head) + unLength;
    }
    return payload;
}

inline void Deliver(CVariableTransport& to, const Payload_t& payload) {
    to.ProcessPayload(payload.bytes.data(), payload.bytes.size());
}

inline std::vector<std::byte> Pattern(size_t unLength, uint8_t unSeed = 1) {
    std::vector<std::byte> bytes(unLength);
    // Bytes wrap at 256: neighbouring 128-byte chunks differ by 128 at each position, but chunks
    // two apart are identical.
    for (size_t n = 0; n < unLength; ++n)
        bytes[n] = static_cast<std::byte>(unSeed + n * 7);
    return bytes;
}

inline std::vector<std::byte> Received(const CVariableTransport& transport, ValueTransportID unId) {
    std::vector<std::byte> bytes(CVariableTransport::k_unMaxValueLength);
    const int32_t nLength = transport.GetVariable(unId, bytes.data(), bytes.size());
    // A negative result becomes an empty vector, so a missing value and an empty one look the same
    // to the caller.
    bytes.resize(nLength < 0 ? 0 : static_cast<size_t>(nLength));
    return bytes;
}

/// Counts listener calls per id: received and acknowledged.
struct ListenerCounts_t {
    std::map<ValueTransportID, int> received;
    std::map<ValueTransportID, int> acknowledged;

    // The callback captures this object's address, so the counts must neither move nor be
    // destroyed while the transport can still call it.
    void Listen(CVariableTransport& transport, ValueTransportID unId) {
        transport.AddVariableListener(
            unId,
            [this](ValueTransportID unHeard, bool bReceived) {
                ++(bReceived ? received : acknowledged)[unHeard];
            },
            this);
    }
};

} // namespace valuestest
