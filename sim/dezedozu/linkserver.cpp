#include "linkserver.h"

#include "vl2link.h"

#include "pylonradio/protocol/linkpipes.h"

#include "os/files.h"
#include "os/packetsocket.h"
#include "vrcore/paths.h"

#include <signal.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace dezedozu {
namespace {

namespace link = pylonradio;

std::string Hex(std::span<const std::byte> bytes) {
    std::string sHex;
    for (const std::byte byte : bytes) {
        std::array<char, 4> pair{};
        std::snprintf(pair.data(), pair.size(), "%02X ", static_cast<unsigned>(byte));
        sHex += pair.data();
    }
    if (!sHex.empty())
        sHex.pop_back();
    return sHex;
}

class CLinkServer {
public:
    CLinkServer(std::string sFolder, const LinkSettings_t& settings, std::string sServiceLog,
                os::CWaitCancel& cancel)
        : m_sFolder(std::move(sFolder)), m_settings(settings),
          m_sServiceLog(std::move(sServiceLog)), m_cancel(cancel), m_vl2(settings) {}

    /// False when a socket's name could not be taken.
    bool Listen() {
        for (const auto& entry : link::k_linkPipeNames) {
            auto listener = os::CPacketListener::Listen(entry.svSocketName);
            if (!listener) {
                std::fprintf(stderr, "dezedozu: cannot serve %s: %s\n", entry.svSocketName.data(),
                             listener.Error().Text().c_str());
                return false;
            }
            m_listeners.emplace_back(entry.ePipe,
                                     std::make_unique<os::CPacketListener>(*std::move(listener)));
        }
        return true;
    }

    void Run() {
        std::vector<std::thread> threads;
        for (auto& [ePipe, pListener] : m_listeners)
            threads.emplace_back(
                [this, ePipe, pListener = pListener.get()] { AcceptLoop(ePipe, *pListener); });
        for (auto& thread : threads)
            thread.join();
    }

private:
    void AcceptLoop(link::ELinkPipe ePipe, os::CPacketListener& listener) {
        std::vector<std::thread> connections;
        for (;;) {
            auto socket = listener.Accept(os::k_forever, &m_cancel);
            if (!socket)
                break;
            auto pSocket = std::make_shared<os::CPacketSocket>(*std::move(socket));
            if (ePipe == link::ELinkPipe::SecondGenerationReceive) {
                m_vl2.SetReplySocket(pSocket);
                continue;
            }
            connections.emplace_back([this, ePipe, pSocket] { Serve(ePipe, *pSocket); });
        }
        for (auto& thread : connections)
            thread.join();
    }

    void Serve(link::ELinkPipe ePipe, os::CPacketSocket& socket) {
        switch (ePipe) {
        case link::ELinkPipe::FirstGeneration:
            ServeFirstGeneration(socket);
            break;
        case link::ELinkPipe::FirmwareUpgrade:
            ServeFirmwareUpgrade(socket);
            break;
        case link::ELinkPipe::SecondGenerationSend:
            m_vl2.ServeCommands(socket);
            break;
        default: // The status socket only carries what the link would push; nothing here does.
            while (!m_cancel.IsCancelled()) {
                std::array<std::byte, 16> buffer{};
                if (!socket.Receive(buffer, os::k_forever))
                    break;
            }
        }
    }

    void Record(std::string_view svSocket, std::span<const std::byte> bytes) {
        std::lock_guard lock(m_recordMutex);
        const std::string sLine = std::string(svSocket) + " " + Hex(bytes) + "\n";
        for (const std::string& sPath : {JoinPath(m_sFolder, k_pchReceivedFile), m_sServiceLog}) {
            if (sPath.empty())
                continue;
            if (auto file = os::OpenForAppending(sPath))
                static_cast<void>(os::WriteAll(file->Get(), sLine));
        }
    }

    /// The link box answers a scan of every station; a message of another version, type or
    /// size is refused as the link box would.
    void ServeFirstGeneration(os::CPacketSocket& socket) {
        for (;;) {
            link::BS1Message_t request{};
            auto received =
                socket.Receive(std::as_writable_bytes(std::span(&request, 1)), os::k_forever);
            if (!received)
                return;
            Record("BS_PM_MESSAGE", std::as_bytes(std::span(&request, 1)).first(received->unSize));
            link::BS1Message_t response{};
            response.eResponse =
                received->unSize != sizeof(request) || received->bTruncated
                    ? link::EBS1Response::MessageInvalid
                : request.unProtocolVersion != link::BS1Message_t::k_unProtocolVersion
                    ? link::EBS1Response::VersionInvalid
                : !m_settings.bLinkBox                         ? link::EBS1Response::LinkBoxNotFound
                : request.eType == link::EBS1MessageType::Scan ? link::EBS1Response::Success
                                                               : link::EBS1Response::MessageInvalid;
            if (!socket.Send(std::as_bytes(std::span(&response, 1)), std::chrono::seconds(5)))
                return;
        }
    }

    void ServeFirmwareUpgrade(os::CPacketSocket& socket) {
        for (;;) {
            link::FirmwareUpgradeLength_t unLength = 0;
            auto length =
                socket.Receive(std::as_writable_bytes(std::span(&unLength, 1)), os::k_forever);
            if (!length || length->unSize != sizeof(unLength))
                return;
            std::vector<char> text(unLength);
            auto received =
                socket.Receive(std::as_writable_bytes(std::span(text)), std::chrono::seconds(5));
            if (!received || received->bTruncated || received->unSize != unLength)
                return;
            const std::string sRequest(text.data(), text.size());
            // The nonce after the command is a secret, and this record may reach a report.
            std::string sMasked = sRequest;
            if (const size_t unBlank = sMasked.find(' '); unBlank != std::string::npos)
                for (size_t unAt = unBlank + 1; unAt < sMasked.size() && sMasked[unAt] != ' ';
                     ++unAt)
                    sMasked[unAt] = '*';
            Record("BaseStationFirmwareUpgrade",
                   std::as_bytes(std::span(sMasked.data(), sMasked.size())));
            if (m_settings.bHangReplies)
                continue;
            const std::string sReply = m_vl2.FirstGenerationUpdate(sRequest) ? "1" : "0";
            const auto unReply = static_cast<link::FirmwareUpgradeLength_t>(sReply.size());
            if (!socket.Send(std::as_bytes(std::span(&unReply, 1)), std::chrono::seconds(5)) ||
                !socket.Send(std::as_bytes(std::span(sReply.data(), sReply.size())),
                             std::chrono::seconds(5)))
                return;
        }
    }

    std::string m_sFolder;
    LinkSettings_t m_settings;
    std::string m_sServiceLog;
    os::CWaitCancel& m_cancel;
    CVl2Link m_vl2;
    std::vector<std::pair<link::ELinkPipe, std::unique_ptr<os::CPacketListener>>> m_listeners;
    std::mutex m_recordMutex;
};

} // namespace

int ServeLink(const std::string& sFolder, const LinkSettings_t& settings,
              const std::string& sServiceLog) {
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    auto cancel = os::CWaitCancel::Create();
    if (!cancel)
        return 1;
    CLinkServer server(sFolder, settings, sServiceLog, *cancel);
    if (!server.Listen())
        return 1;
    std::thread serving([&server] { server.Run(); });
    int nSignal = 0;
    sigwait(&stopSignals, &nSignal);
    cancel->Cancel();
    serving.join();
    return 0;
}

} // namespace dezedozu
