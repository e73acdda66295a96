#pragma once

// A control listener on a free loopback port whose mailboxes this process serves, and the
// headset's clients that reach it.

#include "tethra/driver_tethra/session/ccontrolconnectionlistener.h"
#include "tethraheadset/controlclient.h"

#include "support/mailboxhere.h"
#include "support/paths/pathsystem.h"
#include "support/waitfor.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/mailbox/vrmailboxserver.h"
#include "vrcore/json.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace controltest {

using namespace std::chrono_literals;

inline uint32_t HostAddress(const char* pchDotted) {
    in_addr address{};
    inet_pton(AF_INET, pchDotted, &address);
    return ntohl(address.s_addr);
}

class ControlRig : public support::PathSystem {
protected:
    ControlRig() { support::ServeMailboxHere(m_registry); }
    ~ControlRig() override {
        m_pListener.reset();
        ClearInterfaceContext();
    }

    /// A listener that takes its accepted peer from pPeer.
    void Listen(CControlConnectionListener::PeerSource peerSource) {
        m_pListener = std::make_unique<CControlConnectionListener>(std::move(peerSource), 0);
        ASSERT_TRUE(m_pListener->Start());
    }
    void ListenForPeer(const char* pchPeer) {
        Listen([unPeer = HostAddress(pchPeer)] { return unPeer; });
    }

    std::optional<CControlClient> Connect(const char* pchFrom = "127.0.0.1") {
        return CControlClient::Connect("127.0.0.1", m_pListener->GetPort(), pchFrom);
    }

    /// Polls the listener as the link's tick does, reading the clients between polls.
    template <typename Condition>
    bool PollUntil(std::initializer_list<CControlClient*> clients, Condition&& condition) {
        return support::WaitFor([&] {
            m_pListener->Poll();
            for (CControlClient* pClient : clients)
                pClient->ReadSome(1ms);
            return condition();
        });
    }

    /// Mailbox texts that the client has been sent, parsed; Acks are counted apart.
    static std::vector<Json::Value> Messages(CControlClient& client) {
        std::vector<Json::Value> messages;
        for (const auto& frame : client.TakeFrames()) {
            if (frame.eType != ControlConnectMessage_Mailbox)
                continue;
            Json::Value message;
            Json_ParseString(frame.sPayload, message);
            messages.push_back(message);
        }
        return messages;
    }

    std::vector<std::string> MailboxNames() const {
        std::vector<std::string> names;
        for (const auto& pConnection : m_pListener->Connections())
            names.push_back(pConnection->GetMailboxName());
        return names;
    }

    static std::string MailboxFrame(std::string_view svDest, const Json::Value& payload) {
        Json::Value message;
        message["dest"] = std::string(svDest);
        message["payload"] = payload;
        return Json_ToCompactString(message);
    }

    CVRMailboxServer m_registry{m_pathManager};
    std::unique_ptr<CControlConnectionListener> m_pListener;
};

} // namespace controltest
