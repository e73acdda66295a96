#pragma once

// The frames of the control connection, a TCP side channel between the headset's streaming
// client and the PC's mailboxes. Every frame, in both directions: a big-endian 16-bit length of
// what follows (type byte and payload, 1 to 65535), the type byte, the payload.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace Json {
class Value;
}
class CVRMailbox;

enum EControlConnectMessageType : uint8_t {
    /// No payload. The PC sends one for every chunk that it reads; received ones are ignored.
    ControlConnectMessage_Ack = 65,
    /// The text of one JSON object.
    ControlConnectMessage_Mailbox = 77,
};

/// The length field counts the type byte, so a payload holds at most this many bytes.
inline constexpr size_t k_unMaxControlPayload = 65534;
inline constexpr size_t k_unControlFrameHeadSize = 3;
/// The whole Ack frame.
inline constexpr std::byte k_rgControlAckFrame[] = {std::byte{0x00}, std::byte{0x01},
                                                    std::byte{0x41}};

using ControlFrameSink = std::function<void(const void* pData, size_t unSize)>;
using ControlFrameHandler =
    std::function<void(EControlConnectMessageType eType, const void* pData, size_t unSize)>;

/// Builds one frame and hands it to the sink whole. pData may be null for no payload; a payload
/// above k_unMaxControlPayload is not sent (false).
bool EncodeControlFrame(EControlConnectMessageType eType, const void* pData, size_t unSize,
                        const ControlFrameSink& sink);

/// Hands each complete frame at the front of the buffer to the handler and keeps the incomplete
/// rest at its front. A zero length is logged, empties the buffer and gives false.
bool DecodeControlFrames(std::vector<std::byte>& buffer, const ControlFrameHandler& handler);

/// What a connection does with one received frame: a mailbox frame's JSON goes to RelayToMailbox.
void HandleControlFrame(CVRMailbox& mailbox, EControlConnectMessageType eType, const void* pData,
                        size_t unSize);

/// Frames a "send_to_remote" message whose "payload" is an object and "dest" a string; anything
/// else, or a text too long for one frame, is logged and dropped (false).
bool ForwardToRemote(const Json::Value& message, const ControlFrameSink& sink);

/// Sends the "payload" object of a received message from the mailbox to the local mailbox that
/// "dest" names; a missing dest or a payload that is no object is logged and dropped.
void RelayToMailbox(CVRMailbox& mailbox, const Json::Value& message);
