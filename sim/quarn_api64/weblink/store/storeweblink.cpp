#include "quarn_api64/weblink/store/storeweblink.h"

namespace {

constexpr std::string_view k_svGreeting = "quarn_connect";

} // namespace

std::unique_ptr<CStoreWebLink> CStoreWebLink::Connect(uint16_t unPort) {
    auto pSocket = CWebSocketClient::Connect({.unPort = unPort, .sPath = "/"});
    if (!pSocket || !pSocket->SendText(k_svGreeting))
        return nullptr;
    return std::unique_ptr<CStoreWebLink>(new CStoreWebLink(std::move(pSocket)));
}

bool CStoreWebLink::Send(ELumetraMsgType eType, const google::protobuf::MessageLite& body,
                         std::optional<uint32_t> requestId) {
    CLumetra_Header header;
    header.set_msg_type(eType);
    if (requestId)
        header.set_request_id(*requestId);
    const std::string sHeader = header.SerializeAsString();
    std::string sFrame(1, static_cast<char>(sHeader.size()));
    sFrame += sHeader + body.SerializeAsString();
    return SendRawFrame(sFrame);
}

bool CStoreWebLink::SendRawFrame(std::string_view svFrame) {
    return m_pSocket && m_pSocket->Send(CWebSocketClient::EOpcode::Binary, svFrame);
}

bool CStoreWebLink::ReceiveOne(os::CDeadline deadline) {
    if (!m_pSocket)
        return false;
    const auto frame = m_pSocket->Receive(deadline);
    if (!frame || frame->eOpcode != CWebSocketClient::EOpcode::Binary || frame->sData.empty())
        return frame.has_value();
    const size_t unHeaderSize = static_cast<uint8_t>(frame->sData[0]);
    Received_t received;
    if (frame->sData.size() < 1 + unHeaderSize ||
        !received.header.ParseFromString(frame->sData.substr(1, unHeaderSize)))
        return true;
    received.sBody = frame->sData.substr(1 + unHeaderSize);
    if (received.header.msg_type() == k_ELumetraMsg_AudioSettings_SettingsChanged_Notification) {
        CLumetra_AudioSettings_SettingsChanged_Notification notification;
        if (notification.ParseFromString(received.sBody))
            m_audio = notification.settings();
    }
    m_received.push_back(std::move(received));
    return true;
}

std::optional<CStoreWebLink::Received_t> CStoreWebLink::WaitFor(ELumetraMsgType eType,
                                                                os::CDeadline deadline) {
    for (;;) {
        const auto found = std::ranges::find_if(m_received, [=](const Received_t& received) {
            return received.header.msg_type() == eType;
        });
        if (found != m_received.end()) {
            Received_t received = std::move(*found);
            m_received.erase(found);
            return received;
        }
        if (!ReceiveOne(deadline))
            return std::nullopt;
    }
}

const std::deque<CStoreWebLink::Received_t>& CStoreWebLink::Collect(os::CDeadline deadline) {
    while (ReceiveOne(deadline)) {
    }
    return m_received;
}

void CStoreWebLink::Abandon() {
    if (m_pSocket)
        m_pSocket->Drop();
}
