#include "fuzz/support/pipeclient.h"

#include "generated_proto/vr_session_messages.pb.h"
#include "os/socket.h"
#include "tandril/applicationenums.h"
#include "tandril/initerror.h"
#include "vrcore/ipc/ipcpipe.h"
#include "vrcore/ipc/pipehandshake.h"
#include "vrcore/ipc/requests.h"
#include "vrcore/ipc/sharedresourcenamespace.h"
#include "vrcore/process.h"

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace fuzz {

namespace {

constexpr std::chrono::seconds k_handshakeTimeout{5};
/// Longer than any request takes to be answered, so that a server that hangs shows as a time-out.
constexpr std::chrono::seconds k_drainTimeout{8};

/// Where the first message of a left-out type begins, by the framing that the server reads.
size_t FindEnd(std::string_view svBytes, std::initializer_list<VRMsgType> leftOut) {
    size_t unAt = 0;
    while (svBytes.size() - unAt >= sizeof(IPCMessageHeader_t)) {
        IPCMessageHeader_t header;
        std::memcpy(&header, svBytes.data() + unAt, sizeof(header));
        if (std::find(leftOut.begin(), leftOut.end(), header.eType) != leftOut.end())
            return unAt;
        unAt += sizeof(header) + std::min<size_t>(header.unLength, svBytes.size());
        if (unAt > svBytes.size())
            break;
    }
    return svBytes.size();
}

} // namespace

void TalkThroughPipe(std::string_view svPipeName, std::string_view svBytes,
                     std::initializer_list<VRMsgType> leftOut) {
    const std::string sName = std::string(svPipeName) + GetSharedResourceNamespaceSuffix();
    auto socket = os::CLocalSocket::Connect(sName, k_handshakeTimeout);
    if (!socket)
        std::abort(); // The server has stopped listening.
    const auto eType = EPipeHandshakeType::Ordinary;
    std::array<std::byte, sizeof(uint32_t)> serverProcessId;
    if (!socket->Send(std::as_bytes(std::span(&eType, 1)), k_handshakeTimeout) ||
        !socket->ReceiveAll(serverProcessId, k_handshakeTimeout)) {
        std::abort(); // The server refused an ordinary client.
    }

    const std::string_view svSent = svBytes.substr(0, FindEnd(svBytes, leftOut));
    // A server that stops reading half-way is no fault: it may end a connection that breaks the
    // protocol before it has read all.
    (void)socket->Send(std::as_bytes(std::span(svSent.data(), svSent.size())), k_drainTimeout);
    ::shutdown(socket->Descriptor().Get(), SHUT_WR);

    const os::CDeadline deadline = k_drainTimeout;
    std::array<std::byte, 4096> buffer;
    for (;;) {
        const auto received = socket->Receive(buffer, deadline);
        if (!received || *received == 0) {
            if (!received && received.Error().IsTimeout())
                std::abort(); // The server neither answers nor lets go.
            return;
        }
    }
}

void KeepServerAlive() {
    static CIPCPipe s_pipe;
    CVRMsg_Connect request;
    request.set_process_id(ProcessGetCurrentId());
    request.set_app_type(vr::VRApplication_Utility);
    request.set_init_info(R"({"keepalive": true})");
    constexpr uint32_t k_unTimeoutMs = 30'000;
    const bool bConnected = s_pipe.Connect(k_pchServerPipeName);
    const auto response =
        bConnected ? SendRequest<VRMsg_Connect>(s_pipe, request, k_unTimeoutMs) : std::nullopt;
    if (!response || response->error() != vr::VRInitError_None)
        std::abort();
}

} // namespace fuzz
