/*
 * Sends and reads protobuf messages over a CIPCPipe and waits for the response to a request.
 * WaitForPipeResponse takes headers until one carries the expected sequence number and type, then
 * leaves the payload to ReadPackedMessage. The payload of an unwanted message is still read, into
 * a throwaway buffer, because the next header starts only after it.
 */
#include "vrcore/ipc/requests.h"

#include <array>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/message_lite.h>
#include <google/protobuf/wire_format_lite.h>

using google::protobuf::MessageLite;

namespace {

/// Room for one payload; nearly all are small enough for the stack.
class CPayloadBuffer {
public:
    explicit CPayloadBuffer(size_t unSize) : m_unSize(unSize) {
        // A payload of 1024 bytes still fits m_small, one of 1025 goes to the heap. Neither is
        // zeroed, so the bytes must be written before they are read.
        if (unSize > m_small.size())
            m_pLarge = std::make_unique_for_overwrite<uint8_t[]>(unSize);
    }

    uint8_t* Data() { return m_pLarge ? m_pLarge.get() : m_small.data(); }
    std::span<std::byte> Bytes() { return std::as_writable_bytes(std::span(Data(), m_unSize)); }

private:
    const size_t m_unSize;
    std::array<uint8_t, 1024> m_small;
    std::unique_ptr<uint8_t[]> m_pLarge;
};

/// How many leading bytes of a payload are whole fields.
int MeasureWholeFields(const uint8_t* pData, int nSize) {
    using google::protobuf::internal::WireFormatLite;

    google::protobuf::io::CodedInputStream input(pData, nSize);
    int nWhole = 0;
    // The count moves on only once a field was skipped whole. In the bytes 08 05 12 04 61, field 1
    // ends after two bytes, while field 2 announces four bytes and has one, so the result is 2.
    while (const uint32_t unTag = input.ReadTag()) {
        if (!WireFormatLite::SkipField(&input, unTag))
            break;
        nWhole = input.CurrentPosition();
    }
    return nWhole;
}

} // namespace

bool SendPackedMessage(CIPCPipe& pipe, VRMsgType eType, uint32_t unSequence,
                       const MessageLite& message) {
    // ByteSizeLong also caches the sizes that the serializer below relies on, so the message must
    // not change between the two calls.
    CPayloadBuffer payload(message.ByteSizeLong());
    message.SerializeWithCachedSizesToArray(payload.Data());
    return pipe.SendMessage(eType, unSequence, payload.Bytes());
}

bool ReadPackedMessage(CIPCPipe& pipe, uint32_t unLength, MessageLite& message) {
    CPayloadBuffer payload(unLength);
    if (!pipe.ReadPayload(payload.Bytes())) {
        pipe.LogDeferred("Attempted to read payload of %u bytes from pipe but failed\n", unLength);
        return false;
    }
    // The parser fills a field that is cut short with whatever follows it, so parse again without.
    const int nSize = static_cast<int>(unLength);
    if (!message.ParsePartialFromArray(payload.Data(), nSize))
        message.ParsePartialFromArray(payload.Data(), MeasureWholeFields(payload.Data(), nSize));
    // Damaged content still counts as success, with the fields that could be parsed; only a failed
    // read returns false.
    return true;
}

bool WaitForPipeResponse(CIPCPipe& pipe, VRMsgType eExpectedType, uint32_t unExpectedSequence,
                         MessageLite& response, uint32_t unTimeoutMs) {
    const CIPCPipeLock lock(pipe);
    IPCMessageHeader_t header;
    while (pipe.GetNextMessage(header, unTimeoutMs)) {
        // True with VRMsg_None means a time-out, whereas false from GetNextMessage leaves the loop
        // as a failure of the pipe.
        if (header.eType == VRMsg_None) {
            pipe.LogDeferred("Timeout while waiting for message of type %u on pipe %s\n",
                             eExpectedType, pipe.GetPipeName().c_str());
            pipe.NoteUnansweredRequest();
            return false;
        }
        if (header.unSequence == unExpectedSequence && header.eType == eExpectedType)
            return ReadPackedMessage(pipe, header.unLength, response);

        if (!pipe.ReadPayload(CPayloadBuffer(header.unLength).Bytes()))
            return false;
        // A matching number with another type ends the wait, since this request has had its
        // answer. Other numbers are skipped: while 7 is awaited, a late 6 is logged and the loop
        // goes on, with the full unTimeoutMs for the next message.
        if (header.unSequence == unExpectedSequence) {
            pipe.LogDeferred("Received message of type %u when %u was expected on pipe %s\n",
                             header.eType, eExpectedType, pipe.GetPipeName().c_str());
            return false;
        }
        pipe.LogDeferred("Discarding sequence mismatched message type: %u, sequence: %u, "
                         "expected type: %u, expected sequence: %u, pipe: %s\n",
                         header.eType, header.unSequence, eExpectedType, unExpectedSequence,
                         pipe.GetPipeName().c_str());
    }
    pipe.LogDeferred("GetNextMessage failed while waiting for message of type %u on pipe %s\n",
                     eExpectedType, pipe.GetPipeName().c_str());
    return false;
}
