#include "tethra/driver_tethra/session/controlframes.h"

#include "vrcommon/mailbox/vrmailbox.h"
#include "vrcore/json.h"
#include "vrcore/log.h"

#include <json/writer.h>

#include <cstring>
#include <string>
#include <string_view>

bool EncodeControlFrame(EControlConnectMessageType eType, const void* pData, size_t unSize,
                        const ControlFrameSink& sink) {
    if (unSize > k_unMaxControlPayload)
        return false;
    const size_t unLength = unSize + 1;
    std::vector<std::byte> frame(k_unControlFrameHeadSize + (pData ? unSize : 0));
    frame[0] = static_cast<std::byte>(unLength >> 8);
    frame[1] = static_cast<std::byte>(unLength & 0xFF);
    frame[2] = static_cast<std::byte>(eType);
    if (pData && unSize > 0)
        std::memcpy(frame.data() + k_unControlFrameHeadSize, pData, unSize);
    sink(frame.data(), frame.size());
    return true;
}

bool DecodeControlFrames(std::vector<std::byte>& buffer, const ControlFrameHandler& handler) {
    size_t unOffset = 0;
    while (buffer.size() - unOffset > 2) {
        const size_t unLength =
            static_cast<size_t>(buffer[unOffset]) << 8 | static_cast<size_t>(buffer[unOffset + 1]);
        if (unLength == 0) {
            LogWithLevel(LogLevel_Warning,
                         "Received 0 byte message on control connection. Disconnecting");
            buffer.clear();
            return false;
        }
        if (buffer.size() - unOffset < unLength + 2)
            break;
        const std::byte* pFrame = buffer.data() + unOffset;
        handler(static_cast<EControlConnectMessageType>(pFrame[2]), pFrame + 3, unLength - 1);
        unOffset += unLength + 2;
    }
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(unOffset));
    return true;
}

void HandleControlFrame(CVRMailbox& mailbox, EControlConnectMessageType eType, const void* pData,
                        size_t unSize) {
    switch (eType) {
    case ControlConnectMessage_Ack:
        return;
    case ControlConnectMessage_Mailbox: {
        // The payload carries no terminator: the text is exactly its bytes.
        const std::string sText(static_cast<const char*>(pData), unSize);
        Json::Value message;
        std::string sError;
        if (sText.empty() || Json_ParseString(sText, message, &sError) != JsonResult_Ok) {
            LogWithLevel(LogLevel_Warning, "Unable to parse control connection message %s: %s",
                         sText.c_str(), sError.c_str());
            return;
        }
        RelayToMailbox(mailbox, message);
        return;
    }
    default:
        LogWithLevel(LogLevel_Error, "Unknown control connection message type %d",
                     static_cast<int>(eType));
        return;
    }
}

bool ForwardToRemote(const Json::Value& message, const ControlFrameSink& sink) {
    if (!JsonMember(message, "payload").isObject()) {
        LogInfo("send_to_remote message received with an invalid payload");
        return false;
    }
    if (!JsonMember(message, "dest").isString()) {
        LogInfo("send_to_remote message received with an invalid dest");
        return false;
    }
    const std::string sText = Json::writeString(Json::StreamWriterBuilder(), message);
    if (sText.size() > k_unMaxControlPayload)
        return false;
    return EncodeControlFrame(ControlConnectMessage_Mailbox, sText.data(), sText.size(), sink);
}

void RelayToMailbox(CVRMailbox& mailbox, const Json::Value& message) {
    const Json::Value& dest = JsonMember(message, "dest");
    const std::string sDest = dest.isString() ? dest.asString() : std::string();
    if (sDest.empty()) {
        LogWithLevel(LogLevel_Warning, "Invalid dest on control message");
        return;
    }
    const Json::Value& payload = JsonMember(message, "payload");
    if (!payload.isObject()) {
        LogWithLevel(LogLevel_Warning, "Invalid payload on message to %s", sDest.c_str());
        return;
    }
    // Whether anyone reads that mailbox is the sender's business.
    (void)mailbox.SendMessage(sDest, Json_ToCompactString(payload));
}
