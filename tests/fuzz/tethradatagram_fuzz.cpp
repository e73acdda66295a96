// Datagrams of the streaming link as its receive thread takes them: checked, in AES0 decrypted,
// and walked record by record. The first byte of the input names the mode (its value modulo 3)
// and whether the rest is the datagram as it came off the wire (bit 7 clear) or records that are
// first sealed as the link's sender does it (bit 7 set), under the session's fixed keys, so that
// the fuzzer reaches the record walker behind the MID0 and AES0 checks.

#include "fuzz/support/tethradatagrams.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint8_t k_unSealFlag = 0x80;
constexpr uint16_t k_usPacketCounter = 0xA1B2;

/// Walks the records of an accepted datagram: each one handed on must lie inside it, whole.
void WalkRecords(std::span<const std::byte> content, size_t unHeaderSize) {
    size_t unOffset = unHeaderSize;
    TRLWalkRecords(content, unHeaderSize, [&](const TRLRecord_t& record) {
        // Filler records are skipped, so the record lies at or behind where the last one ended.
        const auto wire = record.Wire();
        if (record.header.usLength > k_unTRLMaxRecordPayload || wire.size() > content.size())
            std::abort();
        const auto found = std::search(content.begin() + static_cast<ptrdiff_t>(unOffset),
                                       content.end(), wire.begin(), wire.end());
        if (found == content.end())
            std::abort(); // a record that the datagram does not hold
        unOffset = static_cast<size_t>(found - content.begin()) + wire.size();
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t unSize) {
    if (unSize == 0)
        return 0;
    static const auto s_pReceiveEngine = fuzz::TethraTestEngine();
    static const auto s_pSendEngine = fuzz::TethraTestEngine();
    const ETRLTransportMode eMode = fuzz::TethraModeOf(pData[0]);
    const auto body = std::as_bytes(std::span(pData + 1, unSize - 1));

    std::vector<std::byte> datagram;
    if (pData[0] & k_unSealFlag) {
        auto sealed = fuzz::SealTethraDatagram(eMode, body, k_usPacketCounter, s_pSendEngine.get());
        if (!sealed)
            return 0;
        datagram = std::move(*sealed);
    } else {
        // The receive thread reads into a buffer of this size, which cuts longer datagrams.
        datagram.assign(body.begin(),
                        body.begin() + std::min(body.size(), k_unTRLReceiveBufferSize));
    }

    const TRLOpened_t opened =
        TRLOpenDatagram(eMode, datagram, fuzz::TethraSessionId(), s_pReceiveEngine.get());
    const size_t unHeader = TRLHeaderSize(eMode);
    if (pData[0] & k_unSealFlag) {
        // What the sender sealed must open again, with its counter and its records unchanged.
        if (opened.eResult != ETRLOpenResult::Accepted ||
            opened.usPacketCounter != k_usPacketCounter ||
            opened.unContentSize < unHeader + body.size() ||
            std::memcmp(datagram.data() + unHeader, body.data(), body.size()) != 0)
            std::abort();
    }
    if (opened.eResult != ETRLOpenResult::Accepted)
        return 0;
    if (opened.unContentSize > datagram.size())
        std::abort();
    WalkRecords(std::span(datagram).first(opened.unContentSize), unHeader);
    return 0;
}
