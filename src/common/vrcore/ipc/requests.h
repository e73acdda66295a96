#pragma once

#include "vrcore/ipc/exchanges.h"
#include "vrcore/ipc/ipcpipe.h"

#include <optional>

namespace google::protobuf {
class MessageLite;
}

/// How long a client waits for the answer to one request, unless the request names its own wait.
inline constexpr uint32_t k_unClientRequestTimeoutMs = 1000;

// Schema messages on a pipe. The templates at the end are the way to ask a server for something:
//
//     if (auto response = SendRequest<VRMsg_Path_StringToHandle>(pipe, request, 1000))
//         Use(*response);

/// Serialises the message and sends it.
bool SendPackedMessage(CIPCPipe& pipe, VRMsgType eType, uint32_t unSequence,
                       const google::protobuf::MessageLite& message);

/// Reads the payload whose header has just been read. False only when the pipe fails: a payload
/// that does not parse leaves the message with the fields that come before the fault.
bool ReadPackedMessage(CIPCPipe& pipe, uint32_t unLength, google::protobuf::MessageLite& message);

/// Reads up to the message with that sequence number, which must be of the expected type. Each
/// message that is skipped starts the time-out again.
bool WaitForPipeResponse(CIPCPipe& pipe, VRMsgType eExpectedType, uint32_t unExpectedSequence,
                         google::protobuf::MessageLite& response, uint32_t unTimeoutMs);

/// Sends a request and returns its response. Threads that share the pipe take turns. On a pipe
/// that fails fast, nothing is sent while the peer does not answer.
template <VRMsgType eType>
requires(!k_bIsOneWay<eType>) std::optional<ResponseOf<eType>> SendRequest(
    CIPCPipe& pipe, const RequestOf<eType>& request, uint32_t unTimeoutMs) {
    const CIPCPipeLock lock(pipe);
    if (!pipe.IsPeerAnswering())
        return std::nullopt;
    const uint32_t unSequence = pipe.TakeSequenceNumber();
    std::optional<ResponseOf<eType>> response(std::in_place);
    if (!SendPackedMessage(pipe, eType, unSequence, request) ||
        !WaitForPipeResponse(pipe, Exchange_t<eType>::k_eResponseType, unSequence, *response,
                             unTimeoutMs)) {
        response.reset();
    }
    return response;
}

/// Sends a request that has no response.
template <VRMsgType eType>
requires k_bIsOneWay<eType>
bool SendOneWay(CIPCPipe& pipe, const RequestOf<eType>& request = {}) {
    return SendPackedMessage(pipe, eType, pipe.TakeSequenceNumber(), request);
}
