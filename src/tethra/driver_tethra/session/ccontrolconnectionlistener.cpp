/*
 * Accepts TCP control clients from the one headset that the data link accepted, and owns a
 * CControlConnection for each. Start opens a non-blocking listening socket; each Poll then takes
 * at most one waiting client, services the connections and drops those that have disconnected.
 * Stop ends the listening and all connections; Start and the destructor go through it too.
 */
#include "tethra/driver_tethra/session/ccontrolconnectionlistener.h"

#include "tethra/driver_tethra/session/cwinsockimpl.h"

#include "tethra/driver_tethra/link/trldatalinkudp.h"

#include "vrcore/log.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

// The link is captured by reference and asked anew at each accept, so it must outlive this
// listener, and a change of peer counts from the next client on.
CControlConnectionListener::CControlConnectionListener(const TRLDataLinkUDP& link, uint16_t usPort)
    : CControlConnectionListener([&link] { return link.GetAcceptedPeerAddressIPv4(); }, usPort) {}

CControlConnectionListener::CControlConnectionListener(PeerSource peerSource, uint16_t usPort)
    : m_peerSource(std::move(peerSource)), m_usPort(usPort) {}

CControlConnectionListener::~CControlConnectionListener() {
    Stop();
}

bool CControlConnectionListener::Start() {
    // A second Start first drops the old socket and its connections, so that the bind below does
    // not meet this listener's own socket on the port.
    Stop();
    os::CFileDescriptor socket(
        ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
    if (!socket) {
        LogWithLevel(LogLevel_Error, "socket failed with error: %d\n", errno);
        return false;
    }
    // A TCP listener may rebind over connections still in TIME_WAIT; it never shares the port
    // with another listener.
    const int nOn = 1;
    setsockopt(socket.Get(), SOL_SOCKET, SO_REUSEADDR, &nOn, sizeof(nOn));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_usPort);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        LogWithLevel(LogLevel_Error, "bind failed with error: %d\n", errno);
        return false;
    }
    if (::listen(socket.Get(), SOMAXCONN) != 0) {
        LogWithLevel(LogLevel_Error, "listen failed with error: %d\n", errno);
        return false;
    }
    // With m_usPort 0 the system picks a free port, so the bound one is read back from the socket.
    socklen_t unLength = sizeof(address);
    getsockname(socket.Get(), reinterpret_cast<sockaddr*>(&address), &unLength);
    m_usBoundPort = ntohs(address.sin_port);
    LogInfo("Listening for incoming control connections on %d via socket %d", m_usBoundPort,
            socket.Get());
    // Stored only once it listens, so after a failed Start m_listenSocket stays closed and Poll
    // accepts nothing.
    m_listenSocket = std::move(socket);
    return true;
}

void CControlConnectionListener::Poll() {
    if (m_listenSocket)
        AcceptOne();
    for (const auto& pConnection : m_connections)
        pConnection->Service();
    // Removed after the loop, since erasing inside it would invalidate the loop's iterators. A
    // client accepted above has already had its first Service by now, and goes at once if that
    // ended it.
    std::erase_if(m_connections,
                  [](const auto& pConnection) { return pConnection->IsDisconnected(); });
}

void CControlConnectionListener::AcceptOne() {
    sockaddr_in client{};
    socklen_t unLength = sizeof(client);
    os::CFileDescriptor socket(::accept4(m_listenSocket.Get(), reinterpret_cast<sockaddr*>(&client),
                                         &unLength, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!socket) {
        // These errors mean that no client is waiting or that a signal cut in; the next Poll
        // simply tries again.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            m_acceptFailures.Log(LogLevel_Error, "accept failed with error: %d\n", errno);
        return;
    }
    // The headset is the peer that the data link accepted, not whoever sent its last datagram.
    const uint32_t unPeer = m_peerSource();
    // Converted to host order to match the peer address and what Open expects. A peer of 0 lets no
    // client in.
    const uint32_t unClient = ntohl(client.sin_addr.s_addr);
    if (unPeer == 0 || unClient != unPeer)
        return; // closed as it goes
    auto pConnection = std::make_unique<CControlConnection>();
    // Kept for the log line below, because the descriptor itself is moved into the connection
    // next.
    const int nSocket = socket.Get();
    pConnection->SetImpl(std::make_unique<CWinsockImpl>(std::move(socket), *pConnection));
    if (!pConnection->Open(unClient, ntohs(client.sin_port))) {
        m_openFailures.Log(LogLevel_Info, "New control connection %d from %s failed in OnConnect",
                           nSocket, pConnection->GetAddressText().c_str());
        return;
    }
    m_connections.push_back(std::move(pConnection));
}

void CControlConnectionListener::Poke() {
    // The data link pokes its listener when the session wakes it; a connection has nothing to
    // do until its next Poll.
}

void CControlConnectionListener::Stop() {
    m_listenSocket.Close();
    // Destroying the connections unregisters their mailboxes and closes their sockets.
    m_connections.clear();
}
