#pragma once

#include "trackhub/webinterface/webquarnaudiosettings.h"
#include "trackhub/webinterface/websocket.h"
#include "vrcommon/mailbox/vrmailbox.h"

#include <deque>
#include <mutex>
#include <vector>

namespace google::protobuf {
class MessageLite;
}
class CLumetra_Header;
class CSettingsManager;

/// The store client's channel. The store client opens a WebSocket, says "quarn_connect", and then
/// exchanges binary frames: one byte with the header's length, the header, the body. The server's
/// messages go to the client that announced itself last.
///
/// Frames arrive on the connections' threads and wait in an inbox; RunPass, on the web thread,
/// handles them, the gamepad mailbox and the audio changes, and then sends what is queued.
class CWebQuarn {
public:
    explicit CWebQuarn(CSettingsManager& settings) : m_settings(settings), m_audio(settings) {}

    // For the web thread.
    bool Init();
    void RunPass();
    void Shutdown();

    // For any thread.
    void OnAnnounced(const WebSocketPtr& pSocket);
    bool IsStoreClient(uint64_t ulConnectionId) const;
    void OnFrame(std::span<const uint8_t> frame);
    void OnClosed(uint64_t ulConnectionId);

private:
    struct Inbound_t {
        int32_t nType;
        std::vector<uint8_t> body;
    };

    void Handle(const Inbound_t& message);
    void OnGamepadFromClient(std::span<const uint8_t> body);
    void OnGamepadFromMailbox(const Json::Value& message);
    void OnRegisterForSettings();
    void OnChangeSettings(std::span<const uint8_t> body);
    void OnSetValue(std::span<const uint8_t> body);
    void QueueAudioNotification();

    void Queue(int32_t nType, const google::protobuf::MessageLite& body);
    void SendQueued();

    CSettingsManager& m_settings;
    CWebQuarnAudioSettings m_audio;
    CVRMailbox m_mailbox; ///< "web_quarn_mailbox"

    mutable std::mutex m_mutex;          ///< Guards the three below.
    std::vector<WebSocketPtr> m_clients; ///< In the order they announced themselves.
    std::deque<Inbound_t> m_inbox;
    std::deque<std::vector<uint8_t>> m_outbox; ///< Whole frames.
};

/// A frame of the channel: the header's length, the header, the body.
std::vector<uint8_t> MakeQuarnFrame(const CLumetra_Header& header,
                                    const google::protobuf::MessageLite& body);

/// The header and where the body starts; nothing for a frame that is cut short or whose header
/// does not parse.
std::optional<std::pair<CLumetra_Header, std::span<const uint8_t>>>
ParseQuarnFrame(std::span<const uint8_t> frame);
