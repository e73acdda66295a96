#pragma once

#include "quarn_api64/weblink/websocketclient.h"

#include "generated_proto/vrshared_audiosettings.pb.h"
#include "generated_proto/vrshared_vrmessages.pb.h"

#include <deque>

/// The store client's end of its channel to the server's web interface: it connects, announces
/// itself with "quarn_connect", and from then on sends and receives the binary frames of the
/// store's messages. It keeps what the server last told it, as the store client shows it.
///
/// It fails as a real one may: it can send frames that are cut short or that name no message,
/// and it can go away without a word.
class CStoreWebLink {
public:
    struct Received_t {
        CLumetra_Header header;
        std::string sBody;
    };

    /// Null when no web interface answers on the port.
    static std::unique_ptr<CStoreWebLink> Connect(uint16_t unPort);

    /// The header carries the type and, when given, a request id.
    bool Send(ELumetraMsgType eType, const google::protobuf::MessageLite& body,
              std::optional<uint32_t> requestId = std::nullopt);
    /// Any bytes as one binary frame, or a text frame.
    bool SendRawFrame(std::string_view svFrame);
    bool SendText(std::string_view svText) { return m_pSocket->SendText(svText); }

    /// Takes the oldest message of that type that has come or comes before the deadline.
    std::optional<Received_t> WaitFor(ELumetraMsgType eType, os::CDeadline deadline);

    /// Everything that has come until the deadline, oldest first, without taking it.
    const std::deque<Received_t>& Collect(os::CDeadline deadline);

    /// The audio state of the newest notification; absent before the first.
    const std::optional<CLumetra_AudioSettings_Settings>& GetAudioSettings() const {
        return m_audio;
    }

    /// Drops the connection without a closing frame, as a crashed store client does.
    void Abandon();
    bool IsConnected() const { return m_pSocket && !m_pSocket->IsClosed(); }

private:
    explicit CStoreWebLink(std::unique_ptr<CWebSocketClient> pSocket)
        : m_pSocket(std::move(pSocket)) {}
    bool ReceiveOne(os::CDeadline deadline);

    std::unique_ptr<CWebSocketClient> m_pSocket;
    std::deque<Received_t> m_received;
    std::optional<CLumetra_AudioSettings_Settings> m_audio;
};
